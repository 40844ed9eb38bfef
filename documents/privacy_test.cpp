/*
 * Tests PRIVACY against a fixture with one CCLI patient, the OUT device and a fixed clock.
 * Scripted keys pick OUT in the device menu and then answer the mark question. The printed stream
 * is checked by an external Python oracle script, or by reading the stream file directly. The mark
 * is read from ccli.dbf through dbfread, independently of the program's own table layer. Other
 * cases cover a missing template, a lock held by another process, and links or special files put
 * in place of the template.
 */
#include "documents/privacy.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "datamodel/practice_tables_test.h"
#include "lib/db/test_peer.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/core/clock.h"
#include "platform/os/files.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using platform::core::Number;
using platform::core::Value;

// Wraps a string in single quotes for the shell, turning each quote into '\'' so that it closes,
// escapes and reopens. For example, a'b becomes 'a'\''b'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The fixture leaves CCLI positioned on its single record and selects OUT as the device.
class Consent : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    PracticeTables::SetUp();
    SETDEV("OUT");
    add("CCLI", {{"CRIF", Value(Number{7, 6, 0})},
                 {"TITOLO", "Sig. "},
                 {"COGNOME", " Rossi"},
                 {"NOME", "Luca"}});
    ASSERT_TRUE(table("CCLI").go_to(1).ok());
  }
  void TearDown() override {
    // Drops the print output and gives back the edit right that TheAnswerDecidesTheMark turns off.
    print::discard();
    EDITABLE(true);
  }

  // Records the template's name so that oracle passes the same file to the script.
  void layout(const std::string& bytes, const std::string& name = "PRIVACY.MLG") {
    template_ = name;
    ASSERT_TRUE(platform::os::write_file(path(name), bytes).ok());
  }
  void set_patient(const char* name, const std::string& value) {
    auto& a = table("CCLI");
    ASSERT_TRUE(a.go_to(1).ok());
    // The write is done under the record lock, and the lock is released afterwards so that
    // mark_printed has to take its own.
    ASSERT_TRUE(a.lock_record(1).ok());
    ASSERT_TRUE(a.put(name, Value(value)).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }
  // The device menu's OUT, then the answer to the question.
  void print_answering(std::initializer_list<int> answer) {
    script().key('O');
    for (int k : answer) script().key(k);
    PRIVACY();
  }
  std::string oracle(const std::string& title, const std::string& surname,
                     const std::string& name) {
    // Passes the template, the printed stream, the expected values and the clock's date; the
    // script prints "same" when the stream matches its own filling.
    return dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                       "/documents/oracle/privacy.py " + quoted(path(template_)) + " " +
                       quoted(print::stream_path().string()) + " " + quoted(title) + " " +
                       quoted(surname) + " " + quoted(name) + " 31-12-2026");
  }
  // CCLI->PRIVACY as dbfread reads it.
  std::string mark() {
    // ccli.dbf holds a single record, so the output is one line: '' for a blank field, 'SI' once
    // marked.
    return dmtest::run(std::string(PLANZOTI_PYTHON3) +
                       " -c \"import dbfread\nfor r in dbfread.DBF('" + path("ccli.dbf") +
                       "'): print(repr(r['PRIVACY']))\"");
  }

  std::string template_;
  // The fixed clock makes @DATA predictable; the oracle receives the same date.
  platform::core::ManualClock clock_{{2026, 12, 31, 9, 0, 0, 0}};
  platform::core::ScopedClock use_{clock_};
};

TEST_F(Consent, TheTemplatePrintsWithThePatientsValuesAndNothingElse) {
  struct Case {
    const char* name;
    std::string file, layout;
    std::string surname;  // stored
    std::string expected_surname;
  };
  // expected_surname is the stored value as printed: the leading blank is trimmed and an ESC byte
  // becomes a blank.
  const Case cases[] = {
      {"the name twice, CR LF lines", "PRIVACY.MLG",
       "\x1b&l0O@TITOLO @COGNOME @NOME\r\nIo, @NOME, acconsento.\r\n@DATA\r\n\f", " Rossi",
       "Rossi"},
      {"no placeholder", "PRIVACY.MLG", "Informativa ai sensi del D.Lgs 196/2003\r\n", " Rossi",
       "Rossi"},
      {"LF-only lines, no final line end", "PRIVACY.MLG", "@COGNOME\n@NOME\n@DATA", " Rossi",
       "Rossi"},
      {"the name in lower case", "privacy.mlg", "Paziente: @COGNOME @NOME", " Rossi", "Rossi"},
      {"an ESC in the surname prints as a blank", "PRIVACY.MLG", "[@COGNOME]", "Ros\x1bsi",
       "Ros si"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both spellings are removed so that only the current case's file exists, including the
    // lower-case name.
    std::filesystem::remove(path("PRIVACY.MLG"));
    std::filesystem::remove(path("privacy.mlg"));
    layout(c.layout, c.file);
    set_patient("COGNOME", c.surname);
    // Right then Enter picks "No", so these cases print without marking.
    print_answering({key::Right, key::Enter});
    EXPECT_EQ(oracle("Sig.", c.expected_surname, "Luca"), "same\n");
  }
}

TEST_F(Consent, APatientsValueIsNeverReadAsAPlaceholder) {
  layout("@TITOLO @COGNOME del @DATA");
  set_patient("TITOLO", "Dott. @DATA");
  set_patient("NOME", "@COGNOME");
  print_answering({key::Right, key::Enter});
  const std::string file = print::testing::read_file(print::stream_path());
  // The first 32 bytes are the filled line, with the title's "@DATA" left as typed; the 33rd is
  // the ESC that starts the following output, so nothing was substituted into a patient's value.
  EXPECT_EQ(file.substr(0, 33), "Dott. @DATA Rossi del 31-12-2026\x1b");
}

TEST_F(Consent, TheAnswerDecidesTheMark) {
  layout("@COGNOME");
  struct Case {
    const char* name;
    bool edit_right;
    std::initializer_list<int> answer;
    std::string expected;
  };
  // Right then Enter picks "No", Esc leaves the question unanswered, and Enter alone picks "Si".
  const Case cases[] = {
      {"No", true, {key::Right, key::Enter}, "''\n"},
      {"Esc", true, {key::Esc}, "''\n"},
      // The mark records a fact, so the edit right does not gate it.
      {"Si without the edit right", false, {key::Enter}, "'SI'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EDITABLE(c.edit_right);
    print_answering(c.answer);
    // The question is shown in every case, and the form is printed before the answer is given.
    EXPECT_GT(spy().screens_with("Segnalo stampa modulo richiesta dati Dlg 196/2003"), 0);
    EXPECT_NE(print::testing::read_file(print::stream_path()).find("Rossi"), std::string::npos);
    EXPECT_EQ(mark(), c.expected);
  }
}

TEST_F(Consent, APatientHeldElsewhereIsPrintedButNotMarked) {
  layout("@COGNOME");
  dbtest::Peer peer;
  // A separate process holds record 1's lock, so REC_LOCK cannot get it.
  ASSERT_EQ(peer.ask("open " + path("ccli.dbf") + " CCLI 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 1"), "ok");
  // 'O' picks the device and Enter answers "Si"; the 2000 ms pause lets the lock wait run out
  // before the second Enter dismisses the failure alert.
  script().keys({'O', key::Enter}).wait_ms(2000).key(key::Enter);
  PRIVACY();
  EXPECT_GT(spy().screens_with("Impossibile segnalare l'avvenuta stampa del modulo della privacy"),
            0);
  EXPECT_EQ(mark(), "''\n");
  EXPECT_NE(print::testing::read_file(print::stream_path()).find("Rossi"), std::string::npos);
  ASSERT_EQ(peer.ask("unlock"), "ok");
}

TEST_F(Consent, WithoutTheTemplateNothingIsPrintedOrMarked) {
  // Enter dismisses the missing-file alert; the device menu is never reached.
  script().key(key::Enter);
  PRIVACY();
  EXPECT_GT(spy().screens_with("ERRORE: MANCA IL FILE:PRIVACY.MLG"), 0);
  EXPECT_EQ(spy().screens_with("SELEZIONE STAMPANTE"), 0);
  EXPECT_FALSE(print::testing::out_listing());
  EXPECT_EQ(mark(), "''\n");
}

// A member of the group who puts a link or a special file in place of the
// template gets nothing of what it points to printed; the alert says why,
// at once.
TEST_F(Consent, ALinkOrSpecialFileInPlaceOfTheTemplateIsNamedAndNotPrinted) {
  // The private file, readable only by its owner, is the target of the first link.
  const std::string private_file = path("private.key");
  ASSERT_TRUE(platform::os::write_file(private_file, "PRIVATE KEY").ok());
  ::chmod(private_file.c_str(), 0600);
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
    const char* alert;
  } cases[] = {
      {"a link to a private file",
       [&](const std::string& at) { std::filesystem::create_symlink(private_file, at); },
       "ERRORE: PRIVACY.MLG: è un collegamento e non viene seguito"},
      {"a link to /dev/zero",
       [](const std::string& at) { std::filesystem::create_symlink("/dev/zero", at); },
       "ERRORE: PRIVACY.MLG: è un collegamento e non viene seguito"},
      {"a FIFO", [](const std::string& at) { ::mkfifo(at.c_str(), 0660); },
       "ERRORE: PRIVACY.MLG: non è un file regolare"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string at = path("privacy.mlg");
    c.plant(at);
    script().key(key::Enter);
    // A FIFO or /dev/zero could block or never end if read, so finishing within ten seconds shows
    // the file was refused before any read.
    const auto start = std::chrono::steady_clock::now();
    PRIVACY();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_GT(spy().screens_with(c.alert), 0);
    EXPECT_EQ(spy().screens_with("SELEZIONE STAMPANTE"), 0);
    EXPECT_FALSE(print::testing::out_listing());
    EXPECT_EQ(mark(), "''\n");
    // Removed so that the next case can plant its own file at the same path.
    std::filesystem::remove(at);
  }
}

}  // namespace

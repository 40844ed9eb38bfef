/*
 * Tests ETI_PRT against a template that holds every placeholder between printer escape sequences.
 * Print output goes to a file. A Python script, given the template, that file and the expected
 * values, fills the template itself and prints "same" when the two agree. The fixture seeds the
 * laboratory lines in CSETUP and one patient in CCLI, positioned on it, and installs memo tables
 * that TearDown restores after discarding any open job. Each test queues the keys for the alert,
 * the boxes and the device menu before calling ETI_PRT.
 */
#include "documents/eti_prt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "lib/me/editmemo.h"
#include "lib/tb/memo_tables.h"
#include "platform/console/keys.h"
#include "platform/core/clock.h"
#include "platform/core/date.h"
#include "platform/os/files.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

// Every placeholder, between printer codes the practice put in its form.
const std::string kTemplate =
    "\x1b&l1O\x1b(s12H$NR/$PAZI del $DATA\r\n$LAB1\r\n$LAB2\r\nLega: $LEGA1 $LEGA2\r\n"
    "$NOTE1\r\n$NOTE2\r\n$NOTE3\r\n$NOTE4\r\n$NOTE5\r\n$NOTE6\r\n$NOTE7\r\n$NOTE8\r\n"
    "$NRx $PAZI\f";

// Single-quotes a value for the shell: a quote inside becomes '\'' so that a note with an
// apostrophe stays one argument.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The values the form should receive, in the order of the oracle's arguments.
struct Expected {
  std::string nr, pazi, data, lab1, lab2, lega1, lega2;
  std::vector<std::string> notes;
};

class Prescription : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    PracticeTables::SetUp();
    // Print jobs go to a file instead of a printer; that file is the one the oracle reads.
    SETDEV("OUT");
    previous_memo_ = lib::me::set_memo_tables(memo_tables());
    add("CSETUP", {{"ADR1_LABOR", "Laboratorio Dentalia"}, {"ADR2_LABOR", "Via Lab 2, Roma"}});
    add("CCLI", {{"CRIF", Value(Number{1234, 6, 0})}, {"COGNOME", " Rossi"}, {"NOME", "Mario "}});
    // The patient must be the current CCLI record for ETI_PRT to find it.
    ASSERT_TRUE(table("CCLI").go_to(1).ok());
  }
  void TearDown() override {
    print::discard();
    lib::me::set_memo_tables(std::move(previous_memo_));
  }

  // The template is written under the given name in the test folder, and the name is remembered
  // for the oracle.
  void form(const std::string& name = "PRESCRIZ.MLG") {
    template_ = name;
    ASSERT_TRUE(platform::os::write_file(path(name), kTemplate).ok());
  }
  void laboratory_form(long number, const std::string& notes, const std::string& alloy) {
    add("LABO", {{"CRIF", Value(Number{1234, 6, 0})},
                 {"DATA", Date::from_ymd(2026, 6, 9)},
                 {"NUMERO", Value(Number{static_cast<double>(number), 4, 0})},
                 {"NOTE", notes},
                 {"ADR1_LABOR", "Lab Sud"},
                 {"ADR2_LABOR", "Bari"},
                 {"LEGA1", alloy},
                 {"LEGA2", "palladio"}});
  }
  std::string printed() { return print::testing::read_file(print::stream_path()); }

  // The oracle's verdict on the last print file.
  std::string oracle(const Expected& e) {
    // Arguments in order: the template, the print file, the seven values in Expected order, then
    // eight notes padded with empty strings.
    std::string cmd = std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                      "/documents/oracle/prescription.py " + quoted(path(template_)) + " " +
                      quoted(print::stream_path().string());
    for (const std::string& v : {e.nr, e.pazi, e.data, e.lab1, e.lab2, e.lega1, e.lega2})
      cmd += " " + quoted(v);
    for (std::size_t i = 0; i < 8; ++i)
      cmd += " " + quoted(i < e.notes.size() ? e.notes[i] : std::string());
    return dmtest::run(cmd);
  }

  lib::me::MemoTables previous_memo_;
  std::string template_;
};

TEST_F(Prescription, FromALaboratoryFormTheFormsValuesFillTheTemplate) {
  form();
  struct Case {
    const char* name;
    std::vector<int> keys;  // the question, then the device menu
    long number;
    std::string notes, alloy;
    Expected expected;
  };
  const std::string long_note =
      "Corona in zirconio sul 36, colore A2, spalla vestibolare in ceramica; consegna "
      "entro venerdi' per la prova. Controllare il contatto con l'antagonista.";
  // The first case shows number 0 giving an empty $NR and the long note wrapped at 60 columns into
  // three lines. The third shows escape bytes turned to blanks and then trimmed, so the alloy
  // arrives as "E cromo".
  const Case cases[] = {
      {"the code, number 0",
       {key::Enter, 'O'},
       0,
       long_note,
       "oro-platino",
       {"",
        "1234",
        "09-06-2026",
        "Lab Sud",
        "Bari",
        "oro-platino",
        "palladio",
        {"Corona in zirconio sul 36, colore A2, spalla vestibolare in",
         "ceramica; consegna entro venerdi' per la prova. Controllare",
         "il contatto con l'antagonista."}}},
      {"the full name, a number",
       {key::Right, key::Enter, 'O'},
       15,
       "Urgente",
       "",
       {"15", "Rossi Mario", "09-06-2026", "Lab Sud", "Bari", "", "palladio", {"Urgente"}}},
      {"control bytes in the values",
       {key::Enter, 'O'},
       3,
       "Ponte\x1b(s3B 3 elementi",
       "\x1b"
       "E cromo",
       {"3",
        "1234",
        "09-06-2026",
        "Lab Sud",
        "Bari",
        "E cromo",
        "palladio",
        {"Ponte (s3B 3 elementi"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case adds its own LABO record before the call.
    laboratory_form(c.number, c.notes, c.alloy);
    for (int k : c.keys) script().key(k);
    ETI_PRT(true);
    EXPECT_EQ(oracle(c.expected), "same\n");
  }
}

TEST_F(Prescription, FromTheQuoteMenuTheValuesAreAskedWithTomorrowPreset) {
  // A lower-case template name must be found too.
  form("prescriz.mlg");
  // The clock stands on the year's last day, so tomorrow's preset crosses into the next year, the
  // date the oracle expects.
  platform::core::ManualClock clock({2026, 12, 31, 9, 0, 0, 0});
  platform::core::ScopedClock use(clock);
  script().keys({key::Enter, key::Enter, key::Enter});  // the code, the date, the number
  // Typed into the notes box; Ctrl+W ends it.
  for (char ch : std::string("Gancio")) script().key(ch);
  script().key(key::CtrlW);
  // Typed into the alloy box; Enter accepts it and 'O' answers the device menu.
  for (char ch : std::string("Cr-Co")) script().key(ch);
  script().keys({key::Enter, 'O'});
  ETI_PRT(false);
  EXPECT_GT(spy().screens_with("Stampi modulo con"), 0);
  EXPECT_GT(spy().screens_with("LEGA:"), 0);
  // The second alloy is not asked from the menu, so it stays empty.
  EXPECT_EQ(oracle({"",
                    "1234",
                    "01-01-2027",
                    "Laboratorio Dentalia",
                    "Via Lab 2, Roma",
                    "Cr-Co",
                    "",
                    {"Gancio"}}),
            "same\n");
}

TEST_F(Prescription, EscPrintsNothing) {
  form();
  laboratory_form(1, "", "");
  struct Case {
    const char* name;
    bool from_form;
    std::vector<int> keys;
  };
  // The last case leaves the three boxes with Enter and the notes with Ctrl+W, then presses Esc at
  // the alloy.
  const Case cases[] = {
      {"at the question, from a form", true, {key::Esc}},
      {"at the question, from the menu: no box asked", false, {key::Esc}},
      {"at the last box", false, {key::Enter, key::Enter, key::Enter, key::CtrlW, key::Esc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The screens are cleared so that each case counts only its own.
    spy().shown.clear();
    for (int k : c.keys) script().key(k);
    ETI_PRT(c.from_form);
    EXPECT_EQ(spy().screens_with("SELEZIONE STAMPANTE"), 0);
    EXPECT_FALSE(print::stream_open());
  }
  // After all cases, no listing was produced.
  EXPECT_FALSE(print::testing::out_listing());
}

TEST_F(Prescription, WithoutTheTemplateTheAlertNamesItAndNoJobIsHandedOn) {
  laboratory_form(1, "", "");
  // The last Enter dismisses the missing-template alert.
  script().keys({key::Enter, 'O', key::Enter});
  ETI_PRT(true);
  EXPECT_GT(spy().screens_with("ERRORE: MANCA IL FILE:PRESCRIZ.MLG"), 0);
  EXPECT_FALSE(print::stream_open());
  // The discarded job leaves no print file behind.
  EXPECT_FALSE(std::filesystem::exists(print::stream_path()));
}

// The alert is read over the job's window, wherever the screen's size puts
// the two: on a large screen they cross.
TEST_F(Prescription, TheMissingTemplateAlertIsReadableOverTheJobWindow) {
  laboratory_form(1, "", "");
  for (const auto& [rows, cols] : {std::pair{25, 80}, std::pair{50, 132}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
    ASSERT_TRUE(platform::console::console().set_size(rows, cols));
    // The alert is 38 wide and 5 high and is centred: 25x80 puts it at row 10, column 21, and
    // 50x132 at row 22, column 47.
    const int top = (rows - 5) / 2, left = (cols - 38) / 2;
    script()
        .keys({key::Enter, 'O'})
        .expect(platform::console::ScreenExpect{.text = R"(
┌────────────────────────────────────┐
│ ERRORE: MANCA IL FILE:PRESCRIZ.MLG │
│                                    │
│                 Ok                 │
└────────────────────────────────────┘)",
                                                .top = top,
                                                .left = left})
        .key(key::Enter);
    ETI_PRT(true);
  }
  // Back to 25x80 for the tests that follow.
  ASSERT_TRUE(platform::console::console().set_size(25, 80));
}

}  // namespace

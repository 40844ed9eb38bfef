/*
 * Tests the anamnesis questionnaire browse, its form opened with F8, the printout and SINO, by
 * feeding scripted keys to INFO and INFO_PRT against fixture tables. Each test uses the Anamnesis
 * fixture to build CCLI patients and INFO records, queues keys, pauses and screen expectations
 * with script(), and then calls the function under test. It then checks the result, the screens
 * and tones recorded by spy(), and the table state. Stored values are checked by a Python reader
 * of info.dbf after commit_all. Printouts are checked byte for byte against golden files and by a
 * second Python checker. Keys must be queued before the call that uses them, and done() checks
 * that none were left over.
 */
#include "documents/info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "lib/db/test_peer.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "platform/os/files.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;
using ::testing::Contains;

// Builds a numeric Value from v, passing w (default 6) and 0 as the Number's other two parts; used
// for CRIF values in the fixture records.
Value n(double v, int w = 6) {
  return Number{v, w, 0};
}

// Wraps s in single quotes for a POSIX shell command line, so a path or a JSON argument reaches
// the Python script as one word; each embedded quote closes the quoting, adds an escaped quote and
// reopens, e.g. it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  // A quote must be written as the four characters '\'' because a single-quoted shell word cannot
  // hold a quote itself.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Every field of a questionnaire but CRIF, in the form's order.
const std::vector<std::string> kFormFields = {
    "DATA",       "F_SALUTE",   "F_MALATTIE", "D_MALATTIE", "F_CUREMEDI", "D_CUREMEDI",
    "F_MEDICINE", "D_MEDICINE", "F_ALLERGIE", "D_ALLERGIE", "F_ALTRE",    "D_ALTRE",
    "F_ANTICONC", "F_GRAVIDAN", "F_FUMA",     "F_BEVE",     "F_CUORE",    "F_PRESSION",
    "F_ANESTESI", "F_DIABETE",  "F_EPATITE",  "F_ALT_FEGA", "F_RENALI",   "F_TIROIDE",
    "F_STOMACO",  "F_TUBODIGE", "F_POLMONI",  "F_VENEREE",  "F_NERVOSE",  "F_SANGUE",
    "NOTE",       "F_FIRMATO"};

// Fixture over the practice tables: it adds records, makes a patient current, reads back what was
// written, and resets the print device and the edit right around each test.
class Anamnesis : public dmtest::PracticeTables {
 protected:
  void SetUp() override {
    PracticeTables::SetUp();
    // Every test starts with the "OUT" device selected, after the tables are ready; the printout
    // tests then answer the device menu with 'O'.
    SETDEV("OUT");
  }
  // Checks what the script still expected and that every key was used.
  void done() { (void)spy().finish(console_.screen()); }
  void TearDown() override {
    print::discard();
    // Gives back the edit right, because WithoutTheEditRightNothingChanges turns it off and later
    // tests in the same process expect to edit.
    EDITABLE(true);
  }
  // A patient, made the current CCLI record.
  void patient(long crif, const char* surname = "ROSSI", const char* name = "MARIO") {
    // add returns the new record's number, which go_to then makes current; INFO's header and the
    // printed name line both use the current CCLI record.
    const std::uint32_t r = add("CCLI", {{"CRIF", n(crif)},
                                         {"TITOLO", Value("Sig.")},
                                         {"COGNOME", Value(surname)},
                                         {"NOME", Value(name)},
                                         {"DNASCITA", Value(Date::from_ymd(1980, 5, 17))},
                                         {"LNASCITA", Value("ROMA")}});
    ASSERT_TRUE(table("CCLI").go_to(r).ok());
  }
  // Returns the record number from add, so a test can later go back to or lock that exact
  // questionnaire.
  std::uint32_t questionnaire(long crif, const char* date, dmtest::Fields more = {}) {
    // Each insert goes at the front, so DATA goes in first and CRIF then lands before it: the
    // record is built as CRIF, DATA, then the caller's fields.
    more.insert(more.begin(), {"DATA", Value(Date::from_text(date))});
    more.insert(more.begin(), {"CRIF", n(crif)});
    return add("INFO", more);
  }
  // The live questionnaires as dbfread reads them, the given fields each.
  std::string read_back(const std::string& fields) {
    // Everything is committed first, so the external reader sees the writes made through the work
    // area in the file on disk.
    EXPECT_TRUE(ws().commit_all().ok());
    // The script prints one line per record, with its fields as NAME=value joined by "|", e.g.
    // "CRIF=7|DATA=03-02-2025|F_SALUTE=s".
    return dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                       "/documents/oracle/info_read.py " + quoted(path("info.dbf")) + " " + fields);
  }
  // The whole printout as written to the print stream file, read back for substring checks.
  std::string printed() { return print::testing::read_file(print::stream_path()); }
};

TEST(Sino, SForYesInEitherCaseElseNo) {
  const struct {
    const char* answer;
    const char* shown;
  } cases[] = {{"S", "SI"}, {"s", "SI"}, {"N", "NO"}, {" ", "NO"}, {"", "NO"}, {"X", "NO"}};
  // A lowercase "s" also counts as yes; a blank, an empty answer or any other letter gives "NO".
  for (const auto& c : cases) EXPECT_EQ(SINO(Value(c.answer)), c.shown) << c.answer;
}

// Four questionnaires are added in date-unsorted order, one of them for patient 8, so the browse
// must filter by CRIF and order by date. Questionnaires on the same day keep the order in which
// they were added.
TEST_F(Anamnesis, BrowseShowsThePanelAndThePatientsQuestionnairesOldestFirst) {
  // The FIRMATO column shows the stored mark as it is ("S"), while the other columns go through
  // SINO; a blank row closes the list.
  patient(7);
  questionnaire(7, "03-02-2025", {{"F_SALUTE", Value("s")}, {"F_FIRMATO", Value("S")}});
  questionnaire(8, "01-01-2020");  // another patient's
  questionnaire(7, "01-06-2024", {{"F_DIABETE", Value("S")}, {"F_ALLERGIE", Value("n")}});
  questionnaire(7, "03-02-2025", {{"F_CUREMEDI", Value("S")}});  // same day, added later
  script()
      .expect(ScreenExpect{
          .text =
              "│  PAZIENTE: ROSSI MARIO\n"
              "│  NATO IL:  17-05-1980 A: ROMA                             CRIF:    7\n"
              "│\n"
              "│──────────────────────────────────────────────────────────────────────────────\n"
              "│DATA       FIRMATO SALUTE CURE MEDICINALI ALLERGIE PROBLEMI  DIABETE\n"
              "│                                                   ANESTESIE\n"
              "│──────────┬───────┬──────┬────┬──────────┬────────┬─────────┬───────\n"
              "│01-06-2024│       │NO    │NO  │NO        │NO      │NO       │SI\n"
              "│03-02-2025│S      │SI    │NO  │NO        │NO      │NO       │NO\n"
              "│03-02-2025│       │NO    │SI  │NO        │NO      │NO       │NO\n"
              "│          │       │      │    │          │        │         │",
          .colors =
              "bccdddddddddddddddddddddc\n"
              "bccddddddddddddddddddddddddddddcccccccccccccccccccccccccccccddddddddddc\n"
              "bc\n"
              "beeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee",
          .legend = {{'b', "W/GR+"}, {'c', "N/W"}, {'d', "R/W"}, {'e', "GR+/W"}},
          .top = 5,
          .left = 0,
          .width = 79})
      .expect(ScreenExpect{.text = "└─F10=Exit F2=Inserisce F3=Cancella F6=Stampa F8=Zoom──",
                           .top = 21,
                           .left = 0,
                           .width = 55})
      .key(key::Down)
      .key(key::Esc);
  // A questionnaire of another patient is made current before the call, so restoring it on Esc can
  // be told apart from the browse's own position.
  const std::uint32_t entry = questionnaire(9, "01-01-2021");
  ASSERT_TRUE(table("INFO").go_to(entry).ok());
  // Esc puts back the record that was current on entry; F10 keeps the row.
  EXPECT_FALSE(INFO(7));
  // After Esc the record current on entry (crif 9) is current again, not the row Down moved to.
  EXPECT_EQ(table("INFO").recno(), entry);
  // The browse opens on record 3 (01-06-2024); Down moves to record 1, the first 03-02-2025 added,
  // and F10 leaves it current, as recno 1 confirms.
  script().key(key::Down).key(key::F10);
  EXPECT_TRUE(INFO(7));
  EXPECT_EQ(table("INFO").recno(), 1u);
  done();
}

// The form of a questionnaire: its labels with "░" where the fields stand,
// the fields with their values, and the patient's name written by the idle
// hook at row 1, column 20.
TEST_F(Anamnesis, FormShowsLabelsFieldPlacesAndThePatientsName) {
  // A single questionnaire makes it the current row, so F8 opens its form directly. Esc after no
  // change leaves the form without asking, and F10 then leaves the browse.
  patient(7);
  questionnaire(7, "03-02-2025",
                {{"F_SALUTE", Value("s")},
                 {"D_MALATTIE", Value("appendicite")},
                 {"F_GRAVIDAN", Value("N")},
                 {"F_SANGUE", Value("S")},
                 {"NOTE", Value("nota")}});
  script()
      .key(key::F8)
      .expect(ScreenExpect{
          .text =
              "┌─ZOOM DATI────────────────────────────────────────────────────────────────────┐\n"
              "│DATA 03-02-2025    ROSSI MARIO                                                │\n"
              "│                                                                              │\n"
              "│BUONA SALUTE:  s                                                              │\n"
              "│MALATTIE GRAVI:   appendicite                                                 │\n"
              "│CURE MEDICHE:                                                                 │\n"
              "│MEDICINALI:                                                                   │\n"
              "│ALLERGIE                                                                      │\n"
              "│ALTRE MALATTIE                                                                │\n"
              "│                                                                              │\n"
              "│ASSUME ANTICONCEZIONALI ORALI:            E' IN STATO DI GRAVIDANZA      N    │\n"
              "│                                                                              │\n"
              "│FUMA                                      MALATTIE RENALI                     │\n"
              "│BEVE ALCOLICI ABITUALMENTE                MALATTIE DELLA TIROIDE              │\n"
              "│MALATTIE DI CUORE                         MALATTIE DELLO STOMACO              │\n"
              "│PRESSIONE ALTA                            MALATTIE DEL TUBO DIGERENTE         │\n"
              "│PROBLEMI CON ANESTESIE                    MALATTIE POLMONARI                  │\n"
              "│SOFFRE DI DIABETE                         MALATTIE VENEREE                    │\n"
              "│EPATITI VIRALI                            MALATTIE NERVOSE, DEPRESSIVE        │\n"
              "│ALTRE MALATTIE DI FEGATO                  MALATTIE DEL SANGUE, EMORRAGIE S    │\n"
              "│                                                                              │\n"
              "│NOTE    nota                                                                  │\n"
              "│FIRMATO                                                                       │\n"
              "└─F10=Exit ────────────────────────────────────────────────────────────────────┘",
          .colors =
              "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
              "bcccccddddddddddcccceeeeeeeeeeeccccccccccccccccccccccccccccccccccccccccccccccceb\n"
              "beeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeb\n"
              "bccccccccccccccceccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccceb\n"
              "bcccccccccccccccecceeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeb\n"
              "bcccccccccccccccecceeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeb\n"
              "bcccccccccccccccecceeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeb\n"
              "bcccccccccccccccecceeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeb\n"
              "bcccccccccccccccecceeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeb\n"
              "beeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeb\n"
              "bccccccccccccccccccccccccccccccceccccccccccccccccccccccccccccccccccccccccceccceb\n"
              "beeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeb\n"
              "bccccccccccccccccccccccccccccccceccccccccccccccccccccccccccccccccccccccccceccceb\n"
              "bccccccccccccccccccccccccccccccceccccccccccccccccccccccccccccccccccccccccceccceb\n"
              "bccccccccccccccccccccccccccccccceccccccccccccccccccccccccccccccccccccccccceccceb\n"
              "bccccccccccccccccccccccccccccccceccccccccccccccccccccccccccccccccccccccccceccceb\n"
              "bccccccccccccccccccccccccccccccceccccccccccccccccccccccccccccccccccccccccceccceb\n"
              "bccccccccccccccccccccccccccccccceccccccccccccccccccccccccccccccccccccccccceccceb\n"
              "bccccccccccccccccccccccccccccccceccccccccccccccccccccccccccccccccccccccccceccceb\n"
              "bccccccccccccccccccccccccccccccceccccccccccccccccccccccccccccccccccccccccceccceb\n"
              "beeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeb\n"
              "bcccccccceeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeb\n"
              "bccccccccecccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccceb\n"
              "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
          .legend = {{'b', "W/GR+"}, {'c', "GR+/W"}, {'d', "N/BG"}, {'e', "N/W"}},
          .top = 1,
          .left = 0})
      .key(key::Esc)
      .key(key::F10);
  EXPECT_TRUE(INFO(7));
  done();
}

// Every field typed in the form's order, then F10: an independent reader
// finds each value in its field; "!" and "@!" fields are upper case, the
// health answer without a picture keeps its case.
TEST_F(Anamnesis, EveryFieldTypedInOrderIsWrittenOnF10) {
  // Each pair is the keys typed into one field and the value the reader must then find. The date
  // is typed as digits and stored with dashes; the letter answers come back upper case, except
  // F_SALUTE, which keeps "s".
  patient(7);
  questionnaire(7, "03-02-2025");
  const std::vector<std::pair<std::string, std::string>> typed = {
      {"10032025", "10-03-2025"},
      {"s", "s"},
      {"n", "N"},
      {"appendicite", "appendicite"},
      {"s", "S"},
      {"cortisone", "cortisone"},
      {"s", "S"},
      {"aspirina", "aspirina"},
      {"s", "S"},
      {"penicillina", "penicillina"},
      {"n", "N"},
      {"nessuna", "nessuna"},
      {"n", "N"},
      {"s", "S"},
      {"a", "A"},
      {"b", "B"},
      {"c", "C"},
      {"d", "D"},
      {"e", "E"},
      {"f", "F"},
      {"g", "G"},
      {"h", "H"},
      {"i", "I"},
      {"j", "J"},
      {"k", "K"},
      {"l", "L"},
      {"m", "M"},
      {"o", "O"},
      {"p", "P"},
      {"q", "Q"},
      {"controllo annuale", "controllo annuale"},
      {"x", "X"}};
  // The typed list must line up one-to-one with kFormFields, or the expected string below would
  // pair values with the wrong fields.
  ASSERT_EQ(typed.size(), kFormFields.size());
  script().key(key::F8);
  // Enter confirms each field and moves to the next, so the values fill the form in kFormFields
  // order.
  for (const auto& [keys, stored] : typed) script().type(keys).key(key::Enter);
  // The first F10 writes the form and leaves it; the second leaves the browse.
  script().key(key::F10).key(key::F10);
  EXPECT_TRUE(INFO(7));
  // Builds the reader's expected line, e.g. "CRIF=7|DATA=10-03-2025|F_SALUTE=s|F_MALATTIE=N|...",
  // in the same field order as the names passed to it.
  std::string names = "CRIF";
  std::string expected = "CRIF=7";
  for (std::size_t i = 0; i < typed.size(); ++i) {
    names += "," + kFormFields[i];
    expected += "|" + kFormFields[i] + "=" + typed[i].second;
  }
  EXPECT_EQ(read_back(names), expected + "\n");
  // Record 1, the only questionnaire, is no longer locked once the form is left with F10.
  EXPECT_FALSE(table("INFO").is_locked(1));
  done();
}

// Esc after a change asks; "No" goes on editing, "Si" leaves the record as
// it was, even for fields already left.
TEST_F(Anamnesis, EscAfterAChangeAsksAndSiLeavesTheRecordAsItWas) {
  patient(7);
  questionnaire(7, "03-02-2025", {{"F_SALUTE", Value("N")}, {"NOTE", Value("prima")}});
  // Enter passes DATA, "s" changes F_SALUTE, Enter passes it, "s" changes F_MALATTIE. The first
  // Esc is answered "n" and editing goes on; the second Esc is answered "s". F10 then leaves the
  // browse.
  script()
      .key(key::F8)
      .key(key::Enter)
      .type("s")
      .key(key::Enter)
      .type("s")
      .key(key::Esc)
      .expect(
          ScreenExpect{.text = "Confermi abbandono modifiche", .top = 11, .left = 26, .width = 28})
      .type("n")
      .key(key::Esc)
      .type("s")
      .key(key::F10);
  EXPECT_TRUE(INFO(7));
  // F_SALUTE is still "N" although its new value was confirmed with Enter, and NOTE keeps "prima".
  EXPECT_EQ(read_back("F_SALUTE,F_MALATTIE,NOTE"), "F_SALUTE=N|F_MALATTIE=|NOTE=prima\n");
  EXPECT_FALSE(table("INFO").is_locked(1));
  done();
}

// F2: "No" adds nothing; "Si" adds the patient's questionnaire dated today
// and opens its form at once, whose answers F10 keeps.
TEST_F(Anamnesis, F2AddsAQuestionnaireDatedTodayAndOpensItsForm) {
  patient(7);
  questionnaire(7, "03-02-2025");
  // F2 answered 'N': the form never opens and the table keeps one record.
  script().key(key::F2).key('N').key(key::F10);
  EXPECT_TRUE(INFO(7));
  EXPECT_EQ(spy().screens_with("ZOOM DATI"), 0);
  EXPECT_EQ(table("INFO").reccount().value(), 1u);

  // Screens from the first round are cleared, so that their checks do not count the second round.
  spy().shown.clear();
  // 'S' opens the new record's form at once. Enter passes the date already set, "s" fills
  // F_SALUTE, the first F10 writes the form and the second leaves the browse.
  script()
      .key(key::F2)
      .expect(
          ScreenExpect{.text = "Confermi aggiunta anamensi", .top = 11, .left = 27, .width = 26})
      .key('S')
      .expect(ScreenExpect{.text = "┌─ZOOM DATI─", .top = 1, .left = 0, .width = 12})
      .key(key::Enter)
      .type("s")
      .key(key::F10)
      .key(key::F10);
  EXPECT_TRUE(INFO(7));
  const std::string today = Date::today().text();
  // The reader lists both records in file order: the original one unchanged, then the new one for
  // CRIF 7 dated today.
  EXPECT_EQ(read_back("CRIF,DATA,F_SALUTE"),
            "CRIF=7|DATA=03-02-2025|F_SALUTE=\nCRIF=7|DATA=" + today + "|F_SALUTE=s\n");
  // Record 2 is the added questionnaire; its lock is gone once the form is left.
  EXPECT_FALSE(table("INFO").is_locked(2));
  done();
}

// F3 by FIRMATO: any non-blank mark refuses before the question; a blank
// one asks, and "Si" deletes while "No" keeps. A mark cleared in its cell
// makes the row deletable again.
TEST_F(Anamnesis, F3DeletesOnlyUnsignedQuestionnaires) {
  // In each case, signed_mark is the stored FIRMATO value and keys are pressed before the F10 that
  // leaves the browse. The three flags say whether the refusal, the question and the deletion are
  // expected.
  struct Case {
    const char* signed_mark;
    std::vector<int> keys;  // before F10
    bool refused, asked, deleted;
  } cases[] = {
      {"N", {key::F3, key::Enter}, true, false, false},
      {"S", {key::F3, key::Enter}, true, false, false},
      {" ", {key::F3, 'N'}, false, true, false},
      {" ", {key::F3, 'S'}, false, true, true},
      {"S", {key::Right, key::Enter, ' ', key::Enter, key::F3, 'S'}, false, true, true},
  };
  // Each case uses a fresh patient, so its questionnaire is the only row in its browse and the
  // last record in the table.
  long crif = 1;
  for (const Case& c : cases) {
    patient(crif);
    questionnaire(crif, "03-02-2025", {{"F_FIRMATO", Value(c.signed_mark)}});
    spy().shown.clear();
    for (int k : c.keys) script().key(k);
    script().key(key::F10);
    EXPECT_TRUE(INFO(crif));
    // Labels failures with the mark and the CRIF, e.g. "'S' 5" for the last case.
    const std::string what = std::string("'") + c.signed_mark + "' " + std::to_string(crif);
    EXPECT_EQ(spy().screens_with("ATTENZIONE: impossibile cancellare riga se FIRMATO") > 0,
              c.refused)
        << what;
    EXPECT_EQ(spy().screens_with("Confermi cancellazione anamensi") > 0, c.asked) << what;
    platform::dbf::WorkArea& info = table("INFO");
    // The case's questionnaire is the last record added, so going to reccount reaches it to read
    // its deleted flag.
    ASSERT_TRUE(info.go_to(info.reccount().value()).ok());
    EXPECT_EQ(info.deleted(), c.deleted) << what;
    ++crif;
  }
  done();
}

// Another workstation holds the questionnaire: F8 shows the empty form for
// three seconds, or until a key, and writes nothing; F3 shows the lock
// message and then its own, and the row stays.
TEST_F(Anamnesis, AQuestionnaireHeldElsewhereIsNeitherEditedNorDeleted) {
  patient(7);
  const std::uint32_t r = questionnaire(7, "03-02-2025", {{"NOTE", Value("intatta")}});
  // The peer opens info.dbf separately and locks the questionnaire, standing for another
  // workstation.
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("info.dbf") + " INFO 0"), "ok");
  ASSERT_EQ(peer.ask("rlock " + std::to_string(r)), "ok");

  const ScreenExpect form_open{.text = "┌─ZOOM DATI", .top = 1, .left = 0, .width = 11};
  const ScreenExpect form_closed{.text = "┌─ANAMNESI PAZIENTE", .top = 3, .left = 0, .width = 19};
  // After the second of the lock, the pause of three seconds ends by itself;
  // two and a half seconds into it the form still shows, and a key closes it.
  script().key(key::F8).wait_ms(4500).expect(form_closed).key(key::F10);
  EXPECT_TRUE(INFO(7));
  // At 3500 ms, about two and a half seconds into the pause, the form is still open, and the 'x'
  // key closes it early.
  script().key(key::F8).wait_ms(3500).expect(form_open).key('x').expect(form_closed).key(key::F10);
  EXPECT_TRUE(INFO(7));
  // No field label was ever drawn and no "Record in uso" text appeared: the form stayed as an
  // empty window.
  EXPECT_EQ(spy().screens_with("BUONA SALUTE"), 0);
  EXPECT_EQ(spy().screens_with("Record in uso"), 0);

  spy().shown.clear();
  // The questionnaire's lock comes before the question: refused, nothing asked.
  script().key(key::F3).wait_ms(2000).key(key::Enter).key(key::F10);
  EXPECT_TRUE(INFO(7));
  EXPECT_GT(spy().screens_with("Fallita cancellazione anamnesi"), 0);
  EXPECT_EQ(spy().screens_with("Confermi cancellazione"), 0);
  // The peer's lock is released before the read back, which then shows NOTE as stored at the
  // start.
  ASSERT_EQ(peer.ask("unlock"), "ok");
  EXPECT_EQ(read_back("NOTE"), "NOTE=intatta\n");
}

// The empty row of a patient without questionnaires stands for none: F3,
// F8 and its FIRMATO cell only sound the refusal and make no record.
TEST_F(Anamnesis, KeysOnTheEmptyRowOnlySoundTheRefusal) {
  // Patient 7 has no questionnaire (the only one belongs to 8), so the browse shows only its empty
  // row.
  patient(7);
  questionnaire(8, "03-02-2025");
  for (const std::vector<int>& keys :
       std::vector<std::vector<int>>{{key::F3}, {key::F8}, {key::Right, key::Enter}}) {
    // Tones and screens are cleared for each sequence, so each check only sees what that sequence
    // caused.
    spy().inner.clear_tones();
    spy().shown.clear();
    for (int k : keys) script().key(k);
    script().key(key::F10);
    EXPECT_TRUE(INFO(7));
    EXPECT_THAT(tones(), Contains(kRefused)) << keys.back();
    EXPECT_EQ(spy().screens_with("ZOOM DATI"), 0);
    EXPECT_EQ(spy().screens_with("Confermi"), 0);
    EXPECT_EQ(spy().screens_with("Record in uso"), 0);
    // No record was appended: only the questionnaire of patient 8 exists.
    EXPECT_EQ(table("INFO").reccount().value(), 1u);
  }
  done();
}

// Without the edit right F2 and F3 only sound the refusal, the FIRMATO cell
// only shows, and the form opens read-only.
TEST_F(Anamnesis, WithoutTheEditRightNothingChanges) {
  patient(7);
  questionnaire(7, "03-02-2025", {{"F_SALUTE", Value("N")}});
  // Turns off the edit right for this test only; TearDown turns it back on.
  EDITABLE(false);
  // F2 and F3 are refused, "s" in the FIRMATO cell is ignored, and F8 opens the form read-only,
  // where "s" changes nothing. The two F10s leave the form and the browse.
  script()
      .key(key::F2)
      .key(key::F3)
      .key(key::Right)
      .type("s")
      .key(key::F8)
      .key(key::Enter)
      .type("s")
      .key(key::F10)
      .key(key::F10);
  EXPECT_TRUE(INFO(7));
  EXPECT_EQ(spy().screens_with("Confermi"), 0);
  EXPECT_GT(spy().screens_with("ZOOM DATI"), 0);
  EXPECT_THAT(tones(), Contains(kRefused));
  // Both fields keep their stored values: F_SALUTE "N" and a blank F_FIRMATO.
  EXPECT_EQ(read_back("F_SALUTE,F_FIRMATO"), "F_SALUTE=N|F_FIRMATO=\n");
  EXPECT_EQ(table("INFO").reccount().value(), 1u);
  done();
}

// The printout of a full questionnaire and the blank form of the empty row,
// each byte for byte against its golden file and read by an independent
// checker: the letterhead, the name line, each answer at its column, the
// Note line, the paragraphs and the signature lines.
TEST_F(Anamnesis, PrintoutMatchesItsGoldenFileAndItsColumns) {
  // The four CSETUP lines are the letterhead expected at the top of both printouts.
  add("CSETUP", {{"M1", Value("Studio Dentistico Bianchi")},
                 {"M2", Value("Via Roma 1 - Milano")},
                 {"M3", Value("Tel. 02 123456")},
                 {"M4", Value("P.IVA 01234567890")}});
  patient(7);
  // A 78-character note, so the checker sees the whole NOTE field on the Note line.
  const std::string note(78, 'n');
  const std::uint32_t full = questionnaire(7, "03-02-2025",
                                           {{"F_SALUTE", Value("s")},
                                            {"F_MALATTIE", Value("S")},
                                            {"D_MALATTIE", Value("appendicite")},
                                            {"F_ALLERGIE", Value("S")},
                                            {"D_ALLERGIE", Value("penicillina")},
                                            {"F_FUMA", Value("N")},
                                            {"F_SANGUE", Value("S")},
                                            {"D_ALTRE", Value("emicrania")},
                                            {"NOTE", Value(note)}});
  // golden names the file under documents/testdata; on_record chooses the full questionnaire or
  // the blank form; expected is what the checker must read back.
  struct Case {
    const char* golden;
    bool on_record;
    std::string expected;  // the checker's JSON
  } cases[] = {
      {"info_full.golden", true,
       R"({"letterhead": ["Studio Dentistico Bianchi", "Via Roma 1 - Milano", "Tel. 02 123456",
           "P.IVA 01234567890"],
           "name": " Sig. ROSSI MARIO    anamnesi del:03-02-2025",
           "answers": ["SI", "SI", "appendicite", "NO", "", "NO", "", "NO", "NO", "NO", "NO", null,
           "NO", "NO", "SI", "penicillina", "NO", "NO", "NO", "NO", "NO", "NO", "NO", "NO", "NO",
           "NO", "NO", "SI", "NO", "emicrania"], "note": ")" +
           note + R"("})"},
      {"info_blank.golden", false,
       R"({"letterhead": ["Studio Dentistico Bianchi", "Via Roma 1 - Milano", "Tel. 02 123456",
           "P.IVA 01234567890"],
           "name": " Sig. ROSSI MARIO    anamnesi del:  -  -    ",
           "answers": ["NO", "NO", "", "NO", "", "NO", "", "NO", "NO", "NO", "NO", null,
           "NO", "NO", "NO", "", "NO", "NO", "NO", "NO", "NO", "NO", "NO", "NO", "NO",
           "NO", "NO", "NO", "NO", ""], "note": ""})"},
  };
  for (const Case& c : cases) {
    // INFO_PRT prints the current INFO record, so INFO must be the selected work area before the
    // record is placed.
    ws().select(std::string_view("INFO"));
    if (c.on_record) {
      ASSERT_TRUE(table("INFO").go_to(full).ok());
    } else {
      // Going to the last record and skipping once more leaves INFO at end of file, the "no
      // record" case.
      ASSERT_TRUE(table("INFO").go_bottom().ok());
      ASSERT_TRUE(table("INFO").skip(1).ok());
    }
    ASSERT_EQ(table("INFO").eof(), !c.on_record);
    // 'O' answers the device menu that INFO_PRT shows before printing.
    script().key('O');
    // False means the job started and the form was printed.
    EXPECT_FALSE(INFO_PRT()) << c.golden;
    const std::string golden_path =
        std::string(PLANZOTI_SOURCE_DIR) + "/documents/testdata/" + c.golden;
    // cmp returns status 0 only when the stream file and the golden file are identical.
    EXPECT_EQ(print::testing::run_tool({"cmp", print::stream_path().string(), golden_path}).status,
              0)
        << c.golden;
    EXPECT_EQ(dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                          "/documents/oracle/info_print.py " +
                          quoted(print::stream_path().string()) + " " + quoted(c.expected)),
              "ok\n")
        << c.golden;
  }
  done();
}

// A detail holding a printer command prints blanks in its place; a job that
// cannot start prints nothing and says "INTERRUZIONE".
TEST_F(Anamnesis, PrintoutBlanksControlBytesAndReportsAJobThatDidNotStart) {
  patient(7);
  // The literal is split after \x1b because a hex escape takes every following hex digit, and
  // "\x1bE" would be read as one escape instead of ESC followed by 'E'. D_MALATTIE thus holds
  // "ab", ESC, "E" and a form feed.
  const std::uint32_t r = questionnaire(7, "03-02-2025",
                                        {{"D_MALATTIE", Value("ab\x1b"
                                                              "E\x0c")}});
  ws().select(std::string_view("INFO"));
  ASSERT_TRUE(table("INFO").go_to(r).ok());
  script().key('O');
  EXPECT_FALSE(INFO_PRT());
  const std::string out = printed();
  // After the details label, each of the two control bytes appears as one blank, e.g. "ab E ".
  EXPECT_NE(out.find("\r\n Se si quali ?   ab E "), std::string::npos);
  // The control bytes are not simply dropped: "abE" with nothing between never appears.
  EXPECT_EQ(out.find("abE"), std::string::npos);

  spy().shown.clear();
  // Esc in the device menu, its question, then the alert.
  script().key(key::Esc).key(key::Enter).key(key::Enter);
  // True because the job never started; the "INTERRUZIONE" alert was shown.
  EXPECT_TRUE(INFO_PRT());
  EXPECT_GT(spy().screens_with("INTERRUZIONE"), 0);
  done();
}

}  // namespace

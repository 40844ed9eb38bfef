/*
 * Runs CLI_PRT end to end on a test database. The fixture adds patients and an optional settings
 * record, scripts the keys for the prompt and the "Stampa come:" question, runs the print and
 * reads back the printed stream. Layouts feeds parameterised cases to an external Python oracle
 * given the data folder, the stream path and the layout, then counts form feeds. The single tests
 * cover label overflow, control bytes, interruption, an empty table, the restored table state and
 * the screen at the question.
 */
#include "patients/cli_prt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/core/value.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::core::Number;

class PatientList : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    PracticeTables::SetUp();
    // Each test starts with the device "OUT" set, which CLI_PRT reads back through SETDEV().
    SETDEV("OUT");
  }
  void TearDown() override {
    finish_screens();
    print::discard();
  }

  // crif_ is incremented first, so codes run 1, 2, 3…. Telephone and street number derive from it,
  // so every row differs: the third patient gets "06 5550003" and "VIA ROMA 3".
  std::uint32_t patient(const std::string& cognome, const std::string& nome,
                        const std::string& titolo = "SIG.") {
    return add("CCLI", {{"CRIF", Number{static_cast<double>(++crif_), 6, 0}},
                        {"TITOLO", titolo},
                        {"COGNOME", cognome},
                        {"NOME", nome},
                        {"TELEFONO", "06 " + std::to_string(5550000 + crif_)},
                        {"INDIRIZZO", "VIA ROMA " + std::to_string(crif_)},
                        {"CITTA", "ROMA"},
                        {"CAP", "00100"},
                        {"SP", "RM"}});
  }
  // `n` patients whose surnames do not come in the order they were added.
  void patients(int n) {
    // The surname letter steps back from Z (i = 0 gives COGNOMEZ0, i = 1 COGNOMEY1), so surname
    // order reverses insertion order and the print has to sort. The letters repeat after 26
    // patients.
    for (int i = 0; i < n; ++i)
      patient("COGNOME" + std::string(1, static_cast<char>('Z' - i % 26)) + std::to_string(i),
              "NOME" + std::to_string(i));
  }
  void page_length(int lines) {
    add("CSETUP", {{"MAXLINE", Number{static_cast<double>(lines), 2, 0}}});
  }

  // Runs the list with the button of "Stampa come:" reached with `rights`
  // presses of the right arrow (Esc when negative).
  void print_as(int rights) {
    // 'O' is taken before the question appears; after it, Right presses move from Lista along the
    // buttons and Enter picks one.
    script().key('O');
    if (rights < 0) {
      script().key(key::Esc);
    } else {
      for (int i = 0; i < rights; ++i) script().key(key::Right);
      script().key(key::Enter);
    }
    EXPECT_TRUE(CLI_PRT());
  }
  // The oracle script gets the data folder, the printed stream and the layout, and prints its
  // verdict. Each case expects "ok" followed by a number that, in every case listed, equals the
  // form-feed count.
  std::string oracle(const std::string& kind) {
    return dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                       "/patients/oracle/cli_prt.py " + dir() + " " +
                       print::stream_path().string() + " " + kind);
  }
  std::string printed() { return print::testing::read_file(print::stream_path()); }
  // Form feeds count pages: 52 list lines on a 58-line page give one, 53 give two.
  long form_feeds() {
    const std::string f = printed();
    return std::count(f.begin(), f.end(), '\f');
  }

  long crif_ = 0;
};

struct Case {
  const char* what;
  int patients;
  // With 0, page_length is not called and the list falls back to a page of 58 lines.
  int maxline;  // 0: no settings record
  // Right-arrow presses from Lista; -1 answers with Esc.
  int rights;   // the button of "Stampa come:"
  const char* kind;
  const char* result;
  long form_feeds;
};

class Layouts : public PatientList, public ::testing::WithParamInterface<Case> {};

TEST_P(Layouts, MatchTheOracle) {
  const Case& c = GetParam();
  if (c.maxline > 0) page_length(c.maxline);
  patients(c.patients);
  print_as(c.rights);
  EXPECT_EQ(oracle(c.kind), c.result);
  EXPECT_EQ(form_feeds(), c.form_feeds);
}

// Worked: on a 58-line page, six header lines leave room for 52 patients, so 53 need two pages. A4
// sheets hold seven rows of three, so 21 patients fit one sheet and 22 start a second.
INSTANTIATE_TEST_SUITE_P(CliPrt, Layouts,
                         ::testing::Values(
                             // Six header lines and 52 patients fill a page of 58.
                             Case{"ListOfFiftyTwoOnOnePage", 52, 58, 0, "list", "ok 1\n", 1},
                             Case{"ListBreaksAfterFiftyTwo", 53, 58, 0, "list", "ok 2\n", 2},
                             Case{"ListWithoutSettingsRecordUses58", 53, 0, 0, "list", "ok 2\n", 2},
                             Case{"ListOnShortPages", 30, 50, 0, "list", "ok 1\n", 1},
                             Case{"EscOnTheQuestionPrintsTheList", 3, 58, -1, "list", "ok 1\n", 1},
                             Case{"TwentyTwoOnA4Sheets", 22, 58, 1, "a4", "ok 2\n", 2},
                             Case{"TwentyOneOnA4Sheets", 21, 58, 1, "a4", "ok 1\n", 1},
                             Case{"TwentyTwoOnContinuousStock", 22, 58, 2, "continuous", "ok 1\n",
                                  1}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(PatientList, LabelValuesRunWholeIntoTheNextLabel) {
  // A 45-character name line, longer than the 42 columns of its label.
  patient("COGNOMELUNGHISSIMOABCDE", "NOMELUNGOQUATTORDICI", "");
  patient("ZETA", "ZOE");
  patient("ZULU", "UGO", "DOTT.");
  print_as(1);
  // The second label starts at column 48, so only "NOMELUNGOQUATTORDICI COGNOMELUNGHISSIMOABC" (42
  // characters from column 6) survives before "ZOE ZETA ". On the title line, 47 spaces come
  // before "SIG. ", and "DOTT. " starts 38 blanks later at column 91.
  EXPECT_EQ(oracle("a4"), "ok 1\n");
  // The second label's own value overwrites the overflow from column 48.
  EXPECT_NE(printed().find("\r\n" + std::string(5, ' ') +
                           "NOMELUNGOQUATTORDICI COGNOMELUNGHISSIMOABCZOE ZETA "),
            std::string::npos);
  // No title: the first label's title line is empty.
  EXPECT_NE(
      printed().find("\r\n" + std::string(47, ' ') + "SIG. " + std::string(38, ' ') + "DOTT. "),
      std::string::npos);
}

TEST_F(PatientList, ControlBytesInValuesPrintAsBlanks) {
  // The escape byte in the surname must reach the printer as a blank, leaving "ROSSI (s3B" in the
  // list line.
  patient("ROSSI\x1b(s3B", "MARIO");
  print_as(0);
  EXPECT_EQ(oracle("list"), "ok 1\n");
  EXPECT_EQ(printed().find("\x1b(s3B"), std::string::npos);
  EXPECT_NE(printed().find("SIG. ROSSI (s3B MARIO"), std::string::npos);
}

TEST_F(PatientList, EscStopsAfterTheRowInHand) {
  patients(10);
  // Esc waits in the type-ahead after the prompt and the Enter that picks Lista, so the first
  // interruption check sees it. Once the INTERRUZIONE alert is confirmed, exactly one patient line
  // is printed and the page ends with the interruption line.
  script().type_ahead({'O', key::Enter, key::Esc});
  saw({"INTERRUZIONE"});
  script().key(key::Enter);
  EXPECT_TRUE(CLI_PRT());
  EXPECT_EQ(form_feeds(), 1);
  const auto lines = print::testing::page_lines(print::testing::split_pages(printed()).at(0));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("Tel:") != l.npos; }),
            1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "* STAMPA INTERROTTA *");
}

TEST_F(PatientList, AnEmptyTableIsOnlyReported) {
  // With no patients the alert is the only output, and no .prn file may appear in the test folder.
  saw({"OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE"});
  script().key(key::Enter);
  EXPECT_TRUE(CLI_PRT());
  for (const auto& e : fs::directory_iterator(folder_.path()))
    EXPECT_NE(platform::core::lower(e.path().extension().string()), ".prn") << e.path();
}

TEST_F(PatientList, ThePatientTableIsLeftAsItWas) {
  patients(5);
  // The caller's state to be restored: CCLI on order 2 at record 3, with CINT as the selected
  // area.
  ASSERT_TRUE(ws().select("CCLI"));
  ASSERT_TRUE(table("CCLI").set_order(2).ok());
  ASSERT_TRUE(table("CCLI").go_to(3).ok());
  ASSERT_TRUE(ws().select("CINT"));
  print_as(2);
  EXPECT_EQ(ws().current_alias(), "CINT");
  EXPECT_EQ(table("CCLI").recno(), 3u);
  EXPECT_EQ(table("CCLI").order(), 2);
}

}  // namespace

// After 'O', the three-button question is drawn over the progress window opened at row 10, whose
// footer reads "Esc=Interrompe".
TEST_F(PatientList, TheQuestionStandsOverTheProgressWindow) {
  patients(2);
  script()
      .key('O')
      .expect(ScreenExpect{.text = R"(
            ┌─────────────────────────────────────────────────────┐
            │                    Stampa come:                     │
            │                                                     │
            │   Lista    Etichette_A4    Etichette_mod_continuo   │
            └─────────────────────────────────────────────────────┘
                    │                                       │
                    │                                       │
                    │                                       │
                    │                                       │
                    │                                       │
                    └─Esc=Interrompe────────────────────────┘)",
                           .top = 10})
      .key(key::Enter);
  EXPECT_TRUE(CLI_PRT());
}

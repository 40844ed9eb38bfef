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
using platform::console::Tone;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;
using ::testing::Contains;

const Tone kRefused{1400, 1};

Value n(double v, int w = 6) {
  return Number{v, w, 0};
}

std::string quoted(const std::string& s) {
  std::string q = "'";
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

class Anamnesis : public dmtest::PracticeTables {
 protected:
  void SetUp() override {
    PracticeTables::SetUp();
    SETDEV("OUT");
    spy().inner.on_mismatch = [](const std::string& message) { ADD_FAILURE() << message; };
  }
  // Checks what the script still expected and that every key was used.
  void done() { (void)spy().inner.finish(console_.screen()); }
  void TearDown() override {
    print::discard();
    EDITABLE(true);
  }
  // A patient, made the current CCLI record.
  void patient(long crif, const char* surname = "ROSSI", const char* name = "MARIO") {
    const std::uint32_t r = add("CCLI", {{"CRIF", n(crif)},
                                         {"TITOLO", Value("Sig.")},
                                         {"COGNOME", Value(surname)},
                                         {"NOME", Value(name)},
                                         {"DNASCITA", Value(Date::from_ymd(1980, 5, 17))},
                                         {"LNASCITA", Value("ROMA")}});
    ASSERT_TRUE(table("CCLI").go_to(r).ok());
  }
  std::uint32_t questionnaire(long crif, const char* date, dmtest::Fields more = {}) {
    more.insert(more.begin(), {"DATA", Value(Date::from_text(date))});
    more.insert(more.begin(), {"CRIF", n(crif)});
    return add("INFO", more);
  }
  const std::vector<Tone>& tones() { return spy().inner.tones(); }
  // The live questionnaires as dbfread reads them, the given fields each.
  std::string read_back(const std::string& fields) {
    EXPECT_TRUE(ws().commit_all().ok());
    return dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                       "/documents/oracle/info_read.py " + quoted(path("info.dbf")) + " " + fields);
  }
  std::string printed() { return print::testing::read_file(print::stream_path()); }
};

TEST(Sino, SForYesInEitherCaseElseNo) {
  const struct {
    const char* answer;
    const char* shown;
  } cases[] = {{"S", "SI"}, {"s", "SI"}, {"N", "NO"}, {" ", "NO"}, {"", "NO"}, {"X", "NO"}};
  for (const auto& c : cases) EXPECT_EQ(SINO(Value(c.answer)), c.shown) << c.answer;
}

TEST_F(Anamnesis, BrowseShowsThePanelAndThePatientsQuestionnairesOldestFirst) {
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
  const std::uint32_t entry = questionnaire(9, "01-01-2021");
  ASSERT_TRUE(table("INFO").go_to(entry).ok());
  // Esc puts back the record that was current on entry; F10 keeps the row.
  EXPECT_FALSE(INFO(7));
  EXPECT_EQ(table("INFO").recno(), entry);
  script().key(key::Down).key(key::F10);
  EXPECT_TRUE(INFO(7));
  EXPECT_EQ(table("INFO").recno(), 1u);
  done();
}

// The form of a questionnaire: its labels with "░" where the fields stand,
// the fields with their values, and the patient's name written by the idle
// hook at row 1, column 20.
TEST_F(Anamnesis, FormShowsLabelsFieldPlacesAndThePatientsName) {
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

}  // namespace

/*
 * Drives the schedule screen, the instalment-plan entry and the printed list over a small practice
 * built by the Schedule fixture. Each test scripts its keystrokes before the call, then checks
 * SCAD's rows, the screens the spy saw, the tones, or the print file. Plans are checked by an
 * external script that reads scad.dbf and redoes the date arithmetic. Prints are compared byte for
 * byte with golden files.
 */
#include "followup/scad_tab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "lib/db/records.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/core/cp437.h"
#include "platform/core/value.h"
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

// The practice tables with a printing device set up for every test. TearDown gives back the edit
// right and drops any print job, so one test cannot affect the next.
class Schedule : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    PracticeTables::SetUp();
    SETDEV("OUT");
  }
  void TearDown() override {
    finish_screens();
    EDITABLE(true);
    print::discard();
  }

  // The telephone number is built from the crif, so each patient's panel differs.
  void patient(long crif, const std::string& cognome, const std::string& nome) {
    add("CCLI", {{"CRIF", Number{static_cast<double>(crif), 6, 0}},
                 {"COGNOME", cognome},
                 {"NOME", nome},
                 {"TELEFONO", "06 555 " + std::to_string(crif)},
                 {"DNASCITA", Date::from_ymd(1980, 5, 4)},
                 {"LNASCITA", "ROMA"}});
  }
  // Returns the new record number. DATA_INS is fixed, so the golden files do not depend on the
  // day.
  std::uint32_t due(long crif, Date data, double importo, const std::string& note) {
    return add("SCAD", {{"CRIF", Number{static_cast<double>(crif), 6, 0}},
                        {"DATA", data},
                        {"IMPORTO", Number{importo, 12, 2}},
                        {"NOTE", note},
                        {"DATA_INS", Date::from_ymd(2023, 12, 1)}});
  }
  // ROSSI (1) with two due dates, VERDI (3) with one between them, and
  // BIANCHI (4) with none.
  void practice() {
    patient(1, "ROSSI", "MARIO");
    patient(3, "VERDI", "CARLO");
    patient(4, "BIANCHI", "ANNA");
    // Added out of date order as records 1, 2 and 3. In date order the rows are therefore PRIMA,
    // CONTROLLO, SECONDA, and record numbers differ from row positions.
    due(1, Date::from_ymd(2024, 3, 10), 150, "SECONDA");
    due(3, Date::from_ymd(2024, 2, 20), 80.5, "CONTROLLO");
    due(1, Date::from_ymd(2024, 1, 10), 100, "PRIMA");
  }
  // Adds a CSETUP row whose MAXLINE sets the printed page length.
  void page_length(int lines) {
    add("CSETUP", {{"MAXLINE", Number{static_cast<double>(lines), 2, 0}}});
  }
  std::string printed() { return print::testing::read_file(print::stream_path()); }
  std::string golden(const std::string& name) {
    return print::testing::read_file(std::string(PLANZOTI_SOURCE_DIR) + "/followup/testdata/" +
                                     name);
  }
  // The script gets scad.dbf's path plus the patient, amount, count, period, dates and note, and
  // prints its verdict, such as "ok 3".
  std::string oracle(const std::string& args) {
    return dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                       "/followup/oracle/scad_plan.py " + path("scad.dbf") + " " + args);
  }
  // Live SCAD rows in record order, as "crif:note".
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    platform::dbf::WorkArea& a = table("SCAD");
    auto n = a.reccount();
    for (std::uint32_t r = 1; n.ok() && r <= n.value(); ++r) {
      (void)a.go_to(r);
      if (a.eof() || a.deleted()) continue;
      out.push_back(std::to_string(number("SCAD", "CRIF")) + ":" +
                    platform::core::trim(text("SCAD", "NOTE")));
    }
    return out;
  }
  std::string screen_row(int row) {
    return platform::console::screen_text(platform::console::console().screen(), {row, 0, row, 79});
  }
};

// --- Instalment plans, checked by an independent reader and date arithmetic.

struct Plan {
  const char* what;
  platform::core::LocalTime today;  // also the proposed start
  const char* note;
  const char* amount;
  const char* count;
  const char* period;
  bool escape;
  const char* result;
};

class Plans : public Schedule, public ::testing::WithParamInterface<Plan> {};

TEST_P(Plans, MatchTheOracle) {
  const Plan& p = GetParam();
  clock().set(p.today);
  patient(7, "ROSSI", "MARIO");
  // On Esc no fields are typed. Otherwise each value is typed and confirmed, and the start is left
  // at today.
  if (p.escape) {
    script().key(key::Esc);
  } else {
    script().type(p.note).key(key::Enter);
    script().type(p.amount).key(key::Enter);
    script().type(p.count).key(key::Enter);
    script().type(p.period).key(key::Enter);
    script().key(key::Enter);  // the start: today
  }
  // Dismisses the final "Ok", which NUOVOPIANO shows in every case.
  script().key(key::Enter);
  EXPECT_TRUE(NUOVOPIANO(7));
  EXPECT_GT(spy().screens_with("Ok"), 0);
  char start[16];
  std::snprintf(start, sizeof start, "%04d-%02d-%02d", p.today.year, p.today.month, p.today.day);
  // After Esc the oracle is told to expect 0 instalments whatever count the row holds.
  const std::string count = p.escape ? "0" : p.count;
  EXPECT_EQ(oracle("7 " + std::string(p.amount) + " " + count + " " + p.period + " " + start + " " +
                   start + " '" + p.note + "'"),
            p.result);
}

// More traces: 1 in 8 quarterly gives (200+8)/16 = 13, so 0.13 each. Period 0 puts all four
// instalments on 15-05-2024. Twelve monthly instalments from 30-11-2024 run into the next year.
INSTANTIATE_TEST_SUITE_P(NuovoPiano, Plans,
                         ::testing::Values(
                             // 333.33 each: the instalments add up to 999.99; 31-01, 29-02, 29-03.
                             Plan{"ThreeFromTheEndOfJanuary",
                                  {2024, 1, 31, 9, 0, 0, 0},
                                  "CURA",
                                  "1000",
                                  "3",
                                  "1",
                                  false,
                                  "ok 3\n"},
                             Plan{"TwelveAcrossTheYearEnd",
                                  {2024, 11, 30, 9, 0, 0, 0},
                                  "IMPIANTO",
                                  "2500",
                                  "12",
                                  "1",
                                  false,
                                  "ok 12\n"},
                             Plan{"QuarterlyRoundsHalfUp",
                                  {2024, 8, 31, 9, 0, 0, 0},
                                  "X",
                                  "1",
                                  "8",
                                  "3",
                                  false,
                                  "ok 8\n"},
                             Plan{"PeriodZeroKeepsTheStartDate",
                                  {2024, 5, 15, 9, 0, 0, 0},
                                  "BITE",
                                  "300",
                                  "4",
                                  "0",
                                  false,
                                  "ok 4\n"},
                             Plan{"NoInstalmentsAddsNothing",
                                  {2024, 5, 15, 9, 0, 0, 0},
                                  "NULLA",
                                  "300",
                                  "0",
                                  "1",
                                  false,
                                  "ok 0\n"},
                             Plan{"EscInTheBoxAddsNothing",
                                  {2024, 5, 15, 9, 0, 0, 0},
                                  "",
                                  "300",
                                  "3",
                                  "1",
                                  true,
                                  "ok 0\n"}),
                         [](const auto& info) { return std::string(info.param.what); });

// --- The screen.

TEST_F(Schedule, AllPatientsInDateOrderWithThePanelOfTheSettledRow) {
  // Over all patients the first row is ROSSI's PRIMA and the second VERDI's CONTROLLO. A second
  // Down settles on SECONDA, which F10 leaves current.
  practice();
  script()
      .expect(ScreenExpect{.text = "ROSSI", .top = 3, .left = 15, .width = 5})
      .key(key::Down)
      .expect(ScreenExpect{.text = "VERDI", .top = 3, .left = 15, .width = 5})
      .key(key::Down)
      .key(key::F10);
  EXPECT_TRUE(SCAD_TAB());
  // F10 leaves the settled row current.
  EXPECT_EQ(platform::core::trim(text("SCAD", "NOTE")), "SECONDA");
  EXPECT_GT(spy().screens_with("SCADENZIARTIO"), 0);
  EXPECT_GT(spy().screens_with("F10=Exit F2=Inserisce F3=Cancella F8=Stampa"), 0);
  EXPECT_GT(spy().screens_with("CONTROLLO"), 0);
}

// Three Rights move from the name column across DATA and NOTE to IMPORTO. Patient 1's first row is
// record 3, PRIMA, which is why record 3 is read back.
TEST_F(Schedule, TheAmountIsEditedInPlace) {
  practice();
  script().keys({key::Right, key::Right, key::Right}).type("250").keys({key::Enter, key::F10});
  EXPECT_TRUE(SCAD_TAB(1));
  (void)table("SCAD").go_to(3);
  EXPECT_EQ(field("SCAD", "IMPORTO").as_double(), 250);
  EXPECT_EQ(platform::core::trim(text("SCAD", "NOTE")), "PRIMA");
}

// Record 2 is current before the call. After moving down and leaving with Esc the result is false
// and record 2 is current again.
TEST_F(Schedule, EscPutsBackTheRecordOfEntry) {
  practice();
  (void)table("SCAD").go_to(2);
  script().keys({key::Down, key::Down, key::Esc});
  EXPECT_FALSE(SCAD_TAB());
  EXPECT_EQ(table("SCAD").recno(), 2u);
}

TEST_F(Schedule, OnePatientShowsOnlyTheirDueDates) {
  practice();
  script().key(key::F10);
  EXPECT_TRUE(SCAD_TAB(1));
  EXPECT_GT(spy().screens_with("PRIMA"), 0);
  EXPECT_EQ(spy().screens_with("CONTROLLO"), 0);
}

// The Enter dismisses the warning. The three rows are unchanged.
TEST_F(Schedule, F2OverAllPatientsOnlyWarns) {
  practice();
  script().key(key::F2).key(key::Enter);
  script().key(key::F10);
  EXPECT_TRUE(SCAD_TAB());
  EXPECT_EQ(rows().size(), 3u);
  EXPECT_GT(spy().screens_with("ATTENZIONE: aggiungere le scadenze solo dall'anagrafica PAZIENTI"),
            0);
}

// Right then Enter picks "Si", Enter picks "Scadenza", and the last Enter dismisses "aggiunta...".
// The new row carries only BIANCHI's CRIF.
TEST_F(Schedule, F2AddsOneEmptyDueDateFirstAmongThePatients) {
  practice();
  script().keys({key::F2, key::Right, key::Enter});  // "Si"
  script().key(key::Enter);                          // "Scadenza"
  script().key(key::Enter);
  script().key(key::F10);
  EXPECT_TRUE(SCAD_TAB(4));
  EXPECT_EQ(rows().back(), "4:");
  EXPECT_GT(spy().screens_with("aggiunta..."), 0);
  EXPECT_TRUE(field("SCAD", "DATA").as_date().empty());
}

// The first Esc at "Aggiungi" opens the plan, the second leaves its box, and Enter dismisses "Ok",
// so no row is added.
TEST_F(Schedule, EscAtAggiungiOpensThePlan) {
  practice();
  script().keys({key::F2, key::Right, key::Enter});
  script().key(key::Esc);
  script().key(key::Esc);
  script().key(key::Enter);
  script().key(key::F10);
  EXPECT_TRUE(SCAD_TAB(4));
  EXPECT_EQ(rows().size(), 3u);
  EXPECT_GT(spy().screens_with("Piano Pagamento"), 0);
}

// A monthly plan started 31-01-2024 clips to the 29th in February and keeps the 29th in March. The
// browse then stands on the first instalment.
TEST_F(Schedule, APlanShowsItsInstalmentsFromTheFirst) {
  practice();
  clock().set({2024, 1, 31, 9, 0, 0, 0});
  script().keys({key::F2, key::Right, key::Enter});  // "Si"
  script().keys({key::Right, key::Enter});           // "Piano_di_pagamento"
  script().type("CURA").key(key::Enter).type("300").key(key::Enter);
  script().type("3").key(key::Enter).type("1").key(key::Enter).key(key::Enter);
  script().key(key::Enter);  // "Ok"
  script()
      .expect(ScreenExpect{.text = R"(
│31-01-2024│1º rata:CURA
│29-02-2024│2º rata:CURA
│29-03-2024│3º rata:CURA)",
                           .top = 13,
                           .left = 21,
                           .width = 24})
      .key(key::F10);
  EXPECT_TRUE(SCAD_TAB(4));
  // The first instalment is the current row.
  EXPECT_EQ(platform::core::trim(text("SCAD", "NOTE")), "1º rata:CURA"_cp);
}

// For patient 1 the first row is PRIMA, so deleting it leaves SECONDA and VERDI's CONTROLLO.
TEST_F(Schedule, F3DeletesTheRowAfterTheConfirmation) {
  practice();
  script().keys({key::F3, key::Right, key::Enter, key::F10});
  EXPECT_TRUE(SCAD_TAB(1));
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:SECONDA", "3:CONTROLLO"}));
}

// A separate peer process locks record 3. The delete then shows the in-use message, the 2-second
// wait lets it appear, and Enter dismisses it.
TEST_F(Schedule, ARowHeldByAnotherWorkstationStays) {
  practice();
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("scad.dbf") + " SCAD 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 3"), "ok");  // ROSSI's first due date
  script().keys({key::F3, key::Right, key::Enter});
  script().wait_ms(2000).key(key::Enter);
  script().key(key::F10);
  EXPECT_TRUE(SCAD_TAB(1));
  EXPECT_EQ(rows().size(), 3u);
  ASSERT_EQ(peer.ask("unlock"), "ok");
  EXPECT_GT(spy().screens_with("Record in uso da Altro Utente"), 0);
}

// Each of the three keys, F2, F3 and Enter, is refused with the tone and nothing changes.
TEST_F(Schedule, WithoutTheEditRightKeysOnlySoundTheTone) {
  practice();
  EDITABLE(false);
  script().keys({key::F2, key::F3, key::Enter, key::F10});
  EXPECT_TRUE(SCAD_TAB(1));
  EXPECT_EQ(rows().size(), 3u);
  EXPECT_EQ(std::count(spy().inner.tones().begin(), spy().inner.tones().end(), kRefused), 3);
}

// BIANCHI has no rows, so F3 on the empty row is refused before any confirmation.
TEST_F(Schedule, TheEmptyRowRefusesDeletion) {
  practice();
  script().keys({key::F3, key::F10});
  EXPECT_TRUE(SCAD_TAB(4));
  EXPECT_EQ(std::count(spy().inner.tones().begin(), spy().inner.tones().end(), kRefused), 1);
  EXPECT_EQ(spy().screens_with("Confermi cancellazione"), 0);
}

// --- The printed list.

TEST_F(Schedule, APatientWithoutDueDatesPrintsNothing) {
  practice();
  script().key(key::Enter);
  EXPECT_TRUE(SCAD_PRT(4));
  EXPECT_GT(spy().screens_with("OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE"), 0);
  EXPECT_FALSE(print::stream_open());
  EXPECT_EQ(spy().screens_with("STAMPA SCADENZIARIO"), 0);
}

// Each value starts or ends under its heading (columns from 1).
TEST_F(Schedule, ThePrintedColumnsStandUnderTheirHeadings) {
  practice();
  due(4, Date::from_ymd(2024, 5, 2), 1234567.89, "MILIONE");
  script().key('O');
  EXPECT_TRUE(SCAD_PRT(std::nullopt));
  const std::vector<std::string> lines = print::testing::print_lines(printed());
  auto line_with = [&](const std::string& text) {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return l;
    ADD_FAILURE() << "no line with " << text;
    return std::string();
  };
  auto at = [](const std::string& line, int column, const std::string& text) {
    return line.compare(static_cast<std::size_t>(column - 1), text.size(), text) == 0;
  };
  const std::string titles = line_with("COGNOME NOME");
  EXPECT_TRUE(at(titles, 38, "DATA")) << titles;
  EXPECT_TRUE(at(titles, 51, "IMPORTO")) << titles;  // ending at 57
  EXPECT_TRUE(at(titles, 59, "ANNOTAZIONI")) << titles;
  const std::string first = line_with("PRIMA");
  EXPECT_TRUE(at(first, 38, "10-01-2024")) << first;
  EXPECT_TRUE(at(first, 48, "    100,00 PRIMA")) << first;
  // A million takes the year's last position.
  const std::string million = line_with("MILIONE");
  EXPECT_TRUE(at(million, 38, "02-05-2021234.567,89 MILIONE")) << million;
}

// One golden run: the patient, or all patients, the page length (0 keeps the default), whether Esc
// is typed ahead, and the expected file.
struct Golden {
  const char* what;
  std::optional<long> crif;
  int maxline;
  bool interrupt;
  const char* file;
};

class Prints : public Schedule, public ::testing::WithParamInterface<Golden> {};

// Adds a CRIF too long for four places, an escape byte in a note and a zero amount. Record 2 is
// made current first, so the check at the end shows it was put back.
TEST_P(Prints, MatchTheGoldenFile) {
  const Golden& g = GetParam();
  practice();
  patient(12345, "ALTI", "NUMERI");
  due(12345, Date::from_ymd(2024, 12, 31), 1234567.89, "ESC\x1bQUI");
  due(3, Date::from_ymd(2024, 4, 1), 0, "SENZA IMPORTO");
  if (g.maxline > 0) page_length(g.maxline);
  (void)table("SCAD").go_to(2);
  if (g.interrupt)
    script().type_ahead({'O', key::Esc}).key(key::Enter);
  else
    script().key('O');
  EXPECT_TRUE(SCAD_PRT(g.crif));
  EXPECT_EQ(printed(), golden(g.file));
  EXPECT_EQ(table("SCAD").recno(), 2u);
}

// A page length of 9 forces page breaks. The interrupted run uses the same length, so it stops
// partway through a paged list.
INSTANTIATE_TEST_SUITE_P(
    ScadPrt, Prints,
    ::testing::Values(Golden{"OnePatient", 1, 0, false, "one_patient.prn"},
                      Golden{"AllInDateOrder", std::nullopt, 0, false, "all.prn"},
                      Golden{"PageBreakAtMaxline", std::nullopt, 9, false, "pages.prn"},
                      Golden{"Interrupted", std::nullopt, 9, true, "interrupted.prn"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace

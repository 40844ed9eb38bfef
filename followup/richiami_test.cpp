/*
 * Checks the recall rules and the recall print run. A parameterised table drives
 * followup::recall_due and INDATA over hand-picked dates. A second test compares both against
 * every row printed by an external calendar script. The RecallRun fixture tests stage patients,
 * settings and keystrokes with the Printouts helpers, call RICHIAMI once (or once per mode), and
 * then read the printed pages, the print folder or the screens the spy saw.
 */
#include "followup/richiami.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "followup/test_support.h"
#include "platform/console/keys.h"

namespace {

namespace key = platform::console::key;
using followup_test::ymd;
using platform::core::Date;

// One row of the table: the patient's cycle (start and period), the chosen date, whether its month
// is due, and the recall day expected.
struct RecallCase {
  const char* what;
  Date start;
  int period;
  Date selected;
  bool due;
  // Compared only when due, so rows that are not due leave it empty.
  Date day;  // INDATA
};

class RecallDays : public ::testing::TestWithParam<RecallCase> {};

TEST_P(RecallDays, DueTestAndRecallDay) {
  const RecallCase& c = GetParam();
  EXPECT_EQ(followup::recall_due(c.selected, c.start, c.period), c.due);
  if (c.due) {
    // The recall day is checked only for due rows, because INDATA's result has no meaning in a
    // month that is not due.
    EXPECT_EQ(INDATA(c.selected, c.start), c.day) << INDATA(c.selected, c.start).text();
  }
}

// Traced examples. SixMonthsOnAFriday: 15-03-2023 plus 6 months is September, a multiple of 6 that
// is not 0, so it is due, and Friday 15-09-2023 stays. EndOfJanuaryIntoLeapFebruary: 31 January
// plus one month is clipped to 29-02-2024. SundayBackToFriday: 15-09-2024 is a Sunday and moves
// back to the 13th. BeforeTheStart: -6 months is still a multiple of 3. EmptyStart rows: the start
// counts as month 0, so with period 6 June and December are due, March is not, and the day is
// empty.
INSTANTIATE_TEST_SUITE_P(
    Recalls, RecallDays,
    ::testing::Values(
        RecallCase{"SixMonthsOnAFriday", ymd(2023, 3, 15), 6, ymd(2023, 9, 1), true,
                   ymd(2023, 9, 15)},
        RecallCase{"NeverInTheStartMonth", ymd(2023, 3, 15), 6, ymd(2023, 3, 20), false, {}},
        RecallCase{"AYearOn", ymd(2023, 3, 15), 6, ymd(2024, 3, 31), true, ymd(2024, 3, 15)},
        RecallCase{"OffCycleMonth", ymd(2023, 3, 15), 6, ymd(2023, 10, 15), false, {}},
        RecallCase{"EndOfJanuaryIntoLeapFebruary", ymd(2024, 1, 31), 1, ymd(2024, 2, 10), true,
                   ymd(2024, 2, 29)},
        RecallCase{"SundayBackToFriday", ymd(2023, 9, 15), 12, ymd(2024, 9, 2), true,
                   ymd(2024, 9, 13)},
        RecallCase{"SaturdayBackToFriday", ymd(2023, 9, 14), 12, ymd(2024, 9, 2), true,
                   ymd(2024, 9, 13)},
        RecallCase{"BeforeTheStart", ymd(2024, 9, 15), 3, ymd(2024, 3, 1), true, ymd(2024, 3, 15)},
        RecallCase{"PeriodZero", ymd(2023, 3, 15), 0, ymd(2023, 9, 15), false, {}},
        RecallCase{"EmptyStartJune", Date{}, 6, ymd(2025, 6, 3), true, Date{}},
        RecallCase{"EmptyStartDecember", Date{}, 6, ymd(2025, 12, 3), true, Date{}},
        RecallCase{"EmptyStartMarch", Date{}, 6, ymd(2025, 3, 3), false, {}},
        // The 1st a Sunday: the recall day falls in the month before.
        RecallCase{"SundayOnTheFirst", ymd(2024, 6, 1), 3, ymd(2024, 9, 20), true,
                   ymd(2024, 8, 30)}),
    [](const auto& info) { return std::string(info.param.what); });

// The grid covers what hand-picked rows cannot: every start day class, short months and leap days,
// against an independent date library.
TEST(RecallDays, AgreeWithTheCalendarOracle) {
  // Start days every five days over 2023 and 2024 (a leap year), periods 1 to 13, chosen
  // months over four years, against python3-dateutil.
  const std::string out = dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                                      "/followup/oracle/recall_grid.py");
  // Empty output means the script produced nothing. Stopping here keeps the test from passing with
  // zero rows.
  ASSERT_FALSE(out.empty());
  std::size_t start = 0;
  int checked = 0;
  // Each line has fixed columns: start key 0-7, period 9-10, selected key 12-19, due flag 21,
  // recall day 23-30.
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    // A last line without a newline gives npos, which moves start to the end so the loop stops.
    start = end == std::string::npos ? out.size() : end + 1;
    // "yyyymmdd period yyyymmdd due yyyymmdd"
    const Date s = Date::from_key(line.substr(0, 8));
    // The period takes two places, so periods 1 to 13 all parse from the same columns.
    const int period = std::stoi(line.substr(9, 2));
    const Date sel = Date::from_key(line.substr(12, 8));
    const bool due = line[21] == '1';
    ASSERT_EQ(followup::recall_due(sel, s, period), due) << line;
    if (due) {
      ASSERT_EQ(INDATA(sel, s).key(), line.substr(23, 8)) << line;
    }
    ++checked;
  }
  // A guard in case no line was parsed at all.
  EXPECT_GT(checked, 0);
}

class RecallRun : public followup_test::Printouts {};

// Traced for today 02-09-2024. VERDI's 12-month cycle from 15-09-2023 is due, and Sunday the 15th
// prints as 13-09-2024. BIANCHI (6 months from March) is due. ROSSI's start month is 0 months
// away, so not due. NERI's period 0 never is. ESPOSITO's monthly cycle is due. The long name is
// cut.
TEST_F(RecallRun, ListsThePatientsDueInTheMonth) {
  today(2024, 9, 2);
  patient("VERDI", "ANNA", ymd(2023, 9, 15), 12);   // due, Sunday 15th
  patient("BIANCHI", "LUCA", ymd(2024, 3, 10), 6);  // due
  patient("ROSSI", "MARIO", ymd(2024, 9, 1), 6);    // start month: not due
  patient("NERI", "ADA", ymd(2024, 1, 10), 0);      // no recall
  patient("ESPO\x1bSITO", "GINO", ymd(2024, 8, 20), 1);
  patient("DELLA GHERARDESCA SANTINI", "MARIA VITTORIA", ymd(2024, 3, 10), 6);
  script().key('O').key(key::Enter);
  EXPECT_FALSE(RICHIAMI("E"));
  const auto p = pages();
  ASSERT_EQ(p.size(), 1u);
  const std::string all = printed();
  // The escape byte in the surname must not reach the printer; it prints as a space (checked
  // below).
  EXPECT_EQ(all.find("ESPO\x1bSITO"), std::string::npos);
  EXPECT_EQ(lines_with("ROSSI"), 0);
  EXPECT_EQ(lines_with("NERI"), 0);
  // Surname order, whatever order they were added in.
  EXPECT_LT(all.find("BIANCHI"), all.find("ESPO SITO"));
  EXPECT_LT(all.find("ESPO SITO"), all.find("VERDI"));
  // A full expected row: name padded to its column, telephone, the recall day moved back from the
  // Sunday, the cycle start and the period.
  const std::string verdi = "\xB3 VERDI ANNA" + std::string(21, ' ') + "\xB3 06 5550001" +
                            std::string(16, ' ') +
                            "\xB3 13-09-2024 \xB3  15-09-2023 \xB3   12   \xB3";
  EXPECT_EQ(lines_with(verdi), 1) << all;
  EXPECT_EQ(lines_with("\xB3 ESPO SITO GINO "), 1);
  EXPECT_EQ(lines_with("\xB3 DELLA GHERARDESCA SANTINI MARI \xB3"), 1);  // thirty characters
  EXPECT_EQ(lines_with("ELENCO RICHIAMI IN DATA:  02-09-2024"), 1);
  EXPECT_EQ(lines_with("Dati raccolti nel rispetto degli artt. 11 e 23 del Dlg 196/2003"), 1);
  // Every framed row has the same width, including the cut name row.
  for (const auto& page : p)
    for (const std::string& l : page)
      if (l.find('\xB3') == 0) {
        EXPECT_EQ(l.size(), 98u) << l;
      }
}

// An empty start counts as month 0, so with period 6 all five patients are due in June. The
// header, including HDRSTP, is repeated on the second page.
TEST_F(RecallRun, ListBreaksThePageAtMaxline) {
  today(2024, 6, 10);
  settings({{"MAXLINE", followup_test::num(10, 2)}, {"HDRSTP", "STUDIO PROVA"}});
  for (int i = 0; i < 5; ++i) patient("PAZ" + std::to_string(i), "X", {}, 6);
  script().key('O').key(key::Enter);
  EXPECT_FALSE(RICHIAMI("E"));
  // Seven header lines and three patients fill a page of ten.
  const auto p = pages();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(lines_with("pagina  1"), 1);
  EXPECT_EQ(lines_with("pagina  2"), 1);
  EXPECT_EQ(lines_with("STUDIO PROVA"), 2);
  EXPECT_EQ(lines_with("\xB3 PAZ"), 5);
}

// NCR 2 prints each due letter twice. Only VERDI is due, so the two pages are both hers, and
// ROSSI, in his start month, gets none.
TEST_F(RecallRun, LettersComeInNcrCopies) {
  today(2024, 9, 2);
  settings({{"NCR", followup_test::num(2, 1)},
            {"M1", "STUDIO DENTISTICO"},
            {"D1", "ROMA"},
            {"TXTRICHIAM", "Controllo periodico"},
            {"PSRICH", "Cordiali saluti"}});
  patient("VERDI", "ANNA", ymd(2023, 9, 15), 12);
  patient("ROSSI", "MARIO", ymd(2024, 9, 1), 6);
  script().key('O').key(key::Enter);
  EXPECT_FALSE(RICHIAMI("L"));
  const auto p = pages();
  ASSERT_EQ(p.size(), 2u);
  for (const auto& page : p) {
    ASSERT_GE(page.size(), 28u);
    // The first line also carries the printer setup.
    EXPECT_NE(page[1].find(std::string(10, ' ') + "STUDIO DENTISTICO"), std::string::npos);
    EXPECT_EQ(page[10], std::string(48, ' ') + "VERDI ANNA");
    EXPECT_EQ(page[12], std::string(48, ' ') + "00100 ROMA (RM)");
    EXPECT_EQ(page[17], std::string(48, ' ') + "ROMA, li 02-09-2024");
    EXPECT_EQ(page[22].substr(0, 43), std::string(15, ' ') + "OGGETTO: Controllo periodico");
    EXPECT_EQ(page[27].substr(0, 39), std::string(24, ' ') + "Cordiali saluti");
  }
  EXPECT_EQ(lines_with("ROSSI"), 0);
}

// Esc at the date prompt makes RICHIAMI answer true and start no print job, so the folder holds no
// .prn file.
TEST_F(RecallRun, EscInTheDateBoxLeavesNoJob) {
  patient("VERDI", "ANNA", ymd(2023, 9, 15), 12);
  script().key('O').key(key::Esc);
  EXPECT_TRUE(RICHIAMI("E"));
  for (const auto& e : std::filesystem::directory_iterator(folder_.path()))
    EXPECT_NE(platform::core::lower(e.path().extension().string()), ".prn") << e.path();
}

// No recall due: neither the list nor the letters leave a print file.
TEST_F(RecallRun, NothingDueLeavesNoPrintFile) {
  today(2024, 9, 2);
  patient("ROSSI", "MARIO", ymd(2024, 9, 1), 6);  // start month: not due
  patient("NERI", "ADA", ymd(2024, 1, 10), 0);    // no recall
  // The keys are scripted again for each mode, so each run gets its own answers at the prompts.
  for (const char* mode : {"E", "L"}) {
    SCOPED_TRACE(mode);
    script().key('O').key(key::Enter);
    EXPECT_FALSE(RICHIAMI(mode));
    for (const auto& e : std::filesystem::directory_iterator(folder_.path()))
      EXPECT_NE(platform::core::lower(e.path().extension().string()), ".prn") << e.path();
  }
}

// With no patients the only output is the alert, and one Enter dismisses it. This is not an Esc,
// so the result is false.
TEST_F(RecallRun, AnEmptyRegistryIsOnlyReported) {
  script().key(key::Enter);
  EXPECT_FALSE(RICHIAMI("E"));
  EXPECT_GT(spy().screens_with("OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE"), 0);
}

// All four 12-month cycles from September 2023 are due in September 2024. The test sets a
// different order, record and selected area first, so that restoring each one is visible
// afterwards.
TEST_F(RecallRun, TheRegistryOrderAndPlaceComeBack) {
  today(2024, 9, 2);
  for (int i = 0; i < 4; ++i) patient("Z" + std::to_string(4 - i), "X", ymd(2023, 9, 1), 12);
  ASSERT_TRUE(table("CCLI").set_order(3).ok());
  ASSERT_TRUE(table("CCLI").go_to(2).ok());
  ASSERT_TRUE(ws().select("CINT"));
  script().key('O').key(key::Enter);
  RICHIAMI("E");
  EXPECT_EQ(ws().current_alias(), "CINT");
  EXPECT_EQ(table("CCLI").order(), 3);
  EXPECT_EQ(table("CCLI").recno(), 2u);
  EXPECT_EQ(lines_with("\xB3 Z"), 4);
}

}  // namespace

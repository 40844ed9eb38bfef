#include "cashbook/flt.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cashbook/test_support.h"
#include "lib/db/db.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"

namespace {

namespace key = platform::console::key;
using cbtest::Date;
using platform::console::ScreenExpect;

Date day(const std::string& key) {
  return key == "-" ? Date() : Date::from_key(key);
}

TEST(FilterTest, DatesCategoryAndType) {
  ReportFilter f;
  f.dalla_data = day("20250315");
  f.alla_data = day("20250331");
  ReportFilter any;
  ReportFilter open_end = f;
  open_end.alla_data = Date();
  const struct {
    const char* what;
    const ReportFilter& filter;
    const char* date;
    bool passes;
  } cases[] = {
      {"FirstDay", f, "20250315", true},
      {"LastDay", f, "20250331", true},
      {"DayBefore", f, "20250314", false},
      {"DayAfter", f, "20250401", false},
      {"NoDateWithFrom", f, "-", false},
      {"NoDateNoLimits", any, "-", true},
      {"NoUpperLimit", open_end, "20991231", true},
  };
  for (const auto& c : cases) EXPECT_EQ(FLT_TEST(c.filter, day(c.date), 7), c.passes) << c.what;
}

// The fixture of the daily table: categories 1 to 6 with their types.
class Filter : public cbtest::CashTables {
 public:
  void prepare() override { ASSERT_EQ(oracle("daily.py make " + dir()), ""); }
  void SetUp() override {
    CashTables::SetUp();
    cashbook::reset_report_filter_for_tests();
    ASSERT_TRUE(ws().select("CCLI"));
  }
  void TearDown() override {
    finish_screens();
    cashbook::reset_report_filter_for_tests();
  }
  void today(int y, int m, int d) { clock().set({y, m, d, 9, 0, 0, 0}); }
};

TEST_F(Filter, CategoryAndTypeCodes) {
  ReportFilter f;
  const struct {
    long crif, trif;
    bool passes;
  } cases[] = {{5, 0, true}, {1, 0, false}, {0, 4, true}, {0, 1, false}, {5, 4, true}};
  for (const auto& c : cases) {
    f.crif = c.crif;
    f.trif = c.trif;
    EXPECT_EQ(FLT_TEST(f, day("20250310"), 5), c.passes) << c.crif << " " << c.trif;
  }
  // The reports that ask their own kind of movement leave the type out.
  f.crif = 0;
  f.trif = 1;
  EXPECT_FALSE(FLT_TEST(f, day("20250310"), 5));
  EXPECT_TRUE(FLT_TEST(f, day("20250310"), 5, false));
}

// The first call of the run: the previous calendar month (Python's
// datetime), no category or type, a new page each month.
TEST_F(Filter, FirstCallTakesThePreviousMonth) {
  for (const char* today_key : {"20250310", "20250110", "20240315"}) {
    cashbook::reset_report_filter_for_tests();
    const Date t = day(today_key);
    today(t.year(), t.month(), t.day());
    std::istringstream out(oracle(std::string("daily.py month ") + today_key));
    std::string first, last;
    out >> first >> last;
    script().key(key::F10);
    const ReportFilter f = FLT();
    EXPECT_EQ(f.dalla_data.key(), first) << today_key;
    EXPECT_EQ(f.alla_data.key(), last) << today_key;
    EXPECT_EQ(f.crif, 0);
    EXPECT_EQ(f.trif, 0);
    EXPECT_EQ(f.flg_skippg, "S");
  }
}

TEST_F(Filter, FormShowsTheFieldsAndDescriptions) {
  today(2025, 3, 10);
  script()
      // Where TIPI happens to stand shows beside the type: only the fields here.
      .expect(ScreenExpect{.text = R"(
┌─FILTRO PER STAMPE──────
│
│  CATEGORIA:         0
│  TIPO:              0
│
│  DALLA DATA:      01-02
│  ALLA  DATA:      28-02
│  SALTO PAGINA:    S
└─F10=Exit Esc=Interrompe)",
                           .top = 2,
                           .left = 2,
                           .width = 25})
      .type("5")
      .key(key::Enter)
      .type("4")
      .key(key::Enter)
      // The descriptions follow the codes as the focus moves.
      .expect(ScreenExpect{.text = R"(
│  CATEGORIA:         5     MATERIALE
│  TIPO:              4     ACQUISTI)",
                           .top = 4,
                           .left = 2,
                           .width = 37})
      // Esc and the changes abandoned: the values entered stay all the same.
      .key(key::Esc)
      .type("S");
  ReportFilter f = FLT();
  EXPECT_EQ(f.crif, 5);
  EXPECT_EQ(f.trif, 4);
  EXPECT_EQ(f.descr, "CATEGORIA:5 MATERIALE" + std::string(31, ' ') + " TIPO:4 ACQUISTI" +
                         std::string(12, ' ') + " DAL:01-02-2025 AL:28-02-2025");

  // The next report starts from the same choice.
  script().key(key::F10);
  f = FLT();
  EXPECT_EQ(f.crif, 5);
  EXPECT_EQ(f.trif, 4);
}

TEST_F(Filter, UnknownCodeIsAcceptedWithABlankDescription) {
  today(2025, 3, 10);
  script()
      .type("999")
      .key(key::Enter)
      .expect(ScreenExpect{.text = "│  CATEGORIA:       999" + std::string(44, ' ') + "│",
                           .top = 4,
                           .left = 2,
                           .width = 68})
      .key(key::F10);
  const ReportFilter f = FLT();
  EXPECT_EQ(f.crif, 999);
  EXPECT_EQ(f.descr, "CATEGORIA:999 " + std::string(40, ' ') + " DAL:01-02-2025 AL:28-02-2025");
}

TEST_F(Filter, DescriptionOfOneMonth) {
  ReportFilter& run = cashbook::run_report_filter();
  run.dalla_data = day("20251101");
  run.alla_data = day("20251130");
  script().key(key::F10);
  EXPECT_EQ(FLT().descr, "DAL:01-11-2025 AL:30-11-2025");
}

// The balance check against the same sums in Python: the three date
// choices, a category filter from 15 March (the opening balance from 1
// January unfiltered), a transfer of 100, open limits, Esc at the question.
TEST_F(Filter, BalanceCheckMatchesPython) {
  const struct {
    const char* what;
    int answer;
    const char* field;
    const char* from;
    const char* to;
    long crif, trif;
  } cases[] = {
      {"CategoryFrom15March", 'M', "DATA", "20250315", "20250331", 1, 0},
      {"TransferOfFebruary", 'M', "DATA", "20250201", "20250228", 0, 0},
      {"TypeOfTheYear", 'M', "DATA", "20250101", "20251231", 0, 4},
      {"PaymentWithoutLimits", 'P', "DATA_PAG", "-", "-", 0, 0},
      {"EscIsTheStatementDate", key::Esc, "DATA_EST", "-", "20250331", 0, 0},
  };
  for (const auto& c : cases) {
    ReportFilter& run = cashbook::run_report_filter();
    run.crif = c.crif;
    run.trif = c.trif;
    run.dalla_data = day(c.from);
    run.alla_data = day(c.to);
    stand_on("MOVI", 4);
    spy().shown.clear();
    script().key(key::F10).key(c.answer).key(key::Enter);
    MOVI_CHK();
    std::istringstream lines(oracle("daily.py balance " + dir() + " " + c.field + " " + c.from +
                                    " " + c.to + " " + std::to_string(c.crif) + " " +
                                    std::to_string(c.trif)));
    for (std::string line; std::getline(lines, line);)
      EXPECT_GT(spy().screens_with(line), 0) << c.what << ": " << line;
    EXPECT_GT(spy().screens_with("CALCOLO SALDI BANCA/CASSA"), 0) << c.what;
    EXPECT_EQ(table("MOVI").recno(), 4u) << c.what;
  }
}

// Esc during the scan: the figures of the opening balance only, MOVI back
// on its record.
TEST_F(Filter, EscDuringTheScanShowsTheFiguresSoFar) {
  ReportFilter& run = cashbook::run_report_filter();
  run.dalla_data = day("20250115");
  run.alla_data = day("20250331");
  stand_on("MOVI", 4);
  script()
      .key(key::F10)
      .type_ahead({'M', key::Esc})
      .expect(ScreenExpect{.text = "│Skip:05-01-2025", .top = 19, .left = 10, .width = 16})
      .key(key::Enter)
      .key(key::Enter);
  MOVI_CHK();
  std::istringstream lines(oracle("daily.py balance " + dir() + " DATA 20250115 20250114 0 0"));
  for (std::string line; std::getline(lines, line);) EXPECT_GT(spy().screens_with(line), 0) << line;
  EXPECT_GT(spy().screens_with("INTERRUZIONE"), 0);
  EXPECT_EQ(spy().screens_with("Print:"), 0);
  EXPECT_EQ(table("MOVI").recno(), 4u);
}

}  // namespace

/*
 * Tests MOVI_SCA end to end on a scratch cash book. The MoviSca fixture sets up three types
 * (income, expense and transfer) with one category each and adds movements through move. run
 * queues the kind answer followed by 'O' and F10, calls MOVI_SCA and returns the printed lines.
 * The direct tests compare lines built with line_at, laid out by column as the report places them.
 * The parametrized MoviScaOracle cases load movements and run the report the same way. They then
 * pass the kind letter, dates and category to report_oracle and expect "ok" with the number of
 * form feeds.
 */
#include "cashreports/movi_sca.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cashbook/flt.h"
#include "cashbook/test_support.h"
#include "platform/console/keys.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using cbtest::Date;
using cbtest::line_at;
using cbtest::lines_with;
using cbtest::num;
using cbtest::pad;
using platform::core::Money;

class MoviSca : public cbtest::CashReport {
 public:
  void SetUp() override {
    CashReport::SetUp();
    // Categories 1, 2 and 3 belong to types 1 (income), 2 (expense) and 3 (transfer), so a
    // movement's crif picks its sign.
    type(1, "INCASSI", "E");
    type(2, "SPESE", "U");
    type(3, "GIRO", "G");
    category(1, "ONORARI", 1, "C");
    category(2, "MATERIALI", 2, "B");
    category(3, "VERSAMENTO", 3, "1");
    // Clears the messages the setup showed, so the tests count only the report's own.
    spy().shown.clear();
  }

  // A movement paid on `pag` ("" unpaid), due on `sca`.
  void move(const std::string& day, long crif, double importo, const std::string& descr,
            const std::string& pag = "", const std::string& sca = "") {
    // ESTREMI is "FT " plus the description, which the tests use to find each movement's line.
    dmtest::Fields f{{"DATA", Date::from_key(day)},
                     {"CRIF", num(crif, 6)},
                     {"DESCRIZION", descr},
                     {"ESTREMI", "FT " + descr},
                     {"IMPORTO", num(importo, 12, 2)}};
    // Leaving DATA_PAG out keeps the movement unpaid; leaving DATA_SCA out gives it no due date.
    if (!pag.empty()) f.push_back({"DATA_PAG", Date::from_key(pag)});
    if (!sca.empty()) f.push_back({"DATA_SCA", Date::from_key(sca)});
    add("MOVI", f);
  }
  std::vector<std::string> run(int kind) {
    // Queues the kind key, then 'O' and F10, before the report starts reading keys.
    script().key(kind).key('O').key(key::F10);
    MOVI_SCA();
    return printed();
  }
  // Footer line 2 with its month and page sum, line 4 with the carried sum.
  static std::string month_line(const std::string& month, const std::string& sum) {
    // The columns follow the footer: the month at 82 padded to 12, and the sum from 120 to the
    // last column.
    return line_at({{1, "NB non include i giriconto."}, {82, pad(month, 12)}, {120, sum}});
  }
  static std::string carried_line(const std::string& sum) {
    return line_at({{82, "Riporto:"}, {120, sum}});
  }
};

// Traced through whole_euros: 8049 gives 8099/100 = 80; -8000 gives -8050/100 = -80; -40 gives
// -90/100 = 0, shown blank; 123456789012 keeps all ten digits.
TEST_F(MoviSca, WholeEurosRoundHalfAwayFromZero) {
  struct Case {
    long cents;
    std::string shown;
  } cases[] = {
      {0, "         "},    {12050, "      121"}, {-12050, "     -121"},       {-40, "         "},
      {8049, "       80"}, {-8000, "      -80"}, {123456789012, "1234567890"}};
  for (const Case& c : cases)
    EXPECT_EQ(cashreports::whole_euros(Money::from_cents(c.cents)), c.shown) << c.cents;
}

// The line of an unpaid income, its dates, the header and the footer in
// whole euros; a control byte in the description prints as a blank.
TEST_F(MoviSca, UnpaidIncomePrintsItsLineAndWholeEuroSums) {
  // 120.50 prints in cents on its own line as "   120,50", and in whole euros, 121, in both footer
  // sums.
  move("20250305", 1, 120.50,
       "VISITA\x1B"
       "ROSSI",
       "", "20250405");
  filter("20250301", "20250331");
  const auto lines = run('E');
  // An unpaid movement's payment column shows its empty date as "  -  -    ".
  EXPECT_EQ(lines_with(lines, line_at({{1, "05-03-25"},
                                       {10, pad("VISITA ROSSI", 40)},
                                       {51, pad("FT VISITA ROSSI", 39)},
                                       {90, "  -  -    "},
                                       {100, "05-04-2025"},
                                       {120, "   120,50"}})),
            1);
  EXPECT_EQ(lines_with(lines, line_at({{1, "SCADENZIARIO: FATTURE PAZIENTI A CREDITO"}})), 1);
  EXPECT_EQ(lines_with(lines, "-- MOVI_SCA --"), 1);
  // The short date placeholder keeps its width, clear of the page number.
  EXPECT_EQ(lines_with(lines, "stampato il:" + Date::today().format("dd-mm-yy") + "  pagina  1"),
            1);
  EXPECT_EQ(lines_with(lines, "DATA     DESCRIZIONE"), 1);
  EXPECT_EQ(lines_with(lines, month_line("Marzo", "      121")), 1);
  EXPECT_EQ(lines_with(lines, carried_line("      121")), 1);
  // One page only, so exactly one form feed.
  EXPECT_EQ(lines_with(lines, "\f"), 1);
  // The escape byte itself must reach no printed line.
  EXPECT_EQ(lines_with(lines,
                       "\x1B"
                       "ROSSI"),
            0);
}

// Which movements each kind prints, over one table: "Da pagare" ignores the
// filter and takes every unpaid movement (transfers included, not summed);
// the others keep to the filter's dates and category; Esc prints every
// movement walked, paid or not.
TEST_F(MoviSca, KindsPickTheirMovements) {
  move("20241215", 1, 10, "DICEMBRE");
  move("20250110", 1, 100, "GENNAIO");
  move("20250120", 2, 30, "GENNAIO PAGATO", "20250125");
  move("20250310", 2, 80, "MARZO USCITA");
  move("20250312", 3, 500, "MARZO GIRO");
  move("20250420", 1, 40, "APRILE");
  const std::vector<std::string> all = {"DICEMBRE",     "GENNAIO",    "GENNAIO PAGATO",
                                        "MARZO USCITA", "MARZO GIRO", "APRILE"};
  // Carried sums traced: 'D' prints 10+100-80+40 = 70, the transfer adding nothing. 'T' up to
  // March gives 100-80 = 20, and with no to-date adds April's 40 for 60. Esc walks from January 1
  // to the to-date, so December and April stay out, and gives 100-30-80 = -10.
  struct Case {
    int kind;
    std::string to;
    long crif;
    std::vector<std::string> printed;
    std::string header;
    std::string carried;
  } cases[] = {
      {'D',
       "20250331",
       2,
       {"DICEMBRE", "GENNAIO", "MARZO USCITA", "MARZO GIRO", "APRILE"},
       "MOVIMENTO ENTRATE/USCITE DA PAGARE",
       "       70"},
      {'T',
       "20250331",
       0,
       {"GENNAIO", "MARZO USCITA"},
       "MOVIMENTI DA PAGARE/A CREDITO",
       "       20"},
      {'T',
       "",
       0,
       {"GENNAIO", "MARZO USCITA", "APRILE"},
       "MOVIMENTI DA PAGARE/A CREDITO",
       "       60"},
      {'T', "20250331", 2, {"MARZO USCITA"}, "MOVIMENTI DA PAGARE/A CREDITO", "      -80"},
      {'E', "20250331", 0, {"GENNAIO"}, "FATTURE PAZIENTI A CREDITO", "      100"},
      {'U', "20250331", 0, {"MARZO USCITA"}, "FATTURE FORNITORI DA PAGARE", "      -80"},
      {key::Esc,
       "20250331",
       0,
       {"GENNAIO", "GENNAIO PAGATO", "MARZO USCITA", "MARZO GIRO"},
       "\xB1...",
       "      -10"},
  };
  for (const Case& c : cases) {
    // A crif of 0 leaves every category in; 2 keeps only the expense category, which the due kind
    // ignores.
    filter("20250101", c.to, c.crif);
    const auto lines = run(c.kind);
    for (const auto& d : all) {
      const bool want = std::find(c.printed.begin(), c.printed.end(), d) != c.printed.end();
      // Padding to 39 keeps "FT GENNAIO" from matching the "FT GENNAIO PAGATO" line.
      EXPECT_EQ(lines_with(lines, pad("FT " + d, 39)), want ? 1 : 0) << c.kind << " " << d;
    }
    // At least one, since the header repeats on every page.
    EXPECT_GE(lines_with(lines, line_at({{1, "SCADENZIARIO: " + c.header}})), 1) << c.kind;
    EXPECT_EQ(lines_with(lines, carried_line(c.carried)), 1) << c.kind << " " << c.to;
  }
}

// Unpaid January and March with a paid February walked between: the January
// page closes with "Gennaio" and its sum, March starts page 2; a paid
// movement alone never opens a page of its own.
TEST_F(MoviSca, APageForEachMonthOfPrintedMovements) {
  // Three pages: January 2025, March 2025 and March 2026, the last being the same month a year on.
  move("20250110", 1, 100, "GENNAIO");
  move("20250210", 1, 50, "FEBBRAIO", "20250215");
  move("20250310", 2, 80, "MARZO");
  move("20260310", 1, 7, "MARZO DOPO");
  filter("20250101", "");
  const auto lines = run('T');
  EXPECT_EQ(lines_with(lines, "\f"), 3);
  EXPECT_EQ(lines_with(lines, "FT FEBBRAIO"), 0);
  EXPECT_EQ(lines_with(lines, month_line("Gennaio", "      100")), 1);
  EXPECT_EQ(lines_with(lines, carried_line("      100")), 1);
  EXPECT_EQ(lines_with(lines, month_line("Marzo", "      -80")), 1);
  // Carried goes 100, then 100-80 = 20, then 20+7 = 27, while each month line shows only its own
  // page's sum.
  EXPECT_EQ(lines_with(lines, carried_line("       20")), 1);
  EXPECT_EQ(lines_with(lines, month_line("Marzo", "        7")), 1);
  EXPECT_EQ(lines_with(lines, carried_line("       27")), 1);
  // The March movement stands after the first eject.
  std::size_t first_eject = 0, march = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Records the first line holding a form feed and the last line holding the March movement.
    if (first_eject == 0 && lines[i].find('\f') != std::string::npos) first_eject = i;
    if (lines[i].find(pad("FT MARZO", 39)) != std::string::npos) march = i;
  }
  EXPECT_LT(first_eject, march);
}

// Esc during the walk ends it after the movement in hand and closes the
// page with the interruption mark.
TEST_F(MoviSca, EscDuringTheWalkStopsAfterTheMovementInHand) {
  move("20250110", 1, 100, "PRIMO");
  move("20250111", 1, 100, "SECONDO");
  filter("", "");
  // Esc is typed ahead after F10 so that it arrives during the walk; Enter follows it.
  script().key('T').key('O').type_ahead({key::F10, key::Esc}).key(key::Enter);
  MOVI_SCA();
  const auto lines = printed();
  EXPECT_EQ(lines_with(lines, "FT PRIMO"), 1);
  EXPECT_EQ(lines_with(lines, "FT SECONDO"), 0);
  EXPECT_EQ(lines_with(lines, "* STAMPA INTERROTTA *"), 1);
}

// A walk that meets no movement hands nothing on.
TEST_F(MoviSca, NothingMetDiscardsTheJob) {
  move("20250110", 1, 100, "GENNAIO");
  // A from-date past every movement, so the walk meets nothing and nothing is printed.
  filter("20260101", "");
  EXPECT_TRUE(run('T').empty());
}

}  // namespace

namespace {

// --- Against the oracle, which rebuilds the print from the tables.

struct Mov {
  std::string day;
  long crif;
  double importo;
  std::string descr, pag, sca;
};

struct OracleCase {
  std::string name;
  std::vector<Mov> movements;
  int kind;  // the key answering the kind question
  std::string from, to;
  long crif;
  int pages;  // form feeds in the print
};

// Unpaid and paid movements of three months, income, expense and transfer.
const std::vector<Mov> kYear = {
    {"20241215", 1, 10, "DICEMBRE", "", "20250115"},
    {"20250110", 1, 120.50, "GENNAIO", "", "20250210"},
    {"20250120", 2, 30, "GENNAIO PAGATO", "20250125", ""},
    {"20250210", 1, 45, "FEBBRAIO PAGATO", "20250215", ""},
    {"20250310", 2, 80, "MARZO USCITA", "", "20250410"},
    {"20250312", 3, 500, "MARZO GIRO", "", ""},
    {"20250420", 1, 40.49, "APRILE", "", ""},
};

// Sixty movements over March 1 to 31: day i/2+1, so i=1 gives 1, i=2 and 3 give 2, and i=60 gives
// 31, zero-padded below 10; the amounts are i*1.25.
std::vector<Mov> many_in_march() {
  std::vector<Mov> m;
  for (int i = 1; i <= 60; ++i)
    m.push_back({"202503" + std::string(i / 2 + 1 < 10 ? "0" : "") + std::to_string(i / 2 + 1), 1,
                 i * 1.25, "RATA " + std::to_string(i), "", ""});
  return m;
}

class MoviScaOracle : public MoviSca, public ::testing::WithParamInterface<OracleCase> {};

TEST_P(MoviScaOracle, PrintMatchesTheOracle) {
  const OracleCase& c = GetParam();
  for (const Mov& m : c.movements) move(m.day, m.crif, m.importo, m.descr, m.pag, m.sca);
  filter(c.from, c.to, c.crif);
  run(c.kind);
  // Esc, or any key other than the four letters, goes to the oracle as "X".
  const char* kinds = c.kind == 'D'   ? "D"
                      : c.kind == 'T' ? "T"
                      : c.kind == 'E' ? "E"
                      : c.kind == 'U' ? "U"
                                      : "X";
  // The dates are quoted so that an empty one still passes as an argument.
  const std::string got = report_oracle("movi_sca.py", std::string(kinds) + " '" + c.from + "' '" +
                                                           c.to + "' " + std::to_string(c.crif));
  // Agreement is "ok" followed by the expected count of form feeds.
  EXPECT_EQ(got, "ok " + std::to_string(c.pages) + "\n");
}

// Each case is named by its name field through the last lambda.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoviScaOracle,
    ::testing::Values(OracleCase{"DaPagareIgnoresAFilterOnOneCategoryAndMonth", kYear, 'D',
                                 "20250301", "20250331", 2, 4},
                      OracleCase{"IncomeOf12050PrintsWholeEuros",
                                 {{"20250305", 1, 120.50, "VISITA", "", ""}},
                                 'E',
                                 "20250301",
                                 "20250331",
                                 0,
                                 1},
                      OracleCase{"ExpenseOf80", kYear, 'U', "20250101", "20250331", 0, 1},
                      OracleCase{"PaidNeverPrintedAllKinds", kYear, 'T', "20250101", "20250331", 0,
                                 2},
                      OracleCase{"JanuaryAndMarchWithPaidFebruaryBetween",
                                 {{"20250110", 1, 100, "GENNAIO", "", ""},
                                  {"20250210", 1, 50, "FEBBRAIO", "20250215", ""},
                                  {"20250310", 2, 80, "MARZO", "", ""}},
                                 'T',
                                 "20250101",
                                 "",
                                 0,
                                 2},
                      OracleCase{"EmptyToDateReachesTheEnd", kYear, 'T', "20250101", "", 0, 3},
                      OracleCase{"EscAtTheKindQuestionPrintsPaidAndUnpaid", kYear, key::Esc,
                                 "20250101", "20250331", 0, 3},
                      OracleCase{"IncomeOnly", kYear, 'E', "", "", 0, 3},
                      OracleCase{"SixtyInOneMonthFillTwoPages", many_in_march(), 'D', "", "", 0, 2},
                      OracleCase{"DescriptionHoldingEsc",
                                 {{"20250305", 1, 10,
                                   "A\x1B"
                                   "E",
                                   "", ""}},
                                 'T',
                                 "",
                                 "",
                                 0,
                                 1},
                      OracleCase{"NothingToPrint", kYear, 'T', "20260101", "", 0, 0}),
    [](const ::testing::TestParamInfo<OracleCase>& i) { return i.param.name; });

}  // namespace

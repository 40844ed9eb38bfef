#include "cashreports/movi_cat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cashbook/flt.h"
#include "cashbook/test_support.h"
#include "platform/console/keys.h"
#include "print/job.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using cbtest::Date;
using cbtest::line_at;
using cbtest::lines_with;
using cbtest::num;
using cbtest::pad;

const std::string kNote = "    NB. I movimenti di giroconto non vengono conteggiati    ";

class MoviCat : public cbtest::CashReport {
 public:
  void SetUp() override {
    CashReport::SetUp();
    spy().shown.clear();
  }

  // Income, expense, transfer and production types, with categories: two
  // cash and bank incomes (one without movements), a bank expense, a
  // transfer, a production booked on the bank.
  void practice() {
    add("CSETUP", {{"HDRSTP", "STUDIO ROSSI"},
                   {"FLD_IVA", "IVA"},
                   {"FLD_RA", "RIT.ACC."},
                   {"FLD_CNPAIA", "CASSA"},
                   {"FLD_NONIVA", "ESENTE"}});
    type(1, "Incassi", "E");
    type(2, "Spese", "U");
    type(3, "Giro", "G");
    type(4, "Produzione", "P");
    category(1, "Onorari", 1, "C");
    category(2, "Materiali", 2, "B");
    category(3, "Versamento", 3, "1");
    category(4, "Vuota", 1, "B");
    category(5, "Affitto", 2, "C");
    category(6, "Lavori", 4, "B");
  }
  void move(const std::string& day, long crif, double importo, double iva = 0, double ra = 0,
            double cnpaia = 0, double noniva = 0) {
    add("MOVI", {{"DATA", Date::from_key(day)},
                 {"CRIF", num(crif, 6)},
                 {"IMPORTO", num(importo, 12, 2)},
                 {"IVA", num(iva, 12, 2)},
                 {"RA", num(ra, 12, 2)},
                 {"CNPAIA", num(cnpaia, 12, 2)},
                 {"NONIVA", num(noniva, 12, 2)}});
  }
  std::vector<std::string> run() {
    script().key('O').key(key::F10);
    MOVI_CAT();
    return printed();
  }
  // A category or type line: count, texts, then the five sums.
  static std::string sums_line(const std::string& count, const std::string& desc,
                               const std::string& op, const std::vector<std::string>& sums) {
    std::string l = line_at({{1, count}, {10, desc}, {51, op}}, 129);
    const int cols[] = {61, 75, 89, 103, 117};
    for (std::size_t i = 0; i < sums.size(); ++i) l.replace(cols[i] - 1, 13, sums[i]);
    return l;
  }
  static std::string blank13() { return std::string(13, ' '); }
};

// An income of 100 and a credit of 40 stored negative in one category, a
// transfer of 100 under the sign "G", a production on the bank: the lines,
// the type blocks and the grand sums, in which only income and expense add.
TEST_F(MoviCat, CategoryAndTypeLinesAndGrandSums) {
  practice();
  move("20250305", 1, 100, 22, 0, 4, 1234.5);
  move("20250306", 1, -40);
  move("20250310", 2, 50, 10, 20);
  move("20250311", 3, 100);
  move("20250312", 6, 70);
  move("20250228", 1, 999);  // before the from-date
  filter("20250301", "20250331");
  const auto lines = run();
  const std::string b = blank13();
  const std::vector<std::string> want = {
      sums_line("  2", pad("onorari", 40), "entrate ca",
                {"        22,00", b, "         4,00", "     1.234,50", "        60,00"}),
      sums_line("  0", pad("vuota", 40), "entrate ba", {}),
      sums_line("  2", "INCASSI", "",
                {"        22,00", b, "         4,00", "     1.234,50", "        60,00"}),
      sums_line("  1", pad("materiali", 40), "uscite ban",
                {"       -10,00", "       -20,00", b, b, "       -50,00"}),
      sums_line("  0", pad("affitto", 40), "uscite cas", {}),
      sums_line("  1", pad("versamento", 40), "da banca a", {b, b, b, b, "       100,00"}),
      sums_line("  1", "GIRO", "", {b, b, b, b, "       100,00"}),
      sums_line("  1", pad("lavori", 40), "indefinita", {b, b, b, b, "        70,00"}),
      sums_line("  1", "PRODUZIONE", "", {b, b, b, b, "        70,00"}),
  };
  for (const auto& w : want) EXPECT_EQ(lines_with(lines, w), 1) << w;
  // The transfer and the production count but add nothing.
  // Every placeholder lies under its sum: no shade is left between them.
  std::string grand = line_at({{1, "  5"}, {4, kNote.substr(3)}}, 129);
  const std::string sums[] = {"        12,00", "       -20,00", "         4,00", "     1.234,50",
                              "        10,00"};
  for (int i = 0; i < 5; ++i) grand.replace(60 + 14 * i, 13, sums[i]);
  EXPECT_EQ(lines_with(lines, grand), 1);
  EXPECT_EQ(lines_with(lines, "\xB0"), 0);
  EXPECT_EQ(
      lines_with(lines, line_at({{1, "RIEPILOGO PER CATEGORIA DAL:01-03-2025 AL:31-03-2025"}})), 1);
  EXPECT_EQ(lines_with(lines, line_at({{1, "NR. CATEGORIA"},
                                       {51, "OPERAZIONE"},
                                       {61, "           IVA      RIT.ACC.         CASSA"},
                                       {103, "        ESENTE"},
                                       {117, "IMPORTO EURO"}})),
            1);
  EXPECT_EQ(lines_with(lines, "STUDIO ROSSI"), 1);
  EXPECT_EQ(lines_with(lines, std::string(60, ' ') + std::string(12, '\xCD') + " "), 4);
  EXPECT_EQ(lines_with(lines, "\f"), 1);
}

// A sum that fills its column keeps a blank before it: the operation text
// beside the first sum gives way by one character, and the grand count of a
// thousand and more moves the note on.
TEST_F(MoviCat, ASumThatFillsItsColumnNeverTouchesTheTextBesideIt) {
  practice();
  for (int i = 0; i < 1000; ++i) move("20250305", 1, 1);
  move("20250306", 2, 50, 5000000);
  filter("", "");
  const auto lines = run();
  const std::string b = blank13();
  EXPECT_EQ(lines_with(lines, sums_line("  1", pad("materiali", 40), "uscite ba",
                                        {"-5.000.000,00", b, b, b, "       -50,00"})),
            1);
  std::string grand = line_at({{1, "1001"}, {6, kNote.substr(4, 52)}}, 129);
  const std::string sums[] = {"-5.000.000,00", b, b, b, "       950,00"};
  for (int i = 0; i < 5; ++i) grand.replace(60 + 14 * i, 13, sums[i]);
  EXPECT_EQ(lines_with(lines, grand), 1);
}

// A filter on category 5 still prints every category, all others with 0.
TEST_F(MoviCat, FilteredOutCategoriesPrintWithNoMovements) {
  practice();
  move("20250305", 1, 100);
  move("20250306", 5, 300);
  move("20250307", 5, 200);
  filter("", "", 5);
  const auto lines = run();
  EXPECT_EQ(
      lines_with(lines, sums_line("  2", pad("affitto", 40), "uscite cas",
                                  {blank13(), blank13(), blank13(), blank13(), "      -500,00"})),
      1);
  for (const char* d : {"onorari", "vuota", "materiali", "versamento", "lavori"})
    EXPECT_EQ(lines_with(lines, "  0      " + pad(d, 40)), 1) << d;
}

// An empty categories table prints no page: only the printer commands reach
// the device.
TEST_F(MoviCat, EmptyCategoriesSendOnlyThePrinterCommands) {
  filter("", "");
  const auto lines = run();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines_with(lines, "\f"), 0);
  EXPECT_EQ(lines_with(lines, "MOVI_CAT"), 0);
  for (const auto& l : lines) EXPECT_TRUE(l.empty() || l[0] == '\x1B') << l;
}

// The page is checked before each category line only: 49 categories fill
// the first page to 55 lines, their type block follows on it (58), and the
// next category opens page 2. Counts above 999 print in full.
TEST_F(MoviCat, PagesEndBeforeACategoryLineAndCountsPrintInFull) {
  type(1, "INCASSI", "E");
  type(2, "SPESE", "U");
  for (long c = 1; c <= 49; ++c) category(c, "CAT " + std::to_string(c), 1, "C");
  category(50, "ULTIMA", 2, "C");
  for (int i = 0; i < 1200; ++i) move("20250305", 50, 1);
  filter("", "");
  const auto lines = run();
  std::size_t head = 0, foot = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (head == 0 && lines[i].find("-- MOVI_CAT --") != std::string::npos) head = i;
    if (foot == 0 && lines[i].find(kNote.substr(4)) != std::string::npos) foot = i;
  }
  EXPECT_EQ(foot - head, 58u);  // 58 lines from header line 1, then the rule
  EXPECT_EQ(lines_with(lines, "\f"), 2);
  EXPECT_EQ(lines_with(lines, "1200     ultima"), 1);
  EXPECT_EQ(lines_with(lines, "1200     SPESE"), 1);
  // The first footer covers only the categories printed above it.
  EXPECT_EQ(lines_with(lines, "  0 NB."), 1);
  // A count of four figures moves the note on: the two never touch.
  EXPECT_EQ(lines_with(lines, "1200 NB. I movimenti"), 1);
  EXPECT_EQ(lines_with(lines, "1200NB."), 0);
}

// MOVI and CATE stand where they stood, in their orders.
TEST_F(MoviCat, TablesArePutBack) {
  practice();
  move("20250305", 1, 100);
  move("20250306", 2, 100);
  filter("", "");
  stand_on("CATE", 3);
  ASSERT_TRUE(table("CATE").set_order(1).ok());
  stand_on("MOVI", 2);
  ASSERT_TRUE(table("MOVI").set_order(4).ok());
  run();
  EXPECT_EQ(table("MOVI").recno(), 2u);
  EXPECT_EQ(table("MOVI").order(), 4);
  EXPECT_EQ(table("CATE").recno(), 3u);
  EXPECT_EQ(table("CATE").order(), 1);
}

}  // namespace

namespace {

// --- Against the oracle, which rebuilds the print from the tables.

struct Mov {
  std::string day;
  long crif;
  double importo, iva = 0, ra = 0, cnpaia = 0, noniva = 0;
};

struct OracleCase {
  std::string name;
  bool practice;  // the types and categories of practice()
  std::vector<Mov> movements;
  std::string from, to;
  long crif, trif;
  int pages;  // form feeds in the print
};

// Movements of every category of practice() but one, around March.
const std::vector<Mov> kMarch = {
    {"20250228", 1, 999},
    {"20250305", 1, 100, 22, 0, 4, 1234.5},
    {"20250306", 1, -40},
    {"20250310", 2, 50, 10, 20},
    {"20250311", 3, 100},
    {"20250312", 6, 70},
    {"20250315", 5, 800, 0, 0, 0, 800},
    {"20250401", 5, 800},
    {"", 2, 5},
};

// Sums of 14 to 16 characters, positive and negative, in the first column
// and the others: a category's, a type's and the grand total's.
const std::vector<Mov> kWide = {
    {"20250305", 1, 112845678.90, 100500000},
    {"20250306", 2, 11000000, 10000000, 112845678.90, 0, 999999999.99},
    {"20250307", 4, 0, 600000000},
    {"20250308", 4, 0, 600000000},
};

class MoviCatOracle : public MoviCat, public ::testing::WithParamInterface<OracleCase> {};

TEST_P(MoviCatOracle, PrintMatchesTheOracle) {
  const OracleCase& c = GetParam();
  if (c.practice) practice();
  if (c.name == "FiftyCategoriesAndCountsAboveAThousand") {
    type(1, "INCASSI", "E");
    type(2, "SPESE", "U");
    for (long k = 1; k <= 49; ++k) category(k, "CAT " + std::to_string(k), 1, "C");
    category(50, "ULTIMA", 2, "C");
    category(51, "SENZA TIPO", 9, "B");
    for (int i = 0; i < 1200; ++i) move("20250305", 50, 1.5);
  }
  if (c.name == "ControlBytesInDescriptions") {
    type(1,
         "IN\x1B"
         "CASSI",
         "E");
    category(1, "ONO\x07RARI", 1, "C");
  }
  for (const Mov& m : c.movements) move(m.day, m.crif, m.importo, m.iva, m.ra, m.cnpaia, m.noniva);
  ReportFilter& f = cashbook::run_report_filter();
  filter(c.from, c.to, c.crif);
  f.trif = c.trif;
  run();
  const std::string got =
      report_oracle("movi_cat.py", "'" + c.from + "' '" + c.to + "' " + std::to_string(c.crif) +
                                       " " + std::to_string(c.trif));
  EXPECT_EQ(got, "ok " + std::to_string(c.pages) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoviCatOracle,
    ::testing::Values(
        OracleCase{"CategoryWithoutMovementsAndMarch", true, kMarch, "20250301", "20250331", 0, 0,
                   1},
        OracleCase{"FilterOnCategory5", true, kMarch, "", "", 5, 0, 1},
        OracleCase{"FilterOnTheExpenseType", true, kMarch, "", "", 0, 2, 1},
        OracleCase{"IncomeOf100AndCreditOf40",
                   true,
                   {{"20250305", 1, 100}, {"20250306", 1, -40}},
                   "",
                   "",
                   0,
                   0,
                   1},
        OracleCase{"FiguresOf14To16Characters", true, kWide, "", "", 0, 0, 1},
        OracleCase{"TransferUnderSignG", true, {{"20250311", 3, 100}}, "", "", 0, 0, 1},
        OracleCase{"EmptyCategoriesTable", false, {{"20250311", 3, 100}}, "", "", 0, 0, 0},
        OracleCase{"FiftyCategoriesAndCountsAboveAThousand", false, {}, "", "", 0, 0, 2},
        OracleCase{"ControlBytesInDescriptions", false, {{"20250305", 1, 10}}, "", "", 0, 0, 1}),
    [](const ::testing::TestParamInfo<OracleCase>& i) { return i.param.name; });

}  // namespace

namespace {

// Esc during the walk ends it after the category in hand, whose line is
// printed, and closes the page with the interruption mark.
TEST_F(MoviCat, EscDuringTheWalkStopsAfterTheCategoryInHand) {
  practice();
  move("20250305", 1, 100);
  move("20250306", 2, 50);
  filter("", "");
  script().key('O').type_ahead({key::F10, key::Esc}).key(key::Enter);
  MOVI_CAT();
  const auto lines = printed();
  EXPECT_EQ(lines_with(lines, "onorari"), 1);
  EXPECT_EQ(lines_with(lines, "vuota"), 0);
  EXPECT_EQ(lines_with(lines, "materiali"), 0);
  EXPECT_EQ(lines_with(lines, "* STAMPA INTERROTTA *"), 1);
  EXPECT_EQ(lines_with(lines, "\f"), 1);
}

}  // namespace

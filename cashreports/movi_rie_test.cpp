#include "cashreports/movi_rie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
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
using cbtest::num;

// A line of 129 blanks with the values placed at their columns.
std::string at(std::initializer_list<std::pair<int, std::string>> values) {
  return print::testing::line_with(129, values);
}

std::string pad(std::string s, std::size_t w) {
  s.resize(w, ' ');
  return s;
}

const std::string kNote =
    " (**) prima della colonna degli importi indica MOVIMENTO NON detraibile al 100%";

// The page-sums line of a footer: the note, the month and four amounts.
std::string page_sums(const std::string& month,
                      std::initializer_list<std::pair<int, std::string>> sums) {
  std::string l = at({{1, kNote}, {72, pad(month, 12)}});
  l.replace(82, 11, std::string(11, ' '));
  for (const auto& [col, v] : sums) l.replace(static_cast<std::size_t>(col - 1), v.size(), v);
  return l;
}

// Types of every sign and categories of every account flag.
class MoviRieTables : public cbtest::CashReport {
 public:
  void SetUp() override {
    CashReport::SetUp();
    type(1, "INCASSI", "E");
    type(2, "SPESE", "U");
    type(3, "GIRO", "G");
    type(4, "PRODUZIONE", "P");
    category(1, "ONORARI BANCA", 1, "B");
    category(2, "AFFITTO", 2, "B");
    category(3, "ONORARI CASSA", 1, "C");
    category(4, "PICCOLE SPESE", 2, "C");
    category(5, "VERSAMENTO", 3, "1");
    category(6, "PRELIEVO", 3, "2");
    category(7, "PRODOTTO", 4, "B");
    spy().shown.clear();
  }
  void TearDown() override {
    CashReport::TearDown();
    print::discard();
  }
};

class MoviRie : public MoviRieTables {
 public:
  void move(const std::string& day, long crif, double importo, const std::string& descr,
            double perc = 0) {
    add("MOVI", {{"DATA", Date::from_key(day)},
                 {"CRIF", num(crif, 6)},
                 {"DESCRIZION", descr},
                 {"ESTREMI", "FT " + descr},
                 {"IMPORTO", num(importo, 12, 2)},
                 {"PERC_NOND", num(perc, 6, 2)}});
  }
  // Runs the report by document date; `after` keys close the alerts met.
  std::vector<std::string> run(std::initializer_list<int> after = {}) {
    script().key('O').key(key::F10).key('M');
    for (int k : after) script().key(k);
    MOVI_RIE();
    return lines();
  }
  std::vector<std::string> lines() {
    return print::testing::print_lines(print::testing::read_file(print::stream_path()));
  }
  static long count(const std::vector<std::string>& lines, const std::string& part) {
    long n = 0;
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }
};

// March after January and February: the opening balance of every category
// on the first "Riporto:", the March lines by account, the March page sums,
// the sums since 1 January and the balances; April lies past the to-date.
TEST_F(MoviRie, MarchOpensWithTheYearsSumsAndClosesWithItsOwn) {
  move("20250110", 1, 1000, "GENNAIO BANCA");
  move("20250120", 4, 50, "GENNAIO CASSA");
  move("20250215", 3, 200, "FEBBRAIO CASSA");
  move("20250305", 1, 100, "VIS\x1BITA", 50);
  move("20250310", 2, 300, "AFFITTO MARZO");
  move("20250315", 5, 100, "VERSATO");
  move("20250320", 6, 40, "PRELEVATO");
  move("20250401", 1, 999, "APRILE");
  filter("20250301", "20250331");
  const auto out = run();

  EXPECT_EQ(count(out, "\f"), 1);
  EXPECT_EQ(count(out, "-- MOVI_RIE --"), 1);
  EXPECT_EQ(count(out, "TUTTI I MOVIMENTI DAL:01-03-2025 AL:31-03-2025"), 1);
  EXPECT_EQ(count(out, "DATA RIF DESCRIZIONE"), 1);
  EXPECT_EQ(
      count(
          out,
          at({{74, "Riporto:"}, {83, "   1.000,00"}, {107, "     200,00"}, {119, "      50,00"}})),
      1);
  const std::vector<std::string> want = {
      at({{1, "05-03-25"},
          {10, pad("VIS ITA", 40)},
          {51, pad("FT VIS ITA", 40)},
          {81, "**"},
          {83, "     100,00"}}),
      at({{1, "10-03-25"},
          {10, pad("AFFITTO MARZO", 40)},
          {51, pad("FT AFFITTO MARZO", 40)},
          {95, "     300,00"}}),
      at({{1, "15-03-25"},
          {10, pad("VERSATO", 40)},
          {51, pad("FT VERSATO", 40)},
          {95, "     100,00"},
          {107, "     100,00"}}),
      at({{1, "20-03-25"},
          {10, pad("PRELEVATO", 40)},
          {51, pad("FT PRELEVATO", 40)},
          {83, "      40,00"},
          {119, "      40,00"}}),
  };
  for (const auto& w : want) EXPECT_EQ(count(out, w), 1) << w;
  EXPECT_EQ(count(out, "APRILE"), 0);
  EXPECT_EQ(count(out, page_sums("Marzo", {{83, "     140,00"},
                                           {95, "     400,00"},
                                           {107, "     100,00"},
                                           {119, "      40,00"}})),
            1);
  EXPECT_EQ(count(out, at({{74, "Riporto:"},
                           {83, "   1.140,00"},
                           {95, "     400,00"},
                           {107, "     300,00"},
                           {119, "      90,00"}})),
            1);
  EXPECT_EQ(count(out, at({{83, "     740,00"}, {107, "     210,00"}})), 1);
  EXPECT_TRUE(spy().screens_with("Errore movi->importo:") == 0);
}

// The balance line: positive on the income side, otherwise its absolute
// value on the expense side, blank at zero.
TEST_F(MoviRie, BalancesStandOnTheirSide) {
  struct Case {
    std::vector<std::pair<long, double>> moves;
    std::string balances;
  } cases[] = {
      {{{1, 100}, {2, 100}}, at({})},
      {{{1, 100}, {2, 300}}, at({{95, "     200,00"}})},
      {{{3, 80}, {4, 30}, {1, 5}}, at({{83, "       5,00"}, {107, "      50,00"}})},
      {{{4, 1234567.89}}, at({{119, "1234.567,89"}})},
      {{{4, 12345678.9}}, at({{118, "12345.678,90"}})},
  };
  int year = 2020;
  for (const Case& c : cases) {
    // A year of its own for each case: nothing of the others carried.
    const std::string y = std::to_string(++year);
    for (const auto& [crif, importo] : c.moves) move(y + "0505", crif, importo, "MOV");
    filter(y + "0501", y + "0531");
    const auto out = run();
    ASSERT_FALSE(out.empty());
    // The balances are the footer's last line, the form feed after them.
    EXPECT_EQ(count(out, c.balances + "\f"), 1) << c.moves.size();
  }
}

// A bank category of a production type: printed under bank expense, added
// nowhere, the alert with the stored amount, and the print goes on.
TEST_F(MoviRie, AnAccountWithoutOperationIsPrintedAlertedAndNotAdded) {
  move("20250305", 7, 300, "PRODOTTO");
  move("20250306", 1, 100, "VISITA");
  filter("20250301", "");
  const auto out = run({key::Enter});
  EXPECT_EQ(spy().screens_with("Errore movi->importo:      300.00"), 1);
  EXPECT_EQ(count(out, at({{1, "05-03-25"},
                           {10, pad("PRODOTTO", 40)},
                           {51, pad("FT PRODOTTO", 40)},
                           {95, "     300,00"}})),
            1);
  EXPECT_EQ(count(out, "FT VISITA"), 1);
  EXPECT_EQ(count(out, page_sums("Marzo", {{83, "     100,00"}})), 1);
  EXPECT_EQ(count(out, at({{83, "     100,00"}})), 1);
}

// 47 movements of one month: 9 header lines and 46 movements fill a page;
// the next page of the same month opens with the new carried sums.
TEST_F(MoviRie, AFullPageEndsAtFiftyFiveLines) {
  for (int i = 0; i < 47; ++i) move("20250310", 3, 10, "VISITA " + std::to_string(i));
  filter("20250301", "");
  const auto out = run();
  EXPECT_EQ(count(out, "\f"), 2);
  EXPECT_EQ(count(out, page_sums("Marzo", {{107, "     460,00"}})), 1);
  EXPECT_EQ(count(out, page_sums("Marzo", {{107, "      10,00"}})), 1);
  // First page: the opening (blank) and its end; second page: its opening
  // with 460 and the end with 470.
  EXPECT_EQ(count(out, at({{74, "Riporto:"}, {107, "     460,00"}})), 2);
  EXPECT_EQ(count(out, at({{74, "Riporto:"}, {107, "     470,00"}})), 1);
  // The page number is in the second page's header.
  EXPECT_EQ(count(out, "pagina  2"), 1);
}

// A new month among the printed movements opens a page; the filtered-out
// movement of April adds nothing and breaks nothing, though the walk meets it.
TEST_F(MoviRie, EachPrintedMonthHasItsPage) {
  move("20250305", 1, 100, "MARZO");
  move("20250402", 3, 20, "APRILE FUORI");
  move("20250403", 1, 50, "APRILE");
  move("20250501", 1, 70, "MAGGIO");
  filter("20250301", "", 1);
  const auto out = run();
  EXPECT_EQ(count(out, "\f"), 3);
  EXPECT_EQ(count(out, "APRILE FUORI"), 0);
  EXPECT_EQ(count(out, page_sums("Marzo", {{83, "     100,00"}})), 1);
  EXPECT_EQ(count(out, page_sums("Aprile", {{83, "      50,00"}})), 1);
  EXPECT_EQ(count(out, page_sums("Maggio", {{83, "      70,00"}})), 1);
  EXPECT_EQ(count(out, "TUTTI I MOVIMENTI CATEGORIA:1 ONORARI BANCA"), 3);
}

// The payment date and the statement date: their header names and order.
TEST_F(MoviRie, PaymentOrderWalksByPaymentDate) {
  add("MOVI", {{"DATA", Date::from_key("20250101")},
               {"DATA_PAG", Date::from_key("20250320")},
               {"CRIF", num(1, 6)},
               {"DESCRIZION", "PAGATO A MARZO"},
               {"IMPORTO", num(10, 12, 2)}});
  add("MOVI", {{"DATA", Date::from_key("20250305")},
               {"CRIF", num(1, 6)},
               {"DESCRIZION", "NON PAGATO"},
               {"IMPORTO", num(20, 12, 2)}});
  filter("20250301", "");
  script().key('O').key(key::F10).key('P');
  MOVI_RIE();
  const auto out = lines();
  EXPECT_EQ(count(out, "DATA PAG DESCRIZIONE"), 1);
  EXPECT_EQ(count(out, "20-03-25 PAGATO A MARZO"), 1);
  EXPECT_EQ(count(out, "NON PAGATO"), 0);
}

// A walk that meets no movement hands nothing on, though the opening balance
// walked the movements before the from-date.
TEST_F(MoviRie, NothingMetDiscardsTheJob) {
  move("20250105", 1, 200, "VISITA");
  filter("20250301", "");
  run();
  EXPECT_FALSE(std::filesystem::exists(print::stream_path()));
}

// --- The whole print against the oracle, which rebuilds it from the tables
// as dbfread reads them.

// A movement; `times` copies on consecutive days from `data`.
struct Mov {
  const char* data;
  long crif;
  double importo;
  const char* descr = "MOVIMENTO";
  double perc = 0;
  const char* pag = "";
  const char* est = "";
  int times = 1;
};

struct OracleCase {
  const char* name;
  std::vector<Mov> moves;
  int order_key;  // the answer to "Stampa in ordine di data"
  const char* from;
  const char* to;
  long crif = 0;
  long trif = 0;
  std::string want;  // the oracle's answer: pages and alerts
};

void PrintTo(const OracleCase& c, std::ostream* os) {
  *os << c.name;
}

class MoviRieOracle : public MoviRieTables, public ::testing::WithParamInterface<OracleCase> {};

TEST_P(MoviRieOracle, PrintMatchesTheOracle) {
  const OracleCase& c = GetParam();
  add("CSETUP", {{"HDRSTP", "STUDIO DENTISTICO ROSSI"}});
  for (const Mov& m : c.moves) {
    for (int i = 0; i < m.times; ++i) {
      dmtest::Fields f{{"DATA", Date::from_key(m.data) + i},
                       {"CRIF", num(m.crif, 6)},
                       {"DESCRIZION", std::string(m.descr)},
                       {"ESTREMI", "FATTURA " + std::string(m.descr) + " DEL MESE CORRENTE N.1"},
                       {"IMPORTO", num(m.importo, 12, 2)},
                       {"PERC_NOND", num(m.perc, 6, 2)}};
      if (*m.pag) f.push_back({"DATA_PAG", Date::from_key(m.pag) + i});
      if (*m.est) f.push_back({"DATA_EST", Date::from_key(m.est) + i});
      add("MOVI", f);
    }
  }
  filter(c.from, c.to, c.crif, c.trif);
  int alerts = 0;
  std::istringstream(c.want.substr(c.want.rfind(' ') + 1)) >> alerts;
  script().key('O').key(key::F10).key(c.order_key);
  for (int i = 0; i < alerts; ++i) script().key(key::Enter);
  MOVI_RIE();
  const char* field = c.order_key == 'M' ? "DATA" : c.order_key == 'P' ? "DATA_PAG" : "DATA_EST";
  const std::string args = std::string(PLANZOTI_SOURCE_DIR) + "/cashreports/oracle/movi_rie.py " +
                           dir() + " " + print::stream_path().string() + " " + field + " " +
                           (*c.from ? c.from : "-") + " " + (*c.to ? c.to : "-") + " " +
                           std::to_string(c.crif) + " " + std::to_string(c.trif);
  EXPECT_EQ(python(args), c.want + "\n");
  EXPECT_EQ(spy().screens_with("Errore movi->importo:"), alerts);
}

const OracleCase kOracleCases[] = {
    {"MarchAfterJanuaryAndFebruary",
     {{"20250110", 1, 1000},
      {"20250120", 4, 50},
      {"20250215", 3, 200},
      {"20250220", 6, 30},
      {"20250305", 1, 100, "VISITA", 50},
      {"20250310", 2, 300},
      {"20250315", 5, 100},
      {"20250320", 6, 40},
      {"20250401", 1, 999}},
     'M',
     "20250301",
     "20250331",
     0,
     0,
     "ok 1 0"},
    {"ZeroBankBalance",
     {{"20250305", 1, 100}, {"20250306", 2, 100}},
     'M',
     "20250301",
     "",
     0,
     0,
     "ok 1 0"},
    {"BankExpenseOverIncome",
     {{"20250105", 1, 100}, {"20250306", 2, 300}},
     'M',
     "20250301",
     "",
     0,
     0,
     "ok 1 0"},
    {"TransferBankToCash", {{"20250305", 5, 100}}, 'M', "20250301", "", 0, 0, "ok 1 0"},
    {"BankCategoryOfProduction",
     {{"20250305", 7, 300}, {"20250306", 1, 100}},
     'M',
     "20250301",
     "",
     0,
     0,
     "ok 1 1"},
    {"NonDeductibleShareOverTheReferences",
     {{"20250305", 4, 80, "BENZINA", 50}},
     'M',
     "20250301",
     "",
     0,
     0,
     "ok 1 0"},
    {"FortySevenInAMonth",
     {{"20250301", 3, 10, "VISITA", 0, "", "", 47}},
     'M',
     "20250301",
     "",
     0,
     0,
     "ok 2 0"},
    {"EmptyToDateReachesTheLast",
     {{"20250305", 1, 100}, {"20250610", 4, 20}, {"20251231", 3, 5}},
     'M',
     "20250301",
     "",
     0,
     0,
     "ok 3 0"},
    {"FilterOnCategoryFive",
     {{"20250205", 1, 500}, {"20250305", 5, 100}, {"20250306", 1, 70}, {"20250405", 5, 60}},
     'M',
     "20250301",
     "",
     5,
     0,
     "ok 2 0"},
    {"FilterOnTheExpenseType",
     {{"20250305", 2, 100}, {"20250306", 1, 70}, {"20250307", 4, 15}},
     'M',
     "20250301",
     "20250331",
     0,
     2,
     "ok 1 0"},
    {"PaymentOrderNeverMeetsTheUnpaid",
     {{"20250101", 1, 10, "PAGATO FEBBRAIO", 0, "20250210"},
      {"20250102", 1, 20, "PAGATO MARZO", 0, "20250315"},
      {"20250305", 2, 30, "NON PAGATO"}},
     'P',
     "20250301",
     "",
     0,
     0,
     "ok 1 0"},
    {"PaymentOrderWithoutFromDate",
     {{"20250305", 2, 30, "NON PAGATO"}, {"20250102", 1, 20, "PAGATO MARZO", 0, "20250315"}},
     'P',
     "",
     "",
     0,
     0,
     "ok 2 0"},  // the unpaid movement's page, then March's
    {"EscAtTheOrderMeansStatementDate",
     {{"20250301", 1, 10, "ESTRATTO APRILE", 0, "", "20250402"},
      {"20250302", 2, 20, "ESTRATTO MARZO", 0, "", "20250331"}},
     key::Esc,
     "20250301",
     "",
     0,
     0,
     "ok 2 0"},
    {"DescriptionHoldingEsc",
     {{"20250305", 3, 10, "VIS\x1BITA"}},
     'M',
     "20250301",
     "",
     0,
     0,
     "ok 1 0"},
    {"NothingToPrint", {{"20250105", 1, 10}}, 'M', "20250301", "", 0, 0, "none 0"},
    {"UncategorisedMovementsAlertAndAddNothing",
     {{"20250105", 0, 10}, {"20250305", 99, 20}, {"20250306", 3, 30}},
     'M',
     "20250301",
     "",
     0,
     0,
     "ok 1 2"},
    {"LastYearIsNotCarried",
     {{"20241215", 1, 1000}, {"20250305", 1, 10}},
     'M',
     "20250301",
     "",
     0,
     0,
     "ok 1 0"},
    {"MillionsInFull",
     {{"20250305", 1, 1234567.89}, {"20250306", 4, 12345678.9}},
     'M',
     "20250301",
     "",
     0,
     0,
     "ok 1 0"},
    {"ManyMonthsAndFullPages",
     {{"20250101", 3, 1.5, "VISITA", 0, "", "", 70},
      {"20250101", 2, 12.25, "MATERIALE", 0, "", "", 60}},
     'M',
     "20250201",
     "",
     0,
     0,
     "ok 3 0"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MoviRieOracle, ::testing::ValuesIn(kOracleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

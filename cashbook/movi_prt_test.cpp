#include "cashbook/movi_prt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cashbook/test_support.h"
#include "lib/db/db.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "print/job.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using cbtest::num;
using platform::core::Date;
using platform::core::Money;

// The lines of a print file, without the printer codes before the first.
std::vector<std::string> file_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// A line of 128 blanks with the values placed at their columns.
std::string at(std::initializer_list<std::pair<int, std::string>> values) {
  std::string l(128, ' ');
  for (const auto& [col, v] : values) l.replace(static_cast<std::size_t>(col - 1), v.size(), v);
  return l;
}

std::string pad(std::string s, std::size_t w) {
  s.resize(w, ' ');
  return s;
}

class MoviPrt : public cbtest::CashTables {
 public:
  void SetUp() override {
    CashTables::SetUp();
    cashbook::reset_report_filter_for_tests();
    SETDEV("OUT");
    type(1, "INCASSI", "E");
    type(2, "SPESE", "U", "N");
    type(3, "GIRO", "G");
    category(1, "ONORARI", 1, "C");
    category(2, "MATERIALI", 2, "B");
    category(3, "VERSAMENTO", 3, "1");
    category(4, "SENZA CONTO", 2, " ");
    spy().shown.clear();
  }
  void TearDown() override { cashbook::reset_report_filter_for_tests(); }

  void move(const std::string& day, long crif, double importo, const std::string& descr,
            double iva = 0, double perc = 0) {
    add("MOVI", {{"DATA", Date::from_key(day)},
                 {"CRIF", num(crif, 6)},
                 {"DESCRIZION", descr},
                 {"ESTREMI", "FT " + descr},
                 {"IMPORTO", num(importo, 12, 2)},
                 {"IVA", num(iva, 12, 2)},
                 {"PERC_NOND", num(perc, 6, 2)}});
  }
  void filter(const std::string& from, const std::string& skip) {
    ReportFilter& f = cashbook::run_report_filter();
    f.dalla_data = from.empty() ? Date() : Date::from_key(from);
    f.alla_data = Date();
    f.crif = 0;
    f.trif = 0;
    f.flg_skippg = skip;
  }
  std::vector<std::string> out() {
    return file_lines(print::testing::read_file(print::stream_path()));
  }
  static long count(const std::vector<std::string>& lines, const std::string& part) {
    long n = 0;
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }
};

TEST_F(MoviPrt, AmountsKeepTheirPictureAndWiderOnesPrintInFull) {
  struct Case {
    long cents;
    int width;
    bool points;
    std::string shown;
  } cases[] = {
      {0, 9, false, "         "},
      {-5000, 9, false, "   -50,00"},
      {99999999, 9, false, "999999,99"},
      {123456789, 9, false, "1234567,89"},
      {123456789, 14, true, "  1.234.567,89"},
      {-10, 14, true, "         -0,10"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cashbook::cash_amount(Money::from_cents(c.cents), c.width, c.points), c.shown)
        << c.cents;
  std::string l(20, ' ');
  cashbook::place_ending(l, 10, "1234567,89");
  EXPECT_EQ(l, "1234567,89          ");
  EXPECT_EQ(cashbook::share(50), " 50,0");
  EXPECT_EQ(cashbook::share(0), "  0,0");
}

// Movements of March and April by document date: the lines, the month break
// with "S" only, the transfer that adds nothing and the sums by sign.
TEST_F(MoviPrt, MovementPrintBreaksAtMonthsAndSumsCashAndBank) {
  move("20250305", 1, 200, "VISITA", 0, 50);
  move("20250310", 2, 50, "GUANTI", 10);
  move("20250315", 3, 100, "VERSATO");
  move("20250402", 1, 300, "IMPIANTO");
  struct Case {
    std::string skip;
    long pages;
  } cases[] = {{"S", 2}, {"N", 1}};
  for (const Case& c : cases) {
    filter("20250301", c.skip);
    script().key('T').key('O').key(key::F10).key('D');
    MOVI_PRT();
    const auto lines = out();
    EXPECT_EQ(count(lines, "\f"), c.pages) << c.skip;
    EXPECT_EQ(count(lines, "-- movi_prt --"), c.pages) << c.skip;
    const std::vector<std::string> want = {
        at({{1, "05-03-2025"},
            {12, pad("VISITA", 40)},
            {53, pad("FT VISITA", 40)},
            {92, " 50,0"},
            {120, "   200,00"}}),
        at({{1, "10-03-2025"},
            {12, pad("GUANTI", 40)},
            {53, pad("FT GUANTI", 40)},
            {92, "  0,0"},
            {100, "    10,00"},
            {120, "   -50,00"}}),
        at({{1, "15-03-2025"},
            {12, pad("VERSATO", 40)},
            {53, pad("FT VERSATO", 40)},
            {92, "  0,0"},
            {119, "G   100,00"}}),
        at({{1, "02-04-2025"},
            {12, pad("IMPIANTO", 40)},
            {53, pad("FT IMPIANTO", 40)},
            {92, "  0,0"},
            {120, "   300,00"}}),
    };
    for (const auto& w : want) EXPECT_EQ(count(lines, w), 1) << c.skip << "\n" << w;
    const std::string legend = "(*) la G nella colonna indica un GIROCONTO non totalizzato";
    if (c.skip == "S") {
      EXPECT_EQ(
          count(lines,
                at({{1, legend}, {77, pad("Marzo", 12)}, {100, "   -10,00"}, {120, "   150,00"}})),
          1);
      EXPECT_EQ(count(lines, at({{1, legend}, {77, pad("Aprile", 12)}, {120, "   300,00"}})), 1);
    } else {
      EXPECT_EQ(
          count(lines,
                at({{1, legend}, {77, pad("Aprile", 12)}, {100, "   -10,00"}, {120, "   450,00"}})),
          1);
    }
    EXPECT_EQ(count(lines, at({{77, "Riporto:"}, {100, "   -10,00"}, {120, "   450,00"}})), 1);
    EXPECT_EQ(count(lines, "DATA DOC   DESCRIZIONE"), c.pages);
  }
}

// The kind picks movements by their type's sign; Esc at the kind question
// prints every movement from the from-date.
TEST_F(MoviPrt, KindSelectsBySign) {
  move("20250305", 1, 200, "VISITA");
  move("20250310", 2, 50, "GUANTI");
  move("20250215", 2, 70, "PRIMA");
  move("20250315", 3, 100, "VERSATO");
  struct Case {
    int answer;
    std::vector<std::string> printed;
  } cases[] = {
      {'E', {"VISITA"}},
      {'U', {"GUANTI"}},
      {'G', {"VERSATO"}},
      {key::Esc, {"VISITA", "GUANTI", "VERSATO"}},
  };
  for (const Case& c : cases) {
    filter("20250301", "N");
    script().key(c.answer).key('O').key(key::F10).key('D');
    MOVI_PRT();
    const auto lines = out();
    for (const char* d : {"VISITA", "GUANTI", "VERSATO", "PRIMA"}) {
      const bool want = std::find(c.printed.begin(), c.printed.end(), d) != c.printed.end();
      EXPECT_EQ(count(lines, "FT " + std::string(d)), want ? 1 : 0) << c.answer << " " << d;
    }
  }
}

// The list: the account column, the running total by sign and flag, the
// taxable choice.
TEST_F(MoviPrt, ListCarriesTheRunningTotal) {
  move("20250305", 1, 200, "VISITA");
  move("20250310", 2, 50, "GUANTI");
  move("20250315", 3, 100, "VERSATO");
  move("20250320", 4, 30, "ERRATO");
  filter("20250301", "N");
  script().key('T').key(key::Enter).key('O').key(key::F10);
  MOVI_LIS();
  auto lines = out();
  EXPECT_EQ(count(lines, at({{1, "05-03-25"},
                             {10, pad("VISITA", 40)},
                             {52, pad("FT VISITA", 40)},
                             {94, "  0,0"},
                             {105, "Cassa    "},
                             {115, "        200,00"}})),
            1);
  EXPECT_EQ(count(lines, at({{1, "10-03-25"},
                             {10, pad("GUANTI", 40)},
                             {52, pad("FT GUANTI", 40)},
                             {94, "  0,0"},
                             {105, "Banca    "},
                             {115, "        -50,00"}})),
            1);
  EXPECT_EQ(count(lines, "\xF1" + std::string(17, ' ') + "100,00"), 1);
  EXPECT_EQ(count(lines, "*ERRORE*" + std::string(10, ' ') + "-30,00"), 1);
  EXPECT_EQ(count(lines, at({{100, "Riporto:"}, {115, "        150,00"}})), 1);
  EXPECT_EQ(count(lines, "Imponibili e NON"), 1);

  // Only the taxable types: the expense type is not taxable.
  filter("20250301", "N");
  script().key('T').key(key::Right).key(key::Enter).key('O').key(key::F10);
  MOVI_LIS();
  lines = out();
  EXPECT_EQ(count(lines, "FT GUANTI"), 0);
  EXPECT_EQ(count(lines, "FT VISITA"), 1);
  EXPECT_EQ(count(lines, at({{100, "Riporto:"}, {115, "        200,00"}})), 1);

  // "Giriconto" adds the transfers.
  filter("20250301", "N");
  script().key('G').key(key::Enter).key('O').key(key::F10);
  MOVI_LIS();
  lines = out();
  EXPECT_EQ(count(lines, at({{100, "Riporto:"}, {115, "        100,00"}})), 1);
}

// Esc during the walk ends it after the movement in hand and closes the page
// with the interruption mark; MOVI is back on its record and order.
TEST_F(MoviPrt, EscDuringTheWalkStopsAndMoviIsPutBack) {
  move("20250305", 1, 200, "VISITA");
  move("20250306", 1, 300, "IMPIANTO");
  move("20250307", 1, 400, "PROTESI");
  filter("20250301", "N");
  stand_on("MOVI", 2);
  ASSERT_TRUE(table("MOVI").set_order(4).ok());
  script().key('T').key('O').key(key::F10).type_ahead({'D', key::Esc}).key(key::Enter);
  MOVI_PRT();
  const auto lines = out();
  EXPECT_EQ(count(lines, "FT VISITA"), 1);
  EXPECT_EQ(count(lines, "FT IMPIANTO"), 0);
  EXPECT_EQ(count(lines, "* STAMPA INTERROTTA *"), 1);
  EXPECT_EQ(table("MOVI").recno(), 2u);
  EXPECT_EQ(table("MOVI").order(), 4);
}

// A filter that meets no movement hands nothing on.
TEST_F(MoviPrt, NothingMetDiscardsTheJob) {
  move("20250305", 1, 200, "VISITA");
  filter("20260101", "N");
  script().key('T').key('O').key(key::F10).key('D');
  MOVI_PRT();
  EXPECT_FALSE(std::filesystem::exists(print::stream_path()));
}

}  // namespace

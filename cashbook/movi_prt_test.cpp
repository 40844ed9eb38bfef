/*
 * Drives MOVI_PRT and MOVI_LIS end to end against small MOVI tables and checks the print file, the
 * progress window and MOVI's state afterwards, alongside unit tests of the amount, share and
 * stored-number helpers. The MoviPrt fixture sets up three movement types and four categories;
 * `move` adds a movement, `filter` sets the report filter a run starts from, and `out` reads the
 * print stream back as lines. Each report run is answered by keys queued with script() before it
 * starts, in the order the report asks its questions. The oracle cases hand the finished print
 * file to an external script that rebuilds the report from the tables and answers "ok" with a page
 * count, or "none".
 */
#include "cashbook/movi_prt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cashbook/test_support.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/dbf/dbf_file.h"
#include "print/job.h"
#include "print/test_util.h"
#include "settings/mainini.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using cbtest::line_at;
using cbtest::lines_with;
using cbtest::num;
using cbtest::pad;
using cbtest::print_lines;
using platform::core::Date;
using platform::core::Money;

// A clock that moves on at every reading.
class TickingClock final : public platform::core::Clock {
 public:
  explicit TickingClock(platform::core::Clock& wall) : wall_(wall) {}
  platform::core::LocalTime now() override { return wall_.now(); }
  // Each reading is 100 ms later than the one before, so whatever paces itself by ticks sees time
  // pass between any two readings.
  std::int64_t ticks_ms() override { return ticks_ += 100; }
  void sleep_ms(std::int64_t ms) override { ticks_ += ms; }

 private:
  platform::core::Clock& wall_;
  std::int64_t ticks_ = 0;
};

// Types 1 to 3 carry the signs E, U and G, and type 2 alone is given "N" as its extra flag;
// categories 1 and 2 post to cash and bank, category 3 is a transfer with flag "1", and category 4
// has a blank flag, which the list prints as "*ERRORE*".
class MoviPrt : public cbtest::CashReport {
 public:
  void SetUp() override {
    CashReport::SetUp();
    type(1, "INCASSI", "E");
    type(2, "SPESE", "U", "N");
    type(3, "GIRO", "G");
    category(1, "ONORARI", 1, "C");
    category(2, "MATERIALI", 2, "B");
    category(3, "VERSAMENTO", 3, "1");
    category(4, "SENZA CONTO", 2, " ");
    // Cleared so the screens a test counts are only those its own run draws.
    spy().shown.clear();
  }
  // ESTREMI is always "FT " plus the description, which is how the tests find a movement's line;
  // NONIVA, RA and the other dates stay blank.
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
  // Clears the to-date, CRIF and TRIF, so only the from-date and the page-break flag decide what a
  // run admits unless a test sets more afterwards.
  void filter(const std::string& from, const std::string& skip) {
    ReportFilter& f = cashbook::run_report_filter();
    f.dalla_data = from.empty() ? Date() : Date::from_key(from);
    f.alla_data = Date();
    f.crif = 0;
    f.trif = 0;
    f.flg_skippg = skip;
  }
  std::vector<std::string> out() {
    return print_lines(print::testing::read_file(print::stream_path()));
  }
};

// 123456789 cents is "1234567,89", ten characters, one more than the width of 9, so it is printed
// in full rather than cut; -10 cents with points is "-0,10", padded to 14.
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
  // A 10-character value ending at column 10 starts at 10 - 10 + 1 = 1, so it fills columns 1 to
  // 10.
  std::string l(20, ' ');
  cashbook::place_ending(l, 10, "1234567,89");
  EXPECT_EQ(l, "1234567,89          ");
  // share(50) gives 500 tenths, written as "50,0" and padded on the left to five characters.
  EXPECT_EQ(cashbook::share(50), " 50,0");
  EXPECT_EQ(cashbook::share(0), "  0,0");
}

// An amount written straight into a line lands as cash_amount's text placed
// to end at the column would: the picture's blanks cover what stood there,
// a wider figure runs on to the left and one wider than the line is cut.
TEST_F(MoviPrt, AmountsWrittenIntoTheLineEndAtTheirColumn) {
  // In the last case the 10-character text ending at column 5 would start at 5 - 10 + 1 = -4, so
  // its first five characters are dropped and "67,89" lands at column 1.
  struct Case {
    long cents;
    int last, width;
    bool points;
    std::string line;
  } cases[] = {
      {0, 12, 9, false, "...         ........"},
      {-5000, 12, 9, false, "...   -50,00........"},
      {123456789, 12, 9, false, "..1234567,89........"},
      {123456789, 16, 14, true, "..  1.234.567,89...."},
      {-123456789012, 20, 9, false, "......-1234567890,12"},
      {123456789, 5, 9, false, "67,89..............."},
  };
  for (const Case& c : cases) {
    std::string l(20, '.');
    cashbook::place_amount(l, c.last, Money::from_cents(c.cents), c.width, c.points);
    EXPECT_EQ(l, c.line) << c.cents;
  }
}

// -0.04 gives lround(-0.4) = 0 tenths, so no minus sign is written; 1234.5 gives six characters,
// more than five, so no padding is added.
TEST_F(MoviPrt, SharesKeepOneDecimalRoundedAwayFromZero) {
  struct Case {
    double perc;
    std::string shown;
  } cases[] = {{12.34, " 12,3"}, {12.35, " 12,4"},   {-7.5, " -7,5"},
               {100, "100,0"},   {1234.5, "1234,5"}, {-0.04, "  0,0"}};
  for (const Case& c : cases) EXPECT_EQ(cashbook::share(c.perc), c.shown) << c.perc;
}

// An amount field reads as Money::from_double takes the stored number; bytes
// that hold no number are the damaged-field error, never 0.
TEST_F(MoviPrt, StoredAmountsReadToTheCentAndDamagedOnesAreAnError) {
  // A zero movement only provides record 1, whose IMPORTO bytes poke then rewrites case by case.
  move("20250305", 1, 0, "VISITA");
  platform::dbf::WorkArea& a = *db::workspace().find("MOVI");
  const int field = a.field_index("IMPORTO");
  // The bytes are right-aligned in the field as the engine stores numbers, and go_to(1) rereads
  // the record so the area sees the new bytes.
  const auto poke = [&](const std::string& bytes) {
    platform::dbf::DbfFile& t = *a.table();
    const std::size_t width = t.fields()[static_cast<std::size_t>(field)].length;
    std::string record;
    ASSERT_TRUE(t.read_record(1, record).ok());
    record.replace(t.offsets()[static_cast<std::size_t>(field)], width,
                   std::string(width - bytes.size(), ' ') + bytes);
    ASSERT_TRUE(t.write_record(1, record).ok());
    ASSERT_TRUE(a.go_to(1).ok());
  };
  // "1.1" has one decimal, so plain_number refuses it and the double reading gives 1.1 * 100 =
  // 110.00000000000001, within 1e-6 of 110 cents; "+5.00", "-.50" and "12." likewise go through
  // the engine's own reading.
  struct Case {
    std::string bytes;
    long cents;
  } cases[] = {{"-1234.56", -123456},         {"0.07", 7},     {"1.1", 110},
               {"999999999.99", 99999999999}, {"", 0},         {"-0.01", -1},
               {"+5.00", 500},                {"-.50", -50},   {"00012.30", 1230},
               {"-0.00", 0},                  {"12.", 1200},   {"7", 700}};
  for (const Case& c : cases) {
    poke(c.bytes);
    EXPECT_EQ(cashbook::stored_amount(a, field).cents(), c.cents) << c.bytes;
  }
  // Each of these is expected to throw db::DamagedField from the field reading rather than give
  // zero or a partial number.
  for (const char* bytes : {"12A4.00", "nan", "1.2.3", "1.234", "-", "1 2.00", "--1.00", "1e3"}) {
    poke(bytes);
    EXPECT_THROW((void)cashbook::stored_amount(a, field), db::DamagedField) << bytes;
  }
  // Field -1 lies outside the structure, so number_decimals gives -1; the expected reading is
  // zero, a whole number of cents, which is returned before the structure is indexed by field.
  EXPECT_TRUE(cashbook::stored_amount(a, -1).is_zero());
}

// The engine's own form of a number read without a double: anything else is
// left to the engine's reading.
TEST(PlainNumber, ReadsOnlyTheEnginesOwnForm) {
  // Fifteen digits is the most accepted: "999999999999.999" passes and one more digit does not; a
  // trailing blank, a missing integer part, a plus sign or a point with decimals 0 are all
  // refused.
  struct Case {
    const char* bytes;
    int decimals;
    std::optional<std::int64_t> value;
  } cases[] = {{"     1234.56", 2, 123456},
               {"    -0.07", 2, -7},
               {"   123", 0, 123},
               {"  -45", 0, -45},
               {"999999999999.999", 3, 999999999999999},
               {"9999999999999.999", 3, std::nullopt},  // past 15 digits
               {"  12.5", 2, std::nullopt},
               {"  12.345", 2, std::nullopt},
               {"  12.30 ", 2, std::nullopt},
               {"  12", 2, std::nullopt},
               {"  .50", 2, std::nullopt},
               {"  +5.00", 2, std::nullopt},
               {"  12.0", 0, std::nullopt},
               {"      ", 0, std::nullopt},
               {"  -", 0, std::nullopt},
               {" 1 2", 0, std::nullopt},
               {"1e3", 0, std::nullopt}};
  for (const Case& c : cases)
    EXPECT_EQ(cashbook::plain_number(c.bytes, c.decimals), c.value) << c.bytes;
}

// Movements of March and April by document date: the lines, the month break
// with "S" only, the transfer that adds nothing and the sums by sign.
TEST_F(MoviPrt, MovementPrintBreaksAtMonthsAndSumsCashAndBank) {
  // Expected sums: March has VISITA +200 in cash and GUANTI -50 in bank with IVA -10, and the
  // transfer VERSATO adds nothing, so March totals 150; April adds 300, carried to 450.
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
    // 'T' answers the kind with Tutti and 'D' the order with DOCUMENTO, so the walk uses DATA with
    // order 1 and the column title reads "DATA DOC".
    script().key('T').key('O').key(key::F10).key('D');
    MOVI_PRT();
    const auto lines = out();
    // Each page ends with a form feed, so their count equals the number of pages.
    EXPECT_EQ(lines_with(lines, "\f"), c.pages) << c.skip;
    EXPECT_EQ(lines_with(lines, "-- movi_prt --"), c.pages) << c.skip;
    const std::vector<std::string> want = {
        line_at({{1, "05-03-2025"},
                 {12, pad("VISITA", 40)},
                 {53, pad("FT VISITA", 40)},
                 {92, " 50,0"},
                 {120, "   200,00"}}),
        line_at({{1, "10-03-2025"},
                 {12, pad("GUANTI", 40)},
                 {53, pad("FT GUANTI", 40)},
                 {92, "  0,0"},
                 {100, "    10,00"},
                 {120, "   -50,00"}}),
        line_at({{1, "15-03-2025"},
                 {12, pad("VERSATO", 40)},
                 {53, pad("FT VERSATO", 40)},
                 {92, "  0,0"},
                 {119, "G   100,00"}}),
        line_at({{1, "02-04-2025"},
                 {12, pad("IMPIANTO", 40)},
                 {53, pad("FT IMPIANTO", 40)},
                 {92, "  0,0"},
                 {120, "   300,00"}}),
    };
    for (const auto& w : want) EXPECT_EQ(lines_with(lines, w), 1) << c.skip << "\n" << w;
    const std::string legend = "(*) la G nella colonna indica un GIROCONTO non totalizzato";
    if (c.skip == "S") {
      // With "S" the April movement starts a new page, so March's footer holds only March's sums
      // and April's footer only 300.
      EXPECT_EQ(lines_with(lines, line_at({{1, legend},
                                           {77, pad("Marzo", 12)},
                                           {100, "   -10,00"},
                                           {120, "   150,00"}})),
                1);
      EXPECT_EQ(
          lines_with(lines, line_at({{1, legend}, {77, pad("Aprile", 12)}, {120, "   300,00"}})),
          1);
    } else {
      // With "N" all four share one page, whose footer names the month of the last movement
      // printed.
      EXPECT_EQ(lines_with(lines, line_at({{1, legend},
                                           {77, pad("Aprile", 12)},
                                           {100, "   -10,00"},
                                           {120, "   450,00"}})),
                1);
    }
    EXPECT_EQ(
        lines_with(lines, line_at({{77, "Riporto:"}, {100, "   -10,00"}, {120, "   450,00"}})), 1);
    // The header's column line begins with the chosen date name, once per page.
    EXPECT_EQ(lines_with(lines, "DATA DOC   DESCRIZIONE"), c.pages);
  }
}

// The kind picks movements by their type's sign; Esc at the kind question
// prints every movement from the from-date.
TEST_F(MoviPrt, KindSelectsBySign) {
  // PRIMA is dated before the from-date, so the walk, which starts at the from-date, never reads
  // it; with Esc every other movement prints because the kind test is skipped.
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
      EXPECT_EQ(lines_with(lines, "FT " + std::string(d)), want ? 1 : 0) << c.answer << " " << d;
    }
  }
}

// The list: the account column, the running total by sign and flag, the
// taxable choice.
TEST_F(MoviPrt, ListCarriesTheRunningTotal) {
  // Expected total: VISITA +200 in cash and GUANTI -50 in bank give 150; the transfer prints its
  // 100 unsigned with the "\xF1" mark and is not totalled, and ERRATO prints -30 under "*ERRORE*"
  // without being totalled.
  move("20250305", 1, 200, "VISITA");
  move("20250310", 2, 50, "GUANTI");
  move("20250315", 3, 100, "VERSATO");
  move("20250320", 4, 30, "ERRATO");
  filter("20250301", "N");
  // 'T' answers the kind and Enter picks "Tutti" at the taxable question.
  script().key('T').key(key::Enter).key('O').key(key::F10);
  MOVI_LIS();
  auto lines = out();
  EXPECT_EQ(lines_with(lines, line_at({{1, "05-03-25"},
                                       {10, pad("VISITA", 40)},
                                       {52, pad("FT VISITA", 40)},
                                       {94, "  0,0"},
                                       {105, "Cassa    "},
                                       {115, "        200,00"}})),
            1);
  EXPECT_EQ(lines_with(lines, line_at({{1, "10-03-25"},
                                       {10, pad("GUANTI", 40)},
                                       {52, pad("FT GUANTI", 40)},
                                       {94, "  0,0"},
                                       {105, "Banca    "},
                                       {115, "        -50,00"}})),
            1);
  EXPECT_EQ(lines_with(lines, "\xF1" + std::string(17, ' ') + "100,00"), 1);
  EXPECT_EQ(lines_with(lines, "*ERRORE*" + std::string(10, ' ') + "-30,00"), 1);
  EXPECT_EQ(lines_with(lines, line_at({{100, "Riporto:"}, {115, "        150,00"}})), 1);
  EXPECT_EQ(lines_with(lines, "Imponibili e NON"), 1);
  EXPECT_EQ(lines_with(lines, "stampato il:" + Date::today().format("dd-mm-yy") + "  pagina  1"),
            1);

  // Only the taxable types: the expense type is not taxable.
  filter("20250301", "N");
  // Right then Enter picks "Solo_impon.", which admits only categories whose type flag is "S".
  script().key('T').key(key::Right).key(key::Enter).key('O').key(key::F10);
  MOVI_LIS();
  lines = out();
  EXPECT_EQ(lines_with(lines, "FT GUANTI"), 0);
  EXPECT_EQ(lines_with(lines, "FT VISITA"), 1);
  EXPECT_EQ(lines_with(lines, line_at({{100, "Riporto:"}, {115, "        200,00"}})), 1);

  // "Giriconto" adds the transfers.
  filter("20250301", "N");
  // With Giriconto only the G-signed transfer is admitted, and kind 4 adds it with factor 1 to the
  // total, so it carries 100.
  script().key('G').key(key::Enter).key('O').key(key::F10);
  MOVI_LIS();
  lines = out();
  EXPECT_EQ(lines_with(lines, line_at({{100, "Riporto:"}, {115, "        100,00"}})), 1);
}

// Esc during the walk ends it after the movement in hand and closes the page
// with the interruption mark; MOVI is back on its record and order.
TEST_F(MoviPrt, EscDuringTheWalkStopsAndMoviIsPutBack) {
  move("20250305", 1, 200, "VISITA");
  move("20250306", 1, 300, "IMPIANTO");
  move("20250307", 1, 400, "PROTESI");
  filter("20250301", "N");
  // MOVI is left on record 2 in order 4 beforehand so the end of the test can check both are
  // restored.
  stand_on("MOVI", 2);
  ASSERT_TRUE(table("MOVI").set_order(4).ok());
  // Esc is queued behind the order answer, so the walk sees it at its first interruption check and
  // ends after printing the first movement.
  script().key('T').key('O').key(key::F10).type_ahead({'D', key::Esc}).key(key::Enter);
  MOVI_PRT();
  const auto lines = out();
  EXPECT_EQ(lines_with(lines, "FT VISITA"), 1);
  EXPECT_EQ(lines_with(lines, "FT IMPIANTO"), 0);
  EXPECT_EQ(lines_with(lines, "* STAMPA INTERROTTA *"), 1);
  EXPECT_EQ(table("MOVI").recno(), 2u);
  EXPECT_EQ(table("MOVI").order(), 4);
}

// The print files against the oracle, which rebuilds both reports from the
// tables as an independent reader sees them.
struct OracleRow {
  // Dates are yyyymmdd keys, empty for no date.
  std::string data, pag, est;
  long crif;
  double importo, iva, noniva, ra;
  std::string descr, estremi;
};

// `want` is the oracle's exact reply without its newline: "ok" with the page count, or "none" when
// no job is left.
struct OracleCase {
  std::string what;
  bool list;
  int kind;    // the key answering "Stampo i movimenti di:"
  int second;  // the key answering the order (print) or the taxable choice (list)
  std::string from, to, skip;
  long crif, trif;
  std::vector<OracleRow> rows;
  std::string heading;
  std::string want;
};

// The numbers of the answers as the oracle takes them (0 for Esc).
int kind_answer(int k) {
  // Esc and any other key give 0, the number the oracle takes for an unanswered question.
  switch (k) {
    case 'E':
      return 1;
    case 'U':
      return 2;
    case 'T':
      return 3;
    case 'G':
      return 4;
  }
  return 0;
}
int second_answer(bool list, int k) {
  // In the list Right stands for Right followed by Enter, the second taxable choice; everything
  // else, Esc included, gives 0.
  if (list) return k == key::Enter ? 1 : k == key::Right ? 2 : 0;
  return k == 'D' ? 1 : k == 'P' ? 2 : k == 'E' ? 3 : 0;
}

// `n` January receipts of `importo` (sixty fill two pages), then `after`.
std::vector<OracleRow> january(int n, long crif, double importo,
                               const std::vector<OracleRow>& after = {}) {
  // The day cycles through 01 to 28: i = 0 gives "101" cut to "01", and i = 28 starts over at
  // "01"; IVA is a twentieth and RA a quarter of the amount.
  std::vector<OracleRow> rows;
  for (int i = 0; i < n; ++i) {
    const std::string day = std::to_string(101 + i % 28).substr(1);
    rows.push_back({"202501" + day, "", "", crif, importo, importo / 20, 0, importo / 4,
                    "RIGA " + std::to_string(i), "FT " + std::to_string(i)});
  }
  rows.insert(rows.end(), after.begin(), after.end());
  return rows;
}

std::vector<OracleCase> oracle_cases() {
  constexpr int Esc = key::Esc, Enter = key::Enter, Right = key::Right;
  const std::string studio = "STUDIO DENTISTICO";
  // Each case gives the questions' answers, the filter's dates, CRIF, TRIF and page-break flag,
  // the MOVI rows, the heading and the oracle's expected reply.
  return {
      {"payment order from 1 March: unpaid and February payments never met",
       false,
       'E',
       'P',
       "20250301",
       "",
       "S",
       0,
       0,
       {{"20250305", "", "", 1, 500, 0, 0, 0, "NON PAGATA", ""},
        {"20250210", "20250228", "", 1, 60, 0, 0, 0, "FEBBRAIO", ""},
        {"20250201", "20250302", "", 1, 200, 0, 0, 20, "PAGATA MARZO", "FT 1"},
        {"20250301", "20250315", "", 2, 80, 10, 0, 0, "SPESA", ""},
        {"20250320", "20250410", "", 1, 300, 0, 15, 0, "PAGATA APRILE", ""}},
       studio,
       "ok 2"},
      {"credit notes stored negative, a transfer, the to-date",
       false,
       'T',
       'D',
       "20250301",
       "20250331",
       "N",
       0,
       0,
       {{"20250303", "", "", 1, -100, -10, 0, 0, "NOTA DI CREDITO", "NC 1"},
        {"20250304", "", "", 2, -40, 0, -5, 0, "RESO FORNITORE", ""},
        {"20250305", "", "", 3, 100, 0, 0, 0, "VERSAMENTO", ""},
        {"20250306", "", "", 1, 250, 0, 0, 0, "VISITA", "FT 12"},
        {"20250401", "", "", 1, 900, 0, 0, 0, "DOPO", ""}},
       studio,
       "ok 1"},
      {"the filter's type stands in the description only",
       false,
       'T',
       'E',
       "20250301",
       "20250331",
       "N",
       0,
       2,
       {{"20250301", "", "20250305", 1, 10, 0, 0, 0, "VISITA", ""},
        {"20250301", "", "20250306", 2, 20, 0, 0, 0, "GUANTI", ""}},
       studio,
       "ok 1"},
      {"a movement without a date, then March: the month break still comes",
       false,
       'T',
       'D',
       "",
       "",
       "S",
       0,
       0,
       {{"", "", "", 1, 10, 0, 0, 0, "SENZA DATA", ""},
        {"20250301", "", "", 1, 20, 0, 0, 0, "MARZO", ""},
        {"20250402", "", "", 1, 30, 0, 0, 0, "APRILE", ""}},
       studio,
       "ok 3"},
      {"carried sums above 999999,99 over two pages", false, 'E', 'D', "20250101", "", "N", 0, 0,
       january(60, 1, 20000), studio, "ok 2"},
      {"the list's running total above 999999,99 over two pages", true, 'E', Enter, "20250101", "",
       "N", 0, 0, january(60, 1, 20000), studio, "ok 2"},
      {"a full page, then movements past the to-date: a last page of header and footer", false, 'E',
       'D', "20250101", "20250131", "N", 0, 0,
       january(49, 1, 10,
               {{"20250201", "", "", 1, 10, 0, 0, 0, "FEBBRAIO", ""},
                {"20250202", "", "", 1, 10, 0, 0, 0, "FEBBRAIO", ""}}),
       studio, "ok 2"},
      {"ESC in the heading and the texts of the print",
       false,
       'T',
       'D',
       "",
       "",
       "N",
       0,
       0,
       {{"20250301", "", "", 1, 10, 0, 0, 0,
         "A\x1B"
         "E B",
         "\x1B(s0B"}},
       "STUDIO\x1B"
       "E",
       "ok 1"},
      {"ESC in the heading and the texts of the list",
       true,
       'T',
       Enter,
       "",
       "",
       "N",
       0,
       0,
       {{"20250301", "", "", 2, 10, 0, 0, 0,
         "A\x1B"
         "E B",
         "\x1B(s0B"}},
       "STUDIO\x1B"
       "E",
       "ok 1"},
      {"Esc at the kind question of the print: every movement from the from-date",
       false,
       Esc,
       'P',
       "20250301",
       "20250331",
       "S",
       2,
       0,
       {{"20250301", "20250302", "", 1, 10, 0, 0, 0, "MARZO", ""},
        {"20250301", "20250501", "", 3, 20, 0, 0, 0, "MAGGIO", ""},
        {"20250301", "20250201", "", 2, 30, 0, 0, 0, "FEBBRAIO", ""}},
       studio,
       "ok 2"},
      {"Esc at the taxable question admits nothing",
       true,
       'T',
       Esc,
       "20250301",
       "",
       "N",
       0,
       0,
       {{"20250301", "", "", 1, 10, 0, 0, 0, "VISITA", ""},
        {"20250302", "", "", 2, 20, 0, 0, 0, "GUANTI", ""}},
       studio,
       "ok 1"},
      {"Esc at the kind question of the list: the taxable ones from the from-date",
       true,
       Esc,
       Right,
       "20250301",
       "20250331",
       "N",
       2,
       0,
       {{"20250301", "", "", 1, 10, 0, 0, 0, "VISITA", ""},
        {"20250302", "", "", 2, 20, 0, 0, 0, "GUANTI", ""},
        {"20250501", "", "", 3, 30, 0, 0, 0, "VERSATO", ""},
        {"20250201", "", "", 1, 40, 0, 0, 0, "PRIMA", ""}},
       studio,
       "ok 1"},
      {"a filter that meets no movement",
       true,
       'T',
       Enter,
       "20260101",
       "",
       "N",
       0,
       0,
       {{"20250301", "", "", 1, 10, 0, 0, 0, "VISITA", ""}},
       studio,
       "none"},
  };
}

// Names a failing case by its description in gtest's output.
void PrintTo(const OracleCase& c, std::ostream* os) {
  *os << c.what;
}

class MoviPrtOracle : public MoviPrt, public ::testing::WithParamInterface<OracleCase> {};

TEST_P(MoviPrtOracle, PrintFileMatchesTheTables) {
  const OracleCase& c = GetParam();
  SCOPED_TRACE(c.what);
  // Uses record 1 of CSETUP when the table has records, otherwise adds one, then writes the case's
  // heading into HDRSTP under a record lock.
  auto records = table("CSETUP").reccount();
  ASSERT_TRUE(records.ok());
  const std::uint32_t setup = records.value() > 0 ? 1 : add("CSETUP", {});
  stand_on("CSETUP", setup);
  ASSERT_TRUE(table("CSETUP").lock_record(setup).ok());
  ASSERT_TRUE(table("CSETUP").put("HDRSTP", c.heading).ok());
  ASSERT_TRUE(table("CSETUP").commit().ok());
  ASSERT_TRUE(table("CSETUP").unlock_all().ok());
  for (const OracleRow& r : c.rows) {
    dmtest::Fields f = {{"DATA", Date::from_key(r.data)},
                        {"CRIF", num(r.crif, 6)},
                        {"DESCRIZION", r.descr},
                        {"ESTREMI", r.estremi},
                        {"IMPORTO", num(r.importo, 12, 2)},
                        {"IVA", num(r.iva, 12, 2)},
                        {"NONIVA", num(r.noniva, 12, 2)},
                        {"RA", num(r.ra, 12, 2)}};
    // The payment and statement dates are only written when the case gives them, so the others
    // stay blank.
    if (!r.pag.empty()) f.push_back({"DATA_PAG", Date::from_key(r.pag)});
    if (!r.est.empty()) f.push_back({"DATA_EST", Date::from_key(r.est)});
    add("MOVI", f);
  }
  filter(c.from, c.skip);
  ReportFilter& run = cashbook::run_report_filter();
  // filter() cleared the to-date, CRIF and TRIF; the case's values are set after it.
  run.alla_data = c.to.empty() ? Date() : Date::from_key(c.to);
  run.crif = c.crif;
  run.trif = c.trif;
  if (c.list) {
    script().key(c.kind);
    // The second taxable choice needs Right before its Enter; any other second answer is sent as
    // it is.
    if (c.second == key::Right) script().key(key::Right);
    script().key(c.second == key::Right ? key::Enter : c.second).key('O').key(key::F10);
    MOVI_LIS();
  } else {
    script().key(c.kind).key('O').key(key::F10).key(c.second);
    MOVI_PRT();
  }
  const auto day = [](const std::string& d) { return d.empty() ? std::string("-") : d; };
  // The oracle is told the report, both answers as numbers, the dates with "-" for none, CRIF,
  // TRIF, the page-break flag and today's date.
  const std::string args =
      std::string(c.list ? " lis " : " prt ") + std::to_string(kind_answer(c.kind)) + " " +
      std::to_string(second_answer(c.list, c.second)) + " " + day(c.from) + " " + day(c.to) + " " +
      std::to_string(c.crif) + " " + std::to_string(c.trif) + " " + c.skip + " " +
      Date::today().format("dd-mm-yyyy");
  EXPECT_EQ(oracle("movi_prt.py " + dir() + " " + print::stream_path().string() + args),
            c.want + "\n");
}

// Instances are named by index, since the descriptions hold characters gtest does not allow in
// names.
INSTANTIATE_TEST_SUITE_P(Cases, MoviPrtOracle, ::testing::ValuesIn(oracle_cases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The window shows the printed lines and "Skip:" with the date of each
// movement left out; the walk ends at the first movement past the to-date,
// which is the last the window names.
TEST_F(MoviPrt, TheWindowShowsPrintedAndSkippedLinesUpToTheToDate) {
  // Time passes between the movements, so the window shows each line and
  // the screen is drawn at each break test.
  TickingClock ticking(clock());
  platform::core::ScopedClock in_force(ticking);
  move("20250301", 2, 50, "GUANTI");
  move("20250305", 1, 200, "VISITA");
  move("20250410", 1, 300, "APRILE");
  move("20250520", 1, 400, "MAGGIO");
  move("20250601", 1, 500, "GIUGNO");
  // With the to-date at 31 March, GUANTI is skipped as an expense, VISITA printed, and APRILE past
  // the to-date is skipped and ends the walk, so 20 May is never named; without a to-date MAGGIO
  // is printed, so it is never a skip either.
  struct Case {
    bool list;
    std::string to;
    std::vector<std::string> seen, unseen;
  } cases[] = {
      {false, "20250331", {"Skip:01-03-2025", "05-03-2025 VISITA"}, {"Skip:20-05-2025"}},
      {true, "20250331", {"Skip:01-03-2025", "05-03-25 VISITA"}, {"Skip:20-05-2025"}},
      {false, "", {"Skip:01-03-2025", "20-05-2025 MAGGIO"}, {"Skip:20-05-2025"}},
      {true, "", {"Skip:01-03-2025", "20-05-25 MAGGIO"}, {"Skip:20-05-2025"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list ? "list " : "print ") + c.to);
    filter("20250301", "N");
    cashbook::run_report_filter().alla_data = c.to.empty() ? Date() : Date::from_key(c.to);
    spy().shown.clear();
    if (c.list) {
      script().key('E').key(key::Enter).key('O').key(key::F10);
      MOVI_LIS();
    } else {
      script().key('E').key('O').key(key::F10).key('D');
      MOVI_PRT();
    }
    for (const auto& t : c.seen) EXPECT_GT(spy().screens_with(t), 0) << t;
    for (const auto& t : c.unseen) EXPECT_EQ(spy().screens_with(t), 0) << t;
    // Either way VISITA is printed exactly once.
    EXPECT_EQ(lines_with(out(), "VISITA"), 1);
  }
}

// A print job that cannot start: "INTERRUZIONE", no filter, no file, MOVI
// back where it stood.
TEST_F(MoviPrt, AJobThatCannotStartIsInterrupted) {
  // Esc in the device menu makes the job fail to open, so no filter is asked, no print file is
  // written and MOVI is put back.
  move("20250305", 1, 200, "VISITA");
  move("20250306", 1, 300, "IMPIANTO");
  for (const bool list : {false, true}) {
    SCOPED_TRACE(list ? "list" : "print");
    filter("20250301", "N");
    stand_on("MOVI", 2);
    ASSERT_TRUE(table("MOVI").set_order(4).ok());
    spy().shown.clear();
    script().key('T');
    if (list) script().key(key::Enter);
    // Esc in the device menu.
    script().key(key::Esc).key(key::Enter).key(key::Enter);
    list ? MOVI_LIS() : MOVI_PRT();
    EXPECT_GT(spy().screens_with("STAMPANTE NON DISPONIBILE"), 0);
    EXPECT_GT(spy().screens_with("INTERRUZIONE"), 0);
    EXPECT_EQ(spy().screens_with("FILTRO PER STAMPE"), 0);
    EXPECT_FALSE(std::filesystem::exists(print::stream_path()));
    EXPECT_EQ(table("MOVI").recno(), 2u);
    EXPECT_EQ(table("MOVI").order(), 4);
  }
}

// On the PDF device the document reads as the print file: each printed line,
// its runs of blanks taken as one, in the same order.
TEST_F(MoviPrt, ThePdfOfTheListReadsAsThePrintFile) {
  // Both display variables are unset for the test's scope.
  print::testing::ScopedEnv display("DISPLAY", std::nullopt);
  print::testing::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  INIPUT(AINI(), std::string("pdf"), std::string("pdfmake"), "");
  move("20250305", 1, 1234567.5, "VISITA", 0, 50);
  move("20250310", 2, 50, "GUANTI");
  move("20250315", 3, 100, "VERSATO");
  move("20250320", 4, 30, "ERRATO");
  filter("20250301", "N");
  // The viewer cannot start here: its alert is answered.
  script().key('T').key(key::Enter).key('P').key(key::F10).key(key::Enter);
  MOVI_LIS();
  const auto words = [](const std::string& line) {
    std::string out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out += (out.empty() ? "" : " ") + w;
    return out;
  };
  std::vector<std::string> want;
  const auto lines = out();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string l = lines[i];
    if (const auto ff = l.find('\f'); ff != std::string::npos) l.erase(ff);
    if (!words(l).empty()) want.push_back(words(platform::core::cp437_to_utf8(l)));
  }
  std::filesystem::path pdf = print::stream_path();
  pdf.replace_extension(".pdf");
  // With -layout each printed line stays one text line, whose runs of blanks words() reduces to
  // single spaces.
  const auto r = print::testing::run_tool({"pdftotext", "-layout", pdf.string(), "-"});
  ASSERT_EQ(r.status, 0) << pdf;
  std::vector<std::string> got;
  std::istringstream text(r.output);
  for (std::string l; std::getline(text, l);)
    if (const std::string w = words(l); !w.empty() && w != "\f") got.push_back(w);
  EXPECT_EQ(got, want);
  // The key lines, as a reader of the document finds them.
  for (const char* key_line :
       {"-- MOVI_LIS --", "ELENCO TUTTI I MOVIMENTI DAL:01-03-2025 Imponibili e NON",
        "05-03-25 VISITA FT VISITA 50,0 Cassa 1.234.567,50",
        "15-03-25 VERSATO FT VERSATO 0,0 \u00b1 100,00",
        "20-03-25 ERRATO FT ERRATO 0,0 *ERRORE* -30,00", "Riporto: 1.234.517,50"}) {
    // The carried total 1.234.517,50 is 1234567,50 in cash less 50,00 in bank; the transfer and
    // the *ERRORE* line are not totalled.
    const bool found = std::any_of(got.begin(), got.end(), [&](const std::string& g) {
      return g.find(key_line) != std::string::npos;
    });
    EXPECT_TRUE(found) << key_line;
  }
}

// A filter that meets no movement hands nothing on.
TEST_F(MoviPrt, NothingMetDiscardsTheJob) {
  // The from-date lies after the only movement, so the walk reads nothing, no page is opened and
  // the job is discarded.
  move("20250305", 1, 200, "VISITA");
  filter("20260101", "N");
  script().key('T').key('O').key(key::F10).key('D');
  MOVI_PRT();
  EXPECT_FALSE(std::filesystem::exists(print::stream_path()));
}

}  // namespace

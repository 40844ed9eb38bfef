/*
 * Checks the statistics reports against an external oracle script that reads the same practice
 * tables. Unit tests pin TXTADD's filter description, the admission rules of stats::passes and the
 * way stats::place handles control bytes. The Stats fixture fills the tables through small row
 * builders, scripts the keys each report asks for and sends printing to the file of "OUT". It then
 * reads the printed lines back by fixed columns so they can be compared. Annual turns the oracle's
 * year lines into expected screen text at the positions where STAT_TOT writes its figures.
 */
#include "stats/stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "platform/console/keys.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/screen.h"
#include "stats/flt_data.h"
#include "stats/report.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

// A numeric value with the field's width and decimals, as the table fields take them: num(10, 6)
// for a RIF, num(80, 11, 2) for a price.
Value num(double n, int width, int decimals = 0) {
  return Number{n, width, decimals};
}

// The label drops a blank that would lead or trail, and the value is trimmed: an empty description
// plus "A1 " gives "DEL COD TAR:A1". A blank text or an empty date leaves the description
// unchanged, and a date prints as day-month-year.
TEST(Txtadd, AddsOneCriterionWhenTheValueIsNotEmpty) {
  struct Case {
    const char* name;
    std::string description;
    Value value;
    std::string expected;
  };
  const Case cases[] = {
      {"first criterion", "", Value("A1 "), "DEL COD TAR:A1"},
      {"blank after a description", "X:1", Value(" 7"), "X:1 DEL COD TAR:7"},
      {"blank text", "X:1", Value("   "), "X:1"},
      {"empty date", "X:1", Value(Date()), "X:1"},
      {"date", "", Value(Date::from_ymd(2026, 3, 5)), "DEL COD TAR:05-03-2026"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TXTADD(c.description, " DEL COD TAR ", ":", c.value), c.expected) << c.name;
}

TEST(LineTest, FilterAdmitsItemsAsTheReportsCountThem) {
  // The window runs from 1 to 15 January 2024, and each case changes one field of it.
  const Date jan1 = Date::from_ymd(2024, 1, 1), jan15 = Date::from_ymd(2024, 1, 15);
  const Date dec = Date::from_ymd(2023, 12, 31), jan10 = Date::from_ymd(2024, 1, 10);
  struct Case {
    const char* name;
    FLTDATA filter;
    stats::ItemKeys item;
    bool passes;
  };
  // Blank code and operator criteria admit any code, as the cases with code "X  " show.
  const FLTDATA standard{.dalla_data = jan1, .alla_data = jan15};
  FLTDATA with_new = standard;
  with_new.flg_nuove = "S";
  FLTDATA no_first = standard;
  no_first.dalla_data = Date();
  FLTDATA code = standard;
  code.cod_tar = "A1 ";
  FLTDATA ope = standard;
  ope.cod_ope = "B ";
  // Lower-case item codes and operators still match upper-case criteria. An undated item passes
  // only with flag S or with no first date.
  const Case cases[] = {
      {"dated inside", standard, {"X  ", "  ", jan10}, true},
      {"dated before", standard, {"X  ", "  ", dec}, false},
      {"undated left out by default", standard, {"X  ", "  ", Date()}, false},
      {"undated admitted with S", with_new, {"X  ", "  ", Date()}, true},
      {"S does not admit a dated item outside", with_new, {"X  ", "  ", dec}, false},
      {"no first date: undated whatever the flag", no_first, {"X  ", "  ", Date()}, true},
      {"code matches in upper case", code, {"a1 ", "  ", jan10}, true},
      {"other code", code, {"A2 ", "  ", jan10}, false},
      {"operator matches in upper case", ope, {"X  ", "b ", jan10}, true},
      {"other operator", ope, {"X  ", "C ", jan10}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(stats::passes(c.filter, c.item), c.passes) << c.name;
}

// The practice tables with the run's filter forgotten and the print device
// on the file of "OUT".
class Stats : public dmtest::PracticeTables {
 public:
  // The filter is remembered between runs, so it is forgotten before each test. SETDEV sends
  // printing to the file that out_file reads.
  void SetUp() override {
    PracticeTables::SetUp();
    stats::reset_filter_for_tests();
    SETDEV("OUT");
  }
  void TearDown() override {
    spy().finish(console_.screen());
    // Forgotten again so that a later test does not start from this one's filter.
    stats::reset_filter_for_tests();
  }

  void patient(long crif, const std::string& cognome, const std::string& nome) {
    add("CCLI", {{"CRIF", num(crif, 6)}, {"COGNOME", cognome}, {"NOME", nome}});
  }
  void quote(long rif, long crif, const std::string& cognome, const std::string& nome,
             Date dpreve) {
    add("CINT", {{"RIF", num(rif, 6)},
                 {"CRIF", num(crif, 6)},
                 {"COGNOME", cognome},
                 {"NOME", nome},
                 {"DPREVE", dpreve}});
  }
  struct Item {
    long rif;
    long idx;
    std::string tar, ope, stato;
    Date done;
    double prezzo, tariffario;
    // In the cases the price is multiplied by numero on idx 300 (3 × 40 in the list, 2 × 100 in
    // the year) and adds nothing for idx 301 with numero 0. Items at idx 1 and 4 with numero 0
    // count their price once.
    long numero = 0;
    std::string notes{};
  };
  void item(const Item& i) {
    add("CDAT", {{"RIF", num(i.rif, 6)},
                 {"IDX", num(i.idx, 3)},
                 {"COD_TAR", i.tar},
                 {"COD_OPE", i.ope},
                 {"STATO", i.stato},
                 {"DESEGUITO", i.done},
                 {"PREZZO", num(i.prezzo, 11, 2)},
                 {"TARIFFARIO", num(i.tariffario, 11, 2)},
                 {"NUMERO", num(static_cast<double>(i.numero), 2)},
                 {"ANNOTAZIO", i.notes}});
  }
  void tariff(const std::string& cod, const std::string& descr, double prezzo) {
    add("CTAR", {{"COD", cod}, {"DESCR", descr}, {"PREZZO", num(prezzo, 12, 2)}});
  }
  void invoice(long rif, const std::string& tipo, Date demiss, double importo) {
    add("CFAT", {{"RIF", num(rif, 6)},
                 {"TIPO", tipo},
                 {"DEMISS", demiss},
                 {"IMPORTO", num(importo, 11, 2)}});
  }
  void settings(const std::string& heading, int lines) {
    // MAXLINE is the page length that the print loops compare their line count with.
    add("CSETUP", {{"HDRSTP", heading}, {"MAXLINE", num(lines, 2)}});
  }

  // Runs the oracle script; its output lines.
  std::vector<std::string> oracle(const std::vector<std::string>& args) {
    // The interpreter and the source folder come from build definitions. The oracle takes the
    // report kind, the data folder and then the filter fields in order.
    std::vector<std::string> argv = {PLANZOTI_PYTHON3,
                                     std::string(PLANZOTI_SOURCE_DIR) + "/stats/oracle/stats.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = print::testing::run_tool(argv);
    EXPECT_EQ(r.status, 0) << r.output;
    return lines(r.output);
  }
  // Splits at newlines and drops a trailing carriage return. No empty line follows a final
  // newline, because the loop stops once start passes the end: "a\r\n\nb" gives "a", "" and "b".
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string l = text.substr(start, end - start);
      if (!l.empty() && l.back() == '\r') l.pop_back();
      out.push_back(l);
      start = end + 1;
    }
    return out;
  }
  std::string out_file() { return print::testing::read_file(print::stream_path()); }

  // F10 on the filter form, then the report's own questions on the device
  // menu's "OUT".
  bool list(bool notes) {
    // With notes the notes question is answered with Enter, otherwise with Esc. The oracle's last
    // argument mirrors this as S or N.
    script().key(key::F10).key(notes ? key::Enter : key::Esc).key('O');
    return STAT_PRT(false);
  }
  bool count() {
    // The count asks no notes question, only for the device.
    script().key(key::F10).key('O');
    return STAT_SIN(false);
  }
};

// Removes blanks on both sides; an all-blank field gives an empty string.
std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}
// from counts from 1, like the report's columns. A line that ends before from gives an empty
// field, and substr clips a field that runs past the end.
std::string cut(const std::string& line, int from, int width) {
  if (static_cast<int>(line.size()) < from) return {};
  return line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(width));
}
// The vertical bar byte that framed report lines begin with.
bool is_bar(char c) {
  return c == '\xB3';
}

// The detail lines of the list of operations in the oracle's form, then
// the totals of the last footer.
std::vector<std::string> list_as_oracle(const std::string& file) {
  std::vector<std::string> out;
  std::string totals;
  for (const std::string& l : Stats::lines(file)) {
    // Each footer line with "TOTALE FINITO:" overwrites the previous one, so the last page's
    // totals win. If no such line is found, the result ends with an empty string.
    if (l.find("TOTALE FINITO:") != std::string::npos) {
      totals = "TOTALS|" + trimmed(cut(l, 18, 11)) + "|" + trimmed(cut(l, 50, 11)) + "|" +
               trimmed(cut(l, 80, 11)) + "|" + trimmed(cut(l, 108, 10));
      continue;
    }
    // Detail lines are the full-width lines framed at columns 1 and 6. The two heading rows carry
    // COD and OPE at column 8.
    if (l.size() < 118 || !is_bar(l[0]) || !is_bar(l[5]) || cut(l, 8, 3) == "COD" ||
        cut(l, 8, 3) == "OPE")
      continue;
    // Trims only on the right, so a field's leading blanks stay as printed. The amount at column
    // 33 is trimmed on both sides, and the date at column 65 is taken as it is.
    const auto rt = [](std::string s) {
      s.erase(s.find_last_not_of(' ') + 1);
      return s;
    };
    out.push_back(rt(cut(l, 3, 2)) + "|" + rt(cut(l, 8, 3)) + "|" + rt(cut(l, 16, 1)) + "|" +
                  rt(cut(l, 21, 10)) + "|" + trimmed(cut(l, 33, 8)) + "|" + rt(cut(l, 44, 20)) +
                  "|" + cut(l, 65, 10) + "|" + rt(cut(l, 77, 30)) + "|" + rt(cut(l, 114, 2)));
  }
  out.push_back(totals);
  return out;
}

class ListFixture : public Stats {
 public:
  // Quote 11 names VERDI while its patient is BIANCHI. Item 11/5 is undated, item 10/6 falls in
  // 2023 outside the default window, and 11/300 is a general item with numero 3.
  void practice() {
    patient(1, "ROSSI", "MARIO");
    patient(2, "BIANCHI", "ANNA");
    quote(10, 1, "ROSSI", "MARIO", Date::from_ymd(2023, 11, 2));
    quote(11, 2, "VERDI", "ANNA", Date::from_ymd(2023, 12, 20));
    const Date d = Date::from_ymd(2024, 1, 10);
    item({10, 1, "B20", "AA", "F", d, 80, 100, 0, "nota uno"});
    item({10, 2, "A10", "AA", "S", d, 150, 100});
    item({11, 3, "A10", "BB", "N", d, 40, 0});
    item({11, 300, "C30", "BB", "F", d, 40, 40, 3, "generale"});
    item({10, 4, "C30", "AA", "F", Date::from_ymd(2024, 1, 12), 25, 25, 0});
    item({11, 5, "B20", "BB", "N", Date(), 60, 60});
    item({10, 6, "A10", "AA", "F", Date::from_ymd(2023, 6, 1), 70, 70});
  }
};

TEST_F(ListFixture, ListMatchesTheOracleWithAndWithoutUndatedItems) {
  practice();
  struct Case {
    const char* name;
    std::string flag;
    bool first_date;
    bool notes;
  };
  const Case cases[] = {{"default filter", "N", true, false},
                        {"flag S", "S", true, false},
                        {"first date cleared", "N", false, true}};
  // The filter outlives each run, so every case sets the flag and the first date itself. The
  // oracle gets the same filter, with "-" for a cleared first date.
  for (const Case& c : cases) {
    stats::run_filter().flg_nuove = c.flag;
    stats::run_filter().dalla_data = c.first_date ? Date::from_ymd(2024, 1, 1) : Date();
    EXPECT_FALSE(list(c.notes)) << c.name;
    const auto expected = oracle({"list", ".", "", "", c.first_date ? "20240101" : "-", "20240115",
                                  c.flag, c.notes ? "S" : "N"});
    EXPECT_EQ(list_as_oracle(out_file()), expected) << c.name;
  }
}

TEST_F(ListFixture, DetailLineShowsVariationOtherNameAndTotals) {
  practice();
  EXPECT_FALSE(list(false));
  const std::string file = out_file();
  const std::vector<std::string> rows = list_as_oracle(file);
  // Rows come in tariff-code order. The variation compares PREZZO with TARIFFARIO: 150 against 100
  // is a 50 % increase, 80 against 100 a 20 % discount and 40 against 0 shows 0 %. Equal prices
  // leave it blank. Quote 11's rows show the patient's name and SI.
  const std::vector<std::string> expected = {
      "AA|A10|S|10-01-2024|150|maggiorazione: 50 %|02-11-2023|ROSSI MARIO|",
      "BB|A10|N|10-01-2024|40|maggiorazione: 0 %|20-12-2023|BIANCHI ANNA|SI",
      "AA|B20|F|10-01-2024|80|sconto: 20 %|02-11-2023|ROSSI MARIO|",
      "BB|C30|F|10-01-2024|40||20-12-2023|BIANCHI ANNA|SI",
      "AA|C30|F|12-01-2024|25||02-11-2023|ROSSI MARIO|",
      // 80 + 3 x 40 + 25 (NUMERO 0 counts once) finished, 150 suspended, 40 new.
      "TOTALS|225,00|150,00|40,00|5"};
  EXPECT_EQ(rows, expected);
  // The header carries the report's tag and the filter description.
  EXPECT_NE(file.find("-- stat_prt --"), std::string::npos);
  EXPECT_NE(file.find("SVOLTE DALLA DATA:01-01-2024 ALLA  DATA:15-01-2024 INCLUDO NUOVE:N"),
            std::string::npos);
}

TEST_F(ListFixture, ControlBytesOfTableValuesNeverReachThePrinter) {
  patient(1, "ROSSI", "MARIO");
  quote(10, 1, "ROSSI", "MARIO", Date::from_ymd(2023, 11, 2));
  item({10, 1, "A10", "AA", "F", Date::from_ymd(2024, 1, 10), 80, 80, 0,
        "nota\x1b"
        "E\x0c"});
  // The escape and form-feed bytes in the notes arrive as blanks, so the note prints as "nota E ".
  EXPECT_FALSE(list(true));
  const std::string file = out_file();
  EXPECT_EQ(file.find("nota\x1b"), std::string::npos);
  EXPECT_NE(file.find("nota E "), std::string::npos);
}

// Wherever a control byte stands in a placed value, and however long the
// value, it lands as a blank; bytes from 0x20 up but 0x7F land as they are.
TEST(Place, ControlBytesLandAsBlanksWhereverTheyStand) {
  struct Case {
    std::string value, placed;
  } cases[] = {
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
      {"\x1b"
       "BCDEFGHIJ",
       " BCDEFGHIJ"},
      {"ABCDEFG\x7f"
       "IJ",
       "ABCDEFG IJ"},
      {"ABCDEFGH\x0c", "ABCDEFGH "},
      {"ABCDEFGHIJKLMNO\x1f", "ABCDEFGHIJKLMNO "},
      {std::string("AB\0D", 4), "AB D"},
      {"\x20\x7e\x80\xa0\xc4\xff"
       "ABCDEFGH",
       "\x20\x7e\x80\xa0\xc4\xff"
       "ABCDEFGH"},
      {"", ""},
  };
  // place counts columns from 1, so column 3 of ".." appends the value.
  for (const Case& c : cases) {
    std::string line = "..";
    stats::place(line, 3, c.value);
    EXPECT_EQ(line, ".." + c.placed) << c.placed;
  }
  // Inside a longer line, only as many bytes as the value holds are overwritten.
  std::string line(10, '.');
  stats::place(line, 4, "X\x01Y");
  EXPECT_EQ(line, "...X Y....");
}

TEST_F(Stats, FilterFormKeepsItsValuesBetweenReports) {
  script()
      .expect(ScreenExpect{.text = "DEL COD. OPERAZIONE:", .top = 4, .left = 5, .width = 20})
      .expect(ScreenExpect{
          .text = "ALLA  DATA ESEGUITO:  15-01-2024", .top = 7, .left = 5, .width = 32})
      .type("a1")
      .keys({key::Enter, key::Enter, key::Enter})
      .type("b")
      .key(key::Enter)
      .type("s")
      .key(key::F10);
  FLTDATA f = FLT_DATA();
  // Typed codes come back upper case in the description; the dates are the form's defaults.
  EXPECT_EQ(f.descr,
            "DEL COD TAR:A1 DEL COD OPE:B DALLA DATA:01-01-2024 ALLA  DATA:15-01-2024 "
            "INCLUDO NUOVE:S");
  // Esc leaves the next dialog with the same values.
  script()
      .expect(ScreenExpect{.text = "DEL COD. OPERAZIONE:  A1", .top = 4, .left = 5, .width = 24})
      .key(key::Esc);
  // Esc on the second form leaves the remembered filter, and so its description, unchanged.
  EXPECT_EQ(FLT_DATA().descr, f.descr);
}

TEST_F(Stats, CountMatchesTheOracleAndKeepsTheLowestNonZeroPrice) {
  tariff("A10", "Otturazione", 50);
  tariff("B20", "Estrazione", 90);
  const Date d = Date::from_ymd(2024, 1, 10);
  quote(1, 1, "", "", d);
  // Lowest becomes 0, 50, 50, 30 in turn, so a zero after the first price never stays lowest.
  // Highest is 50 and the count is 4.
  for (double p : {0.0, 50.0, 0.0, 30.0}) item({1, 1, "A10", "AA", "F", d, p, 50});
  item({1, 2, "B20", "AA", "F", Date::from_ymd(2022, 1, 1), 90, 90});  // fails the filter
  item({1, 3, "", "AA", "N", d, 15, 0});                               // the empty code
  item({1, 4, "ZZZ", "AA", "N", d, 12, 0});                            // not in the tariff list
  EXPECT_FALSE(count());
  std::vector<std::string> got;
  for (const std::string& l : lines(out_file())) {
    if (l.size() < 113 || !is_bar(l[0]) || !is_bar(l[6]) || cut(l, 3, 3) == "COD" ||
        cut(l, 3, 3) == "OPE")
      continue;
    std::string code = cut(l, 3, 3);
    code.erase(code.find_last_not_of(' ') + 1);
    // The fixed columns read here are the ones group_line writes: code at 3, list price at 63,
    // lowest at 77, highest at 91 and count at 107.
    got.push_back(code + "|" + trimmed(cut(l, 63, 11)) + "|" + trimmed(cut(l, 77, 11)) + "|" +
                  trimmed(cut(l, 91, 11)) + "|" + trimmed(cut(l, 107, 6)));
  }
  const auto expected = oracle({"count", ".", "", "", "20240101", "20240115", "N"});
  EXPECT_EQ(got, expected);
  // B20's only item fails the filter, so its line has count 0 and blank lowest and highest. The
  // empty code and ZZZ have no tariff price and print a blank list price; the empty code sorts
  // first.
  EXPECT_EQ(got, (std::vector<std::string>{"||15,00|15,00|1", "A10|50,00|30,00|50,00|4",
                                           "B20|90,00|||0", "ZZZ||12,00|12,00|1"}));
}

TEST_F(Stats, CountsAbove999PrintInFull) {
  settings("Studio Prova", 58);
  const Date d = Date::from_ymd(2024, 1, 10);
  quote(1, 1, "", "", d);
  // idx cycles through 1 to 256.
  for (int i = 0; i < 1200; ++i) item({1, i % 256 + 1, "A10", "AA", "F", d, 1, 1});
  EXPECT_FALSE(count());
  const std::string summary = out_file();
  EXPECT_NE(summary.find("Studio Prova"), std::string::npos);
  const auto group = summary.find("\xB3 A10");
  ASSERT_NE(group, std::string::npos);
  // The bar is at column 1 and the code at column 3, so 106 bytes on is column 107, where the
  // count starts.
  EXPECT_EQ(summary.substr(group + 106, 4), "1200");

  EXPECT_FALSE(list(false));
  const std::vector<std::string> rows = list_as_oracle(out_file());
  EXPECT_EQ(rows.size(), 1201u);
  EXPECT_EQ(rows.back(), "TOTALS|1.200,00|||1200");
  // 58 lines a page: 7 header lines and 51 items, then the 6 footer lines.
  const std::string file = out_file();
  // 1200 items at 51 a page fill 23 pages and leave 27 for a 24th, giving 24 form feeds.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\f'), 24);
}

TEST_F(ListFixture, EscDuringTheScanStopsAfterTheItemAndMarksThePage) {
  practice();
  // The device answer and Esc are typed ahead, so the scan reads Esc while printing its first
  // item. The final Enter answers the interruption alert.
  script().key(key::F10).key(key::Esc).type_ahead({'O', key::Esc}).key(key::Enter);
  EXPECT_TRUE(STAT_PRT(false));
  const std::string file = out_file();
  EXPECT_EQ(list_as_oracle(file).size(), 2u);  // one item and the totals
  EXPECT_NE(file.find("* STAMPA INTERROTTA *"), std::string::npos);
  EXPECT_GE(spy().screens_with("INTERRUZIONE"), 1);
}

TEST_F(ListFixture, ScreenVariantDropsTypedKeysWithABeepAndShowsTheFile) {
  practice();
  // With no item passing, the scan never reads the keys typed ahead; the test counts two 6000 Hz
  // tones among them.
  stats::run_filter().cod_tar = "XYZ";  // no items: nothing printed, nothing polled
  script().key(key::F10).key(key::Esc).type_ahead({'O', 'x', 'y'}).key(key::Esc);
  EXPECT_FALSE(STAT_PRT(true));
  int beeps = 0;
  for (const auto& t : spy().inner.tones()) beeps += t.frequency == 6000;
  EXPECT_EQ(beeps, 2);
  // The viewer opens this workstation's own file.
  EXPECT_GE(spy().screens_with("/" + print::out_file() + "─"), 1);
  EXPECT_EQ(out_file().find("STAMPA ELENCO"), std::string::npos);
}

// The annual mask's figures at the places the oracle's figures go; each
// amount fills its placeholder, so no shade is left beside it.
class Annual : public Stats {
 public:
  // Oracle lines starting with M hold one month: the suspended, finished and invoiced amount and
  // count, then the quotes, at row month + 5. January thus lands on row 6, where say_figures
  // writes m + 6 for m from 0. Every other line is an undated line, placed one row each from 22.
  void expect_mask(int year) {
    // Right-aligns to the picture's width: 13 for amounts, 4 and 3 for counts.
    const auto right = [](const std::string& s, int w) {
      return std::string(static_cast<std::size_t>(std::max(0, w - static_cast<int>(s.size()))),
                         ' ') +
             s;
    };
    for (const std::string& l : oracle({"year", ".", std::to_string(year)})) {
      std::vector<std::string> f;
      std::size_t start = 0;
      for (std::size_t bar; (bar = l.find('|', start)) != std::string::npos; start = bar + 1)
        f.push_back(l.substr(start, bar - start));
      f.push_back(l.substr(start));
      const auto at = [&](int row, int col, const std::string& text) {
        script().expect(ScreenExpect{
            .text = text, .top = row, .left = col, .width = static_cast<int>(text.size())});
      };
      if (f[0] == "M") {
        const int row = std::stoi(f[1]) + 5;
        at(row, 12, right(f[2], 13));
        at(row, 26, right(f[3], 4));
        at(row, 32, right(f[4], 13));
        at(row, 46, right(f[5], 4));
        at(row, 52, right(f[6], 13));
        at(row, 66, right(f[7], 4));
        at(row, 73, right(f[8], 4));
      } else {
        const int row = undated_row_++;
        at(row, 12, right(f[1], 13));
        at(row, 26, right(f[2], 4));
        at(row, 42, right(f[3], 3));
      }
    }
  }
  // Advanced per undated line, which puts started on row 22 and not started on row 23.
  int undated_row_ = 22;
};

TEST_F(Annual, MaskMatchesTheOracle) {
  const Date mar = Date::from_ymd(2024, 3, 4);
  quote(1, 1, "", "", mar);
  quote(2, 1, "", "", Date::from_ymd(2023, 5, 1));
  quote(3, 1, "", "", Date());
  item({1, 300, "A10", "AA", "F", mar, 100, 100, 2});  // general item: 200
  item({1, 301, "A10", "AA", "F", mar, 100, 100, 0});  // NUMERO 0: adds 0, counts 1
  item({1, 5, "A10", "AA", "S", Date::from_ymd(2024, 7, 9), 30, 30});
  item({2, 1, "A10", "AA", "F", Date::from_ymd(2023, 3, 1), 10, 10});
  item({2, 2, "A10", "AA", "F", Date(), 45, 45});  // all F: not started line
  item({3, 1, "A10", "AA", "N", Date(), 20, 20});
  item({3, 2, "A10", "AA", "S", Date(), 5, 5});  // N then S: started
  // An item of no quote between two quotes is passed over; a second quote
  // under one number counts that number's items again.
  quote(5, 1, "", "", mar);
  quote(3, 2, "", "", mar);
  item({4, 1, "A10", "AA", "F", mar, 7, 7});
  item({5, 1, "A10", "AA", "S", mar, 11, 11});
  // Invoices add as stored: 500 in March and -120 in April. The 2023 invoice is left out.
  invoice(1, "A", mar, 500);
  invoice(1, "N", Date::from_ymd(2024, 4, 2), -120);  // credit note as stored
  invoice(2, "S", Date::from_ymd(2023, 4, 2), 77);
  script().key(key::Enter);
  expect_mask(2024);
  // March finished is 200 + 0 from quote 1. Item 4/1 belongs to no quote, and item 5/1 is
  // suspended.
  script().expect(ScreenExpect{.text = "      200,00", .top = 8, .left = 33, .width = 12});
  script().expect(ScreenExpect{.text = "PREMERE", .top = 22, .left = 1, .width = 7});
  script().key(key::Enter);
  EXPECT_FALSE(STAT_TOT());
}

TEST_F(Annual, YearZeroCountsEveryInvoiceAndNoDatedItem) {
  quote(1, 1, "", "", Date::from_ymd(2024, 3, 4));
  item({1, 1, "A10", "AA", "F", Date::from_ymd(2024, 3, 4), 10, 10});
  item({1, 2, "A10", "AA", "N", Date(), 20, 20});
  invoice(1, "A", Date::from_ymd(2021, 3, 1), 10);
  invoice(1, "A", Date::from_ymd(2024, 3, 1), 15);
  // Year 0 takes the invoices of every year, 10 + 15 = 25 in March. No dated item matches year 0,
  // so only the undated item counts.
  script().type("0000").key(key::Enter);
  expect_mask(0);
  script().expect(ScreenExpect{.text = "        25,00", .top = 8, .left = 52, .width = 13});
  script().key(key::Enter);
  EXPECT_FALSE(STAT_TOT());
}

TEST_F(Annual, EscInTheYearBoxInterruptsAtOnce) {
  quote(1, 1, "", "", Date::from_ymd(2024, 3, 4));
  item({1, 1, "A10", "AA", "F", Date::from_ymd(2024, 3, 4), 10, 10});
  invoice(1, "A", Date::from_ymd(2024, 3, 1), 15);
  invoice(1, "A", Date::from_ymd(2024, 3, 2), 20);
  script().key(key::Esc).key(key::Enter);  // the year box, the alert
  // The first invoice is counted, the quotes and items are not.
  script().expect(ScreenExpect{.text = "        15,00", .top = 8, .left = 52, .width = 13});
  script().expect(ScreenExpect{.text = "░░░░", .top = 8, .left = 73, .width = 4});
  script().key(key::Enter);
  EXPECT_TRUE(STAT_TOT());
  EXPECT_GE(spy().screens_with("INTERRUZIONE"), 1);
}

}  // namespace

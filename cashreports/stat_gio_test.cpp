#include "cashreports/stat_gio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cashbook/test_support.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "tax/irpef.h"

namespace {

namespace key = platform::console::key;
using cbtest::Date;
using cbtest::num;
using cbtest::Value;
using platform::console::ScreenExpect;

class StatGio : public cbtest::CashTables {
 public:
  void SetUp() override { CashTables::SetUp(); }
  void TearDown() override { spy().finish(platform::console::console().screen()); }

  void hours(const std::string& day, int ore_1, int ore_2) {
    add("COSTI",
        {{"DATA", Date::from_key(day)}, {"ORE_1", num(ore_1, 3)}, {"ORE_2", num(ore_2, 3)}});
  }
  void bracket(int year, double da, double a, double rate, double delta = 0) {
    add("IRPEF", {{"ANNO", num(year, 4)},
                  {"DA", num(da, 12, 2)},
                  {"A", num(a, 12, 2)},
                  {"ALIQUOTA", num(rate, 5, 2)},
                  {"DELTA", num(delta, 12, 2)}});
  }
  // Brackets of the year: 23 % to 28,000, 35 % to 50,000, 43 % above.
  void brackets(int year) {
    bracket(year, 0, 28000, 23);
    bracket(year, 28000, 50000, 35);
    bracket(year, 50000, 0, 43);
  }
  // A type with its cost flags and a category of the same number.
  void cost_type(long code, const std::string& segno, const std::string& flgimpo,
                 const std::string& costo1, const std::string& costo2) {
    add("TIPI", {{"TRIF", num(code, 6)},
                 {"DESC", "COSTO " + std::to_string(code)},
                 {"SEGNO", segno},
                 {"FLGIMPO", flgimpo},
                 {"FLGCOSTO1", costo1},
                 {"FLGCOSTO2", costo2}});
    category(code, "COSTO " + std::to_string(code), code);
  }
  void cost_labels(const std::string& costo1, const std::string& costo2) {
    ASSERT_EQ(table("CSETUP").reccount().value(), 0u);
    add("CSETUP", {{"FLD_COSTO1", Value(costo1)}, {"FLD_COSTO2", Value(costo2)}});
  }

  // Types 1 to 6 and their categories 1 to 6 (TRIF = CRIF): taxable income,
  // taxable expense, excluded income, excluded expense, production,
  // discount; category 7 moves money (account G) under the income type,
  // category 8 under a transfer type 8.
  void practice() {
    type(1, "ONORARI", "E");
    type(2, "SPESE", "U");
    type(3, "RIMBORSI", "E", "N");
    type(4, "PERSONALI", "U", "N");
    type(5, "PRODUZIONE", "P");
    type(6, "SCONTI", "S");
    type(7, "VUOTO", "E");
    type(8, "GIRO", "G");
    for (long c = 1; c <= 6; ++c) category(c, "CAT " + std::to_string(c), c);
    category(7, "PRELIEVO", 1, "G");
    category(8, "GIROCONTO", 8, "G");
  }

  std::string oracle(int mode, const std::string& which) {
    return python(std::string(PLANZOTI_SOURCE_DIR) + "/cashreports/oracle/stat_gio.py " + dir() +
                  " _r001s " + std::to_string(mode) + " " + which);
  }
  // STAT's rows as dbfread reads them, in key order.
  std::string stat_rows(const std::string& fields) {
    return python(
        "-c \"import dbfread,os,sys;d=sys.argv[1];"
        "f=[n for n in os.listdir(d) if n.lower()=='_r001s.dbf'][0];"
        "rs=sorted(dbfread.DBF(os.path.join(d,f)),key=lambda r:(r['ANNO'],r['QUARTO'],r['MESE']));"
        "[print(" +
        fields + ") for r in rs]\" " + dir());
  }
  double irpef_delta(std::uint32_t recno) {
    EXPECT_TRUE(table("IRPEF").go_to(recno).ok());
    return field("IRPEF", "DELTA").as_double();
  }
};

// --- The figures against the oracle.

struct OracleCase {
  const char* what;
  std::function<void(StatGio&)> fill;
  std::optional<int> year;
  int mode;
  int alerts;  // alerts answered during the reading
  const char* rows;
  std::vector<std::string> shown;
};

const OracleCase kOracleCases[] = {
    {"MarchNovemberAndJuneHours",
     [](StatGio& t) {
       t.brackets(2024);
       t.movement("20240305", 1, 1000);
       t.movement("20240312", 2, 250.10);
       t.movement("20241120", 1, 30000);
       t.movement("20230310", 1, 99);  // another year
       t.movement("20250101", 1, 99);
       t.hours("20240610", 8, 10);
       t.hours("20240611", 6, 9);
     },
     2024,
     1,
     0,
     "ok 3\n",
     {"Mar-24", "Giu-24", "Nov-24", "RIPARTIZIONE MENSILE DEL 2024"}},
    {"QuartersWithTheirFirstMonth",
     [](StatGio& t) {
       t.brackets(2024);
       t.hours("20240401", 5, 5);  // a quarter opened by hours
       t.movement("20240205", 1, 100);
       t.movement("20240110", 1, 100);
       t.movement("20240815", 2, 40);
       t.movement("20241231", 5, 700);
       t.movement("20241230", 6, 70);
     },
     2024,
     2,
     0,
     "ok 4\n",
     {"I  -24", "II -24", "III-24", "IV -24"}},
    {"AllYearsTheCumulationRestarts",
     [](StatGio& t) {
       t.brackets(2023);
       t.brackets(2024);
       t.movement("20231110", 1, 40000);
       t.movement("20231210", 1, 20000);
       t.movement("20240110", 1, 10000);
       t.movement("20240210", 3, 500);
       t.movement("20240211", 4, 300);
     },
     std::nullopt,
     1,
     0,
     "ok 4\n",
     {"RIPARTIZIONE MENSILE TUTTI GLI ANNI", "Nov-23", "Feb-24"}},
    {"NegativeCumulationIsNotTaxed",
     [](StatGio& t) {
       t.brackets(2024);
       t.movement("20240110", 2, 5000);
       t.movement("20240210", 1, 3000);
       t.movement("20240310", 1, 10000);
     },
     2024,
     1,
     0,
     "ok 3\n",
     {}},
    {"TransferUnderIncomeAlertsAndAddsNothing",
     [](StatGio& t) {
       t.brackets(2024);
       t.movement("20240110", 7, 999);
       t.movement("20240111", 8, 555);  // a transfer type: silently nothing
       t.movement("20240112", 1, 100);
     },
     2024,
     1,
     1,
     "ok 1\n",
     {"Flag tipo:E Flagimpo:S"}},
    {"CostTypes",
     [](StatGio& t) {
       t.brackets(2024);
       t.cost_type(9, "U", "S", "S", "N");
       t.cost_type(10, "U", "N", "N", "S");  // excluded: no cost 2
       t.cost_type(11, "E", "S", "S", "S");  // income: no cost
       t.movement("20240110", 9, 300);
       t.movement("20240111", 10, 200);
       t.movement("20240111", 11, 50);
       t.movement("20240112", 1, 1000);
       t.hours("20240115", 8, 10);
     },
     2024,
     1,
     0,
     "ok 1\n",
     {}},
    {"StaleDeltasAndAnOpenTopBracket",
     [](StatGio& t) {
       // The DELTAs of an earlier estimate, before the first bracket's
       // rate went from 20 to 23 and the top bracket was opened.
       t.bracket(2024, 0, 28000, 23, 0);
       t.bracket(2024, 28000, 50000, 35, 5600);
       t.bracket(2024, 50000, 0, 43, 0);
       t.movement("20240110", 1, 60000);
     },
     2024,
     1,
     0,
     "ok 1\n",
     {}},
};

void PrintTo(const OracleCase& c, std::ostream* os) {
  *os << c.what;
}

class StatGioOracle : public StatGio, public ::testing::WithParamInterface<OracleCase> {};

TEST_P(StatGioOracle, FiguresMatchTheOracle) {
  const OracleCase& c = GetParam();
  practice();
  c.fill(*this);
  for (int i = 0; i < c.alerts; ++i) script().key(key::Enter);
  script().key(key::Esc);
  EXPECT_TRUE(STAT_GIO(c.year, c.mode));
  EXPECT_EQ(oracle(c.mode, c.year ? std::to_string(*c.year) : "all"), c.rows);
  for (const std::string& s : c.shown) EXPECT_GT(spy().screens_with(s), 0) << s;
}

INSTANTIATE_TEST_SUITE_P(Cases, StatGioOracle, ::testing::ValuesIn(kOracleCases),
                         [](const auto& info) { return std::string(info.param.what); });

// A few figures pinned by hand, so the oracle is not the only judge.
TEST_F(StatGio, FiguresByHand) {
  practice();
  brackets(2024);
  cost_type(9, "U", "S", "S", "N");
  movement("20240110", 9, 5000);
  movement("20240210", 1, 3000);
  movement("20240310", 1, 40000);
  movement("20240311", 3, 10);
  movement("20240312", 5, 20);
  hours("20240301", 7, 9);
  script().key(key::Esc);
  EXPECT_TRUE(STAT_GIO(2024, 1));
  // Running taxable -5000, -2000, 38000: the third taxed at 6440 + 3500.
  EXPECT_EQ(stat_rows("r['MESE'],r['IMPON'],r['IMPONPROGR'],r['IRPEF_R'],r['P_IRPEF_R'],"
                      "r['P_IRPEF_M'],r['COSTO1'],r['CONTA'],r['ORE_1']"),
            "1 -5000.0 -5000.0 0.0 0 0 5000.0 1 0\n"
            "2 3000.0 -2000.0 0.0 0 0 0.0 1 0\n"
            "3 40000.0 38000.0 9940.0 35 26 0.0 3 7\n");
}

// The first bracket's stored DELTA is brought up to date before the tax.
TEST_F(StatGio, BracketsAreCheckedBeforeTheTax) {
  practice();
  bracket(2024, 0, 28000, 23, 0);
  const std::uint32_t second = [&] {
    bracket(2024, 28000, 0, 35, 5600);
    return table("IRPEF").recno();
  }();
  movement("20240110", 1, 30000);
  script().key(key::Esc);
  EXPECT_TRUE(STAT_GIO(2024, 1));
  EXPECT_DOUBLE_EQ(irpef_delta(second), 6440);
  EXPECT_EQ(stat_rows("r['IRPEF_R']"), "7140.0\n");
}

// A year whose brackets fail the check: its alert, then rows without tax.
TEST_F(StatGio, FailedCheckGivesNoTax) {
  practice();
  bracket(2024, 0, 10000, -5);
  bracket(2024, 10000, 0, 30);
  movement("20240110", 1, 30000);
  script().key(key::Enter).key(key::Esc);
  EXPECT_TRUE(STAT_GIO(2024, 1));
  EXPECT_GT(spy().screens_with("ERRORE nella tabella irpef per ANNO:"), 0);
  EXPECT_EQ(stat_rows("r['IMPONPROGR'],r['IRPEF_R'],r['P_IRPEF_R'],r['P_IRPEF_M']"),
            "30000.0 0.0 0 0\n");
}

// --- The windows.

TEST_F(StatGio, ReadingWindowAndTheBrowse) {
  practice();
  brackets(2024);
  cost_labels("DENTISTA", "STUDIO\x07");
  cost_type(9, "U", "S", "S", "S");
  movement("20240110", 1, 10000);
  movement("20240115", 9, 4500);
  movement("20240420", 1, 2000);
  hours("20240502", 10, 12);
  hours("20240117", 20, 30);
  script()
      // January in colour pair 7/8 (R/W), the others in 1/2 (N/W).
      .expect(ScreenExpect{.text = R"(
I  -24
II -24)",
                           .colors = R"(
rrrrrr
nnnnnn)",
                           .legend = {{'r', "R/W"}, {'n', "N/W"}},
                           .top = 7,
                           .left = 5,
                           .width = 6});
  // Through every column to the last one.
  for (int i = 0; i < 16; ++i) script().key(key::Right);
  script().key(key::Esc);
  EXPECT_TRUE(STAT_GIO(2024, 2));
  for (const char* s : {"CONTROLLO GIORNALIERO 2024", "Esc=interrompe",
                        "RIPARTIZIONE MENSILE DEL 2024", "DENTISTA", "STUDIO "})
    EXPECT_GT(spy().screens_with(s), 0) << s;
  EXPECT_EQ(spy().screens_with("STUDIO•"), 0);
  // Footings: the totals, the ratio of expenses to income, the cost per
  // hour of the hours worked.
  for (const char* s : {"12.000,00", "4.500,00", "7.500,00", "  0,38", "150,00", "    30"})
    EXPECT_GT(spy().screens_with(s), 0) << s;
}

TEST_F(StatGio, AnnomeseLabels) {
  const struct {
    int year, quarter, month, mode;
    const char* want;
  } cases[] = {
      {2024, 1, 3, 1, "Mar-24"},  {2005, 4, 11, 1, "Nov-05"},   {2000, 1, 1, 1, "Gen-00"},
      {2024, 1, 1, 2, "I  -24"},  {2024, 2, 5, 2, "II -24"},    {2024, 3, 9, 2, "III-24"},
      {2024, 4, 12, 2, "IV -24"}, {2024, 0, 0, 2, "\?\?\?-24"}, {2024, 5, 1, 2, "\?\?\?-24"}};
  for (const auto& c : cases) {
    add("STAT",
        {{"ANNO", num(c.year, 4)}, {"QUARTO", num(c.quarter, 1)}, {"MESE", num(c.month, 2)}});
    EXPECT_EQ(ANNOMESE(c.mode), c.want) << c.year << " " << c.quarter << " " << c.month;
  }
}

// Run twice, the figures do not double: STAT is emptied first.
TEST_F(StatGio, RunAgainStartsFromAnEmptyTable) {
  practice();
  movement("20240110", 1, 100);
  script().key(key::Esc).key(key::Esc);
  EXPECT_TRUE(STAT_GIO(2024, 1));
  EXPECT_TRUE(STAT_GIO(2024, 1));
  EXPECT_EQ(stat_rows("r['ENTRATE'],r['CONTA']"), "100.0 1\n");
}

// MOVI and COSTI are back on their records and orders.
TEST_F(StatGio, TablesArePutBack) {
  practice();
  movement("20240110", 1, 100);
  const std::uint32_t second = movement("20240105", 1, 100);
  hours("20240110", 1, 1);
  ASSERT_TRUE(table("MOVI").set_order(2).ok());
  stand_on("MOVI", second);
  at_end("COSTI");
  script().key(key::Esc);
  EXPECT_TRUE(STAT_GIO(std::nullopt, 1));
  EXPECT_EQ(table("MOVI").recno(), second);
  EXPECT_EQ(table("MOVI").order(), 2);
  EXPECT_TRUE(table("COSTI").eof());
}

// Esc during the reading: the movements read so far are shown, the rest
// and the hours are not read.
TEST_F(StatGio, EscMidReadingShowsWhatWasRead) {
  practice();
  movement("20240110", 1, 100);
  movement("20240120", 7, 5);  // its alert is where Esc is pressed
  movement("20240205", 1, 200);
  hours("20240110", 8, 8);
  script()
      .wait_ms(100)
      .type_ahead({key::Enter, key::Esc})
      .key(key::Enter)  // the interruption's alert
      .key(key::Esc);
  EXPECT_TRUE(STAT_GIO(2024, 1));
  EXPECT_GT(spy().screens_with("INTERRUZIONE"), 0);
  EXPECT_GT(spy().screens_with("│Movimenti:20-01-2024"), 0);
  EXPECT_GT(spy().screens_with("Gen-24"), 0);
  EXPECT_EQ(stat_rows("r['MESE'],r['ENTRATE'],r['CONTA'],r['ORE_1']"), "1 100.0 2 0\n");
}

// Nothing to read: an empty browse with blank amount footings, and no
// estimate made.
TEST_F(StatGio, EmptyCashBookShowsAnEmptyBrowse) {
  practice();
  brackets(2024);
  IRPEFSET(platform::core::Money::from_cents(100000), {}, {}, 2024);
  script()
      .expect(ScreenExpect{
          .text = "│                                                                   │",
          .top = 21,
          .left = 4})
      .key(key::Esc);
  EXPECT_TRUE(STAT_GIO(std::nullopt, 1));
  EXPECT_GT(spy().screens_with("RIPARTIZIONE MENSILE TUTTI GLI ANNI"), 0);
  EXPECT_EQ(stat_rows("r['ANNO']"), "");
  EXPECT_EQ(IRPEF(6).as_double(), 1000) << "the last estimate stays";
}

TEST_F(StatGio, NotActiveWithoutTheCashBook) {
  std::filesystem::remove(path("movi.dbf"));
  script().key(key::Enter);
  EXPECT_FALSE(STAT_GIO(2024, 1));
  EXPECT_GT(spy().screens_with("NON ATTIVA"), 0);
}

}  // namespace

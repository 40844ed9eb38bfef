#include "cashreports/percent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cashbook/test_support.h"
#include "lib/db/test_peer.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/screen.h"
#include "tax/irpef.h"

namespace {

namespace key = platform::console::key;
using cbtest::Date;
using cbtest::num;
using cbtest::Value;
using platform::console::Tone;

const Tone kBeep{6000, 1};

class Percent : public cbtest::CashTables {
 public:
  void SetUp() override {
    CashTables::SetUp();
    SETDEV("OUT");
  }
  void TearDown() override {
    finish_screens();
    print::discard();
  }

  // A movement paid on `pag` ("" not paid).
  std::uint32_t paid(const std::string& pag, long crif, double importo, double iva = 0) {
    dmtest::Fields f{{"DATA", Date::from_key(pag.empty() ? "20240110" : pag)},
                     {"CRIF", num(crif, 6)},
                     {"IMPORTO", num(importo, 12, 2)},
                     {"IVA", num(iva, 12, 2)},
                     {"DESCRIZION", "MOV " + std::to_string(crif)}};
    if (!pag.empty()) f.push_back({"DATA_PAG", Date::from_key(pag)});
    return add("MOVI", f);
  }
  void set_setting(const char* name, const Value& v) {
    platform::dbf::WorkArea& a = table("CSETUP");
    if (a.eof()) {
      ASSERT_TRUE(a.go_top().ok());
    }
    if (a.eof()) {
      add("CSETUP", {{name, v}});
      return;
    }
    ASSERT_TRUE(a.put(name, v).ok());
    ASSERT_TRUE(a.commit().ok());
  }
  std::string oracle(const std::string& kind, int year) {
    return python(std::string(PLANZOTI_SOURCE_DIR) + "/cashreports/oracle/percent.py " + dir() +
                  " " + kind + " " + std::to_string(year));
  }
  // The rows of this workstation's DUMMY table as dbfread reads them.
  std::string dummy_rows(const std::string& fields) {
    return python(
        "-c \"import dbfread,os,sys;d=sys.argv[1];"
        "f=[n for n in os.listdir(d) if n.lower()=='_r001d.dbf'][0];"
        "[print(" +
        fields + ") for r in dbfread.DBF(os.path.join(d,f))]\" " + dir());
  }
  std::string printed() { return print::testing::read_file(print::stream_path()); }
  double stored(const char* alias, std::uint32_t recno, const char* f) {
    EXPECT_TRUE(table(alias).go_to(recno).ok());
    return field(alias, f).as_double();
  }

  // Two taxable income types (3000 and 1000 paid in 2024, the first over two
  // categories), an excluded one, an expense type with a credit note stored
  // negative, an unpaid movement, and payments from 2019 to 2024.
  void practice() {
    type(1, "ONORARI", "E");
    type(2, "ALTRE ENTRATE", "E");
    type(3, "GIROCONTI", "E", "N");
    type(4, "SPESE", "U");
    category(10, "VISITE", 1);
    category(14, "IMPIANTI", 1);
    category(11, "RIMBORSI", 2);
    category(12, "ESCLUSE", 3);
    category(13, "MATERIALI", 4);
    paid("20240115", 10, 2000);
    paid("20240320", 14, 1000);
    paid("20240601", 11, 1000);
    paid("", 10, 500);
    paid("20190301", 11, 200.50);
    paid("20240201", 12, 700);
    paid("20240401", 13, 400.10);
    paid("20240402", 13, -50.05);
    paid("20231231", 13, 99.99);
  }
};

// --- The years divisor.

TEST_F(Percent, YearsDivisorSpansThePaymentYears) {
  EXPECT_EQ(CALCOLA(), 1) << "no movements";
  paid("", 10, 1);
  EXPECT_EQ(CALCOLA(), 1) << "none paid";
  paid("20220505", 10, 1);
  EXPECT_EQ(CALCOLA(), 1) << "one year";
  paid("20190101", 10, 1);
  paid("20241231", 10, 1);
  // MOVI stays on its record and order.
  ASSERT_TRUE(ws().select("MOVI"));
  ASSERT_TRUE(table("MOVI").set_order(1).ok());
  ASSERT_TRUE(table("MOVI").go_to(2).ok());
  EXPECT_EQ(CALCOLA(), 6);
  EXPECT_EQ(table("MOVI").recno(), 2u);
  EXPECT_EQ(table("MOVI").order(), 1);
}

TEST(Share, RoundsHalfAwayFromZeroToOneDecimal) {
  struct Case {
    std::int64_t part, whole;
    double want;
  } cases[] = {{300000, 400000, 75.0},
               {100000, 400000, 25.0},
               {1, 3, 33.3},
               {2, 3, 66.7},
               {1, 0, 0},
               {-1, 16, -6.3},
               {1, 16, 6.3},
               {-5005, 35005, -14.3},
               {35005, -5005, -699.4},
               {0, 5, 0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(cashreports::share(c.part, c.whole), c.want) << c.part << "/" << c.whole;
}

// --- The computations against the oracle.

TEST_F(Percent, TypesMatchTheOracle) {
  practice();
  script().key(key::Esc);
  EXPECT_TRUE(PERCENT(2024));
  EXPECT_GT(spy().screens_with("PERCENTUALI DI RIPARTIZIONE PER DATA PAGAMENTO"), 0);
  EXPECT_EQ(oracle("tipi", 2024), "ok 4 6\n");
  EXPECT_DOUBLE_EQ(stored("TIPI", 1, "PERC_A"), 75.0);
  EXPECT_DOUBLE_EQ(stored("TIPI", 2, "PERC_A"), 25.0);
  EXPECT_DOUBLE_EQ(stored("TIPI", 3, "PERC_A"), 0);
  EXPECT_DOUBLE_EQ(stored("TIPI", 1, "IMPO_T"), 3500);
  EXPECT_DOUBLE_EQ(stored("TIPI", 1, "IMPO_A"), 3000);
  EXPECT_GT(spy().screens_with("ANNI: 6,00"), 0);
  EXPECT_GT(spy().screens_with("TOTALE ENTRATE ANNO:2024"), 0);
  EXPECT_GT(spy().screens_with("F6=Stampa"), 0);
  EXPECT_GT(spy().screens_with("CtrlF1=Voci"), 0);
}

TEST_F(Percent, CategoriesMatchTheOracleAndBeep) {
  practice();
  script().key(key::Esc);
  EXPECT_TRUE(SUBPERC(2024));
  EXPECT_GT(spy().screens_with("PERCENTUALI DI RIPARTIZIONE PER CATEGORIA"), 0);
  EXPECT_EQ(oracle("cate", 2024), "ok 5 6\n");
  EXPECT_EQ(tones(), std::vector<Tone>{kBeep});
}

TEST_F(Percent, WithoutYearTheReferenceYearIsUsed) {
  practice();
  SETANNO(2019);
  script().key(key::Esc);
  EXPECT_TRUE(PERCENT());
  EXPECT_EQ(oracle("tipi", 2019), "ok 4 6\n");
  EXPECT_DOUBLE_EQ(stored("TIPI", 2, "PERC_A"), 100.0);
  SETANNO(Date::today().year());
}

// Another workstation holding a row of the table: the alert, nothing
// written, the stored figures shown.
TEST_F(Percent, LockHeldElsewhereLeavesTheFiguresAlone) {
  practice();
  const std::uint32_t old = add("TIPI", {{"TRIF", num(5, 6)},
                                         {"DESC", "VECCHIO"},
                                         {"SEGNO", "E"},
                                         {"FLGIMPO", "N"},
                                         {"IMPO_A", num(123.45, 14, 2)}});
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("tipi.dbf") + " TIPI 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 2"), "ok");
  // The lock is tried for a second before the refusal; a key pressed at
  // the end of that second would only end the last wait, so the alert's
  // key comes later.
  script().wait_ms(1500).key(key::Enter).key(key::Esc);
  EXPECT_TRUE(PERCENT(2024));
  EXPECT_GT(spy().screens_with("INTERRUZIONE: nessun utente deve utilizzare il programma"), 0);
  EXPECT_GT(spy().screens_with("123,45"), 0);
  EXPECT_DOUBLE_EQ(stored("TIPI", old, "IMPO_A"), 123.45);
  EXPECT_DOUBLE_EQ(stored("TIPI", 1, "IMPO_A"), 0);
  EXPECT_DOUBLE_EQ(stored("TIPI", 2, "IMPO_A"), 0);
}

// The refusal on categories still beeps before the browse.
TEST_F(Percent, CategoryLockRefusedStillBeeps) {
  practice();
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cate.dbf") + " CATE 0"), "ok");
  ASSERT_EQ(peer.ask("flock"), "ok");
  script().wait_ms(1500).key(key::Enter).key(key::Esc);
  EXPECT_TRUE(SUBPERC(2024));
  EXPECT_GT(spy().screens_with("INTERRUZIONE: nessun utente"), 0);
  EXPECT_EQ(tones().back(), kBeep);
  EXPECT_DOUBLE_EQ(stored("CATE", 1, "IMPO_A"), 0);
}

TEST_F(Percent, NotActiveWithoutTheCashBook) {
  std::filesystem::remove(path("movi.dbf"));
  // The tables stay open; only the switch file is looked at.
  script().key(key::Enter).key(key::Enter);
  EXPECT_FALSE(PERCENT(2024));
  EXPECT_FALSE(SUBPERC(2024));
  EXPECT_EQ(spy().screens_with("NON ATTIVA"), 2);
}

// --- The print.

TEST_F(Percent, PrintOfTypesPagesAndTotals) {
  // Sixty income types, one holding ESC in its description; no expense
  // type, so the expense totals keep their placeholders.
  for (int i = 1; i <= 60; ++i) {
    type(i, i == 7 ? "CON\x1b(s3BESC" : "TIPO " + std::to_string(i), "E", i % 2 ? "S" : "N");
    category(i, "C", i);
    paid("20240301", i, 100 * i);
  }
  script().key(key::F6).key('O').key(key::Esc);
  EXPECT_TRUE(PERCENT(2024));
  const std::string file = printed();
  EXPECT_EQ(file.find("\x1b(s3B"), std::string::npos);
  EXPECT_NE(file.find("CON (s3BESC"), std::string::npos);
  EXPECT_NE(file.find("\x1b(10U\x1b(s0T"), std::string::npos);
  // Two pages: 57 lines (six of header) then the four footer lines.
  std::vector<std::string> lines;
  std::size_t from = file.find('\xDA');
  ASSERT_NE(from, std::string::npos);
  for (std::size_t at; (at = file.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(file.substr(from, at - from));
  ASSERT_GE(lines.size(), 61u);
  EXPECT_EQ(lines[0].size(), 103u);
  EXPECT_NE(lines[1].find("TABELLA TIPI (in base a data pagamento)"), std::string::npos);
  EXPECT_EQ(lines[1].substr(72, 11), "- percent -");
  EXPECT_EQ(lines[1].substr(89, 12), "PAGINA:    1");
  EXPECT_EQ(lines[3].substr(46, 17), "***** 2024 ******");
  // The first body row: code, description, year share of its income.
  const std::string& row = lines[6];
  EXPECT_EQ(row.size(), 103u);
  EXPECT_EQ(row.substr(1, 3), "  1");
  EXPECT_EQ(row.substr(5, 6), "TIPO 1");
  EXPECT_EQ(row.substr(52, 11), "     100,00");
  EXPECT_EQ(row[85], 'E');
  EXPECT_EQ(row[91], 'S');
  for (int col : {1, 5, 46, 64, 83, 103}) EXPECT_EQ(row[col - 1], '\xB3') << col;
  // The page footer holds the sums of the included rows printed so far:
  // the odd types 1 to 51 paid 100 x code each.
  const std::string& income = lines[58];
  EXPECT_NE(income.find("TOTALE ENTRATE IMPONIBILI"), std::string::npos);
  EXPECT_EQ(income.substr(6, 9), "ANNI:  1 ");
  EXPECT_EQ(income.substr(52, 11), "  67.600,00");
  EXPECT_EQ(lines[59].substr(52, 11), "\xB0\xB0\xB0.\xB0\xB0\xB0.\xB0\xB0\xB0");
  EXPECT_NE(file.find("PAGINA:    2"), std::string::npos);
}

// The printed shares read as the browse shows them: one decimal after a
// comma, 100 whole. Each type has one category, so both tables print alike.
TEST_F(Percent, PrintedSharesReadAsTheBrowseShowsThem) {
  const struct {
    long code;
    const char* sign;
    double amount;
    const char* share;
  } rows[] = {{1, "E", 687, " 68,7"},
              {2, "E", 204, " 20,4"},
              {3, "E", 109, " 10,9"},
              {4, "U", 100, "100,0"}};
  for (const auto& r : rows) {
    type(r.code, "TIPO " + std::to_string(r.code), r.sign);
    category(r.code, "CAT " + std::to_string(r.code), r.code);
    paid("20240301", r.code, r.amount);
  }
  for (const bool categories : {false, true}) {
    SCOPED_TRACE(categories ? "categories" : "types");
    print::discard();
    script().key(key::F6).key('O').key(key::Esc);
    EXPECT_TRUE(categories ? SUBPERC(2024) : PERCENT(2024));
    std::vector<std::string> lines;
    const std::string file = printed();
    std::size_t from = file.find('\xDA');
    ASSERT_NE(from, std::string::npos);
    for (std::size_t at; (at = file.find("\r\n", from)) != std::string::npos; from = at + 2)
      lines.push_back(file.substr(from, at - from));
    ASSERT_GE(lines.size(), 10u);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      const std::string& row = lines[6 + i];
      EXPECT_EQ(row.substr(46, 6), std::string(rows[i].share) + " ") << row;  // the year
      EXPECT_EQ(row.substr(65, 6), std::string(rows[i].share) + " ") << row;  // all years
    }
  }
}

TEST_F(Percent, PrintOfAnEmptyTableWarnsAndPrintsNothing) {
  script().key(key::F6).key(key::Enter).key(key::Esc);
  EXPECT_TRUE(SUBPERC(2024));
  EXPECT_GT(spy().screens_with("OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE"), 0);
  EXPECT_FALSE(print::testing::out_listing());
}

// --- The drill-down.

TEST_F(Percent, DrillDownOnATypeListsItsCategoriesMovements) {
  practice();
  paid("20250101", 10, 7);  // the next year: not listed
  set_setting("DISPALL", Value("S"));
  script().key(key::Esc);
  EXPECT_TRUE(DUMMY(2024, 1, 2));
  EXPECT_GT(spy().screens_with("-ONORARI"), 0);
  const std::string rows = dummy_rows("r['DATA_PAG'], r['IMPORTO']");
  EXPECT_EQ(rows, "2024-01-15 2000.0\n2024-03-20 1000.0\n");
}

TEST_F(Percent, DrillDownOnACategoryAndNarrowFields) {
  practice();
  paid("20240701", 13, 12000000.00, 1000000);
  set_setting("DISPALL", Value("N"));
  script().key(key::Esc);
  EXPECT_TRUE(DUMMY(2024, 13, 1));
  EXPECT_GT(spy().screens_with("-MATERIALI"), 0);
  EXPECT_EQ(spy().screens_with("IMPORTO FUORI CAMPO"), 0) << "off screen";
  const std::string rows = dummy_rows("r['IMPORTO'], r['IVA'], r['MSG']");
  EXPECT_EQ(rows, "400.1 0.0 \n-50.05 0.0 \n0.0 0.0 IMPORTO FUORI CAMPO\n");
}

// Ctrl+F1 on a category row opens its listing; on the empty row of an
// empty table it only sounds the refusal.
TEST_F(Percent, CtrlF1OpensTheRowsListing) {
  practice();
  script().key(key::CtrlF1).key(key::Esc).key(key::Esc);
  EXPECT_TRUE(SUBPERC(2024));
  EXPECT_GT(spy().screens_with("-VISITE"), 0);
}

TEST_F(Percent, CtrlF1OnTheEmptyRowOnlyRefuses) {
  script().key(key::CtrlF1).key(key::Esc);
  EXPECT_TRUE(PERCENT(2024));
  EXPECT_EQ(tones(), std::vector<Tone>{kRefused});
  EXPECT_EQ(spy().screens_with("ATTENDERE: elaborazione"), 0);
}

}  // namespace

/*
 * Tests for the cash book's shared functions, in three groups. The operation codes are checked
 * against an external script, and the balance columns and the number formats are checked by hand.
 * The lookups, the account flag, the per-day sums and the day row run on the CashTables fixture,
 * which builds the tables with its type, category and movement helpers. The day figures are also
 * checked against a second reader of movements written by a script.
 */
#include "cashbook/codes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cashbook/test_support.h"
#include "lib/db/db.h"

namespace {

using cbtest::Date;
using cbtest::Value;
using platform::core::Money;

// --- Operation codes against the rule table: each flag with each sign.

// Every flag with every sign against a rendition of the rule table.
TEST(Operation, EveryFlagWithEverySign) {
  // Lower case, blank, empty and unknown flags and signs are in the list so that upper-casing and
  // the 0 case are covered as well.
  const std::vector<std::string> flags = {"B", "C", "1", "2", "G", " ", "", "b", "c", "x"};
  const std::vector<std::string> signs = {"E", "U", "G", "P", "S", " ", "", "e", "u"};
  std::string args, mine;
  for (const auto& f : flags)
    for (const auto& s : signs) {
      // Each pair becomes one quoted argument "flag,sign", and the script prints one line per pair
      // in the same format as the lines below.
      args += " '" + f + "," + s + "'";
      // Each line reads "flag,sign code name", so a single differing pair shows up in the string
      // comparison.
      mine += f + "," + s + " " + std::to_string(OPERAZIONE(f, s)) + " " + DOPERAZIONE(f, s) + "\n";
    }
  EXPECT_EQ(mine, dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                              "/cashbook/oracle/operation.py" + args));
  // The cases a reader might doubt, spelled out.
  EXPECT_EQ(OPERAZIONE("b", "e"), 3);
  // The transfer flags 1 and 2 keep their codes here even with the signs U and G.
  EXPECT_EQ(OPERAZIONE("1", "U"), 1);
  EXPECT_EQ(OPERAZIONE("2", "G"), 2);
  // A bank flag with the transfer sign G is none of the operations.
  EXPECT_EQ(OPERAZIONE("B", "G"), 0);
  EXPECT_EQ(OPERAZIONE("G", "G"), 0);
  EXPECT_EQ(OPERAZIONE("", "E"), 0);
}

// --- Balance columns.

TEST(Balance, EachOperationFillsItsColumns) {
  // The columns hold the expected cents in each column after one add of 100 cents with `code`.
  struct Case {
    int code;
    long bank_in, cash_in, cash_out, bank_out;
  };
  // A bank-to-cash transfer (1) fills cash_in and bank_out, cash-to-bank (2) fills bank_in and
  // cash_out, and 0 touches nothing.
  const Case cases[] = {{3, 100, 0, 0, 0}, {4, 0, 100, 0, 0},   {5, 0, 0, 0, 100},
                        {6, 0, 0, 100, 0}, {1, 0, 100, 0, 100}, {2, 100, 0, 100, 0},
                        {0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    BalanceColumns b;
    b.add(c.code, Money::from_cents(100));
    EXPECT_EQ(b.bank_in.cents(), c.bank_in) << c.code;
    EXPECT_EQ(b.cash_in.cents(), c.cash_in) << c.code;
    EXPECT_EQ(b.cash_out.cents(), c.cash_out) << c.code;
    EXPECT_EQ(b.bank_out.cents(), c.bank_out) << c.code;
  }
}

// Worked example: after codes 3 and 6, bank is 50000 and cash is -1234, a sum of 48766. Code 1 of
// 20000 gives 30000 and 18766, and code 2 of 777 gives 30777 and 17989. The sum is still 48766.
TEST(Balance, TransfersLeaveTheSumOfBothBalances) {
  BalanceColumns b;
  b.add(3, Money::from_cents(50000));
  b.add(6, Money::from_cents(1234));
  const Money before = b.bank() + b.cash();
  b.add(1, Money::from_cents(20000));
  b.add(2, Money::from_cents(777));
  EXPECT_EQ((b.bank() + b.cash()).cents(), before.cents());
  EXPECT_EQ(b.bank().cents(), 50000 - 20000 + 777);
  EXPECT_EQ(b.cash().cents(), -1234 + 20000 - 777);
}

// --- Number formats.

TEST(Formats, StatisticsPictures) {
  // Zero gives blanks of the full width. Otherwise the number is right-aligned, with a dot for
  // thousands and a comma for decimals.
  EXPECT_EQ(DNUM(0), std::string(14, ' '));
  EXPECT_EQ(DNUM(1234.5), "      1.234,50");
  EXPECT_EQ(DNUM(-1234.5), "     -1.234,50");
  // Nine integer digits fill all 14 characters.
  EXPECT_EQ(DNUM(123456789.12), "123.456.789,12");
  EXPECT_EQ(DPER(0), "      ");
  EXPECT_EQ(DPER(12.5), " 12,50");
  EXPECT_EQ(DPER(-1.25), " -1,25");
}

// --- Lookups.

class Lookups : public cbtest::CashTables {};

TEST_F(Lookups, TypeAndCategoryByCode) {
  // The helpers take the code, the description and then the sign and taxable flag for a type, or
  // the type code and account flag for a category.
  type(2, "INCASSI", "E", "S");
  category(7, "VISITE", 2, "B");
  // The description is padded to its 20-character width.
  EXPECT_EQ(DTIPI(2).desc, "INCASSI             ");
  EXPECT_EQ(DTIPI(2, 2).as_text(), "E");
  EXPECT_EQ(DTIPI(2, 3).as_text(), "S");
  EXPECT_EQ(DCATE(7).trif, 2);
  EXPECT_EQ(DCATE(7, 3).as_text(), "B");
  // Element 0 gives the whole record as an array of kElements values.
  EXPECT_EQ(DCATE(7, 0).as_array().size(), 3u);
  EXPECT_EQ(DTIPI(2, 0).as_array().size(), 5u);
}

TEST_F(Lookups, MissingCodesGiveBlankValues) {
  type(2, "INCASSI", "E", "S");
  category(7, "VISITE", 2, "B");
  // Code 0, a code between existing ones and a code far past them all give the blank record.
  for (long missing : {0L, 3L, 999L}) {
    const TypeRecord t = DTIPI(missing);
    EXPECT_EQ(t.desc, std::string(20, ' '));
    EXPECT_EQ(t.segno, " ");
    EXPECT_EQ(t.flgimpo, " ");
    const CategoryRecord c = DCATE(missing);
    EXPECT_EQ(c.desc, std::string(40, ' '));
    EXPECT_EQ(c.trif, 0);
    EXPECT_EQ(c.flg_cb, " ");
  }
  // A movement whose category is missing has no operation.
  EXPECT_EQ(OPERAZIONE(DCATE(12).flg_cb, DTIPI(DCATE(12).trif, 2).as_text()), 0);
}

// The looked-into table keeps its record, order and end-of-file position;
// the caller's area stays selected.
TEST_F(Lookups, GiveTheTablesBackAsTheyStood) {
  const auto t1 = type(1, "A", "E");
  type(2, "B", "U");
  const auto c1 = category(5, "X", 1, "B");
  category(6, "Y", 2, "C");
  const auto m1 = movement("20240305", 5, 10);
  movement("20240305", 6, 20);
  // A non-default order on CATE shows whether a lookup leaves the order changed.
  ASSERT_TRUE(table("CATE").set_order(2).ok());
  struct Where {
    const char* alias;
    std::uint32_t recno;  // 0: end of file
  };
  // Each table is tried both on a record and at end of file.
  for (const Where w : {Where{"TIPI", t1}, Where{"TIPI", 0}, Where{"CATE", c1}, Where{"CATE", 0},
                        Where{"MOVI", m1}, Where{"MOVI", 0}}) {
    ASSERT_TRUE(table(w.alias).go_to(w.recno).ok());
    const int order = table(w.alias).order();
    // Selecting another area shows whether the lookups give back the caller's selection.
    ASSERT_TRUE(ws().select("CCLI"));
    DTIPI(2);
    DTIPI(9);
    DCATE(6);
    DCATE(9);
    CNTMOVI(Date::from_key("20240305"));
    CNTMOVI(Date::from_key("20240306"));
    TOTALE(Date::from_key("20240305"), "E", "S");
    // m1 + 1 is the second movement, so this moves MOVI off the record under test.
    DEFFLG_CB(m1 + 1);
    EXPECT_EQ(table(w.alias).eof(), w.recno == 0) << w.alias;
    if (w.recno) {
      EXPECT_EQ(table(w.alias).recno(), w.recno) << w.alias;
    }
    EXPECT_EQ(table(w.alias).order(), order) << w.alias;
    EXPECT_EQ(db::area().alias(), "CCLI");
  }
}

TEST_F(Lookups, AccountFlagOfAMovement) {
  type(1, "A", "E");
  category(5, "X", 1, "B");
  // Category 6 has flag "2", and movement m3 names category 44, which does not exist.
  category(6, "Y", 1, "2");
  const auto m1 = movement("20240305", 5, 10);
  const auto m2 = movement("20240305", 6, 20);
  const auto m3 = movement("20240305", 44, 20);
  stand_on("MOVI", m1);
  // Looking up another record must leave MOVI on m1.
  EXPECT_EQ(DEFFLG_CB(m2), "2");
  EXPECT_EQ(table("MOVI").recno(), m1);
  EXPECT_EQ(DEFFLG_CB(m1), "B");
  EXPECT_EQ(DEFFLG_CB(m3), " ");
  // Past the end: the current record.
  EXPECT_EQ(DEFFLG_CB(99), "B");
  EXPECT_EQ(table("MOVI").recno(), m1);
}

// --- Per-day figures.

TEST_F(Lookups, TotalsByTypeSignAndTaxableFlag) {
  // Worked example for the 5th: category 1 is type E S, so 100 + (-20.10) = 79.90 gives 7990
  // cents, because a negative amount subtracts as stored. Category 2 is E N and gives 5000, and
  // category 3 is U S and gives 7025. The movements of the 4th and 6th are left out, and the count
  // is 4.
  type(1, "ONORARI", "E", "S");
  type(2, "RIMBORSI", "E", "N");
  type(3, "SPESE", "U", "S");
  category(1, "VISITE", 1, "C");
  category(2, "BOLLI", 2, "B");
  category(3, "AFFITTO", 3, "B");
  movement("20240305", 1, 100);
  movement("20240305", 2, 50);
  movement("20240305", 3, 70.25);
  movement("20240305", 1, -20.10);  // a credit note
  movement("20240306", 1, 999);
  movement("20240304", 1, 888);
  const Date d = Date::from_key("20240305");
  EXPECT_EQ(TOTALE(d, "E", "S").cents(), 7990);
  EXPECT_EQ(TOTALE(d, "E", "N").cents(), 5000);
  EXPECT_EQ(TOTALE(d, "U", "S").cents(), 7025);
  EXPECT_EQ(TOTALE(d, "U", "N").cents(), 0);
  EXPECT_EQ(CNTMOVI(d), 4);
  EXPECT_EQ(CNTMOVI(Date::from_key("20240307")), 0);
  EXPECT_EQ(TOTALE(Date::from_key("20240307"), "E", "S").cents(), 0);
}

// Many movements written by another dBASE writer, checked against a join and
// a decimal sum over another reader.
class DayFigures : public cbtest::CashTables {
 public:
  void prepare() override {
    // Fills the folder's tables from the script, and any output the script prints fails the test.
    const std::string out = oracle("movements.py make " + dir() + " 44");
    ASSERT_EQ(out, "");
  }
};

TEST_F(DayFigures, MatchAnIndependentJoinAndSum) {
  std::string days;
  for (int d = 0; d <= 10; ++d)
    days += " 202403" + std::string(d + 1 < 10 ? "0" : "") + std::to_string(d + 1);
  std::ostringstream mine;
  // Starts at 1 to skip each leading space and steps 9 from one date key to the next.
  for (std::size_t at = 1; at < days.size(); at += 9) {
    const std::string key = days.substr(at, 8);
    const Date day = Date::from_key(key);
    mine << key << " " << CNTMOVI(day);
    // Checks every sign with both taxable flags, ten sums per day, not only the four the daily
    // table shows.
    for (const char* s : {"E", "U", "G", "P", "S"})
      for (const char* f : {"S", "N"}) mine << " " << TOTALE(day, s, f).cents();
    mine << "\n";
  }
  EXPECT_EQ(mine.str(), oracle("movements.py figures " + dir() + days));
}

// --- The day row of the daily table.

TEST_F(Lookups, DayRowIsAddedOnce) {
  const Date d = Date::from_key("20240305");
  ASSERT_TRUE(ws().select("CCLI"));
  // The second call finds the row and must neither fail nor add another.
  EXPECT_TRUE(INSDATACOSTI(d));
  EXPECT_TRUE(INSDATACOSTI(d));
  EXPECT_EQ(db::area().alias(), "CCLI");
  const std::string rows =
      dmtest::run(dmtest::oracle("dump_tables.py") + " " + dir() + " costi.dbf");
  const std::string today = Date::today().format("yyyy-mm-dd");
  // The row holds RIF 0, the day, two empty columns and today as DATA_INS.
  EXPECT_NE(rows.find("REC 0|2024-03-05|||" + today + "|\n"), std::string::npos) << rows;
  // No second "REC " line means only one row was written.
  EXPECT_EQ(rows.find("REC ", rows.find("REC ") + 1), std::string::npos) << rows;
}

TEST_F(Lookups, DayRowRefusedAppendIsFalse) {
  const auto first = add("COSTI", {{"DATA", Date::from_key("20240301")}});
  stand_on("COSTI", first);
  // Another process opens COSTI and locks the whole file, so the append is refused.
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("costi.dbf") + " COSTI 0"), "ok");
  ASSERT_EQ(peer.ask("flock"), "ok");
  EXPECT_FALSE(INSDATACOSTI(Date::from_key("20240305")));
  EXPECT_EQ(table("COSTI").recno(), first);
  // The 1st already has its row, so no append is needed and the lock does not matter.
  EXPECT_TRUE(INSDATACOSTI(Date::from_key("20240301")));
}

}  // namespace

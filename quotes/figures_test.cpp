/*
 * Builds small CDAT and CFAT tables in the PracticeTables fixture and checks the quote figures
 * against hand-worked sums. The cases cover empty quotes, general-item quantities, the state and
 * completion rules, credit notes, the table position a scan must keep, and the empty selectors of
 * OKTEST. Every figure test adds its own records first and then calls CDATINFO or CFATINFO on a
 * quote number.
 */
#include "quotes/figures.h"

#include <gtest/gtest.h>

#include "datamodel/practice_tables_test.h"

namespace {

using platform::core::Date;
using platform::core::Money;
using platform::core::Number;
using platform::core::Value;

// Width 10 and 2 decimals by default; quote numbers pass 6 and 0 to match the six-wide key the
// scans seek.
Value n(double v, int w = 10, int d = 2) {
  return Number{v, w, d};
}

class Figures : public dmtest::PracticeTables {
 protected:
  // NUMERO defaults to 0, so a general item added without it has quantity 0.
  void item(long rif, long idx, double prezzo, const char* stato, const char* done = "",
            long numero = 0, double tariffario = 0) {
    add("CDAT", {{"RIF", n(rif, 6, 0)},
                 {"IDX", n(idx, 3, 0)},
                 {"PREZZO", n(prezzo, 11)},
                 {"TARIFFARIO", n(tariffario, 11)},
                 {"STATO", Value(std::string(stato))},
                 {"NUMERO", n(numero, 2, 0)},
                 {"DESEGUITO", Value(Date::from_text(done))}});
  }
  void invoice(long rif, const char* tipo, double importo, double sconto, const char* date) {
    add("CFAT", {{"RIF", n(rif, 6, 0)},
                 {"TIPO", Value(std::string(tipo))},
                 {"IMPORTO", n(importo, 11)},
                 {"SCONTO", n(sconto, 11)},
                 {"DEMISS", Value(Date::from_text(date))}});
  }
};

TEST_F(Figures, AQuoteWithoutItemsHasNothing) {
  // Only quote 8 has an item, so the soft seek for quote 7 lands on it and the RIF test stops the
  // scan at once.
  item(8, 1, 100, "F", "01-01-2021");  // another quote's item
  const QuoteLineTotals t = CDATINFO(7);
  EXPECT_TRUE(t.quote_total.is_zero());
  EXPECT_EQ(t.state, 0);
  EXPECT_TRUE(t.completion.empty() && t.last_work.empty() && t.last_or_next.empty());
  EXPECT_EQ(t.count_to_do + t.count_suspended + t.count_finished, 0);
}

TEST_F(Figures, GeneralItemsCountTheirQuantityToothSlotsOnce) {
  // IDX above 256 with NUMERO 3: 150.00 to the quote total and 180.00 to the list total, all of it
  // to do.
  item(7, 257, 50, "N", "", 3, 60);
  // NUMERO 0 gives quantity 0, so the item is counted as suspended but adds nothing.
  item(7, 260, 80, "S", "", 0);
  // IDX 256 counts once despite NUMERO 5: 10.00 finished and no list price, bringing the sums to
  // 160.00 quote and 180.00 list.
  item(7, 256, 10, "F", "01-02-2021", 5);
  const QuoteLineTotals t = CDATINFO(7);
  EXPECT_EQ(t.quote_total, Money::from_cents(16000));
  EXPECT_EQ(t.list_total, Money::from_cents(18000));
  EXPECT_EQ(t.to_do, Money::from_cents(15000));
  EXPECT_TRUE(t.suspended.is_zero());
  EXPECT_EQ(t.count_suspended, 1);  // counted though it adds nothing
  EXPECT_EQ(t.finished, Money::from_cents(1000));
}

TEST_F(Figures, CompletionDateAndQuoteState) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> items;  // state, date
    int state;
    const char* completion;
    const char* last_work;
  } cases[] = {
      {{{"F", "10-03-2021"}, {"F", "02-05-2021"}}, 2, "02-05-2021", "02-05-2021"},
      {{{"F", "10-03-2021"}, {"F", "02-05-2021"}, {"S", "01-01-2021"}}, 3, "", "02-05-2021"},
      {{{"F", "01-01-2021"}, {"F", "01-01-2021"}, {"N", ""}}, 3, "", "01-01-2021"},
      {{{"N", ""}, {"N", ""}}, 1, "", ""},
      {{{"S", "01-01-2021"}, {"F", "01-02-2021"}}, 3, "", "01-02-2021"},
  };
  // Each case gets its own quote number so earlier cases' items stay out, and that number labels a
  // failure.
  long rif = 100;
  for (const Case& c : cases) {
    long idx = 1;
    for (const auto& [state, date] : c.items) item(rif, idx++, 10, state, date);
    const QuoteLineTotals t = CDATINFO(rif);
    EXPECT_EQ(t.state, c.state) << rif;
    EXPECT_EQ(t.completion, Date::from_text(c.completion)) << rif;
    EXPECT_EQ(t.last_work, Date::from_text(c.last_work)) << rif;
    // first_work stays empty in every case.
    EXPECT_TRUE(t.first_work.empty());
    ++rif;
  }
}

TEST_F(Figures, InvoiceTotalsSubtractCreditNotes) {
  invoice(7, "A", 100, 0, "01-02-2021");
  invoice(7, "S", 400, 20, "01-03-2021");
  // The credit note takes 50 off both gross and net.
  invoice(7, "N", 50, 0, "01-04-2021");
  // Another quote's invoice, which the RIF test must leave out.
  invoice(8, "A", 999, 0, "01-02-2021");
  const QuoteInvoiceTotals t = CFATINFO(7);
  EXPECT_EQ(t.gross, Money::from_cents(45000));
  EXPECT_EQ(t.discounts, Money::from_cents(2000));
  EXPECT_EQ(t.net, Money::from_cents(43000));
  EXPECT_TRUE(t.settled);
  EXPECT_EQ(t.settlement_date, Date::from_text("01-03-2021"));
  // A quote with no invoices: not settled, zero sums, empty date.
  const QuoteInvoiceTotals none = CFATINFO(9);
  EXPECT_FALSE(none.settled);
  EXPECT_TRUE(none.gross.is_zero() && none.settlement_date.empty());
  // Element 5 is the gross amount.
  EXPECT_EQ(CFATINFO(7, 5).as_double(), 450);
}

TEST_F(Figures, TheScannedTableStaysWhereItWas) {
  item(7, 1, 10, "N");
  item(7, 2, 10, "N");
  platform::dbf::WorkArea& cdat = table("CDAT");
  // Order 3 and record 2 differ from what the scan uses, so a restore that left order 1 or the
  // last record read would fail below.
  ASSERT_TRUE(cdat.set_order(3).ok());
  ASSERT_TRUE(cdat.go_to(2).ok());
  // CCLI stays selected across the call, which checks that the caller's work area is kept.
  ASSERT_TRUE(ws().select("CCLI"));
  CDATINFO(7);
  EXPECT_EQ(ws().current_alias(), "CCLI");
  EXPECT_EQ(cdat.recno(), 2u);
  EXPECT_EQ(cdat.order(), 3);
  // Record 0, which must still read as end of file after the scan.
  ASSERT_TRUE(cdat.go_to(0).ok());
  CDATINFO(7);
  EXPECT_TRUE(cdat.eof());
}

TEST(OkTest, EmptySelectorsMatchEverything) {
  struct Case {
    Value value, selector;
    bool ok;
  } cases[] = {
      {Value(std::string("  rossi ")), Value(std::string("ROSSI")), true},
      {Value(std::string("rossi")), Value(std::string("ROS")), false},
      {n(2020, 4, 0), n(0, 4, 0), true},
      {n(2020, 4, 0), n(2021, 4, 0), false},
      {n(2020, 4, 0), n(2020, 6, 0), true},
      {Value(Date::from_ymd(2020, 1, 1)), Value(Date()), true},
      {Value(std::string("x")), Value(), true},
      {Value(std::string("x")), Value(std::string("   ")), true},
  };
  // The value's text labels a failing case.
  for (const Case& c : cases) EXPECT_EQ(OKTEST(c.value, c.selector), c.ok) << c.value.as_text();
}

}  // namespace

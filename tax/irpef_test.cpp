/*
 * Tests the IRPEF bracket check (TESTIRPEF), the estimate (IRPEFSET, read back through IRPEF), the
 * reference year (SETANNO) and the two screens TAB_IRPE and STAT_IRP on fixture tables. Each test
 * first adds its rows to the fixture's dbf files, then queues keys and expected screens on
 * script() before calling the routine that reads them. Results are checked three ways: against
 * figures worked out by hand, against a Python oracle that reads irpef.dbf through dbfread and
 * recomputes in decimal, and against a peer process that takes or tests record locks on the same
 * file.
 */
#include "tax/irpef.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cashbook/test_support.h"
#include "lib/db/test_peer.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/core/money.h"
#include "tax/stat_irp.h"
#include "tax/tab_irpe.h"

namespace {

namespace key = platform::console::key;
using cbtest::Date;
using cbtest::num;
using cbtest::Value;
using platform::console::ScreenExpect;
using platform::console::Tone;
using platform::core::Money;
using platform::core::Number;

// The tone the deletion in AddAndDeleteBrackets is expected to sound, compared by value with what
// tones() recorded.
const Tone kBeep{6000, 1};

// Parses a decimal text into Money, so each case keeps its amounts as written and the taxable
// amount is computed in cents just as IRPEFSET computes it.
Money euro(const char* text) {
  return *Money::parse(text);
}

// Fixture over the cash-book tables with helpers that add IRPEF, MOVI and AMMC rows and read the
// IRPEF file back from outside the program.
class Irpef : public cbtest::CashTables {
 public:
  void SetUp() override { CashTables::SetUp(); }
  // EDITABLE(true) gives back the edit right that KeysThatMayNotAct takes away, so a later test
  // does not start read only.
  void TearDown() override {
    finish_screens();
    EDITABLE(true);
  }

  // Adds one IRPEF row and returns its record number; an A of 0 is the open top bracket that
  // TESTIRPEF closes. The DATA_INS default is the 2024-03-01 that irpef_rows later prints for rows
  // added here.
  std::uint32_t bracket(int year, double da, double a, double aliquota, double delta = 0,
                        const std::string& inserted = "20240301") {
    return add("IRPEF", {{"ANNO", num(year, 4)},
                         {"DA", num(da, 12, 2)},
                         {"A", num(a, 12, 2)},
                         {"ALIQUOTA", num(aliquota, 5, 2)},
                         {"DELTA", num(delta, 12, 2)},
                         {"DATA_INS", Date::from_key(inserted)}});
  }
  // Moves the alias to the record and reads the field; a failed go_to is reported but the read
  // still happens.
  double value(const char* alias, std::uint32_t recno, const char* field) {
    EXPECT_TRUE(table(alias).go_to(recno).ok());
    return this->field(alias, field).as_double();
  }
  // The live rows of IRPEF as dbfread reads them, then the deleted ones.
  std::string irpef_rows() {
    // Writes the script beside the test files and runs it on irpef.dbf. A blank-deleted record has
    // no values left to print, so its line is the bare word "deleted".
    const std::string script = path("rows.py");
    FILE* f = std::fopen(script.c_str(), "w");
    std::fputs(
        "import dbfread, sys\n"
        "t = dbfread.DBF(sys.argv[1])\n"
        "for r in t:\n"
        "    print(r['ANNO'], r['DA'], r['A'], r['ALIQUOTA'], r['DELTA'], r['DATA_INS'])\n"
        "for r in t.deleted:\n"
        "    print('deleted', *[v for v in r.values() if v not in (None, '', 0)])\n",
        f);
    std::fclose(f);
    return python(script + " " + path("irpef.dbf"));
  }
  // Each query is "year:taxable". The oracle answers one "delta" line per year in the file, saying
  // whether the stored DELTAs match its own sums and giving the top bound. It then answers one
  // line per query with the tax, marginal rate and average rate.
  std::string oracle_irpef(const std::string& queries) {
    return python(std::string(PLANZOTI_SOURCE_DIR) + "/tax/oracle/irpef.py " + path("irpef.dbf") +
                  queries);
  }

  // An empty pay_day leaves DATA_PAG blank, which makes the movement unpaid, and dates it
  // 2024-01-01. perc_nond is the share not deductible: 40 on 1000 counts 600 as expense and 400
  // apart.
  void paid(const std::string& pay_day, long crif, double importo, double perc_nond = 0) {
    add("MOVI", {{"DATA", Date::from_key(pay_day.empty() ? "20240101" : pay_day)},
                 {"CRIF", num(crif, 6)},
                 {"IMPORTO", num(importo, 12, 2)},
                 {"PERC_NOND", num(perc_nond, 6, 2)},
                 {"DATA_PAG", Date::from_key(pay_day)}});
  }
  // A depreciation instalment of the year; perc_nond splits it the same way, so 2000 at 50 gives
  // 1000 of depreciation and 1000 not deductible.
  void instalment(long anno, double importo, double perc_nond, const std::string& note) {
    add("AMMC", {{"ARIF", num(1, 6)},
                 {"NR", num(1, 2)},
                 {"ANNO", num(anno, 4)},
                 {"IMPORTO", num(importo, 12, 2)},
                 {"PERC_NOND", num(perc_nond, 6, 2)},
                 {"NOTE", note}});
  }
  // Income (type 1), expense (type 2) and non-taxable income (type 3)
  // categories, and 2024's brackets.
  void practice() {
    type(1, "ONORARI", "E", "S");
    type(2, "SPESE", "U", "S");
    type(3, "RIMBORSI", "E", "N");
    category(10, "VISITE", 1);
    category(20, "MATERIALI", 2);
    category(30, "RIMBORSI", 3);
    // Added top bracket first, with its A still open, so each estimate test also depends on the
    // check putting them in order and closing the top.
    bracket(2024, 50000, 0, 43);
    bracket(2024, 28000, 50000, 35);
    bracket(2024, 0, 28000, 23);
  }
};

// Tax, marginal rate and average rate, in the order of the expected strings, read from the
// estimate kept by the last IRPEFSET.
std::string figures() {
  char line[96];
  std::snprintf(line, sizeof line, "%.2f %.2f %.2f", IRPEF(3).as_double(), IRPEF(1).as_double(),
                IRPEF(2).as_double());
  return line;
}

// --- The check and the estimate, against a decimal recomputation of the
// brackets read back by dbfread.

TEST_F(Irpef, BracketsAndTaxMatchDecimalOracle) {
  // Entered out of order: the check walks them by lower bound.
  bracket(2000, 28000, 0, 35);
  bracket(2000, 0, 15000, 23);
  bracket(2000, 15000, 28000, 25);
  bracket(2024, 50000, 0, 43);
  bracket(2024, 28000, 50000, 35);
  bracket(2024, 0, 28000, 23);
  // 11000 lies in no bracket, so its case expects all three figures to be 0.
  bracket(2010, 0, 10000, 20);  // a gap from 10000 to 12000
  bracket(2010, 12000, 0, 30);
  bracket(2011, 0, 10000, 20);  // the second bracket is inverted
  bracket(2011, 10000, 2000, 30);
  bracket(2011, 20000, 0, 40);
  // Each of the first two adds 230.115: the third starts at 460.23, not at
  // the 460.24 of two shares rounded apart.
  bracket(2012, 0, 1000.50, 23);
  bracket(2012, 1000.50, 2001, 23);
  bracket(2012, 2001, 0, 30);

  script().key(key::Enter);  // the inverted table's alert
  // Besides the DELTAs, this closes 2000's open top bracket at 999999999, which the oracle later
  // reports as the year's top.
  EXPECT_TRUE(TESTIRPEF(2000));
  EXPECT_TRUE(TESTIRPEF(2024));
  EXPECT_TRUE(TESTIRPEF(2010));
  // For 2011, the 0–10000 bracket at 20 adds 2000. The inverted 10000–2000 bracket at 30 takes
  // away 2400, leaving −400. The third bracket's DELTA is therefore written 0 and the check
  // answers false. Its case then gives 0 + 5000 × 40% = 2000, an average of 8.00.
  EXPECT_FALSE(TESTIRPEF(2011));
  EXPECT_TRUE(TESTIRPEF(2012));
  EXPECT_EQ(spy().screens_with("ERRORE nella tabella irpef per ANNO:2011"), 1);

  // For the first case, the taxable amount is 25000 − 4000 − 1000 = 20000, which falls in
  // 15000–28000 at 25. DELTA is 15000 × 23% = 3450, plus 5000 × 25% = 1250, giving 4700. The
  // average is 4700 / 20000 = 23.50. For 2012, 460.23 + 499 × 30% = 609.93.
  const struct {
    int year;
    const char* income;
    const char* expenses;
    const char* depreciation;
    const char* expected;  // tax, marginal rate, average rate
  } cases[] = {
      {2000, "25000", "4000", "1000", "4700.00 25.00 23.50"},
      {2000, "15000.01", "0", "0", "3450.00 25.00 23.00"},
      {2000, "15000", "0", "0", "3450.00 23.00 23.00"},
      {2000, "0.01", "0", "0", "0.00 23.00 0.00"},
      {2000, "1000000", "0", "0", "346900.00 35.00 34.69"},
      {2024, "40000", "0", "0", "10640.00 35.00 26.60"},
      {2024, "28000.01", "0", "0", "6440.00 35.00 23.00"},
      {2010, "11000", "0", "0", "0.00 0.00 0.00"},  // in the gap
      {2010, "12500", "0", "0", "2150.00 30.00 17.20"},
      {2011, "25000", "0", "0", "2000.00 40.00 8.00"},
      {2012, "2500", "0", "0", "609.93 30.00 24.40"},
      {1999, "20000", "0", "0", "0.00 0.00 0.00"},  // a year without brackets
      {2000, "1000", "2000", "0", "0.00 0.00 0.00"},
      {2000, "1000", "1000", "0", "0.00 0.00 0.00"},
  };
  std::string queries, expected_oracle;
  for (const auto& c : cases) {
    const Money taxable = euro(c.income) - euro(c.expenses) - euro(c.depreciation);
    // No code is passed, so the call answers nil; the figures are read afterwards from the kept
    // estimate.
    IRPEFSET(euro(c.income), euro(c.expenses), euro(c.depreciation), c.year);
    EXPECT_EQ(figures(), c.expected) << c.year << " " << c.income;
    // The taxable amount kept is income less both costs, also when that is 0 or negative.
    EXPECT_EQ(IRPEF(5).as_double(), taxable.to_double());
    EXPECT_EQ(IRPEF(4).as_double(), c.year);
    queries += " " + std::to_string(c.year) + ":" + taxable.text();
    expected_oracle += std::to_string(c.year) + ":" + taxable.text() + " " + c.expected + "\n";
  }
  // 1999 has no brackets and the oracle reports its top as 0.00. Every other year must show DELTAs
  // equal to the oracle's decimal sums, and every query must give the figures the C++ estimate
  // gave.
  EXPECT_EQ(oracle_irpef(queries),
            "delta 1999 ok top 0.00\n"
            "delta 2000 ok top 999999999.00\n"
            "delta 2010 ok top 999999999.00\n"
            "delta 2011 ok top 999999999.00\n"
            "delta 2012 ok top 999999999.00\n"
            "delta 2024 ok top 999999999.00\n" +
                expected_oracle);
}

TEST_F(Irpef, ReferenceYearIsTheCurrentOneUntilSet) {
  EXPECT_EQ(SETANNO(), Date::today().year());
  EXPECT_EQ(SETANNO(2019), 2019);
  EXPECT_EQ(SETANNO(), 2019);
  bracket(2019, 0, 0, 20);
  EXPECT_TRUE(TESTIRPEF());
  // 2019's only bracket has A = 0. The check closes it, so 100 falls in it at 20%, and code 3
  // answers the tax of 20.
  EXPECT_EQ(IRPEFSET(euro("100"), Money(), Money(), std::nullopt, 3).as_double(), 20);
  // Codes outside 1 to 9 answer nil.
  EXPECT_TRUE(IRPEF(10).is_nil());
  // SETANNO keeps its year for the whole run, so the test sets it back before later tests read the
  // default.
  SETANNO(Date::today().year());
}

// The estimate leaves IRPEF on the bracket found, past the end when none
// holds the amount, and where it was for an amount of 0 or less.
TEST_F(Irpef, EstimateLeavesTableOnBracketFound) {
  bracket(2024, 0, 10000, 20);
  const std::uint32_t second = bracket(2024, 10000, 0, 30);
  ASSERT_TRUE(TESTIRPEF(2024));
  // 15000 falls in the second bracket, and the estimate leaves IRPEF standing on it.
  IRPEFSET(euro("15000"), Money(), Money(), 2024);
  EXPECT_EQ(table("IRPEF").recno(), second);
  // 2023 has no brackets, so the search ends with go_to(0) and the table is at end of file.
  IRPEFSET(euro("15000"), Money(), Money(), 2023);
  EXPECT_TRUE(table("IRPEF").eof());
  stand_on("IRPEF", 1);
  // A taxable amount of −100 skips the table entirely, so IRPEF stays on record 1.
  IRPEFSET(euro("100"), euro("200"), Money(), 2024);
  EXPECT_EQ(table("IRPEF").recno(), 1u);
  EXPECT_EQ(IRPEF(5).as_double(), -100);
  // (200 + 0) / 100 = 2: the cost ratio is not multiplied by 100.
  EXPECT_EQ(IRPEF(9).as_double(), 2);
}

// Another workstation holding a bracket stops the check: nothing above it
// is written and the result is false. Locks taken by the check are gone
// afterwards.
TEST_F(Irpef, BracketHeldElsewhereStopsCheck) {
  // Nonzero DELTAs are stored first so the test can see which brackets the check rewrote.
  const std::uint32_t first = bracket(2024, 0, 28000, 23, 55);
  const std::uint32_t second = bracket(2024, 28000, 50000, 35, 66);
  const std::uint32_t third = bracket(2024, 50000, 0, 43, 123.45);
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("irpef.dbf") + " IRPEF 0"), "ok");
  // The peer holds the second bracket, so the check can write the first but must stop at the
  // second.
  ASSERT_EQ(peer.ask("rlock " + std::to_string(second)), "ok");
  script().wait_ms(1500).key(key::Enter);
  EXPECT_FALSE(TESTIRPEF(2024));
  EXPECT_GT(spy().screens_with("ERRORE: non è possibile aggiornare la tabella IRPEF"), 0);
  // The first bracket's DELTA is the tax below it, which is 0.
  EXPECT_EQ(value("IRPEF", first, "DELTA"), 0);
  EXPECT_EQ(value("IRPEF", second, "DELTA"), 66);
  EXPECT_EQ(value("IRPEF", third, "DELTA"), 123.45);
  // The third bracket is never reached, so its A stays open and its stale DELTA stays.
  EXPECT_EQ(value("IRPEF", third, "A"), 0);

  ASSERT_EQ(peer.ask("unlock"), "ok");
  EXPECT_TRUE(TESTIRPEF(2024));
  // 28000 × 23% = 6440, plus 22000 × 35% = 7700, gives 14140 below the top bracket.
  EXPECT_EQ(value("IRPEF", third, "DELTA"), 6440 + 7700);
  // The peer can lock both brackets, which shows the check let go of each after writing it.
  EXPECT_EQ(peer.ask("rlock " + std::to_string(first)), "ok");
  EXPECT_EQ(peer.ask("rlock " + std::to_string(third)), "ok");
}

// --- The bracket table.

TEST_F(Irpef, TableShowsEveryYearByLowerBound) {
  // Its DATA_INS falls in the week of the test's date, so it is the one shown in red.
  bracket(2023, 15000, 0, 25, 0, "20240116");  // entered this week
  bracket(2024, 0, 28000, 23);
  bracket(2023, 0, 15000, 23);
  script()
      .expect(ScreenExpect{.text = R"(
┌─TABELLA IRPEF─────────────────────────────────┐
│ANNO DA EURO      A EURO       ALIQUOTA        │
│                                               │
│────┬────────────┬────────────┬────────        │
│2023│        0.00│    15000.00│23.00           │
│2023│    15000.00│        0.00│25.00           │
│2024│        0.00│    28000.00│23.00           │
│    │            │            │                │)",
                           .top = 4,
                           .left = 2,
                           .width = 49})
      // The current year in pair 7/8, others in 5/6; the highlight takes
      // the second colour of the pair.
      .expect(ScreenExpect{.text = "2023\n2023\n2024",
                           .colors = "hhhh\nbbbb\nrrrr",
                           .legend = {{'h', "B/BG"}, {'b', "B/W"}, {'r', "R/W"}},
                           .top = 8,
                           .left = 3,
                           .width = 4})
      .keys({key::Right, key::Right, key::Right, key::Right, key::Right})
      .expect(ScreenExpect{.text = R"(
│A EURO       ALIQUOTA DELTA        DATA        │
│                                   INSERIMENTO │
│────────────┬────────┬────────────┬─────────── │
│    15000.00│23.00   │        0.00│01-03-2024  │
│        0.00│25.00   │        0.00│16-01-2024  │
│    28000.00│23.00   │        0.00│01-03-2024  │)",
                           .top = 5,
                           .left = 2,
                           .width = 49})
      .expect(ScreenExpect{.text = "Auto         Auto", .top = 19, .left = 25, .width = 17})
      // DATA_INS in red within the current week.
      .expect(ScreenExpect{.text = "16-01-2024\n01-03-2024",
                           .colors = "rrrrrrrrrr\nnnnnnnnnnn",
                           .legend = {{'n', "N/W"}, {'r', "R/W"}},
                           .top = 9,
                           .left = 38,
                           .width = 10})
      .key(key::Esc);
  // Leaving with Esc answers false.
  EXPECT_FALSE(TAB_IRPE());
}

// F2 adds a bracket entered today, F3 and "Si" blank-deletes the one
// highlighted with the error tone, F3 and "No" keeps it; every row is let
// go of afterwards.
TEST_F(Irpef, AddAndDeleteBrackets) {
  // Down, Down reaches the second bracket after F2 has added a row. F3 then asks for confirmation,
  // and Right, Enter answers "Si".
  const std::uint32_t kept = bracket(2024, 0, 28000, 23);
  const std::uint32_t gone = bracket(2024, 28000, 0, 35);
  script()
      .keys({key::F2})
      .keys({key::Down, key::Down, key::F3, key::Right, key::Enter})  // the second bracket
      .keys({key::F3, key::Enter, key::Enter})                        // "No", "INTERRUZIONE"
      .key(key::Esc);
  EXPECT_FALSE(TAB_IRPE());
  EXPECT_EQ(tones(), std::vector<Tone>{kBeep});
  EXPECT_GT(spy().screens_with("Confermi Cancellazione"), 0);
  EXPECT_GT(spy().screens_with("INTERRUZIONE"), 0);
  // The row added by F2 is blank apart from the date it was entered. The deleted bracket stays in
  // the file with every value blanked.
  EXPECT_EQ(irpef_rows(),
            "2024 0.0 28000.0 23.0 0.0 2024-03-01\n"
            "None None None None None 2024-01-15\n"
            "deleted\n");
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("irpef.dbf") + " IRPEF 0"), "ok");
  EXPECT_EQ(peer.ask("rlock " + std::to_string(kept)), "ok");
  // Record 3 is the row F2 added; the peer can lock it, so the screen did not keep it locked.
  EXPECT_EQ(peer.ask("rlock 3"), "ok");
  (void)gone;
}

TEST_F(Irpef, BracketHeldElsewhereCannotBeDeleted) {
  const std::uint32_t held = bracket(2024, 0, 28000, 23);
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("irpef.dbf") + " IRPEF 0"), "ok");
  ASSERT_EQ(peer.ask("rlock " + std::to_string(held)), "ok");
  // The peer holds the only row, so F3 shows the refusal alert instead of the confirmation.
  script().key(key::F3).wait_ms(1500).keys({key::Enter, key::Esc});
  EXPECT_FALSE(TAB_IRPE());
  EXPECT_GT(spy().screens_with("Impossibile cancellare il record"), 0);
  EXPECT_EQ(spy().screens_with("Confermi Cancellazione"), 0);
  EXPECT_EQ(irpef_rows(), "2024 0.0 28000.0 23.0 0.0 2024-03-01\n");
}

// Without the edit right F2 and F3 only sound the refusal; on an empty
// table F3, and keys that would edit the empty row, do the same.
TEST_F(Irpef, KeysThatMayNotAct) {
  const struct {
    const char* what;
    bool editable;
    bool empty;
    std::vector<int> keys;
    int refusals;
  } cases[] = {{"empty table", true, true, {key::F3}, 1},
               {"typing on the empty row", true, true, {'2', key::Enter}, 2},
               {"read only", false, false, {key::F2, key::F3}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spy().inner.clear_tones();
    EDITABLE(c.editable);
    // The first two cases need an empty table; only the read-only case adds a row, and it adds it
    // once.
    if (!c.empty && table("IRPEF").reccount().value() == 0) bracket(2024, 0, 28000, 23);
    for (int k : c.keys) script().key(k);
    script().key(key::Esc);
    EXPECT_FALSE(TAB_IRPE());
    // Each refused key sounds one refusal tone; nothing else may sound.
    EXPECT_EQ(tones(), std::vector<Tone>(c.refusals, kRefused));
    EXPECT_EQ(spy().screens_with("Confermi Cancellazione"), 0);
    EXPECT_EQ(irpef_rows(), c.empty ? "" : "2024 0.0 28000.0 23.0 0.0 2024-03-01\n");
  }
}

// One year's brackets only; a bracket added there belongs to that year.
TEST_F(Irpef, OneYearScoped) {
  bracket(2023, 0, 15000, 23);
  bracket(2024, 0, 28000, 23);
  bracket(2025, 0, 30000, 22);
  script().key(key::F2).key(key::Esc);
  // Scoped to 2024, the screen shows neither neighbouring year. The row F2 adds takes ANNO 2024
  // with the rest of its values blank.
  EXPECT_FALSE(TAB_IRPE(2024));
  EXPECT_EQ(spy().screens_with("2023"), 0);
  EXPECT_EQ(spy().screens_with("2025"), 0);
  EXPECT_EQ(irpef_rows(),
            "2023 0.0 15000.0 23.0 0.0 2024-03-01\n"
            "2024 0.0 28000.0 23.0 0.0 2024-03-01\n"
            "2025 0.0 30000.0 22.0 0.0 2024-03-01\n"
            "2024 None None None None 2024-01-15\n");
}

// --- The estimate.

TEST_F(Irpef, EstimateWithWhatIfColumn) {
  // The figures work out as follows. Income is 50000, since the unpaid, 2023, 2025 and non-taxable
  // movements are left out. Expenses are 600 + 3000 = 3600, and depreciation is 2000 × 50% = 1000.
  // Taxable is therefore 45400. Tax is 6440 + 17400 × 35% = 12530, and 12530 / 45400 gives 27.60%.
  practice();
  paid("20240305", 10, 50000);
  paid("20240410", 20, 1000, 40);  // 600 deductible, 400 not
  paid("20240501", 20, 3000);
  paid("20240601", 30, 5000);  // not taxable
  paid("", 10, 7000);          // not paid yet
  paid("20231231", 10, 9000);  // last year's
  paid("20250101", 10, 8000);  // next year's
  instalment(2024, 2000, 50, "RIUNITO");
  instalment(2023, 500, 0, "VECCHIO");
  // Record positions and orders are set beforehand so the end of the test can check that STAT_IRP
  // gives them back.
  stand_on("MOVI", 3);
  stand_on("AMMC", 2);
  stand_on("COSTI", 0);
  ASSERT_TRUE(table("MOVI").set_order(2).ok());
  ASSERT_TRUE(table("AMMC").set_order(1).ok());
  script()
      .key(key::Enter)  // the year box
      .expect(ScreenExpect{.text = R"(
┌─STIMA IRPEF:2024────────────────────────────────────────────────────────┐
│┌─────────────────────────────┬─────────────┬─────────────┬─────────────┐│
││                             │ ATTUALE     │ IPOTETICO   │ PREVISTO    ││
│├─────────────────────────────┼─────────────┼─────────────┼─────────────┤│
││ ENTRATE                     │   50.000,00 │         ,   │             ││
││ USCITE                      │    3.600,00 │             │             ││
││ QUOTA AMMORTAMENTO          │    1.000,00 │             │             ││
││                             │             │             │             ││
││ IMPONIBILE PROGRESSIVO      │   45.400,00 │             │             ││
││                             │             │             │             ││
││ IRPEF DA PAGARE             │   12.530,00 │             │             ││
││                             │             │             │             ││
││ PERCENTUALE IRPEF MEDIA     │      27,60% │             │             ││
││ PERCENTUALE IRPEF REALE     │      35,00% │             │             ││
││                             │             │             │             ││
││ REDDITTIVITA'PERCENTUALE    │       0,09% │             │             ││
│├─────────────────────────────┼─────────────┼─────────────┼─────────────┤│
││ QUOTA SPESE NON DETRAIBILE  │      400,00 │             │             ││
││ QUOTA AMMOR.NON DETRAIBILE  │    1.000,00 │             │             ││
│└─────────────────────────────┴─────────────┴─────────────┴─────────────┘│
│                                                                         │
│ da:    28000.00 a:    50000.00                                          │
└─Esc=Interrompe──────────────────────────────────────────────────────────┘)",
                           .top = 2,
                           .left = 2,
                           .width = 75})
      // 10000 more income: the forecast beside the actual figures, the tax
      // in the top bracket.
      .type("10000")
      .keys({key::Enter, key::Enter})
      .expect(ScreenExpect{.text = R"(
┌─STIMA IRPEF:2024────────────────────────────────────────────────────────┐
│┌─────────────────────────────┬─────────────┬─────────────┬─────────────┐│
││                             │ ATTUALE     │ IPOTETICO   │ PREVISTO    ││
│├─────────────────────────────┼─────────────┼─────────────┼─────────────┤│
││ ENTRATE                     │   50.000,00 │   10.000,00 │   60.000,00 ││
││ USCITE                      │    3.600,00 │             │    3.600,00 ││
││ QUOTA AMMORTAMENTO          │    1.000,00 │             │    1.000,00 ││
││                             │             │             │             ││
││ IMPONIBILE PROGRESSIVO      │   45.400,00 │             │   55.400,00 ││
││                             │             │             │             ││
││ IRPEF DA PAGARE             │   12.530,00 │             │   16.462,00 ││
││                             │             │             │             ││
││ PERCENTUALE IRPEF MEDIA     │      27,60% │             │      29,71% ││
││ PERCENTUALE IRPEF REALE     │      35,00% │             │      43,00% ││
││                             │             │             │             ││
││ REDDITTIVITA'PERCENTUALE    │       0,09% │             │       0,08% ││
│├─────────────────────────────┼─────────────┼─────────────┼─────────────┤│
││ QUOTA SPESE NON DETRAIBILE  │      400,00 │             │             ││
││ QUOTA AMMOR.NON DETRAIBILE  │    1.000,00 │             │             ││
│└─────────────────────────────┴─────────────┴─────────────┴─────────────┘│
│                                                                         │
│ da:    50000.00 a:999999999.00                                          │
└─Esc=Interrompe──────────────────────────────────────────────────────────┘)",
                           .top = 2,
                           .left = 2,
                           .width = 75})
      .key(key::Esc);
  EXPECT_TRUE(STAT_IRP(2024));
  // The figures kept for the run are the actual ones.
  EXPECT_EQ(figures(), "12530.00 35.00 27.60");
  EXPECT_EQ(table("MOVI").recno(), 3u);
  EXPECT_EQ(table("AMMC").recno(), 2u);
  EXPECT_EQ(table("MOVI").order(), 2);
  EXPECT_EQ(table("AMMC").order(), 1);
  EXPECT_TRUE(table("COSTI").eof());
}

// Each share is summed exactly and rounded once, for the estimate: three
// expenses and three instalments of 0,05 half non-deductible make 0,075 of
// each share (0,08), where shares rounded one by one would make 0,09 and 0,06.
TEST_F(Irpef, SharesAreSummedExactlyAndRoundedOnce) {
  practice();
  paid("20240301", 10, 100);
  for (int i = 0; i < 3; ++i) {
    paid("20240302", 20, 0.05, 50);
    instalment(2024, 0.05, 50, "QUOTA");
  }
  script().key(key::Enter).key(key::Esc);
  EXPECT_TRUE(STAT_IRP(2024));
  // Three 0.05 shares at 50% sum to 0.075 before one rounding, which gives 0.08.
  EXPECT_EQ(IRPEF(7).as_double(), 0.08);
  EXPECT_EQ(IRPEF(8).as_double(), 0.08);
  // 100 − 0.08 − 0.08 = 99.84, and 23% of that is 22.9632, shown as 22.96.
  EXPECT_EQ(IRPEF(5).as_double(), 99.84);
  EXPECT_EQ(figures(), "22.96 23.00 23.00");  // 23 % of 99,84
  EXPECT_GT(spy().screens_with("QUOTA SPESE NON DETRAIBILE  │        0,08 │"), 0);
  EXPECT_GT(spy().screens_with("QUOTA AMMOR.NON DETRAIBILE  │        0,08 │"), 0);
}

// Esc in the year box keeps the year offered and the reading goes on.
TEST_F(Irpef, EscInYearBoxKeepsCurrentYear) {
  practice();
  paid("20240110", 10, 30000);
  // The first Esc leaves the year box with the year offered, 2024 at the test's date. The second
  // Esc leaves the estimate screen.
  script().keys({key::Esc, key::Esc});
  EXPECT_TRUE(STAT_IRP());
  EXPECT_GT(spy().screens_with("STIMA IRPEF:2024"), 0);
  EXPECT_EQ(IRPEF(4).as_double(), 2024);
  EXPECT_EQ(IRPEF(6).as_double(), 30000);
  // 6440 + 2000 × 35% = 7140, and 7140 / 30000 gives 23.80%.
  EXPECT_EQ(figures(), "7140.00 35.00 23.80");
}

// Esc pressed while the movements are read: the estimate is made on those
// read so far.
TEST_F(Irpef, EscDuringReadingEstimatesWhatWasRead) {
  practice();
  paid("20240110", 10, 1000);
  paid("20240210", 10, 2000);
  // The Esc typed ahead is waiting while the movements are read, so the reading stops after the
  // first movement and only its 1000 counts.
  script().type_ahead({key::Enter, key::Esc}).keys({key::Enter, key::Esc});
  EXPECT_TRUE(STAT_IRP(2024));
  EXPECT_GT(spy().screens_with("INTERRUZIONE"), 0);
  EXPECT_EQ(IRPEF(6).as_double(), 1000);
}

// A non-deductible depreciation alone adds no rows; a year without
// brackets gives no tax.
TEST_F(Irpef, EstimateWithoutExtraRowsOrBrackets) {
  practice();
  paid("20230110", 10, 30000);
  // Fully non-deductible, this instalment leaves the depreciation at 0 and adds no rows below the
  // table.
  instalment(2023, 1000, 100, "AUTO");
  script()
      .key(key::Enter)
      .expect(ScreenExpect{.text = R"(
││ ENTRATE                     │   30.000,00 │         ,   │             ││
││ USCITE                      │             │             │             ││
││ QUOTA AMMORTAMENTO          │             │             │             ││
││                             │             │             │             ││
││ IMPONIBILE PROGRESSIVO      │   30.000,00 │             │             ││
││                             │             │             │             ││
││ IRPEF DA PAGARE             │             │             │             ││
││                             │             │             │             ││
││ PERCENTUALE IRPEF MEDIA     │             │             │             ││
││ PERCENTUALE IRPEF REALE     │             │             │             ││
││                             │             │             │             ││
││ REDDITTIVITA'PERCENTUALE    │             │             │             ││
│└─────────────────────────────┴─────────────┴─────────────┴─────────────┘│
│                                                                         │)",
                           .top = 6,
                           .left = 2,
                           .width = 75})
      .key(key::Esc);
  EXPECT_TRUE(STAT_IRP(2023));
  // The practice has brackets for 2024 only, so 2023 gives tax and rates of 0.
  EXPECT_EQ(figures(), "0.00 0.00 0.00");
}

// Brackets whose cumulated tax goes negative: the check's alert, then the
// estimate's, and no estimate.
TEST_F(Irpef, WrongBracketsShowNoEstimate) {
  practice();
  bracket(2022, 0, 10000, 20);
  bracket(2022, 10000, 2000, 30);
  bracket(2022, 20000, 0, 40);
  // The Enters dismiss the check's alert and the estimate's alert.
  script().keys({key::Enter, key::Enter, key::Enter});
  EXPECT_TRUE(STAT_IRP(2022));
  EXPECT_GT(spy().screens_with("ERRORE nella tabella irpef per ANNO:2022"), 0);
  EXPECT_GT(spy().screens_with("Tabella IRPEF errata per ANNO:2022"), 0);
  // No estimate screen with the ATTUALE column is shown.
  EXPECT_EQ(spy().screens_with("ATTUALE"), 0);
}

// Practice tables without the cash book, so both screens answer that it is not active.
class NoCashBook : public dmtest::PracticeTables {};

TEST_F(NoCashBook, ScreensAnswerNotActive) {
  script().key(key::Enter).key(key::Enter);
  EXPECT_FALSE(TAB_IRPE());
  EXPECT_TRUE(STAT_IRP());
  // Each screen shows the notice once: TAB_IRPE then answers false and STAT_IRP true.
  EXPECT_EQ(spy().screens_with("NON ATTIVA"), 2);
}

}  // namespace

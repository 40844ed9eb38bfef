#include "tax/ammo_tab.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "datamodel/primano.h"
#include "datamodel/practice_tables_test.h"
#include "lib/db/test_support.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "tax/ammc_tab.h"
#include "tax/dammo.h"

namespace {

namespace key = platform::console::key;
using dmtest::num;
using platform::console::ScreenExpect;
using platform::console::Tone;
using platform::core::Date;

// The cash-book tables open, as the program runs them when MOVI.DBF is there.
class Assets : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    make_catalogue(true);
    ASSERT_TRUE(SETUP(false, false));
    spy().shown.clear();
  }
  void TearDown() override {
    finish_screens();
    EDITABLE(true);
  }

  void asset(long arif, const std::string& date, const std::string& desc, double importo = 0,
             long anni = 0) {
    add("AMMO", {{"ARIF", num(arif, 6)},
                 {"DATA", Date::from_key(date)},
                 {"DESC", desc},
                 {"ANNI", num(anni, 2)},
                 {"IMPORTO", num(importo, 12, 2)}});
  }
  void instalment(long arif, long nr, long anno, double importo, const std::string& note = "") {
    add("AMMC", {{"ARIF", num(arif, 6)},
                 {"NR", num(nr, 2)},
                 {"ANNO", num(anno, 4)},
                 {"IMPORTO", num(importo, 12, 2)},
                 {"NOTE", note}});
  }

  // F3 and "Si" on the register's current asset while another workstation
  // holds a record of the table: the alert that it is in use.
  void delete_while_held(const std::string& file, const std::string& alias, int recno) {
    dbtest::Peer peer;
    ASSERT_EQ(peer.ask("open " + path(file) + " " + alias + " 0"), "ok");
    ASSERT_EQ(peer.ask("rlock " + std::to_string(recno)), "ok");
    script()
        .keys({key::F3, key::Right, key::Enter})
        .wait_ms(1500)  // the lock's wait
        .keys({key::Enter, key::Esc});
    AMMO_TAB();
    EXPECT_GT(spy().screens_with("Impossibile cancellare record: in uso da altro utente"), 0);
  }

  // The live rows of a table as dbfread reads them, one line each with the
  // fields given, then the number of deleted rows whose fields are all blank.
  std::string rows(const std::string& file, const std::string& fields) {
    return python_script(
        "import dbfread\n"
        "t = dbfread.DBF('" +
        path(file) +
        "')\n"
        "for r in t:\n"
        "    print(*[r[f] for f in " +
        fields +
        "])\n"
        "blank = [r for r in t.deleted if not any(v not in (None, '', 0) for v in r.values())]\n"
        "print('deleted', len(list(t.deleted)), 'blank', len(blank))\n");
  }
};

// --- Plans: every case added with F2 in one run, then each asset's
// instalments read back by dbfread and compared with decimal arithmetic.

struct PlanCase {
  std::vector<int> percentage_keys;  // typed into "Percentuale annua"
  std::string total;                 // typed into "Importo Totale" ("" Esc)
  std::string start;                 // typed into "Data inizio" ("" Esc)
  // What the asset must hold: total, percentage and start year of the plan.
  const char* expected_total;
  int expected_percentage;
  int expected_year;
};

std::vector<int> keys_of(const std::string& text) {
  std::vector<int> k;
  for (char c : text) k.push_back(static_cast<unsigned char>(c));
  k.push_back(key::Enter);
  return k;
}

TEST_F(Assets, NewAssetsGetThePlanOfTheirTotalPercentageAndStart) {
  const std::vector<int> enter{key::Enter};
  // 0 and 1 refused, then Esc keeps the 20 offered again.
  const std::vector<int> refused{'0',        key::Enter, key::Enter, '1',
                                 key::Enter, key::Enter, key::Esc};
  const std::vector<PlanCase> cases = {
      {enter, "1000", "01012024", "1000", 20, 2024},
      {keys_of("30"), "1000", "01012024", "1000", 30, 2024},
      {enter, "1234.57", "01012024", "1234.57", 20, 2024},
      // Every instalment ends in half a cent.
      {keys_of("30"), "1000.05", "01012024", "1000.05", 30, 2024},
      {keys_of("3"), "100.01", "01032020", "100.01", 3, 2020},
      {keys_of("150"), "1000", "01012024", "1000", 150, 2024},
      {enter, "", "", "0", 20, 2024},
      {refused, "500", "15062025", "500", 20, 2025},
  };
  for (const PlanCase& c : cases) {
    script().key(key::F2);
    for (int k : c.percentage_keys) script().key(k);
    if (c.total.empty()) {
      script().key(key::Esc);
    } else {
      script().type(c.total).key(key::Enter);
    }
    if (c.start.empty()) {
      script().key(key::Esc);
    } else {
      script().type(c.start).key(key::Enter);
    }
    script().key(key::Esc);  // the new asset's plan
  }
  script().key(key::Esc);
  EXPECT_FALSE(AMMO_TAB());
  EXPECT_GE(spy().screens_with("Percentuale annua da 2 a 999"), 2);

  std::string expected = "ok\n";
  std::string table = "[";
  for (const PlanCase& c : cases)
    table += "('" + std::string(c.expected_total) + "', " + std::to_string(c.expected_percentage) +
             ", " + std::to_string(c.expected_year) + "),";
  table += "]";
  EXPECT_EQ(python_script(R"(import dbfread, datetime
from decimal import Decimal, ROUND_HALF_UP
cases = )" + table +
                          R"(
assets = {r['ARIF']: r for r in dbfread.DBF(')" +
                          path("ammo.dbf") + R"(')}
rows = {}
for r in dbfread.DBF(')" + path("ammc.dbf") +
                          R"('):
    rows.setdefault(r['ARIF'], []).append((r['NR'], r['ANNO'], Decimal(str(r['IMPORTO'])), r['DATA_INS']))
today = datetime.date(2024, 1, 15)
bad = []
for arif, (total, perc, year) in enumerate(cases, 1):
    t = Decimal(total)
    step = t * perc / 100
    rest, n, want = t, 0, []
    while rest > 0:
        n += 1
        if rest >= step:
            rest -= step
            i = step
        else:
            i, rest = rest, 0
        want.append((n, year + n - 1, i.quantize(Decimal('0.01'), ROUND_HALF_UP), today))
    got = sorted(rows.get(arif, []))
    a = assets[arif]
    if got != want:
        bad.append((arif, got, want))
    if (a['ANNI'], Decimal(str(a['IMPORTO'])), a['DATA_INS']) != (n, t, today):
        bad.append((arif, a))
    if total != '0' and a['DATA'].year != year:
        bad.append((arif, 'start', a['DATA']))
print(bad or 'ok')
)"),
            expected);
  // The Esc in "Data inizio" kept today as the start.
  EXPECT_EQ(DAMMO(7).data, Date::from_key("20240115"));
}

TEST_F(Assets, AnOrphanInstalmentUnderTheNextNumberStopsThePlan) {
  instalment(1, 1, 2023, 50, "ORFANA");
  script()
      .key(key::F2)
      .key(key::Enter)
      .expect(ScreenExpect{.text = "│2023│ 1│ORFANA", .top = 11, .left = 0, .width = 16})
      .key(key::Esc)
      .key(key::Esc);
  EXPECT_FALSE(AMMO_TAB());
  EXPECT_GT(spy().screens_with("Rate gia' definite"), 0);
  EXPECT_EQ(spy().screens_with("Percentuale annua"), 0);
  EXPECT_EQ(rows("ammo.dbf", "['ARIF', 'ANNI', 'IMPORTO']"), "1 0 None\ndeleted 0 blank 0\n");
  EXPECT_EQ(rows("ammc.dbf", "['ARIF', 'NOTE']"), "1 ORFANA\ndeleted 0 blank 0\n");
}

TEST_F(Assets, TheNewAssetStaysLockedAgainstAnotherWorkstation) {
  script()
      .key(key::F2)
      .key(key::Enter)
      .type("1000")
      .key(key::Enter)
      .type("01012024")
      .key(key::Enter)
      .key(key::Esc)
      .key(key::Esc);
  AMMO_TAB();
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("ammo.dbf") + " AMMO 0"), "ok");
  EXPECT_EQ(peer.ask("rlock 1"), "refused");
  // Its instalments were each released after their append.
  dbtest::Peer other;
  ASSERT_EQ(other.ask("open " + path("ammc.dbf") + " AMMC 0"), "ok");
  EXPECT_EQ(other.ask("rlock 5"), "ok");
}

TEST_F(Assets, DeletingAnAssetBlanksAndDeletesItsInstalments) {
  asset(1, "20230101", "TRAPANO", 300, 3);
  asset(2, "20230601", "POLTRONA", 100, 1);
  for (long nr : {1, 2, 3}) instalment(1, nr, 2022 + nr, 100);
  instalment(2, 1, 2023, 100);
  // The register starts on the last purchase: asset 2.
  script().keys({key::Up, key::F3, key::Right, key::Enter, key::Esc});
  AMMO_TAB();
  EXPECT_EQ(rows("ammo.dbf", "['ARIF', 'DESC']"), "2 POLTRONA\ndeleted 1 blank 1\n");
  EXPECT_EQ(rows("ammc.dbf", "['ARIF', 'ANNO']"), "2 2023\ndeleted 3 blank 3\n");
}

TEST_F(Assets, AnInstalmentHeldElsewhereStopsTheDeletionAndFreesTheAsset) {
  asset(1, "20230101", "TRAPANO", 300, 3);
  for (long nr : {1, 2, 3}) instalment(1, nr, 2022 + nr, 100);
  delete_while_held("ammc.dbf", "AMMC", 2);
  EXPECT_EQ(rows("ammo.dbf", "['ARIF']"), "1\ndeleted 0 blank 0\n");
  EXPECT_EQ(rows("ammc.dbf", "['NR']"), "2\n3\ndeleted 1 blank 1\n");
  dbtest::Peer other;
  ASSERT_EQ(other.ask("open " + path("ammo.dbf") + " AMMO 0"), "ok");
  EXPECT_EQ(other.ask("rlock 1"), "ok");
}

TEST_F(Assets, AnAssetHeldElsewhereIsNotDeleted) {
  asset(1, "20230101", "TRAPANO", 100, 1);
  instalment(1, 1, 2023, 100);
  delete_while_held("ammo.dbf", "AMMO", 1);
  EXPECT_EQ(rows("ammo.dbf", "['ARIF']"), "1\ndeleted 0 blank 0\n");
  EXPECT_EQ(rows("ammc.dbf", "['ARIF']"), "1\ndeleted 0 blank 0\n");
}

TEST_F(Assets, ThePlanAddsAndDeletesInstalments) {
  asset(1, "20230101", "TRAPANO", 200, 2);
  instalment(1, 1, 2023, 100, "PRIMA");
  instalment(1, 2, 2024, 100, "SECONDA");
  // Ctrl+F1 opens the plan on its first instalment; F3 deletes it, F2 adds
  // an empty one, and Ctrl+F1 there opens the list of all instalments.
  script()
      .keys({key::CtrlF1, key::F3, key::Right, key::Enter, key::F2, key::CtrlF1})
      .expect(ScreenExpect{.text = "┌─AMMORTAMENTI─", .top = 2, .width = 15})
      .keys({key::Esc, key::Esc, key::Esc});
  AMMO_TAB();
  EXPECT_EQ(rows("ammc.dbf", "['ARIF', 'NR', 'ANNO', 'NOTE', 'DATA_INS']"),
            "1 2 2024 SECONDA None\n1 None None  2024-01-15\ndeleted 1 blank 1\n");
}

TEST_F(Assets, TheRegisterStartsOnTheLastPurchaseOnItsTenthRow) {
  for (int i = 1; i <= 11; ++i)
    asset(i, "2023" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "01",
          "BENE " + std::to_string(i));
  asset(12, "20240105", "BENE\a12");  // a control byte shows as a blank
  // Rows 1 to 9 of the browse hold assets 3 to 11; assets of this year in
  // red, the others in blue, the current cell on cyan. F3 brings the
  // highlight back to the first column.
  const ScreenExpect start{
      .text = "│01-11-2023│BENE 11\n│05-01-2024│BENE 12",
      .colors = "fbbbbbbbbbbwbbbbbbb\nfCCCCCCCCCCwrrrrrrr",
      .legend = {{'f', "W/R"}, {'w', "N/W"}, {'b', "B/W"}, {'r', "R/W"}, {'C', "R/BG"}},
      .top = 14,
      .width = 19};
  script()
      .expect(start)
      .keys({key::Right, key::Right, key::F3})
      .key(key::Enter)
      .expect(start)
      .key(key::Esc);
  EXPECT_FALSE(AMMO_TAB());
  EXPECT_GT(spy().screens_with("Confermi cancellazione"), 0);
}

TEST_F(Assets, TheListOfAllStartsOnThisYearAndItsHeaderFollowsTheHighlight) {
  asset(1, "20230101", "TRAPANO", 300, 3);
  asset(2, "20240301", "POLTRONA\x1b", 200, 2);
  instalment(1, 1, 2023, 100);
  instalment(1, 2, 2024, 100);
  instalment(2, 1, 2024, 100);
  instalment(1, 3, 2025, 100);
  instalment(2, 2, 2025, 100);
  const auto header = [](const char* text) {
    return ScreenExpect{.text = text, .top = 3, .left = 24, .width = 13};
  };
  script()
      .expect(header("01-01-2023\nTRAPANO\n       300,00\n 3───────────"))
      .expect(ScreenExpect{.text = "│2024│ 2│", .top = 12, .width = 9})
      .key(key::Down)
      .expect(header("01-03-2024\nPOLTRONA\n       200,00\n 2───────────"))
      .key(key::F2)
      .keys({key::Enter, key::Esc});
  EXPECT_FALSE(AMMC_TAB());
  EXPECT_GT(spy().screens_with("Impossibile inserire voci in visualizzazione completa"), 0);
  EXPECT_EQ(rows("ammc.dbf", "['ARIF']"), "1\n1\n2\n1\n2\ndeleted 0 blank 0\n");
}

TEST_F(Assets, WithoutTheEditRightNothingChanges) {
  asset(1, "20230101", "TRAPANO", 100, 1);
  instalment(1, 1, 2023, 100);
  EDITABLE(false);
  script()
      .key(key::F2)
      .keys({key::Enter, key::F3, key::Enter, key::CtrlF1, key::F2})
      .keys({key::Enter, key::F3, key::Enter, key::Esc, key::Esc});
  AMMO_TAB();
  EXPECT_EQ(spy().screens_with("INTERRUZIONE"), 2);
  EXPECT_EQ(spy().screens_with("Confermi cancellazione"), 0);
  int refused = 0;
  for (const Tone& t : spy().inner.tones()) refused += t == kRefused;
  EXPECT_EQ(refused, 4);  // F3 twice, Enter on a cell twice
  EXPECT_EQ(rows("ammo.dbf", "['ARIF']"), "1\ndeleted 0 blank 0\n");
  EXPECT_EQ(rows("ammc.dbf", "['ARIF']"), "1\ndeleted 0 blank 0\n");
}

TEST_F(Assets, AnEmptyRegisterRefusesDeletionAndThePlan) {
  script().keys({key::F3, key::CtrlF1, key::Esc});
  EXPECT_FALSE(AMMO_TAB());
  EXPECT_EQ(spy().inner.tones(), (std::vector<Tone>{kRefused, kRefused}));
  EXPECT_EQ(spy().screens_with("Confermi cancellazione"), 0);
  EXPECT_EQ(spy().screens_with("PIANO AMMORTAMENTO"), 0);
  EXPECT_EQ(rows("ammo.dbf", "['ARIF']"), "deleted 0 blank 0\n");
}

class WithoutCashBook : public dmtest::PracticeTables {
 public:
  void TearDown() override { spy().finish(platform::console::console().screen()); }
};

TEST_F(WithoutCashBook, BothScreensAnswerNonAttiva) {
  ASSERT_FALSE(PRIMANO());
  script().keys({key::Enter, key::Enter});
  EXPECT_FALSE(AMMO_TAB());
  EXPECT_FALSE(AMMC_TAB());
  EXPECT_GE(spy().screens_with("NON ATTIVA"), 2);
}

}  // namespace

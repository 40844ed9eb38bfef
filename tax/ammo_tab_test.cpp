#include "tax/ammo_tab.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cashbook/primano.h"
#include "datamodel/practice_tables_test.h"
#include "lib/db/test_support.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "tax/ammc_tab.h"
#include "tax/dammo.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::console::Tone;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

const Tone kRefused{1400, 1};

Value num(double v, int width, int decimals = 0) {
  return Number{v, width, decimals};
}

// The cash-book tables open, as the program runs them when MOVI.DBF is there.
class Assets : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    make_catalogue(true);
    ASSERT_TRUE(SETUP(false, false));
    spy().inner.on_mismatch = [](const std::string& m) { ADD_FAILURE() << m; };
    spy().shown.clear();
  }
  void TearDown() override {
    spy().inner.finish(platform::console::console().screen());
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

  std::string python(const std::string& code) {
    const std::string script = path("oracle.py");
    FILE* f = std::fopen(script.c_str(), "w");
    std::fputs(code.c_str(), f);
    std::fclose(f);
    std::string out;
    FILE* p = ::popen((std::string(PLANZOTI_PYTHON3) + " " + script + " 2>&1").c_str(), "r");
    char buf[512];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    if (p != nullptr) ::pclose(p);
    return out;
  }

  // The live rows of a table as dbfread reads them, one line each with the
  // fields given, then the number of deleted rows whose fields are all blank.
  std::string rows(const std::string& file, const std::string& fields) {
    return python(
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
  EXPECT_EQ(python(R"(import dbfread, datetime
from decimal import Decimal, ROUND_HALF_UP
cases = )" + table +
                   R"(
assets = {r['ARIF']: r for r in dbfread.DBF(')" +
                   path("ammo.dbf") + R"(')}
rows = {}
for r in dbfread.DBF(')" +
                   path("ammc.dbf") + R"('):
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

}  // namespace

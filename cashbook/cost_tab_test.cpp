#include "cashbook/cost_tab.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cashbook/codes.h"
#include "cashbook/movi_tab.h"
#include "cashbook/test_support.h"
#include "lib/db/db.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"

namespace {

namespace key = platform::console::key;
using cbtest::Date;
using cbtest::num;
using cbtest::Value;
using platform::console::ScreenExpect;
using platform::console::Tone;

const Tone kRefused{1400, 1};

// Four days of hours (10, 11, 12 and 14 March 2025) beside eleven movements,
// written with an independent dBASE writer.
class Daily : public cbtest::CashTables {
 public:
  void prepare() override { ASSERT_EQ(oracle("daily.py make " + dir()), ""); }
  void SetUp() override {
    CashTables::SetUp();
    spy().inner.on_mismatch = [](const std::string& m) { ADD_FAILURE() << m; };
    at_end("COSTI");
    ASSERT_TRUE(ws().select("CCLI"));
  }
  void TearDown() override {
    spy().inner.finish(platform::console::console().screen());
    for (const std::string& t : seen_) EXPECT_GT(spy().screens_with(t), 0) << t;
    for (const std::string& t : unseen_) EXPECT_EQ(spy().screens_with(t), 0) << t;
    EXPECT_EQ(spy().inner.pending_steps(), 0u) << "keys left over";
    EDITABLE(true);
    daily_screens() = {};
  }
  void today(int y, int m, int d) { clock().set({y, m, d, 9, 0, 0, 0}); }
  std::string rows(const std::string& table, const std::string& fields) {
    return oracle("movi_fixture.py rows " + dir() + " " + table + " " + fields);
  }
  int tones_of(const Tone& t) {
    int n = 0;
    for (const Tone& x : spy().inner.tones()) n += x == t;
    return n;
  }
  void delete_row(const char* alias, std::uint32_t r) {
    auto& a = table(alias);
    ASSERT_TRUE(a.go_to(r).ok());
    ASSERT_TRUE(a.lock_record(r).ok());
    ASSERT_TRUE(a.delete_record().ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }
  void saw(std::initializer_list<std::string> texts) { seen_.insert(seen_.end(), texts); }
  void never(std::initializer_list<std::string> texts) { unseen_.insert(unseen_.end(), texts); }
  std::vector<std::string> seen_, unseen_;
};

// Columns 4 to 7 and 8 beside the Python sums: a taxable income of 100 and
// a non-taxable expense of 30; a credit note; a day without movements.
TEST_F(Daily, ComputedColumnsMatchPython) {
  today(2025, 3, 1);
  std::istringstream out(oracle("daily.py totals " + dir() + " 20250310 20250311 20250312 20250314"));
  std::string figures, counts;
  for (std::string day; out >> day;) {
    long count = 0, cents[4];
    out >> count >> cents[0] >> cents[1] >> cents[2] >> cents[3];
    char cell[32];
    std::string row;
    for (long c : cents) {
      std::snprintf(cell, sizeof cell, "│%12.2f", static_cast<double>(c) / 100);
      row += cell;
    }
    figures += "\n" + row;
    std::snprintf(cell, sizeof cell, "%10ld", count);
    counts += std::string("\n") + cell;
  }
  script()
      .expect(ScreenExpect{.text = figures, .top = 9, .left = 19, .width = 52})
      .keys({key::Right, key::Right, key::Right, key::Right, key::Right, key::Right, key::Right})
      // The count of movements (the highlighted cell first): red on the day
      // without any.
      .expect(ScreenExpect{.text = counts,
                           .colors = "\n         h\n         n\n         r\n         n",
                           .legend = {{'h', "N/BG"}, {'n', "N/W"}, {'r', "R/W"}},
                           .top = 9,
                           .left = 61,
                           .width = 10})
      .key(key::F10);
  EXPECT_TRUE(COST_TAB());
}

}  // namespace

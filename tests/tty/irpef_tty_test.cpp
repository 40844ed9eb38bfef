// The income-tax brackets and the estimate in a real terminal, as a new user
// meets them: this year's brackets typed into the table, then the estimate
// with an extra income in the what-if column.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

std::string this_year() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return std::to_string(1900 + local.tm_year);
}

// A bracket typed into the new row: year, lower bound, upper bound, rate.
void type_bracket(TmuxSession& t, const std::string& year, const std::string& da,
                  const std::string& a, const std::string& rate) {
  for (const std::string& cell : {year, da, a, rate}) {
    text_taken(t, cell);
    keys_taken(t, {"Enter"});
  }
}

TEST(IrpefTty, BracketsTypedThenTheEstimateWithAnExtraIncome) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));
  const std::string year = this_year();

  t.send_keys({"M-t"});
  ASSERT_TRUE(choose_entry(t, "tabella Irpef")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "TABELLA IRPEF")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "F10=Exit F2=Ins F3=Canc"));
  t.send_keys({"F2"});
  type_bracket(t, year, "0", "28000", "23");
  t.send_keys({"F2"});
  type_bracket(t, year, "28000", "0", "35");
  ASSERT_TRUE(pane_shows(t, "│    28000.00│        0.00│35.00   │")) << pane_text(t);
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "TABELLA IRPEF"));

  t.send_keys({"M-p"});
  ASSERT_TRUE(choose_entry(t, "Stima irpef")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "ANNO RIFERIMENTO")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "STIMA IRPEF:" + year)) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "PREVISTO")) << pane_text(t);
  t.send_text("40000");
  t.send_keys({"Enter", "Enter"});
  ASSERT_TRUE(pane_shows(t, "│   40.000,00 │   40.000,00 ││")) << pane_text(t);
  ASSERT_TRUE(
      pane_shows(t, "IRPEF DA PAGARE             │             │             │   10.640,00 ││"))
      << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "da:    28000.00 a:999999999.00")) << pane_text(t);
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "STIMA IRPEF"));
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);

  // The check closed the open top bracket and wrote the tax below each.
  EXPECT_EQ(dbf_rows(work.path() + "/irpef.dbf", "['ANNO', 'DA', 'A', 'ALIQUOTA', 'DELTA']"),
            year + "|0.0|28000.0|23.0|0.0\n" + year + "|28000.0|999999999.0|35.0|6440.0\n");
}

}  // namespace
}  // namespace planzoti_test

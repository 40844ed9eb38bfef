// The percentage breakdowns in a real terminal, as a new user meets them:
// F9 and Alt+F9 from the movements, the drill-down with Ctrl+F1, then the
// menu entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

TEST(PercentTty, FromTheMovementsAndTheMenu) {
  WorkingFolder work;
  ASSERT_EQ(tables_made_then(work, PLANZOTI_EXE, movi_fixture(work)), "");

  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  // The indexes follow the records the fixture appended.
  ASSERT_TRUE(indexes_rebuilt(t)) << pane_text(t);

  t.send_keys({"M-p"});
  ASSERT_TRUE(choose_entry(t, "Movimenti E/U")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "F9=%")) << pane_text(t);
  t.send_keys({"F9"});
  ASSERT_TRUE(pane_shows(t, "PERCENTUALI DI RIPARTIZIONE PER DATA PAGAMENTO")) << pane_text(t);
  EXPECT_TRUE(pane_shows(t, "ONORARI")) << pane_text(t);
  EXPECT_TRUE(pane_shows(t, "TOTALE ENTRATE ANNO:2024")) << pane_text(t);
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "PERCENTUALI DI RIPARTIZIONE"));

  t.send_keys({"M-F9"});
  ASSERT_TRUE(pane_shows(t, "PERCENTUALI DI RIPARTIZIONE PER CATEGORIA")) << pane_text(t);
  // The drill-down of the second category: its paid rent.
  t.send_keys({"Down", "C-F1"});
  ASSERT_TRUE(pane_shows(t, "-AFFITTO")) << pane_text(t);
  EXPECT_TRUE(pane_shows(t, "AFFITTO GENNAIO")) << pane_text(t);
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "-AFFITTO"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "PERCENTUALI DI RIPARTIZIONE"));
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "┌─MOVIMENTI"));

  t.send_keys({"M-p"});
  ASSERT_TRUE(choose_entry(t, "% per Tipi")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "PERCENTUALI DI RIPARTIZIONE PER DATA PAGAMENTO")) << pane_text(t);
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "PERCENTUALI DI RIPARTIZIONE"));
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace planzoti_test

// The control statistics in a real terminal, as a new user meets them: the
// monthly and the quarterly entry of the cash-book menu, then F6 in the
// movements. The workstation's table is compared with the oracle while the
// browse is open.
#include <gtest/gtest.h>

#include <string>

#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

const std::string kProgram = std::string("env STAT_ID=TT ") + PLANZOTI_EXE;

std::string oracle(const std::string& folder, const std::string& mode, const std::string& which) {
  int status = -1;
  return run_command(std::string(PLANZOTI_PYTHON3) +
                         " " PLANZOTI_SOURCE_DIR "/cashreports/oracle/stat_gio.py '" + folder +
                         "' _tts " + mode + " " + which,
                     &status);
}

TEST(StatGioTty, BothMenuEntriesThenF6InTheMovements) {
  WorkingFolder work;
  ASSERT_EQ(tables_made_then(work, kProgram, movi_fixture(work)), "");

  TmuxSession t(kProgram, 25, 80, work.path());
  // The indexes follow the records the fixture appended.
  ASSERT_TRUE(indexes_rebuilt(t)) << pane_text(t);

  // Monthly, all years. The movement without a category has no type: its
  // alert comes during the reading.
  t.send_keys({"M-p"});
  ASSERT_TRUE(choose_entry(t, "controllo Giornaliero mensile")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "Flag tipo:")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "RIPARTIZIONE MENSILE TUTTI GLI ANNI")) << pane_text(t);
  EXPECT_TRUE(pane_shows(t, "│Gen-24│        170,00│")) << pane_text(t);
  EXPECT_EQ(oracle(work.path(), "1", "all"), "ok 1\n");
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "RIPARTIZIONE MENSILE"));

  t.send_keys({"M-p"});
  ASSERT_TRUE(choose_entry(t, "controllo Giornaliero trimestrale")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "Flag tipo:")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "RIPARTIZIONE MENSILE TUTTI GLI ANNI")) << pane_text(t);
  EXPECT_TRUE(pane_shows(t, "│I  -24│")) << pane_text(t);
  EXPECT_EQ(oracle(work.path(), "2", "all"), "ok 1\n");
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "RIPARTIZIONE MENSILE"));

  // F6 in the movements: the year of the row, by quarter.
  t.send_keys({"M-p"});
  ASSERT_TRUE(choose_entry(t, "Movimenti E/U")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "F6=Controllo")) << pane_text(t);
  t.send_keys({"F6"});
  ASSERT_TRUE(pane_shows(t, "Flag tipo:")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "RIPARTIZIONE MENSILE DEL 2024")) << pane_text(t);
  EXPECT_TRUE(pane_shows(t, "│I  -24│        170,00│")) << pane_text(t);
  EXPECT_EQ(oracle(work.path(), "2", "2024"), "ok 1\n");
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "RIPARTIZIONE MENSILE"));
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "┌─MOVIMENTI"));
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace planzoti_test

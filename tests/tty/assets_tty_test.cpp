// The register of depreciable assets in a real terminal, as a new user
// meets it: the menu entry, a new asset with its three boxes, its plan,
// the plan again with Ctrl+F1, and back out with Esc.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/console/screen_text.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

// Runs the code through the configured Python 3 interpreter by the shell and returns everything it
// printed, with stderr merged in by 2>&1, so a failing import shows in the compared text; the code
// sits inside double quotes, so it must not hold any, and an empty result means popen failed or
// nothing was printed.
std::string python(const std::string& code) {
  std::string out;
  FILE* p = ::popen((std::string(PLANZOTI_PYTHON3) + " -c \"" + code + "\" 2>&1").c_str(), "r");
  char buf[256];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  if (p != nullptr) ::pclose(p);
  return out;
}

TEST(AssetsTty, ANewAssetGetsItsPlanAndCtrlF1OpensItAgain) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));

  t.send_keys({"M-p"});
  ASSERT_TRUE(pane_shows(t, "Registro beni ammortizzabili"));
  t.send_keys({"R"});
  ASSERT_TRUE(pane_shows(t, "REGISTRO AMMORTAMENTI"));
  ASSERT_TRUE(pane_shows(t, "F10=Exit F2=Ins F3=Can CtrlF1=Piano_di_ammortamento"));

  t.send_keys({"F2"});
  ASSERT_TRUE(pane_shows(t, "Percentuale annua"));
  // The box proposes 20; typing 2 and 5 makes it 25, which the plan below depends on.
  ASSERT_TRUE(pane_shows(t, "%   20"));
  t.send_keys({"2", "5", "Enter"});
  ASSERT_TRUE(pane_shows(t, "Importo Totale"));
  t.send_keys({"8", "0", "0", "Enter"});
  ASSERT_TRUE(pane_shows(t, "Data Inizio"));
  // The date field takes ddmmyyyy digits, here 1 February 2025.
  t.send_keys({"0", "1", "0", "2", "2", "0", "2", "5", "Enter"});

  ASSERT_TRUE(pane_shows(t, "PIANO AMMORTAMENTO"));
  ASSERT_TRUE(pane_shows(t, "DATA INIZIO:          01-02-2025"));
  // 800 at 25% is 200 a year, so four rows, 2025 (row 1) through 2028 (row 4).
  ASSERT_TRUE(pane_shows(t, "│2028│ 4│"));
  EXPECT_NE(pane_text(t).find("│2025│ 1│"), std::string::npos) << pane_text(t);
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "PIANO AMMORTAMENTO"));
  ASSERT_TRUE(pane_shows(t, "│01-02-2025│"));

  // From the browse row Ctrl+F1 opens the same plan again, with no new asset.
  t.send_keys({"C-F1"});
  ASSERT_TRUE(pane_shows(t, "PIANO AMMORTAMENTO"));
  ASSERT_TRUE(pane_shows(t, "│2028│ 4│"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "PIANO AMMORTAMENTO"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "REGISTRO AMMORTAMENTI"));
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);

  // The plan rows the program wrote to ammc.dbf, read back with dbfread: four equal shares of
  // 200.0.
  EXPECT_EQ(python("import dbfread; print([(r['NR'], r['ANNO'], r['IMPORTO']) for r in "
                   "dbfread.DBF('" +
                   work.path() + "/ammc.dbf')])"),
            "[(1, 2025, 200.0), (2, 2026, 200.0), (3, 2027, 200.0), (4, 2028, 200.0)]\n");
}

}  // namespace
}  // namespace planzoti_test

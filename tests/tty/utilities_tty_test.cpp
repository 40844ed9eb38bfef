// The tools of the utilities menu in a real terminal, at the smallest size
// and at a large one.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/screen_text.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

// Wraps choose_utility so a failure prints the whole pane. Being an ASSERT inside a void helper,
// it returns only from this function.
void choose(TmuxSession& t, const std::string& message) {
  ASSERT_TRUE(choose_utility(t, message)) << pane_text(t);
}

// Each case is a terminal size as rows and columns.
class UtilitiesTty : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(UtilitiesTty, StopwatchCountsFontListShowsTheTerminalSize) {
  const auto [rows, cols] = GetParam();
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, rows, cols, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));

  choose(t, "cRonometro");
  ASSERT_TRUE(pane_shows(t, "TEMPO IN SECONDI"));
  t.send_keys({"Escape"});  // keeps 60 and starts
  ASSERT_TRUE(pane_shows(t, "TEMPO TRASCORSO secondi:"));
  // The first bar glyph proves the countdown is drawing.
  ASSERT_TRUE(pane_shows(t, "░"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(
      t.wait_until([&] { return pane_text(t).find("CRONOMETRO") == std::string::npos; }, 30s));

  choose(t, "Informazioni");
  ASSERT_TRUE(pane_shows(t, "INFORMAZIONI ARCHIVI"));
  ASSERT_TRUE(pane_shows(t, "N° PAZIENTI IN ANAGRAFICA:"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(
      t.wait_until([&] { return pane_text(t).find("INFORMAZIONI") == std::string::npos; }, 30s));

  choose(t, "selezione font");
  ASSERT_TRUE(pane_shows(t, "gt_debug"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "Enter=Seleziona"));
  // The rows and columns the list reports are the terminal's own.
  const std::string max_rows = std::to_string(rows), max_cols = std::to_string(cols);
  EXPECT_TRUE(t.wait_until(
      [&] {
        const std::string s = pane_text(t);
        auto row_of = [&](const std::string& name) {
          const auto at = s.find(name);
          // Each row runs from the name to the end of its line, so the numbers are read on that
          // row only.
          return at == std::string::npos ? std::string() : s.substr(at, s.find('\n', at) - at);
        };
        // Spaces around the number keep 80 from matching inside 800 or 180.
        return row_of("MaxRows").find(" " + max_rows + " ") != std::string::npos &&
               row_of("ViewCols").find(" " + max_cols + " ") != std::string::npos;
      },
      30s))
      << pane_text(t);
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE FONT"));
  ASSERT_TRUE(pane_shows(t, "Yu Ghotics"));
  // Four Downs then Enter pick the fifth font in the list.
  t.send_keys({"Down", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(pane_shows(t, "Selezionato:Arial"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(
      t.wait_until([&] { return pane_text(t).find("Selezionato") == std::string::npos; }, 30s));

  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
}

// The smallest size the program accepts and a large one, so the font list reports two different
// sizes.
INSTANTIATE_TEST_SUITE_P(Sizes, UtilitiesTty,
                         ::testing::Values(std::pair{25, 80}, std::pair{50, 132}));

}  // namespace
}  // namespace planzoti_test

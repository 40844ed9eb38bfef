// The real executable in a real terminal (tmux): start, keys, colours,
// signals, resizing, and the same screens as the headless backend.
#include <signal.h>

#include <gtest/gtest.h>

#include "platform/console/headless.h"
#include "platform/console/screen_text.h"
#include "tests/tty/demo_screen.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;
using platform::console::ScreenExpect;
namespace key = platform::console::key;

// The start screen at 25 x 80: the menu bar over blank rows down to the
// status box.
ScreenExpect blank_screen() {
  ScreenExpect e{.text = " Exit  paZienti  Primanota  Tabelle  Utilità  Backup  Help"};
  for (int r = 1; r < 8; ++r) e.text += "\n" + std::string(80, ' ');
  return e;
}

bool started(TmuxSession& t) {
  return t.wait_until([&] { return t.format("#{alternate_on}") == "1"; }, 30s);
}

TEST(Planzoti, StartsWithTheMenuAndEndsOnAltXWithTheTerminalRestored) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(started(t));
  EXPECT_EQ(t.format("#{mouse_sgr_flag}"), "1");
  EXPECT_EQ(t.wait_for(blank_screen()), std::nullopt);
  // None of these ends it (Esc would leave the menu for the hidden key watch,
  // which swallows the next key): the pull-down opened after them shows
  // they were read, and the program still runs.
  t.send_keys({"x", "C-c", "C-z", "F10", "M-u"});
  EXPECT_TRUE(pane_shows(t, "Ricostruzione indici"));
  EXPECT_EQ(t.format("#{pane_dead}"), "0");
  t.send_keys({"Escape"});
  EXPECT_TRUE(pane_gone(t, "Ricostruzione indici"));
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  EXPECT_EQ(t.format("#{mouse_any_flag}#{mouse_sgr_flag}"), "00");
}

TEST(Planzoti, EndsInOrderOnSigtermAndSighup) {
  for (int sig : {SIGTERM, SIGHUP}) {
    WorkingFolder work;
    TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
    ASSERT_TRUE(started(t));
    ASSERT_EQ(kill(t.pid(), sig), 0);
    EXPECT_EQ(t.wait_exit(), 128 + sig) << "signal " << sig;
    EXPECT_EQ(t.format("#{alternate_on}#{mouse_sgr_flag}"), "00") << "signal " << sig;
  }
}

TEST(Planzoti, ASmallTerminalShowsANoticeUntilItGrows) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 20, 70, work.path());
  ASSERT_TRUE(started(t));
  EXPECT_TRUE(t.wait_until(
      [&] {
        return platform::console::screen_text(t.capture()).find("Finestra troppo piccola") !=
               std::string::npos;
      },
      30s))
      << platform::console::dump_screen(t.capture());
  t.resize(25, 80);
  EXPECT_EQ(t.wait_for(blank_screen()), std::nullopt);
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
}

// A program that dies at once: the wait ends soon, and its failure gives
// the exit status and what the program printed.
TEST(Panes, AProgramThatDiesAtOnceIsReportedWithItsStatusAndLastLines) {
  TmuxSession t("sh -c 'echo cannot run here >&2; exit 126'", 25, 80);
  const auto start = std::chrono::steady_clock::now();
  const ::testing::AssertionResult shown = pane_shows(t, "paZienti");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  ASSERT_FALSE(shown);
  const std::string why = shown.message();
  EXPECT_NE(why.find("no \"paZienti\" on the pane; the program ended with status 126"),
            std::string::npos)
      << why;
  EXPECT_NE(why.find("cannot run here\n"), std::string::npos) << why;
}

// A question box is no alert: where an alert or the next screen was
// expected, it stops the answering at once and nothing is chosen in it.
TEST(Panes, AQuestionBoxWhereAnAlertOrAScreenWasExpectedFails) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(registry_opened(t));
  t.send_keys({"F2"});
  ASSERT_TRUE(pane_shows(t, "Confermi aggiunta nuovo PAZIENTE"));
  const auto start = std::chrono::steady_clock::now();
  const ::testing::AssertionResult as_alert =
      alerts_answered(t, {"Confermi aggiunta nuovo PAZIENTE"}, "ANAGRAFICA PAZIENTI");
  ASSERT_FALSE(as_alert);
  EXPECT_NE(std::string(as_alert.message()).find("with the buttons \"No\" \"Si\""),
            std::string::npos)
      << as_alert.message();
  const ::testing::AssertionResult as_screen = alerts_answered(t, {}, "ANAGRAFICA PAZIENTI");
  ASSERT_FALSE(as_screen);
  EXPECT_NE(std::string(as_screen.message()).find("Confermi aggiunta nuovo PAZIENTE"),
            std::string::npos)
      << as_screen.message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // The question still waits: "No" leaves the registry as it was.
  t.send_keys({"Enter"});
  EXPECT_TRUE(alerts_answered(t, {}, "ANAGRAFICA PAZIENTI"));
  EXPECT_EQ(registry_left_and_ended(t), "");
}

TEST(Demo, LooksTheSameHeadlessAndInTmux) {
  platform::console::HeadlessBackend headless;
  platform::console::Console console(headless);
  draw_demo(console);
  const ScreenExpect expected = platform::console::expectation_of(console.screen());

  TmuxSession t(DEMO_EXE, 25, 80);
  EXPECT_EQ(t.wait_for(expected), std::nullopt);
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Demo, KeysArriveWithTheirModifiers) {
  struct Case {
    std::vector<std::string> tmux;  // send-keys arguments
    int code;
  };
  const Case cases[] = {
      {{"F1"}, key::F1},
      {{"F2"}, key::F2},
      {{"F10"}, key::F10},
      {{"F12"}, key::F12},
      {{"S-F5"}, key::function_key(5, true)},
      {{"C-F5"}, key::function_key(5, false, true)},
      {{"M-F10"}, key::function_key(10, false, false, true)},
      {{"C-F1"}, key::CtrlF1},
      {{"M-c"}, key::AltC},
      {{"M-v"}, key::AltV},
      {{"C-c"}, key::CtrlC},
      {{"C-s"}, key::CtrlS},
      {{"C-z"}, key::CtrlZ},
      {{"C-v"}, key::CtrlV},
      {{"C-w"}, key::CtrlW},
      {{"C-Left"}, key::CtrlLeft},
      {{"C-Right"}, key::CtrlRight},
      {{"C-Home"}, key::CtrlHome},
      {{"C-PageDown"}, key::CtrlPgDn},
      {{"Up"}, key::Up},
      {{"PageUp"}, key::PgUp},
      {{"IC"}, key::Ins},
      {{"DC"}, key::Del},
      {{"BSpace"}, key::Backspace},
      {{"BTab"}, key::ShiftTab},
      {{"Enter"}, key::Enter},
      {{"Escape"}, key::Esc},
      {{"a"}, 'a'},
  };
  TmuxSession t(DEMO_EXE, 25, 80);
  ASSERT_TRUE(started(t));
  for (const auto& c : cases) {
    t.send_keys(c.tmux);
    const std::string want = "key " + std::to_string(c.code) + " " + key::name(c.code);
    EXPECT_EQ(t.wait_for(ScreenExpect{.text = want, .top = kKeyRow, .width = 60}, 30s),
              std::nullopt)
        << "tmux key " << c.tmux[0];
  }
  t.send_text("à");
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "key 133", .top = kKeyRow, .width = 7}, 30s),
            std::nullopt);
  // A mouse click, as the terminal reports it (SGR).
  t.send_keys({"-H", "1b", "5b", "3c", "30", "3b", "31", "31", "3b", "36", "4d"});
  EXPECT_EQ(
      t.wait_for(ScreenExpect{.text = "key 1002 LeftDown at 5,10", .top = kKeyRow, .width = 60},
                 30s),
      std::nullopt);
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace planzoti_test

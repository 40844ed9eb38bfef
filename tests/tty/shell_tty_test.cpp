// The main menu in a real terminal: a pull-down opened with its Alt key,
// closed with Esc, and the program ended with Alt+X.
#include <gtest/gtest.h>

#include "platform/console/screen_text.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;
using platform::console::ScreenExpect;

constexpr const char* kBar = " Exit  paZienti  Primanota  Tabelle  Utilità  Backup  Help";

TEST(MainMenu, OpensUtilitaWithAltUClosesWithEscAndEndsWithAltX) {
  TmuxSession t(PLANZOTI_EXE, 25, 80);
  ASSERT_TRUE(t.wait_until([&] { return t.format("#{alternate_on}") == "1"; }, 10s));
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = kBar,
                                    .colors = "nhnnnnnnnhnnn",
                                    .legend = {{'n', "N/BG"}, {'h', "R/BG"}},
                                    .width = 13}),
            std::nullopt);

  t.send_keys({"M-u"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = R"(
 Exit  paZienti  Primanota  Tabelle  Utilità  Backup  Help
                                    ┌─────────┐
                                    └─────────┘)",
                                    .colors = R"(
.
....................................nnnnnnnnnnn
....................................nnnnnnnnnnn)",
                                    .legend = {{'n', "N/BG"}}}),
            std::nullopt);
  // The highlighted pull-down's caption, and the message line in red on black.
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = " Utilità ",
                                    .colors = "rrrrrrrrr",
                                    .legend = {{'r', "W/R"}},
                                    .left = 36,
                                    .width = 9}),
            std::nullopt);
  EXPECT_EQ(t.wait_for(ScreenExpect{
                .text = "", .colors = std::string(80, 'm'), .legend = {{'m', "R/N"}}, .top = 24}),
            std::nullopt);

  t.send_keys({"Escape"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = std::string(kBar) + "\n\n"}), std::nullopt);

  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  EXPECT_EQ(t.format("#{mouse_any_flag}#{mouse_sgr_flag}"), "00");
}

}  // namespace
}  // namespace planzoti_test

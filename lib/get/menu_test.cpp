/*
 * Checks prompt_menu against scripted keys and mouse events on three prompts, each four columns
 * wide, on rows 2, 4 and 6.
 */
#include "lib/get/menu.h"

#include <gtest/gtest.h>

#include "platform/console/testing.h"

namespace lib::get {
namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;

class MenuTest : public platform::console::ConsoleTest {
 protected:
  std::vector<Prompt> prompts{{2, 4, "Uno "}, {4, 4, "Due "}, {6, 4, "Tre "}};
};

TEST_F(MenuTest, ArrowsMoveWithoutWrappingAndEnterChooses) {
  // Up on the first prompt stays there, and the third Down is clamped at prompt 3.
  script().keys({key::Up, key::Down, key::Down, key::Down, key::Enter});
  EXPECT_EQ(prompt_menu(prompts, 1), 3);
  script().keys({key::End, key::Left, key::PgDn});
  // An initial of 0 starts on the first prompt; End then Left lands on 2.
  EXPECT_EQ(prompt_menu(prompts, 0), 2);
  script().key(key::Esc);
  EXPECT_EQ(prompt_menu(prompts, 2), 0);
}

TEST_F(MenuTest, ALetterChoosesTheFirstPromptBeginningWithIt) {
  script().type("d");
  EXPECT_EQ(prompt_menu(prompts, 1), 2);
  script().type("T");
  EXPECT_EQ(prompt_menu(prompts, 9), 3);
}

TEST_F(MenuTest, AClickHighlightsAndADoubleClickChooses) {
  // The click at row 6, column 5 falls inside "Tre ", so only that prompt shows in pair 2 before
  // Enter chooses it.
  script()
      .click(6, 5)
      .expect(ScreenExpect{.text = "Uno \n\nDue \n\nTre ",
                           .colors = "nnnn\n\nnnnn\n\nhhhh",
                           .legend = {{'n', "W/B"}, {'h', "B/W"}},
                           .top = 2,
                           .left = 4})
      .key(key::Enter);
  EXPECT_EQ(prompt_menu(prompts, 1, "W/B,B/W"), 3);
  script().double_click(4, 4);
  EXPECT_EQ(prompt_menu(prompts, 1), 2);
}

}  // namespace
}  // namespace lib::get

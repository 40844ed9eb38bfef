/*
 * Drives ALERT, ALERTX and CONFERMA through a scripted console: each test queues screen
 * expectations and keys, calls the function, and checks the returned number, the screen left
 * behind and the cursor. The coordinates in the expectations follow from alert_box's centring on a
 * 25-row, 80-column screen.
 */
#include "lib/win/alert.h"

#include <gtest/gtest.h>

#include "platform/console/testing.h"

namespace {

using platform::console::ConsoleTest;
using platform::console::CursorShape;
using platform::console::ScreenExpect;
namespace key = platform::console::key;

class Alert : public ConsoleTest {};

const char* const kTwoLines = R"(
┌────────────┐
│ Prima riga │
│  seconda   │
│            │
│     Ok     │
└────────────┘)";

TEST_F(Alert, SemicolonBreaksLinesAndOkIsTheOnlyButton) {
  // Text written under the box must be back once the box closes.
  con().write(12, 30, "sotto l'avviso", con().standard());
  con().set_cursor(3, 7);
  script()
      .expect(ScreenExpect{.text = kTwoLines,
                           .colors = R"(
rrrrrrrrrrrrrr
rrrrrrrrrrrrrr
rrrrrrrrrrrrrr
rrrrrrrrrrrrrr
rrrrrbbbbrrrrr
rrrrrrrrrrrrrr)",
                           .legend = {{'r', "W+/R"}, {'b', "W+/B"}},
                           .top = 9,
                           .left = 33})
      .key(key::Enter);
  EXPECT_EQ(ALERT("Prima riga;seconda"), 1);
  expect_screen(ScreenExpect{.text = "sotto l'avviso", .top = 12, .left = 30});
  EXPECT_EQ(con().cursor_row(), 3);
  EXPECT_EQ(con().cursor_col(), 7);
  EXPECT_EQ(con().cursor_shape(), CursorShape::kUnderline);

  script().key(key::Esc);
  // Esc gives 0 rather than a button number.
  EXPECT_EQ(ALERT("Prima riga;seconda"), 0);
}

TEST_F(Alert, ButtonsAreChosenByArrowsTabLetterAndClick) {
  // Each case starts on the first button. Right reaches 2, Left wraps to 3, three Tabs come back
  // to 1, and ShiftTab then space picks 3; letters match first letters in either case.
  struct Case {
    std::vector<int> keys;
    int want;
  } cases[] = {
      {{key::Right, key::Enter}, 2},
      {{key::Left, key::Enter}, 3},  // wraps to the last
      {{key::Tab, key::Tab, key::Tab, key::Enter}, 1},
      {{key::ShiftTab, ' '}, 3},
      {{'s'}, 2},
      {{'E'}, 3},
      {{'z', key::F2, key::Enter}, 1},  // other keys are ignored
  };
  for (const Case& c : cases) {
    for (int k : c.keys) script().key(k);
    EXPECT_EQ(ALERT("Domanda", {"No", "Si", "Esc"}), c.want) << "first key " << c.keys.front();
  }
  // Buttons row 13: "  No    Si    Esc  " centred in the box.
  script()
      .expect(ScreenExpect{.text = "│   No    Si    Esc   │", .top = 13, .left = 28})
      .click(13, 38);
  // The three buttons make the text area 19 wide, so the box starts at column 28 and the buttons
  // at 31, 37 and 43; column 38 lies inside " Si ".
  EXPECT_EQ(ALERT("Domanda", {"No", "Si", "Esc"}), 2);
}

TEST_F(Alert, BlankButtonsAreDroppedAndANonTextMessageShowsNothing) {
  script().key(key::Enter);
  // The two blank buttons go, so "Si" is button 1.
  EXPECT_EQ(ALERT("Salvo?", {"", "  ", "Si"}), 1);
  con().set_cursor_shape(CursorShape::kBlock);
  EXPECT_EQ(ALERT(platform::core::Value(42)), 0);  // no key is read: the script is empty
  EXPECT_EQ(con().cursor_shape(), CursorShape::kBlock);
}

TEST_F(Alert, AColourWithAPairHighlightsInTheBoxColour) {
  script()
      .expect(ScreenExpect{.text = "│   Ok   │",
                           .colors = "wwwwwwwwww",
                           .legend = {{'w', "W/B+"}},
                           .top = 13,
                           .left = 35})
      .key(key::Enter);
  // One character with the default "Ok" gives a text area 6 wide. The box is therefore 10 columns
  // wide at column 35, with its button row on row 13.
  EXPECT_EQ(ALERT("x", {}, "W/B+, B+/W"), 1);
}

TEST_F(Alert, LongMessagesWrapWithinTheScreen) {
  const std::string words = "parola ";
  std::string message;
  while (message.size() < 100) message += words;
  script().key(key::Enter);
  EXPECT_EQ(ALERT(message), 1);
  // The box of a wrapped message is as wide as the screen allows and has two lines.
  script()
      .expect(ScreenExpect{.text = "┌" + std::string() +
                                   [] {
                                     std::string s;
                                     for (int i = 0; i < 78; ++i) s += "─";
                                     return s;
                                   }() +
                                   "┐",
                           .top = 9,
                           .left = 0})
      .key(key::Esc);
  EXPECT_EQ(ALERT(message), 0);
}

TEST_F(Alert, AMessageTallerThanTheScreenKeepsItsFirstLinesAndTheButtons) {
  std::string message = "riga 1";
  // Thirty lines on 25 rows keep "riga 1" to "riga 20" plus "...". The box fills the screen from
  // row 0, and the 7-character "riga 20" sets its left at column 34.
  for (int i = 2; i <= 30; ++i) message += ";riga " + std::to_string(i);
  script()
      .expect(ScreenExpect{.text = R"(
┌─────────┐
│ riga 1  │)",
                           .left = 34})
      .expect(ScreenExpect{.text = R"(
│ riga 20 │
│   ...   │
│         │
│   Ok    │
└─────────┘)",
                           .top = 20,
                           .left = 34})
      .key(key::Enter);
  EXPECT_EQ(ALERT(message), 1);
}

TEST_F(Alert, ConfirmAsksComfermiAndAnswersLetters) {
  // The 25-character question is wider than the buttons' 19 columns, so the box starts at column
  // 25.
  script()
      .expect(ScreenExpect{.text = "│ Comfermi STAMPA SOLLECITO │", .top = 11, .left = 25})
      .key('s');
  EXPECT_EQ(CONFERMA({}, "STAMPA SOLLECITO"), "S");
  script().key('n');
  EXPECT_EQ(CONFERMA({}, "x"), "N");
  script().key(key::Esc);
  EXPECT_EQ(CONFERMA(), "ESC");
}

TEST_F(Alert, DelayedAlertChoosesTheHighlightedButtonUnlessItMoved) {
  EXPECT_EQ(ALERTX(), std::nullopt);
  EXPECT_EQ(ALERTX("Tempo", {"Uno", "Due"}, "", 2),
            1);  // the script has no key: the delay runs out
  // Moving the highlight ends the timing, so the Enter that follows decides.
  script().key(key::Right).key(key::Enter);
  EXPECT_EQ(ALERTX("Tempo", {"Uno", "Due"}, "", 2), 2);
  script()
      .expect(ScreenExpect{.text = "│          1 │\n│    due     │", .top = 10, .left = 33})
      .key(key::Enter);
  EXPECT_EQ(ALERTX(platform::core::Array{1, "due"}), 1);
}

}  // namespace

/*
 * Checks the colour string functions on tables of input and expected output, then the variants
 * that change the colour in force on a test console, each of which answers the colour that was in
 * force before it.
 */
#include "lib/color/color.h"

#include <gtest/gtest.h>

#include "platform/console/testing.h"

namespace {

struct Case {
  std::string in;
  std::string want;
};

TEST(ColourStrings, InverseSwapsEveryPairAndKeepsEmptyElements) {
  const Case cases[] = {
      {"GR+/W,W/GR+", "W/GR+,GR+/W"},
      {"N/W,N/BG,,,N/W", "W/N,BG/N,,,W/N"},
      {"W", "W/"},
      {"W+/R", "R/W+"},
      {"", ""},
      {",", ","},
  };
  for (const Case& c : cases) EXPECT_EQ(GETINVERSO(c.in), c.want) << "input " << c.in;
}

TEST(ColourStrings, BlinkingMarksOnlyTheFirstPairOfAList) {
  const Case cases[] = {
      {"W/R", "W/R"},
      {"R/W,W/R", "R*/W,W/R"},
      {"W/R,R/W", "W*/R,R/W"},
      {"W,R/W", "W,R/W"},
  };
  for (const Case& c : cases) EXPECT_EQ(GETLAMPEGGIANTE(c.in), c.want) << "input " << c.in;
}

TEST(ColourStrings, SwapExchangesPairOneWithPairNWhenInRange) {
  EXPECT_EQ(swap_colour_pairs("N/W,W/N", 2), "W/N,N/W");
  EXPECT_EQ(swap_colour_pairs("N/W,W/N", 7), "N/W,W/N");
  EXPECT_EQ(swap_colour_pairs("N/W,W/N", 0), "N/W,W/N");
  EXPECT_EQ(swap_colour_pairs("A,B,C,D,E", 5), "E,B,C,D,A");
}

TEST(ColourStrings, HighlightIsTheFirstPairOrBlackOnTheBrightColour) {
  EXPECT_EQ(MYCOLORHIGH("W/B+, B+/W"), "W/B+");
  EXPECT_EQ(MYCOLORHIGH("G"), "N/G+");
  EXPECT_EQ(MYCOLORHIGH("BG,W/N"), "N/BG+");
}

}  // namespace

namespace {

class CurrentColour : public platform::console::ConsoleTest {};

TEST_F(CurrentColour, FunctionsChangeTheColourInForceAndAnswerThePreviousOne) {
  con().set_color("N/W,W/N");
  const std::string start = con().color();
  EXPECT_EQ(SWAPCOLORE(2), start);
  // Only the first two pairs are compared.
  EXPECT_EQ(con().color().substr(0, 7), "W/N,N/W");
  const std::string swapped = con().color();
  // 7 is out of range, so the colour stays as it was and is also the answer.
  EXPECT_EQ(SWAPCOLORE(7), swapped);
  EXPECT_EQ(con().color(), swapped);

  EXPECT_EQ(INVERSO(), swapped);
  EXPECT_EQ(con().color().substr(0, 7), "N/W,W/N");
  EXPECT_EQ(GETINVERSO().substr(0, 7), "W/N,N/W");
  LAMPEGGIANTE();
  // The blinking variant of the current colour turns on blinking in the console's standard colour.
  EXPECT_TRUE(con().standard().blink());
}

}  // namespace

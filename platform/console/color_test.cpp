/*
 * Tests the colour-string parser and ColorSet merging, checking attributes element by element and
 * the text they print back.
 */
#include "platform/console/color.h"

#include <gtest/gtest.h>

namespace platform::console {
namespace {

TEST(ColorString, ElementsParseToAttributes) {
  struct Case {
    const char* colors;
    int element;
    Attr want;
  };
  // Element 5 of the last string is "n+/bg": N+ is 0 plus 8, dark grey, over cyan.
  const Case cases[] = {
      {"N/W,N/BG", 1, Attr(kBlack, kWhite)},
      {"N/W,N/BG", 2, Attr(kBlack, kCyan)},
      {"W+/N", 1, Attr(kBrightWhite, kBlack)},
      {"GR+/W", 1, Attr(kYellow, kWhite)},
      {"W*/R", 1, Attr(kWhite, kRed, true)},
      {"w/b+", 1, Attr(kWhite, kLightBlue)},
      {"RB/GR", 1, Attr(kMagenta, kBrown)},
      {"N+/BG+", 1, Attr(kDarkGray, kLightCyan)},
      {",,,R/N", 4, Attr(kRed, kBlack)},
      {"n/bg,w/r,r/bg,w/r,n+/bg,n/bg", 5, Attr(kDarkGray, kCyan)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(color_element(c.colors, c.element), c.want) << c.colors << " element " << c.element;
  }
}

TEST(ColorString, EmptyElementsAndMissingSidesKeepTheCurrentValue) {
  // Merged over the start set, the empty third and fourth elements keep the start set's N/N.
  ColorSet set("N/W,N/BG,,,N/W");
  set.merge(",,,R/N");
  EXPECT_EQ(set.element(1), Attr(kBlack, kWhite));
  EXPECT_EQ(set.element(2), Attr(kBlack, kCyan));
  EXPECT_EQ(set.element(4), Attr(kRed, kBlack));
  EXPECT_EQ(set.element(5), Attr(kBlack, kWhite));
  // A one-element string changes element 1 only; every other element keeps its value.
  set.merge("W");  // foreground only
  EXPECT_EQ(set.element(1), Attr(kWhite, kWhite));
  set.merge("/B");  // background only
  EXPECT_EQ(set.element(1), Attr(kWhite, kBlue));
  EXPECT_EQ(set.text(), "W/B,N/BG,N/N,R/N,N/W");
}

TEST(ColorString, MoreElementsThanTheStartSetAreKept) {
  ColorSet set;
  set.merge("N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG,W/R,W/R+");
  EXPECT_EQ(set.size(), 10);
  EXPECT_EQ(set.element(10), Attr(kWhite, kLightRed));
  // Element 11 is past the ten kept, so element() falls back to the standard colour.
  EXPECT_EQ(set.element(11), set.standard());
}

TEST(ColorString, TextRoundTrips) {
  for (const char* text : {"W+/N", "GR+*/R", "N/BG+", "RB/GR"}) {
    EXPECT_EQ(color_text(color_element(text, 1)), text);
  }
  EXPECT_EQ(Attr::from_byte(8), Attr(kDarkGray, kBlack));
  // 0x1E is yellow 14 plus 16 times blue 1.
  EXPECT_EQ(Attr(kYellow, kBlue).byte(), 0x1E);
}

}  // namespace
}  // namespace platform::console

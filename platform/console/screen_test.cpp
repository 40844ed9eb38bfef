/*
 * Tests the Screen grid operations and the text helpers built on them, one small Screen per test:
 * clipped writes, framed and filled boxes, nested save and restore, scrolling, damage tracking,
 * resizing, and compare_screen's messages. Most checks go through screen_text, which trims each
 * row's trailing blanks and drops empty rows at the bottom, so the expected strings leave those
 * out.
 */
#include "platform/console/screen.h"

#include <gtest/gtest.h>

#include "platform/console/screen_text.h"
#include "platform/core/cp437.h"

namespace platform::console {
namespace {

const Attr kBody(kBlack, kWhite);
const Attr kFrame(kYellow, kWhite);

TEST(Screen, WritesAreClippedAtTheEdges) {
  Screen s(3, 10);
  // The result is 13 = 7 + 6, the column after the whole string, even though only "abc" lands in
  // columns 7 to 9.
  EXPECT_EQ(s.write(0, 7, "abcdef", kBody), 13);
  s.write(-1, 0, "hidden", kBody);
  // Starting at column -2, only 'z' reaches the screen, at row 1 column 0.
  s.write(1, -2, "xyz", kBody);
  EXPECT_EQ(screen_text(s), "       abc\nz");
}

TEST(Screen, BoxWithFillAndOneThatCrossesTheEdge) {
  Screen s(6, 12);
  // The byte appended after the border set fills the box's inside, as the shaded rows 1 and 2 of
  // the expected text show.
  s.box({0, 0, 3, 5}, std::string(kBoxSingle) + "\xB0", kFrame);
  // The box reaches row 7 and column 14 of a 6 x 12 screen, so only its top-left part is drawn.
  s.box({3, 8, 7, 14}, kBoxDouble, kFrame);
  EXPECT_EQ(screen_text(s), R"(┌────┐
│░░░░│
│░░░░│
└────┘  ╔═══
        ║
        ║)");
  EXPECT_EQ(s.at(1, 1).attr, kFrame);
}

TEST(Screen, OverlappingSavesRestoreInReverseOrder) {
  Screen s(5, 8);
  s.fill(s.bounds(), '.', kBody);
  const Screen before = s;
  const SavedRect a = s.save({0, 0, 2, 4});
  s.fill({0, 0, 2, 4}, 'A', kFrame);
  // The expected area shows that save clips the rectangle to the screen, so the right column
  // becomes 7.
  const SavedRect b = s.save({1, 2, 4, 9});  // crosses the right edge
  EXPECT_EQ(b.area, (Rect{1, 2, 4, 7}));
  s.fill({1, 2, 4, 9}, 'B', kBody);
  EXPECT_EQ(screen_text(s), "AAAAA...\nAABBBBBB\nAABBBBBB\n..BBBBBB\n..BBBBBB");
  // Restoring b brings back the 'A's saved under it, and only then does restoring a give back the
  // dots, so restores go in the reverse order of the saves.
  s.restore(b);
  EXPECT_EQ(screen_text(s), "AAAAA...\nAAAAA...\nAAAAA...\n........\n........");
  s.restore(a);
  for (int r = 0; r < s.rows(); ++r) {
    for (int c = 0; c < s.cols(); ++c) EXPECT_EQ(s.at(r, c), before.at(r, c)) << r << "," << c;
  }
}

TEST(Screen, RestoreAtAnotherPlace) {
  Screen s(3, 6);
  s.write(0, 0, "ab", kBody);
  s.write(1, 0, "cd", kBody);
  // The 2 x 2 block saved at the top-left corner is written back with its corner at row 1, column
  // 4.
  s.restore(s.save({0, 0, 1, 1}), 1, 4);
  EXPECT_EQ(screen_text(s), "ab\ncd  ab\n    cd");
}

TEST(Screen, ScrollUpDownAndClear) {
  Screen s(4, 3);
  for (int r = 0; r < 4; ++r) s.write(r, 0, std::string(3, static_cast<char>('1' + r)), kBody);
  // A positive count moves the rectangle's rows up and blanks the bottom row in the given
  // attribute; column 2 lies outside the rectangle and keeps its digits.
  s.scroll({0, 0, 3, 1}, 1, kFrame);
  EXPECT_EQ(screen_text(s), "221\n332\n443\n  4");
  EXPECT_EQ(s.at(3, 0).attr, kFrame);
  // A negative count moves the rows down, here by 2, and blanks the top two rows.
  s.scroll({0, 0, 3, 1}, -2, kBody);
  EXPECT_EQ(screen_text(s), "  1\n  2\n223\n334");
  // A count of 0 blanks the whole rectangle, rows 1 to 2 and columns 1 to 2.
  s.scroll({1, 1, 2, 2}, 0, kBody);
  EXPECT_EQ(screen_text(s), "  1\n\n2\n334");
}

TEST(Screen, DamageCoversOnlyChangedCells) {
  Screen s(3, 10);
  s.clear_damage();
  s.write(1, 2, "hi", kBody);
  s.write(1, 7, "x", kBody);
  // The test counts on a fresh screen holding blanks with the default Attr.
  s.write(2, 0, " ", Attr());  // same as before: no damage
  EXPECT_TRUE(s.damaged());
  EXPECT_TRUE(s.damage()[0].empty());
  // Each row's damage is one span from its leftmost to its rightmost changed cell, here 2 to 7,
  // which also takes in the untouched cells 4 to 6.
  EXPECT_EQ(s.damage()[1].left, 2);
  EXPECT_EQ(s.damage()[1].right, 7);
  EXPECT_TRUE(s.damage()[2].empty());
  s.clear_damage();
  EXPECT_FALSE(s.damaged());
}

TEST(Screen, ResizeKeepsWhatStillFits) {
  Screen s(2, 4);
  s.write(0, 0, "abcd", kBody);
  s.write(1, 0, "efgh", kBody);
  // The first two columns of the old rows survive the resize, and the new row 2 holds default
  // cells.
  s.resize(3, 2);
  EXPECT_EQ(screen_text(s), "ab\nef");
  EXPECT_EQ(s.at(2, 1), Cell{});
}

TEST(ScreenText, ControlBytesShowAsGlyphsAndColoursAreCompared) {
  Screen s(2, 6);
  s.write(0, 0, "\x01\x1B\x85", kFrame);
  s.write(0, 3, "x", kBody);
  ScreenExpect e{
      .text = "☺←à", .colors = "yyy", .legend = {{'y', "GR+/W"}, {'b', "N/W"}}, .width = 3};
  // Width 3 limits the check to columns 0 to 2, so the 'x' at column 3 is ignored; legend entries
  // that no cell uses are allowed.
  EXPECT_EQ(compare_screen(s, e), std::nullopt);
  e.text = "☺←àx";
  e.colors = "yyyb";
  // -1 compares up to the right edge, so the 'x' and its colour now count.
  e.width = -1;
  EXPECT_EQ(compare_screen(s, e), std::nullopt);
  e.colors = "bbbb";
  const auto diff = compare_screen(s, e);
  ASSERT_TRUE(diff);
  EXPECT_NE(diff->find("row 0 col 0: expected b (N/W), actual GR+/W"), std::string::npos) << *diff;
  // This expects "x y" on row 1 from column 2, where the screen is blank, so only the text check
  // fails.
  e = ScreenExpect{.text = "x y", .top = 1, .left = 2, .width = 3};
  const auto text_diff = compare_screen(s, e);
  ASSERT_TRUE(text_diff);
  EXPECT_NE(text_diff->find("row  1 expected: |x y|\n       actual:   |   |"), std::string::npos)
      << *text_diff;
}

}  // namespace
}  // namespace platform::console

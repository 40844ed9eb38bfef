/*
 * Checks the key codes against the fixed numbering in keys.h: function keys with each single
 * modifier, control letters that coincide with cursor keys, Alt characters and their round trip,
 * and the names given to shared and negative codes.
 */
#include "platform/console/keys.h"

#include <gtest/gtest.h>

namespace platform::console {
namespace {

TEST(Keys, FunctionKeysFollowTheClassicNumbering) {
  struct Case {
    int n;
    bool shift, ctrl, alt;
    int code;
  };
  // Each row gives n, shift, ctrl, alt and the expected code; n = 13 lies outside 1..12 and must
  // give 0.
  const Case cases[] = {
      {1, false, false, false, 28},   {2, false, false, false, -1},   {10, false, false, false, -9},
      {11, false, false, false, -40}, {12, false, false, false, -41}, {1, true, false, false, -10},
      {10, true, false, false, -19},  {1, false, true, false, -20},   {10, false, true, false, -29},
      {1, false, false, true, -30},   {10, false, false, true, -39},  {11, true, false, false, -42},
      {12, true, false, false, -43},  {11, false, true, false, -44},  {12, false, true, false, -45},
      {11, false, false, true, -46},  {12, false, false, true, -47},  {13, false, false, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key::function_key(c.n, c.shift, c.ctrl, c.alt), c.code)
        << "F" << c.n << " shift " << c.shift << " ctrl " << c.ctrl << " alt " << c.alt;
  }
}

TEST(Keys, CtrlLettersShareCodesWithCursorKeys) {
  EXPECT_EQ(key::ctrl_letter('w'), key::CtrlEnd);
  EXPECT_EQ(key::ctrl_letter('B'), key::CtrlRight);
  EXPECT_EQ(key::ctrl_letter('s'), key::Left);
  EXPECT_EQ(key::ctrl_letter('v'), key::Ins);
  EXPECT_EQ(key::ctrl_letter('1'), 0);
}

TEST(Keys, AltCharactersAndTheirNames) {
  EXPECT_EQ(key::alt_char('x'), 301);
  EXPECT_EQ(key::alt_char('C'), 302);
  EXPECT_EQ(key::alt_char('s'), 287);
  EXPECT_EQ(key::alt_char('v'), 303);
  EXPECT_EQ(key::alt_char('1'), 376);
  EXPECT_EQ(key::alt_char('0'), 385);
  EXPECT_EQ(key::alt_char('-'), 0);
  // alt_char_of returns upper case, so a lower-case letter would come back changed; the loop uses
  // 'A'..'Z'.
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(key::alt_char_of(key::alt_char(c)), c);
  EXPECT_EQ(key::name(key::AltX), "Alt+X");
  // -1 is F2, not F1, because F1 alone is 28.
  EXPECT_EQ(key::name(-1), "F2");
  EXPECT_EQ(key::name(-29), "Ctrl+F10");
  // 23 is also Ctrl+W; the name table's cursor entry decides.
  EXPECT_EQ(key::name(key::CtrlEnd), "Ctrl+End");
  EXPECT_EQ(key::name('a'), "'a'");
}

}  // namespace
}  // namespace platform::console

/*
 * Checks the helpers declared in str.h case by case: safe division, number trimming, emptiness,
 * the sign-or-digit test, display text of each value type and the pieces STRBRK hands out over
 * successive calls.
 */
#include "lib/str/str.h"

#include <gtest/gtest.h>

#include "platform/core/cp437.h"

using platform::core::Array;
using platform::core::Date;
using platform::core::Memo;
using platform::core::Money;
using platform::core::Number;
using platform::core::ScopedDateSettings;
using platform::core::Value;

namespace {

TEST(Dividi, ZeroDivisorGivesZero) {
  EXPECT_EQ(DIVIDI(5, 0), 0);
  EXPECT_EQ(DIVIDI(0, 5), 0);
  EXPECT_EQ(DIVIDI(1, 4), 0.25);
  EXPECT_EQ(DIVIDI(-3, 2), -1.5);
}

TEST(Ntrim, NumbersUseTheirOwnWidthAndDecimals) {
  EXPECT_EQ(NTRIM(42), "42");
  EXPECT_EQ(NTRIM(-7), "-7");
  // Three decimals come from the value itself, so 3.14159 rounds to "3.142" and the blanks that
  // pad it to width 8 are trimmed.
  EXPECT_EQ(NTRIM(Number{3.14159, 8, 3}), "3.142");
  EXPECT_EQ(NTRIM(Money::from_cents(123456)), "1234.56");
  // With no decimals 2.5 becomes "3", and 0.125 at two decimals becomes "0.13".
  EXPECT_EQ(NTRIM(Number{2.5, 5, 0}), "3");
  EXPECT_EQ(STRTRIM(Number{0.125, 6, 2}), "0.13");
  EXPECT_EQ(STRTRIMB(16), "16 ");
  // Text that looks like a number is still text, so the answer is empty.
  EXPECT_EQ(NTRIM("12"), "");
}

TEST(Xempty, BlanksZeroAndEmptyValues) {
  // Fixes the date settings for this scope so the date cases give the same result on any machine.
  ScopedDateSettings s("dd-mm-yyyy", 1940);
  struct Case {
    Value v;
    bool empty;
  };
  const Case cases[] = {
      {Value("   "), true},
      {Value(""), true},
      {Value(" a "), false},
      {Value(0), true},
      {Value(0.0), true},
      {Value(Number{0.001, 6, 3}), false},
      {Value(Date()), true},
      {Value(Date::from_ymd(2024, 1, 1)), false},
      {Value(false), true},
      {Value(true), false},
      {Value(), true},
      {Value(Array{}), true},
      {Value(Array{Value(1)}), false},
      {Value(Memo{"  "}), true},
      {Value(Memo{"x"}), false},
  };
  // The type letter in the failure message tells which case failed.
  for (const Case& c : cases) EXPECT_EQ(XEMPTY(c.v), c.empty) << "type " << c.v.type();
}

TEST(Isnum, DigitsAndSigns) {
  // Only the first character is looked at, so "5abc" passes and empty text fails.
  for (const char* yes : {"0", "9", "+", "-", "5abc"}) EXPECT_TRUE(ISNUM(yes)) << yes;
  for (const char* no : {"", "a", ".", " ", ","}) EXPECT_FALSE(ISNUM(no)) << no;
}

TEST(Var2str, DisplayTextOfEveryType) {
  ScopedDateSettings s("dd-mm-yyyy", 1940);
  struct Case {
    Value v;
    std::string text;
  };
  const Case cases[] = {
      {Value(true), ".t."},
      {Value(false), ".f."},
      {Value(Date::from_ymd(2024, 1, 5)), "05-01-2024"},
      {Value(Date()), "  -  -    "},
      {Value(0), "         0"},
      {Value(1234), "      1234"},
      {Value(Number{3.14159, 8, 2}), "    3.14"},
      {Value(Money::from_cents(-50)), "        -0.50"},
      {Value("  testo  "), "  testo  "},
      {Value(Memo{"uno due tre quattro"}), "UNO DUE"},
      {Value(Memo{"prima\r\nseconda"}), "PRIMA"},
      {Value(Memo{"perché sì"_cp.str()}), "PERCH\x82 S\x8D"},
      {Value(Memo{""}), ""},
      {Value(Array{Value(1), Value("a"), Value()}), "<array[3]>"},
      {Value(), "<undefined U>"},
  };
  for (const Case& c : cases) EXPECT_EQ(VAR2STR(c.v), c.text) << "type " << c.v.type();
}

TEST(Strbrk, PiecesEndAfterTheLastBlankOrAreCut) {
  EXPECT_EQ(STRBRK(std::string(30, 'x'), 10), std::string(10, 'x'));
  // Thirty characters with no blank come out as three pieces cut at width 10, then empty text on
  // every later call.
  EXPECT_EQ(STRBRK(), std::string(10, 'x'));
  EXPECT_EQ(STRBRK(), std::string(10, 'x'));
  EXPECT_EQ(STRBRK(), "");
  EXPECT_EQ(STRBRK(), "");

  // The piece keeps the blank that ends it; a blank at width + 1 still counts.
  EXPECT_EQ(STRBRK("uno due tre quattro", 8), "uno due ");
  EXPECT_EQ(STRBRK(), "tre ");
  EXPECT_EQ(STRBRK(std::nullopt, 20), "quattro");
  EXPECT_EQ(STRBRK(), "");
  // The blank is the sixth character, width + 1, so it still ends the piece.
  EXPECT_EQ(STRBRK("abcde fgh", 5), "abcde ");
  EXPECT_EQ(STRBRK(), "fgh");
  // A new text restarts at its beginning with the last width.
  EXPECT_EQ(STRBRK("ab cd ef"), "ab cd ");
  EXPECT_EQ(STRBRK("", 5), "");
  // A width below one still moves on.
  EXPECT_EQ(STRBRK("abc", 0), "a");
}

}  // namespace

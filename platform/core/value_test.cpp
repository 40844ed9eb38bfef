/*
 * Tests Number's standard conversion, Value's type letters, the empty answers of accessors asked
 * for another type, and Value equality.
 */
#include "platform/core/value.h"

#include <gtest/gtest.h>

namespace platform::core {
namespace {

TEST(Number, StandardConversionUsesItsWidthAndDecimals) {
  EXPECT_EQ(Number::integer(42).str(), "        42");
  EXPECT_EQ((Number{3.14159, 6, 2}).str(), "  3.14");
  // 2.675 is stored just below its decimal value yet rounds to 2.68, because round_half_away
  // clears the binary noise first.
  EXPECT_EQ((Number{2.675, 6, 2}).str(), "  2.68");
  // A negative value that rounds to zero prints without a sign.
  EXPECT_EQ((Number{-0.001, 5, 2}).str(), " 0.00");
  EXPECT_EQ((Number{123456, 4, 0}).str(), "****");
  EXPECT_EQ(Number::money(Money::from_cents(150)).str(), "         1.50");
}

TEST(Value, TypeLettersAndEmptyAnswersForOtherTypes) {
  EXPECT_EQ(Value().type(), 'U');
  EXPECT_EQ(Value(true).type(), 'L');
  EXPECT_EQ(Value(3).type(), 'N');
  EXPECT_EQ(Value("x").type(), 'C');
  EXPECT_EQ(Value(Date::from_ymd(2024, 1, 1)).type(), 'D');
  EXPECT_EQ(Value(Memo{"m"}).type(), 'M');
  EXPECT_EQ(Value(Array{1, "a"}).type(), 'A');
  EXPECT_EQ(Value(3).as_text(), "");
  EXPECT_TRUE(Value("x").as_date().empty());
  EXPECT_EQ(Value(Memo{"m"}).as_text(), "m");
  EXPECT_EQ(Value(Array{1, Array{2, 3}}), Value(Array{1, Array{2, 3}}));
  // The types differ (N against C), so the two values are unequal even though both read as "1".
  EXPECT_NE(Value(1), Value("1"));
}

}  // namespace
}  // namespace platform::core

/*
 * Tests of Money: conversion from doubles rounded half away from zero to the cent, refusal of
 * amounts outside the range, percentages, and parsing and printing text.
 */
#include "platform/core/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace platform::core {
namespace {

TEST(Money, RoundsHalfAwayFromZeroToTheCent) {
  struct Case {
    double euros;
    long long cents;
  };
  // 1.005 and 2.675 are stored slightly below their decimal value, but round_half_away clears that
  // noise first, so they still round up. 0.124999 stays below the half and rounds down to 12.
  const Case cases[] = {{1.005, 101}, {-1.005, -101}, {2.675, 268}, {0.125, 13},
                        {-0.125, -13}, {0.124999, 12}, {1234.5, 123450}, {0.0, 0}};
  for (const Case& c : cases) EXPECT_EQ(Money::from_double(c.euros).cents(), c.cents) << c.euros;
}

TEST(Money, AmountsOutsideTheRangeAreRefused) {
  // NaN, the infinities, and finite values past kMaxEuros, including 1.00000001e13, just over the
  // limit.
  const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 1.00000001e13, 1e19};
  for (double euros : bad) {
    EXPECT_FALSE(Money::in_range(euros)) << euros;
    EXPECT_FALSE(Money::checked(euros)) << euros;
    EXPECT_THROW((void)Money::from_double(euros), std::out_of_range) << euros;
  }
  // The limits themselves are accepted: 1e13 euros is 1e15 cents.
  EXPECT_EQ(Money::checked(1e13)->cents(), 1'000'000'000'000'000);
  EXPECT_EQ(Money::checked(-9999999999999.99)->cents(), -999'999'999'999'999);
  // parse accepts exactly kMaxEuros whole euros and refuses one more. The very long string is
  // refused while its digits are being accumulated, before the int64 could overflow.
  EXPECT_EQ(Money::parse("10000000000000")->cents(), 1'000'000'000'000'000);
  EXPECT_FALSE(Money::parse("10000000000001"));
  EXPECT_FALSE(Money::parse("99999999999999999999999"));
}

TEST(Money, PercentRoundsHalfAway) {
  EXPECT_EQ(Money::from_cents(1050).percent(22).cents(), 231);  // 2.31
  // 50% of 25 cents is 12.5 cents, which rounds away from zero to 13, or to -13 for the negative
  // amount.
  EXPECT_EQ(Money::from_cents(25).percent(50).cents(), 13);     // 0.125
  EXPECT_EQ(Money::from_cents(-25).percent(50).cents(), -13);
  EXPECT_EQ(Money::from_cents(10000).percent(20).cents(), 2000);  // withholding
}

TEST(Money, ParseAndText) {
  EXPECT_EQ(Money::parse(" 1234.56 ")->cents(), 123456);
  EXPECT_EQ(Money::parse("-0.5")->cents(), -50);
  EXPECT_EQ(Money::parse("12")->cents(), 1200);
  // parse keeps three decimals and rounds on the third: "1.005" gives (5 + 5) / 10 = 1 cent.
  // "1.999" gives (999 + 5) / 10 = 100 cents, which carries into the euros.
  EXPECT_EQ(Money::parse("1.005")->cents(), 101);
  EXPECT_EQ(Money::parse("1.999")->cents(), 200);
  EXPECT_FALSE(Money::parse("12a"));
  EXPECT_FALSE(Money::parse(""));
  // A point with no digits on either side counts as no number.
  EXPECT_FALSE(Money::parse("."));
  EXPECT_EQ(Money::from_cents(-5).text(), "-0.05");
  EXPECT_EQ(Money::from_cents(123456).text(), "1234.56");
}

}  // namespace
}  // namespace platform::core

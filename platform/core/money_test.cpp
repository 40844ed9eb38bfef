#include "platform/core/money.h"

#include <gtest/gtest.h>

namespace platform::core {
namespace {

TEST(Money, RoundsHalfAwayFromZeroToTheCent) {
  struct Case {
    double euros;
    long long cents;
  };
  const Case cases[] = {{1.005, 101}, {-1.005, -101}, {2.675, 268}, {0.125, 13},
                        {-0.125, -13}, {0.124999, 12}, {1234.5, 123450}, {0.0, 0}};
  for (const Case& c : cases) EXPECT_EQ(Money::from_double(c.euros).cents(), c.cents) << c.euros;
}

TEST(Money, PercentRoundsHalfAway) {
  EXPECT_EQ(Money::from_cents(1050).percent(22).cents(), 231);    // 2.31
  EXPECT_EQ(Money::from_cents(25).percent(50).cents(), 13);       // 0.125
  EXPECT_EQ(Money::from_cents(-25).percent(50).cents(), -13);
  EXPECT_EQ(Money::from_cents(10000).percent(20).cents(), 2000);  // withholding
}

TEST(Money, ParseAndText) {
  EXPECT_EQ(Money::parse(" 1234.56 ")->cents(), 123456);
  EXPECT_EQ(Money::parse("-0.5")->cents(), -50);
  EXPECT_EQ(Money::parse("12")->cents(), 1200);
  EXPECT_EQ(Money::parse("1.005")->cents(), 101);
  EXPECT_EQ(Money::parse("1.999")->cents(), 200);
  EXPECT_FALSE(Money::parse("12a"));
  EXPECT_FALSE(Money::parse(""));
  EXPECT_FALSE(Money::parse("."));
  EXPECT_EQ(Money::from_cents(-5).text(), "-0.05");
  EXPECT_EQ(Money::from_cents(123456).text(), "1234.56");
}

}  // namespace
}  // namespace platform::core

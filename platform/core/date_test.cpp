/*
 * Tests of Date: the empty date's ordering and blank forms, rejection of days that do not exist,
 * reading and writing text under a given format and two-digit-year epoch, weekday numbering, day
 * arithmetic, and today() read from an injected clock. Tests that depend on the global format and
 * epoch set them through a ScopedDateSettings, so each test leaves them as it found them.
 */
#include "platform/core/date.h"

#include <gtest/gtest.h>

#include "platform/core/clock.h"

namespace platform::core {
namespace {

TEST(Date, EmptyDateSortsFirstAndHasBlankForms) {
  ScopedDateSettings s("dd-mm-yyyy", 1940);
  const Date empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_LT(empty, Date::from_ymd(1, 1, 1));
  EXPECT_EQ(empty.key(), "        ");
  // The separators of "dd-mm-yyyy" stay in place and only the digit positions turn blank.
  EXPECT_EQ(empty.text(), "  -  -    ");
  EXPECT_EQ(empty.dow(), 0);
}

TEST(Date, InvalidDaysGiveTheEmptyDate) {
  EXPECT_TRUE(Date::from_ymd(2023, 2, 29).empty());
  EXPECT_FALSE(Date::from_ymd(2024, 2, 29).empty());
  // 1900 is divisible by 100 but not by 400, so it is not a leap year; 2000 is divisible by 400,
  // so it is.
  EXPECT_TRUE(Date::from_ymd(1900, 2, 29).empty());
  EXPECT_FALSE(Date::from_ymd(2000, 2, 29).empty());
  EXPECT_TRUE(Date::from_ymd(2024, 13, 1).empty());
  EXPECT_TRUE(Date::from_key("20240230").empty());
  // A blank inside an eight-character key makes the whole key invalid instead of giving a partial
  // date.
  EXPECT_TRUE(Date::from_key("2024 101").empty());
}

TEST(Date, TextFormsInTheFormatInForce) {
  struct Case {
    const char* fmt;
    int epoch;
    const char* text;
    int y, m, d;
  };
  // The epoch is the first year that a two-digit year can stand for: with 1940, "39" reads as 2039
  // and "40" as 1940; with 1930, "39" reads as 1939. An impossible day or the blank form gives the
  // empty date, whose year, month and day are expected to be 0.
  const Case cases[] = {
      {"dd-mm-yyyy", 1940, "05-01-2024", 2024, 1, 5},
      {"dd-mm-yyyy", 1940, "5-1-39", 2039, 1, 5},
      {"dd-mm-yyyy", 1940, "05-01-40", 1940, 1, 5},
      {"dd-mm-yyyy", 1930, "05-01-39", 1939, 1, 5},
      {"mm/dd/yyyy", 1940, "01/05/2024", 2024, 1, 5},
      {"dd-mm-yyyy", 1940, "31-02-2024", 0, 0, 0},
      {"dd-mm-yyyy", 1940, "  -  -    ", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Made fresh for each case and destroyed at the end of that iteration, so one case's format
    // never leaks into the next.
    ScopedDateSettings s(c.fmt, c.epoch);
    const Date d = Date::from_text(c.text);
    EXPECT_EQ(d.year(), c.y) << c.fmt << " " << c.text;
    EXPECT_EQ(d.month(), c.m) << c.fmt << " " << c.text;
    EXPECT_EQ(d.day(), c.d) << c.fmt << " " << c.text;
  }
  ScopedDateSettings s("dd-mm-yyyy", 1940);
  EXPECT_EQ(Date::from_ymd(2024, 1, 5).text(), "05-01-2024");
  EXPECT_EQ(Date::from_ymd(2024, 1, 5).key(), "20240105");
  EXPECT_EQ(Date::from_key("20240105"), Date::from_ymd(2024, 1, 5));
}

TEST(Date, WeekdayOneIsSunday) {
  EXPECT_EQ(Date::from_ymd(2024, 1, 7).dow(), 1);   // a Sunday
  EXPECT_EQ(Date::from_ymd(2024, 1, 8).dow(), 2);   // Monday
  EXPECT_EQ(Date::from_ymd(2000, 1, 1).dow(), 7);   // Saturday
  EXPECT_EQ(Date::from_ymd(1940, 6, 10).dow(), 2);  // Monday
}

TEST(Date, ArithmeticAcrossMonthsAndYears) {
  EXPECT_EQ(Date::from_ymd(2024, 2, 28) + 1, Date::from_ymd(2024, 2, 29));
  EXPECT_EQ(Date::from_ymd(2023, 12, 31) + 1, Date::from_ymd(2024, 1, 1));
  // 2024 is a leap year, so the difference is February's 29 days.
  EXPECT_EQ(Date::from_ymd(2024, 3, 1) - Date::from_ymd(2024, 2, 1), 29);
  EXPECT_TRUE((Date() + 5).empty());
}

TEST(Date, TodayComesFromTheClockInForce) {
  // The clock is set half a second before midnight; advancing it 600 ms crosses into the next day,
  // month and year at once.
  ManualClock manual({2025, 12, 31, 23, 59, 59, 500});
  ScopedClock scoped(manual);
  EXPECT_EQ(Date::today(), Date::from_ymd(2025, 12, 31));
  manual.advance_ms(600);
  EXPECT_EQ(Date::today(), Date::from_ymd(2026, 1, 1));
}

}  // namespace
}  // namespace platform::core

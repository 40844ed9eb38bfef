/*
 * Checks the Italian date texts and ADDMTOD against fixed cases, against the date format in force,
 * and against a Python dateutil run used as an oracle. The oracle test writes a script to the test
 * temp folder, reads its output through a pipe and compares every line, so it needs the
 * interpreter named by PLANZOTI_PYTHON3 with dateutil installed.
 */
#include "lib/str/dates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/core/cp437.h"

using platform::core::Date;
using platform::core::Number;
using platform::core::ScopedDateSettings;
using platform::core::Value;

namespace {

Date ymd(int y, int m, int d) {
  return Date::from_ymd(y, m, d);
}

TEST(Imonth, NamesAndOtherNumbers) {
  EXPECT_EQ(IMONTH(1), "Gennaio");
  EXPECT_EQ(IMONTH(12), "Dicembre");
  EXPECT_EQ(IMONTH(ymd(2024, 9, 30)), "Settembre");
  EXPECT_EQ(IMONTH(13), " 13");
  EXPECT_EQ(IMONTH(0), "  0");
  // Text is neither a date nor a number, so "3" counts as 0 rather than March.
  EXPECT_EQ(IMONTH("3"), "  0");
  EXPECT_EQ(IMONTH(Date()), "  0");
}

TEST(Idow, NamesWithAccentsAndOtherNumbers) {
  const struct {
    Value v;
    std::string name;
  } cases[] = {
      {Value(1), "Domenica"},
      {Value(2), "Lunedì"_cp},
      {Value(4), "Mercoledì"_cp},
      {Value(7), "Sabato"},
      {Value(ymd(2024, 1, 5)), "Venerdì"_cp},
      {Value(ymd(2000, 2, 29)), "Martedì"_cp},
      {Value(8), "  8"},
      {Value(-1), " -1"},
      {Value(Date()), "  0"},
  };
  for (const auto& c : cases) EXPECT_EQ(IDOW(c.v), c.name);
  // Pins the _cp literal to the single code-page byte that the weekday table compares against.
  EXPECT_EQ("Lunedì"_cp.str(), "Luned\x8D");
}

TEST(Idate, DayMonthAndYearTexts) {
  ScopedDateSettings s("dd-mm-yyyy", 1940);
  EXPECT_EQ(IDATE(ymd(2024, 1, 5)), "5 Gen 2024");
  EXPECT_EQ(IDATE(ymd(1999, 12, 31)), "31 Dic 1999");
  EXPECT_EQ(IDATE(Date()), "");
  EXPECT_EQ(IDATE2STR(ymd(2024, 1, 5)), "5 Gennaio 2024");
  EXPECT_EQ(IDATE2STR(ymd(2024, 9, 15)), "15 Settembre 2024");
  EXPECT_EQ(IMMMAA(ymd(2024, 1, 5)), "Gen-24");
  EXPECT_EQ(IMMMAA(ymd(2007, 11, 1)), "Nov-07");
  EXPECT_EQ(IMMMAA(Date()), "      ");
  EXPECT_EQ(DTOC8(ymd(2024, 1, 5)), "05-01-24");
  // The empty date's text is longer than eight characters under this format, so it is shortened
  // the same way.
  EXPECT_EQ(DTOC8(Date()), "  -  -  ");
  ScopedDateSettings us("mm/dd/yy", 1940);
  // An eight-character format is returned as it stands.
  EXPECT_EQ(DTOC8(ymd(2024, 1, 5)), "01/05/24");
}

TEST(Addmtod, KeepsTheDayOrTakesTheMonthEnd) {
  const struct {
    Date from;
    int months;
    Date to;
  } cases[] = {
      {ymd(2024, 1, 31), 1, ymd(2024, 2, 29)},   {ymd(2024, 1, 31), 2, ymd(2024, 3, 31)},
      {ymd(2024, 1, 31), -1, ymd(2023, 12, 31)}, {ymd(2024, 2, 29), 12, ymd(2025, 2, 28)},
      {ymd(2000, 1, 31), 1, ymd(2000, 2, 29)},   {ymd(2024, 4, 30), -2, ymd(2024, 2, 29)},
      {ymd(2023, 4, 30), -2, ymd(2023, 2, 28)},  {ymd(2024, 3, 15), 0, ymd(2024, 3, 15)},
      {ymd(2024, 12, 31), 2, ymd(2025, 2, 28)},  {ymd(2024, 1, 1), -13, ymd(2022, 12, 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ADDMTOD(c.from, c.months), c.to) << c.from.key() << " " << c.months;
  }
  EXPECT_TRUE(ADDMTOD(Date(), 3).empty());
  // Text and number arguments are not dates, so both give the empty date.
  EXPECT_TRUE(ADDMTOD("31-01-2024", 1).empty());
  EXPECT_TRUE(ADDMTOD(20240131, 1).empty());
}

// A day shortened by a short month grows back in later months: adding n
// months at once differs from adding one month n times, which is what a
// month-by-month step from a month end would give.
TEST(Addmtod, ShortenedDayGrowsBack) {
  Date stepped = ymd(2023, 1, 31);
  // stepped carries each clamped day forward: 31 January becomes 28 February and stays at 28.
  // direct always starts from the 31st, so it lands on each month's last day.
  for (int n = 1; n <= 12; ++n) {
    stepped = ADDMTOD(stepped, 1);
    const Date direct = ADDMTOD(ymd(2023, 1, 31), n);
    EXPECT_EQ(direct.day(), platform::core::days_in_month(direct.year(), direct.month()));
    if (n >= 2) {
      EXPECT_EQ(stepped.day(), 28) << "stepped keeps the shortened day";
    }
  }
  EXPECT_EQ(ADDMTOD(ymd(2023, 1, 31), 2), ymd(2023, 3, 31));
  EXPECT_EQ(ADDMTOD(ymd(2023, 5, 31), -3), ymd(2023, 2, 28));
  // Four months back from May 31 gives the 31st, not the 28 that stepping back through February
  // would leave.
  EXPECT_EQ(ADDMTOD(ymd(2023, 5, 31), -4), ymd(2023, 1, 31));
}

// python3-dateutil's relativedelta, applied once for the whole count, keeps
// the day the same way; the weekday is Python's too.
TEST(Addmtod, AgreesWithRelativedeltaOverARangeOfDays) {
  const char* script =
      "import datetime as d\n"
      "from dateutil.relativedelta import relativedelta as r\n"
      "ns=[-25,-13,-12,-3,-2,-1,1,2,3,11,12,13,25,49]\n"
      "for a,b in [(d.date(1999,11,1),d.date(2001,4,1)),(d.date(2023,10,1),d.date(2025,4,1))]:\n"
      "  x=a\n"
      "  while x<b:\n"
      "    print(x.strftime('%Y%m%d'),0,(x.isoweekday()%7)+1)\n"
      "    for n in ns: print(x.strftime('%Y%m%d'),n,(x+r(months=n)).strftime('%Y%m%d'))\n"
      "    x+=d.timedelta(days=1)\n";
  const std::string path = ::testing::TempDir() + "addmtod_oracle.py";
  {
    // The inner block closes the file before the interpreter reads it.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "w"), std::fclose);
    ASSERT_NE(f, nullptr);
    std::fputs(script, f.get());
  }
  const std::string cmd = std::string(PLANZOTI_PYTHON3) + " " + path;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  char from[16], to[16];
  int n = 0, lines = 0;
  // %15s keeps each token within its 16-byte buffer; the loop stops at the first malformed or
  // missing line.
  while (std::fscanf(pipe.get(), "%15s %d %15s", from, &n, to) == 3) {
    ++lines;
    const Date d = Date::from_key(from);
    // Count 0 lines carry a weekday instead: isoweekday()%7+1 turns Sunday into 1 and Monday into
    // 2, the numbering IDOW uses.
    if (n == 0) {
      ASSERT_EQ(d.dow(), std::atoi(to)) << from;
      continue;
    }
    ASSERT_EQ(ADDMTOD(d, n).key(), to) << from << " " << n;
  }
  // The two ranges span over a thousand days of 15 lines each, so a missing interpreter or module,
  // which prints nothing, fails here instead of passing silently.
  EXPECT_GT(lines, 10000);
}

}  // namespace

/*
 * Dates are held as a serial day count: serial 0 is the empty date, and kSerialOffset moves serial
 * 1 to 1 January of year 1. Two civil-calendar routines convert serials to and from year, month
 * and day. Keys (yyyymmdd), free text and formatting all pass through them. Text parsing and
 * text() share a global format and a two-digit-year epoch, which ScopedDateSettings sets and then
 * restores.
 */
#include "platform/core/date.h"

#include <cctype>
#include <vector>

#include "platform/core/clock.h"

namespace platform::core {
namespace {

// Day 1 is 1 January of year 1, so that 0 stays free for the empty date.
constexpr std::int32_t kSerialOffset = 719163;

// Counts months from March, so February's leap day falls at the end of the year. Years are grouped
// in 400-year eras of 146097 days, and y - 399 makes the division floor for negative years.
std::int32_t days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, splitting days back into era, year of era, day of year and month
// from March.
void civil_from_days(std::int32_t z, int& y, int& m, int& d) {
  z += 719468;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

// Shared by text(), from_text() and ScopedDateSettings.
std::string g_format = "mm/dd/yy";
int g_epoch = 1900;

}  // namespace

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

Date Date::from_ymd(int year, int month, int day) {
  // An invalid month gets 0 days from days_in_month, so every day fails; 29 February 2023 likewise
  // gives the empty date.
  if (year < 1 || year > 9999 || day < 1 || day > days_in_month(year, month)) return Date();
  return Date(days_from_civil(year, month, day) + kSerialOffset);
}

// Exactly eight digits in the order yyyymmdd; any non-digit, such as a blank, gives the empty
// date.
Date Date::from_key(std::string_view key) {
  if (key.size() != 8) return Date();
  int v[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  std::size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < widths[k]; ++i, ++pos) {
      if (!std::isdigit(static_cast<unsigned char>(key[pos]))) return Date();
      v[k] = v[k] * 10 + (key[pos] - '0');
    }
  }
  return from_ymd(v[0], v[1], v[2]);
}

Date Date::from_text(std::string_view text) {
  // The numbers of the text are taken in the order in which the format names
  // day, month and year; anything between them separates.
  std::vector<std::string> numbers;
  std::string cur;
  // Each run of digits is one number: "15.01.24" yields 15, 01 and 24.
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      cur += c;
    } else if (!cur.empty()) {
      numbers.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) numbers.push_back(cur);
  std::string order;
  for (char c : g_format) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the first occurrence of each letter counts: "dd/mm/yyyy" gives the order "dmy".
    if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
  }
  if (numbers.size() != 3 || order.size() != 3) return Date();
  int d = 0, m = 0, y = 0;
  std::size_t year_digits = 0;
  for (int k = 0; k < 3; ++k) {
    // More than four digits is rejected before stoi, which keeps the value small.
    if (numbers[k].size() > 4) return Date();
    const int n = std::stoi(numbers[k]);
    if (order[k] == 'd') d = n;
    if (order[k] == 'm') m = n;
    if (order[k] == 'y') {
      y = n;
      year_digits = numbers[k].size();
    }
  }
  // Example with epoch 1950: "49" gives 1900 + 49 = 1949, which is below 1950, so it becomes 2049;
  // "50" stays 1950. A three-digit year is taken as written.
  if (year_digits <= 2) {
    // The two-digit year falls in the hundred years starting at the epoch.
    const int century = g_epoch / 100 * 100;
    y += century;
    if (y < g_epoch) y += 100;
  }
  return from_ymd(y, m, d);
}

Date Date::today() {
  const LocalTime t = clock().now();
  return from_ymd(t.year, t.month, t.day);
}

int Date::year() const {
  if (empty()) return 0;
  int y, m, d;
  civil_from_days(serial_ - kSerialOffset, y, m, d);
  return y;
}

int Date::month() const {
  if (empty()) return 0;
  int y, m, d;
  civil_from_days(serial_ - kSerialOffset, y, m, d);
  return m;
}

int Date::day() const {
  if (empty()) return 0;
  int y, m, d;
  civil_from_days(serial_ - kSerialOffset, y, m, d);
  return d;
}

// Returns 1 to 7. Serial 1, a Monday, gives 2 and serial 7, a Sunday, gives 1; the +7 keeps the
// remainder non-negative.
int Date::dow() const {
  if (empty()) return 0;
  // Serial 1 (1 January of year 1) was a Monday.
  return static_cast<int>((serial_ % 7 + 7) % 7) + 1;
}

std::string Date::key() const {
  // Eight blanks, the same width as a real key.
  if (empty()) return std::string(8, ' ');
  return format("yyyymmdd");
}

std::string Date::text() const { return format(g_format); }

// Each run of the same letter, in either case, is one field. A d, m or y run prints that many
// digits, keeping the low ones: year 2024 with "yy" gives "24" and month 1 with "mm" gives "01".
// Any other run is copied as is, and the empty date prints blanks for its fields.
std::string Date::format(std::string_view fmt) const {
  int y = 0, m = 0, d = 0;
  if (!empty()) civil_from_days(serial_ - kSerialOffset, y, m, d);
  std::string out;
  std::size_t i = 0;
  while (i < fmt.size()) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
    std::size_t run = 1;
    while (i + run < fmt.size() &&
           std::tolower(static_cast<unsigned char>(fmt[i + run])) == static_cast<unsigned char>(l))
      ++run;
    if (l == 'd' || l == 'm' || l == 'y') {
      int v = l == 'd' ? d : l == 'm' ? m : y;
      std::string digits(run, ' ');
      if (!empty()) {
        // Fills from the right, so digits beyond the run's width are dropped.
        for (std::size_t k = run; k-- > 0;) {
          digits[k] = static_cast<char>('0' + v % 10);
          v /= 10;
        }
      }
      out += digits;
    } else {
      out.append(fmt.substr(i, run));
    }
    i += run;
  }
  return out;
}

void set_date_format(std::string_view fmt) { g_format = std::string(fmt); }
const std::string& date_format() { return g_format; }
void set_date_epoch(int epoch) { g_epoch = epoch; }
int date_epoch() { return g_epoch; }

// Saves the current settings before replacing them; the destructor puts them back.
ScopedDateSettings::ScopedDateSettings(std::string_view fmt, int epoch)
    : fmt_(g_format), epoch_(g_epoch) {
  g_format = std::string(fmt);
  g_epoch = epoch;
}

ScopedDateSettings::~ScopedDateSettings() {
  g_format = fmt_;
  g_epoch = epoch_;
}

}  // namespace platform::core

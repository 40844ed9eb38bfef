// Calendar dates, with an explicit empty date that sorts before every other.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::core {

class Date {
 public:
  constexpr Date() = default;  // the empty date

  // An empty date when the day does not exist.
  static Date from_ymd(int year, int month, int day);
  // Day-count form as returned by serial(); 0 is the empty date.
  static Date from_serial(std::int32_t serial) { return Date(serial); }
  // "yyyymmdd"; blanks or an invalid date give the empty date.
  static Date from_key(std::string_view key);
  // Text in the date format in force, two-digit years read with the epoch.
  static Date from_text(std::string_view text);
  // Today on the clock in force.
  static Date today();

  bool empty() const { return serial_ == 0; }
  std::int32_t serial() const { return serial_; }
  int year() const;
  int month() const;
  int day() const;
  // 1 = Sunday ... 7 = Saturday; 0 for the empty date.
  int dow() const;

  // "yyyymmdd", or eight blanks for the empty date.
  std::string key() const;
  // The date format in force; the empty date keeps the separators with blanks.
  std::string text() const;
  // Text in an explicit format such as "dd-mm-yyyy".
  std::string format(std::string_view fmt) const;

  Date operator+(int days) const { return empty() ? *this : Date(serial_ + days); }
  Date operator-(int days) const { return empty() ? *this : Date(serial_ - days); }
  int operator-(Date other) const { return serial_ - other.serial_; }
  Date& operator+=(int days) { return *this = *this + days; }
  auto operator<=>(const Date&) const = default;

 private:
  explicit constexpr Date(std::int32_t serial) : serial_(serial) {}
  std::int32_t serial_ = 0;
};

bool is_leap_year(int year);
// 28 to 31; 0 for a month outside 1-12.
int days_in_month(int year, int month);

// The date format in force ("mm/dd/yy" at start; the run settings make it
// "dd-mm-yyyy") and the epoch for two-digit years.
void set_date_format(std::string_view fmt);
const std::string& date_format();
void set_date_epoch(int epoch);
int date_epoch();

// Restores the date format and epoch in force when it was made.
class ScopedDateSettings {
 public:
  ScopedDateSettings(std::string_view fmt, int epoch);
  ~ScopedDateSettings();
  ScopedDateSettings(const ScopedDateSettings&) = delete;
  ScopedDateSettings& operator=(const ScopedDateSettings&) = delete;

 private:
  std::string fmt_;
  int epoch_;
};

}  // namespace platform::core

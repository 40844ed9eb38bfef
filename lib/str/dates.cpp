/*
 * Turns dates and numbers into Italian month and weekday texts and moves dates by whole months.
 * The name tables are function-local statics built on first use. IMONTH and IDOW share
 * part_or_number and right3, so a date, an in-range number and anything else take the same three
 * paths.
 */
#include "lib/str/dates.h"

#include <array>
#include <cmath>

#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"

namespace {

const std::array<std::string, 12>& month_names() {
  static const std::array<std::string, 12> names = {
      "Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
      "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre"};
  return names;
}

const std::array<std::string, 7>& weekday_names() {
  // Index 0 is Sunday, matching weekday numbers where 1 is Domenica; the accented names are
  // code-page literals.
  static const std::array<std::string, 7> names = {
      "Domenica", "Lunedì"_cp, "Martedì"_cp, "Mercoledì"_cp, "Giovedì"_cp, "Venerdì"_cp, "Sabato"};
  return names;
}

// The number of a date part or of a number argument; 0 for anything else.
double part_or_number(const Value& v, int (Date::*part)() const) {
  // The member pointer picks month() or dow() from the date.
  if (v.is_date()) return (v.as_date().*part)();
  if (v.is_number()) return v.as_double();
  return 0;
}

std::string right3(double n) {
  // Three columns with no decimals: 13 gives " 13", and 0 gives "  0".
  return Number{n, 3, 0}.str();
}

std::string month_abbrev(const Date& d) {
  return month_names()[d.month() - 1].substr(0, 3);
}

}  // namespace

std::string IMONTH(const Value& date_or_month) {
  ROUTINE("IMONTH");
  const double m = part_or_number(date_or_month, &Date::month);
  // The floor check sends fractions such as 2.5 to the numeric text rather than truncating them to
  // a month.
  if (m >= 1 && m <= 12 && m == std::floor(m)) return month_names()[static_cast<int>(m) - 1];
  return right3(m);
}

std::string IDOW(const Value& date_or_weekday) {
  ROUTINE("IDOW");
  const double d = part_or_number(date_or_weekday, &Date::dow);
  if (d >= 1 && d <= 7 && d == std::floor(d)) return weekday_names()[static_cast<int>(d) - 1];
  return right3(d);
}

std::string IDATE(Date date) {
  ROUTINE("IDATE");
  if (date.empty()) return {};
  return std::to_string(date.day()) + " " + month_abbrev(date) + " " + date.format("yyyy");
}

std::string IDATE2STR(Date date) {
  ROUTINE("IDATE2STR");
  if (date.empty()) return {};
  return std::to_string(date.day()) + " " + month_names()[date.month() - 1] + " " +
         date.format("yyyy");
}

std::string IMMMAA(Date date) {
  ROUTINE("IMMMAA");
  if (date.empty()) return std::string(6, ' ');
  return month_abbrev(date) + "-" + date.format("yy");
}

std::string DTOC8(Date date) {
  ROUTINE("DTOC8");
  const std::string s = date.text();
  if (s.size() <= 8) return s;
  return s.substr(0, 6) + s.substr(s.size() - 2);
}

Date ADDMTOD(const Value& date, int months) {
  ROUTINE("ADDMTOD");
  const Date d = date.as_date();
  if (d.empty() || months == 0) return d;
  // Stepping month by month with the first day remembered lands on the day
  // the target month has closest to it, so one step does the same.
  const long total = static_cast<long>(d.year()) * 12 + (d.month() - 1) + months;
  // Floor division for negative totals: a total of -1 gives (-12)/12 = -1, and then month = -1 -
  // (-12) + 1 = 12.
  const int year = static_cast<int>(total >= 0 ? total / 12 : (total - 11) / 12);
  const int month = static_cast<int>(total - static_cast<long>(year) * 12) + 1;
  // Example: 31-01-2024 plus 1 gives total 24289, year 2024, month 2 and day min(31, 29) = 29.
  const int day = std::min(d.day(), platform::core::days_in_month(year, month));
  return Date::from_ymd(year, month, day);
}

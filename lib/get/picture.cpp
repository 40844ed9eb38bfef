/*
 * Chooses the template a value is edited with, and moves numbers between a double and that
 * template's text. effective_template picks the template from the picture and the value's type,
 * and fitted_picture rewrites a text picture so it scrolls within a room. format_number and
 * parse_number work on the template's '9' slots, with each template position matching the same
 * text position.
 */
#include "lib/get/picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/money.h"

namespace lib::get {

using platform::core::Value;

bool is_edit_slot(char t) {
  return t == '9' || t == 'X' || t == '!';
}

namespace {

// Each letter of the date format becomes a digit slot, so "dd-mm-yyyy" gives "99-99-9999".
std::string date_template() {
  std::string t = platform::core::date_format();
  for (char& c : t) {
    if (std::isalpha(static_cast<unsigned char>(c))) c = '9';
  }
  return t;
}

// A point is added only when at least one integer slot is left: width 8 with 2 decimals gives
// "99999.99", but width 3 with 2 decimals gives "999".
std::string number_template(const platform::core::Number& n) {
  const int w = std::max(n.width, 1);
  const int d = std::max(n.decimals, 0);
  if (d == 0 || d + 2 > w) return std::string(static_cast<std::size_t>(w), '9');
  return std::string(static_cast<std::size_t>(w - d - 1), '9') + "." +
         std::string(static_cast<std::size_t>(d), '9');
}

}  // namespace

std::string effective_template(const Value& v, const Picture& p) {
  // A date picture on a text or nil value still edits as a date, ahead of any mask.
  if (v.is_date() || (p.date && (v.is_text() || v.is_nil()))) return date_template();
  if (!p.mask.empty()) return p.mask;
  if (v.is_number()) return number_template(v.as_number());
  if (v.is_bool()) return "X";
  return std::string(v.as_text().size(), p.upper ? '!' : 'X');
}

std::string fitted_picture(const std::string& picture, const Value& value, int room) {
  if (!value.is_text() || room < 1) return picture;
  const Picture p = Picture::parse(picture);
  const std::string scroll = "S" + std::to_string(room);
  if (p.scroll_width > 0) {
    if (p.scroll_width <= room) return picture;
    // The S and its digits in the function part give way to the room.
    const std::size_t end = std::min(picture.find(' '), picture.size());
    // The search starts after the leading character and stops at the first blank, so only the
    // function part changes: "@!S16" with room 5 becomes "@!S5".
    for (std::size_t i = 1; i < end; ++i) {
      if (std::toupper(static_cast<unsigned char>(picture[i])) != 'S') continue;
      std::size_t j = i + 1;
      while (j < end && std::isdigit(static_cast<unsigned char>(picture[j]))) ++j;
      return picture.substr(0, i) + scroll + picture.substr(j);
    }
    return picture;
  }
  if (static_cast<int>(effective_template(value, p).size()) <= room) return picture;
  // The new scroll goes right after the @, ahead of the other functions, so "@!" with room 10
  // gives "@S10!".
  if (!picture.empty() && picture.front() == '@') return "@" + scroll + picture.substr(1);
  return "@" + scroll + (picture.empty() ? "" : " " + picture);
}

std::string format_number(double value, const std::string& tmpl, bool european, bool blank_zero) {
  const std::size_t point = tmpl.find('.');
  const std::size_t int_end = point == std::string::npos ? tmpl.size() : point;
  int int_slots = 0, dec_slots = 0;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '9') continue;
    (i < int_end ? int_slots : dec_slots)++;
  }
  const double r = platform::core::round_half_away(value, dec_slots);
  if (blank_zero && r == 0) return std::string(tmpl.size(), ' ');
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", dec_slots, std::fabs(r));
  std::string digits(buf);
  std::string int_digits = digits.substr(0, digits.find('.'));
  std::string dec_digits = dec_slots > 0 ? digits.substr(digits.find('.') + 1) : "";
  // A template without integer slots shows ".50", not "0.50".
  if (int_slots == 0 && int_digits == "0") int_digits.clear();
  const bool negative = r < 0;
  // The digits plus a minus sign must fit the integer slots: 1234567 has 7 digits for 6 slots, so
  // the template fills with asterisks.
  if (static_cast<int>(int_digits.size() + (negative ? 1 : 0)) > int_slots) {
    return std::string(tmpl.size(), '*');
  }
  std::string out = tmpl;
  const char sep = european ? '.' : ',';
  const char dec = european ? ',' : '.';
  int left = static_cast<int>(int_digits.size());
  bool sign_pending = negative;
  // Integer slots fill from right to left: digits first, then the minus in the next free slot,
  // then blanks. A comma becomes the separator only while digits remain to its left, so 1234.5 in
  // "999,999.99" gives "  1.234,50" in European style.
  for (std::size_t k = int_end; k-- > 0;) {
    if (tmpl[k] == '9') {
      if (left > 0) {
        out[k] = int_digits[static_cast<std::size_t>(--left)];
      } else if (sign_pending) {
        out[k] = '-';
        sign_pending = false;
      } else {
        out[k] = ' ';
      }
    } else if (tmpl[k] == ',') {
      out[k] = left > 0 ? sep : ' ';
    }
  }
  std::size_t d = 0;
  // Reached only when the template has a point; decimals missing from the digits are padded with
  // '0'.
  for (std::size_t k = int_end; k < tmpl.size(); ++k) {
    if (k == point)
      out[k] = dec;
    else if (tmpl[k] == '9')
      out[k] = d < dec_digits.size() ? dec_digits[d++] : '0';
    else if (tmpl[k] == ',')
      out[k] = sep;
  }
  return out;
}

double parse_number(std::string_view text, const std::string& tmpl) {
  const std::size_t point = tmpl.find('.');
  std::string int_part, dec_part;
  bool negative = false;
  for (std::size_t i = 0; i < tmpl.size() && i < text.size(); ++i) {
    if (tmpl[i] != '9') continue;
    const char c = text[i];
    const bool in_dec = point != std::string::npos && i > point;
    if (c == '-') negative = true;
    // A minus in any slot makes the number negative. A non-digit in a decimal slot counts as 0,
    // which keeps the place of later decimals, while one in an integer slot is skipped; "123 4  .5
    // " gives 1234 and 50, so 1234.5.
    if (in_dec)
      dec_part += std::isdigit(static_cast<unsigned char>(c)) ? c : '0';
    else if (std::isdigit(static_cast<unsigned char>(c)))
      int_part += c;
  }
  const std::string s =
      (int_part.empty() ? "0" : int_part) + "." + (dec_part.empty() ? "0" : dec_part);
  const double v = std::strtod(s.c_str(), nullptr);
  return negative ? -v : v;
}

}  // namespace lib::get

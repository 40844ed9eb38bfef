/*
 * Small value helpers: guarded division, trimmed number text, an emptiness test per value type, a
 * first-character number check, a printable text for any value, and STRBRK, which hands out a text
 * in width-limited pieces over successive calls.
 */
#include "lib/str/str.h"

#include <algorithm>

#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/textlines.h"

using platform::core::Value;

double DIVIDI(double a, double b) {
  ROUTINE("DIVIDI");
  // A zero divisor gives 0 instead of infinity or NaN.
  return b == 0 ? 0.0 : a / b;
}

std::string NTRIM(const Value& number) {
  ROUTINE("NTRIM");
  if (!number.is_number()) return {};
  return platform::core::trim(number.as_number().str());
}

std::string STRTRIM(const Value& number) {
  ROUTINE("STRTRIM");
  return NTRIM(number);
}

std::string STRTRIMB(const Value& number) {
  ROUTINE("STRTRIMB");
  return NTRIM(number) + ' ';
}

bool XEMPTY(const Value& value) {
  ROUTINE("XEMPTY");
  switch (value.type()) {
    case 'C':
    case 'M':
      // Text of spaces only, or no text at all, counts as empty.
      return value.as_text().find_first_not_of(' ') == std::string::npos;
    case 'N':
      return value.as_double() == 0;
    case 'D':
      return value.as_date().empty();
    case 'L':
      return !value.as_bool();
    case 'A':
      return value.as_array().empty();
    default:
      return true;
  }
}

bool ISNUM(std::string_view ch) {
  ROUTINE("ISNUM");
  if (ch.empty()) return false;
  const char c = ch.front();
  // Only the first character is looked at, so "-x" counts as a number and "" does not.
  return (c >= '0' && c <= '9') || c == '+' || c == '-';
}

std::string VAR2STR(const Value& value) {
  ROUTINE("VAR2STR");
  switch (value.type()) {
    case 'L':
      return value.as_bool() ? ".t." : ".f.";
    case 'D':
      return value.as_date().text();
    case 'N': {
      std::string s = value.as_number().str();
      return platform::core::trim_right(s);
    }
    case 'C':
      return value.as_text();
    case 'M': {
      std::string line = platform::core::line_at(value.as_text(), 1, {10, 4, true});
      // ASCII letters only, whatever locale the terminal set up.
      return platform::core::upper(line);
    }
    case 'A':
      return "<array[" + std::to_string(value.as_array().size()) + "]>";
    default:
      return std::string("<undefined ") + value.type() + ">";
  }
}

std::string STRBRK(std::optional<std::string> text, std::optional<int> width) {
  ROUTINE("STRBRK");
  // The text, position and width are statics shared by every caller: passing a text restarts,
  // passing none continues, and the width stays until it is changed.
  static std::string s_text;
  static std::size_t s_pos = 0;
  static int s_width = 1;
  if (width) s_width = *width;
  if (text) {
    s_text = std::move(*text);
    s_pos = 0;
  }
  if (s_pos >= s_text.size()) return {};
  // A width below one would never move on.
  const std::size_t w = static_cast<std::size_t>(std::max(s_width, 1));
  const std::string_view rest = std::string_view(s_text).substr(s_pos);
  if (rest.size() <= w) {
    s_pos = s_text.size();
    return std::string(rest);
  }
  // Looking at w + 1 characters lets a blank just past the width end the piece: "abcd ef" at width
  // 4 gives "abcd " and then "ef". With no blank, the piece is cut at w.
  const std::size_t blank = rest.substr(0, w + 1).rfind(' ');
  const std::size_t take = blank == std::string_view::npos ? w : blank + 1;
  s_pos += take;
  return std::string(rest.substr(0, take));
}

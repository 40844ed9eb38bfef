/*
 * Renders a core::Value as text under a picture. Picture::parse splits the '@' functions from the
 * template. integer_places and decimal_places count the '9'/'#' slots on either side of the first
 * '.'. transform picks a path by the value's type: numbers go through number_with_mask, or their
 * own text without a template; character values go through text_with_mask; dates and logicals
 * follow short fixed rules. The @S width then cuts the result of every type.
 */
#include "platform/console/picture.h"

#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "platform/core/money.h"

namespace platform::console {
namespace {

char to_upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool is_digit_slot(char c) {
  return c == '9' || c == '#';
}

// Swaps the decimal point and the thousands separator for "@E".
std::string european(std::string s) {
  for (char& c : s) {
    if (c == '.') {
      c = ',';
    } else if (c == ',') {
      c = '.';
    }
  }
  return s;
}

// The value is rounded to the template's decimals before the sign is taken, so a value that rounds
// to zero shows no minus. The fraction is laid out first, then the integer digits right to left,
// then the sign; running out of places at any step turns the field into asterisks, keeping only
// the point, as in "*******.**".
std::string number_with_mask(double value, const Picture& p) {
  const int decimals = p.decimal_places();
  const double rounded = core::round_half_away(value, decimals);
  const bool negative = rounded < 0;
  const std::string digits = fmt::format("{:.{}f}", std::fabs(rounded), decimals);
  const auto point = digits.find('.');
  std::string int_part = digits.substr(0, point);
  const std::string frac_part = point == std::string::npos ? "" : digits.substr(point + 1);
  // With integer places the lone 0 stays (0.5 under "999.99" shows "  0.50"); without any, it is
  // dropped so that a template like ".99" does not overflow on it.
  if (int_part == "0" && p.integer_places() > 0) {
    // shown as a single 0 before the decimal point
  } else if (int_part == "0") {
    int_part.clear();
  }

  const std::string& mask = p.mask;
  std::string out(mask.size(), ' ');
  const auto mask_point = mask.find('.');
  const std::size_t int_end = mask_point == std::string::npos ? mask.size() : mask_point;

  // Fractional digits, left to right after the point.
  std::size_t fi = 0;
  for (std::size_t i = int_end; i < mask.size(); ++i) {
    const char m = mask[i];
    if (is_digit_slot(m)) {
      out[i] = fi < frac_part.size() ? frac_part[fi++] : '0';
    } else {
      out[i] = m;
    }
  }

  // Integer digits, right to left before the point; a separator shows only
  // with a digit to its left, so it is settled once that digit is placed.
  bool overflow = false;
  std::size_t left = int_part.size();
  std::size_t last_digit_pos = std::string::npos;
  // For 1234.5 under "999,999.99": 4, 3 and 2 fill places 6, 5 and 4; the comma at 3 still has '1'
  // left to place, so it stays; '1' goes to 2; places 1 and 0 stay blank, giving "  1,234.50".
  for (std::size_t i = int_end; i-- > 0;) {
    const char m = mask[i];
    if (is_digit_slot(m)) {
      if (left > 0) {
        out[i] = int_part[--left];
        last_digit_pos = i;
      }
    } else if (m == ',') {
      out[i] = left > 0 ? ',' : ' ';
    } else {
      out[i] = m;
    }
  }
  if (left > 0) overflow = true;
  // The sign may take a slot or a blanked separator. -5 under "999" gives " -5", while -123 fills
  // every slot and overflows to "***".
  if (negative && !overflow) {
    // The sign goes into the free place just left of the first digit.
    std::size_t pos = last_digit_pos == std::string::npos ? int_end : last_digit_pos;
    bool placed = false;
    while (pos-- > 0) {
      if (is_digit_slot(mask[pos]) || mask[pos] == ',') {
        out[pos] = '-';
        placed = true;
        break;
      }
    }
    if (!placed) overflow = true;
  }
  if (overflow) {
    for (std::size_t i = 0; i < mask.size(); ++i) out[i] = mask[i] == '.' ? '.' : '*';
  }
  return p.european ? european(out) : out;
}

// Each slot takes the next character of the text, or a blank once the text runs out, and extra
// text is dropped. Other template characters are inserted without using text, so "0612345" under
// "(999) 9999" gives "(061) 2345"; a '9' slot accepts any character here.
std::string text_with_mask(std::string_view text, const Picture& p) {
  std::string out;
  std::size_t ti = 0;
  for (char m : p.mask) {
    if (Picture::is_slot(m)) {
      char c = ti < text.size() ? text[ti++] : ' ';
      if (m == '!' || p.upper) c = to_upper(c);
      out += c;
    } else {
      out += m;
    }
  }
  return out;
}

}  // namespace

bool Picture::is_slot(char c) {
  switch (c) {
    case '9':
    case 'X':
    case '!':
    case 'A':
    case 'N':
    case '#':
    case 'L':
    case 'Y':
    case 'x':
    case 'a':
    case 'n':
    case 'l':
    case 'y':
      return true;
    default:
      return false;
  }
}

// Functions run from after '@' to the first blank; with no blank, the whole rest is functions and
// the template is empty, as in "@!". A picture not starting with '@' is all template. Every
// function letter, known or not, is added upper-cased to functions, along with the digits after
// 'S'; an 'S' with no digits leaves scroll_width 0.
Picture Picture::parse(std::string_view picture) {
  Picture p;
  if (!picture.empty() && picture.front() == '@') {
    const auto blank = picture.find(' ');
    const std::string_view funcs =
        picture.substr(1, blank == std::string_view::npos ? blank : blank - 1);
    for (std::size_t i = 0; i < funcs.size(); ++i) {
      const char f = to_upper(funcs[i]);
      p.functions += f;
      switch (f) {
        case '!':
          p.upper = true;
          break;
        case 'E':
          p.european = true;
          break;
        case 'Z':
          p.blank_zero = true;
          break;
        case 'D':
          p.date = true;
          break;
        case 'S': {
          int n = 0;
          while (i + 1 < funcs.size() && std::isdigit(static_cast<unsigned char>(funcs[i + 1]))) {
            n = n * 10 + (funcs[++i] - '0');
            p.functions += funcs[i];
          }
          p.scroll_width = n;
          break;
        }
        default:
          break;
      }
    }
    picture = blank == std::string_view::npos ? std::string_view() : picture.substr(blank + 1);
  }
  p.mask = std::string(picture);
  return p;
}

int Picture::integer_places() const {
  int n = 0;
  for (char c : mask) {
    if (c == '.') break;
    if (is_digit_slot(c)) ++n;
  }
  return n;
}

int Picture::decimal_places() const {
  const auto point = mask.find('.');
  if (point == std::string::npos) return 0;
  int n = 0;
  for (std::size_t i = point + 1; i < mask.size(); ++i) {
    if (is_digit_slot(mask[i])) ++n;
  }
  return n;
}

std::string transform(const core::Value& value, const Picture& p) {
  std::string out;
  switch (value.type()) {
    case 'N': {
      const core::Number n = value.as_number();
      // Zero is judged after rounding to the template's decimals, or to the number's own decimals
      // without a template, so 0.001 under "@Z 999.99" is blank. The blanks keep the width of the
      // template, or of the number's own text.
      if (p.blank_zero &&
          core::round_half_away(n.value, p.mask.empty() ? n.decimals : p.decimal_places()) == 0) {
        const std::size_t width = p.mask.empty() ? n.str().size() : p.mask.size();
        out.assign(width, ' ');
      } else if (p.mask.empty()) {
        out = p.european ? european(n.str()) : n.str();
      } else {
        out = number_with_mask(n.value, p);
      }
      break;
    }
    case 'C':
    case 'M': {
      const std::string& text = value.as_text();
      if (p.mask.empty()) {
        out = text;
        if (p.upper) {
          for (char& c : out) c = to_upper(c);
        }
      } else {
        out = text_with_mask(text, p);
      }
      break;
    }
    case 'D':
      // The picture does not alter dates; only the @S cut below applies.
      out = value.as_date().text();
      break;
    case 'L': {
      const bool b = value.as_bool();
      // A template starting with 'Y' or 'y' selects Y/N; anything else gives T/F.
      const bool yes_no = !p.mask.empty() && to_upper(p.mask[0]) == 'Y';
      out.assign(1, yes_no ? (b ? 'Y' : 'N') : (b ? 'T' : 'F'));
      break;
    }
    default:
      break;
  }
  if (p.scroll_width > 0 && static_cast<int>(out.size()) > p.scroll_width) {
    out.resize(static_cast<std::size_t>(p.scroll_width));
  }
  return out;
}

std::string transform(const core::Value& value, std::string_view picture) {
  return transform(value, Picture::parse(picture));
}

}  // namespace platform::console

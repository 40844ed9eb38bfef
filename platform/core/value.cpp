/*
 * Number::str formats a number right-aligned with rounding half away from zero, and shows
 * asterisks when the result is too wide. Value's type letter and typed accessors work from the
 * alternative held in the variant, and each accessor answers its type's empty value when the held
 * type differs.
 */
#include "platform/core/value.h"

#include <cmath>
#include <cstdio>

namespace platform::core {

std::string Number::str() const { return str(width, decimals); }

std::string Number::str(int w, int d) const {
  if (w < 1) w = 1;
  if (d < 0) d = 0;
  const double r = round_half_away(value, d);
  char buf[64];
  // Turning a rounded -0.0 into 0.0 keeps, for example, -0.001 at 2 decimals from printing as
  // "-0.00".
  std::snprintf(buf, sizeof buf, "%*.*f", w, d, r == 0 ? 0.0 : r);
  std::string s(buf);
  // A result wider than `w` is replaced entirely by asterisks: 123456 in width 4 gives "****".
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return s;
}

char Value::type() const {
  // The cases follow the order of the alternatives in Value::Variant, with 0 being std::monostate,
  // so reordering that variant changes every letter.
  switch (v_.index()) {
    case 1: return 'L';
    case 2: return 'N';
    case 3: return 'C';
    case 4: return 'D';
    case 5: return 'M';
    case 6: return 'A';
    default: return 'U';
  }
}

bool Value::as_bool() const {
  const bool* b = std::get_if<bool>(&v_);
  return b != nullptr && *b;
}

double Value::as_double() const {
  const Number* n = std::get_if<Number>(&v_);
  return n != nullptr ? n->value : 0.0;
}

Number Value::as_number() const {
  const Number* n = std::get_if<Number>(&v_);
  return n != nullptr ? *n : Number::integer(0);
}

const std::string& Value::as_text() const {
  // A static empty string, so the returned reference stays valid after the call.
  static const std::string kEmpty;
  if (const auto* s = std::get_if<std::string>(&v_)) return *s;
  if (const auto* m = std::get_if<Memo>(&v_)) return m->text;
  return kEmpty;
}

Date Value::as_date() const {
  const Date* d = std::get_if<Date>(&v_);
  return d != nullptr ? *d : Date();
}

const Array& Value::as_array() const {
  static const Array kEmpty;
  const Array* a = std::get_if<Array>(&v_);
  return a != nullptr ? *a : kEmpty;
}

Array& Value::as_array() {
  // Any other value held is replaced by an empty list and lost.
  if (!is_array()) v_ = Array{};
  return std::get<Array>(v_);
}

bool Value::operator==(const Value& o) const {
  if (v_.index() != o.v_.index()) return false;
  // Numbers compare by value only, ignoring width and decimals. Lists compare element by element
  // through this same operator.
  if (const Number* n = std::get_if<Number>(&v_)) return n->value == std::get<Number>(o.v_).value;
  return v_ == o.v_;
}

}  // namespace platform::core

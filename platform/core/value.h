// A value of any of the types the program passes around where the type is
// known only at run time: lookup records, key-method results, settings.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/money.h"

namespace platform::core {

// A number with the display width and decimals it carries (a field value its
// field's, money two decimals, an integer none).
struct Number {
  double value = 0;
  int width = 10;
  int decimals = 0;

  static Number integer(long long v) { return {static_cast<double>(v), 10, 0}; }
  static Number money(Money m) { return {m.to_double(), 13, 2}; }
  // The standard conversion: right-aligned in `width` with `decimals` places,
  // rounded half away from zero; asterisks when it does not fit.
  std::string str() const;
  std::string str(int w, int d) const;
  bool operator==(const Number&) const = default;
};

// Memo text: code page 437 like any text, kept apart for its type letter.
struct Memo {
  std::string text;
  bool operator==(const Memo&) const = default;
};

class Value;
using Array = std::vector<Value>;

class Value {
 public:
  using Variant = std::variant<std::monostate, bool, Number, std::string, Date, Memo, Array>;

  Value() = default;
  Value(bool b) : v_(b) {}
  Value(int n) : v_(Number::integer(n)) {}
  Value(long long n) : v_(Number::integer(n)) {}
  Value(double d) : v_(Number{d, 10, 2}) {}
  Value(Number n) : v_(n) {}
  Value(Money m) : v_(Number::money(m)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Date d) : v_(d) {}
  Value(Memo m) : v_(std::move(m)) {}
  Value(Array a) : v_(std::move(a)) {}

  // "U" nothing, "L" logical, "N" number, "C" text, "D" date, "M" memo, "A" list.
  char type() const;
  bool is_nil() const { return std::holds_alternative<std::monostate>(v_); }
  bool is_bool() const { return std::holds_alternative<bool>(v_); }
  bool is_number() const { return std::holds_alternative<Number>(v_); }
  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  bool is_date() const { return std::holds_alternative<Date>(v_); }
  bool is_memo() const { return std::holds_alternative<Memo>(v_); }
  bool is_array() const { return std::holds_alternative<Array>(v_); }

  // Typed access; a value of another type answers its type's empty value.
  bool as_bool() const;
  double as_double() const;
  Number as_number() const;
  // Text of a text or memo value; empty text otherwise.
  const std::string& as_text() const;
  Date as_date() const;
  const Array& as_array() const;
  Array& as_array();

  const Variant& variant() const { return v_; }
  bool operator==(const Value& o) const;

 private:
  Variant v_;
};

}  // namespace platform::core

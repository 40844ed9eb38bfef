// Pictures: the "@functions template" notation that formats a value for
// display and drives the editing of an entry field.
//
// Functions (after "@", up to the first blank): "!" upper case, "E" comma as
// decimal point and dot as thousands separator, "Z" blank when zero, "D" the
// date format in force, "S<n>" scroll a text within n columns; other letters
// do nothing. Template: "9" digit, "X" any character, "!" upper-cased
// character, "." decimal point, "," thousands separator; anything else is
// shown as it stands and cannot be typed over.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/value.h"

namespace lib::get {

struct Picture {
  bool upper = false;       // @!
  bool european = false;    // @E
  bool blank_zero = false;  // @Z
  bool date = false;        // @D
  int scroll = 0;           // @S<n>; 0 when absent
  std::string tmpl;         // empty: the default of the value's type

  static Picture parse(std::string_view picture);
};

// The template a value is edited with: the picture's own, or the default for
// its type (a number's width and decimals, the date format, the text's length).
std::string effective_template(const platform::core::Value& v, const Picture& p);

// True for the template characters that take a typed character.
bool is_edit_slot(char t);

// A number laid into a numeric template (right-aligned, separators only
// between digits, asterisks when it does not fit). With blank_zero, a zero
// gives blanks.
std::string format_number(double value, const std::string& tmpl, bool european, bool blank_zero);

// The number a numeric edit text stands for: the digits in the template's
// digit slots, the decimal point taken from the template's position.
double parse_number(std::string_view text, const std::string& tmpl);

// Display text of a value under a picture.
std::string transform(const platform::core::Value& v, std::string_view picture);
std::string transform(const platform::core::Value& v, const Picture& p);

}  // namespace lib::get

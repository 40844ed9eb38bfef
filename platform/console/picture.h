// The picture notation, display side: how a value looks under a picture
// such as "@EZ 999,999.99", "@!", "@D" or "@S15".
//
// A picture is optional functions after "@" up to a blank ("!" upper case,
// "E" comma as decimal point and dot as thousands separator, "Z" blank when
// zero, "D" date, "S<n>" a field scrolled within n columns; other letters
// have no effect), then a template: "9" digit, "X" any character, "!" an
// upper-cased character, "." decimal point, "," thousands separator, other
// characters shown as they stand. The parsed form is kept apart so that
// the entry fields can edit with the same template.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/value.h"

namespace platform::console {

struct Picture {
  bool upper = false;       // @!
  bool european = false;    // @E
  bool blank_zero = false;  // @Z
  bool date = false;        // @D
  int scroll_width = 0;     // @S<n>; 0 when absent
  std::string functions;    // the function letters as written, upper-cased
  std::string mask;         // the template

  static Picture parse(std::string_view picture);

  // Template characters that take a character of the value; the others
  // are shown as they stand (and skipped while editing).
  static bool is_slot(char c);
  // Digit places of a numeric template before and after its decimal point.
  int integer_places() const;
  int decimal_places() const;
  bool has_decimal_point() const { return mask.find('.') != std::string::npos; }
};

// The value as shown under the picture (code page 437). Numbers that do not
// fit their template show asterisks in place of every character but the
// decimal point; numbers without a template use their own width and
// decimals. An empty picture gives the value's standard form.
std::string transform(const core::Value& value, const Picture& picture);
std::string transform(const core::Value& value, std::string_view picture);

}  // namespace platform::console

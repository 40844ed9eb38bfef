// The editing side of pictures: the template a value is edited with, and
// numbers laid into and read back from a numeric template.
#pragma once

#include <string>
#include <string_view>

#include "platform/console/picture.h"
#include "platform/core/value.h"

namespace lib::get {

// The notation is parsed once, by the console's display side; editing uses
// the same template.
using Picture = platform::console::Picture;
using platform::console::transform;

// The template a value is edited with: the picture's own, or the default for
// its type (a number's width and decimals, the date format, the text's length).
std::string effective_template(const platform::core::Value& v, const Picture& p);

// The picture that keeps a text field within `room` columns: a scrolling
// width added where the text is wider, or the picture's own cut to the room.
std::string fitted_picture(const std::string& picture, const platform::core::Value& value,
                           int room);

// True for the template characters that take a typed character.
bool is_edit_slot(char t);

// A number laid into a numeric template (right-aligned, separators only
// between digits, asterisks when it does not fit). With blank_zero, a zero
// gives blanks.
std::string format_number(double value, const std::string& tmpl, bool european, bool blank_zero);

// The number a numeric edit text stands for: the digits in the template's
// digit slots, the decimal point taken from the template's position.
double parse_number(std::string_view text, const std::string& tmpl);

}  // namespace lib::get

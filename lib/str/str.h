// Common text functions: safe division, text forms of numbers and values,
// word wrapping.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/value.h"

// 0 when b is 0, else a / b.
double DIVIDI(double a, double b);

// The number in its standard conversion (its own width and decimals), blanks
// trimmed on both sides; empty text for a value that is not a number.
std::string NTRIM(const platform::core::Value& number);
std::string STRTRIM(const platform::core::Value& number);
// NTRIM followed by one blank.
std::string STRTRIMB(const platform::core::Value& number);

// Text and memo: empty after trimming blanks; number: equal to 0; anything
// else: the empty date, false, nothing or an empty list.
bool XEMPTY(const platform::core::Value& value);

// True when the first character is a digit, "+" or "-".
bool ISNUM(std::string_view ch);

// Display text of any value: ".t."/".f.", a date in the date format in force,
// a number in its standard conversion without trailing blanks, text as it is,
// a memo's first line at 10 columns in capitals, "<array[n]>" for a list and
// "<undefined X>" (X the type letter) for anything else.
std::string VAR2STR(const platform::core::Value& value);

// The next piece of a word-wrapped text. A call with a text starts it with
// the given width (or the last width when none is given); a call without text
// continues the last one, taking a new width when given. A piece ends after
// the last blank within width + 1 characters, or is cut at the width when
// there is none; after the end every call answers empty text. Process-wide
// state, one text at a time.
std::string STRBRK(std::optional<std::string> text = std::nullopt,
                   std::optional<int> width = std::nullopt);

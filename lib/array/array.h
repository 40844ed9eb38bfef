// List functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

// Sets every element that is not a list, at any depth, to `fill`; a target
// that is not a list is itself replaced by `fill`. Returns the target.
platform::core::Value& AMFILL(platform::core::Value& target, const platform::core::Value& fill);

// Moves the element at `from` (1-based) before the element standing at `to`,
// keeping the length: towards the end it lands at to - 1, towards the start
// at to. A position outside 1..length, or a target that is not a list, leaves
// it unchanged. Returns the target.
platform::core::Array& AMMOVE(platform::core::Array& list, int from, int to);
platform::core::Value& AMMOVE(platform::core::Value& list, int from, int to);

// The pieces of `text` between separators: an empty text gives one empty
// piece and a trailing separator a last empty piece. An empty separator
// gives the whole text as one piece.
std::vector<std::string> LIST2ARRAY(std::string_view text, std::string_view separator = ",");

// The texts joined by the separator, each with every occurrence of the
// separator removed first so that LIST2ARRAY gives them back.
std::string ARRAY2LIST(const std::vector<std::string>& texts, std::string_view separator = ",");

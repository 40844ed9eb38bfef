// Filter expressions typed as text: a small whitelisted compiler over one
// table's fields for SETFILTER.
//
// Accepted: fields (with or without "alias->"), text in quotes, numbers,
// .T. and .F., + and - (text joined, numbers added), * and /, comparisons
// = == != <> # < <= > >= and $ (contained in), .AND. .OR. .NOT. and !,
// parentheses, and the functions UPPER, LOWER, TRIM, RTRIM, LTRIM, ALLTRIM,
// LEFT, RIGHT, SUBSTR, STR, VAL, DTOS, EMPTY and DELETED. "==" compares
// every byte of two texts; the other comparisons follow exact_comparison().
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "platform/dbf/work_area.h"

namespace db {

using Filter = std::function<bool(platform::dbf::WorkArea&)>;

// How "=", "!=", "<" ... compare texts, read when a filter runs. Exact (the
// run setting): trailing blanks do not count, otherwise every character
// does. Not exact: the left text is cut to the length of the right one, so
// "Rossi" = "Ro" holds.
bool& exact_comparison();

// The predicate of a logical expression; nothing when the text is not a
// well-formed logical expression over these fields.
std::optional<Filter> compile_filter(std::string_view text, const platform::dbf::Structure& fields);

}  // namespace db

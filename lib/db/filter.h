// Filter expressions typed as text: a small whitelisted compiler over one
// table's fields for SETFILTER.
//
// Accepted: fields (with or without "alias->"), text in quotes, numbers,
// .T. and .F., + and - (text joined, numbers added), * and /, comparisons
// = == != <> # < <= > >= and $ (contained in), .AND. .OR. .NOT. and !,
// parentheses, and the functions UPPER, LOWER, TRIM, RTRIM, LTRIM, ALLTRIM,
// LEFT, RIGHT, SUBSTR, STR, VAL, DTOS, EMPTY and DELETED. Text compares
// exactly: "=" ignores trailing blanks only, "==" compares every byte.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "platform/dbf/work_area.h"

namespace db {

using Filter = std::function<bool(platform::dbf::WorkArea&)>;

// The predicate of a logical expression; nothing when the text is not a
// well-formed logical expression over these fields.
std::optional<Filter> compile_filter(std::string_view text, const platform::dbf::Structure& fields);

}  // namespace db

// Pasting the clipboard into a field: what the user is offered and what
// goes in, the same for forms and browses.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lib::get {

// Shows a question with buttons; the button chosen, from 1 (0 for none).
using AskFn = std::function<int(const std::string& text, const std::vector<std::string>& buttons)>;

// The clipboard's text (NULs as blanks, trimmed) is offered: "Nulla da
// incollare" when nothing is left, else "Incollo:<text>" with No and Si.
// After Si, its printable characters (32 to 126), at most `room` of them,
// to be typed into the field (possibly none); nothing when not confirmed.
std::optional<std::string> confirmed_paste(std::string clipboard, std::size_t room,
                                           const AskFn& ask);

}  // namespace lib::get

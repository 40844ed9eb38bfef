/*
 * Turns a clipboard text into what a field receives: the trimmed text is offered through ask, and
 * only its second button lets printable characters through, up to the room.
 */
#include "lib/get/paste.h"

#include <algorithm>

#include "platform/core/cp437.h"

namespace lib::get {

std::optional<std::string> confirmed_paste(std::string clipboard, std::size_t room,
                                           const AskFn& ask) {
  // NULs become blanks before the trim, so a clipboard of only NULs and blanks counts as empty.
  std::replace(clipboard.begin(), clipboard.end(), '\0', ' ');
  const std::string text = platform::core::trim(clipboard);
  if (text.empty()) {
    ask("Nulla da incollare", {});
    return std::nullopt;
  }
  if (ask("Incollo:" + text, {"No", "Si"}) != 2) return std::nullopt;
  std::string out;
  for (const char ch : text) {
    const int code = static_cast<unsigned char>(ch);
    if (code >= 32 && code <= 126 && out.size() < room) out += ch;
  }
  return out;
}

}  // namespace lib::get

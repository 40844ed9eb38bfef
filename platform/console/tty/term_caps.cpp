// Kept apart: term.h defines capability names (lines, columns ...) as macros.
#include "platform/console/tty/term_caps.h"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace platform::console {

bool terminal_moves_cursor() {
  const char* cup = tigetstr("cup");
  return cup != nullptr && cup != reinterpret_cast<const char*>(-1);
}

}  // namespace platform::console

// Kept apart: term.h defines capability names (lines, columns ...) as macros.
#include "platform/console/tty/term_caps.h"

#include <unistd.h>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace platform::console {

bool terminal_moves_cursor() {
  // Reads the description of $TERM only: nothing is sent to the terminal.
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) return true;  // unknown: newterm says so
  const char* cup = tigetstr("cup");
  const bool moves = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return moves;
}

}  // namespace platform::console

// Capabilities of the terminal that curses was started on.
#pragma once

namespace platform::console {

// True when the current terminal can put the cursor anywhere (cup); needs a
// curses screen set up with newterm.
bool terminal_moves_cursor();

}  // namespace platform::console

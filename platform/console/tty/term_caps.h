// Capabilities of the terminal named by $TERM.
#pragma once

namespace platform::console {

// False when the terminal cannot put the cursor anywhere (no cup, as with
// TERM=dumb); true when it can, or when its type is unknown (newterm then
// refuses it with its own message).
bool terminal_moves_cursor();

}  // namespace platform::console

// planzoti: practice management for a dental surgery.

#include <cstdio>
#include <exception>

#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/console/tty/tty_backend.h"
#include "platform/core/program_exit.h"

int main() {
  namespace con = platform::console;
  try {
    // The backend restores the terminal as it goes out of scope, before
    // anything below prints.
    con::TtyBackend tty;
    con::Console console(tty);
    con::ScopedConsole scoped(console);
    console.set_cursor_shape(con::CursorShape::kHidden);
    console.clear_screen();
    while (console.read_key() != con::key::AltX) {
    }
    return 0;
  } catch (const platform::core::ProgramExit& e) {
    return e.code();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "planzoti: %s\n", e.what());
    return 1;
  }
}

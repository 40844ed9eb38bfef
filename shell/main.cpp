// planzoti: practice management for a dental surgery.

#include <cstdio>
#include <exception>

#include "platform/console/console.h"
#include "platform/console/tty/tty_backend.h"
#include "platform/core/program_exit.h"
#include "shell/shell.h"

int main() {
  namespace con = platform::console;
  try {
    // The backend restores the terminal as it goes out of scope, before
    // anything below runs or prints.
    con::TtyBackend tty;
    con::Console console(tty);
    con::ScopedConsole scoped(console);
    MAIN();
  } catch (const platform::core::ProgramExit& e) {
    // Tables are closed here once the table layer exists.
    return e.code();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "planzoti: %s\n", e.what());
    return 1;
  }
}

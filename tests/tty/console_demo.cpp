// Test program: shows the demo screen in the terminal and echoes each key
// read, until Alt+X.
#include <cstdio>
#include <exception>

#include "platform/console/tty/tty_backend.h"
#include "platform/core/program_exit.h"
#include "tests/tty/demo_screen.h"

int main() {
  namespace con = platform::console;
  try {
    con::TtyBackend tty;
    con::Console console(tty);
    planzoti_test::draw_demo(console);
    while (true) {
      const int k = console.read_key();
      if (k == con::key::AltX) return 0;
      planzoti_test::show_key(console, console.last_event());
    }
  } catch (const platform::core::ProgramExit& e) {
    return e.code();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "console_demo: %s\n", e.what());
    return 1;
  }
}

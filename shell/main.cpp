// planzoti: practice management for a dental surgery.

#include <cstdio>
#include <exception>
#include <string>

#include "lib/db/db.h"
#include "lib/errorhdl/handler.h"
#include "lib/station/inoutlog.h"
#include "lib/win/console_ui.h"
#include "platform/console/console.h"
#include "platform/console/tty/tty_backend.h"
#include "platform/core/program_exit.h"
#include "shell/shell.h"

namespace {

void close_all_tables() {
  (void)db::workspace().close_all();
}

}  // namespace

int main() {
  namespace con = platform::console;
  int code = 0;
  std::string reason;
  try {
    // The backend restores the terminal as it goes out of scope, after the
    // fatal window (drawn inside the handler) has been seen.
    con::TtyBackend tty;
    con::Console console(tty);
    con::ScopedConsole scoped(console);
    ERRORSYS();
    errorhdl::set_fatal_hooks({.close_tables = close_all_tables,
                               .register_open = station::register_is_open,
                               .logout = [] { OUTLOG(); }});
    try {
      MAIN();
    } catch (const platform::core::ProgramExit& end) {
      code = end.code();
      reason = end.reason();
    } catch (...) {
      // ProgramExit gives its own code; anything else reaches the error box
      // with "Quit", the log and code 1.
      code = errorhdl::handle_escaped_exception(std::current_exception());
    }
    close_all_tables();
  } catch (const std::exception& e) {
    // Only the terminal itself can fail here (no terminal, say).
    std::fprintf(stderr, "planzoti: %s\n", e.what());
    return 1;
  }
  // After the terminal is back, so the line stays on it.
  if (!reason.empty()) std::fprintf(stderr, "planzoti: %s\n", reason.c_str());
  return code;
}

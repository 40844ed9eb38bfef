// A small program wired like the real main, with a test hook that raises a
// fatal error deep in a chain of routines: "raise" raises a table error the
// user quits on, "throw" lets a C++ exception escape to main.
#include <stdexcept>
#include <string>

#include "lib/errorhdl/handler.h"
#include "lib/win/console_ui.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace {

void write_invoice(const std::string& how) {
  ROUTINE("FAT_SAVE");
  if (how == "raise") {
    errorhdl::raise({.kind = errorhdl::Kind::kWrite,
                     .subsystem = "DBFNTX",
                     .subcode = errorhdl::subcode::kWrite,
                     .os_code = errorhdl::os_code::kDiskFull,
                     .description = "Write error",
                     .file = "cfat.dbf",
                     .can_retry = true});
  } else {
    throw std::runtime_error("test hook");
  }
}

void invoice_form(const std::string& how) {
  ROUTINE("FAT_FORM");
  write_invoice(how);
}

}  // namespace

int main(int argc, char** argv) {
  // The user's part, played on a headless console: "Quit" on the error box,
  // then Esc on the red window.
  platform::console::HeadlessBackend backend;
  platform::console::Console console(backend);
  platform::console::ScopedConsole use_console(console);
  backend.script().key('q').key(platform::console::key::Esc);

  ERRORSYS();
  int code = 0;
  try {
    ROUTINE("MAIN");
    invoice_form(argc > 1 ? argv[1] : "raise");
  } catch (...) {
    code = errorhdl::handle_escaped_exception(std::current_exception());
  }
  // Here the real main restores the terminal and closes the tables.
  // A script not played to its end means the screen was skipped.
  if (backend.pending_steps() != 0 || backend.tones().empty()) return 3;
  return code;
}

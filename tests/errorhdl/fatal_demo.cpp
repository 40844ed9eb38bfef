// A small program wired like the real main, with a test hook that raises a
// fatal error deep in a chain of routines: "raise" raises a table error the
// user quits on, "throw" lets a C++ exception escape to main.
#include <stdexcept>
#include <string>

#include "lib/errorhdl/handler.h"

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
  ERRORSYS();
  int code = 0;
  try {
    ROUTINE("MAIN");
    invoice_form(argc > 1 ? argv[1] : "raise");
  } catch (...) {
    code = errorhdl::handle_escaped_exception(std::current_exception());
  }
  // Here the real main restores the terminal and closes the tables.
  return code;
}

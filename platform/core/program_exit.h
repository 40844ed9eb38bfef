// The orderly end of the program from anywhere below main: throw
// ProgramExit, and main, after restoring the terminal and closing the
// tables, returns its code. Deliberately not a std::exception, so handlers
// that catch program errors let it pass.
#pragma once

namespace platform::core {

struct ProgramExit {
  int code = 0;
};

}  // namespace platform::core

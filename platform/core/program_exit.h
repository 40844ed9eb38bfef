// The one way the program ends from below main: every orderly end (the exit
// entry, a refused login, a fatal error, SIGTERM) throws ProgramExit, and main
// restores the terminal, closes the tables and returns the code. Deliberately
// not a std::exception, so handlers that catch program errors let it pass.
#pragma once

namespace platform::core {

class ProgramExit {
 public:
  explicit ProgramExit(int code) : code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace platform::core

// The one way the program ends from below main: every orderly end (the exit
// entry, a refused login, a fatal error, SIGTERM) throws ProgramExit, and main
// restores the terminal, closes the tables and returns the code.
#pragma once

#include <exception>

namespace platform::core {

class ProgramExit : public std::exception {
 public:
  explicit ProgramExit(int code) : code_(code) {}
  int code() const { return code_; }
  const char* what() const noexcept override { return "program exit"; }

 private:
  int code_;
};

}  // namespace platform::core

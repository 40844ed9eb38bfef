// The one way the program ends from below main: every orderly end (the exit
// entry, a refused login, a fatal error, SIGTERM) throws ProgramExit, and main
// restores the terminal, closes the tables and returns the code. Deliberately
// not a std::exception, so handlers that catch program errors let it pass.
#pragma once

#include <string>
#include <utility>

namespace platform::core {

class ProgramExit {
 public:
  // `reason`: one line main prints once the terminal is restored, for an
  // end the screen did not already explain.
  explicit ProgramExit(int code, std::string reason = {})
      : code_(code), reason_(std::move(reason)) {}
  int code() const { return code_; }
  const std::string& reason() const { return reason_; }

 private:
  int code_;
  std::string reason_;
};

}  // namespace platform::core

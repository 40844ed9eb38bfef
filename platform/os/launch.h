// Running another program and waiting for it, never through a shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform::os {

struct RunResult {
  enum class Outcome { exited, signalled, not_started };
  Outcome outcome = Outcome::not_started;
  int status = -1;    // exit status, or the signal number when signalled
  std::string error;  // why it did not start or how it ended, for messages

  bool succeeded() const { return outcome == Outcome::exited && status == 0; }
};

// Starts argv[0] (searched on PATH when it has no "/") with the arguments
// passed one by one as given, so blanks, ";" or quotes reach the program as
// text; it inherits the terminal and the environment. Waits for it to end.
// An empty list, a missing program or one that cannot be run gives
// not_started with the reason. With `folder` the program starts in that
// folder (a program named by a relative path is still found from here).
[[nodiscard]] RunResult run_and_wait(const std::vector<std::string>& argv,
                                     const std::filesystem::path& folder = {});

}  // namespace platform::os

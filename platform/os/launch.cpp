/*
 * Starts a program directly with posix_spawnp, never through a shell, optionally in another
 * folder. It then blocks until the program ends and turns the wait status into a RunResult whose
 * error text always begins with argv[0].
 */
#include "platform/os/launch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform::os {

RunResult run_and_wait(const std::vector<std::string>& argv, const std::filesystem::path& folder) {
  RunResult r;
  if (argv.empty() || argv[0].empty()) {
    r.error = "no program to run";
    return r;
  }
  std::string program = argv[0];
  // A relative name that contains a slash is made absolute against the current folder before the
  // child changes folder, so "./tool" with folder "edit" still runs ./tool from here. Bare names
  // are left as they are for the PATH search.
  if (!folder.empty() && program.find('/') != std::string::npos && program.front() != '/') {
    std::error_code ec;
    program = std::filesystem::absolute(program, ec).string();
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  args.push_back(program.data());
  for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  // glibc reports a failed exec (missing program, no permission), or a
  // folder it could not enter, here.
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself rather than setting errno.
  if (rc != 0) {
    r.error = argv[0] + ": " + std::strerror(rc);
    return r;
  }
  int wstatus = 0;
  // A signal that interrupts the wait only restarts it; any other waitpid error ends the call.
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) {
      r.error = argv[0] + ": " + std::strerror(errno);
      return r;
    }
  }
  if (WIFEXITED(wstatus)) {
    r.outcome = RunResult::Outcome::exited;
    r.status = WEXITSTATUS(wstatus);
    // Example: an exit with 7 gives status 7 and the error "prog: exit status 7".
    if (r.status != 0) r.error = argv[0] + ": exit status " + std::to_string(r.status);
  } else {
    r.outcome = RunResult::Outcome::signalled;
    // A status that is neither an exit nor a signal keeps -1 and reads "ended abnormally".
    r.status = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : -1;
    r.error = argv[0] + ": " + (r.status > 0 ? strsignal(r.status) : "ended abnormally");
  }
  return r;
}

}  // namespace platform::os

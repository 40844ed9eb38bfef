// A second workstation for tests: this test binary started again, which
// answers each request line with one reply line. The child side is
// serve_peer_requests(), run from a static initialiser before the tests.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

namespace platform::os::testing {

class PeerProcess {
 public:
  // Starts the child with `variable` set in its environment.
  explicit PeerProcess(const char* variable) {
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(down[0], 0);
      ::dup2(up[1], 1);
      ::setenv(variable, "1", 1);
      char self[] = "/proc/self/exe";
      char* argv[] = {self, nullptr};
      ::execv(self, argv);
      std::_Exit(127);
    }
    ::close(down[0]);
    ::close(up[1]);
    to_ = down[1];
    from_ = up[0];
  }
  ~PeerProcess() {
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  std::string ask(const std::string& request) {
    send(request);
    return receive();
  }
  // Sends without waiting for the reply ("lost" from receive() when the child is gone).
  void send(const std::string& request) {
    const std::string line = request + "\n";
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) lost_ = true;
  }
  std::string receive() {
    if (lost_) return "lost";
    std::string reply;
    char c = 0;
    while (::read(from_, &c, 1) == 1 && c != '\n') reply += c;
    return reply;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  bool lost_ = false;
};

// In the child (`variable` set): answers every line of standard input with
// serve(line), runs at_end when the input ends, and ends the process. In a
// normal test run: false at once.
inline bool serve_peer_requests(const char* variable,
                                const std::function<std::string(const std::string&)>& serve,
                                const std::function<void()>& at_end = {}) {
  if (std::getenv(variable) == nullptr) return false;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string reply;
    try {
      reply = serve(line);
    } catch (const std::exception& e) {
      reply = std::string("error ") + e.what();
    }
    std::cout << reply << std::endl;
  }
  if (at_end) at_end();
  std::_Exit(0);
}

}  // namespace platform::os::testing

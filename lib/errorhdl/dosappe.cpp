#include "lib/errorhdl/dosappe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "lib/errorhdl/error.h"
#include "lib/errorhdl/handler.h"
#include "platform/core/callstack.h"
#include "platform/os/paths.h"

namespace {

constexpr char kCtrlZ = 26;

// Closes the descriptor, and with it the descriptor's locks.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Locks the whole file for this open file description. Log locks are held
// for one line, so a short wait is enough; after it the caller goes on.
bool lock_file(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Where the trailing Ctrl-Z run begins, looking no further back than the
// second byte; the file size when it does not end with one.
off_t ctrl_z_start(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 1) return st.st_size;
  off_t pos = st.st_size;
  char buf[512];
  while (pos > 1) {
    const off_t from =
        pos - static_cast<off_t>(sizeof buf) > 1 ? pos - static_cast<off_t>(sizeof buf) : 1;
    const auto want = static_cast<size_t>(pos - from);
    if (::pread(fd, buf, want, from) != static_cast<ssize_t>(want)) return st.st_size;
    for (size_t i = want; i > 0; --i) {
      if (buf[i - 1] != kCtrlZ) return from + static_cast<off_t>(i);
    }
    pos = from;
  }
  return pos;
}

}  // namespace

bool DOSAPPE(const std::filesystem::path& name, std::string_view text) {
  ROUTINE("DOSAPPE");
  const std::filesystem::path file = platform::os::resolve_path(name);
  Fd fd(::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    errorhdl::set_file_error(errorhdl::dos_code_from_errno(errno));
    return false;
  }
  std::string line(text);
  line += "\r\n";

  lock_file(fd.get(), F_RDLCK);
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 1) {
    if (ctrl_z_start(fd.get()) < st.st_size) {
      // Take the file for ourselves, look again (another workstation may have
      // written meanwhile) and cut the Ctrl-Z run before appending. The shared
      // lock is dropped first: two upgrading writers would wait on each other.
      // When the lock cannot be had the line is appended after the Ctrl-Z.
      lock_file(fd.get(), F_UNLCK);
      if (lock_file(fd.get(), F_WRLCK)) {
        const off_t cut = ctrl_z_start(fd.get());
        if (::fstat(fd.get(), &st) == 0 && cut < st.st_size && ::ftruncate(fd.get(), cut) != 0) {
          errorhdl::set_file_error(errorhdl::dos_code_from_errno(errno));
          return false;
        }
      }
    }
  }
  const ssize_t n = ::write(fd.get(), line.data(), line.size());
  const int err = n < 0 ? errno : (static_cast<size_t>(n) == line.size() ? 0 : ENOSPC);
  errorhdl::set_file_error(errorhdl::dos_code_from_errno(err));
  return err == 0;
}

namespace errorhdl {

std::filesystem::path error_log_path(const std::filesystem::path& folder) {
  return platform::os::resolve_path(folder / "error");
}

std::filesystem::path error_log_path() {
  const auto& folder = program_env().log_folder;
  return error_log_path(folder.empty() ? std::filesystem::current_path() : folder);
}

}  // namespace errorhdl

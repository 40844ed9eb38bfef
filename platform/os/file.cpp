/*
 * Wraps one POSIX file descriptor in File, which also carries the path and the errno of the last
 * failure. open and create get the descriptor from the case-matching, link-refusing helpers of
 * files.h and record errno when no descriptor came back. Every other call acts on fd_ directly and
 * returns -1 while it is negative. A moved-from File holds -1, so its destructor and close then do
 * nothing.
 */
#include "platform/os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace platform::os {

File::~File() {
  close();
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the other's is taken. The self check keeps a
    // self-move from closing the very descriptor it would then take.
    close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
    path_ = std::move(other.path_);
  }
  return *this;
}

File File::open(const std::filesystem::path& path, Mode mode) {
  const std::filesystem::path p = resolve_path(path);
  // Files read, or read and written, are the program's own; a write-only
  // open is a printer device, and only a device.
  const int fd = mode == Mode::read         ? open_own_file(p, O_RDONLY)
                 : mode == Mode::read_write ? open_own_file(p, O_RDWR)
                                            : open_device(p);
  File f(fd, p);
  // A failed open leaves fd at -1; error_ keeps the errno so error_text can say why.
  if (!f.is_open()) f.error_ = errno;
  return f;
}

File File::create(const std::filesystem::path& path) {
  const int fd = open_or_create(path, FileKind::shared, true);
  // errno is saved before find_existing and resolve_path run, because those calls may change it.
  const int err = errno;
  // The name found on disk is kept, whatever its case; a new file falls back to the resolved name,
  // which the test shows comes out in lower case.
  File f(fd, find_existing(path).value_or(resolve_path(path)));
  if (!f.is_open()) f.error_ = err;
  return f;
}

std::string File::error_text() const {
  if (error_ == 0) return {};
  return file_error_text(path_, error_);
}

std::int64_t File::position() const {
  if (fd_ < 0) return -1;
  return ::lseek(fd_, 0, SEEK_CUR);
}

std::int64_t File::seek(std::int64_t offset, Origin origin) {
  if (fd_ < 0) return -1;
  const int whence = origin == Origin::start     ? SEEK_SET
                     : origin == Origin::current ? SEEK_CUR
                                                 : SEEK_END;
  // Example: on a 5-byte file, seek(-1, Origin::end) yields 4. A failed lseek is recorded in
  // error_ here, while position leaves error_ untouched.
  const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (r < 0) error_ = errno;
  return r;
}

std::int64_t File::size() const {
  if (fd_ < 0) return -1;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

std::int64_t File::modified() const {
  if (fd_ < 0) return -1;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_mtime;
}

std::int64_t File::read(char* buffer, std::size_t n) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t r = ::read(fd_, buffer, n);
    // A count of 0 means end of file. Only an interruption by a signal (EINTR) is retried.
    if (r >= 0) return r;
    if (errno != EINTR) {
      error_ = errno;
      return -1;
    }
  }
}

std::int64_t File::write(std::string_view data) {
  if (fd_ < 0) return -1;
  std::size_t done = 0;
  while (done < data.size()) {
    // A short write moves done forward, and the loop writes the rest; EINTR retries without
    // counting anything.
    const ssize_t w = ::write(fd_, data.data() + done, data.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return -1;
    }
    done += static_cast<std::size_t>(w);
  }
  return static_cast<std::int64_t>(done);
}

void File::close() {
  // Setting fd_ to -1 makes any later close, including the destructor's, do nothing.
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace platform::os

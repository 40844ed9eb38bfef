#include "platform/os/random_access_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "platform/os/files.h"
#include "platform/os/new_file.h"
#include "platform/os/paths.h"

namespace platform::os {
namespace {

// A read-only shared mapping: on Linux the page cache backs both it and
// pread/pwrite, so it sees every write to the file as soon as it is made.
class PosixView final : public MappedView {
 public:
  PosixView(void* p, std::uint64_t n, bool writable) : p_(p), n_(n), writable_(writable) {}
  ~PosixView() override { ::munmap(p_, static_cast<std::size_t>(n_)); }
  PosixView(const PosixView&) = delete;
  PosixView& operator=(const PosixView&) = delete;
  const char* data() const override { return static_cast<const char*>(p_); }
  std::uint64_t size() const override { return n_; }
  char* writable() override { return writable_ ? static_cast<char*>(p_) : nullptr; }

 private:
  void* p_;
  std::uint64_t n_;
  bool writable_;
};

// Tests run the engine's path without mappings through the same real files.
bool mappings_refused() {
  const char* v = std::getenv(kNoMappingsVariable);
  return v != nullptr && *v != '\0';
}

class PosixFile final : public RandomAccessFile {
 public:
  PosixFile(int fd, std::string name, const struct stat& st)
      : fd_(fd), name_(std::move(name)), dev_(st.st_dev), ino_(st.st_ino) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  IoResult<std::size_t> read_at(std::uint64_t offset, void* buffer, std::size_t n) override {
    std::size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < n) {
      const ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return {done, errno};
      }
      if (r == 0) break;
      done += static_cast<std::size_t>(r);
    }
    return {done, 0};
  }

  IoStatus write_at(std::uint64_t offset, const void* data, std::size_t n) override {
    std::size_t done = 0;
    const auto* p = static_cast<const char*>(data);
    while (done < n) {
      const ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return {errno};
      }
      if (r == 0) return {ENOSPC};
      done += static_cast<std::size_t>(r);
    }
    return {};
  }

  IoResult<std::uint64_t> size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return {0, errno};
    return {static_cast<std::uint64_t>(st.st_size), 0};
  }

  IoResult<FileState> state() override {
    // One call for both where the name still leads here: an open file keeps
    // its inode, which no other file takes while it is open, so the file
    // under the name with that inode is this one, and its size is ours.
    struct stat named {};
    if (::fstatat(AT_FDCWD, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return {{}, errno};
    } else if (named.st_dev == dev_ && named.st_ino == ino_) {
      return {{static_cast<std::uint64_t>(named.st_size), true}, 0};
    }
    auto held = size();
    return {{held.value, false}, held.error};
  }

  IoStatus truncate(std::uint64_t length) override {
    return {::ftruncate(fd_, static_cast<off_t>(length)) == 0 ? 0 : errno};
  }

  IoStatus sync() override { return {::fdatasync(fd_) == 0 ? 0 : errno}; }

  IoStatus try_lock(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    return set_lock(F_OFD_SETLK, offset, length, kind == LockKind::shared ? F_RDLCK : F_WRLCK);
  }
  IoStatus wait_lock(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    return set_lock(F_OFD_SETLKW, offset, length, kind == LockKind::shared ? F_RDLCK : F_WRLCK);
  }
  IoStatus unlock(std::uint64_t offset, std::uint64_t length) override {
    return set_lock(F_OFD_SETLK, offset, length, F_UNLCK);
  }

  std::unique_ptr<MappedView> map_view(std::uint64_t length) override { return map(length, false); }
  std::unique_ptr<MappedView> map_writable_view(std::uint64_t length) override {
    return map(length, true);
  }

 private:
  std::unique_ptr<MappedView> map(std::uint64_t length, bool writable) {
    if (length == 0 || length > SIZE_MAX || mappings_refused()) return nullptr;
    void* p = ::mmap(nullptr, static_cast<std::size_t>(length),
                     writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    return std::make_unique<PosixView>(p, length, writable);
  }
  IoStatus set_lock(int cmd, std::uint64_t offset, std::uint64_t length, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;  // required by open-file-description locks
    while (::fcntl(fd_, cmd, &fl) != 0) {
      if (errno == EINTR) continue;
      // EACCES is the other spelling of "held elsewhere".
      return {errno == EACCES ? EAGAIN : errno};
    }
    return {};
  }

  int fd_;
  // For state(): the name as opened and the file it led to.
  std::string name_;
  dev_t dev_;
  ino_t ino_;
};

class PosixFileSystem final : public FileSystem {
 public:
  IoResult<std::unique_ptr<RandomAccessFile>> open(const std::string& path,
                                                   OpenMode mode) override {
    int fd = -1;
    std::string name;
    if (mode == OpenMode::fresh) {
      name = resolve_path(path).string();
      fd = create_exclusive(name, kSharedFileMode);
    } else if (mode == OpenMode::create) {
      fd = open_or_create(path, FileKind::shared, true);
      if (fd >= 0) name = resolve(path);
    } else {
      name = resolve(path);
      if (name.empty()) return {nullptr, ENOENT};
      fd = open_own_file(name, O_RDWR);
    }
    if (fd < 0) return {nullptr, errno};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int error = errno;
      ::close(fd);
      return {nullptr, error};
    }
    // Whole, so a later change of the working folder does not make state()
    // look for the name in another folder.
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(name, ec);
    if (!ec) name = whole.string();
    return {std::make_unique<PosixFile>(fd, std::move(name), st), 0};
  }

  std::string resolve(const std::string& path) override {
    const auto found = find_existing(path);
    return found ? found->string() : std::string();
  }

  IoStatus rename(const std::string& from, const std::string& to) override {
    return rename_file(from, to);
  }

  IoStatus remove(const std::string& path) override {
    if (!find_existing(path)) return {ENOENT};
    int error = 0;
    return {remove_entry(path, &error) ? 0 : error};
  }
};

}  // namespace

FileSystem& real_file_system() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace platform::os

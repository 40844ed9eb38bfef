#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "platform/os/paths.h"

namespace platform::os {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Closes the descriptor, and with it the descriptor's locks.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now; the errno of a failed close (a late write error), else 0.
  int reset() {
    if (fd_ < 0) return 0;
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int write_all(int fd, const char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return ENOSPC;
    done += static_cast<std::size_t>(w);
  }
  return 0;
}

// A read of up to n bytes: the count (0 at the end), -1 with errno set.
ssize_t read_some(int fd, char* buffer, std::size_t n) {
  for (;;) {
    const ssize_t r = ::read(fd, buffer, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// The mode the file at `target` ends with: its own when it exists, else the
// mode of its kind. A secret always takes the secret mode.
mode_t final_mode(const fs::path& target, FileKind kind) {
  struct stat st {};
  if (kind == FileKind::secret || ::stat(target.c_str(), &st) != 0) return new_file_mode(kind);
  return st.st_mode & 07777;
}

// Gives the open secret file `file` the group of its folder; the mode it may
// then have: the secret mode, or the owner alone when the group could not be
// given (its present group may hold anybody).
mode_t give_folder_group(int fd, const fs::path& file) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  struct stat dir {
  }, st{};
  if (::stat(folder.c_str(), &dir) != 0 || ::fstat(fd, &st) != 0) return kSecretOwnerOnlyMode;
  if (st.st_gid != dir.st_gid && ::fchown(fd, static_cast<uid_t>(-1), dir.st_gid) != 0)
    return kSecretOwnerOnlyMode;
  return kSecretFileMode;
}

FileStamp stamp_from(const struct stat& st) {
  return {true, st.st_dev, st.st_ino, st.st_size,
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A new empty file beside `path` under a name nobody else uses, 0600.
int make_temporary(const fs::path& path, fs::path* name) {
  std::string templ = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd >= 0) *name = templ;
  return fd;
}

// Locks the whole file for this open file description. Such locks are held
// for one short operation, so a short wait is enough.
bool lock_whole_file(int fd, short type) {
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

off_t file_size(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

// Where the trailing run of `filler` begins, looking no further back than
// the second byte; the file size when the file does not end with one.
off_t filler_start(int fd, char filler) {
  const off_t size = file_size(fd);
  if (size <= 1) return size;
  off_t pos = size;
  char buf[512];
  while (pos > 1) {
    const off_t from =
        pos - static_cast<off_t>(sizeof buf) > 1 ? pos - static_cast<off_t>(sizeof buf) : 1;
    const auto want = static_cast<size_t>(pos - from);
    if (::pread(fd, buf, want, from) != static_cast<ssize_t>(want)) return size;
    for (size_t i = want; i > 0; --i) {
      if (buf[i - 1] != filler) return from + static_cast<off_t>(i);
    }
    pos = from;
  }
  return pos;
}

struct Replace {
  mode_t mode = kSharedFileMode;
  bool sync = false;
  bool secret = false;           // the folder's group, or the owner alone
  bool keep_existing = false;    // fail with EEXIST when anything stands under the name
  FileStamp* written = nullptr;  // the stamp of the new file
};

// Writes whatever `fill` produces to a temporary file beside `target`, gives
// it its mode, syncs it when asked and renames it onto `target`.
template <class Fill>
IoStatus replace_through_temporary(const fs::path& target, const Replace& how, Fill fill) {
  fs::path temp;
  Fd fd(make_temporary(target, &temp));
  if (!fd.ok()) return {errno};
  const mode_t mode = how.secret ? give_folder_group(fd.get(), target) : how.mode;
  int err = ::fchmod(fd.get(), mode) == 0 ? 0 : errno;
  if (err == 0) err = fill(fd.get());
  if (err == 0 && how.sync && ::fsync(fd.get()) != 0) err = errno;
  struct stat st {};
  if (err == 0 && how.written != nullptr)
    err = ::fstat(fd.get(), &st) == 0 ? (*how.written = stamp_from(st), 0) : errno;
  if (const int closed = fd.reset(); err == 0) err = closed;
  if (err == 0) {
    const int r = how.keep_existing ? ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(),
                                                  RENAME_NOREPLACE)
                                    : std::rename(temp.c_str(), target.c_str());
    if (r != 0) err = errno;
  }
  if (err != 0) ::unlink(temp.c_str());
  return {err};
}

// Waits for a whole-file lock held by another update, which lasts one read
// and one write: a few seconds are plenty.
bool wait_whole_file(int fd) {
  for (int attempt = 0; attempt < 10; ++attempt)
    if (lock_whole_file(fd, F_WRLCK)) return true;
  return false;
}

IoResult<std::string> read_from_start(int fd) {
  std::string out;
  std::vector<char> buf(kChunk);
  for (off_t at = 0;;) {
    const ssize_t r = ::pread(fd, buf.data(), buf.size(), at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return {{}, errno};
    if (r == 0) return {std::move(out), 0};
    out.append(buf.data(), static_cast<std::size_t>(r));
    at += r;
  }
}

// open_or_create() with more flags for the open.
int open_or_create_with(const fs::path& path, FileKind kind, int flags) {
  const mode_t mode = new_file_mode(kind);
  // Another process may create or remove the file between the two tries.
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (const auto found = find_existing(path)) {
      const int fd = ::open(found->c_str(), O_RDWR | O_CLOEXEC | flags);
      if (fd >= 0 || errno != ENOENT) return fd;
      continue;
    }
    const int fd = create_exclusive(resolve_path(path), mode, flags);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The file that `path` names: an existing one whatever its case, else the
// name as given.
fs::path target_of(const fs::path& path) {
  return find_existing(path).value_or(path);
}

}  // namespace

int create_exclusive(const fs::path& path, mode_t mode, int flags) {
  const int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | flags, mode);
  // The umask narrowed the mode given to open; the rule does not bend to it.
  if (fd >= 0 && ::fchmod(fd, mode) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = err;
    return -1;
  }
  return fd;
}

int open_or_create(const fs::path& path, FileKind kind, bool truncate) {
  return open_or_create_with(path, kind, truncate ? O_TRUNC : 0);
}

IoStatus write_file(const fs::path& path, std::string_view bytes, const WriteOptions& options) {
  const fs::path target = target_of(path);
  return replace_through_temporary(
      target,
      {.mode = final_mode(target, options.kind),
       .sync = options.sync,
       .secret = options.kind == FileKind::secret},
      [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); });
}

FileStamp stamp_of(const fs::path& path) {
  const auto found = find_existing(path);
  struct stat st {};
  if (!found || ::stat(found->c_str(), &st) != 0) return {};
  return stamp_from(st);
}

IoResult<FileStamp> update_file(const fs::path& path, const FileChange& change,
                                const WriteOptions& options) {
  const bool secret = options.kind == FileKind::secret;
  // Another workstation may replace the file between the open and the lock:
  // the lock counts only on the file that still stands under the name.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const auto found = find_existing(path);
    if (!found) {
      const fs::path& target = path;  // a new file takes its name as given
      const std::optional<std::string> made = change(std::nullopt);
      if (!made) return {{}, 0};
      FileStamp written;
      const IoStatus s = replace_through_temporary(
          target,
          {.mode = new_file_mode(options.kind),
           .sync = options.sync,
           .secret = secret,
           .keep_existing = true,
           .written = &written},
          [&](int fd) { return write_all(fd, made->data(), made->size()); });
      if (s.error == EEXIST) continue;  // made meanwhile: update that one
      return {written, s.error};
    }
    const int nofollow = secret ? O_NOFOLLOW : 0;
    int raw = ::open(found->c_str(), O_RDWR | O_CLOEXEC | nofollow);
    // A file this user may read but not write is still replaced whole
    // (the folder is the practice's), without the lock.
    if (raw < 0 && errno == EACCES) raw = ::open(found->c_str(), O_RDONLY | O_CLOEXEC | nofollow);
    Fd fd(raw);
    if (!fd.ok()) {
      if (errno == ENOENT) continue;
      return {{}, errno};
    }
    struct stat held {
    }, now{};
    if (::fstat(fd.get(), &held) != 0) return {{}, errno};
    if (!S_ISREG(held.st_mode)) return {{}, EINVAL};
    if ((::fcntl(fd.get(), F_GETFL) & O_ACCMODE) == O_RDWR && !wait_whole_file(fd.get()))
      return {{}, EAGAIN};
    const int looked = secret ? ::lstat(found->c_str(), &now) : ::stat(found->c_str(), &now);
    if (looked != 0 || now.st_ino != held.st_ino || now.st_dev != held.st_dev) continue;
    const IoResult<std::string> current = read_from_start(fd.get());
    if (!current.ok()) return {{}, current.error};
    const std::optional<std::string> next = change(current.value);
    if (!next) return {stamp_from(held), 0};
    FileStamp written;
    const IoStatus s = replace_through_temporary(
        *found,
        {.mode = final_mode(*found, options.kind),
         .sync = options.sync,
         .secret = secret,
         .written = &written},
        [&](int out) { return write_all(out, next->data(), next->size()); });
    // The lock goes with the descriptor, once the new file stands in place.
    return {written, s.error};
  }
  return {{}, EAGAIN};
}

IoStatus settle_secret_file(const fs::path& path) {
  const auto found = find_existing(path);
  if (!found) return {ENOENT};
  Fd fd(::open(found->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) return {errno};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {errno};
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return {EPERM};
  const mode_t mode = give_folder_group(fd.get(), *found);
  if ((st.st_mode & 07777) != mode && ::fchmod(fd.get(), mode) != 0) return {errno};
  return {};
}

IoResult<std::string> read_file(const fs::path& path) {
  const auto found = find_existing(path);
  if (!found) return {{}, ENOENT};
  Fd fd(::open(found->c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return {{}, errno};
  std::string out;
  std::vector<char> buf(kChunk);
  for (;;) {
    const ssize_t r = read_some(fd.get(), buf.data(), buf.size());
    if (r < 0) return {{}, errno};
    if (r == 0) return {std::move(out), 0};
    out.append(buf.data(), static_cast<std::size_t>(r));
  }
}

namespace {

// The append of append_to_file on an open descriptor (O_APPEND); the lock is
// given back once the bytes are out.
IoStatus locked_append(int fd, std::string_view bytes, char filler) {
  lock_whole_file(fd, F_RDLCK);
  if (filler != 0) {
    const off_t size = file_size(fd);
    if (size > 1 && filler_start(fd, filler) < size) {
      // Take the file for ourselves, look again (another workstation may have
      // written meanwhile) and cut the run before appending. The shared lock
      // is dropped first: two upgrading writers would wait on each other.
      lock_whole_file(fd, F_UNLCK);
      if (lock_whole_file(fd, F_WRLCK)) {
        const off_t cut = filler_start(fd, filler);
        if (cut < file_size(fd) && ::ftruncate(fd, cut) != 0) {
          const int err = errno;
          lock_whole_file(fd, F_UNLCK);
          return {err};
        }
      }
    }
  }
  const int err = write_all(fd, bytes.data(), bytes.size());
  lock_whole_file(fd, F_UNLCK);
  return {err};
}

}  // namespace

IoStatus append_to_file(const fs::path& path, std::string_view bytes,
                        const AppendOptions& options) {
  // O_APPEND: every write lands at the end even while another workstation
  // appends under the shared lock.
  Fd fd(open_or_create_with(path, FileKind::shared, O_APPEND));
  if (!fd.ok()) return {errno};
  return locked_append(fd.get(), bytes, options.trailing_filler);
}

AppendFile::AppendFile(fs::path path, const AppendOptions& options)
    : path_(std::move(path)), options_(options) {}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

IoStatus AppendFile::append(std::string_view bytes) {
  if (fd_ < 0) {
    fd_ = open_or_create_with(path_, FileKind::shared, O_APPEND);
    if (fd_ < 0) return {errno};
  }
  return locked_append(fd_, bytes, options_.trailing_filler);
}

IoStatus copy_whole_file(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  const auto source = find_existing(from);
  if (!source) return {ENOENT};
  Fd in(::open(source->c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.ok()) return {errno};
  const fs::path target = target_of(to);
  return replace_through_temporary(
      target,
      {.mode = final_mode(target, options.kind),
       .sync = options.sync,
       .secret = options.kind == FileKind::secret},
      [&](int out) {
        std::vector<char> buf(kChunk);
        for (;;) {
          const ssize_t r = read_some(in.get(), buf.data(), buf.size());
          if (r < 0) return errno;
          if (r == 0) break;
          if (const int err = write_all(out, buf.data(), static_cast<std::size_t>(r))) return err;
        }
        struct stat st {};
        if (!options.keep_times) return 0;
        if (::fstat(in.get(), &st) != 0) return errno;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        return ::futimens(out, times) == 0 ? 0 : errno;
      });
}

IoStatus rename_file(const fs::path& from, const fs::path& to) {
  const fs::path source = find_existing(from).value_or(from);
  return {std::rename(source.c_str(), resolve_path(to).c_str()) == 0 ? 0 : errno};
}

IoResult<fs::path> reserve_temporary(const fs::path& path) {
  fs::path name;
  Fd fd(make_temporary(target_of(path), &name));
  if (!fd.ok()) return {{}, errno};
  return {name, 0};
}

IoStatus adopt_file(const fs::path& temporary, const fs::path& path, FileKind kind) {
  const fs::path target = target_of(path);
  int err = ::chmod(temporary.c_str(), final_mode(target, kind)) == 0 ? 0 : errno;
  if (err == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) err = errno;
  return {err};
}

}  // namespace platform::os

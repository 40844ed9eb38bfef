#include "platform/os/files.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/cp437.h"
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

// Gives the open secret file `fd` the group of the folder `dir`; the mode it
// may then have: the secret mode, or the owner alone when the group could not
// be given (its present group may hold anybody).
mode_t give_folder_group(int fd, int dir) {
  struct stat folder {
  }, st{};
  if (::fstat(dir, &folder) != 0 || ::fstat(fd, &st) != 0) return kSecretOwnerOnlyMode;
  if (st.st_gid != folder.st_gid && ::fchown(fd, static_cast<uid_t>(-1), folder.st_gid) != 0)
    return kSecretOwnerOnlyMode;
  return kSecretFileMode;
}

std::mutex sync_observer_mutex;
std::function<void(const fs::path&)> sync_observer;

// fsync, told to the test observer.
int sync_to_disk(int fd, const fs::path& name) {
  {
    std::lock_guard lock(sync_observer_mutex);
    if (sync_observer) sync_observer(name);
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

// The folder that holds `path`, opened to act on names relative to it.
int open_folder_of(const fs::path& path, fs::path* folder) {
  *folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  return open_folder(*folder);
}

// The folder of the last kFolderLink refusal of this thread, for its message.
thread_local std::string refused_folder;

// The refusal of `mode`, which is not a regular file, naming what it is.
int not_a_file(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR:
      return kIsAFolder;
    case S_IFIFO:
      return kIsAFifo;
    case S_IFCHR:
    case S_IFBLK:
      return kIsADevice;
    case S_IFSOCK:
      return kIsASocket;
    default:
      return kNotAFile;
  }
}

// The part of `path` inside the working folder: a relative path as it is,
// an absolute one under the current folder without that folder; nothing
// for a path elsewhere.
std::optional<fs::path> inside_working_folder(const fs::path& path) {
  if (path.is_relative()) return path;
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (ec) return std::nullopt;
  auto h = here.begin();
  auto p = path.begin();
  for (; h != here.end(); ++h, ++p)
    if (p == path.end() || *h != *p) return std::nullopt;
  fs::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

// Opens `leaf` of `path`'s folder: through open_folder for a name with a
// folder, relative to the current folder otherwise. The descriptor, or -1
// with errno set.
int open_in_folder(const fs::path& path, int flags, mode_t mode = 0) {
  if (!path.has_parent_path() || path.parent_path() == path.root_path())
    return ::open(path.c_str(), flags, mode);
  const int dir = open_folder(path.parent_path());
  if (dir < 0) return -1;
  const int fd = ::openat(dir, path.filename().c_str(), flags, mode);
  const int err = errno;
  ::close(dir);
  errno = err;
  return fd;
}

// What stands under `leaf` in `dir` is the file `st` describes.
bool same_file(int dir, const std::string& leaf, const struct stat& st) {
  struct stat now {};
  return ::fstatat(dir, leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
         now.st_ino == st.st_ino;
}

FileStamp stamp_from(const struct stat& st) {
  return {true, st.st_dev, st.st_ino, st.st_size,
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The group `gid` is this user's own: named as the user, with no member
// but the user (the private group Debian gives each user), listed or by
// primary group.
bool own_group(gid_t gid) {
  const passwd* pw = ::getpwuid(::geteuid());
  if (pw == nullptr || pw->pw_name == nullptr || pw->pw_gid != gid) return false;
  const std::string user = pw->pw_name;
  const group* gr = ::getgrgid(gid);
  if (gr == nullptr || gr->gr_name == nullptr || user != gr->gr_name) return false;
  for (char** member = gr->gr_mem; member != nullptr && *member != nullptr; ++member)
    if (user != *member) return false;
  // A user whose primary group it is belongs to it without being listed.
  const uid_t me = ::geteuid();
  bool alone = true;
  ::setpwent();
  while (const passwd* other = ::getpwent())
    if (other->pw_gid == gid && other->pw_uid != me) {
      alone = false;
      break;
    }
  ::endpwent();
  return alone;
}

// The access ACL of the open file `fd` gives no user but this one, and no
// group but his own, the right to write. Under an ACL the mode's group bits
// show only the mask: a named entry is read from the ACL itself (its
// binary form: a version word, then 8-byte entries of tag, permissions and
// id). An ACL that cannot be read or parsed gives no trust.
bool acl_only_this_user(int fd, const struct stat& st) {
  char acl[4096];
  const ssize_t n = ::fgetxattr(fd, "system.posix_acl_access", acl, sizeof acl);
  if (n < 0) return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP;
  constexpr std::uint32_t kVersion = 2;
  constexpr unsigned kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kWrite = 0x02;
  auto u16 = [&](ssize_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(acl[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(acl[at + 1])) << 8;
  };
  auto u32 = [&](ssize_t at) { return std::uint32_t{u16(at)} | std::uint32_t{u16(at + 2)} << 16; };
  if (n < 4 || (n - 4) % 8 != 0 || u32(0) != kVersion) return false;
  for (ssize_t at = 4; at < n; at += 8) {
    const unsigned tag = u16(at), perm = u16(at + 2);
    const std::uint32_t id = u32(at + 4);
    if ((perm & kWrite) == 0) continue;
    if (tag == kUser && id != ::geteuid()) return false;
    if (tag == kGroup && !own_group(static_cast<gid_t>(id))) return false;
    if (tag == kGroupObj && !own_group(st.st_gid)) return false;
  }
  return true;
}

bool only_this_user(int fd, const struct stat& st) {
  return st.st_uid == ::geteuid() && (st.st_mode & S_IWOTH) == 0 &&
         ((st.st_mode & S_IWGRP) == 0 || own_group(st.st_gid)) && acl_only_this_user(fd, st);
}

// The open file `st` (`fd`), opened through the folder descriptor `dir`,
// could have been written and put under its name by no user but this one:
// the file and the folder are this user's alone. A file this user's
// program rewrote may hold what another member planted; in a folder others
// can write, he can rename it into place.
bool only_this_user_there(int fd, const struct stat& st, int dir) {
  struct stat folder {};
  return only_this_user(fd, st) && ::fstat(dir, &folder) == 0 && only_this_user(dir, folder);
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

// Writes whatever `fill` produces to a temporary file beside `target` and
// puts it in place.
template <class Fill>
IoStatus replace_through_temporary(const fs::path& target, const TemporaryFile::Adopt& how,
                                   Fill fill) {
  TemporaryFile temp(target);
  if (!temp.ok()) return {temp.error()};
  if (const int err = fill(temp.fd()); err != 0) return {err};
  return temp.adopt(target, how);
}

// Waits for the update lock of the file, which lasts one read and one
// write: a few seconds are plenty. flock needs no write access, so a user
// who may only read another user's file still takes it.
bool wait_update_lock(int fd) {
  for (int attempt = 0; attempt < 2000; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  errno = EAGAIN;
  return false;
}

// Where the file system takes neither rename flags nor hard links (some
// FUSE file systems), a new name is taken by a plain rename made under the
// folder's own update lock, once the name is seen free. Every process that
// takes a new name there by rename_no_replace takes it the same way.
int rename_under_folder_lock(int from_dir, const char* from, int to_dir, const char* to) {
  // A description of the folder of this call's own: the lock is let go
  // with it.
  Fd folder(::openat(to_dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.ok()) return errno;
  if (!wait_update_lock(folder.get())) return errno;
  struct stat st {};
  if (::fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::renameat(from_dir, from, to_dir, to) == 0 ? 0 : errno;
}

// Where the file system takes no rename flags, a new file has a second name
// for the moment between its link under the name and the removal of its
// temporary name (rename_no_replace). True, after a short pause, while such
// a moment may still be passing; a second name that stays is another
// file's. `waits` counts the pauses.
bool second_name_may_go(int& waits) {
  if (++waits > 40) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return true;
}

// The content of an update's new file, which is locked first: the next
// update that opens it once it stands under the name waits until this one
// has made sure it is what it put there.
int locked_fill(int fd, const std::string& bytes) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno;
  return write_all(fd, bytes.data(), bytes.size());
}

// Reads from the start, refusing more than `max_size` bytes.
IoResult<std::string> read_from_start(int fd, std::uint64_t max_size = kMaxWholeRead) {
  std::string out;
  std::vector<char> buf(kChunk);
  for (off_t at = 0;;) {
    const ssize_t r = ::pread(fd, buf.data(), buf.size(), at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return {{}, errno};
    if (r == 0) return {std::move(out), 0};
    if (out.size() + static_cast<std::size_t>(r) > max_size) return {{}, kTooLarge};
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
      const int fd = open_own_file(*found, O_RDWR | flags);
      if (fd >= 0 || errno != ENOENT) return fd;
      continue;
    }
    const int fd = create_exclusive(resolve_path(path), mode, flags);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// `path` with its folder found whatever its case. The file's own name is
// matched once, by TemporaryFile::adopt in the open folder: an exact name
// costs one look, a new one a single reading of the folder.
fs::path target_of(const fs::path& path) {
  if (!path.has_parent_path()) return path;
  const fs::path folder = path.parent_path();
  return find_existing(folder).value_or(folder) / path.filename();
}

// A random name for a temporary file beside `leaf`.
std::string temporary_leaf(const std::string& leaf) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char noise[8];
  if (::getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
    const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    std::memcpy(noise, &t, sizeof noise);
  }
  std::string out = "." + leaf + ".";
  for (const unsigned char c : noise) out += kLetters[c % (sizeof kLetters - 1)];
  return out;
}

}  // namespace

int kind_refusal(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  return S_ISLNK(mode) ? kLinkRefused : not_a_file(mode);
}

int plain_file_error(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno;
  return kind_refusal(st.st_mode);
}

std::string file_error_reason(int error) {
  const char* why = nullptr;
  switch (error) {
    case kLinkRefused:
      why = "è un collegamento e non viene seguito";
      break;
    case kNotAFile:
      why = "non è un file regolare";
      break;
    case kIsAFolder:
      why = "non è un file regolare ma una cartella";
      break;
    case kIsAFifo:
      why = "non è un file regolare ma una FIFO";
      break;
    case kIsADevice:
      why = "non è un file regolare ma un dispositivo";
      break;
    case kIsASocket:
      why = "non è un file regolare ma un socket";
      break;
    case kSharedLink:
      why = "ha più di un nome (collegamento fisico)";
      break;
    case kTooLarge:
      why = "è troppo grande per un file del programma";
      break;
    case kSwapped:
      why = "il file temporaneo è stato sostituito da altri";
      break;
    case kFolderLink:
      return refused_folder.empty()
                 ? core::utf8_to_cp437("passa per una cartella che è un collegamento")
                 : core::utf8_to_cp437("passa per la cartella ") + refused_folder +
                       core::utf8_to_cp437(", che è un collegamento e non viene seguita");
    case kNotADevice:
      why = "non è un dispositivo";
      break;
    case kDanglingLink:
      why = "è un collegamento a un percorso che non esiste";
      break;
    default:
      return std::strerror(error);
  }
  return core::utf8_to_cp437(why);
}

std::string file_error_text(const fs::path& path, int error) {
  return path.string() + ": " + file_error_reason(error);
}

int open_folder(const fs::path& folder, fs::path* link) {
  constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const std::optional<fs::path> inside = inside_working_folder(folder);
  if (!inside) return ::open(folder.c_str(), kFolderFlags);
  std::vector<std::string> levels;
  for (const fs::path& part : *inside)
    if (const std::string name = part.string(); !name.empty() && name != ".")
      levels.push_back(name);
  // The levels on the way are only passed through (O_PATH: no read right
  // needed, as for a path); the folder itself is opened to be read.
  int dir = ::open(".", levels.empty() ? kFolderFlags : O_PATH | O_DIRECTORY | O_CLOEXEC);
  // A refused level is named as the caller named the folder.
  fs::path walked = folder.is_absolute() ? fs::current_path() : fs::path();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (dir < 0) return -1;
    const std::string& name = levels[i];
    walked /= name;
    const int flags = i + 1 == levels.size() ? kFolderFlags : O_PATH | O_DIRECTORY | O_CLOEXEC;
    const int next = ::openat(dir, name.c_str(), flags | O_NOFOLLOW);
    int err = errno;
    struct stat st {};
    if (next < 0 && (err == ELOOP || err == ENOTDIR) &&
        ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      err = kFolderLink;
      refused_folder = walked.string();
      if (link != nullptr) *link = walked;
    }
    ::close(dir);
    dir = next;
    if (dir < 0) errno = err;
  }
  return dir;
}

int folder_error(const fs::path& folder) {
  const int fd = open_folder(folder);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  const int err = errno;
  // Without its trailing "/": that would follow the link.
  const fs::path named = folder.has_filename() ? folder : folder.parent_path();
  struct stat st {};
  if (err == ENOENT && ::lstat(named.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return kDanglingLink;
  return err;
}

namespace {

// Keeps a descriptor opened with O_NOFOLLOW|O_NONBLOCK at `path` when it is
// of the kind asked (blocking again), else closes it: a link refused by
// O_NOFOLLOW is told as one, a file of another kind as `wrong_kind`.
int keep_if(int fd, const fs::path& path, bool (*of_kind)(mode_t), int wrong_kind) {
  struct stat st {};
  const auto refused = [wrong_kind](mode_t mode) {
    return wrong_kind == kNotAFile ? not_a_file(mode) : wrong_kind;
  };
  if (fd < 0) {
    // ELOOP is also a path whose folders loop through links: that one is
    // told as the system tells it.
    const int e = errno;
    const bool seen = ::lstat(path.c_str(), &st) == 0;
    errno = e;
    if (e == ELOOP && seen && S_ISLNK(st.st_mode)) errno = kLinkRefused;
    // A folder refuses a write open, a FIFO without reader, a socket or a
    // device without driver any open: told as what stands there.
    const bool kind_refused = e == EISDIR || e == ENXIO || e == ENODEV;
    if (kind_refused && seen && !S_ISLNK(st.st_mode) && !of_kind(st.st_mode))
      errno = refused(st.st_mode);
    return -1;
  }
  int err = ::fstat(fd, &st) != 0 ? errno : of_kind(st.st_mode) ? 0 : refused(st.st_mode);
  if (err == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

bool character_device(mode_t m) {
  return S_ISCHR(m);
}
bool regular_file(mode_t m) {
  return S_ISREG(m);
}

}  // namespace

int open_device(const fs::path& path) {
  // O_NONBLOCK: nothing waits on a FIFO; O_NOCTTY: a terminal device does
  // not become ours.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return keep_if(fd, path, character_device, kNotADevice);
}

int open_own_file(const fs::path& path, int flags) {
  const auto found = find_existing(path);
  if (!found) {
    errno = ENOENT;
    return -1;
  }
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer.
  const int fd = open_in_folder(*found, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  return keep_if(fd, *found, regular_file, kNotAFile);
}

TemporaryFile::TemporaryFile(const fs::path& path) {
  dir_ = open_folder_of(path, &folder_);
  if (dir_ < 0) {
    error_ = errno;
    return;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    leaf_ = temporary_leaf(path.filename().string());
    fd_ = ::openat(dir_, leaf_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error_ = errno;
    leaf_.clear();
  } else if (::fchmod(fd_, 0600) != 0) {
    error_ = errno;
    discard();
  }
}

TemporaryFile::~TemporaryFile() {
  discard();
  if (dir_ >= 0) ::close(dir_);
}

void TemporaryFile::discard() {
  // Only this file is removed, never what someone put under its name.
  if (aside_) {
    aside_ = false;
    if (dir_ < 0) dir_ = open_folder(folder_);
    struct stat now {};
    if (dir_ >= 0 && ::fstatat(dir_, leaf_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == device_ && now.st_ino == inode_)
      ::unlinkat(dir_, leaf_.c_str(), 0);
    return;
  }
  if (fd_ < 0) return;
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && same_file(dir_, leaf_, st)) ::unlinkat(dir_, leaf_.c_str(), 0);
  ::close(fd_);
  fd_ = -1;
}

IoStatus TemporaryFile::set_aside() {
  if (fd_ < 0) return {error_ != 0 ? error_ : EBADF};
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return {errno};
  device_ = st.st_dev;
  inode_ = st.st_ino;
  const int err = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  ::close(dir_);
  dir_ = -1;
  aside_ = true;
  return {err};
}

int TemporaryFile::take_back() {
  dir_ = open_folder(folder_);
  if (dir_ < 0) return errno;
  const int fd = ::openat(dir_, leaf_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP || errno == ENOENT ? kSwapped : errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
    ::close(fd);
    return kSwapped;
  }
  fd_ = fd;
  aside_ = false;
  return 0;
}

IoStatus TemporaryFile::adopt(const fs::path& path, const Adopt& how) {
  auto failed = [this](int err) {
    discard();
    return IoStatus{err};
  };
  if (aside_)
    if (const int err = take_back(); err != 0) return failed(err);
  if (fd_ < 0) return {error_ != 0 ? error_ : EBADF};
  const std::string leaf =
      find_in_folder(dir_, path.filename().string()).value_or(path.filename().string());
  struct stat old {};
  if (::fstatat(dir_, leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (how.keep_existing) return failed(EEXIST);
    if (S_ISLNK(old.st_mode)) return failed(kLinkRefused);
    if (!S_ISREG(old.st_mode)) return failed(not_a_file(old.st_mode));
  } else if (errno != ENOENT) {
    return failed(errno);
  }
  // The mode of the kind, whatever stood under the name: a file another
  // member planted there with setuid or bits for everyone passes none on.
  const mode_t mode =
      how.kind == FileKind::secret ? give_folder_group(fd_, dir_) : new_file_mode(how.kind);
  if (::fchmod(fd_, mode) != 0) return failed(errno);
  if (how.sync)
    if (const int err = sync_to_disk(fd_, folder_ / leaf); err != 0) return failed(err);
  struct stat mine {};
  if (::fstat(fd_, &mine) != 0) return failed(errno);
  if (how.written != nullptr) *how.written = stamp_from(mine);
  if (!same_file(dir_, leaf_, mine)) return failed(kSwapped);
  const int r = how.keep_existing ? rename_no_replace(dir_, leaf_.c_str(), dir_, leaf.c_str())
                : ::renameat(dir_, leaf_.c_str(), dir_, leaf.c_str()) == 0 ? 0
                                                                           : errno;
  if (r != 0) return failed(r);
  leaf_ = leaf;
  // Swapped between the look and the rename: what now stands there is not
  // what was written (and is not removed: it is not ours).
  if (!same_file(dir_, leaf, mine)) return failed(kSwapped);
  int err = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  if (err == 0 && how.sync) err = sync_to_disk(dir_, folder_);
  ::close(dir_);
  dir_ = -1;
  return {err};
}

void set_sync_observer(std::function<void(const fs::path&)> observer) {
  std::lock_guard lock(sync_observer_mutex);
  sync_observer = std::move(observer);
}

int rename_no_replace(int from_dir, const char* from, int to_dir, const char* to) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // NFS, many FUSE file systems and older ZFS answer EINVAL to any rename
  // flag. A hard link is refused there too when the name is taken, and is
  // atomic on the server; a link whose answer was lost on the way back
  // reports an error though made, so the name itself tells.
  struct stat mine {};
  if (::fstatat(from_dir, from, &mine, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (::linkat(from_dir, from, to_dir, to, 0) != 0) {
    const int err = errno;
    // No hard links either (EPERM on FUSE, EOPNOTSUPP elsewhere).
    if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS)
      return rename_under_folder_lock(from_dir, from, to_dir, to);
    struct stat now {};
    if (::fstatat(to_dir, to, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != mine.st_dev ||
        now.st_ino != mine.st_ino)
      return err;
  }
  // The file stands under its new name: the old one is only a leftover.
  (void)::unlinkat(from_dir, from, 0);
  return 0;
}

int create_exclusive(const fs::path& path, mode_t mode, int flags) {
  const int fd =
      open_in_folder(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | flags, mode);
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
  return replace_through_temporary(
      target_of(path), {.kind = options.kind, .sync = options.sync},
      [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); });
}

FileStamp stamp_of(const fs::path& path) {
  const auto found = find_existing(path);
  struct stat st {};
  if (!found || ::stat(found->c_str(), &st) != 0) return {};
  return stamp_from(st);
}

IoResult<FileStamp> update_file(const fs::path& path, const FileChange& change,
                                const WriteOptions& options, FileOrigin* read_from) {
  const bool secret = options.kind == FileKind::secret;
  int second_names = 0;
  // Another workstation may replace the file between the open and the lock:
  // the lock counts only on the file that still stands under the name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto found = find_existing(path);
    if (!found) {
      const std::optional<std::string> made = change(std::nullopt);
      if (!made) return {{}, 0};
      FileStamp written;
      // A new file takes its name as given.
      const IoStatus s = replace_through_temporary(
          path,
          {.kind = options.kind, .sync = options.sync, .keep_existing = true, .written = &written},
          [&](int fd) { return locked_fill(fd, *made); });
      if (s.error == EEXIST) continue;  // made meanwhile: update that one
      return {written, s.error};
    }
    // Read-write where this user may write the file: the NFS client, and
    // file systems built like it, refuse an exclusive lock on a read-only
    // descriptor. A user who may only read it (another member's secrets)
    // locks it read-only, which a local file system accepts.
    int opened = open_own_file(*found, O_RDWR);
    if (opened < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
      opened = open_own_file(*found, O_RDONLY);
    Fd fd(opened);
    if (!fd.ok()) {
      if (errno == ENOENT) continue;
      return {{}, errno};
    }
    struct stat held {};
    if (::fstat(fd.get(), &held) != 0) return {{}, errno};
    // No name left: replaced since the open, so the look starts again.
    if (held.st_nlink == 0) continue;
    if (secret && held.st_nlink > 1) {
      if (!second_name_may_go(second_names)) return {{}, kSharedLink};
      continue;
    }
    if (!wait_update_lock(fd.get())) return {{}, errno != 0 ? errno : EAGAIN};
    fs::path folder;
    Fd dir(open_folder_of(*found, &folder));
    if (!dir.ok()) return {{}, errno};
    if (!same_file(dir.get(), found->filename().string(), held)) continue;
    const IoResult<std::string> current = read_from_start(fd.get());
    if (!current.ok()) return {{}, current.error};
    if (read_from != nullptr)
      *read_from = {stamp_from(held), only_this_user_there(fd.get(), held, dir.get())};
    const std::optional<std::string> next = change(current.value);
    if (!next) return {stamp_from(held), 0};
    FileStamp written;
    const IoStatus s = replace_through_temporary(
        *found, {.kind = options.kind, .sync = options.sync, .written = &written},
        [&](int out) { return locked_fill(out, *next); });
    // The lock goes with the descriptor, once the new file stands in place.
    return {written, s.error};
  }
  return {{}, EAGAIN};
}

IoStatus settle_secret_file(const fs::path& path) {
  // Another workstation may replace the file between the open and the look
  // at it: the file that lost its name is let go and the new one is taken.
  int second_names = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto found = find_existing(path);
    if (!found) return {ENOENT};
    Fd fd(open_own_file(*found, O_RDONLY));
    if (!fd.ok()) {
      if (errno == ENOENT) continue;
      return {errno};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return {errno};
    if (st.st_nlink == 0) continue;
    if (st.st_nlink > 1) {
      if (!second_name_may_go(second_names)) return {kSharedLink};
      continue;
    }
    if (st.st_uid != ::geteuid()) return {EPERM};
    fs::path folder;
    Fd dir(open_folder_of(*found, &folder));
    if (!dir.ok()) return {errno};
    const mode_t mode = give_folder_group(fd.get(), dir.get());
    if ((st.st_mode & 07777) != mode && ::fchmod(fd.get(), mode) != 0) return {errno};
    return {};
  }
  return {EAGAIN};
}

IoResult<std::string> read_file(const fs::path& path, std::uint64_t max_size, FileOrigin* origin) {
  const auto found = find_existing(path);
  if (!found) return {{}, ENOENT};
  Fd fd(open_own_file(*found, O_RDONLY));
  if (!fd.ok()) return {{}, errno};
  if (origin != nullptr) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return {{}, errno};
    // The folder judged is the one that holds this very file now; one that
    // no longer does (renamed away since the open) earns no trust.
    fs::path folder;
    Fd dir(open_folder_of(*found, &folder));
    const bool held = dir.ok() && same_file(dir.get(), found->filename().string(), st);
    *origin = {stamp_from(st), held && only_this_user_there(fd.get(), st, dir.get())};
  }
  return read_from_start(fd.get(), max_size);
}

IoResult<std::string> read_user_file(const fs::path& path) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!dir.ok()) {
    // A link in place of the folder is refused as one: O_NOFOLLOW with
    // O_DIRECTORY reports it as ENOTDIR, as it does a file there.
    const int err = errno;
    if ((err == ELOOP || err == ENOTDIR) && ::lstat(folder.c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode)) {
      refused_folder = folder.string();
      return {{}, kFolderLink};
    }
    return {{}, err};
  }
  if (::fstat(dir.get(), &st) != 0) return {{}, errno};
  if (!only_this_user(dir.get(), st)) return {{}, EPERM};
  Fd fd(
      ::openat(dir.get(), path.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) return {{}, errno == ELOOP ? kLinkRefused : errno};
  if (::fstat(fd.get(), &st) != 0) return {{}, errno};
  if (!S_ISREG(st.st_mode)) return {{}, not_a_file(st.st_mode)};
  if (!only_this_user(fd.get(), st)) return {{}, EPERM};
  return read_from_start(fd.get());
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
  Fd in(open_own_file(from, O_RDONLY));
  if (!in.ok()) return {errno};
  return replace_through_temporary(
      target_of(to), {.kind = options.kind, .sync = options.sync}, [&](int out) {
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
  // Relative to the folders' descriptors, opened without following a link:
  // a link put in place of a folder is never renamed through.
  const fs::path source = find_existing(from).value_or(from);
  const fs::path target = resolve_path(to);
  fs::path from_folder;
  fs::path to_folder;
  Fd from_dir(open_folder_of(source, &from_folder));
  if (!from_dir.ok()) return {errno};
  Fd to_dir(open_folder_of(target, &to_folder));
  if (!to_dir.ok()) return {errno};
  return {::renameat(from_dir.get(), source.filename().c_str(), to_dir.get(),
                     target.filename().c_str()) == 0
              ? 0
              : errno};
}

}  // namespace platform::os

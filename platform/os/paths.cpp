#include "platform/os/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <utility>

#include "platform/core/cp437.h"
#include "platform/os/files.h"

namespace platform::os {
namespace {

using core::lower;

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool exists_no_follow(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The entry of the open folder `dir` named `name` in another case: the first
// in name order. Every new file reads its whole folder here, so the names
// are read bare, without a path made for each. Closes `dir`.
std::optional<std::string> other_case_in(DIR* dir, const std::string& name) {
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (iequal(entry, name) && (!best || entry < *best)) best = std::string(entry);
  }
  ::closedir(dir);
  return best;
}

// The entry of `folder` named `name` whatever its case.
std::optional<std::string> match_in(const fs::path& folder, const std::string& name) {
  if (exists_no_follow(folder / name)) return name;
  // Listed through the folder opened as every file in it is: a folder that
  // is a link shows nothing of what it leads to.
  const int fd = open_folder(folder.empty() ? fs::path(".") : folder);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) ::close(fd);
  return other_case_in(dir, name);
}

// Resolves component by component; `missing` receives the index of the first
// component that has no match (or the count when all exist).
fs::path resolve(const fs::path& path, std::size_t& missing) {
  fs::path out;
  std::size_t i = 0;
  missing = static_cast<std::size_t>(-1);
  for (const fs::path& part : path) {
    const std::string name = part.string();
    if (missing != static_cast<std::size_t>(-1)) {
      out /= lower(name);
    } else if (part == path.root_name() || part == path.root_directory() || name == "." ||
               name == ".." || name.empty()) {
      out /= part;
    } else if (auto found = match_in(out, name)) {
      out /= *found;
    } else {
      missing = i;
      out /= lower(name);
    }
    ++i;
  }
  if (missing == static_cast<std::size_t>(-1)) missing = i;
  return out;
}

// A path named exactly, as the program's own names mostly are: every
// component then matches itself, and one look at the whole path tells.
bool exact(const fs::path& path) {
  return !path.empty() && exists_no_follow(path);
}

}  // namespace

fs::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  std::error_code ec;
  return fs::current_path(ec);
}

fs::path from_system_path(std::string_view text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), '\\', '/');
  bool rooted = !text.empty() && text.front() == '\\';
  if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
    s.erase(0, 2);
    rooted = !s.empty() && s[0] == '/';
  }
  if (!rooted) return fs::path(s);
  // The root of a drive is the home folder; "c:\" itself keeps its separator.
  return home_folder() / s.substr(std::min(s.find_first_not_of('/'), s.size()));
}

std::optional<fs::path> find_existing(const fs::path& path) {
  if (exact(path)) return path;
  std::size_t missing = 0;
  fs::path p = resolve(path, missing);
  std::size_t count = 0;
  for (auto it = path.begin(); it != path.end(); ++it) ++count;
  if (missing < count) return std::nullopt;
  return p;
}

std::optional<std::string> find_in_folder(int dir, const std::string& name) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  // A descriptor of its own for the listing, which closes it.
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return std::nullopt;
  DIR* d = ::fdopendir(listing);
  if (d == nullptr) ::close(listing);
  return other_case_in(d, name);
}

fs::path resolve_path(const fs::path& path) {
  if (exact(path)) return path;
  std::size_t missing = 0;
  return resolve(path, missing);
}

bool wildcard_match(std::string_view mask, std::string_view name) {
  if (mask == "*.*") return true;
  // Iterative match with one backtrack point for the last "*".
  std::size_t m = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || lower(mask[m]) == lower(name[n]))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      mark = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

std::vector<DirEntry> list_matching(const fs::path& folder, std::string_view mask, int* error,
                                    std::vector<OtherEntry>* others) {
  std::vector<DirEntry> out;
  const int fd = open_folder(folder.empty() ? fs::path(".") : folder);
  if (fd < 0) {
    if (error != nullptr) *error = errno;
    return out;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    if (error != nullptr) *error = errno;
    ::close(fd);
    return out;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.' || !wildcard_match(mask, name)) continue;
    // A link is no file of the program's, whatever it leads to.
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode)) {
      if (others != nullptr) others->push_back({name, kind_refusal(st.st_mode)});
      continue;
    }
    DirEntry entry;
    entry.name = name;
    entry.size = static_cast<std::uintmax_t>(st.st_size);
    std::tm tm{};
    const std::time_t t = st.st_mtime;
    if (::localtime_r(&t, &tm) != nullptr) {
      entry.date = core::Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
      entry.time = buf;
    }
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  if (error != nullptr) *error = 0;
  const auto by_name = [](const auto& a, const auto& b) {
    const std::string la = lower(a.name), lb = lower(b.name);
    return la != lb ? la < lb : a.name < b.name;
  };
  std::sort(out.begin(), out.end(), by_name);
  if (others != nullptr) std::sort(others->begin(), others->end(), by_name);
  return out;
}

bool is_enterable_folder(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

int folder_write_error(const fs::path& folder) {
  // Permission bits alone do not tell (a read-only file system, a full disk,
  // the superuser): only a real creation does.
  const fs::path probe = folder / (".planzoti-probe-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(::time(nullptr)));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = 0;
  if (::write(fd, "x", 1) != 1) err = errno == 0 ? ENOSPC : errno;
  ::close(fd);
  ::unlink(probe.c_str());
  return err;
}

std::string network_file_system_name(unsigned long type) {
  // The type numbers of linux/magic.h and of the file systems' own sources.
  static constexpr std::pair<unsigned long, const char*> kNetwork[] = {
      {0x6969, "NFS"},          {0x517B, "SMB/CIFS"}, {0xFF534D42, "SMB/CIFS"},
      {0xFE534D42, "SMB/CIFS"}, {0x65735546, "FUSE"}, {0x01021997, "9P"},
      {0x00C36400, "Ceph"},     {0x5346414F, "AFS"},  {0x6B414653, "AFS"},
      {0x73757245, "Coda"},
  };
  for (const auto& [magic, name] : kNetwork)
    if (type == magic) return name;
  return {};
}

std::string network_file_system(const fs::path& folder) {
  struct statfs st {};
  if (::statfs(folder.empty() ? "." : folder.c_str(), &st) != 0) return {};
  // f_type is signed on some architectures: the magic is its low 32 bits.
  return network_file_system_name(static_cast<unsigned long>(st.f_type) & 0xFFFFFFFFul);
}

namespace {

// Gives the folder just made at `path` the mode `mode` whatever the umask
// took from mkdir's, on the folder itself, never on a link another user put
// under its name meanwhile. The setgid bit it took from the folder it was
// made in stays, so everything made in it keeps taking the practice's group
// (a chmod without the bit would clear it). 0 or the errno.
int settle_new_folder(int parent, const std::string& name, mode_t mode) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : 0;
  const mode_t wanted = mode | (st.st_mode & S_ISGID);
  if (err == 0 && (st.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0) err = errno;
  ::close(fd);
  return err;
}

}  // namespace

bool make_folder(const fs::path& path, std::error_code& ec) {
  ec.clear();
  // Made in its parent opened as open_folder opens it: never in a folder a
  // link leads to.
  std::string name = path.string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const fs::path made(name);
  const bool nested = made.has_parent_path() && made.parent_path() != made.root_path();
  const int parent = nested ? open_folder(made.parent_path()) : AT_FDCWD;
  if (parent == -1) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  const std::string leaf = nested ? made.filename().string() : name;
  int err = ::mkdirat(parent, leaf.c_str(), kFolderMode) == 0 ? 0 : errno;
  if (err == 0) err = settle_new_folder(parent, leaf, kFolderMode);
  if (nested) ::close(parent);
  if (err != 0) ec.assign(err, std::generic_category());
  return !ec;
}

namespace {

// 0 when `path` is a folder (not a link) of this user closed to everyone else.
int check_private(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? ENOTDIR : errno;
  struct stat st {};
  const int err = ::fstat(fd, &st) != 0                                  ? errno
                  : st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0 ? EPERM
                                                                         : 0;
  ::close(fd);
  return err;
}

}  // namespace

std::optional<fs::path> private_folder(const fs::path& path, int* error) {
  // With a trailing "/" the kernel follows a link even under O_NOFOLLOW.
  std::string name = path.string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const int made = ::mkdir(name.c_str(), 0700) == 0 ? 0 : errno;
  // A folder swapped in meanwhile fails the check below.
  if (made == 0) (void)settle_new_folder(AT_FDCWD, name, 0700);
  if (made != 0 && made != EEXIST) {
    if (error != nullptr) *error = made;
    return std::nullopt;
  }
  if (check_private(name) == 0) return fs::path(name);
  // The name is someone else's: a folder of our own beside it.
  std::string templ = name + "-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) {
    if (error != nullptr) *error = errno;
    return std::nullopt;
  }
  return fs::path(templ);
}

bool make_folders(const fs::path& path) {
  bool ok = true;
  fs::path level;
  for (const fs::path& part : path) {
    const std::string name = part.string();
    if (name.empty() || part == path.root_name() || part == path.root_directory() || name == "." ||
        name == "..") {
      level /= part;
      continue;
    }
    if (auto found = match_in(level, name)) {
      level /= *found;
      continue;
    }
    level /= lower(name);
    std::error_code ec;
    if (!make_folder(level, ec) && !is_enterable_folder(level)) {
      ok = false;
    }
  }
  return ok && is_enterable_folder(level.empty() ? fs::path(".") : level);
}

}  // namespace platform::os

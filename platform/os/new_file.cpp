#include "platform/os/new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os/paths.h"

namespace platform::os {

namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

bool fail(int* error, int e) {
  if (error) *error = e;
  return false;
}

// Writes the bytes of `source` into a fresh dest + ".tmp" of the given
// mode; the temporary path on success, empty on failure (nothing left
// behind).
std::filesystem::path copy_to_temp(const std::filesystem::path& source,
                                   const std::filesystem::path& dest, int* error) {
  Fd in(::open(resolve_path(source).c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return fail(error, errno), std::filesystem::path();
  struct stat st;
  if (::fstat(in.fd, &st) != 0) return fail(error, errno), std::filesystem::path();
  const std::filesystem::path temp = dest.string() + ".tmp";
  // A temporary left by a crash is thrown away, never reused.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
    return fail(error, errno), std::filesystem::path();
  Fd out(create_exclusive(temp, kSharedFileMode));
  if (out.fd < 0) return fail(error, errno), std::filesystem::path();
  char buf[65536];
  bool ok = true;
  int e = 0;
  for (;;) {
    const ssize_t n = ::read(in.fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false, e = errno;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.fd, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false, e = errno;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (ok && ::futimens(out.fd, times) != 0) ok = false, e = errno;
  if (ok && ::fsync(out.fd) != 0) ok = false, e = errno;
  if (!ok) {
    ::unlink(temp.c_str());
    return fail(error, e), std::filesystem::path();
  }
  return temp;
}

}  // namespace

File create_new_file(const std::filesystem::path& path, unsigned mode) {
  const std::filesystem::path p = resolve_path(path);
  const int fd = create_exclusive(p, mode);
  File f(fd, p);
  if (fd < 0) f.error_ = errno;
  return f;
}

CopyResult copy_to_new(const std::filesystem::path& source, const std::filesystem::path& dest,
                       int* error) {
  const std::filesystem::path d = resolve_path(dest);
  struct stat st;
  if (::lstat(d.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) return CopyResult::exists;
    // A link (perhaps planted to make us write elsewhere) or another user's
    // file under our name is not ours to trust.
    if (S_ISDIR(st.st_mode) || ::unlink(d.c_str()) != 0)
      return fail(error, S_ISDIR(st.st_mode) ? EISDIR : errno), CopyResult::failed;
  }
  const std::filesystem::path temp = copy_to_temp(source, d, error);
  if (temp.empty()) return CopyResult::failed;
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, d.c_str(), RENAME_NOREPLACE) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    if (e == EEXIST) return CopyResult::exists;
    return fail(error, e), CopyResult::failed;
  }
  return CopyResult::copied;
}

bool move_to_new(const std::filesystem::path& from, const std::filesystem::path& to, int* error) {
  const std::filesystem::path t = resolve_path(to);
  if (::renameat2(AT_FDCWD, resolve_path(from).c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) != 0)
    return fail(error, errno);
  return true;
}

bool remove_entry(const std::filesystem::path& path, int* error) {
  const auto found = find_existing(path);
  if (!found) return true;
  if (::unlink(found->c_str()) == 0 || errno == ENOENT) return true;
  return fail(error, errno);
}

}  // namespace platform::os

/*
 * Creates, copies, moves and removes files by name through the helpers of paths.h and files.h,
 * each call resolving its paths first. copy_to_new checks what stands at dest and may clear it,
 * writes the bytes into a temporary file, then adopts that file without replacing anything.
 * Failures report their errno through an optional int pointer, via fail.
 */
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

// Only non-negative descriptors are closed, so holding AT_FDCWD, which is negative, closes
// nothing.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Returns false so that a caller can record the error and fail in one expression; error may be
// null.
bool fail(int* error, int e) {
  if (error) *error = e;
  return false;
}

// Copies the bytes and the times of `in` into `out`; 0 or the errno.
int copy_bytes(int in, int out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take fewer bytes than asked, so this loops until the whole chunk is out.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
  }
  struct stat st;
  if (::fstat(in, &st) != 0) return errno;
  // Times are set after all the bytes are written, because a later write would change the
  // modification time again.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return ::futimens(out, times) == 0 ? 0 : errno;
}

}  // namespace

File create_new_file(const std::filesystem::path& path, unsigned mode) {
  const std::filesystem::path p = resolve_path(path);
  const int fd = create_exclusive(p, mode);
  File f(fd, p);
  // errno is read only on failure, right after create_exclusive.
  if (fd < 0) f.error_ = errno;
  return f;
}

CopyResult copy_to_new(const std::filesystem::path& source, const std::filesystem::path& dest,
                       int* error) {
  const std::filesystem::path d = resolve_path(dest);
  struct stat st;
  if (::lstat(d.c_str(), &st) == 0) {
    // A regular file owned by this effective user counts as already there and is left untouched.
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) return CopyResult::exists;
    // A link (perhaps planted to make us write elsewhere) or another user's
    // file under our name is not ours to trust.
    if (S_ISDIR(st.st_mode) || !remove_entry(d, error))
      return (S_ISDIR(st.st_mode) ? fail(error, EISDIR) : false), CopyResult::failed;
  }
  Fd in(open_own_file(source, O_RDONLY));
  if (in.fd < 0) return fail(error, errno), CopyResult::failed;
  TemporaryFile temp(d);
  if (!temp.ok()) return fail(error, temp.error()), CopyResult::failed;
  if (const int e = copy_bytes(in.fd, temp.fd()); e != 0) return fail(error, e), CopyResult::failed;
  // With keep_existing the final rename fails with EEXIST if something appeared at dest meanwhile,
  // and that is reported as exists, not as a failure.
  const IoStatus moved = temp.adopt(d, {.keep_existing = true});
  if (moved.error == EEXIST) return CopyResult::exists;
  if (!moved.ok()) return fail(error, moved.error), CopyResult::failed;
  return CopyResult::copied;
}

bool move_to_new(const std::filesystem::path& from, const std::filesystem::path& to, int* error) {
  const std::filesystem::path t = resolve_path(to);
  const int err = rename_no_replace(AT_FDCWD, resolve_path(from).c_str(), AT_FDCWD, t.c_str());
  return err == 0 || fail(error, err);
}

bool remove_entry(const std::filesystem::path& path, int* error) {
  const auto found = find_existing(path);
  if (!found) return true;
  // Through its folder opened as every file in it is: never a file in a
  // folder a link leads to.
  const bool nested = found->has_parent_path() && found->parent_path() != found->root_path();
  Fd dir(nested ? open_folder(found->parent_path()) : AT_FDCWD);
  if (nested && dir.fd < 0) return fail(error, errno);
  const std::string leaf = nested ? found->filename().string() : found->string();
  // ENOENT counts as success, since the name is gone either way.
  if (::unlinkat(dir.fd, leaf.c_str(), 0) == 0 || errno == ENOENT) return true;
  return fail(error, errno);
}

}  // namespace platform::os

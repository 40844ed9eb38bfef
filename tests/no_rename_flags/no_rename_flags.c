/* A file system that takes no rename flags, as NFS, many FUSE file systems
 * and older ZFS are: renameat2 answers EINVAL to any flag and renames as
 * before without one. Linked into a test binary it stands in for the
 * system's; preloaded (LD_PRELOAD) into the program, the same.
 *
 * Two more refusals of such file systems, each while its variable is set:
 * PLANZOTI_NO_HARD_LINKS, hard links refused with EPERM (FUSE file systems
 * that take neither); PLANZOTI_NO_READ_ONLY_LOCKS, an exclusive flock on a
 * descriptor open for reading only refused with EBADF (the Linux NFS client,
 * which makes flock a byte-range lock). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

static void* next_of(const char* name) {
  return dlsym(RTLD_NEXT, name);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  typedef int (*Renameat2)(int, const char*, int, const char*, unsigned int);
  static Renameat2 next;
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  if (next == NULL) next = (Renameat2)next_of("renameat2");
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return next(from_dir, from, to_dir, to, flags);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  typedef int (*Linkat)(int, const char*, int, const char*, int);
  static Linkat next;
  if (getenv("PLANZOTI_NO_HARD_LINKS") != NULL) {
    errno = EPERM;
    return -1;
  }
  if (next == NULL) next = (Linkat)next_of("linkat");
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return next(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
  return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int flock(int fd, int operation) {
  typedef int (*Flock)(int, int);
  static Flock next;
  if (getenv("PLANZOTI_NO_READ_ONLY_LOCKS") != NULL && (operation & LOCK_EX) != 0) {
    const int mode = fcntl(fd, F_GETFL);
    if (mode >= 0 && (mode & O_ACCMODE) == O_RDONLY) {
      errno = EBADF;
      return -1;
    }
  }
  if (next == NULL) next = (Flock)next_of("flock");
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return next(fd, operation);
}

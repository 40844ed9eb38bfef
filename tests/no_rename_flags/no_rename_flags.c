/* A file system that takes no rename flags, as NFS, many FUSE file systems
 * and older ZFS are: renameat2 answers EINVAL to any flag and renames as
 * before without one. Linked into a test binary it stands in for the
 * system's; preloaded (LD_PRELOAD) into the program, the same. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  typedef int (*Renameat2)(int, const char*, int, const char*, unsigned int);
  static Renameat2 next;
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  if (next == NULL) next = (Renameat2)dlsym(RTLD_NEXT, "renameat2");
  if (next == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return next(from_dir, from, to_dir, to, flags);
}

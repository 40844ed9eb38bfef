// Shared pieces of the archive tests: a file's time set to a local date and
// time, as an archive entry records it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

namespace ziptest {

// Sets a file's access and modification times to a local date and time;
// false when the file's times cannot be set.
inline bool set_local_time(const std::filesystem::path& p, int y, int mo, int d, int h, int mi,
                           int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  const timespec times[2] = {{t, 0}, {t, 0}};
  return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
}

}  // namespace ziptest

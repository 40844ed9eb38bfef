// Processor time, of this process and of its finished children: the goals
// of some benchmarks are CPU time, which a busy machine does not stretch
// the way it stretches time on the clock.
#pragma once

#include <sys/resource.h>
#include <sys/time.h>

#include <ctime>
#include <functional>

namespace bench {

inline double cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline double children_cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  auto s = [](const timeval& v) {
    return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) / 1e6;
  };
  return s(u.ru_utime) + s(u.ru_stime);
}

// The processor time `step` takes, in milliseconds.
inline double cpu_ms_of(const std::function<void()>& step) {
  const double start = cpu_seconds();
  step();
  return (cpu_seconds() - start) * 1000;
}

}  // namespace bench

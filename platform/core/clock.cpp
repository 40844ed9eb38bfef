/*
 * SystemClock reads the real wall clock and the steady clock. ManualClock works out the time of
 * day from a start time plus the ticks advanced since then. clock() returns whatever g_clock
 * points at, and ScopedClock swaps that pointer for its own lifetime.
 */
#include "platform/core/clock.h"

#include <ctime>
#include <thread>

#include "platform/core/date.h"

namespace platform::core {
namespace {

SystemClock g_system_clock;
// Points at the system clock by default, so clock() works before any test installs another one.
Clock* g_clock = &g_system_clock;

}  // namespace

LocalTime SystemClock::now() {
  const auto t = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  // tm counts years from 1900 and months from 0, hence the +1900 and +1 below.
  localtime_r(&secs, &tm);
  // time_t holds whole seconds, so the milliseconds come separately from the time point.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
          static_cast<int>(ms)};
}

std::int64_t SystemClock::ticks_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SystemClock::sleep_ms(std::int64_t ms) {
  // A zero or negative wait returns at once.
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ManualClock::ManualClock(LocalTime start) : start_(start) {}

void ManualClock::set(LocalTime t) {
  start_ = t;
  // now() measures elapsed ticks from this point, so right after set it reports exactly t.
  start_ticks_ = ticks_;
}

LocalTime ManualClock::now() {
  // Example: with a start of 09:00:00.000 and 54,000,500 ticks, secs = 32400 + 54000 = 86400. That
  // makes days 1 and secs 0, so the result is the next day at 00:00:00.500.
  std::int64_t ms = ticks_ - start_ticks_ + start_.millisecond;
  std::int64_t secs = start_.hour * 3600 + start_.minute * 60 + start_.second + ms / 1000;
  const auto days = static_cast<int>(secs / 86400);
  secs %= 86400;
  Date d = Date::from_ymd(start_.year, start_.month, start_.day) + days;
  return {d.year(), d.month(), d.day(), static_cast<int>(secs / 3600),
          static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60), static_cast<int>(ms % 1000)};
}

Clock& clock() { return *g_clock; }

// Nested scopes restore in reverse order, each putting back the clock it found.
ScopedClock::ScopedClock(Clock& c) : previous_(g_clock) { g_clock = &c; }
ScopedClock::~ScopedClock() { g_clock = previous_; }

}  // namespace platform::core

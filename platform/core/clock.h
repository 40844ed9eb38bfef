// The program's one clock. Everything that reads the time of day or waits
// asks this clock, so tests install a manual one and timed waits run at once.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform::core {

struct LocalTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Local wall-clock time.
  virtual LocalTime now() = 0;
  // Milliseconds on a monotonic scale, for timeouts.
  virtual std::int64_t ticks_ms() = 0;
  // Waits; a manual clock only advances.
  virtual void sleep_ms(std::int64_t ms) = 0;
};

class SystemClock final : public Clock {
 public:
  LocalTime now() override;
  std::int64_t ticks_ms() override;
  void sleep_ms(std::int64_t ms) override;
};

// A clock that moves only when told to or when someone sleeps on it.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(LocalTime start = {2024, 1, 15, 9, 0, 0, 0});
  LocalTime now() override;
  std::int64_t ticks_ms() override { return ticks_; }
  void sleep_ms(std::int64_t ms) override { advance_ms(ms); }
  void advance_ms(std::int64_t ms) { ticks_ += ms > 0 ? ms : 0; }
  void set(LocalTime t);

 private:
  LocalTime start_;
  std::int64_t start_ticks_ = 0;
  std::int64_t ticks_ = 0;
};

// The clock in force (a SystemClock unless a test installed another).
Clock& clock();

// Installs a clock for the lifetime of this object, then puts the previous back.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace platform::core

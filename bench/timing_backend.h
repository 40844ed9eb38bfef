// The headless screen for the screen benchmarks, noting each moment the
// program comes back to wait for a key (the screen then stands drawn).
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

class TimingBackend final : public platform::console::Backend {
 public:
  platform::console::HeadlessBackend inner;
  std::vector<Clock::time_point> waits;

  void attach(platform::console::Screen& s) override { inner.attach(s); }
  void present(platform::console::Screen& s) override { inner.present(s); }
  void wait_input(platform::console::Screen& s, std::deque<platform::console::KeyEvent>& keys,
                  std::int64_t timeout_ms) override {
    if (timeout_ms != 0) waits.push_back(Clock::now());
    inner.wait_input(s, keys, timeout_ms);
  }
  void tone(const platform::console::Tone& t) override { inner.tone(t); }
  std::string clipboard() override { return {}; }
  void set_clipboard(std::string_view) override {}
  bool request_size(platform::console::Screen& s, int r, int c) override {
    return inner.request_size(s, r, c);
  }
};

}  // namespace bench

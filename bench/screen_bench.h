// Pieces of the screen benchmarks: a headless screen that notes when the
// program comes back for a key, and the engine walk they are measured
// beside.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "lib/db/records.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/dbf/workspace.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline void check(const platform::dbf::Status& s, const char* what) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, s.text().c_str());
    std::exit(1);
  }
}

inline double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The headless screen, noting when the program comes back for a key.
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

// Reads every field of `rows` records from the current one on.
inline void read_page(platform::dbf::WorkArea& a, int rows, int order) {
  for (int r = 0; r < rows && !a.eof(); ++r) {
    for (std::size_t f = 0; f < a.structure().size(); ++f) (void)a.get(static_cast<int>(f));
    if (r + 1 < rows) SKIPIN(1, order);
  }
}

struct Row {
  const char* name;
  double screen_ms;  // worst key of the step
  double engine_ms;
};

// One line: the screen's time, the engine's, their ratio, and a mark past
// 10 ms.
inline void report(const char* screen, const Row& r) {
  std::printf("%-24s %s %8.3f ms   engine %8.3f ms   ratio %7.1f%s\n", r.name, screen, r.screen_ms,
              r.engine_ms, r.engine_ms > 0 ? r.screen_ms / r.engine_ms : 0.0,
              r.screen_ms < 10.0 ? "" : "   (over 10 ms)");
}

}  // namespace bench

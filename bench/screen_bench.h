// What the screen benchmarks share besides their timing screen and the
// practice they build (practice.h): the headless run, and the engine walk
// they are measured beside.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/practice.h"
#include "bench/timing_backend.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "platform/console/console.h"
#include "platform/core/clock.h"
#include "platform/dbf/workspace.h"

namespace bench {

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
  print_ratio({r.name, screen, r.screen_ms, "engine", r.engine_ms, over_10_ms(r.screen_ms)},
              {.name_width = 24, .unit = "ms", .ratio_width = 7, .ratio_decimals = 1});
}

// The engine's side of a browse's keys, a page being `rows` records of the
// current area read in full in `order`: the first page (from the top, or
// the last page when `from_end`), the worst of `pages` pages each `step`
// records on, the last page, and the page a seek of `key` lands on.
struct PageTimes {
  double open = 0, page = 0, end = 0, seek = 0;
};
inline PageTimes engine_pages(platform::dbf::WorkArea& a, int order, int rows, bool from_end,
                              int step, int pages, const std::string& key) {
  const auto last_page = [&] {
    GOBOTTOM(order);
    SKIPIN(-(rows - 1), order);
    read_page(a, rows, order);
  };
  PageTimes t;
  t.open = time_of([&] {
    if (from_end) {
      last_page();
    } else {
      GOTOP(order);
      read_page(a, rows, order);
    }
  });
  if (from_end)
    GOBOTTOM(order);
  else
    GOTOP(order);
  for (int i = 0; i < pages; ++i)
    t.page = std::max(t.page, time_of([&] {
                        SKIPIN(step, order);
                        read_page(a, rows, order);
                      }));
  t.end = time_of(last_page);
  t.seek = time_of([&] {
    SEEKIN(key, order, true);
    read_page(a, rows, order);
  });
  return t;
}

// The rows of the four steps, the screen's times beside the engine's.
inline void report_pages(const char* screen, const Row (&rows)[4], const PageTimes& e) {
  const double engine[] = {e.open, e.page, e.end, e.seek};
  for (std::size_t i = 0; i < 4; ++i) report(screen, {rows[i].name, rows[i].screen_ms, engine[i]});
}

// A headless run of the program: the timing screen, a manual clock and a
// workspace in force.
struct ScreenRun {
  TimingBackend backend;
  platform::console::Console console{backend};
  platform::console::ScopedConsole scoped_console{console};
  platform::core::ManualClock manual;
  platform::core::ScopedClock scoped_clock{manual};
  platform::dbf::Workspace ws;
  db::ScopedWorkspace scoped_ws{ws};

  // Every table made in `dir` and filled by `fill` (make_tables, which
  // prints `what` and the time it took), then opened as the program opens
  // them; the run ends when they do not open.
  ScreenRun(const std::filesystem::path& dir, const std::string& what,
            const std::function<void(platform::dbf::Workspace&)>& fill) {
    make_tables(dir, what, fill);
    const auto start = Clock::now();
    if (!SETUP(false, false)) {
      std::fprintf(stderr, "the tables did not open\n");
      std::exit(1);
    }
    std::printf("tables opened and indexed in %.1f s\n", ms_between(start, Clock::now()) / 1000.0);
  }
  ~ScreenRun() { close_all_tables(); }
  ScreenRun(const ScreenRun&) = delete;
  ScreenRun& operator=(const ScreenRun&) = delete;

  // Whether the screen waited for a key at least `need` times; says so
  // when it did not.
  bool waited(std::size_t need) const {
    if (backend.waits.size() >= need) return true;
    std::fprintf(stderr, "the screen waited %zu times, %zu expected\n", backend.waits.size(), need);
    return false;
  }
  // The slowest of the keys between waits `first` and `last`.
  double worst(std::size_t first, std::size_t last) const {
    double ms = 0;
    for (std::size_t i = first; i < last && i + 1 < backend.waits.size(); ++i)
      ms = std::max(ms, ms_between(backend.waits[i], backend.waits[i + 1]));
    return ms;
  }
};

}  // namespace bench

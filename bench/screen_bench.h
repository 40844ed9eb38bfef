// What the screen benchmarks share besides their timing screen: the run's
// folder and tables, the headless run, and the engine walk they are
// measured beside.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/timing_backend.h"
#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/core/clock.h"
#include "platform/dbf/workspace.h"

namespace bench {

inline void check(const platform::dbf::Status& s, const char* what) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, s.text().c_str());
    std::exit(1);
  }
}

// Appends a record with the fields to the table open in the current area
// of `ws`, and commits it.
inline void append(platform::dbf::Workspace& ws,
                   std::initializer_list<std::pair<const char*, platform::core::Value>> fields) {
  platform::dbf::WorkArea& a = ws.current();
  check(a.append_blank(), "append");
  for (const auto& [name, value] : fields) check(a.put(name, value), name);
  check(a.commit(), "commit");
  check(a.unlock_all(), "unlock");
}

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

// The run's folder: `given`, else a new temporary one named after the
// benchmark; made the working folder, with the workstation BENCH.
inline std::filesystem::path run_folder(const char* given, const std::string& name) {
  const std::filesystem::path dir =
      given != nullptr
          ? std::filesystem::path(given)
          : std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  ::setenv("STAT_ID", "BENCH", 1);
  return dir;
}

// Every table of the catalogue, empty, in the folder; `fill` writes the
// benchmark's records through the workspace, which is then closed. The time
// it took is printed after `what`.
inline void make_tables(const std::filesystem::path& dir, const std::string& what,
                        const std::function<void(platform::dbf::Workspace&)>& fill) {
  const auto start = Clock::now();
  platform::dbf::Workspace ws;
  for (std::string name : DBFLIST()) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    check(ws.create_table((dir / name).string(), engine_structure(DBFMAKE(name))), "create");
  }
  fill(ws);
  check(ws.close_all(), "close");
  std::printf("%s written in %.1f s\n", what.c_str(), ms_between(start, Clock::now()) / 1000.0);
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

  // Opens the tables as the program does; false (after saying so) when
  // they did not open.
  bool open() {
    const auto start = Clock::now();
    if (!SETUP(false, false)) {
      std::fprintf(stderr, "the tables did not open\n");
      return false;
    }
    std::printf("tables opened and indexed in %.1f s\n", ms_between(start, Clock::now()) / 1000.0);
    return true;
  }
  // The slowest of the keys between waits `first` and `last`.
  double worst(std::size_t first, std::size_t last) const {
    double ms = 0;
    for (std::size_t i = first; i < last && i + 1 < backend.waits.size(); ++i)
      ms = std::max(ms, ms_between(backend.waits[i], backend.waits[i + 1]));
    return ms;
  }
};

// The time `step` takes.
inline double time_of(const std::function<void()>& step) {
  const auto start = Clock::now();
  step();
  return ms_between(start, Clock::now());
}

}  // namespace bench

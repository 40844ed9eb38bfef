// The patient registry on a large patient table, headless: opening it,
// paging down, going to the end and a search by surname, each key timed
// from its arrival to the next wait for a key (the screen redrawn), beside
// the same walk done directly on the engine (positioning and reading every
// field of the rows a page shows).
//
//   cli_tab_bench [patients] [pages] [folder]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/timing_backend.h"
#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/tb/memo_tables.h"
#include "patients/cli_tab.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/core/clock.h"
#include "platform/dbf/workspace.h"

using platform::core::Date;
using platform::core::Number;
namespace con = platform::console;
namespace key = platform::console::key;
namespace pd = platform::dbf;
using bench::Clock;
using bench::ms_between;
using bench::TimingBackend;

namespace {

void check(const pd::Status& s, const char* what) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, s.text().c_str());
    std::exit(1);
  }
}

std::string surname(std::mt19937& rng) {
  static const char* const kParts[] = {"RO",  "SSI", "BIAN", "CHI", "VER", "DI", "NE", "RI",
                                       "GAL", "LO",  "CO",   "STA", "MAR", "TI", "LU", "CA"};
  std::string s;
  for (int i = 0, n = 2 + static_cast<int>(rng() % 3); i < n; ++i) s += kParts[rng() % 16];
  return s;
}

void fill_patients(const std::filesystem::path& dir, int count) {
  pd::Workspace ws;
  for (std::string name : DBFLIST()) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    check(ws.create_table((dir / name).string(), engine_structure(DBFMAKE(name))), "create");
  }
  check(ws.use((dir / "ccli.dbf").string(), "CCLI"), "use");
  pd::WorkArea& a = ws.current();
  std::mt19937 rng(24);
  for (int i = 1; i <= count; ++i) {
    check(a.append_blank(), "append");
    check(a.put("CRIF", Number{static_cast<double>(i), 6, 0}), "put");
    check(a.put("COGNOME", surname(rng)), "put");
    check(a.put("NOME", surname(rng)), "put");
    check(a.put("TELEFONO", "06 " + std::to_string(rng() % 10000000)), "put");
    check(a.put("DATA", Date::from_ymd(2000 + static_cast<int>(i % 24), 1 + i % 12, 1 + i % 28)),
          "put");
    check(a.commit(), "commit");
  }
  check(a.unlock_all(), "unlock");
  check(ws.close_all(), "close");
}

// Reads every field of `rows` records from the current one on.
void read_page(pd::WorkArea& a, int rows, int order) {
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

void report(const Row& r) {
  std::printf("%-24s registry %8.3f ms   engine %8.3f ms   ratio %7.1f%s\n", r.name, r.screen_ms,
              r.engine_ms, r.engine_ms > 0 ? r.screen_ms / r.engine_ms : 0.0,
              r.screen_ms < 10.0 ? "" : "   (over 10 ms)");
}

}  // namespace

int main(int argc, char** argv) {
  const int patients = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int pages = argc > 2 ? std::atoi(argv[2]) : 20;
  const std::filesystem::path dir = argc > 3 ? std::filesystem::path(argv[3])
                                             : std::filesystem::temp_directory_path() /
                                                   ("cli_tab_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  ::setenv("STAT_ID", "BENCH", 1);

  const auto t_fill = Clock::now();
  fill_patients(dir, patients);
  std::printf("%d patients written in %.1f s\n", patients,
              ms_between(t_fill, Clock::now()) / 1000.0);

  TimingBackend backend;
  con::Console console(backend);
  con::ScopedConsole scoped_console(console);
  platform::core::ManualClock manual;
  platform::core::ScopedClock scoped_clock(manual);
  pd::Workspace ws;
  db::ScopedWorkspace scoped_ws(ws);
  install_memo_tables();
  const auto t_setup = Clock::now();
  if (!SETUP(false, false)) {
    std::fprintf(stderr, "the tables did not open\n");
    return 1;
  }
  std::printf("tables opened and indexed in %.1f s\n", ms_between(t_setup, Clock::now()) / 1000.0);

  // The keys: pages down, the end, F4 by surname "LU", then F10.
  con::Script& script = backend.inner.script();
  for (int i = 0; i < pages; ++i) script.key(key::PgDn);
  script.key(key::CtrlPgDn).key(key::F4).key(key::Enter).type("LU").key(key::Enter).key(key::F10);
  const auto start = Clock::now();
  CLI_TAB();
  const std::vector<Clock::time_point>& w = backend.waits;
  {
    pd::WorkArea& ccli = *ws.find("CCLI");
    auto count = ccli.reccount();
    auto name = ccli.get("COGNOME");
    std::printf("CCLI holds %u records; the search left %s current\n",
                count.ok() ? count.value() : 0u,
                name.ok() ? name.value().as_text().c_str() : "nothing");
  }
  // waits: [0] open, [1..pages] after each PgDn, then the end, the menu, the
  // box, two letters, the search.
  const std::size_t need = static_cast<std::size_t>(pages) + 7;
  if (w.size() < need) {
    std::fprintf(stderr, "the registry waited %zu times, %zu expected\n", w.size(), need);
    return 1;
  }
  double paging = 0;
  for (int i = 1; i <= pages; ++i)
    paging = std::max(
        paging, ms_between(w[static_cast<std::size_t>(i) - 1], w[static_cast<std::size_t>(i)]));
  const std::size_t end_at = static_cast<std::size_t>(pages) + 1;
  const Row screen_rows[] = {{"open", ms_between(start, w[0]), 0},
                             {"page down (worst)", paging, 0},
                             {"end", ms_between(w[end_at - 1], w[end_at]), 0},
                             {"F4 search", ms_between(w[end_at + 4], w[end_at + 5]), 0}};

  // The same walk on the engine: a page is the rows the browse shows.
  const int rows = 5;
  pd::WorkArea& a = *ws.find("CCLI");
  ws.select("CCLI");
  auto time = [](auto&& step) {
    const auto t = Clock::now();
    step();
    return ms_between(t, Clock::now());
  };
  const double e_open = time([&] {
    GOTOP(1);
    read_page(a, rows, 1);
  });
  double e_page = 0;
  GOTOP(1);
  for (int i = 0; i < pages; ++i)
    e_page = std::max(e_page, time([&] {
                        SKIPIN(rows, 1);
                        read_page(a, rows, 1);
                      }));
  const double e_end = time([&] {
    GOBOTTOM(1);
    SKIPIN(-(rows - 1), 1);
    read_page(a, rows, 1);
  });
  const double e_seek = time([&] {
    SEEKIN(std::string("LU        "), 1, true);
    read_page(a, rows, 1);
  });
  const double engine[] = {e_open, e_page, e_end, e_seek};
  for (std::size_t i = 0; i < std::size(screen_rows); ++i)
    report({screen_rows[i].name, screen_rows[i].screen_ms, engine[i]});

  close_all_tables();
  if (argc <= 3) std::filesystem::remove_all(dir);
  return 0;
}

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

#include "bench/screen_bench.h"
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

using namespace bench::names;

namespace {

std::string surname(std::mt19937& rng) {
  static const char* const kParts[] = {"RO",  "SSI", "BIAN", "CHI", "VER", "DI", "NE", "RI",
                                       "GAL", "LO",  "CO",   "STA", "MAR", "TI", "LU", "CA"};
  std::string s;
  for (int i = 0, n = 2 + static_cast<int>(rng() % 3); i < n; ++i) s += kParts[rng() % 16];
  return s;
}

void fill_patients(pd::Workspace& ws, const std::filesystem::path& dir, int count) {
  std::mt19937 rng(24);
  bench::write_rows(ws, dir, "ccli.dbf", count, [&](pd::WorkArea& a, long i) {
    put(a, "CRIF", Number{static_cast<double>(i), 6, 0});
    put(a, "COGNOME", surname(rng));
    put(a, "NOME", surname(rng));
    put(a, "TELEFONO", "06 " + std::to_string(rng() % 10000000));
    put(a, "DATA", Date::from_ymd(2000 + static_cast<int>(i % 24), 1 + i % 12, 1 + i % 28));
  });
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 2, "cli_tab_bench");
  const int patients = args.count(1, 50000);
  const int pages = args.count(2, 20);
  install_memo_tables();

  bench::ScreenRun run(args.dir(), std::to_string(patients) + " patients",
                       [&](pd::Workspace& ws) { fill_patients(ws, args.dir(), patients); });

  // The keys: pages down, the end, F4 by surname "LU", then F10.
  con::Script& script = run.backend.inner.script();
  for (int i = 0; i < pages; ++i) script.key(key::PgDn);
  script.key(key::CtrlPgDn).key(key::F4).key(key::Enter).type("LU").key(key::Enter).key(key::F10);
  const auto start = Clock::now();
  CLI_TAB();
  const std::vector<Clock::time_point>& w = run.backend.waits;
  {
    pd::WorkArea& ccli = *run.ws.find("CCLI");
    auto count = ccli.reccount();
    auto name = ccli.get("COGNOME");
    std::printf("CCLI holds %u records; the search left %s current\n",
                count.ok() ? count.value() : 0u,
                name.ok() ? name.value().as_text().c_str() : "nothing");
  }
  // waits: [0] open, [1..pages] after each PgDn, then the end, the menu, the
  // box, two letters, the search.
  const std::size_t need = static_cast<std::size_t>(pages) + 7;
  if (!run.waited(need)) return 1;
  const std::size_t end_at = static_cast<std::size_t>(pages) + 1;
  const bench::Row screen_rows[] = {
      {"open", ms_between(start, w[0]), 0},
      {"page down (worst)", run.worst(0, static_cast<std::size_t>(pages)), 0},
      {"end", ms_between(w[end_at - 1], w[end_at]), 0},
      {"F4 search", ms_between(w[end_at + 4], w[end_at + 5]), 0}};

  // The same walk on the engine: a page is the rows the browse shows.
  run.ws.select("CCLI");
  bench::report_pages(
      "registry", screen_rows,
      bench::engine_pages(*run.ws.find("CCLI"), 1, 5, false, 5, pages, "LU        "));

  return 0;
}

// The cash-book movements screen on ten years of movements, headless:
// opening it, paging up, going to the end and a search by date, each key
// timed from its arrival to the next wait for a key (the rows and the panel
// redrawn), beside the same walk done directly on the engine (positioning
// and reading every field of the rows a page shows).
//
//   movi_tab_bench [movements] [pages] [folder]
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

#include "bench/cash_codes.h"
#include "bench/screen_bench.h"
#include "cashbook/movi_tab.h"
#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/core/clock.h"
#include "platform/dbf/workspace.h"

using namespace bench::names;

namespace {

void fill(pd::Workspace& ws, const std::filesystem::path& dir, int count) {
  bench::fill_cash_codes(ws, dir);
  std::mt19937 rng(24);
  const Date first = Date::from_key("20150101");
  bench::write_rows(ws, dir, "movi.dbf", count, [&](pd::WorkArea& a, long i) {
    const Date day = first + static_cast<int>(i * 3650 / count);
    put(a, "DATA", day);
    put(a, "CRIF", Number{static_cast<double>(1 + rng() % 40), 6, 0});
    put(a, "IMPORTO", Number{static_cast<double>(rng() % 100000) / 100, 12, 2});
    put(a, "DESCRIZION", "MOVIMENTO " + std::to_string(i));
    const int year = day.year() % 100;
    const std::string n = std::to_string(1 + i % 9999);
    put(a, "PROTOCOLLO",
        std::string(4 - n.size(), '0') + n + "/" + (year < 10 ? "0" : "") + std::to_string(year));
    put(a, "DATA_INS", day);
    if (i % 3 == 0) put(a, "DATA_EST", day + 40);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 2, "movi_tab_bench");
  const int movements = args.count(1, 100000);
  const int pages = args.count(2, 20);

  bench::ScreenRun run(args.dir(), std::to_string(movements) + " movements",
                       [&](pd::Workspace& ws) { fill(ws, args.dir(), movements); });

  // The keys: pages up from the newest movement, the end, F4 in order 1 on
  // a date, then F10.
  con::Script& script = run.backend.inner.script();
  for (int i = 0; i < pages; ++i) script.key(key::PgUp);
  script.key(key::CtrlPgDn)
      .key(key::F4)
      .key(key::Enter)
      .type("15062020")
      .key(key::F10)
      .key(key::F10);
  const auto start = Clock::now();
  MOVI_TAB();
  const std::vector<Clock::time_point>& w = run.backend.waits;
  pd::WorkArea& a = *run.ws.find("MOVI");
  {
    auto data = a.get("DATA");
    std::printf("the search left %s current\n",
                data.ok() ? data.value().as_date().key().c_str() : "nothing");
  }
  // waits: [0] open, [1..pages] after each PgUp, then the end, the menu,
  // the form, the typed date, the search.
  const std::size_t need = static_cast<std::size_t>(pages) + 5;
  if (!run.waited(need)) return 1;
  const std::size_t end_at = static_cast<std::size_t>(pages) + 1;
  const bench::Row screen_rows[] = {{"open", ms_between(start, w[0]), 0},
                                    {"page up (worst)", run.worst(0, end_at - 1), 0},
                                    {"end", ms_between(w[end_at - 1], w[end_at]), 0},
                                    {"F4 search", ms_between(w[w.size() - 2], w.back()), 0}};

  // The same walk on the engine: a page is the rows the browse shows.
  const int rows = 7;
  run.ws.select("MOVI");
  bench::report_pages("movements", screen_rows,
                      bench::engine_pages(a, 1, rows, true, -2 * rows, pages, "20200615"));

  return 0;
}

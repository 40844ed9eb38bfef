// The daily table and the bank and cash balance check on ten years of
// movements (100,000), headless. The daily table: each page up timed from
// its key to the next wait for a key (every row's day scanned five times
// for its income, expense and count), which should stay within 10 ms,
// beside the same scans done on the engine. The balance check of one year:
// at most about twice the engine's walk of that year's movements reading
// the fields it reads.
//
//   cost_tab_bench [movements] [pages] [folder]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/cash_codes.h"
#include "bench/screen_bench.h"
#include "cashbook/cost_tab.h"
#include "cashbook/flt.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "platform/dbf/workspace.h"

using namespace bench::names;

namespace {

constexpr int kYear = 2020;
constexpr int kDays = 3650;

// Ten years of movements from 2015 and a row of the daily table for each day.
void fill(pd::Workspace& ws, const std::filesystem::path& dir, int count) {
  bench::fill_cash_codes(ws, dir);
  const Date first = Date::from_key("20150101");
  std::mt19937 rng(46);
  bench::write_rows(ws, dir, "movi.dbf", count, [&](pd::WorkArea& a, long i) {
    const Date day = first + static_cast<int>(i * kDays / count);
    put(a, "DATA", day);
    put(a, "CRIF", Number{static_cast<double>(1 + rng() % 40), 6, 0});
    put(a, "IMPORTO", Number{static_cast<double>(rng() % 100000) / 100, 12, 2});
    put(a, "DESCRIZION", "MOVIMENTO " + std::to_string(i));
    put(a, "DATA_INS", day);
    if (i % 2 == 0) put(a, "DATA_PAG", day + 10);
    if (i % 3 == 0) put(a, "DATA_EST", day + 40);
  });
  bench::write_rows(ws, dir, "costi.dbf", kDays + 1, [&](pd::WorkArea& c, long row) {
    const int d = static_cast<int>(row - 1);
    put(c, "DATA", first + d);
    put(c, "RIF", Number{static_cast<double>(row), 6, 0});
    put(c, "ORE_1", Number{static_cast<double>(d % 9), 3, 0});
    put(c, "ORE_2", Number{static_cast<double>(d % 11), 3, 0});
    put(c, "DATA_INS", first + d);
  });
}

// The engine's scans of one day as the daily table's computed columns do
// them: four sums reading the category and its type, and a count.
long day_scans(pd::Workspace& ws, const Date& day) {
  pd::WorkArea& movi = *ws.find("MOVI");
  pd::WorkArea& cate = *ws.find("CATE");
  pd::WorkArea& tipi = *ws.find("TIPI");
  check(movi.set_order(1), "order");
  check(cate.set_order(1), "order");
  check(tipi.set_order(1), "order");
  long n = 0;
  for (int scan = 0; scan < 5; ++scan) {
    for (auto s = movi.seek(Value(day.key())); s.ok() && movi.found() && !movi.eof();
         s = movi.skip(1)) {
      if (movi.get("DATA").value().as_date() != day) break;
      if (scan < 4) {
        (void)cate.seek(movi.get("CRIF").value());
        (void)tipi.seek(cate.get("TRIF").value());
        (void)tipi.get("SEGNO");
        (void)tipi.get("FLGIMPO");
        (void)movi.get("IMPORTO");
      }
      ++n;
    }
  }
  return n;
}

// The engine's walk of the year's movements by date, reading the fields
// the balance check reads.
long year_walk(pd::WorkArea& a) {
  check(a.set_order(1), "order");
  const std::string last = Date::from_ymd(kYear, 12, 31).key();
  long n = 0;
  for (auto s = a.seek(Date::from_ymd(kYear, 1, 1).key(), true); s.ok() && !a.eof();
       s = a.skip(1)) {
    if (a.get("DATA").value().as_date().key() > last) break;
    (void)a.get("CRIF");
    (void)a.get("IMPORTO");
    ++n;
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 2, "cost_tab_bench");
  const int movements = args.count(1, 100000);
  const int pages = args.count(2, 20);
  bench::ScreenRun run(args.dir(), std::to_string(movements) + " movements",
                       [&](pd::Workspace& ws) { fill(ws, args.dir(), movements); });

  // The daily table opens on today (15-01-2024) and pages up.
  con::Script& script = run.backend.inner.script();
  for (int i = 0; i < pages; ++i) script.key(key::PgUp);
  script.key(key::Esc);
  const auto start = bench::Clock::now();
  (void)COST_TAB();
  const std::vector<bench::Clock::time_point>& w = run.backend.waits;
  if (w.size() < static_cast<std::size_t>(pages) + 1) {
    std::fprintf(stderr, "the table waited %zu times\n", w.size());
    return 1;
  }
  const double open = ms_between(start, w[0]);
  const double page = run.worst(0, static_cast<std::size_t>(pages));

  // The engine: the rows of one page, five scans a day.
  const int rows = 14;
  const Date today = Date::from_ymd(2024, 1, 15);
  double e_page = 0;
  long scanned = 0;
  for (int p = 1; p <= pages; ++p)
    e_page = std::max(e_page, bench::time_of([&] {
                        for (int r = 0; r < rows; ++r)
                          scanned += day_scans(run.ws, today + -(p * rows + r));
                      }));
  bench::report("daily table", {"open", open, 0});
  bench::report("daily table", {"page up (worst)", page, e_page});

  // The balance check of one year, best of five, beside the bare walk.
  ReportFilter& f = cashbook::run_report_filter();
  f.dalla_data = Date::from_ymd(kYear, 1, 1);
  f.alla_data = Date::from_ymd(kYear, 12, 31);
  long walked = 0;
  double bare = 1e12, check_ms = 1e12;
  for (int i = 0; i < 5; ++i) {
    bare = std::min(bare, bench::time_of([&] { walked = year_walk(*run.ws.find("MOVI")); }));
    run.ws.select("MOVI");
    // The filter as it stands, the document date, the pause.
    script.key(key::F10).key(key::Enter).key(key::Enter);
    check_ms = std::min(check_ms, bench::time_of([] { MOVI_CHK(); }));
  }
  std::printf("%ld movements of %d\n", walked, kYear);
  bench::print_ratio({"movi_chk (one year)", "check", check_ms, "walk", bare},
                     {.name_width = 24, .unit = "ms"});

  return page <= 10.0 && check_ms <= 2 * bare ? 0 : 1;
}

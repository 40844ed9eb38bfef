// The movement print against the engine's own walk of the same rows: one
// year out of ten years of movements (100,000), printed by document date to
// a file, should take at most about twice a walk of that year's movements
// in the same order reading the same fields.
//
//   movi_prt_bench [movements] [folder]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/cash_codes.h"
#include "bench/screen_bench.h"
#include "cashbook/flt.h"
#include "cashbook/movi_prt.h"
#include "lib/db/db.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "platform/dbf/workspace.h"
#include "print/job.h"
#include "settings/screen.h"

using namespace bench::names;

namespace {

constexpr int kYear = 2020;

// Ten years of movements over the shared types and categories.
void fill(pd::Workspace& ws, const std::filesystem::path& dir, long count) {
  bench::fill_cash_codes(ws, dir);
  bench::write_rows(ws, dir, "movi.dbf", count, [](pd::WorkArea& a, long row) {
    const long i = row - 1;
    const Date day = Date::from_ymd(2015 + static_cast<int>(i % 10), 1 + static_cast<int>(i % 12),
                                    1 + static_cast<int>(i % 28));
    put(a, "DATA", day);
    put(a, "CRIF", Number{static_cast<double>(1 + i % 40), 6, 0});
    put(a, "DESCRIZION", "MOVIMENTO " + std::to_string(i));
    put(a, "ESTREMI", "FT " + std::to_string(i));
    put(a, "IMPORTO", Number{static_cast<double>(10 + i % 1000), 12, 2});
    put(a, "IVA", Number{static_cast<double>(i % 100), 12, 2});
  });
}

// The engine's walk of the year's movements by document date, reading the
// fields the print reads; the number of movements.
long walk(pd::WorkArea& a) {
  const char* names[] = {"DATA", "CRIF",   "DESCRIZION", "ESTREMI", "PERC_NOND",
                         "IVA",  "NONIVA", "IMPORTO",    "RA"};
  int fields[9];
  for (int i = 0; i < 9; ++i) fields[i] = a.field_index(names[i]);
  check(a.set_order(1), "order");
  const std::string last = Date::from_ymd(kYear, 12, 31).key();
  long n = 0;
  for (auto s = a.seek(Date::from_ymd(kYear, 1, 1).key(), true); s.ok() && !a.eof();
       s = a.skip(1)) {
    if (a.get(fields[0]).value().as_date().key() > last) break;
    for (int f = 1; f < 9; ++f) (void)a.get(fields[f]);
    ++n;
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 1, "movi_prt_bench");
  const long movements = args.count(1, 100000);
  bench::ScreenRun run(args.dir(), std::to_string(movements) + " movements",
                       [&](pd::Workspace& ws) { fill(ws, args.dir(), movements); });

  ReportFilter& f = cashbook::run_report_filter();
  f.dalla_data = Date::from_ymd(kYear, 1, 1);
  f.alla_data = Date::from_ymd(kYear, 12, 31);
  SETDEV("OUT");
  // The best of five runs of each, taken in turns.
  long walked = 0;
  double bare = 1e9, print = 1e9;
  for (int i = 0; i < 5; ++i) {
    bare = std::min(bare, bench::time_of([&] { walked = walk(*run.ws.find("MOVI")); }));
    run.backend.inner.script().key('T').key('O').key(key::F10).key('D');
    print = std::min(print, bench::time_of([] { MOVI_PRT(); }));
  }
  std::printf("%ld movements of %d, a print file of %ju bytes\n", walked, kYear,
              static_cast<std::uintmax_t>(std::filesystem::file_size(print::stream_path())));
  bench::print_ratio({"movi_prt (one year)", "print", print, "walk", bare},
                     {.name_width = 24, .unit = "ms"});
  return print <= 2 * bare ? 0 : 1;
}

// The movement print against its peer, the engine's own walk of the same
// rows writing as many bytes: one year out of ten years of movements
// (100,000), printed by document date to a file, should take at most 1.3
// times a walk of that year's movements in the same order reading the same
// fields and writing a line for each, up to the print's size.
//
//   movi_prt_bench [movements] [folder]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/cash_codes.h"
#include "bench/cpu_clock.h"
#include "bench/print_peer.h"
#include "bench/rounds.h"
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
// fields the print reads and writing a line for each to `out`; the number of
// movements.
long walk(pd::WorkArea& a, bench::PrintPeer& out) {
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
    out.row();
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
  const auto print = [&] {
    run.backend.inner.script().key('T').key('O').key(key::F10).key('D');
    return bench::cpu_ms_of([] { MOVI_PRT(); });
  };
  (void)print();
  long walked = 0;
  const std::uintmax_t bytes = std::filesystem::file_size(print::stream_path());
  const auto peer = [&] {
    return bench::cpu_ms_of([&] {
      bench::PrintPeer out(args.dir() / "peer.prn", bytes);
      walked = walk(*run.ws.find("MOVI"), out);
      out.finish();
    });
  };
  // Seven rounds of the walk and the print back to back, in processor time:
  // the machine may be shared, and the fastest run of either side is luck.
  // The row is the round at the middle by the print's ratio to its walk.
  std::vector<bench::Round> rounds;
  for (int i = 0; i < 7; ++i) {
    const double bare = peer();
    rounds.push_back({print(), bare});
  }
  const bench::Round middle = bench::middle_round(rounds);
  const double bare = middle.peer, printed = middle.job;
  std::printf("%ld movements of %d, a print file of %ju bytes\n", walked, kYear,
              static_cast<std::uintmax_t>(bytes));
  bench::print_ratio({"movi_prt (one year)", "print", printed, "walk and write", bare,
                      "   (CPU, goal 1.30)"},
                     {.name_width = 24, .unit = "ms"});
  return printed <= 1.3 * bare ? 0 : 1;
}

// The dental chart of a full quote (272 items among many quotes) drawn by
// the chart editor, against the engine's own seek and walk of the same
// items: drawing should cost a small multiple of the bare walk, one seek and
// one pass, never a seek per cell.
//
//   chart_bench [quotes] [draws] [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/practice.h"
#include "lib/db/db.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/core/value.h"
#include "quotes/prev.h"

using namespace bench::names;

namespace {}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 2, "chart_bench");
  const long quotes = args.count(1, 200);
  const long draws = args.count(2, 200);
  bench::HeadlessRun run;

  // Every quote full, the quotes interleaved as workstations add them.
  platform::dbf::WorkArea& cint = bench::area("CINT");
  for (long rif = 1; rif <= quotes; ++rif) {
    bench::check(cint.append_blank().ok() &&
                     cint.put("RIF", Value(Number{double(rif), 6, 0})).ok() &&
                     cint.put("CRIF", Value(Number{1, 6, 0})).ok(),
                 "add a quote");
  }
  bench::check(cint.commit().ok() && cint.unlock_all().ok(), "commit the quotes");
  platform::dbf::WorkArea& cdat = bench::area("CDAT");
  for (long slot = 1; slot <= 272; ++slot) {
    for (long rif = 1; rif <= quotes; ++rif) {
      bench::check(cdat.append_blank().ok() &&
                       cdat.put("RIF", Value(Number{double(rif), 6, 0})).ok() &&
                       cdat.put("IDX", Value(Number{double(slot), 3, 0})).ok() &&
                       cdat.put("COD_TAR", Value("A01")).ok() && cdat.put("STATO", Value("N")).ok(),
                   "add an item");
    }
  }
  bench::check(cdat.commit().ok() && cdat.unlock_all().ok(), "commit the items");

  const long rif = quotes / 2 + 1;
  const std::string key = Number{double(rif), 6, 0}.str();
  bench::check(cdat.set_order(1).ok(), "set the order");
  const int f_code = cdat.field_index("COD_TAR");
  const int f_state = cdat.field_index("STATO");
  const int f_rif = cdat.field_index("RIF");
  long walked = 0;
  auto t = bench::Clock::now();
  for (long i = 0; i < draws; ++i) {
    bench::check(cdat.seek(Value(key), true).ok(), "seek");
    while (!cdat.eof() && static_cast<long>(cdat.get(f_rif).value().as_double()) == rif) {
      walked += cdat.get(f_code).ok() && cdat.get(f_state).ok();
      bench::check(cdat.skip(1).ok(), "skip");
    }
  }
  const double bare = bench::seconds_since(t);

  quotes::ChartSession& s = quotes::chart_session();
  s.rif = rif;
  s.crif = 1;
  s.holds_quote = true;
  db::workspace().select(std::string_view("CINT"));
  t = bench::Clock::now();
  for (long i = 0; i < draws; ++i) DISPALLDATI();
  const double drawn = bench::seconds_since(t);
  for (auto it = s.drawn.rbegin(); it != s.drawn.rend(); ++it) WINCLOSE(*it);

  std::printf("%ld items walked\n", walked);
  bench::print_ratio({"full chart x draws", "draw", drawn, "bare walk", bare});
  return drawn <= 10 * bare ? 0 : 1;
}

// The percentage breakdowns against the engine's own walk of the same rows:
// PERCENT and SUBPERC over 200,000 movements, 50 types and 400 categories
// should each take at most about twice a walk of every movement by
// category, in processor time: the tone the breakdown by category sounds
// is no work.
//
//   percent_bench [movements] [folder]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "bench/cpu_clock.h"
#include "bench/practice.h"
#include "cashreports/percent.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"

using namespace bench::names;

namespace {

// Ten years of movements over 400 categories of 50 types.
void fill(long movements) {
  for (long t = 1; t <= 50; ++t)
    bench::append("TIPI", {{"TRIF", Number{double(t), 6, 0}},
                           {"DESC", "TIPO " + std::to_string(t)},
                           {"SEGNO", t % 2 ? "E" : "U"},
                           {"FLGIMPO", t % 5 ? "S" : "N"}});
  for (long c = 1; c <= 400; ++c)
    bench::append("CATE", {{"CRIF", Number{double(c), 6, 0}},
                           {"DESC", "CATEGORIA " + std::to_string(c)},
                           {"TRIF", Number{double(1 + c % 50), 3, 0}}});
  for (long i = 0; i < movements; ++i) {
    const Date paid = Date::from_ymd(2015 + static_cast<int>(i % 10), 1 + static_cast<int>(i % 12),
                                     1 + static_cast<int>(i % 28));
    bench::append("MOVI", {{"DATA", paid},
                           {"DATA_PAG", paid},
                           {"CRIF", Number{double(1 + i % 400), 6, 0}},
                           {"IMPORTO", Number{double(10 + i % 1000), 12, 2}}});
  }
}

// The engine's walk of every movement in category order, reading the
// fields the breakdowns read.
double walk() {
  platform::dbf::WorkArea& a = bench::area("MOVI");
  db::workspace().select("MOVI");
  const int data_pag = a.field_index("DATA_PAG");
  const int crif = a.field_index("CRIF");
  const int importo = a.field_index("IMPORTO");
  (void)a.set_order(2);
  const double t = bench::cpu_seconds();
  long n = 0;
  double sum = 0;
  for (auto s = a.go_top(); s.ok() && !a.eof(); s = a.skip(1)) {
    if (a.get(data_pag).value().as_date().year() == 2024 && a.get(crif).value().as_double() > 0)
      sum += a.get(importo).value().as_double();
    ++n;
  }
  const double secs = bench::cpu_seconds() - t;
  std::printf("  walked %ld movements (2024: %.2f)\n", n, sum);
  return secs;
}

double timed(bool (*breakdown)(std::optional<int>), platform::console::HeadlessBackend& backend) {
  backend.script().key(platform::console::key::Esc);
  const double t = bench::cpu_seconds();
  breakdown(2024);
  return bench::cpu_seconds() - t;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 1, "percent_bench");
  const long movements = args.count(1, 200000);
  bench::HeadlessRun run;
  platform::console::HeadlessBackend& backend = run.backend;
  fill(movements);

  // The best of three runs of each, taken in turns, under a load that
  // comes and goes.
  double bare = 1e9, types = 1e9, categories = 1e9;
  for (int i = 0; i < 3; ++i) {
    bare = std::min(bare, walk());
    types = std::min(types, timed(PERCENT, backend));
    categories = std::min(categories, timed(SUBPERC, backend));
  }
  bench::print_ratio({"percent (types)", "breakdown", types, "walk", bare, "   (CPU, goal 2.0)"});
  bench::print_ratio(
      {"subperc (categories)", "breakdown", categories, "walk", bare, "   (CPU, goal 2.0)"});
  return types <= 2 * bare && categories <= 2 * bare ? 0 : 1;
}

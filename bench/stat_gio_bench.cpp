// The monthly control statistics over all years against the engine's own
// walk of the same rows with their lookups: STAT_GIO over 200,000 movements
// and 3,650 days of hours should take at most about twice a walk of every
// movement in date order with its category and type, and of every day.
//
//   stat_gio_bench [movements] [folder]
#include <cstdio>
#include <string>

#include "bench/screen_bench.h"
#include "cashbook/codes.h"
#include "cashreports/stat_gio.h"
#include "lib/db/db.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "platform/dbf/workspace.h"

using namespace bench::names;

namespace {

using bench::append;

Value n(double v, int width, int decimals = 0) {
  return bench::num(v, width, decimals);
}

// Ten years of movements over 60 categories of six types of every sign,
// a day of hours for each day of those years, three brackets a year.
void fill(pd::Workspace& ws, const std::filesystem::path& dir, long movements) {
  const char* signs[] = {"E", "U", "E", "U", "P", "S"};
  const char* taxed[] = {"S", "S", "N", "N", "S", "S"};
  check(ws.use((dir / "tipi.dbf").string(), "TIPI"), "use");
  for (long t = 1; t <= 6; ++t)
    append(ws, {{"TRIF", n(t, 6)},
                {"SEGNO", signs[t - 1]},
                {"FLGIMPO", taxed[t - 1]},
                {"FLGCOSTO1", t == 2 ? "S" : "N"},
                {"FLGCOSTO2", t == 4 ? "S" : "N"}});
  check(ws.use((dir / "cate.dbf").string(), "CATE"), "use");
  for (long c = 1; c <= 60; ++c)
    append(ws, {{"CRIF", n(c, 6)}, {"TRIF", n(1 + c % 6, 3)}, {"FLG_CB", c % 2 ? "B" : "C"}});
  check(ws.use((dir / "irpef.dbf").string(), "IRPEF"), "use");
  for (int y = 2015; y <= 2024; ++y) {
    append(ws, {{"ANNO", n(y, 4)},
                {"DA", n(0, 12, 2)},
                {"A", n(28000, 12, 2)},
                {"ALIQUOTA", n(23, 5, 2)}});
    append(ws, {{"ANNO", n(y, 4)},
                {"DA", n(28000, 12, 2)},
                {"A", n(50000, 12, 2)},
                {"ALIQUOTA", n(35, 5, 2)}});
    append(ws, {{"ANNO", n(y, 4)},
                {"DA", n(50000, 12, 2)},
                {"A", n(0, 12, 2)},
                {"ALIQUOTA", n(43, 5, 2)}});
  }
  check(ws.use((dir / "movi.dbf").string(), "MOVI"), "use");
  for (long i = 0; i < movements; ++i) {
    const Date day = Date::from_ymd(2015 + static_cast<int>(i % 10), 1 + static_cast<int>(i % 12),
                                    1 + static_cast<int>(i % 28));
    append(ws, {{"DATA", day}, {"CRIF", n(1 + i % 60, 6)}, {"IMPORTO", n(10 + i % 1000, 12, 2)}});
  }
  check(ws.use((dir / "costi.dbf").string(), "COSTI"), "use");
  const Date first = Date::from_ymd(2015, 1, 1);
  for (int d = 0; d < 3650; ++d)
    append(ws, {{"DATA", first + d}, {"ORE_1", n(d % 9, 3)}, {"ORE_2", n(10, 3)}});
}

// The engine's walk of every movement in date order with the lookups of its
// category and of the category's type, then of every day of hours.
void walk() {
  pd::WorkArea& movi = *db::workspace().find("MOVI");
  db::workspace().select("MOVI");
  const int data = movi.field_index("DATA");
  const int crif = movi.field_index("CRIF");
  const int importo = movi.field_index("IMPORTO");
  (void)movi.set_order(1);
  long count = 0;
  double sum = 0;
  for (auto s = movi.go_top(); s.ok() && !movi.eof(); s = movi.skip(1)) {
    const Date d = movi.get(data).value().as_date();
    const TypeRecord type =
        DTIPI(DCATE(static_cast<long>(movi.get(crif).value().as_double())).trif);
    if (type.segno == "E" && d.year() > 0) sum += movi.get(importo).value().as_double();
    ++count;
  }
  pd::WorkArea& costi = *db::workspace().find("COSTI");
  const int ore = costi.field_index("ORE_1");
  (void)costi.set_order(1);
  long hours = 0;
  for (auto s = costi.go_top(); s.ok() && !costi.eof(); s = costi.skip(1))
    hours += static_cast<long>(costi.get(ore).value().as_double());
  std::printf("  walked %ld movements (income %.2f) and %ld hours\n", count, sum, hours);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 1, "stat_gio_bench");
  const long movements = args.count(1, 200000);
  bench::ScreenRun run(args.dir(), std::to_string(movements) + " movements",
                       [&](pd::Workspace& ws) { fill(ws, args.dir(), movements); });

  const double bare = bench::time_of(walk) / 1000;
  run.backend.inner.script().key(platform::console::key::Esc);
  const double statistics = bench::time_of([] { STAT_GIO(std::nullopt, 1); }) / 1000;
  bench::print_ratio(
      {"monthly control, all years", "statistics", statistics, "walk with lookups", bare});
  return statistics <= 2 * bare ? 0 : 1;
}

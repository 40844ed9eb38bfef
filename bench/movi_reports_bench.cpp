// The summary by category and the schedule of unpaid movements against the
// engine's own walk of the same rows: over ten years of movements (100,000
// by default, 300 categories) each report should take at most about twice
// a walk of every movement in the order it reads them, in processor time,
// the best of five runs of each taken in turns: the machine may be shared.
//
//   movi_reports_bench [movements] [folder]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/cpu_clock.h"
#include "bench/screen_bench.h"
#include "cashbook/flt.h"
#include "cashreports/movi_cat.h"
#include "cashreports/movi_sca.h"
#include "platform/console/keys.h"
#include "settings/screen.h"

using namespace bench::names;

namespace {

// Ten years of movements over 300 categories of 30 types (income, expense
// and transfers); one in four still unpaid.
void fill(pd::Workspace& ws, const std::filesystem::path& dir, long movements) {
  check(ws.use((dir / "tipi.dbf").string(), "TIPI"), "use");
  for (long t = 1; t <= 30; ++t)
    bench::append(ws, {{"TRIF", Number{double(t), 6, 0}},
                       {"DESC", "TIPO " + std::to_string(t)},
                       {"SEGNO", std::string(1, "EUG"[t % 3])},
                       {"FLGIMPO", "S"}});
  check(ws.use((dir / "cate.dbf").string(), "CATE"), "use");
  for (long c = 1; c <= 300; ++c)
    bench::append(ws, {{"CRIF", Number{double(c), 6, 0}},
                       {"DESC", "CATEGORIA " + std::to_string(c)},
                       {"TRIF", Number{double(1 + c % 30), 3, 0}},
                       {"FLG_CB", std::string(1, "CB12"[c % 4])}});
  check(ws.use((dir / "movi.dbf").string(), "MOVI"), "use");
  const Date first = Date::from_key("20150101");
  for (long i = 0; i < movements; ++i) {
    const Date day = first + static_cast<int>(i * 3650 / movements);
    bench::append(ws, {{"DATA", day},
                       {"DATA_PAG", i % 4 == 0 ? Date() : day + 30},
                       {"DATA_SCA", day + 60},
                       {"CRIF", Number{double(1 + i % 300), 6, 0}},
                       {"DESCRIZION", "MOVIMENTO " + std::to_string(i)},
                       {"ESTREMI", "FATTURA " + std::to_string(i)},
                       {"IVA", Number{double(i % 50), 12, 2}},
                       {"IMPORTO", Number{double(10 + i % 1000), 12, 2}}});
  }
}

// The engine's walk of every movement in `order`, reading `fields`; ms of
// processor time.
double walk(pd::WorkArea& a, int order, std::initializer_list<const char*> fields, bool say) {
  (void)a.set_order(order);
  long n = 0;
  double sum = 0;
  const double ms = bench::cpu_ms_of([&] {
    for (auto s = a.go_top(); s.ok() && !a.eof(); s = a.skip(1)) {
      for (const char* f : fields) {
        const Value v = a.get(f).value();
        if (v.is_number()) sum += v.as_double();
      }
      ++n;
    }
  });
  if (say) std::printf("  walked %ld movements in order %d (%.2f)\n", n, order, sum);
  return ms;
}

// A report over the whole table: the filter without limits.
double timed(const std::function<void()>& report) {
  ReportFilter& f = cashbook::run_report_filter();
  f.dalla_data = Date();
  f.alla_data = Date();
  f.crif = 0;
  f.trif = 0;
  return bench::cpu_ms_of(report);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 1, "movi_reports_bench");
  const long movements = args.count(1, 100000);
  bench::ScreenRun run(args.dir(), std::to_string(movements) + " movements",
                       [&](pd::Workspace& ws) { fill(ws, args.dir(), movements); });
  SETDEV("OUT");

  pd::WorkArea& movi = *run.ws.find("MOVI");
  platform::console::Script& script = run.backend.inner.script();
  double by_category = 1e9, by_date = 1e9, cat = 1e9, sca = 1e9;
  for (int i = 0; i < 5; ++i) {
    by_category = std::min(
        by_category,
        walk(movi, 2, {"CRIF", "DATA", "IVA", "RA", "CNPAIA", "NONIVA", "IMPORTO"}, i == 0));
    cat = std::min(cat, timed([&] {
                     script.key('O').key(key::F10);
                     MOVI_CAT();
                   }));
    by_date = std::min(by_date, walk(movi, 1,
                                     {"DATA", "CRIF", "DATA_PAG", "DATA_SCA", "DESCRIZION",
                                      "ESTREMI", "IMPORTO"},
                                     i == 0));
    sca = std::min(sca, timed([&] {
                     script.key('T').key('O').key(key::F10);
                     MOVI_SCA();
                   }));
  }
  const bench::RatioStyle style{.name_width = 26, .unit = "ms", .width = 9, .decimals = 1};
  bench::print_ratio({"movi_cat (by category)", "report", cat, "walk", by_category}, style);
  bench::print_ratio({"movi_sca (Tutti)", "report", sca, "walk", by_date}, style);
  return cat <= 2 * by_category && sca <= 2 * by_date ? 0 : 1;
}

// The tax estimate's reading of a year's movements against the engine's own
// walk of the same rows with their category and type lookups: STAT_IRP over
// a year of 20,000 movements among 200,000 should take at most about twice
// that walk.
//
//   stat_irp_bench [movements] [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/practice.h"
#include "cashbook/codes.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "tax/irpef.h"
#include "tax/stat_irp.h"

using namespace bench::names;

namespace {

// Ten years of movements, one in ten paid in 2024, over 40 categories of
// three types.
void fill(long movements) {
  const char* signs[] = {"E", "U", "U"};
  for (long t = 1; t <= 3; ++t)
    bench::append("TIPI",
                  {{"TRIF", Number{double(t), 6, 0}}, {"SEGNO", signs[t - 1]}, {"FLGIMPO", "S"}});
  for (long c = 1; c <= 40; ++c)
    bench::append("CATE",
                  {{"CRIF", Number{double(c), 6, 0}}, {"TRIF", Number{double(1 + c % 3), 3, 0}}});
  bench::append(
      "IRPEF",
      {{"ANNO", Number{2024, 4, 0}}, {"A", Number{0, 12, 2}}, {"ALIQUOTA", Number{23, 5, 2}}});
  for (long i = 0; i < movements; ++i) {
    const Date paid = Date::from_ymd(2019 + static_cast<int>(i % 10), 1 + static_cast<int>(i % 12),
                                     1 + static_cast<int>(i % 28));
    bench::append("MOVI", {{"DATA", paid},
                           {"DATA_PAG", paid},
                           {"CRIF", Number{double(1 + i % 40), 6, 0}},
                           {"IMPORTO", Number{double(10 + i % 1000), 12, 2}},
                           {"PERC_NOND", Number{double(i % 3 == 0 ? 40 : 0), 6, 2}}});
  }
}

// The engine's walk of 2024's movements by payment date, each with the
// lookups of its category and of the category's type.
double walk() {
  platform::dbf::WorkArea& a = bench::area("MOVI");
  db::workspace().select("MOVI");
  const int data_pag = a.field_index("DATA_PAG");
  const int crif = a.field_index("CRIF");
  const int importo = a.field_index("IMPORTO");
  (void)a.set_order(5);
  const auto t = bench::Clock::now();
  long n = 0;
  double sum = 0;
  for (auto s = a.seek(Value(Date::from_ymd(2024, 1, 1)), true); s.ok() && !a.eof();
       s = a.skip(1)) {
    if (a.get(data_pag).value().as_date().year() != 2024) break;
    const TypeRecord type = DTIPI(DCATE(static_cast<long>(a.get(crif).value().as_double())).trif);
    sum += type.segno == "E" ? a.get(importo).value().as_double() : 0;
    ++n;
  }
  const double secs = bench::seconds_since(t);
  std::printf("  walked %ld movements of 2024 (income %.2f)\n", n, sum);
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 1, "stat_irp_bench");
  const long movements = args.count(1, 200000);
  bench::HeadlessRun run;
  platform::console::HeadlessBackend& backend = run.backend;
  fill(movements);

  const double bare = walk();
  backend.script().key(platform::console::key::Enter).key(platform::console::key::Esc);
  const auto t = bench::Clock::now();
  STAT_IRP(2024);
  const double estimate = bench::seconds_since(t);
  std::printf("  estimated income %.2f\n", IRPEF(6).as_double());
  bench::print_ratio({"irpef estimate", "estimate", estimate, "walk with lookups", bare});
  return estimate <= 2 * bare ? 0 : 1;
}

// The record counts of the utilities menu against the engine's own walk of
// the same rows: CONTA over many patients and chart items should take at
// most about twice a bare walk in index order.
//
//   conta_bench [patients] [chart items] [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/practice.h"
#include "lib/db/db.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/core/date.h"
#include "utilities/conta.h"

using namespace bench::names;

namespace {

void fill(const char* alias, const char* field, long count) {
  platform::dbf::WorkArea* a = &bench::area(alias);
  for (long i = 0; i < count; ++i) {
    if (!a->append_blank().ok() ||
        !a->put(field, Value(Date::from_ymd(2000 + static_cast<int>(i % 40),
                                            1 + static_cast<int>(i % 12), 1)))
             .ok()) {
      std::fprintf(stderr, "cannot append to %s\n", alias);
      std::exit(1);
    }
  }
  (void)a->commit();
  (void)a->unlock_all();
}

// A bare walk in the first order, reading the date field of each record.
double walk(const char* alias, const char* field) {
  platform::dbf::WorkArea* a = db::workspace().find(alias);
  const int f = a->field_index(field);
  (void)a->set_order(1);
  const auto t = bench::Clock::now();
  long n = 0;
  for (auto s = a->go_top(); s.ok() && !a->eof(); s = a->skip(1)) n += a->get(f).ok();
  const double secs = bench::seconds_since(t);
  std::printf("  walked %ld %s records\n", n, alias);
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 2, "conta_bench");
  const long patients = args.count(1, 50000);
  const long items = args.count(2, 2000000);
  bench::HeadlessRun run;
  platform::console::HeadlessBackend& backend = run.backend;
  fill("CCLI", "DATA", patients);
  fill("CDAT", "DESEGUITO", items);

  const double bare = walk("CCLI", "DATA") + walk("CDAT", "DESEGUITO");
  backend.script().key('\r');
  const auto t = bench::Clock::now();
  CONTA();
  const double conta = bench::seconds_since(t);
  bench::print_ratio({"record counts", "conta", conta, "bare walk", bare});
  return conta <= 2 * bare ? 0 : 1;
}

// The practice statistics against the engine's own walk of the same rows:
// the list of operations and the summary count over many chart items with
// the default filter, and the annual statistics over many quotes and
// invoices, should each take at most about twice a bare walk.
//
//   stats_bench [chart items] [quotes and invoices] [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/practice.h"
#include "lib/db/db.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "settings/screen.h"
#include "stats/stats.h"

using namespace bench::names;

namespace {

// Quotes with their patients and one invoice each, and items spread over
// them, a few tariff codes, this year and last, some undated.
void fill(long items, long quotes) {
  const int year = Date::today().year();
  auto& ccli = bench::area("CCLI");
  auto& cint = bench::area("CINT");
  auto& cfat = bench::area("CFAT");
  auto& cdat = bench::area("CDAT");
  for (long q = 1; q <= quotes; ++q) {
    bench::check(ccli.append_blank(), "append");
    bench::put(ccli, "CRIF", Number{static_cast<double>(q), 6, 0});
    bench::put(ccli, "COGNOME", "ROSSI" + std::to_string(q % 1000));
    bench::check(cint.append_blank(), "append");
    bench::put(cint, "RIF", Number{static_cast<double>(q), 6, 0});
    bench::put(cint, "CRIF", Number{static_cast<double>(q), 6, 0});
    bench::put(cint, "COGNOME", "ROSSI" + std::to_string(q % 1000));
    bench::put(cint, "DPREVE", Date::from_ymd(year - static_cast<int>(q % 2), 1 + q % 12, 1));
    bench::check(cfat.append_blank(), "append");
    bench::put(cfat, "RIF", Number{static_cast<double>(q), 6, 0});
    bench::put(cfat, "TIPO", "A");
    bench::put(cfat, "IMPORTO", Number{100, 11, 2});
    bench::put(cfat, "DEMISS", Date::from_ymd(year, 1 + q % 12, 2));
  }
  const char* states[] = {"N", "S", "F"};
  for (long i = 0; i < items; ++i) {
    bench::check(cdat.append_blank(), "append");
    bench::put(cdat, "RIF", Number{static_cast<double>(1 + i % quotes), 6, 0});
    bench::put(cdat, "IDX", Number{static_cast<double>(1 + i % 300), 3, 0});
    bench::put(cdat, "COD_TAR", "T" + std::to_string(i % 40));
    bench::put(cdat, "COD_OPE", "O" + std::to_string(i % 5));
    bench::put(cdat, "STATO", states[i % 3]);
    if (i % 7 != 0)
      bench::put(cdat, "DESEGUITO", Date::from_ymd(year - static_cast<int>(i % 2), 1, 1 + i % 14));
    bench::put(cdat, "PREZZO", Number{static_cast<double>(40 + i % 60), 11, 2});
    bench::put(cdat, "TARIFFARIO", Number{60, 11, 2});
    bench::put(cdat, "NUMERO", Number{static_cast<double>(i % 3), 2, 0});
  }
  for (auto* a : {&ccli, &cint, &cfat, &cdat}) {
    (void)a->commit();
    (void)a->unlock_all();
  }
}

// A bare walk in an order, reading the fields a report reads.
double walk(const char* alias, int order, std::initializer_list<const char*> fields) {
  auto& a = bench::area(alias);
  std::vector<int> idx;
  for (const char* f : fields) idx.push_back(a.field_index(f));
  (void)a.set_order(order);
  const auto t = bench::Clock::now();
  long n = 0;
  for (auto s = a.go_top(); s.ok() && !a.eof(); s = a.skip(1))
    for (int f : idx) n += a.get(f).ok();
  const double secs = bench::seconds_since(t);
  std::printf("  walked %s: %ld fields\n", alias, n);
  return secs;
}

bool report(const char* name, double secs, double bare) {
  bench::print_ratio({name, "", secs, "bare walk", bare});
  return secs <= 2 * bare;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 2, "stats_bench");
  const long items = args.count(1, 2000000);
  const long quotes = args.count(2, 100000);
  bench::HeadlessRun run;
  platform::console::HeadlessBackend& backend = run.backend;
  fill(items, quotes);
  SETDEV("OUT");

  const double bare_items =
      walk("CDAT", 3,
           {"RIF", "COD_TAR", "COD_OPE", "STATO", "DESEGUITO", "PREZZO", "TARIFFARIO", "NUMERO"});
  bool ok = true;

  backend.script().key(key::F10).key(key::Esc).key('O');
  auto t = bench::Clock::now();
  STAT_PRT(false);
  ok &= report("list of operations", bench::seconds_since(t), bare_items);

  backend.script().key(key::F10).key('O');
  t = bench::Clock::now();
  STAT_SIN(false);
  ok &= report("summary count", bench::seconds_since(t), bare_items);

  const double bare_year =
      walk("CFAT", 2, {"RIF", "DEMISS", "IMPORTO"}) + walk("CINT", 1, {"RIF", "DPREVE"}) +
      walk("CDAT", 1, {"RIF", "IDX", "STATO", "DESEGUITO", "PREZZO", "NUMERO"});
  backend.script().key(key::Enter).key(key::Enter);
  t = bench::Clock::now();
  STAT_TOT();
  ok &= report("annual statistics", bench::seconds_since(t), bare_year);

  return ok ? 0 : 1;
}

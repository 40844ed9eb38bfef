// The figures of a quote and the opening of a patient's quotes on a large
// practice, each beside the same reads done directly on the engine.
//
// The practice: `patients` patients, `quotes` quotes spread over them,
// `items` chart items spread over the quotes and `invoices` invoices, one
// quote each. Then, for `samples` random quotes, CDATINFO and CFATINFO
// against a seek and walk of the quote's items and invoices on the engine;
// and for `opens` random patients, PRE_TAB until it first waits for a key
// against a seek of the patient's quotes and the read of the rows the
// browse shows.
//
//   quotes_bench [patients] [quotes] [items] [invoices] [samples] [opens] [folder]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/screen_bench.h"
#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/tb/memo_tables.h"
#include "platform/console/console.h"
#include "platform/core/clock.h"
#include "platform/dbf/workspace.h"
#include "quotes/figures.h"
#include "quotes/pre_tab.h"

using namespace bench::names;

namespace {

using bench::six;

struct Sizes {
  long patients, quotes, items, invoices;
};

// Writes the tables without their indexes; opening them builds those.
void fill(pd::Workspace& ws, const std::filesystem::path& dir, const Sizes& z) {
  std::mt19937 rng(26);
  bench::write_rows(ws, dir, "ccli.dbf", z.patients, [&](pd::WorkArea& a, long i) {
    put(a, "CRIF", whole(i, 6));
    put(a, "COGNOME", "PAZIENTE" + std::to_string(i));
  });
  // Every patient has a quote; quote i belongs to patient 1 + (i-1) % patients.
  bench::write_rows(ws, dir, "cint.dbf", z.quotes, [&](pd::WorkArea& a, long i) {
    put(a, "RIF", whole(i, 6));
    put(a, "CRIF", whole(1 + (i - 1) % z.patients, 6));
    put(a, "DPREVE", Date::from_ymd(2010 + static_cast<int>(i % 15), 1 + i % 12, 1 + i % 28));
    put(a, "COGNOME", "PAZIENTE" + std::to_string(1 + (i - 1) % z.patients));
  });
  static const char* const kStates[] = {"N", "S", "F"};
  bench::write_rows(ws, dir, "cdat.dbf", z.items, [&](pd::WorkArea& a, long i) {
    put(a, "RIF", whole(1 + (i - 1) % z.quotes, 6));
    put(a, "IDX", whole(1 + static_cast<long>(rng() % 300), 3));
    put(a, "NUMERO", whole(1 + static_cast<long>(rng() % 3), 2));
    const long cents = 1000 + static_cast<long>(rng() % 100000);
    put(a, "PREZZO", Number{cents / 100.0, 11, 2});
    put(a, "TARIFFARIO", Number{cents / 100.0, 11, 2});
    put(a, "STATO", std::string(kStates[rng() % 3]));
    put(a, "FP", std::string(rng() % 2 ? "S" : " "));
    put(a, "DESEGUITO", Date::from_ymd(2020, 1 + static_cast<int>(rng() % 12), 1));
  });
  static const char* const kTypes[] = {"A", "S", "N"};
  bench::write_rows(ws, dir, "cfat.dbf", z.invoices, [&](pd::WorkArea& a, long i) {
    put(a, "FRIF", whole(i, 6));
    put(a, "RIF", whole(1 + (i - 1) % z.quotes, 6));
    put(a, "TIPO", std::string(kTypes[rng() % 3]));
    put(a, "NUMERO", whole(1 + i % 9999, 4));
    put(a, "IMPORTO", Number{100.0 + static_cast<double>(rng() % 5000), 11, 2});
    put(a, "SCONTO", Number{static_cast<double>(rng() % 50), 11, 2});
    put(a, "DEMISS", Date::from_ymd(2021, 1 + static_cast<int>(i % 12), 1));
  });
}

// The engine alone: seek the quote's first record in `order`, then read the
// fields the figures read while RIF is the quote's.
double walk(pd::WorkArea& a, int order, const Value& key, long rif,
            const std::vector<const char*>& fields) {
  check(a.set_order(order), "order");
  check(a.seek(key, true), "seek");
  double sum = 0;
  while (!a.eof()) {
    auto r = a.get("RIF");
    if (!r.ok() || r.value().as_double() != static_cast<double>(rif)) break;
    for (const char* f : fields) {
      auto v = a.get(f);
      if (v.ok() && v.value().type() == 'N') sum += v.value().as_double();
    }
    check(a.skip(1), "skip");
  }
  return sum;
}

void report(const char* name, double screen_ms, double engine_ms) {
  bench::print_ratio(
      {name, "program", screen_ms, "engine", engine_ms},
      {.name_width = 34, .unit = "ms", .width = 9, .ratio_width = 6, .ratio_decimals = 1});
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 6, "quotes_bench");
  const Sizes z{args.count(1, 20000), args.count(2, 100000), args.count(3, 1000000),
                args.count(4, 100000)};
  const long samples = args.count(5, 10000);
  const long opens = args.count(6, 200);
  if (z.patients < 1 || z.quotes < z.patients || z.items < 1 || z.invoices < 1) {
    std::fprintf(stderr, "every patient needs a quote: quotes >= patients >= 1\n");
    return 2;
  }
  install_memo_tables();

  bench::ScreenRun run(args.dir(),
                       bench::format("%ld patients, %ld quotes, %ld items, %ld invoices",
                                     z.patients, z.quotes, z.items, z.invoices),
                       [&](pd::Workspace& ws) { fill(ws, args.dir(), z); });
  bench::TimingBackend& backend = run.backend;
  pd::Workspace& ws = run.ws;

  std::mt19937 rng(2026);
  std::vector<long> rifs(static_cast<std::size_t>(samples));
  for (long& r : rifs) r = 1 + static_cast<long>(rng() % static_cast<unsigned long>(z.quotes));

  // The figures of each sampled quote, then the same reads on the engine.
  double checksum = 0;
  auto t = Clock::now();
  for (long r : rifs) checksum += CDATINFO(r).quote_total.cents() / 100.0;
  const double p_items = ms_between(t, Clock::now());
  t = Clock::now();
  for (long r : rifs) checksum += CFATINFO(r).net.cents() / 100.0;
  const double p_invoices = ms_between(t, Clock::now());
  pd::WorkArea& cdat = *ws.find("CDAT");
  pd::WorkArea& cfat = *ws.find("CFAT");
  t = Clock::now();
  for (long r : rifs)
    checksum += walk(cdat, 1, Value(six(r)), r,
                     {"IDX", "NUMERO", "PREZZO", "TARIFFARIO", "STATO", "FP", "DESEGUITO"});
  const double e_items = ms_between(t, Clock::now());
  t = Clock::now();
  for (long r : rifs)
    checksum += walk(cfat, 2, whole(r, 6), r, {"TIPO", "IMPORTO", "SCONTO", "DEMISS"});
  const double e_invoices = ms_between(t, Clock::now());
  report("CDATINFO, all samples", p_items, e_items);
  report("CFATINFO, all samples", p_invoices, e_invoices);
  report("one quote's figures (mean)", (p_items + p_invoices) / static_cast<double>(samples),
         (e_items + e_invoices) / static_cast<double>(samples));

  // Opening a patient's quotes: from the call to the first wait for a key
  // (the browse drawn), then Esc.
  double p_open_worst = 0, p_open_sum = 0, e_open_worst = 0, e_open_sum = 0;
  pd::WorkArea& cint = *ws.find("CINT");
  for (long i = 0; i < opens; ++i) {
    const long crif = 1 + static_cast<long>(rng() % static_cast<unsigned long>(z.patients));
    backend.waits.clear();
    backend.inner.script().key(key::Esc);
    ws.select("CINT");
    const auto start = Clock::now();
    PRE_TAB(crif);
    if (backend.waits.empty()) {
      std::fprintf(stderr, "the quotes of patient %ld never waited for a key\n", crif);
      return 1;
    }
    const double p = ms_between(start, backend.waits.front());
    p_open_worst = std::max(p_open_worst, p);
    p_open_sum += p;

    t = Clock::now();
    check(cint.set_order(2), "order");
    check(cint.seek(Value(six(crif)), true), "seek");
    for (int row = 0; row < 12 && !cint.eof(); ++row) {
      for (std::size_t f = 0; f < cint.structure().size(); ++f) (void)cint.get(static_cast<int>(f));
      check(cint.skip(1), "skip");
    }
    const double e = ms_between(t, Clock::now());
    e_open_worst = std::max(e_open_worst, e);
    e_open_sum += e;
  }
  if (opens > 0) {
    report("a patient's quotes opened (mean)", p_open_sum / static_cast<double>(opens),
           e_open_sum / static_cast<double>(opens));
    report("a patient's quotes opened (worst)", p_open_worst, e_open_worst);
  }
  std::printf("checksum %.2f\n", checksum);

  return 0;
}

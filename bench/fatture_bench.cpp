// The all-invoices browse on many invoices, headless: opening it on the
// last invoice, then cursor keys up and down, each key timed from its
// arrival to the next wait for a key (the rows and the panel of patient,
// quote and holder redrawn), beside the browse's own walk on the engine
// (one skip and the fields of the row) without the panel.
//
//   fatture_bench [invoices] [keys] [folder]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/screen_bench.h"
#include "invoices/fat_tab.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "platform/console/keys.h"
#include "platform/dbf/workspace.h"

using namespace bench::names;

namespace {

constexpr int kPatients = 2000;

void fill(pd::Workspace& ws, const std::filesystem::path& dir, int count) {
  bench::write_rows(ws, dir, "ccli.dbf", kPatients, [](pd::WorkArea& a, long p) {
    put(a, "CRIF", Number{static_cast<double>(p), 6, 0});
    put(a, "COGNOME", "PAZIENTE " + std::to_string(p));
    put(a, "NOME", std::string("NOME"));
  });
  bench::write_rows(ws, dir, "cint.dbf", kPatients * 2, [](pd::WorkArea& a, long q) {
    put(a, "RIF", Number{static_cast<double>(q), 6, 0});
    put(a, "CRIF", Number{static_cast<double>(1 + q % kPatients), 6, 0});
    put(a, "COGNOME", "INTESTATARIO " + std::to_string(q));
    put(a, "DPREVE", Date::from_key("20150101"));
  });
  const Date first = Date::from_key("20150101");
  bench::write_rows(ws, dir, "cfat.dbf", count, [&](pd::WorkArea& a, long i) {
    put(a, "FRIF", Number{static_cast<double>(i), 6, 0});
    put(a, "RIF", Number{static_cast<double>(1 + i % (kPatients * 2)), 6, 0});
    put(a, "TIPO", std::string(1, "ATSZ"[i % 4]));
    put(a, "NUMERO", Number{static_cast<double>(1 + i % 9999), 4, 0});
    put(a, "VERSIONEPA", std::string(i % 2 ? "FPR12" : "     "));
    put(a, "IMPORTO", Number{static_cast<double>(i % 1000), 11, 2});
    put(a, "DEMISS", first + static_cast<int>(i * 3650 / count));
    put(a, "FLG_NO730", std::string(i % 3 ? " " : "S"));
  });
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 2, "fatture_bench");
  const int invoices = args.count(1, 50000);
  const int keys = args.count(2, 40);

  bench::ScreenRun run(args.dir(), std::to_string(invoices) + " invoices",
                       [&](pd::Workspace& ws) { fill(ws, args.dir(), invoices); });
  platform::console::Script& script = run.backend.inner.script();
  for (int i = 0; i < keys; ++i) script.key(key::Up);
  for (int i = 0; i < keys; ++i) script.key(key::Down);
  script.key(key::Esc);
  const auto start = Clock::now();
  FATTURE();
  const auto& w = run.backend.waits;
  const std::size_t need = static_cast<std::size_t>(2 * keys) + 1;
  if (!run.waited(need)) return 1;

  pd::WorkArea& a = *run.ws.find("CFAT");
  run.ws.select("CFAT");
  const double e_open = bench::time_of([&] {
    GOBOTTOM(3);
    bench::read_page(a, 1, 3);
  });
  double e_key = 0;
  for (int i = 0; i < keys; ++i)
    e_key = std::max(e_key, bench::time_of([&] {
                       SKIPIN(-1, 3);
                       bench::read_page(a, 1, 3);
                     }));
  bench::report("invoices", {"open", ms_between(start, w[0]), e_open});
  bench::report("invoices", {"cursor key (worst)", run.worst(0, need - 1), e_key});

  return 0;
}

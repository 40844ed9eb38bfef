// The list of unpaid quotes against the engine's own walk of the same rows:
// every quote in number order with its items, invoices, letters and
// patient, read by seeks in the orders the list uses. The list should take
// at most about twice that walk.
//
//   sollecit_bench [quotes] [items] [invoices] [patients] [folder]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench/screen_bench.h"
#include "followup/sollecit.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "platform/dbf/workspace.h"
#include "print/job.h"
#include "settings/screen.h"

using namespace bench::names;

namespace {

struct Sizes {
  long quotes, items, invoices, patients;
};

using bench::six;

// Written in one exclusive pass a table; opening them builds the indexes.
void fill(pd::Workspace& ws, const std::filesystem::path& dir, const Sizes& z) {
  std::mt19937 rng(39);
  bench::write_rows(ws, dir, "ccli.dbf", z.patients, [&](pd::WorkArea& a, long i) {
    put(a, "CRIF", whole(i, 6));
    put(a, "COGNOME", "PAZIENTE" + std::to_string(i));
    put(a, "NOME", "NOME" + std::to_string(i));
    put(a, "TELEFONO", "06 " + std::to_string(5550000 + i));
  });
  // Quote i belongs to patient 1 + (i-1) % patients; one in ten is billed
  // to another name.
  bench::write_rows(ws, dir, "cint.dbf", z.quotes, [&](pd::WorkArea& a, long i) {
    const long crif = 1 + (i - 1) % z.patients;
    put(a, "RIF", whole(i, 6));
    put(a, "CRIF", whole(crif, 6));
    put(a, "DPREVE", Date::from_ymd(2015 + static_cast<int>(i % 8), 1 + i % 12, 1 + i % 28));
    put(a, "COGNOME", (i % 10 ? "PAZIENTE" : "ALTRO") + std::to_string(crif));
    put(a, "NOME", "NOME" + std::to_string(crif));
  });
  static const char* const kStates[] = {"N", "S", "F", "F"};
  bench::write_rows(ws, dir, "cdat.dbf", z.items, [&](pd::WorkArea& a, long i) {
    put(a, "RIF", whole(1 + (i - 1) % z.quotes, 6));
    put(a, "IDX", whole(1 + static_cast<long>(rng() % 300), 3));
    put(a, "NUMERO", whole(1 + static_cast<long>(rng() % 3), 2));
    const long cents = 1000 + static_cast<long>(rng() % 100000);
    put(a, "PREZZO", Number{cents / 100.0, 11, 2});
    put(a, "STATO", std::string(kStates[rng() % 4]));
    put(a, "DESEGUITO",
        Date::from_ymd(2022 + static_cast<int>(rng() % 2), 1 + static_cast<int>(rng() % 12), 1));
  });
  static const char* const kTypes[] = {"A", "A", "A", "N", "S"};
  bench::write_rows(ws, dir, "cfat.dbf", z.invoices, [&](pd::WorkArea& a, long i) {
    put(a, "FRIF", whole(i, 6));
    put(a, "RIF", whole(1 + (i - 1) % z.quotes, 6));
    put(a, "TIPO", std::string(kTypes[rng() % 5]));
    put(a, "IMPORTO", Number{100.0 + static_cast<double>(rng() % 5000), 12, 2});
    put(a, "SCONTO", Number{static_cast<double>(rng() % 50), 11, 2});
    put(a, "DEMISS", Date::from_ymd(2023, 1 + static_cast<int>(i % 12), 1));
  });
  bench::write_rows(ws, dir, "lett.dbf", z.quotes / 4, [&](pd::WorkArea& a, long i) {
    put(a, "RIF", whole(4 * i, 6));
    put(a, "DATA", Date::from_ymd(2023, 1 + static_cast<int>(i % 12), 10));
    put(a, "OGGETTO", std::string(i % 2 ? "ESTRATTO CONTO" : "SALUTI"));
  });
}

// Reads the rows of one quote from the seek of `key` in `order` while RIF
// is the quote's.
long quote_rows(pd::WorkArea& a, int order, const Value& key, long rif,
                std::initializer_list<const char*> fields) {
  check(a.set_order(order), "order");
  long n = 0;
  for (auto s = a.seek(key, true); s.ok() && !a.eof(); s = a.skip(1)) {
    if (a.get("RIF").value().as_double() != static_cast<double>(rif)) break;
    for (const char* f : fields) (void)a.get(f);
    ++n;
  }
  return n;
}

// The engine's walk of every quote with the rows the list reads; the
// number of rows read.
long walk(pd::Workspace& ws) {
  pd::WorkArea& cint = *ws.find("CINT");
  pd::WorkArea& cdat = *ws.find("CDAT");
  pd::WorkArea& cfat = *ws.find("CFAT");
  pd::WorkArea& lett = *ws.find("LETT");
  pd::WorkArea& ccli = *ws.find("CCLI");
  check(cint.set_order(1), "order");
  check(ccli.set_order(3), "order");
  long count = 0;
  for (auto s = cint.go_top(); s.ok() && !cint.eof(); s = cint.skip(1)) {
    const long rif = static_cast<long>(cint.get("RIF").value().as_double());
    for (const char* f : {"TITOLO", "COGNOME", "NOME", "INDIRIZZO", "CAP", "CITTA", "SP", "DPREVE"})
      (void)cint.get(f);
    count += quote_rows(cdat, 1, Value(six(rif)), rif,
                        {"IDX", "NUMERO", "PREZZO", "TARIFFARIO", "STATO", "FP", "DESEGUITO"});
    count += quote_rows(cfat, 2, whole(rif, 6), rif, {"TIPO", "IMPORTO", "SCONTO", "DEMISS"});
    count += quote_rows(lett, 1, whole(rif, 6), rif, {"DATA", "OGGETTO"});
    if (ccli.seek(cint.get("CRIF").value(), false).ok() && ccli.found())
      for (const char* f : {"COGNOME", "NOME", "TELEFONO"}) (void)ccli.get(f);
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 4, "sollecit_bench");
  const Sizes z{args.count(1, 100000), args.count(2, 2000000), args.count(3, 100000),
                args.count(4, 20000)};
  if (z.quotes < 1 || z.patients < 1) return 2;
  bench::ScreenRun run(args.dir(),
                       std::to_string(z.quotes) + " quotes, " + std::to_string(z.items) +
                           " items, " + std::to_string(z.invoices) + " invoices",
                       [&](pd::Workspace& ws) { fill(ws, args.dir(), z); });

  SETDEV("OUT");
  // The best of three runs of each, taken in turns.
  long rows = 0;
  double bare = 1e12, list = 1e12;
  for (int i = 0; i < 3; ++i) {
    bare = std::min(bare, bench::time_of([&] { rows = walk(run.ws); }));
    run.backend.inner.script().key('O').key(key::Enter);
    list = std::min(list, bench::time_of([] { (void)SOLLECIT("E"); }));
  }
  std::printf("%ld rows walked, a print file of %ju bytes\n", rows,
              static_cast<std::uintmax_t>(std::filesystem::file_size(print::stream_path())));
  bench::print_ratio({"sollecit (list)", "list", list, "walk", bare},
                     {.name_width = 24, .unit = "ms", .width = 9});
  return list <= 2 * bare ? 0 : 1;
}

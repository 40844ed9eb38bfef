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

using platform::core::Date;
using platform::core::Number;
using platform::core::Value;
namespace key = platform::console::key;
namespace pd = platform::dbf;
using bench::check;

namespace {

struct Sizes {
  long quotes, items, invoices, patients;
};

Value n(long v, int width) {
  return Number{static_cast<double>(v), width, 0};
}

std::string six(long v) {
  std::string s = std::to_string(v);
  return std::string(6 - std::min<std::size_t>(6, s.size()), ' ') + s;
}

// Written in one exclusive pass a table; opening them builds the indexes.
void fill(pd::Workspace& ws, const std::filesystem::path& dir, const Sizes& z) {
  std::mt19937 rng(39);
  auto rows = [&](const char* table, long count, auto&& put_row) {
    check(ws.use((dir / table).string(), "", {.exclusive = true}), "use");
    pd::WorkArea& a = ws.current();
    for (long i = 1; i <= count; ++i) {
      check(a.append_blank(), "append");
      put_row(a, i);
    }
    check(a.commit(), "commit");
    check(ws.close(), "close");
  };
  rows("ccli.dbf", z.patients, [&](pd::WorkArea& a, long i) {
    check(a.put("CRIF", n(i, 6)), "put");
    check(a.put("COGNOME", "PAZIENTE" + std::to_string(i)), "put");
    check(a.put("NOME", "NOME" + std::to_string(i)), "put");
    check(a.put("TELEFONO", "06 " + std::to_string(5550000 + i)), "put");
  });
  // Quote i belongs to patient 1 + (i-1) % patients; one in ten is billed
  // to another name.
  rows("cint.dbf", z.quotes, [&](pd::WorkArea& a, long i) {
    const long crif = 1 + (i - 1) % z.patients;
    check(a.put("RIF", n(i, 6)), "put");
    check(a.put("CRIF", n(crif, 6)), "put");
    check(a.put("DPREVE", Date::from_ymd(2015 + static_cast<int>(i % 8), 1 + i % 12, 1 + i % 28)),
          "put");
    check(a.put("COGNOME", (i % 10 ? "PAZIENTE" : "ALTRO") + std::to_string(crif)), "put");
    check(a.put("NOME", "NOME" + std::to_string(crif)), "put");
  });
  static const char* const kStates[] = {"N", "S", "F", "F"};
  rows("cdat.dbf", z.items, [&](pd::WorkArea& a, long i) {
    check(a.put("RIF", n(1 + (i - 1) % z.quotes, 6)), "put");
    check(a.put("IDX", n(1 + static_cast<long>(rng() % 300), 3)), "put");
    check(a.put("NUMERO", n(1 + static_cast<long>(rng() % 3), 2)), "put");
    const long cents = 1000 + static_cast<long>(rng() % 100000);
    check(a.put("PREZZO", Number{cents / 100.0, 11, 2}), "put");
    check(a.put("STATO", std::string(kStates[rng() % 4])), "put");
    check(a.put("DESEGUITO", Date::from_ymd(2022 + static_cast<int>(rng() % 2),
                                            1 + static_cast<int>(rng() % 12), 1)),
          "put");
  });
  static const char* const kTypes[] = {"A", "A", "A", "N", "S"};
  rows("cfat.dbf", z.invoices, [&](pd::WorkArea& a, long i) {
    check(a.put("FRIF", n(i, 6)), "put");
    check(a.put("RIF", n(1 + (i - 1) % z.quotes, 6)), "put");
    check(a.put("TIPO", std::string(kTypes[rng() % 5])), "put");
    check(a.put("IMPORTO", Number{100.0 + static_cast<double>(rng() % 5000), 12, 2}), "put");
    check(a.put("SCONTO", Number{static_cast<double>(rng() % 50), 11, 2}), "put");
    check(a.put("DEMISS", Date::from_ymd(2023, 1 + static_cast<int>(i % 12), 1)), "put");
  });
  rows("lett.dbf", z.quotes / 4, [&](pd::WorkArea& a, long i) {
    check(a.put("RIF", n(4 * i, 6)), "put");
    check(a.put("DATA", Date::from_ymd(2023, 1 + static_cast<int>(i % 12), 10)), "put");
    check(a.put("OGGETTO", std::string(i % 2 ? "ESTRATTO CONTO" : "SALUTI")), "put");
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
    count += quote_rows(cfat, 2, n(rif, 6), rif, {"TIPO", "IMPORTO", "SCONTO", "DEMISS"});
    count += quote_rows(lett, 1, n(rif, 6), rif, {"DATA", "OGGETTO"});
    if (ccli.seek(cint.get("CRIF").value(), false).ok() && ccli.found())
      for (const char* f : {"COGNOME", "NOME", "TELEFONO"}) (void)ccli.get(f);
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  auto arg = [&](int i, long fallback) { return argc > i ? std::atol(argv[i]) : fallback; };
  const Sizes z{arg(1, 100000), arg(2, 2000000), arg(3, 100000), arg(4, 20000)};
  if (z.quotes < 1 || z.patients < 1) return 2;
  const std::filesystem::path dir =
      bench::run_folder(argc > 5 ? argv[5] : nullptr, "sollecit_bench");
  bench::make_tables(dir,
                     std::to_string(z.quotes) + " quotes, " + std::to_string(z.items) + " items, " +
                         std::to_string(z.invoices) + " invoices",
                     [&](pd::Workspace& ws) { fill(ws, dir, z); });
  bench::ScreenRun run;
  if (!run.open()) return 1;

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
  std::printf("%-24s list %9.3f ms   walk %9.3f ms   ratio %5.2f\n", "sollecit (list)", list, bare,
              list / bare);
  std::filesystem::current_path("/");
  if (argc <= 5) std::filesystem::remove_all(dir);
  return list <= 2 * bare ? 0 : 1;
}

// The practice statistics against the engine's own walk of the same rows:
// the list of operations and the summary count over many chart items with
// the default filter, and the annual statistics over many quotes and
// invoices, should each take at most about twice a bare walk.
//
//   stats_bench [chart items] [quotes and invoices] [folder]
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "settings/screen.h"
#include "stats/stats.h"

namespace key = platform::console::key;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

platform::dbf::WorkArea& table(const char* alias) {
  platform::dbf::WorkArea* a = db::workspace().find(alias);
  if (a == nullptr) {
    std::fprintf(stderr, "%s is not open\n", alias);
    std::exit(1);
  }
  return *a;
}

void put(platform::dbf::WorkArea& a, const char* field, const Value& v) {
  if (!a.put(field, v).ok()) {
    std::fprintf(stderr, "cannot write %s\n", field);
    std::exit(1);
  }
}

void append(platform::dbf::WorkArea& a) {
  if (!a.append_blank().ok()) {
    std::fprintf(stderr, "cannot append\n");
    std::exit(1);
  }
}

// Quotes with their patients and one invoice each, and items spread over
// them, a few tariff codes, this year and last, some undated.
void fill(long items, long quotes) {
  const int year = Date::today().year();
  auto& ccli = table("CCLI");
  auto& cint = table("CINT");
  auto& cfat = table("CFAT");
  auto& cdat = table("CDAT");
  for (long q = 1; q <= quotes; ++q) {
    append(ccli);
    put(ccli, "CRIF", Number{static_cast<double>(q), 6, 0});
    put(ccli, "COGNOME", "ROSSI" + std::to_string(q % 1000));
    append(cint);
    put(cint, "RIF", Number{static_cast<double>(q), 6, 0});
    put(cint, "CRIF", Number{static_cast<double>(q), 6, 0});
    put(cint, "COGNOME", "ROSSI" + std::to_string(q % 1000));
    put(cint, "DPREVE", Date::from_ymd(year - static_cast<int>(q % 2), 1 + q % 12, 1));
    append(cfat);
    put(cfat, "RIF", Number{static_cast<double>(q), 6, 0});
    put(cfat, "TIPO", "A");
    put(cfat, "IMPORTO", Number{100, 11, 2});
    put(cfat, "DEMISS", Date::from_ymd(year, 1 + q % 12, 2));
  }
  const char* states[] = {"N", "S", "F"};
  for (long i = 0; i < items; ++i) {
    append(cdat);
    put(cdat, "RIF", Number{static_cast<double>(1 + i % quotes), 6, 0});
    put(cdat, "IDX", Number{static_cast<double>(1 + i % 300), 3, 0});
    put(cdat, "COD_TAR", "T" + std::to_string(i % 40));
    put(cdat, "COD_OPE", "O" + std::to_string(i % 5));
    put(cdat, "STATO", states[i % 3]);
    if (i % 7 != 0)
      put(cdat, "DESEGUITO", Date::from_ymd(year - static_cast<int>(i % 2), 1, 1 + i % 14));
    put(cdat, "PREZZO", Number{static_cast<double>(40 + i % 60), 11, 2});
    put(cdat, "TARIFFARIO", Number{60, 11, 2});
    put(cdat, "NUMERO", Number{static_cast<double>(i % 3), 2, 0});
  }
  for (auto* a : {&ccli, &cint, &cfat, &cdat}) {
    (void)a->commit();
    (void)a->unlock_all();
  }
}

// A bare walk in an order, reading the fields a report reads.
double walk(const char* alias, int order, std::initializer_list<const char*> fields) {
  auto& a = table(alias);
  std::vector<int> idx;
  for (const char* f : fields) idx.push_back(a.field_index(f));
  (void)a.set_order(order);
  const auto t = std::chrono::steady_clock::now();
  long n = 0;
  for (auto s = a.go_top(); s.ok() && !a.eof(); s = a.skip(1))
    for (int f : idx) n += a.get(f).ok();
  const double secs = seconds_since(t);
  std::printf("  walked %s: %ld fields\n", alias, n);
  return secs;
}

bool report(const char* name, double secs, double bare) {
  std::printf("%-28s %8.3f s   bare walk %8.3f s   ratio %5.2f\n", name, secs, bare, secs / bare);
  return secs <= 2 * bare;
}

}  // namespace

int main(int argc, char** argv) {
  const long items = argc > 1 ? std::atol(argv[1]) : 2000000;
  const long quotes = argc > 2 ? std::atol(argv[2]) : 100000;
  const std::filesystem::path folder = argc > 3 ? std::filesystem::path(argv[3])
                                                : std::filesystem::temp_directory_path() /
                                                      ("stats_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  ::setenv("STAT_ID", "BENCH", 1);

  platform::console::HeadlessBackend backend;
  platform::console::Console console(backend);
  platform::console::ScopedConsole scoped(console);
  for (const std::string& name : DBFLIST()) {
    std::string file = name;
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!db::workspace().create_table(file, engine_structure(DBFMAKE(name))).ok()) return 1;
  }
  if (!SETUP(false, false)) return 1;
  fill(items, quotes);
  SETDEV("OUT");

  const double bare_items =
      walk("CDAT", 3,
           {"RIF", "COD_TAR", "COD_OPE", "STATO", "DESEGUITO", "PREZZO", "TARIFFARIO", "NUMERO"});
  bool ok = true;

  backend.script().key(key::F10).key(key::Esc).key('O');
  auto t = std::chrono::steady_clock::now();
  STAT_PRT(false);
  ok &= report("list of operations", seconds_since(t), bare_items);

  backend.script().key(key::F10).key('O');
  t = std::chrono::steady_clock::now();
  STAT_SIN(false);
  ok &= report("summary count", seconds_since(t), bare_items);

  const double bare_year =
      walk("CFAT", 2, {"RIF", "DEMISS", "IMPORTO"}) + walk("CINT", 1, {"RIF", "DPREVE"}) +
      walk("CDAT", 1, {"RIF", "IDX", "STATO", "DESEGUITO", "PREZZO", "NUMERO"});
  backend.script().key(key::Enter).key(key::Enter);
  t = std::chrono::steady_clock::now();
  STAT_TOT();
  ok &= report("annual statistics", seconds_since(t), bare_year);

  std::filesystem::current_path("/");
  if (argc <= 3) std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}

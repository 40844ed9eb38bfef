// The three printed lists on ten years of a practice, each to a print file,
// beside the bare engine walk of the same records: the patient list and one
// year of invoices should stay within 2 s, the list of quotes within 5 s.
//
//   lists_bench [scale, 1 = 50,000 patients, 100,000 quotes with 1,000,000
//               items, 50,000 invoices] [folder]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "einvoice/fat_ele.h"
#include "lib/db/db.h"
#include "patients/cli_prt.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "quotes/pre_ele.h"
#include "settings/screen.h"

using platform::core::Date;
using platform::core::Number;
using platform::core::Value;
namespace key = platform::console::key;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "cannot %s\n", what);
    std::exit(1);
  }
}

platform::dbf::WorkArea& area(const char* alias) {
  platform::dbf::WorkArea* a = db::workspace().find(alias);
  must(a != nullptr, alias);
  return *a;
}

void put(platform::dbf::WorkArea& a, const char* field, const Value& v) {
  must(a.put(field, v).ok(), field);
}

void done(platform::dbf::WorkArea& a) {
  must(a.commit().ok() && a.unlock_all().ok(), "commit");
}

// Ten years: patients with an address, two quotes each of ten items, an
// invoice for every other quote, a tenth of them in the current year.
void fill(long patients) {
  auto& ccli = area("CCLI");
  auto& cint = area("CINT");
  auto& cdat = area("CDAT");
  auto& cfat = area("CFAT");
  const int year = Date::today().year();
  static const char* kStates[] = {"N", "F", "S"};
  static const char* kSeries[] = {"     ", "EST  ", "FPA12", "FPR12"};
  long rif = 0;
  long invoice = 0;
  for (long p = 1; p <= patients; ++p) {
    const std::string surname = "COGNOME" + std::to_string((p * 7919) % patients);
    must(ccli.append_blank().ok(), "append a patient");
    put(ccli, "CRIF", Number{static_cast<double>(p), 6, 0});
    put(ccli, "TITOLO", Value(std::string("SIG.")));
    put(ccli, "COGNOME", Value(surname));
    put(ccli, "NOME", Value("NOME" + std::to_string(p)));
    put(ccli, "TELEFONO", Value(std::string("06 5550000")));
    put(ccli, "INDIRIZZO", Value(std::string("VIA ROMA 1")));
    put(ccli, "CITTA", Value(std::string("ROMA")));
    put(ccli, "CAP", Value(std::string("00100")));
    put(ccli, "SP", Value(std::string("RM")));
    done(ccli);
    for (int k = 0; k < 2; ++k) {
      ++rif;
      const Date when =
          Date::from_ymd(year - static_cast<int>(rif % 10), 1 + static_cast<int>(rif % 12),
                         1 + static_cast<int>(rif % 28));
      must(cint.append_blank().ok(), "append a quote");
      put(cint, "CRIF", Number{static_cast<double>(p), 6, 0});
      put(cint, "RIF", Number{static_cast<double>(rif), 6, 0});
      put(cint, "COD_OPE", Value(std::string("A1")));
      put(cint, "COGNOME", Value(surname));
      put(cint, "NOME", Value("NOME" + std::to_string(p)));
      put(cint, "DPREVE", Value(when));
      put(cint, "INDIRIZZO", Value(std::string("VIA ROMA 1")));
      put(cint, "CITTA", Value(std::string("ROMA")));
      put(cint, "CAP", Value(std::string(rif % 5 ? "00100" : "")));
      put(cint, "SP", Value(std::string("RM")));
      done(cint);
      for (int i = 0; i < 10; ++i) {
        must(cdat.append_blank().ok(), "append an item");
        put(cdat, "RIF", Number{static_cast<double>(rif), 6, 0});
        put(cdat, "IDX", Number{static_cast<double>(11 + i), 3, 0});
        put(cdat, "PREZZO", Number{50.0 + i, 11, 2});
        put(cdat, "STATO", Value(std::string(kStates[(rif + i / 5) % 3])));
        done(cdat);
      }
      if (rif % 2 == 0) {
        ++invoice;
        must(cfat.append_blank().ok(), "append an invoice");
        put(cfat, "FRIF", Number{static_cast<double>(invoice), 6, 0});
        put(cfat, "RIF", Number{static_cast<double>(rif), 6, 0});
        put(cfat, "NUMERO", Number{static_cast<double>(1 + invoice % 9999), 4, 0});
        put(cfat, "VERSIONEPA", Value(std::string(kSeries[invoice % 4])));
        put(cfat, "TIPO", Value(std::string(invoice % 3 ? "A" : "S")));
        put(cfat, "DEMISS", Value(when));
        put(cfat, "IMPORTO", Number{100.0 + static_cast<double>(invoice % 1000), 11, 2});
        put(cfat, "FLG_NO730", Value(std::string(invoice % 3 ? "S" : "N")));
        done(cfat);
      }
    }
  }
}

// The records each list reads, walked with the engine alone.
double bare_walk(const std::function<void()>& walk) {
  const auto t = std::chrono::steady_clock::now();
  walk();
  return seconds_since(t);
}

// Reads the fields of the current record; 1.
long read_fields(platform::dbf::WorkArea& a, std::initializer_list<const char*> fields) {
  for (const char* f : fields) must(a.get(f).ok(), f);
  return 1;
}

void report(const char* what, double list, double bare, double goal, bool& ok) {
  std::printf("%-20s list %8.3f s   bare walk %8.3f s   ratio %6.2f   goal %4.1f s\n", what, list,
              bare, list / bare, goal);
  ok = ok && list <= goal;
}

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  const std::filesystem::path folder = argc > 2 ? std::filesystem::path(argv[2])
                                                : std::filesystem::temp_directory_path() /
                                                      ("lists_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  ::setenv("STAT_ID", "BENCH", 1);

  platform::console::HeadlessBackend backend;
  platform::console::Console console(backend);
  platform::console::ScopedConsole scoped(console);
  for (const std::string& name : DBFLIST()) {
    std::string file = name;
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    must(db::workspace().create_table(file, engine_structure(DBFMAKE(name))).ok(), "create");
  }
  must(SETUP(false, false), "open the tables");
  const auto filled = std::chrono::steady_clock::now();
  fill(static_cast<long>(50000 * scale));
  std::printf("filled in %.1f s\n", seconds_since(filled));
  SETDEV("OUT");
  bool ok = true;

  auto& ccli = area("CCLI");
  auto& cint = area("CINT");
  auto& cdat = area("CDAT");
  auto& cfat = area("CFAT");

  double bare = bare_walk([&] {
    (void)ccli.set_order(1);
    long n = 0;
    for ((void)ccli.go_top(); !ccli.eof(); (void)ccli.skip(1))
      n += read_fields(
          ccli, {"TITOLO", "COGNOME", "NOME", "INDIRIZZO", "CITTA", "CAP", "SP", "TELEFONO"});
    must(n > 0, "walk the patients");
  });
  backend.script().key('O').key(key::Enter);
  auto t = std::chrono::steady_clock::now();
  CLI_PRT();
  report("patient list", seconds_since(t), bare, 2.0, ok);

  bare = bare_walk([&] {
    (void)ccli.set_order(1);
    (void)cint.set_order(2);
    (void)cdat.set_order(1);
    long n = 0;
    for ((void)ccli.go_top(); !ccli.eof(); (void)ccli.skip(1)) {
      const double crif = ccli.get("CRIF").value().as_double();
      (void)cint.seek(Value(Number{crif, 6, 0}.str()), true);
      for (; !cint.eof() && cint.get("CRIF").value().as_double() == crif; (void)cint.skip(1)) {
        const double rif = cint.get("RIF").value().as_double();
        (void)cdat.seek(Value(Number{rif, 6, 0}.str()), true);
        for (; !cdat.eof() && cdat.get("RIF").value().as_double() == rif; (void)cdat.skip(1))
          n += read_fields(cdat, {"PREZZO", "STATO"});
      }
    }
    must(n > 0, "walk the quotes");
  });
  backend.script().key('O').key('2');
  t = std::chrono::steady_clock::now();
  PRE_ELE();
  report("list of quotes", seconds_since(t), bare, 5.0, ok);

  bare = bare_walk([&] {
    (void)cfat.set_order(3);
    long n = 0;
    for ((void)cfat.go_top(); !cfat.eof(); (void)cfat.skip(1))
      n += read_fields(cfat, {"NUMERO", "DEMISS", "IMPORTO", "SCONTO", "RIF"});
    must(n > 0, "walk the invoices");
  });
  // This year's invoices, all of them, to a print file.
  backend.script().key(key::Enter).key(key::Enter).key(key::Right).key(key::Enter).key('O');
  t = std::chrono::steady_clock::now();
  FAT_ELE();
  report("invoice list", seconds_since(t), bare, 2.0, ok);

  std::filesystem::current_path("/");
  if (argc <= 2) std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}

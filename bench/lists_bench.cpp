// The three printed lists on ten years of a practice, each to a print file,
// beside the bare engine walk of the same records: the patient list and one
// year of invoices should stay within 2 s, the list of quotes within 5 s.
//
//   lists_bench [scale, 1 = 50,000 patients, 100,000 quotes with 1,000,000
//               items, 50,000 invoices] [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/practice.h"
#include "einvoice/fat_ele.h"
#include "lib/db/db.h"
#include "patients/cli_prt.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "quotes/pre_ele.h"
#include "settings/screen.h"

using namespace bench::names;

namespace {

using bench::area;

void done(platform::dbf::WorkArea& a) {
  check(a.commit(), "commit");
  check(a.unlock_all(), "unlock");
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
  long rif = 0;
  long invoice = 0;
  for (long p = 1; p <= patients; ++p) {
    const std::string surname = bench::surname_of(p, patients);
    check(ccli.append_blank(), "append a patient");
    bench::put_patient(ccli, p, surname);
    done(ccli);
    for (int k = 0; k < 2; ++k) {
      ++rif;
      const Date when =
          Date::from_ymd(year - static_cast<int>(rif % 10), 1 + static_cast<int>(rif % 12),
                         1 + static_cast<int>(rif % 28));
      check(cint.append_blank(), "append a quote");
      bench::put_quote(cint, rif, p, surname, when);
      done(cint);
      for (int i = 0; i < 10; ++i)
        bench::append(cdat, {{"RIF", bench::num(static_cast<double>(rif), 6)},
                             {"IDX", bench::num(11 + i, 3)},
                             {"PREZZO", bench::num(50.0 + i, 11, 2)},
                             {"STATO", std::string(kStates[(rif + i / 5) % 3])}});
      if (rif % 2 == 0) {
        check(cfat.append_blank(), "append an invoice");
        bench::put_invoice(cfat, ++invoice, rif, when);
        done(cfat);
      }
    }
  }
}

// The records each list reads, walked with the engine alone.
double bare_walk(const std::function<void()>& walk) {
  const auto t = bench::Clock::now();
  walk();
  return bench::seconds_since(t);
}

// Reads the fields of the current record; 1.
long read_fields(platform::dbf::WorkArea& a, std::initializer_list<const char*> fields) {
  for (const char* f : fields) check(a.get(f).ok(), f);
  return 1;
}

void report(const char* what, double list, double bare, double goal, bool& ok) {
  bench::print_ratio(
      {what, "list", list, "bare walk", bare, bench::format("   goal %4.1f s", goal)},
      {.name_width = 20, .ratio_width = 6});
  ok = ok && list <= goal;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 1, "lists_bench");
  const double scale = args.number(1, 1.0);
  bench::HeadlessRun run;
  platform::console::HeadlessBackend& backend = run.backend;
  const auto filled = bench::Clock::now();
  fill(static_cast<long>(50000 * scale));
  std::printf("filled in %.1f s\n", bench::seconds_since(filled));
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
    check(n > 0, "walk the patients");
  });
  backend.script().key('O').key(key::Enter);
  auto t = bench::Clock::now();
  CLI_PRT();
  report("patient list", bench::seconds_since(t), bare, 2.0, ok);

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
    check(n > 0, "walk the quotes");
  });
  backend.script().key('O').key('2');
  t = bench::Clock::now();
  PRE_ELE();
  report("list of quotes", bench::seconds_since(t), bare, 5.0, ok);

  bare = bare_walk([&] {
    (void)cfat.set_order(3);
    long n = 0;
    for ((void)cfat.go_top(); !cfat.eof(); (void)cfat.skip(1))
      n += read_fields(cfat, {"NUMERO", "DEMISS", "IMPORTO", "SCONTO", "RIF"});
    check(n > 0, "walk the invoices");
  });
  // This year's invoices, all of them, to a print file.
  backend.script().key(key::Enter).key(key::Enter).key(key::Right).key(key::Enter).key('O');
  t = bench::Clock::now();
  FAT_ELE();
  report("invoice list", bench::seconds_since(t), bare, 2.0, ok);

  return ok ? 0 : 1;
}

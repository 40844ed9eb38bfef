// The health-expense export of a year of invoices among many, against the
// spreadsheet object alone filling and saving the same number of rows: the
// export should stay within 2 s and within a few times the bare book.
//
//   export730_bench [invoices] [of them in the year exported] [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/practice.h"
#include "einvoice/z_sistemi.h"
#include "lib/db/db.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/core/date.h"
#include "print/ole/ole.h"

using namespace bench::names;

namespace {

// Quotes with a billing identity, and invoices spread over ten years with
// `in_year` of them dated 2020, in four series.
void fill(long invoices, long in_year) {
  platform::dbf::WorkArea* quotes = db::workspace().find("CINT");
  platform::dbf::WorkArea* cfat = db::workspace().find("CFAT");
  bench::check(quotes && cfat, "find CINT and CFAT");
  const long quote_count = 5000;
  for (long q = 1; q <= quote_count; ++q) {
    bench::check(quotes->append_blank().ok() &&
                     quotes->put("RIF", Value(static_cast<long long>(q))).ok() &&
                     quotes->put("CF", Value("RSSMRA80A01H501U")).ok() &&
                     quotes->put("COGNOME", Value("Rossi " + std::to_string(q))).ok() &&
                     quotes->put("NOME", Value(std::string("Mario"))).ok(),
                 "append a quote");
  }
  (void)quotes->commit();
  (void)quotes->unlock_all();
  static const char* kSeries[] = {"     ", "EST  ", "FPA12", "FPR12"};
  for (long i = 0; i < invoices; ++i) {
    const bool in = i < in_year;
    const int year = in ? 2020 : 2011 + static_cast<int>(i % 9);  // 2011 to 2019
    const Date d = Date::from_ymd(year, 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28));
    bench::check(cfat->append_blank().ok() &&
                     cfat->put("FRIF", Value(static_cast<long long>(i + 1))).ok() &&
                     cfat->put("RIF", Value(static_cast<long long>(1 + i % quote_count))).ok() &&
                     cfat->put("NUMERO", Value(static_cast<long long>(1 + i % 9999))).ok() &&
                     cfat->put("VERSIONEPA", Value(std::string(kSeries[i % 4]))).ok() &&
                     cfat->put("IMPORTO", Value(100.0 + static_cast<double>(i % 1000))).ok() &&
                     cfat->put("DEMISS", Value(d)).ok() &&
                     cfat->put("FLG_NO730", Value(std::string(i % 3 ? "S" : "N"))).ok(),
                 "append an invoice");
  }
  (void)cfat->commit();
  (void)cfat->unlock_all();
}

double bare_book(long rows) {
  const auto t = bench::Clock::now();
  TOLE_Calc calc = OLE_CALC();
  PRIMARIGA(calc);
  for (long r = 2; r <= rows + 1; ++r)
    for (int c = 1; c <= 26; ++c)
      if (c != 22)
        calc.PutCellRC(static_cast<int>(r), c,
                       c == 13 ? Value(Date::from_ymd(2020, 1, 1)) : Value(std::string("x")));
  bench::check(calc.SaveAsUrl("bare.xlsx"), "save the bare book");
  return bench::seconds_since(t);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 2, "export730_bench");
  const long invoices = args.count(1, 50000);
  const long in_year = args.count(2, 5000);
  bench::HeadlessRun run;
  platform::console::HeadlessBackend& backend = run.backend;
  fill(invoices, in_year);

  const double bare = bare_book(in_year);
  backend.script().key('\r').key('\r');  // the missing template, the file made
  const auto t = bench::Clock::now();
  const std::string result =
      einvoice::export_730({false, Date::from_ymd(2020, 1, 1), Date::from_ymd(2020, 12, 31), "X"});
  const double exported = bench::seconds_since(t);
  bench::print_ratio({"730 export", "export", exported, "bare book", bare});
  return !result.empty() && exported <= 2.0 ? 0 : 1;
}

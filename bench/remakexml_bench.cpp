// Packing a busy month of invoice XML files among many years of invoices,
// against the XML writer alone on the same invoices in the same run, in CPU
// time; the goal is at most 1.3 times the writer.
//
//   remakexml_bench [invoices] [total] [folder]
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/invoice_practice.h"
#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "einvoice/fatturapa.h"
#include "einvoice/remakexml.h"
#include "lib/db/db.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/os/files.h"
#include "settings/ini.h"
#include "settings/mainini.h"

using platform::core::Date;
using platform::core::Memo;
using platform::core::Number;
using platform::core::Value;

using bench::put;

int main(int argc, char** argv) {
  const long invoices = argc > 1 ? std::atol(argv[1]) : 1000;
  const long total = argc > 2 ? std::atol(argv[2]) : 50000;
  const std::filesystem::path folder = argc > 3
                                           ? std::filesystem::path(argv[3])
                                           : std::filesystem::temp_directory_path() /
                                                 ("remakexml_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  ::setenv("STAT_ID", "BENCH", 1);
  platform::console::HeadlessBackend backend;
  platform::console::Console console(backend);
  platform::console::ScopedConsole scoped(console);

  if (!bench::make_invoice_practice(backend)) return 1;
  platform::dbf::WorkArea& ccli = *db::workspace().find("CCLI");
  platform::dbf::WorkArea& cint = *db::workspace().find("CINT");
  platform::dbf::WorkArea& cfat = *db::workspace().find("CFAT");
  // Every `spread`-th invoice falls in March 2024, the others in the other
  // months of 2020 to 2024 and in three series.
  const long spread = total / invoices;
  const char* series[] = {"     ", "EST  ", "FPR12"};
  for (long i = 1; i <= total; ++i) {
    const bool march = i % spread == 0;
    const int month = march ? 3 : 1 + static_cast<int>(i % 11) + (i % 11 >= 2 ? 1 : 0);
    const int year = march ? 2024 : 2020 + static_cast<int>(i % 5);
    (void)cfat.append_blank();
    put(cfat, "FRIF", Number{static_cast<double>(i), 6, 0});
    put(cfat, "RIF", Number{10, 6, 0});
    put(cfat, "TIPO", Value(std::string("A")));
    put(cfat, "NUMERO", Number{static_cast<double>(1 + i % 9999), 4, 0});
    put(cfat, "VERSIONEPA", Value(std::string(march ? "     " : series[i % 3])));
    put(cfat, "IMPORTO", Number{100, 11, 2});
    put(cfat, "DEMISS", Value(Date::from_ymd(year, month, 1 + static_cast<int>(i % 28))));
    put(cfat, "MPAG", Value(std::string("MP01")));
    put(cfat, "OGGETTO", Value(Memo{"Prestazioni odontoiatriche"}));
  }
  (void)db::workspace().commit_all();
  (void)cfat.unlock_all();
  (void)ccli.unlock_all();
  (void)cint.unlock_all();
  std::vector<long> march;
  for (long i = spread; i <= total; i += spread) march.push_back(i);
  // The month's files written once untimed, as an earlier run leaves them:
  // the timed writer and the pack then both replace existing files.
  for (long frif : march) (void)MAKEXMLPA(frif, false, std::nullopt, true);

  double t = bench::cpu_seconds();
  for (long frif : march)
    if (!MAKEXMLPA(frif, false, std::nullopt, true)) {
      std::fprintf(stderr, "invoice %ld not written\n", frif);
      return 1;
    }
  const double writer = bench::cpu_seconds() - t;

  // The year and the month typed in the box, then the closing alert; the
  // Enters left over from the set-up go first.
  console.clear_keys();
  console.put_text("2024");
  console.put_key(platform::console::key::Enter);
  console.put_text("03");
  console.put_key(platform::console::key::Enter);
  console.put_key(platform::console::key::Enter);
  t = bench::cpu_seconds();
  REMAKEXML();
  const double pack = bench::cpu_seconds() - t;
  const auto archive = std::filesystem::path(MYXMLDIR(true) + xml_pack_name(2024, 3));
  if (!std::filesystem::exists(archive)) {
    std::fprintf(stderr, "no archive\n");
    return 1;
  }
  std::printf(
      "%ld of %ld invoices: pack %8.3f s   writer alone %8.3f s   ratio %5.2f   (CPU, goal 1.30)\n",
      static_cast<long>(march.size()), total, pack, writer, pack / writer);
  std::filesystem::current_path("/");
  if (argc <= 3) std::filesystem::remove_all(folder);
  return pack / writer <= 1.3 ? 0 : 1;
}

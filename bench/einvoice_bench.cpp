// Writing a busy month of invoice XML files against plain writes of the
// same bytes in the same run, in CPU time; the goal is 0.3 s a thousand
// invoices.
//
//   einvoice_bench [invoices] [folder]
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
  const std::filesystem::path folder =
      argc > 2
          ? std::filesystem::path(argv[2])
          : std::filesystem::temp_directory_path() / ("einvoice_bench." + std::to_string(getpid()));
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
  for (long i = 1; i <= invoices; ++i) {
    (void)cfat.append_blank();
    put(cfat, "FRIF", Number{static_cast<double>(i), 6, 0});
    put(cfat, "RIF", Number{10, 6, 0});
    put(cfat, "TIPO", Value(std::string("A")));
    put(cfat, "NUMERO", Number{static_cast<double>(i), 4, 0});
    put(cfat, "IMPORTO", Number{100, 11, 2});
    put(cfat, "DEMISS", Value(Date::from_ymd(2024, 3, 1 + static_cast<int>(i % 28))));
    put(cfat, "MPAG", Value(std::string("MP01")));
    put(cfat, "OGGETTO", Value(Memo{"Prestazioni odontoiatriche"}));
  }
  (void)db::workspace().commit_all();
  (void)cfat.unlock_all();
  (void)ccli.unlock_all();
  (void)cint.unlock_all();
  (void)MAKEXMLPA(1, false, std::nullopt, true);  // settings read once, as a run does

  double t = bench::cpu_seconds();
  std::vector<std::string> files;
  for (long i = 1; i <= invoices; ++i) {
    const auto file = MAKEXMLPA(i, false, std::nullopt, true);
    if (!file) {
      std::fprintf(stderr, "invoice %ld not written\n", i);
      return 1;
    }
    files.push_back(*file);
  }
  const double ours = bench::cpu_seconds() - t;
  std::vector<std::string> contents;
  for (const std::string& f : files) contents.push_back(platform::os::read_file(f).value);
  t = bench::cpu_seconds();
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!platform::os::write_file(files[i] + ".copy", contents[i]).ok()) return 1;
  const double plain = bench::cpu_seconds() - t;
  const double goal = 0.3 * static_cast<double>(invoices) / 1000.0;
  std::printf("%-28s writer %8.3f s   plain writes %8.3f s   ratio %5.2f   (CPU, goal %.3f s)\n",
              "invoice XML files", ours, plain, ours / plain, goal);
  std::filesystem::current_path("/");
  if (argc <= 2) std::filesystem::remove_all(folder);
  return ours < goal ? 0 : 1;
}

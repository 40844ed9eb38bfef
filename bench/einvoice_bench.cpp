// Writing a busy month of invoice XML files against plain writes of the
// same bytes in the same run.
//
//   einvoice_bench [invoices] [folder]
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

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void put(platform::dbf::WorkArea& a, const char* field, const Value& v) {
  if (!a.put(field, v).ok()) {
    std::fprintf(stderr, "cannot write %s\n", field);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long invoices = argc > 1 ? std::atol(argv[1]) : 1000;
  const std::filesystem::path folder =
      argc > 2 ? std::filesystem::path(argv[2])
               : std::filesystem::temp_directory_path() / ("einvoice_bench." + std::to_string(getpid()));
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
  if (!platform::os::write_file("main.ini",
                                "[xml]\r\nversioneFPR=FPR12\r\n[FatturaElettronica]\r\nmynazione=IT\r\n"
                                "mycf=RSSMRA70A01F205Z\r\nmypiva=01234567890\r\nmynome=Mario\r\n"
                                "mycognome=Rossi\r\nmytitolo=Dott.\r\nmyinf=Via Roma 1\r\n"
                                "mycap=20100\r\nmycmn=Milano\r\nmysp=MI\r\nmycellulare=0212345678\r\n"
                                "myemail=studio@example.it\r\nmyregimefiscale=RF01\r\n"
                                "mytiporitenuta=RT01\r\nmytipodocumento=TD01\r\n"
                                "mycausalepagamento=A\r\nmytipopagamento=TP02\r\n")
           .ok())
    return 1;
  AINI() = INILOAD("main.ini");
  // Every other key at its default, created without asking.
  backend.script().type_ahead(std::string(200, '\r'));
  if (!SETUP(false, false)) return 1;

  platform::dbf::WorkArea& ccli = *db::workspace().find("CCLI");
  platform::dbf::WorkArea& cint = *db::workspace().find("CINT");
  platform::dbf::WorkArea& cfat = *db::workspace().find("CFAT");
  (void)ccli.append_blank();
  put(ccli, "CRIF", Number{1, 6, 0});
  put(ccli, "COGNOME", Value(std::string("Bianchi")));
  put(ccli, "NOME", Value(std::string("Anna")));
  put(ccli, "INDIRIZZO", Value(std::string("Via Verdi 3")));
  put(ccli, "CITTA", Value(std::string("Milano")));
  put(ccli, "CAP", Value(std::string("20100")));
  (void)cint.append_blank();
  put(cint, "RIF", Number{10, 6, 0});
  put(cint, "CRIF", Number{1, 6, 0});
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

  auto t = std::chrono::steady_clock::now();
  std::vector<std::string> files;
  for (long i = 1; i <= invoices; ++i) {
    const auto file = MAKEXMLPA(i, false, std::nullopt, true);
    if (!file) {
      std::fprintf(stderr, "invoice %ld not written\n", i);
      return 1;
    }
    files.push_back(*file);
  }
  const double ours = seconds_since(t);
  std::vector<std::string> contents;
  for (const std::string& f : files) contents.push_back(platform::os::read_file(f).value);
  t = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!platform::os::write_file(files[i] + ".copy", contents[i]).ok()) return 1;
  const double plain = seconds_since(t);
  std::printf("%-28s writer %8.3f s   plain writes %8.3f s   ratio %5.2f\n", "invoice XML files", ours,
              plain, ours / plain);
  std::filesystem::current_path("/");
  if (argc <= 2) std::filesystem::remove_all(folder);
  return ours < 1.0 ? 0 : 1;
}

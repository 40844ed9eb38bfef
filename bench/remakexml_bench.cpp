// Packing a busy month of invoice XML files among many years of invoices,
// against the XML writer alone on the same invoices in the same run.
//
//   remakexml_bench [invoices] [total] [folder]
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

  for (const std::string& name : DBFLIST()) {
    std::string file = name;
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!db::workspace().create_table(file, engine_structure(DBFMAKE(name))).ok()) return 1;
  }
  if (!platform::os::write_file(
           "main.ini",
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
  (void)MAKEXMLPA(march.front(), false, std::nullopt, true);  // settings read once, as a run does

  auto t = std::chrono::steady_clock::now();
  for (long frif : march)
    if (!MAKEXMLPA(frif, false, std::nullopt, true)) {
      std::fprintf(stderr, "invoice %ld not written\n", frif);
      return 1;
    }
  const double writer = seconds_since(t);

  // The year and the month typed in the box, then the closing alert; the
  // Enters left over from the set-up go first.
  console.clear_keys();
  console.put_text("2024");
  console.put_key(platform::console::key::Enter);
  console.put_text("03");
  console.put_key(platform::console::key::Enter);
  console.put_key(platform::console::key::Enter);
  t = std::chrono::steady_clock::now();
  REMAKEXML();
  const double pack = seconds_since(t);
  const auto archive = std::filesystem::path(MYXMLDIR(true) + xml_pack_name(2024, 3));
  if (!std::filesystem::exists(archive)) {
    std::fprintf(stderr, "no archive\n");
    return 1;
  }
  std::printf("%ld of %ld invoices: pack %8.3f s   writer alone %8.3f s   ratio %5.2f\n",
              static_cast<long>(march.size()), total, pack, writer, pack / writer);
  std::filesystem::current_path("/");
  if (argc <= 3) std::filesystem::remove_all(folder);
  return pack < 2.0 ? 0 : 1;
}

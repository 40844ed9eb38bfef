// The movement print against the engine's own walk of the same rows: one
// year out of ten years of movements (100,000), printed by document date to
// a file, should take at most about twice a walk of that year's movements
// in the same order reading the same fields.
//
//   movi_prt_bench [movements] [folder]
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cashbook/flt.h"
#include "cashbook/movi_prt.h"
#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"

using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

namespace {

constexpr int kYear = 2020;

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

platform::dbf::WorkArea& area(const char* alias) {
  platform::dbf::WorkArea* a = db::workspace().find(alias);
  if (a == nullptr) {
    std::fprintf(stderr, "%s is not open\n", alias);
    std::exit(1);
  }
  return *a;
}

void append(const char* alias, std::initializer_list<std::pair<const char*, Value>> fields) {
  platform::dbf::WorkArea& a = area(alias);
  bool ok = a.append_blank().ok();
  for (const auto& [name, value] : fields) ok = ok && a.put(name, value).ok();
  if (!ok || !a.commit().ok() || !a.unlock_all().ok()) {
    std::fprintf(stderr, "cannot append to %s\n", alias);
    std::exit(1);
  }
}

// Ten years of movements over 40 categories of 4 types, cash, bank and
// transfers.
void fill(long movements) {
  const char* signs[] = {"E", "U", "G", "E"};
  for (long t = 1; t <= 4; ++t)
    append("TIPI", {{"TRIF", Number{double(t), 6, 0}},
                    {"DESC", "TIPO " + std::to_string(t)},
                    {"SEGNO", signs[t - 1]},
                    {"FLGIMPO", "S"}});
  const char* accounts[] = {"C", "B", "1", "B"};
  for (long c = 1; c <= 40; ++c)
    append("CATE", {{"CRIF", Number{double(c), 6, 0}},
                    {"DESC", "CATEGORIA " + std::to_string(c)},
                    {"TRIF", Number{double(1 + c % 4), 3, 0}},
                    {"FLG_CB", accounts[c % 4]}});
  for (long i = 0; i < movements; ++i) {
    const Date day = Date::from_ymd(2015 + static_cast<int>(i % 10), 1 + static_cast<int>(i % 12),
                                    1 + static_cast<int>(i % 28));
    append("MOVI", {{"DATA", day},
                    {"CRIF", Number{double(1 + i % 40), 6, 0}},
                    {"DESCRIZION", "MOVIMENTO " + std::to_string(i)},
                    {"ESTREMI", "FT " + std::to_string(i)},
                    {"IMPORTO", Number{double(10 + i % 1000), 12, 2}},
                    {"IVA", Number{double(i % 100), 12, 2}}});
  }
}

// The engine's walk of the year's movements by document date, reading the
// fields the print reads.
double walk() {
  platform::dbf::WorkArea& a = area("MOVI");
  db::workspace().select("MOVI");
  const char* names[] = {"DATA", "CRIF",   "DESCRIZION", "ESTREMI", "PERC_NOND",
                         "IVA",  "NONIVA", "IMPORTO",    "RA"};
  int fields[9];
  for (int i = 0; i < 9; ++i) fields[i] = a.field_index(names[i]);
  (void)a.set_order(1);
  const std::string last = Date::from_ymd(kYear, 12, 31).key();
  const auto t = std::chrono::steady_clock::now();
  long n = 0;
  double sum = 0;
  for (auto s = a.seek(Value(Date::from_ymd(kYear, 1, 1).key()), true); s.ok() && !a.eof();
       s = a.skip(1)) {
    if (a.get(fields[0]).value().as_date().key() > last) break;
    for (int f = 1; f < 9; ++f) (void)a.get(fields[f]);
    sum += a.get(fields[7]).value().as_double();
    ++n;
  }
  const double secs = seconds_since(t);
  std::printf("  walked %ld movements of %d (%.2f)\n", n, kYear, sum);
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  const long movements = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::filesystem::path folder =
      argc > 2
          ? std::filesystem::path(argv[2])
          : std::filesystem::temp_directory_path() / ("movi_prt_bench." + std::to_string(getpid()));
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
  fill(movements);

  const double bare = walk();
  ReportFilter& f = cashbook::run_report_filter();
  f.dalla_data = Date::from_ymd(kYear, 1, 1);
  f.alla_data = Date::from_ymd(kYear, 12, 31);
  f.flg_skippg = "S";
  namespace key = platform::console::key;
  SETDEV("OUT");
  backend.script().key('T').key('O').key(key::F10).key('D');
  const auto t = std::chrono::steady_clock::now();
  MOVI_PRT();
  const double print = seconds_since(t);
  const auto size = std::filesystem::file_size(print::stream_path());
  std::printf("  printed %ju bytes\n", static_cast<std::uintmax_t>(size));
  std::printf("%-28s print %8.3f s   walk %8.3f s   ratio %5.2f\n", "movi_prt (one year)", print,
              bare, print / bare);
  std::filesystem::current_path("/");
  if (argc <= 2) std::filesystem::remove_all(folder);
  return print <= 2 * bare ? 0 : 1;
}

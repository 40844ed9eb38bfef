// The bank and cash summary against the engine's own walk of the same rows:
// MOVI_RIE over ten years of movements (100,000 of them, 300 categories),
// printed to a file by document date, once from the first movement and once
// from a from-date that makes it add up the year's opening balance first,
// should take at most about twice a walk of every movement in date order
// reading the fields the report reads.
//
//   movi_rie_bench [movements] [folder]
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cashbook/flt.h"
#include "cashreports/movi_rie.h"
#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "print/job.h"
#include "settings/screen.h"

using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

namespace {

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

// Ten years of movements over 300 categories: bank and cash income and
// expense, and transfers both ways, every one of them adding to the sums.
void fill(long movements) {
  const char* signs = "EUG";
  for (long t = 1; t <= 3; ++t)
    append("TIPI", {{"TRIF", Number{double(t), 6, 0}},
                    {"DESC", "TIPO " + std::to_string(t)},
                    {"SEGNO", std::string(1, signs[t - 1])},
                    {"FLGIMPO", "S"}});
  for (long c = 1; c <= 300; ++c) {
    const long kind = c % 6;  // 0-3 bank or cash income or expense, 4-5 transfers
    append("CATE", {{"CRIF", Number{double(c), 6, 0}},
                    {"DESC", "CATEGORIA " + std::to_string(c)},
                    {"TRIF", Number{double(kind < 4 ? 1 + kind % 2 : 3), 3, 0}},
                    {"FLG_CB", std::string(1, "BBCC12"[kind])}});
  }
  const Date first = Date::from_key("20150101");
  for (long i = 0; i < movements; ++i) {
    const Date day = first + static_cast<int>(i * 3650 / movements);
    append("MOVI", {{"DATA", day},
                    {"CRIF", Number{double(1 + i % 300), 6, 0}},
                    {"DESCRIZION", "MOVIMENTO " + std::to_string(i)},
                    {"ESTREMI", "FATTURA " + std::to_string(i)},
                    {"PERC_NOND", Number{double(i % 7 == 0 ? 50 : 0), 6, 2}},
                    {"IMPORTO", Number{double(10 + i % 1000), 12, 2}}});
  }
}

// The engine's walk of every movement in date order, reading the fields the
// report reads.
double walk() {
  platform::dbf::WorkArea& a = area("MOVI");
  db::workspace().select("MOVI");
  const int fields[] = {a.field_index("DATA"),       a.field_index("CRIF"),
                        a.field_index("DESCRIZION"), a.field_index("ESTREMI"),
                        a.field_index("PERC_NOND"),  a.field_index("IMPORTO")};
  (void)a.set_order(1);
  const auto t = std::chrono::steady_clock::now();
  long n = 0;
  double sum = 0;
  for (auto s = a.go_top(); s.ok() && !a.eof(); s = a.skip(1)) {
    for (int f : fields) (void)a.get(f);
    sum += a.get(fields[5]).value().as_double();
    ++n;
  }
  const double secs = seconds_since(t);
  std::printf("  walked %ld movements (%.2f)\n", n, sum);
  return secs;
}

double timed(platform::console::HeadlessBackend& backend, const char* from) {
  ReportFilter& f = cashbook::run_report_filter();
  f.dalla_data = *from ? Date::from_key(from) : Date();
  f.alla_data = Date();
  f.crif = 0;
  f.trif = 0;
  namespace key = platform::console::key;
  backend.script().key('O').key(key::F10).key('M');
  const auto t = std::chrono::steady_clock::now();
  MOVI_RIE();
  const double secs = seconds_since(t);
  std::error_code ec;
  std::printf("  printed %ju bytes\n",
              static_cast<std::uintmax_t>(std::filesystem::file_size(print::stream_path(), ec)));
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  const long movements = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::filesystem::path folder =
      argc > 2
          ? std::filesystem::path(argv[2])
          : std::filesystem::temp_directory_path() / ("movi_rie_bench." + std::to_string(getpid()));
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
  SETDEV("OUT");

  // The best of three runs each: the machine is shared.
  double bare = walk(), whole = timed(backend, ""), opening = timed(backend, "20150701");
  for (int run = 1; run < 3; ++run) {
    bare = std::min(bare, walk());
    whole = std::min(whole, timed(backend, ""));
    opening = std::min(opening, timed(backend, "20150701"));
  }
  std::printf("%-28s report %8.3f s   walk %8.3f s   ratio %5.2f\n", "movi_rie (all)", whole, bare,
              whole / bare);
  std::printf("%-28s report %8.3f s   walk %8.3f s   ratio %5.2f\n", "movi_rie (from 1 July)",
              opening, bare, opening / bare);
  std::filesystem::current_path("/");
  if (argc <= 2) std::filesystem::remove_all(folder);
  return whole <= 2 * bare && opening <= 2 * bare ? 0 : 1;
}

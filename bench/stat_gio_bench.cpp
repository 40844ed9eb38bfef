// The monthly control statistics over all years against the engine's own
// walk of the same rows with their lookups: STAT_GIO over 200,000 movements
// and 3,650 days of hours should take at most about twice a walk of every
// movement in date order with its category and type, and of every day.
//
//   stat_gio_bench [movements] [folder]
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cashbook/codes.h"
#include "cashreports/stat_gio.h"
#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"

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

Value n(double v, int width, int decimals = 0) {
  return Number{v, width, decimals};
}

// Ten years of movements over 60 categories of six types of every sign,
// a day of hours for each day of those years, three brackets a year.
void fill(long movements) {
  const char* signs[] = {"E", "U", "E", "U", "P", "S"};
  const char* taxed[] = {"S", "S", "N", "N", "S", "S"};
  for (long t = 1; t <= 6; ++t)
    append("TIPI", {{"TRIF", n(t, 6)},
                    {"SEGNO", signs[t - 1]},
                    {"FLGIMPO", taxed[t - 1]},
                    {"FLGCOSTO1", t == 2 ? "S" : "N"},
                    {"FLGCOSTO2", t == 4 ? "S" : "N"}});
  for (long c = 1; c <= 60; ++c)
    append("CATE", {{"CRIF", n(c, 6)}, {"TRIF", n(1 + c % 6, 3)}, {"FLG_CB", c % 2 ? "B" : "C"}});
  for (int y = 2015; y <= 2024; ++y) {
    append("IRPEF", {{"ANNO", n(y, 4)},
                     {"DA", n(0, 12, 2)},
                     {"A", n(28000, 12, 2)},
                     {"ALIQUOTA", n(23, 5, 2)}});
    append("IRPEF", {{"ANNO", n(y, 4)},
                     {"DA", n(28000, 12, 2)},
                     {"A", n(50000, 12, 2)},
                     {"ALIQUOTA", n(35, 5, 2)}});
    append("IRPEF", {{"ANNO", n(y, 4)},
                     {"DA", n(50000, 12, 2)},
                     {"A", n(0, 12, 2)},
                     {"ALIQUOTA", n(43, 5, 2)}});
  }
  for (long i = 0; i < movements; ++i) {
    const Date day = Date::from_ymd(2015 + static_cast<int>(i % 10), 1 + static_cast<int>(i % 12),
                                    1 + static_cast<int>(i % 28));
    append("MOVI",
           {{"DATA", day}, {"CRIF", n(1 + i % 60, 6)}, {"IMPORTO", n(10 + i % 1000, 12, 2)}});
  }
  const Date first = Date::from_ymd(2015, 1, 1);
  for (int d = 0; d < 3650; ++d)
    append("COSTI", {{"DATA", first + d}, {"ORE_1", n(d % 9, 3)}, {"ORE_2", n(10, 3)}});
}

// The engine's walk of every movement in date order with the lookups of its
// category and of the category's type, then of every day of hours.
double walk() {
  platform::dbf::WorkArea& movi = area("MOVI");
  db::workspace().select("MOVI");
  const int data = movi.field_index("DATA");
  const int crif = movi.field_index("CRIF");
  const int importo = movi.field_index("IMPORTO");
  (void)movi.set_order(1);
  const auto t = std::chrono::steady_clock::now();
  long count = 0;
  double sum = 0;
  for (auto s = movi.go_top(); s.ok() && !movi.eof(); s = movi.skip(1)) {
    const Date d = movi.get(data).value().as_date();
    const TypeRecord type =
        DTIPI(DCATE(static_cast<long>(movi.get(crif).value().as_double())).trif);
    if (type.segno == "E" && d.year() > 0) sum += movi.get(importo).value().as_double();
    ++count;
  }
  platform::dbf::WorkArea& costi = area("COSTI");
  const int ore = costi.field_index("ORE_1");
  (void)costi.set_order(1);
  long hours = 0;
  for (auto s = costi.go_top(); s.ok() && !costi.eof(); s = costi.skip(1))
    hours += static_cast<long>(costi.get(ore).value().as_double());
  const double secs = seconds_since(t);
  std::printf("  walked %ld movements (income %.2f) and %ld hours\n", count, sum, hours);
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  const long movements = argc > 1 ? std::atol(argv[1]) : 200000;
  const std::filesystem::path folder =
      argc > 2
          ? std::filesystem::path(argv[2])
          : std::filesystem::temp_directory_path() / ("stat_gio_bench." + std::to_string(getpid()));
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
  backend.script().key(platform::console::key::Esc);
  const auto t = std::chrono::steady_clock::now();
  STAT_GIO(std::nullopt, 1);
  const double statistics = seconds_since(t);
  std::printf("%-28s statistics %8.3f s   walk with lookups %8.3f s   ratio %5.2f\n",
              "monthly control, all years", statistics, bare, statistics / bare);
  std::filesystem::current_path("/");
  if (argc <= 2) std::filesystem::remove_all(folder);
  return statistics <= 2 * bare ? 0 : 1;
}

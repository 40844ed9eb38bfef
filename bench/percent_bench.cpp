// The percentage breakdowns against the engine's own walk of the same rows:
// PERCENT and SUBPERC over 200,000 movements, 50 types and 400 categories
// should each take at most about twice a walk of every movement by
// category.
//
//   percent_bench [movements] [folder]
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "cashreports/percent.h"
#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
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

// Ten years of movements over 400 categories of 50 types.
void fill(long movements) {
  for (long t = 1; t <= 50; ++t)
    append("TIPI", {{"TRIF", Number{double(t), 6, 0}},
                    {"DESC", "TIPO " + std::to_string(t)},
                    {"SEGNO", t % 2 ? "E" : "U"},
                    {"FLGIMPO", t % 5 ? "S" : "N"}});
  for (long c = 1; c <= 400; ++c)
    append("CATE", {{"CRIF", Number{double(c), 6, 0}},
                    {"DESC", "CATEGORIA " + std::to_string(c)},
                    {"TRIF", Number{double(1 + c % 50), 3, 0}}});
  for (long i = 0; i < movements; ++i) {
    const Date paid = Date::from_ymd(2015 + static_cast<int>(i % 10), 1 + static_cast<int>(i % 12),
                                     1 + static_cast<int>(i % 28));
    append("MOVI", {{"DATA", paid},
                    {"DATA_PAG", paid},
                    {"CRIF", Number{double(1 + i % 400), 6, 0}},
                    {"IMPORTO", Number{double(10 + i % 1000), 12, 2}}});
  }
}

// The engine's walk of every movement in category order, reading the
// fields the breakdowns read.
double walk() {
  platform::dbf::WorkArea& a = area("MOVI");
  db::workspace().select("MOVI");
  const int data_pag = a.field_index("DATA_PAG");
  const int crif = a.field_index("CRIF");
  const int importo = a.field_index("IMPORTO");
  (void)a.set_order(2);
  const auto t = std::chrono::steady_clock::now();
  long n = 0;
  double sum = 0;
  for (auto s = a.go_top(); s.ok() && !a.eof(); s = a.skip(1)) {
    if (a.get(data_pag).value().as_date().year() == 2024 && a.get(crif).value().as_double() > 0)
      sum += a.get(importo).value().as_double();
    ++n;
  }
  const double secs = seconds_since(t);
  std::printf("  walked %ld movements (2024: %.2f)\n", n, sum);
  return secs;
}

double timed(bool (*breakdown)(std::optional<int>), platform::console::HeadlessBackend& backend) {
  backend.script().key(platform::console::key::Esc);
  const auto t = std::chrono::steady_clock::now();
  breakdown(2024);
  return seconds_since(t);
}

}  // namespace

int main(int argc, char** argv) {
  const long movements = argc > 1 ? std::atol(argv[1]) : 200000;
  const std::filesystem::path folder = argc > 2 ? std::filesystem::path(argv[2])
                                                : std::filesystem::temp_directory_path() /
                                                      ("percent_bench." + std::to_string(getpid()));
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
  const double types = timed(PERCENT, backend);
  const double categories = timed(SUBPERC, backend);
  std::printf("%-28s breakdown %8.3f s   walk %8.3f s   ratio %5.2f\n", "percent (types)", types,
              bare, types / bare);
  std::printf("%-28s breakdown %8.3f s   walk %8.3f s   ratio %5.2f\n", "subperc (categories)",
              categories, bare, categories / bare);
  std::filesystem::current_path("/");
  if (argc <= 2) std::filesystem::remove_all(folder);
  return types <= 2 * bare && categories <= 2 * bare ? 0 : 1;
}

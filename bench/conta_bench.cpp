// The record counts of the utilities menu against the engine's own walk of
// the same rows: CONTA over many patients and chart items should take at
// most about twice a bare walk in index order.
//
//   conta_bench [patients] [chart items] [folder]
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/core/date.h"
#include "utilities/conta.h"

using platform::core::Date;
using platform::core::Value;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void fill(const char* alias, const char* field, long count) {
  platform::dbf::WorkArea* a = db::workspace().find(alias);
  if (a == nullptr) {
    std::fprintf(stderr, "%s is not open\n", alias);
    std::exit(1);
  }
  for (long i = 0; i < count; ++i) {
    if (!a->append_blank().ok() ||
        !a->put(field, Value(Date::from_ymd(2000 + static_cast<int>(i % 40),
                                            1 + static_cast<int>(i % 12), 1)))
             .ok()) {
      std::fprintf(stderr, "cannot append to %s\n", alias);
      std::exit(1);
    }
  }
  (void)a->commit();
  (void)a->unlock_all();
}

// A bare walk in the first order, reading the date field of each record.
double walk(const char* alias, const char* field) {
  platform::dbf::WorkArea* a = db::workspace().find(alias);
  const int f = a->field_index(field);
  (void)a->set_order(1);
  const auto t = std::chrono::steady_clock::now();
  long n = 0;
  for (auto s = a->go_top(); s.ok() && !a->eof(); s = a->skip(1)) n += a->get(f).ok();
  const double secs = seconds_since(t);
  std::printf("  walked %ld %s records\n", n, alias);
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  const long patients = argc > 1 ? std::atol(argv[1]) : 50000;
  const long items = argc > 2 ? std::atol(argv[2]) : 2000000;
  const std::filesystem::path folder = argc > 3 ? std::filesystem::path(argv[3])
                                                : std::filesystem::temp_directory_path() /
                                                      ("conta_bench." + std::to_string(getpid()));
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
  fill("CCLI", "DATA", patients);
  fill("CDAT", "DESEGUITO", items);

  const double bare = walk("CCLI", "DATA") + walk("CDAT", "DESEGUITO");
  backend.script().key('\r');
  const auto t = std::chrono::steady_clock::now();
  CONTA();
  const double conta = seconds_since(t);
  std::printf("%-28s conta %8.3f s   bare walk %8.3f s   ratio %5.2f\n", "record counts", conta,
              bare, conta / bare);
  std::filesystem::current_path("/");
  if (argc <= 3) std::filesystem::remove_all(folder);
  return conta <= 2 * bare ? 0 : 1;
}

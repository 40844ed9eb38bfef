// The dental chart of a full quote (272 items among many quotes) drawn by
// the chart editor, against the engine's own seek and walk of the same
// items: drawing should cost a small multiple of the bare walk, one seek and
// one pass, never a seek per cell.
//
//   chart_bench [quotes] [draws] [folder]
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
#include "platform/core/value.h"
#include "quotes/prev.h"

using platform::core::Number;
using platform::core::Value;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

platform::dbf::WorkArea& table(const char* alias) {
  platform::dbf::WorkArea* a = db::workspace().find(alias);
  if (a == nullptr) {
    std::fprintf(stderr, "%s is not open\n", alias);
    std::exit(1);
  }
  return *a;
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "cannot %s\n", what);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long quotes = argc > 1 ? std::atol(argv[1]) : 200;
  const long draws = argc > 2 ? std::atol(argv[2]) : 200;
  const std::filesystem::path folder = argc > 3 ? std::filesystem::path(argv[3])
                                                : std::filesystem::temp_directory_path() /
                                                      ("chart_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  ::setenv("STAT_ID", "BENCH", 1);

  platform::console::HeadlessBackend backend;
  platform::console::Console console(backend);
  platform::console::ScopedConsole scoped(console);
  for (const std::string& name : DBFLIST()) {
    std::string file = name;
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    check(db::workspace().create_table(file, engine_structure(DBFMAKE(name))).ok(), "create");
  }
  check(SETUP(false, false), "open the tables");

  // Every quote full, the quotes interleaved as workstations add them.
  platform::dbf::WorkArea& cint = table("CINT");
  for (long rif = 1; rif <= quotes; ++rif) {
    check(cint.append_blank().ok() && cint.put("RIF", Value(Number{double(rif), 6, 0})).ok() &&
              cint.put("CRIF", Value(Number{1, 6, 0})).ok(),
          "add a quote");
  }
  check(cint.commit().ok() && cint.unlock_all().ok(), "commit the quotes");
  platform::dbf::WorkArea& cdat = table("CDAT");
  for (long slot = 1; slot <= 272; ++slot) {
    for (long rif = 1; rif <= quotes; ++rif) {
      check(cdat.append_blank().ok() && cdat.put("RIF", Value(Number{double(rif), 6, 0})).ok() &&
                cdat.put("IDX", Value(Number{double(slot), 3, 0})).ok() &&
                cdat.put("COD_TAR", Value("A01")).ok() && cdat.put("STATO", Value("N")).ok(),
            "add an item");
    }
  }
  check(cdat.commit().ok() && cdat.unlock_all().ok(), "commit the items");

  const long rif = quotes / 2 + 1;
  const std::string key = Number{double(rif), 6, 0}.str();
  check(cdat.set_order(1).ok(), "set the order");
  const int f_code = cdat.field_index("COD_TAR");
  const int f_state = cdat.field_index("STATO");
  const int f_rif = cdat.field_index("RIF");
  long walked = 0;
  auto t = std::chrono::steady_clock::now();
  for (long i = 0; i < draws; ++i) {
    check(cdat.seek(Value(key), true).ok(), "seek");
    while (!cdat.eof() && static_cast<long>(cdat.get(f_rif).value().as_double()) == rif) {
      walked += cdat.get(f_code).ok() && cdat.get(f_state).ok();
      check(cdat.skip(1).ok(), "skip");
    }
  }
  const double bare = seconds_since(t);

  quotes::ChartSession& s = quotes::chart_session();
  s.rif = rif;
  s.crif = 1;
  s.holds_quote = true;
  db::workspace().select(std::string_view("CINT"));
  t = std::chrono::steady_clock::now();
  for (long i = 0; i < draws; ++i) DISPALLDATI();
  const double drawn = seconds_since(t);
  for (auto it = s.drawn.rbegin(); it != s.drawn.rend(); ++it) WINCLOSE(*it);

  std::printf("%ld items walked\n", walked);
  std::printf("%-28s draw %8.3f s   bare walk %8.3f s   ratio %5.2f\n", "full chart x draws", drawn,
              bare, drawn / bare);
  std::filesystem::current_path("/");
  if (argc <= 3) std::filesystem::remove_all(folder);
  return drawn <= 10 * bare ? 0 : 1;
}

// Every patient's laboratory forms on a large LABO table, headless: each key
// timed from its arrival to the next wait for a key (rows and the panel of
// the highlighted form's patient redrawn), beside the same keys in a plain
// browse of the same table and columns without the panel.
//
//   labo_bench [forms] [patients] [folder]
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/timing_backend.h"
#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "datamodel/tablescope.h"
#include "documents/labo.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/tb/memo_tables.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/core/clock.h"
#include "platform/dbf/workspace.h"

using platform::core::Date;
using platform::core::Number;
namespace con = platform::console;
namespace key = platform::console::key;
namespace pd = platform::dbf;
using bench::Clock;
using bench::ms_between;
using bench::TimingBackend;

namespace {

void check(const pd::Status& s, const char* what) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, s.text().c_str());
    std::exit(1);
  }
}

void fill(const std::filesystem::path& dir, int forms, int patients) {
  pd::Workspace ws;
  for (std::string name : DBFLIST()) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    check(ws.create_table((dir / name).string(), engine_structure(DBFMAKE(name))), "create");
  }
  check(ws.use((dir / "ccli.dbf").string(), "CCLI"), "use");
  pd::WorkArea& c = ws.current();
  for (int i = 1; i <= patients; ++i) {
    check(c.append_blank(), "append");
    check(c.put("CRIF", Number{static_cast<double>(i), 6, 0}), "put");
    check(c.put("COGNOME", "COGNOME" + std::to_string(i)), "put");
    check(c.put("NOME", "NOME"), "put");
    check(c.put("DNASCITA", Date::from_ymd(1950 + i % 50, 1 + i % 12, 1 + i % 28)), "put");
    check(c.commit(), "commit");
  }
  check(c.unlock_all(), "unlock");
  check(ws.use((dir / "labo.dbf").string(), "LABO"), "use");
  pd::WorkArea& a = ws.current();
  for (int i = 1; i <= forms; ++i) {
    check(a.append_blank(), "append");
    check(a.put("CRIF", Number{static_cast<double>(1 + (i * 7919) % patients), 6, 0}), "put");
    check(a.put("DATA", Date::from_ymd(2000 + i % 25, 1 + i % 12, 1 + i % 28)), "put");
    check(a.put("NUMERO", Number{static_cast<double>(i % 10000), 4, 0}), "put");
    check(a.put("NOTE", "Corona in zirconio, colore A" + std::to_string(i % 4)), "put");
    check(a.put("LEGA1", "oro"), "put");
    check(a.put("ADR1_LABOR", "Laboratorio"), "put");
    check(a.commit(), "commit");
  }
  check(a.unlock_all(), "unlock");
  check(ws.close_all(), "close");
}

// The same table and columns, without the panel.
void plain_browse() {
  TableScope labo("LABO");
  SETORDER(1);
  WinRecord w = WINOPEN(3, 0, MYMAXROW() - 3, MYMAXCOL() - 1, {.two_line_footer = true});
  TbColumns fld;
  for (const char* f : {"DATA", "NUMERO", "NOTE", "LEGA1", "LEGA2", "ADR1_LABOR", "ADR2_LABOR"})
    fld.push_back({.heading = f, .field = f});
  auto b = TBMAKE(fld, w, WINFTOP(w) + 5, WINFLEFT(w), WINFBOTTOM(w), WINFRIGHT(w));
  TBTOP(*b);
  TBACTIVATE(*b, {});
  WINCLOSE(w);
}

// The worst key among the arrows and the page keys, and the end.
struct Times {
  double worst_move = 0, end = 0;
};

Times run(TimingBackend& backend, int moves, const std::function<void()>& screen) {
  con::Script& script = backend.inner.script();
  for (int i = 0; i < moves; ++i) script.key(i % 4 == 3 ? key::PgDn : key::Down);
  script.key(key::CtrlPgDn).key(key::F10);
  backend.waits.clear();
  screen();
  const auto& w = backend.waits;
  Times t;
  if (w.size() < static_cast<std::size_t>(moves) + 2) {
    std::fprintf(stderr, "waited %zu times, %d expected\n", w.size(), moves + 2);
    std::exit(1);
  }
  for (int i = 1; i <= moves; ++i)
    t.worst_move = std::max(t.worst_move, ms_between(w[static_cast<std::size_t>(i) - 1],
                                                     w[static_cast<std::size_t>(i)]));
  t.end = ms_between(w[static_cast<std::size_t>(moves)], w[static_cast<std::size_t>(moves) + 1]);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int forms = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int patients = argc > 2 ? std::atoi(argv[2]) : 5000;
  const std::filesystem::path dir = argc > 3 ? std::filesystem::path(argv[3])
                                             : std::filesystem::temp_directory_path() /
                                                   ("labo_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  ::setenv("STAT_ID", "BENCH", 1);

  const auto t_fill = Clock::now();
  fill(dir, forms, patients);
  std::printf("%d forms of %d patients written in %.1f s\n", forms, patients,
              ms_between(t_fill, Clock::now()) / 1000.0);

  TimingBackend backend;
  con::Console console(backend);
  con::ScopedConsole scoped_console(console);
  platform::core::ManualClock manual;
  platform::core::ScopedClock scoped_clock(manual);
  pd::Workspace ws;
  db::ScopedWorkspace scoped_ws(ws);
  install_memo_tables();
  if (!SETUP(false, false)) {
    std::fprintf(stderr, "the tables did not open\n");
    return 1;
  }
  const int moves = 40;
  const Times forms_screen = run(backend, moves, [] { LABO(); });
  const Times plain = run(backend, moves, plain_browse);
  const auto report = [](const char* name, double screen, double alone) {
    std::printf("%-18s forms %8.3f ms   browse alone %8.3f ms   ratio %6.1f%s\n", name, screen,
                alone, alone > 0 ? screen / alone : 0.0, screen < 10.0 ? "" : "   (over 10 ms)");
  };
  report("move (worst)", forms_screen.worst_move, plain.worst_move);
  report("end", forms_screen.end, plain.end);

  close_all_tables();
  if (argc <= 3) std::filesystem::remove_all(dir);
  return 0;
}

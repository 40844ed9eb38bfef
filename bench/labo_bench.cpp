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

#include "bench/screen_bench.h"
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

using namespace bench::names;
using bench::TimingBackend;

namespace {

// Each form's patient is 1 + (i * 7919) % patients, which scatters consecutive forms over the
// patients instead of in runs: with 5000 patients, form 1 goes to patient 2920 and form 2 to
// patient 839. The day stays within 1 to 28, so every generated date is valid in any month.
void fill(pd::Workspace& ws, const std::filesystem::path& dir, int forms, int patients) {
  bench::write_rows(ws, dir, "ccli.dbf", patients, [](pd::WorkArea& c, long i) {
    put(c, "CRIF", Number{static_cast<double>(i), 6, 0});
    put(c, "COGNOME", "COGNOME" + std::to_string(i));
    put(c, "NOME", "NOME");
    put(c, "DNASCITA", Date::from_ymd(1950 + static_cast<int>(i % 50), 1 + i % 12, 1 + i % 28));
  });
  bench::write_rows(ws, dir, "labo.dbf", forms, [&](pd::WorkArea& a, long i) {
    put(a, "CRIF", Number{static_cast<double>(1 + (i * 7919) % patients), 6, 0});
    put(a, "DATA", Date::from_ymd(2000 + static_cast<int>(i % 25), 1 + i % 12, 1 + i % 28));
    put(a, "NUMERO", Number{static_cast<double>(i % 10000), 4, 0});
    put(a, "NOTE", "Corona in zirconio, colore A" + std::to_string(i % 4));
    put(a, "LEGA1", "oro");
    put(a, "ADR1_LABOR", "Laboratorio");
  });
}

// The same table and columns, without the panel.
void plain_browse() {
  TableScope labo("LABO");
  SETORDER(1);
  // The window leaves three rows above and below it, and the browse inside starts five rows below
  // its top, so the rows on screen match the forms screen.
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

// Scripts `moves` moves and then CtrlPgDn and F10, runs `screen`, and reads the recorded waits for
// a key. Wait k comes right after key k, so move k takes w[k] minus w[k-1].
Times time_keys(TimingBackend& backend, int moves, const std::function<void()>& screen) {
  con::Script& script = backend.inner.script();
  // Every fourth key is a page key: 40 moves give 30 Down and 10 PgDn.
  for (int i = 0; i < moves; ++i) script.key(i % 4 == 3 ? key::PgDn : key::Down);
  script.key(key::CtrlPgDn).key(key::F10);
  // Cleared so that the waits of an earlier screen do not shift the indexes below.
  backend.waits.clear();
  screen();
  const auto& w = backend.waits;
  Times t;
  // The first wait, one per move and one after CtrlPgDn must all be present. Any fewer means the
  // screen stopped reading keys early, and the run ends with exit code 1.
  if (w.size() < static_cast<std::size_t>(moves) + 2) {
    std::fprintf(stderr, "waited %zu times, %d expected\n", w.size(), moves + 2);
    std::exit(1);
  }
  for (int i = 1; i <= moves; ++i)
    t.worst_move = std::max(t.worst_move, ms_between(w[static_cast<std::size_t>(i) - 1],
                                                     w[static_cast<std::size_t>(i)]));
  // The span from the last move to the next wait is the CtrlPgDn key.
  t.end = ms_between(w[static_cast<std::size_t>(moves)], w[static_cast<std::size_t>(moves) + 1]);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 2, "labo_bench");
  const int forms = args.count(1, 50000);
  const int patients = args.count(2, 5000);
  install_memo_tables();

  bench::ScreenRun run(
      args.dir(), std::to_string(forms) + " forms of " + std::to_string(patients) + " patients",
      [&](pd::Workspace& ws) { fill(ws, args.dir(), forms, patients); });
  const int moves = 40;
  // Both screens get the same script of keys, one after the other, on the same filled tables.
  const Times forms_screen = time_keys(run.backend, moves, [] { LABO(); });
  const Times plain = time_keys(run.backend, moves, plain_browse);
  const auto report = [](const char* name, double screen, double alone) {
    bench::print_ratio({name, "forms", screen, "browse alone", alone, bench::over_10_ms(screen)},
                       {.name_width = 18, .unit = "ms", .ratio_width = 6, .ratio_decimals = 1});
  };
  report("move (worst)", forms_screen.worst_move, plain.worst_move);
  report("end", forms_screen.end, plain.end);

  return 0;
}

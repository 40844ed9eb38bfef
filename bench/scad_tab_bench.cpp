// The payment schedule over every patient on large tables, headless: each
// key (moving down a row, paging down) timed from its arrival to the next
// wait for a key, the panel of the settled row's patient included, beside
// the same keys on the same browse of SCAD without the panel.
//
//   scad_tab_bench [patients] [due dates] [folder]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/screen_bench.h"
#include "datamodel/lookups.h"
#include "datamodel/setup.h"
#include "followup/scad_tab.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/dbf/workspace.h"

using namespace bench::names;

namespace {

void fill(pd::Workspace& ws, const std::filesystem::path& dir, int patients, int dues) {
  bench::write_rows(ws, dir, "ccli.dbf", patients, [](pd::WorkArea& c, long i) {
    put(c, "CRIF", Number{static_cast<double>(i), 6, 0});
    put(c, "COGNOME", "COGNOME" + std::to_string(i));
    put(c, "NOME", "NOME" + std::to_string(i));
  });
  std::mt19937 rng(7);
  bench::write_rows(ws, dir, "scad.dbf", dues, [&](pd::WorkArea& s, long i) {
    // The seed is fixed, so every run draws the same due dates; each one's CRIF falls between 1
    // and `patients`, its date between 2020 and 2025 on days 1 to 28, its amount between 0 and
    // 999.99.
    put(s, "CRIF", Number{static_cast<double>(1 + rng() % patients), 6, 0});
    put(s, "DATA",
        Date::from_ymd(2020 + static_cast<int>(rng() % 6), 1 + rng() % 12, 1 + rng() % 28));
    put(s, "IMPORTO", Number{static_cast<double>(rng() % 100000) / 100, 12, 2});
    put(s, "NOTE", "RATA " + std::to_string(i));
  });
}

// Queues `moves` Down keys, then `pages` PgDn keys, then F10, so each screen reads moves + pages +
// 1 keys, the count printed below.
void script_keys(con::Script& script, int moves, int pages) {
  for (int i = 0; i < moves; ++i) script.key(key::Down);
  for (int i = 0; i < pages; ++i) script.key(key::PgDn);
  script.key(key::F10);
}

// The same browse of SCAD in date order, without the panel.
void plain_browse() {
  SELECTTABLE("SCAD");
  SETORDER(2);
  WinRecord w = WINOPEN(2, 0, MYMAXROW(), MYMAXCOL() - 1, {.title = "SCADENZIARTIO"});
  TbColumn name{.heading = "COGNOME e NOME", .picture = "@S20"};
  // The name column is computed for each row from the current record's CRIF; a failed read passes
  // 0 to DCCLI.
  name.data = [](const std::optional<Value>&) -> Value {
    auto crif = db::area().get("CRIF");
    return DCCLI(crif.ok() ? static_cast<long>(crif.value().as_double()) : 0, 19);
  };
  TbColumns fld = {name,
                   TbColumn{.heading = "DATA;SCADENZA", .field = "DATA", .picture = "@D"},
                   TbColumn{.heading = "NOTE", .field = "NOTE", .picture = "@S45"},
                   TbColumn{.heading = "IMPORTO", .field = "IMPORTO", .picture = "@9"},
                   TbColumn{.heading = "DATA;INS", .field = "DATA_INS"},
                   TbColumn{.heading = "CRIF", .field = "CRIF"}};
  auto b = TBMAKE(fld, w, w.top + 8, std::nullopt, WINFBOTTOM(w));
  TBORDER(*b, 2);
  TBTOP(*b);
  TBACTIVATE(*b, {});
  // Runs once TBACTIVATE has returned after the scripted keys.
  WINCLOSE(w);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 2, "scad_tab_bench");
  const int patients = args.count(1, 50000);
  const int dues = args.count(2, 100000);

  bench::ScreenRun run(
      args.dir(), std::to_string(dues) + " due dates of " + std::to_string(patients) + " patients",
      [&](pd::Workspace& ws) { fill(ws, args.dir(), patients, dues); });
  const int moves = 30, pages = 20;
  con::Script& script = run.backend.inner.script();

  // The same script is queued before each screen, so both screens see identical keys.
  script_keys(script, moves, pages);
  SCAD_TAB();
  // The waits are not cleared between the two screens, so the plain browse's waits follow the
  // schedule's from index `first` on.
  const std::size_t first = run.backend.waits.size();
  // With one wait per key, the defaults give 51 waits (0 to 50): the interval after wait i covers
  // the key read there, so the downs are intervals 0 to 29 and the pages are 30 to 49; the wait
  // that reads F10 starts no interval.
  const double with_move = run.worst(0, static_cast<std::size_t>(moves));
  const double with_page = run.worst(static_cast<std::size_t>(moves), first - 1);

  script_keys(script, moves, pages);
  plain_browse();
  // Starting at `first` leaves out the gap from the schedule's last wait to the plain browse's
  // first, which spans closing one screen and opening the other.
  const double plain_move = run.worst(first, first + static_cast<std::size_t>(moves));
  const double plain_page =
      run.worst(first + static_cast<std::size_t>(moves), run.backend.waits.size() - 1);

  {
    // A failed count prints as 0.
    auto count = run.ws.find("SCAD")->reccount();
    std::printf("SCAD holds %u records; %zu waits for %d keys on each screen\n",
                count.ok() ? count.value() : 0u, run.backend.waits.size(), moves + pages + 1);
  }
  // The note marks a schedule key slower than 10 ms; the ratio is the schedule's time over the
  // plain browse's.
  auto line = [](const char* what, double screen, double plain) {
    bench::print_ratio(
        {what, "schedule", screen, "without panel", plain, bench::over_10_ms(screen)},
        {.name_width = 18, .unit = "ms", .ratio_width = 6});
  };
  line("down (worst)", with_move, plain_move);
  line("page down (worst)", with_page, plain_page);

  return 0;
}

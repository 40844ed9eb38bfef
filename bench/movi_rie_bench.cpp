// The bank and cash summary against its peer, the engine's own walk of the
// same rows writing as many bytes: MOVI_RIE over ten years of movements
// (100,000 of them, 300 categories), printed to a file by document date, once
// from the first movement and once from a from-date that makes it add up the
// year's opening balance first, should take at most 1.3 times a walk of every
// movement in date order reading the fields the report reads and writing a
// line for each, up to the size of that print.
//
//   movi_rie_bench [movements] [folder]
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/print_peer.h"
#include "bench/rounds.h"
#include "bench/screen_bench.h"
#include "cashbook/flt.h"
#include "cashreports/movi_rie.h"
#include "lib/db/db.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "platform/dbf/workspace.h"
#include "print/job.h"
#include "settings/screen.h"

using namespace bench::names;

namespace {

using bench::append;

// Ten years of movements over 300 categories: bank and cash income and
// expense, and transfers both ways, every one of them adding to the sums.
void fill(pd::Workspace& ws, const std::filesystem::path& dir, long movements) {
  const char* signs = "EUG";
  check(ws.use((dir / "tipi.dbf").string(), "TIPI"), "use");
  for (long t = 1; t <= 3; ++t)
    append(ws, {{"TRIF", Number{double(t), 6, 0}},
                {"DESC", "TIPO " + std::to_string(t)},
                {"SEGNO", std::string(1, signs[t - 1])},
                {"FLGIMPO", "S"}});
  check(ws.use((dir / "cate.dbf").string(), "CATE"), "use");
  for (long c = 1; c <= 300; ++c) {
    const long kind = c % 6;  // 0-3 bank or cash income or expense, 4-5 transfers
    append(ws, {{"CRIF", Number{double(c), 6, 0}},
                {"DESC", "CATEGORIA " + std::to_string(c)},
                {"TRIF", Number{double(kind < 4 ? 1 + kind % 2 : 3), 3, 0}},
                {"FLG_CB", std::string(1, "BBCC12"[kind])}});
  }
  check(ws.use((dir / "movi.dbf").string(), "MOVI"), "use");
  const Date first = Date::from_key("20150101");
  for (long i = 0; i < movements; ++i) {
    const Date day = first + static_cast<int>(i * 3650 / movements);
    append(ws, {{"DATA", day},
                {"CRIF", Number{double(1 + i % 300), 6, 0}},
                {"DESCRIZION", "MOVIMENTO " + std::to_string(i)},
                {"ESTREMI", "FATTURA " + std::to_string(i)},
                {"PERC_NOND", Number{double(i % 7 == 0 ? 50 : 0), 6, 2}},
                {"IMPORTO", Number{double(10 + i % 1000), 12, 2}}});
  }
}

// The engine's walk of every movement in date order, reading the fields the
// report reads and writing a line for each to `out`.
void walk(bench::PrintPeer& out) {
  pd::WorkArea& a = *db::workspace().find("MOVI");
  db::workspace().select("MOVI");
  const int fields[] = {a.field_index("DATA"),       a.field_index("CRIF"),
                        a.field_index("DESCRIZION"), a.field_index("ESTREMI"),
                        a.field_index("PERC_NOND"),  a.field_index("IMPORTO")};
  (void)a.set_order(1);
  long n = 0;
  double sum = 0;
  for (auto s = a.go_top(); s.ok() && !a.eof(); s = a.skip(1)) {
    for (int f : fields) (void)a.get(f);
    sum += a.get(fields[5]).value().as_double();
    out.row();
    ++n;
  }
  out.finish();
  if (n == 0 || sum == 0) std::printf("  walked no movement\n");
}

// Neither side pays for taking away the print of its last run, and both
// start with nothing waiting to be written: how dear dropping a file of
// 17 MB is depends on how much of it the system has written meanwhile.
void fresh_start(const std::filesystem::path& out) {
  std::error_code ec;
  std::filesystem::remove(out, ec);
  ::sync();
}

// The report from `from` (none: from the first movement): its processor
// time in seconds, and the size of its print.
double timed(bench::ScreenRun& run, const char* from, std::uintmax_t& bytes) {
  ReportFilter& f = cashbook::run_report_filter();
  f.dalla_data = *from ? Date::from_key(from) : Date();
  f.alla_data = Date();
  f.crif = 0;
  f.trif = 0;
  namespace key = platform::console::key;
  run.backend.inner.script().key('O').key(key::F10).key('M');
  fresh_start(print::stream_path());
  const double secs = bench::cpu_ms_of(MOVI_RIE) / 1000;
  std::error_code ec;
  bytes = std::filesystem::file_size(print::stream_path(), ec);
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 1, "movi_rie_bench");
  const long movements = args.count(1, 100000);
  bench::ScreenRun run(args.dir(), std::to_string(movements) + " movements",
                       [&](pd::Workspace& ws) { fill(ws, args.dir(), movements); });
  SETDEV("OUT");

  // Rounds of the report and its peer back to back, in processor time, after
  // a first report that warms what both read. The machine may be shared:
  // under a busy loop on every core a run takes its quiet time or half as
  // much again, by turns that neither side controls, so the fastest run of
  // either side is luck. Each report is held against the peer run that
  // follows it, and the row is the round at the middle by that ratio.
  constexpr int kRounds = 7;
  struct Variant {
    const char* name;
    const char* from;
    std::vector<bench::Round> rounds;
    std::uintmax_t bytes = 0;
  } variants[] = {{"movi_rie (all)", ""}, {"movi_rie (from 1 July)", "20150701"}};
  (void)timed(run, "", variants[0].bytes);
  for (int i = 0; i < kRounds; ++i) {
    for (Variant& v : variants) {
      const double report = timed(run, v.from, v.bytes);
      fresh_start(args.dir() / "peer.prn");
      const double peer = bench::cpu_ms_of([&] {
                            bench::PrintPeer out(args.dir() / "peer.prn", v.bytes);
                            walk(out);
                          }) / 1000;
      v.rounds.push_back({report, peer});
    }
  }
  bool met = true;
  for (const Variant& v : variants) {
    const bench::Round middle = bench::middle_round(v.rounds);
    std::printf("  printed %ju bytes\n", static_cast<std::uintmax_t>(v.bytes));
    bench::print_ratio(
        {v.name, "report", middle.job, "walk and write", middle.peer, "   (CPU, goal 1.30)"});
    met = met && middle.job <= 1.3 * middle.peer;
  }
  return met ? 0 : 1;
}

// Packing a busy month of invoice XML files among many years of invoices,
// against the XML writer alone on the same invoices in the same run, in CPU
// time; the goal is at most 1.3 times the writer, timed before and after
// each pack, in the middle one of five rounds.
//
//   remakexml_bench [invoices] [total] [folder]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/invoice_practice.h"
#include "bench/rounds.h"
#include "einvoice/fatturapa.h"
#include "einvoice/remakexml.h"
#include "lib/db/db.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/os/files.h"
#include "settings/ini.h"
#include "settings/mainini.h"

using namespace bench::names;
using platform::core::Memo;

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 2, "remakexml_bench");
  const long invoices = args.count(1, 1000);
  const long total = args.count(2, 50000);
  bench::InvoicePractice run;
  platform::console::Console& console = run.console;
  platform::dbf::WorkArea& cfat = bench::area("CFAT");
  // Every `spread`-th invoice falls in March 2024, the others in the other
  // months of 2020 to 2024 and in three series. Each number is once in its
  // series and year, as the program keeps them.
  const long spread = total / invoices;
  const char* series[] = {"     ", "EST  ", "FPR12"};
  std::map<std::pair<std::string, int>, long> last_number;
  for (long i = 1; i <= total; ++i) {
    const bool march = i % spread == 0;
    const int month = march ? 3 : 1 + static_cast<int>(i % 11) + (i % 11 >= 2 ? 1 : 0);
    const int year = march ? 2024 : 2020 + static_cast<int>(i % 5);
    const std::string in = march ? "     " : series[i % 3];
    bench::append_invoice(cfat, i, ++last_number[{in, year}], in,
                          Date::from_ymd(year, month, 1 + static_cast<int>(i % 28)));
  }
  bench::check(db::workspace().commit_all(), "commit");
  bench::check(cfat.unlock_all(), "unlock");
  std::vector<long> march;
  for (long i = spread; i <= total; i += spread) march.push_back(i);
  // The keys the invoice screen asks for before any file.
  ask_invoice_settings("MP01");
  // The month's files written once untimed, as an earlier run leaves them:
  // the timed writer and the pack then both replace existing files.
  for (long frif : march) (void)MAKEXMLPA(frif, false, std::nullopt, true);

  // The writer alone, timed on the month's invoices; what was written
  // before goes to the disk first, so that no side pays for flushing it.
  auto write_month = [&]() -> std::optional<double> {
    ::sync();
    const double t = bench::cpu_seconds();
    for (long frif : march)
      if (!MAKEXMLPA(frif, false, std::nullopt, true)) {
        std::fprintf(stderr, "invoice %ld not written\n", frif);
        return std::nullopt;
      }
    return bench::cpu_seconds() - t;
  };
  // Every replaced file makes the next files dearer to create for a while
  // (the file system passes over the recently freed slots), and the load
  // of the machine drifts: writer and pack take turns, the writer first and
  // last, and each pack is held against the mean of the writer runs around
  // it. A round that a burst of load falls on says nothing of the pack: the
  // row is the round at the middle of five by that ratio.
  constexpr int kRounds = 5;
  std::vector<bench::Round> rounds;
  std::optional<double> last = write_month();
  if (!last) return 1;
  for (int round = 0; round < kRounds; ++round) {
    // The year and the month typed in the box, then the closing alert; the
    // Enters left over from the set-up go first.
    console.clear_keys();
    console.put_text("2024");
    console.put_key(platform::console::key::Enter);
    console.put_text("03");
    console.put_key(platform::console::key::Enter);
    console.put_key(platform::console::key::Enter);
    ::sync();
    const double t = bench::cpu_seconds();
    REMAKEXML();
    const double pack = bench::cpu_seconds() - t;
    const std::optional<double> next = write_month();
    if (!next) return 1;
    rounds.push_back({pack, (*last + *next) / 2});
    last = next;
  }
  const bench::Round middle = bench::middle_round(rounds);
  const double pack = middle.job;
  const double writer = middle.peer;
  const auto archive = std::filesystem::path(MYXMLDIR(true) + xml_pack_name(2024, 3));
  if (!std::filesystem::exists(archive)) {
    std::fprintf(stderr, "no archive\n");
    return 1;
  }
  bench::print_ratio({bench::format("%ld of %ld invoices:", static_cast<long>(march.size()), total),
                      "pack", pack, "writer alone", writer, "   (CPU, goal 1.30)"},
                     {.name_width = 0});
  return pack / writer <= 1.3 ? 0 : 1;
}

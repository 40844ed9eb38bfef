// Writing a busy month of invoice XML files against plain writes of the
// same bytes to as many files in the same run, through the same file call
// and so with the same durability, in CPU time; the goal is at most 1.5 times
// the plain writes. The sides take turns, in the middle one of five rounds.
//
//   einvoice_bench [invoices] [folder]
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/invoice_practice.h"
#include "bench/rounds.h"
#include "datamodel/newrec.h"
#include "einvoice/fatturapa.h"
#include "lib/db/db.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "settings/ini.h"
#include "settings/mainini.h"

using namespace bench::names;
using platform::core::Memo;

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 1, "einvoice_bench");
  const long invoices = args.count(1, 1000);
  bench::InvoicePractice run;
  platform::dbf::WorkArea& cfat = bench::area("CFAT");
  for (long i = 1; i <= invoices; ++i)
    bench::append_invoice(cfat, i, i, "     ",
                          Date::from_ymd(2024, 3, 1 + static_cast<int>(i % 28)));
  bench::check(db::workspace().commit_all(), "commit");
  bench::check(cfat.unlock_all(), "unlock");
  // The keys the invoice screen asks for before any file, then the settings
  // read once, as a run does.
  ask_invoice_settings("MP01");
  (void)MAKEXMLPA(1, false, std::nullopt, true);

  // The two sides take turns, a run of invoices each: creating a file costs
  // the file system more while many files were removed around it a moment
  // before (by anyone), and turns let both sides meet the same conditions
  // and a folder of the same size. What was written goes to the disk before
  // each turn, so neither pays for flushing the other's files.
  constexpr long kTurn = 50;
  // Each round writes into a folder of its own, made before it and never
  // written before, as the first round's was.
  int rounds_run = 0;
  const auto round_of_month = [&]() -> std::optional<bench::Round> {
    set_xml_data_folder("round" + std::to_string(++rounds_run));
    if (!platform::os::make_folders(MYXMLDIR())) {
      std::fprintf(stderr, "folder %s not made\n", MYXMLDIR().c_str());
      return std::nullopt;
    }
    bench::Round round;
    for (long first = 1; first <= invoices; first += kTurn) {
      const long last = std::min(invoices, first + kTurn - 1);
      std::vector<std::string> files;
      ::sync();
      double t = bench::cpu_seconds();
      for (long i = first; i <= last; ++i) {
        const auto file = MAKEXMLPA(i, false, std::nullopt, true);
        if (!file) {
          std::fprintf(stderr, "invoice %ld not written\n", i);
          return std::nullopt;
        }
        files.push_back(*file);
      }
      round.job += bench::cpu_seconds() - t;
      std::vector<std::string> contents;
      for (const std::string& f : files) contents.push_back(platform::os::read_file(f).value);
      ::sync();
      t = bench::cpu_seconds();
      for (std::size_t i = 0; i < files.size(); ++i)
        if (!platform::os::write_file(files[i] + ".copy", contents[i]).ok()) return std::nullopt;
      round.peer += bench::cpu_seconds() - t;
    }
    return round;
  };
  // Under a busy loop on every core a round takes its quiet time or much
  // more, in spells that neither side controls: a round that such a spell
  // falls on says nothing of the writer, and the row is the round at the
  // middle of five by ratio.
  constexpr int kRounds = 5;
  std::vector<bench::Round> rounds;
  for (int i = 0; i < kRounds; ++i) {
    const std::optional<bench::Round> round = round_of_month();
    if (!round) return 1;
    rounds.push_back(*round);
  }
  const bench::Round middle = bench::middle_round(rounds);
  const double ours = middle.job;
  const double plain = middle.peer;
  bench::print_ratio(
      {"invoice XML files", "writer", ours, "plain writes", plain, "   (CPU, goal 1.50)"});

  // The form's number question and save (an edited invoice confirmed with
  // F10: the number asked again under the numbering semaphore, then the
  // record written) on each invoice of the year, while the table holds that
  // one year, then while it holds nine years more of as many invoices.
  const auto questions_and_saves = [&]() -> std::optional<double> {
    ::sync();
    const double t = bench::cpu_seconds();
    for (long i = 1; i <= invoices; ++i) {
      db::workspace().select(std::string_view("CFAT"));
      if (!cfat.go_to(static_cast<std::uint32_t>(i)).ok() ||
          !cfat.lock_record(static_cast<std::uint32_t>(i)).ok())
        return std::nullopt;
      const double numero = cfat.get("NUMERO").value().as_double();
      const Date demiss = cfat.get("DEMISS").value().as_date();
      if (number_holder("     ", static_cast<long>(numero), demiss, cfat.recno()))
        return std::nullopt;
      bench::put(cfat, "NUMERO", bench::num(numero, 4));
      if (KEEPCFAT(0) != KeepOutcome::kSaved) return std::nullopt;
      bench::check(cfat.unlock_record(static_cast<std::uint32_t>(i)), "unlock");
    }
    return bench::cpu_seconds() - t;
  };
  const auto middle_of = [&](int count) -> std::optional<double> {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
      const std::optional<double> t = questions_and_saves();
      if (!t) {
        std::fprintf(stderr, "number question or save refused\n");
        return std::nullopt;
      }
      times.push_back(*t);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  const std::optional<double> one_year = middle_of(kRounds);
  if (!one_year) return 1;
  for (int year = 2015; year <= 2023; ++year)
    for (long i = 1; i <= invoices; ++i)
      bench::append_invoice(cfat, (year - 2014) * invoices + i, i, "     ",
                            Date::from_ymd(year, 3, 1 + static_cast<int>(i % 28)));
  bench::check(db::workspace().commit_all(), "commit");
  bench::check(cfat.unlock_all(), "unlock");
  const std::optional<double> ten_years = middle_of(kRounds);
  if (!ten_years) return 1;
  bench::print_ratio({"number question and save", "ten years", *ten_years, "one year", *one_year,
                      "   (CPU, goal 1.30)"});
  return ours <= 1.5 * plain && *ten_years <= 1.3 * *one_year ? 0 : 1;
}

// The summary count: one line per tariff code with its list price and the
// lowest and highest price and number of the items that pass the filter.
#include <optional>
#include <string>
#include <vector>

#include "datamodel/lookups.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/money.h"
#include "platform/core/names.h"
#include "print/codes.h"
#include "print/frame.h"
#include "print/job.h"
#include "print/prdev.h"
#include "stats/report.h"
#include "stats/stats.h"
#include "tariffs/parts.h"

namespace {

// Line width and the columns of the vertical bars, counted from 1 like put's columns. The test
// finds a group line's bars at its first and seventh bytes.
constexpr int kWidth = 113;
const std::vector<int> kBars = {7, 61, 75, 89, 103};

using stats::put;

// Each amount is eleven characters wide. The @EZ picture leaves a zero amount blank, so a code
// with no passing item prints empty lowest and highest columns.
std::string amount(const Money& m) {
  return platform::console::transform(Value(m), "@EZ 9999,999.99");
}

std::vector<std::string> header(const std::string& heading, const std::string& description) {
  return stats::report_header(kWidth, kBars, heading, "-- stat_sin --", description,
                              {{3, "COD", "OPE"},
                               {9, "DESCRIZIONE", ""},
                               {64, "IMPORTO", "TARIFFARIO"},
                               {78, "IMPORTO", "MINIMO"},
                               {92, "IMPORTO", "MASSIMO"},
                               {105, "NUMERO", "VOCI"}});
}

// Totals for one tariff code. A zero lowest means no price has been taken yet.
struct Group {
  std::string code;
  std::string descr;
  Money list_price{};
  Money lowest{}, highest{};
  long count = 0;
};

std::string group_line(const Group& g) {
  std::string l = tariffs::blank_line(kWidth, kBars);
  l = put(l, 3, g.code);
  std::string descr = g.descr;
  // Padded or cut to 45 characters, so it fills columns 9 to 53 and stays clear of the bar at 61.
  descr.resize(45, ' ');
  l = put(l, 9, descr);
  l = put(l, 63, amount(g.list_price));
  l = put(l, 77, amount(g.lowest));
  l = put(l, 91, amount(g.highest));
  // Counts above 999 print in full.
  std::string count = std::to_string(g.count);
  // Right-aligned in three places: a count of 7 becomes "  7" in columns 107 to 109.
  if (count.size() < 3) count.insert(0, 3 - count.size(), ' ');
  return put(l, 107, count);
}

}  // namespace

bool STAT_SIN(bool screen) {
  ROUTINE("STAT_SIN");
  const FLTDATA f = FLT_DATA();
  const stats::PrintSettings settings = stats::print_settings();
  const std::vector<std::string> head = header(settings.heading, f.descr);
  const std::vector<std::string> foot = {tariffs::footer_line(kWidth, kBars)};

  return stats::run_report(screen, [&](stats::Progress& progress) {
    int count = 0;
    int page = 1;
    bool interrupted = false;
    std::optional<Group> group;
    // count holds the lines on the current page, as PRTSKIPPG and PRTHEADER return them. A full
    // page is closed with the footer, and an empty page gets the header before the group line.
    const auto print_group = [&] {
      if (count >= settings.page_length) {
        count = PRTSKIPPG(foot);
        ++page;
      }
      if (count == 0) count = PRTHEADER(head, page);
      print::line(group_line(*group));
      ++count;
    };
    {
      TableScope cdat("CDAT");
      if (cdat.ok()) {
        const stats::CdatFields fld(db::area());
        // A group starts whenever an item's code differs from the one before. One line per code
        // therefore needs the items with equal codes to arrive together.
        stats::walk_items(f.cod_tar, [&](pd::WorkArea& a) {
          const std::string tar = stats::text_of(a, fld.cod_tar);
          if (!group || group->code != tar) {
            if (group) {
              print_group();
              // Esc is tested once per group; the group it was seen in is still printed.
              if (interrupted) {
                // Reset so the print after the walk does not print this group a second time.
                group.reset();
                return false;
              }
            }
            // Esc is read when a group opens, before its items. The stop takes effect only when
            // the next code arrives.
            interrupted = progress.interrupted();
            const TariffRecord t = DCTAR(tar);
            // The group opens before the filter is checked. A code whose items all fail still
            // prints with count 0, like B20 in the test: list price 90, blank lowest and highest.
            // A code DCTAR does not know, like ZZZ there, prints a blank list price.
            group = Group{.code = tar, .descr = t.descr, .list_price = t.prezzo};
          }
          const std::string ope = stats::text_of(a, fld.cod_ope);
          const std::string codes = ope + " " + tar + " " +
                                    std::to_string(static_cast<long>(db::number_at(a, fld.rif)));
          progress.push(codes);
          if (!stats::passes(f, {tar, ope, db::date_at(a, fld.deseguito)})) {
            progress.push("Skip: " + codes);
            return true;
          }
          const Money price = Money::from_double(db::number_at(a, fld.prezzo));
          // A zero price is taken only as the first price; any later non-zero price replaces a
          // zero lowest. Prices 0, 50, 0, 30 make lowest 0, 50, 50, 30 in turn, with highest 50
          // and count 4.
          if (group->lowest.is_zero())
            group->lowest = price;
          else if (!price.is_zero() && price < group->lowest)
            group->lowest = price;
          if (price > group->highest) group->highest = price;
          ++group->count;
          progress.push("Print:" + codes);
          return true;
        });
        // The last group has no following code to trigger its print.
        if (group) print_group();
      }
    }
    // Runs only when a page was started; if no group was printed, count stays 0 and no footer is
    // written.
    if (count > 0) PRTSKIPPG(foot, interrupted);
    return interrupted;
  });
}

/*
 * Prints a schedule of cash-book movements picked by the answer to a kind question: one line per
 * movement with its dates and signed amount, and a new page whenever the month of the printed
 * movements changes. MOVI_SCA builds the header lines, then hands cashbook::run_cash_report five
 * callbacks: one storing the chosen filter, the walk over the movement table, the header, the
 * footer and a page reset. The walk and the footer share page_sum, carried and month by reference.
 * The walk adds each printed signed amount to both sums and records the month name, and the footer
 * prints the sums in whole euros.
 */
#include "cashreports/movi_sca.h"

#include <cstdint>
#include <string>
#include <vector>

#include "cashbook/codes.h"
#include "cashbook/movi_prt.h"
#include "cashbook/screens.h"
#include "datamodel/primano.h"
#include "datamodel/setup_m.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/str/dates.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "print/job.h"
#include "stats/report.h"

using cashbook::cash_amount;
using cashbook::place_ending;
using stats::place;

namespace cashreports {

// Rounds half away from zero by moving the cents 50 away from zero before the integer division,
// which truncates toward zero. 12050 becomes 12100/100 = 121 and -12050 becomes -121, while -40
// becomes -90/100 = 0 and prints blank like an exact zero. It only pads on the left, so
// 123456789012 cents come out as ten digits.
std::string whole_euros(Money amount) {
  if (amount.is_zero()) return std::string(9, ' ');
  const std::int64_t c = amount.cents();
  const std::int64_t euros = (c < 0 ? c - 50 : c + 50) / 100;
  if (euros == 0) return std::string(9, ' ');
  std::string s = std::to_string(euros);
  if (s.size() < 9) s.insert(0, 9 - s.size(), ' ');
  return s;
}

}  // namespace cashreports

namespace {

constexpr int kWidth = 128;
const std::string kRule(kWidth, '\xC4');

std::string blank() {
  return std::string(kWidth, ' ');
}

// Truncates or pads with blanks to exactly width characters, so the fields after it keep their
// columns.
std::string fixed(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// Answers of "Stampo i movimenti di:".
enum Kind { kEsc = 0, kDue = 1, kAll = 2, kIncome = 3, kExpense = 4 };

// The due kind takes every unpaid movement, transfers ("G") included, and never consults the
// filter. The all, income and expense kinds also need the filter's test; "all" drops transfers and
// the other two keep one sign. Any other answer, Esc among them, prints every movement walked,
// paid or not.
bool printed_by_kind(int kind, const ReportFilter& f, const Date& date, long crif, const Date& paid,
                     const std::string& segno) {
  switch (kind) {
    case kDue:
      return paid.empty();
    case kAll:
      return paid.empty() && segno != "G" && FLT_TEST(f, date, crif, false);
    case kIncome:
      return paid.empty() && segno == "E" && FLT_TEST(f, date, crif, false);
    case kExpense:
      return paid.empty() && segno == "U" && FLT_TEST(f, date, crif, false);
    default:
      return true;
  }
}

}  // namespace

void MOVI_SCA() {
  ROUTINE("MOVI_SCA");
  if (!cash_book_active()) return;
  // Holds 0 for Esc or the option's position counted from 1, as the Kind enum numbers the answers.
  const int kind = ALERT("Stampo i movimenti di:", {"Da pagare", "Tutti", "Entrata", "Uscita"});
  const ReportSettings settings = report_settings();

  std::vector<std::string> head(6, kRule);
  {
    std::string l2 = blank();
    place(l2, 1, "\xB1...");
    // The heading, fixed to 40 columns, is written over the placeholder from column 1.
    place(l2, 1, fixed(print::printable(settings.heading), 40));
    place(l2, 81, "-- MOVI_SCA --");
    // The tests expect these placeholders to print as the print date and the page number.
    place(l2, 97, "stampato il:@@-@@-@@");
    place(l2, 119, "pagina ##");
    std::string l3 = blank();
    place(l3, 1, "SCADENZIARIO: \xB1...");
    static const char* kTexts[] = {"MOVIMENTO ENTRATE/USCITE DA PAGARE",
                                   "MOVIMENTI DA PAGARE/A CREDITO", "FATTURE PAZIENTI A CREDITO",
                                   "FATTURE FORNITORI DA PAGARE"};
    // Only kinds 1 to 4 have a text, at index kind-1; on Esc the placeholder written above stays.
    if (kind >= kDue && kind <= kExpense) place(l3, 15, kTexts[kind - 1]);
    head[1] = l2;
    head[2] = l3;
    head[4] = fixed(
        "DATA     DESCRIZIONE                              ESTREMI                                "
        "PAGAMENTO SCADENZA               TOTALE",
        kWidth);
  }

  Money page_sum, carried;
  std::string month;
  ReportFilter filter;

  const auto footer = [&] {
    std::string l2 = blank();
    place(l2, 1, "NB non include i giriconto.");
    place(l2, 120, "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0");
    place(l2, 82, fixed(month, 12));
    // Sums end at the last column, right-aligned as whole_euros gives them.
    place_ending(l2, kWidth, cashreports::whole_euros(page_sum));
    std::string l3 = blank();
    place(l3, 90, std::string(39, '\xC4'));
    std::string l4 = blank();
    place(l4, 82, "Riporto:");
    place_ending(l4, kWidth, cashreports::whole_euros(carried));
    return std::vector<std::string>{kRule, l2, l3, l4, l3};
  };

  const auto walk = [&](win::Progress& progress, cashbook::ReportPage& page) {
    const int area = db::workspace().current_number();
    pd::WorkArea& a = db::area();
    cashbook::Categories cats(area);
    // The due kind and an empty from-date start at the top of order 1; otherwise a soft seek
    // places the walk on the first movement at or after the from-date's key.
    if (kind == kDue || filter.dalla_data.empty())
      GOTOP(1);
    else
      (void)SEEKIN(Value(filter.dalla_data.key()), 1, true);
    int last_month = -1;
    bool interrupted = false;
    // A skip that fails short of the end ends the walk rather than repeating
    // the same movement.
    for (bool more = !a.eof(); more && !interrupted; more = SKIPIN(1, 1) != 0) {
      // The movement area is reselected before its fields are read, here and after the progress
      // check and the category lookup, so no read falls on an area those calls left selected.
      db::workspace().select(area);
      const Date date = cashbook::field("DATA").as_date();
      // The walk runs in date order from the seek, so the first movement past the to-date ends it;
      // the due kind ignores the to-date.
      if (kind != kDue && !filter.alla_data.empty() && date > filter.alla_data) break;
      // An Esc seen here still lets this movement print; the loop condition ends the walk after
      // it.
      interrupted = progress.interrupted();
      db::workspace().select(area);
      const long crif = cashbook::number("CRIF");
      const Date paid = cashbook::field("DATA_PAG").as_date();
      const std::string& segno = cats.of(crif).segno;
      const bool passes = printed_by_kind(kind, filter, date, crif, paid, segno);
      db::workspace().select(area);
      // Only printed movements count for the month: a paid one walked in
      // between neither joins two months nor names its own.
      const int this_month = date.year() * 12 + date.month();
      // A break comes only before a printed movement whose month differs from the last printed
      // one, so the first printed movement never breaks.
      page.before(passes && last_month != -1 && this_month != last_month);
      if (!passes) {
        // A skipped movement updates neither last_month nor the month name.
        page.skip(date);
        continue;
      }
      std::string l = blank();
      place(l, 1, DTOC8(date));
      place(l, 10, fixed(print::printable(cashbook::text("DESCRIZION")), 40));
      place(l, 51, fixed(print::printable(cashbook::text("ESTREMI")), 40));
      place(l, 90, paid.format("dd-mm-yyyy"));
      place(l, 100, cashbook::field("DATA_SCA").as_date().format("dd-mm-yyyy"));
      const Money importo = Money::from_double(cashbook::field("IMPORTO").as_double());
      // Income adds and expense subtracts; a transfer or any other sign prints no amount and
      // leaves both sums alone.
      const int factor = segno == "E" ? 1 : segno == "U" ? -1 : 0;
      if (factor != 0) {
        place_ending(l, kWidth, cash_amount(importo * factor, 9, false));
        page_sum += importo * factor;
        carried += importo * factor;
      }
      page.print(l);
      last_month = this_month;
      // Set after printing, so the footer at the next month's break still names the month of the
      // page it closes.
      month = IMONTH(Value(date));
      db::workspace().select(area);
    }
    return interrupted;
  };

  // The last callback zeroes page_sum, so each footer shows only its page's sum while carried
  // keeps running.
  cashbook::run_cash_report(
      "STAMPA SCADENZIARIO MOVIMENTI", [&](const ReportFilter& f) { filter = f; }, walk,
      [&] { return head; }, footer, [&] { page_sum = Money{}; });
}

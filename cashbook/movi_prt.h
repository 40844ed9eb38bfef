// The movement print and the movement list of the cash book, and the print
// frame the cash-book reports share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cashbook/codes.h"
#include "cashbook/flt.h"
#include "lib/db/fields.h"
#include "lib/win/progress.h"
#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/dbf/work_area.h"

// The movements of one kind by document, payment or statement date, with
// page and carried sums. "NON ATTIVA" without the cash book.
void MOVI_PRT();
// The movements by document date with their account and a running total.
// "NON ATTIVA" without the cash book.
void MOVI_LIS();

namespace cashbook {

// The header or footer lines of a cash-book report's pages: made for each
// page, or kept by the report and handed out without a copy (a report of
// thousands of pages).
class PageLines {
 public:
  using Kept = std::function<const std::vector<std::string>&()>;
  template <class Make>
  PageLines(Make make) : made_(std::move(make)) {}
  static PageLines kept(Kept lines) {
    PageLines p([] { return std::vector<std::string>{}; });
    p.kept_ = std::move(lines);
    return p;
  }
  // The lines for the page about to be written.
  const std::vector<std::string>& lines();

 private:
  std::function<std::vector<std::string>()> made_;
  Kept kept_;
  std::vector<std::string> last_;
};

// The page of a cash-book report while its walk runs.
class ReportPage {
 public:
  ReportPage(win::Progress& progress, PageLines header, PageLines footer)
      : progress_(progress), header_(std::move(header)), footer_(std::move(footer)) {}

  // Before each movement: closes a full page (or the page when `new_page`)
  // and opens one when none is open.
  void before(bool new_page);
  void print(const std::string& line);
  void skip(const platform::core::Date& date);
  // After the walk: the last page closed.
  void finish(bool interrupted);
  bool met() const { return met_; }
  // Keeps the job although no page was opened.
  void keep() { met_ = true; }

 private:
  win::Progress& progress_;
  PageLines header_;
  PageLines footer_;
  int count_ = 0;
  int page_ = 1;
  bool met_ = false;
  // The text of the last skipped date: skipped movements come many to a day.
  bool skipped_any_ = false;
  platform::core::Date skipped_;
  std::string skipped_text_;

 public:
  // Called when a page ends, before its footer is made (page sums cleared
  // after it).
  std::function<void()> on_page_end;
};

// The frame every cash-book report runs in: MOVI remembered, the window
// `title`, the print job, the printer set-up, the filter, `after_filter`
// with it, `walk` (which answers whether Esc stopped it), the reset and the
// end of the job, MOVI put back. A walk that met no movement discards the
// job.
void run_cash_report(const std::string& title,
                     const std::function<void(const ReportFilter&)>& after_filter,
                     const std::function<bool(win::Progress&, ReportPage&)>& walk,
                     const PageLines& header, const PageLines& footer,
                     const std::function<void()>& on_page_end);

// `amount` in a picture of `width` characters with two decimals after a
// comma ("@EZ 999999.99"; with `points` "@EZ 999,999,999.99"): blank for
// zero; a wider figure in full, longer than the picture on the left.
std::string cash_amount(platform::core::Money amount, int width, bool points);
// A value placed so that it ends at column `last`.
void place_ending(std::string& line, int last, std::string_view value);
// cash_amount placed so that it ends at column `last`, written straight into
// the line.
void place_amount(std::string& line, int last, platform::core::Money amount, int width,
                  bool points);
// A non-deductible share: three digits, a comma and one decimal.
std::string share(double perc);

// `use` given field `f` of the current record as db::field reads it (a
// damaged field is db::DamagedField, a missing one empty), without a copy
// of the value: a walk reads several fields of every movement.
template <class Use>
auto with_field(platform::dbf::WorkArea& a, int f, Use&& use) {
  auto read = a.get(f);
  if (read.ok()) return use(std::as_const(read.value()));
  const platform::core::Value v = db::field(a, f);
  return use(v);
}

// The bytes of a number field in the form the engine writes (blanks, a
// minus, at most 15 digits, then a point and exactly `decimals` digits when
// it has decimals) as a whole count of its last place: the number the
// engine reads from them, without a detour through a double. Nothing for
// any other form, which the engine's own reading settles.
std::optional<std::int64_t> plain_number(std::string_view raw, int decimals);
// An amount field of the current record as Money::from_double takes it; a
// damaged field or an amount beyond any money is db::DamagedField.
platform::core::Money stored_amount(platform::dbf::WorkArea& a, int field);
// A code field (a whole number) of the current record as with_field reads
// it, cut to a long.
long stored_code(platform::dbf::WorkArea& a, int field);
// `amount` times a factor of 1, -1 or 0 (any other sign as its sign).
platform::core::Money signed_by(platform::core::Money amount, int factor);

}  // namespace cashbook

/*
 * Shows a window of record counts for the main tables and waits for a key before closing it. First
 * each table in kTotals gets its RECCOUNT total in the TOTALE column, and the screen is refreshed
 * at once. Then each table in kSplits is walked in one of its orders, and the records are split by
 * the year of a date field against the current year. The three counts go in the columns to the
 * right of the total on the same row. A beep and one key end it, and the walked tables stay at
 * their end.
 */
#include "utilities/conta.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string>

#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "lib/station/station.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/clock.h"
#include "platform/core/date.h"

namespace con = platform::console;
using platform::core::Value;

namespace {

// Colour pair passed to WINSAY for every count cell, totals and splits alike.
constexpr char kCountColour[] = "R/W,W/R";

// A count from its column in five places; a larger one shows whole.
std::string count_text(std::uint64_t n) {
  // {:5d} pads to at least five columns and never cuts: 42 becomes "   42", while 120000 takes six
  // columns and shows in full.
  return fmt::format("{:5d}", n);
}

struct Total {
  int row;
  const char* alias;
};

struct Split {
  int row;
  const char* alias;
  int order;
  const char* date_field;
};

// Seven tables with their window rows; COPE has no entry in kSplits, so the operators row shows
// only its total.
constexpr std::array<Total, 7> kTotals{
    {{4, "CCLI"}, {6, "CINT"}, {7, "CDAT"}, {8, "CFAT"}, {9, "LETT"}, {10, "CTAR"}, {11, "COPE"}}};

// Each split reuses the row of the same alias in kTotals and names the order to walk and the date
// field to read; CFAT walks order 2 by DEMISS, the others order 1.
constexpr std::array<Split, 6> kSplits{{{10, "CTAR", 1, "DATA"},
                                        {9, "LETT", 1, "DATA"},
                                        {8, "CFAT", 2, "DEMISS"},
                                        {7, "CDAT", 1, "DESEGUITO"},
                                        {6, "CINT", 1, "DPREVE"},
                                        {4, "CCLI", 1, "DATA"}}};

// Records of the table, deleted ones included; 0 when it is not open.
std::uint64_t record_count(const char* alias) {
  // A failed RECCOUNT is reported and retried as long as the answer is Retry; any other answer
  // shows 0 for that table.
  if (!SELECTTABLE(alias)) return 0;
  for (;;) {
    auto n = db::area().reccount();
    if (n.ok()) return n.value();
    if (db::report(n.status(), errorhdl::Kind::kRead, "RECCOUNT").answer !=
        errorhdl::Answer::kRetry)
      return 0;
  }
}

// Walks the table in the order, counting the live records whose date falls
// before, in and after the year (an empty date counts as before).
std::array<std::uint64_t, 3> split_by_year(const Split& s, int year) {
  std::array<std::uint64_t, 3> n{};
  if (!SELECTTABLE(s.alias)) return n;
  platform::dbf::WorkArea& a = db::area();
  // A table without the date field keeps all three counts at zero rather than walking.
  const int field = a.field_index(s.date_field);
  if (field < 0) return n;
  (void)a.set_order(s.order);
  platform::dbf::Status st = a.go_top();
  while (st.ok() && !a.eof()) {
    auto v = a.get(field);
    if (!v.ok()) {
      st = v.status();
      break;
    }
    // A value that is not a date (an empty field) takes year 0 and so counts as before. With year
    // 2024: 2023 goes to slot 0, 2024 to slot 1, 2025 to slot 2.
    const int y = v.value().is_date() ? v.value().as_date().year() : 0;
    ++n[y < year ? 0 : y == year ? 1 : 2];
    st = a.skip(1);
  }
  // A failure from get or skip ends the walk and is reported once here; the counts gathered up to
  // that record are still returned and shown.
  if (!st.ok()) (void)db::report(st, errorhdl::Kind::kRead, "SKIP");
  return n;
}

}  // namespace

void CONTA() {
  ROUTINE("CONTA");
  WinRecord w = WINOPEN(5, 5, 21, 75,
                        {.title = "INFORMAZIONI ARCHIVI",
                         .footer = "",
                         .frame_colour = "GR+/W,W/GR+",
                         .body_colour = "N/W,N/BG",
                         .shadow = false});
  // The year is read once, so the header labels and every split compare against the same value.
  const int year = platform::core::clock().now().year;
  const std::string years = fmt::format("{:5d}", year);
  WINSAY(w, 2, 30, "TOTALE");
  WINSAY(w, 2, 40, "<" + years);
  WINSAY(w, 2, 50, "=" + years);
  WINSAY(w, 2, 60, ">" + years);
  for (int col : {30, 40, 50, 60}) WINSAY(w, 3, col, std::string(5, '\xC4'));
  WINSAY(w, 4, 2, "N\xF8 PAZIENTI IN ANAGRAFICA:");
  WINSAY(w, 6, 2, "N\xF8 CARTELLE CLINICHE:");
  WINSAY(w, 7, 2, "N\xF8 OPERAZIONI DEFINITE:");
  WINSAY(w, 8, 2, "N\xF8 FATTURE:");
  WINSAY(w, 9, 2, "N\xF8 LETTERE:");
  WINSAY(w, 10, 2, "N\xF8 VOCI TARIFFARIO:");
  WINSAY(w, 11, 2, "N\xF8 OPERATORI:");
  // The totals first: the user sees them at once while the walks run.
  for (const Total& t : kTotals)
    WINSAY(w, t.row, 30, count_text(record_count(t.alias)), kCountColour);
  con::console().refresh();
  for (const Split& s : kSplits) {
    const auto n = split_by_year(s, year);
    for (int i = 0; i < 3; ++i)
      WINSAY(w, s.row, 40 + 10 * i, count_text(n[static_cast<std::size_t>(i)]), kCountColour);
    // Refreshing after each table lets the rows fill in one by one while the longer walks run.
    con::console().refresh();
  }
  // BEEP before the wait gives exactly one tone, which the test counts.
  BEEP();
  con::console().read_key();
  WINCLOSE(w);
}

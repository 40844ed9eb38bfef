/*
 * Keeps one report filter for the whole run, edits it in the form FLT, tests movements against it,
 * and computes the bank and cash balances of MOVI. run_report_filter creates the record on first
 * use; FLT edits that record in place and returns a copy of it with a new description. MOVI_CHK
 * calls FLT and asks which date to order by. It then adds up every movement from 1 January up to
 * the from-date without any filter, as the opening balance, and after that adds only the movements
 * inside the limits that pass FLT_TEST. At the end it puts back MOVI's area, order and record.
 */
#include "cashbook/flt.h"

#include <optional>
#include <string>

#include "cashbook/codes.h"
#include "cashbook/screens.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/get/gobj.h"
#include "lib/station/station.h"
#include "lib/win/alert.h"
#include "lib/win/progress.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"
#include "print/job.h"
#include "stats/flt_data.h"

using namespace cashbook;

namespace {

constexpr const char* kFormFrame = "W/GR+,GR+/W,,,B/W";
constexpr const char* kLabelColour = "GR+/W,W/GR+";
constexpr const char* kDescColour = "R/W,W/R";

std::optional<ReportFilter>& stored() {
  // The record is empty until the first call of run_report_filter, and
  // reset_report_filter_for_tests empties it again.
  static std::optional<ReportFilter> f;
  return f;
}

Value code(long n) {
  return Number{static_cast<double>(n), 3, 0};
}

// Leaves the table on the code's row in order 1, or past its end.
bool seek_code(const char* alias, const Value& v) {
  TableScope scope(alias);
  if (!scope.ok()) return true;
  const std::string order = SETORDER(1);
  (void)SEEKIN(Value(Number{v.as_double(), 6, 0}), 1);
  SETORDER(order);
  return true;
}

// The description of the row the table stands on; blanks past its end.
std::string current_desc(const char* alias, std::size_t width) {
  std::string d(width, ' ');
  TableScope scope(alias);
  // Blanks are returned when the table cannot be used or stands past its end, as it does after a
  // seek for an unknown code; otherwise DESC is padded or cut to `width`.
  if (!scope.ok() || db::area().eof()) return d;
  d = text("DESC");
  d.resize(width, ' ');
  return print::printable(d);
}

std::string money(Money m) {
  return platform::console::transform(Value(Number{m.to_double(), 13, 2}), "@EZ 9999,999,999.99");
}

}  // namespace

namespace cashbook {

ReportFilter& run_report_filter() {
  if (!stored()) {
    ReportFilter f;
    const Date today = Date::today();
    // January goes back to December of the year before: 10 January 2025 gives 1 to 31 December
    // 2024, and 10 March 2025 gives 1 to 28 February 2025.
    const int year = today.month() == 1 ? today.year() - 1 : today.year();
    const int month = today.month() == 1 ? 12 : today.month() - 1;
    f.dalla_data = Date::from_ymd(year, month, 1);
    f.alla_data = Date::from_ymd(year, month, platform::core::days_in_month(year, month));
    stored() = f;
  }
  return *stored();
}

void reset_report_filter_for_tests() {
  stored().reset();
}

std::string describe(const ReportFilter& f) {
  std::string d;
  // The category and type parts are added only when their codes are set; the two dates are always
  // added, even when they are empty.
  if (f.crif != 0) d = TXTADD(d, "CATEGORIA", ":", code(f.crif)) + ' ' + DCATE(f.crif).desc;
  if (f.trif != 0) d = TXTADD(d, "TIPO", ":", code(f.trif)) + ' ' + DTIPI(f.trif).desc;
  d = TXTADD(d, "DAL", ":", Value(f.dalla_data));
  return TXTADD(d, "AL", ":", Value(f.alla_data));
}

}  // namespace cashbook

bool FLT_TEST(const ReportFilter& f, const Date& date, long crif, bool type_test) {
  ROUTINE("FLT_TEST");
  return cashbook::filter_admits(f, date, crif, type_test);
}

bool cashbook::filter_admits(const ReportFilter& f, const Date& date, long crif, bool type_test) {
  // The empty date sorts before every date.
  if (!f.dalla_data.empty() && date < f.dalla_data) return false;
  if (!f.alla_data.empty() && date > f.alla_data) return false;
  if (f.crif != 0 && crif != f.crif) return false;
  // The type is that of the movement's category, looked up in DCATE; a type_test of false skips
  // this check.
  if (type_test && f.trif != 0 && DCATE(crif).trif != f.trif) return false;
  return true;
}

ReportFilter FLT() {
  ROUTINE("FLT");
  ReportFilter& f = run_report_filter();
  // The form edits copies held as Values, and these are written back into the run's record only
  // after the window closes.
  Value crif = code(f.crif), trif = code(f.trif), dalla(f.dalla_data), alla(f.alla_data),
        flag(f.flg_skippg);

  GOBJ g = GNEW();
  GWIND(g, {2,
            2,
            10,
            69,
            {.title = "FILTRO PER STAMPE",
             .footer = "F10=Exit Esc=Interrompe",
             .frame_colour = kFormFrame,
             .body_colour = kBodyColour,
             .shadow = true}});
  GSAY(g, {2, 3, "CATEGORIA:       \xB0\xB0\xB0                    ", kLabelColour});
  GSAY(g, {3, 3, "TIPO:            \xB0\xB0\xB0                    ", kLabelColour});
  GSAY(g, {5, 3, "DALLA DATA:      \xB0\xB0-\xB0\xB0-\xB0\xB0               ", kLabelColour});
  GSAY(g, {6, 3, "ALLA  DATA:      \xB0\xB0-\xB0\xB0-\xB0\xB0               ", kLabelColour});
  GSAY(g, {7, 3, "SALTO PAGINA:    \xB0        (S=Si N=No)   ", kLabelColour});
  // Entering or leaving a code field seeks what stands in it; no code is
  // refused.
  const auto seek_cate = [](const Value& v) { return seek_code("CATE", v); };
  const auto seek_tipi = [](const Value& v) { return seek_code("TIPI", v); };
  GGET(g, {.row = 2,
           .col = 20,
           .access = lib::get::var_access(crif),
           .name = "FLT_CRIF",
           .picture = "999",
           .colour = kBodyColour,
           .when = seek_cate,
           .valid = seek_cate});
  GGET(g, {.row = 3,
           .col = 20,
           .access = lib::get::var_access(trif),
           .name = "FLT_TRIF",
           .picture = "999",
           .colour = kBodyColour,
           .when = seek_tipi,
           .valid = seek_tipi});
  GGET(g, {.row = 5,
           .col = 20,
           .access = lib::get::var_access(dalla),
           .name = "FLT_DALLA_DATA",
           .colour = kBodyColour});
  GGET(g, {.row = 6,
           .col = 20,
           .access = lib::get::var_access(alla),
           .name = "FLT_ALLA_DATA",
           .colour = kBodyColour});
  GGET(g, {.row = 7,
           .col = 20,
           .access = lib::get::var_access(flag),
           .name = "FLT_FLG_SKIPPG",
           .picture = "!",
           .colour = kBodyColour});
  // On every idle turn, the descriptions of the rows that CATE and TIPI stand on are written
  // beside the codes, so they follow the seeks as the focus moves.
  GIDLE(g, [](GOBJ& form) {
    if (form.wsave) {
      WINSAY(*form.wsave, 2, 28, current_desc("CATE", 40), kDescColour);
      WINSAY(*form.wsave, 3, 28, current_desc("TIPI", 20), kDescColour);
    }
    return true;
  });
  GWINOPEN(g);
  // Esc is the form's own key; the entry only names it in the footer.
  GACTIVATE(g, {{platform::console::key::None, "Esc=Interrompe", {}}});
  GWINCLOSE(g);

  // The codes are cut to whole numbers, and the flag is padded or cut to one character, so an
  // empty entry becomes " ".
  f.crif = static_cast<long>(crif.as_double());
  f.trif = static_cast<long>(trif.as_double());
  f.dalla_data = dalla.as_date();
  f.alla_data = alla.as_date();
  f.flg_skippg = flag.as_text();
  f.flg_skippg.resize(1, ' ');
  f.descr = describe(f);
  return f;
}

void MOVI_CHK() {
  ROUTINE("MOVI_CHK");
  TableScope scope("MOVI");
  if (!scope.ok()) return;
  // The area, record and order are saved here and set back after the window closes.
  const int area = db::workspace().current_number();
  pd::WorkArea& a = db::area();
  const Position was = position(a);
  const std::string previous_order = SETORDER();

  WinRecord w = WINOPEN(10, 10, 20, 70,
                        {.title = "CALCOLO SALDI BANCA/CASSA",
                         .footer = "Esc=interruzione",
                         .frame_colour = kFormFrame,
                         .body_colour = kBodyColour,
                         .shadow = true});
  const ReportFilter f = FLT();
  const int answer = ALERT("Saldo in ordine di data", {"Movimento", "Pagamento", "Estratto_conto"});
  // Answer 1 orders by the movement date (order 1) and answer 2 by the payment date (order 5); any
  // other answer, Esc included, orders by the statement date (order 6).
  const char* date_field = answer == 1 ? "DATA" : answer == 2 ? "DATA_PAG" : "DATA_EST";
  const int order = answer == 1 ? 1 : answer == 2 ? 5 : 6;

  db::workspace().select(area);
  SETORDER(order);
  Categories categories(area);
  const auto add = [&](BalanceColumns& sums, long crif) {
    // IMPORTO is added to the column that matches the operation of the movement's category.
    sums.add(categories.of(crif).operation, Money::from_double(field("IMPORTO").as_double()));
  };
  const auto date_of = [&] { return field(date_field).as_date(); };

  BalanceColumns sums;
  // A line per movement is more than a terminal shows: the window gets the
  // latest one at intervals, and the last one.
  win::Progress progress(w);
  if (!f.dalla_data.empty()) {
    (void)SEEKIN(Value(Date::from_ymd(f.dalla_data.year(), 1, 1).key()), order, true);
    for (bool more = !a.eof(); more && date_of() < f.dalla_data; more = SKIPIN(1, order) != 0) {
      add(sums, number("CRIF"));
      progress.push("Skip:", date_of().format("dd-mm-yyyy"));
    }
  } else {
    // Without a from-date there is no opening balance, and the walk starts at the first record in
    // the chosen order.
    GOTOP(order);
  }
  start_long_job();
  // The walk stops at the end of the table, at the first date past the upper limit, or when the
  // user interrupts it, so the sums then hold only what was reached.
  while (!a.eof() && (f.alla_data.empty() || date_of() <= f.alla_data) && !progress.interrupted()) {
    db::workspace().select(area);
    const Date d = date_of();
    const long crif = number("CRIF");
    if (FLT_TEST(f, d, crif)) {
      add(sums, crif);
      progress.push("Print:", d.format("dd-mm-yyyy"));
    } else {
      progress.push("Skip: ", d.format("dd-mm-yyyy"));
    }
    db::workspace().select(area);
    // A skip that moves no record ends the walk.
    if (SKIPIN(1, order) == 0) break;
  }
  // The last line is pushed even when the interval has not come round yet.
  progress.flush();
  const std::string rule(38, '-');
  // Each label is 18 characters wide, so the 20 '=' signs stand under the amounts.
  const std::string sum_rule = std::string(18, ' ') + std::string(20, '=');
  for (const std::string& line :
       {rule, "Tot Entrate  Cassa" + money(sums.cash_in),
        "Tot Uscite   Cassa" + money(sums.cash_out), sum_rule,
        "T O T A L E  CASSA" + money(sums.cash()), rule, "Tot Entrate  Banca" + money(sums.bank_in),
        "Tot Uscite   Banca" + money(sums.bank_out), sum_rule,
        "T O T A L E  BANCA" + money(sums.bank())})
    WINPUSH(w, line);
  BEEP();
  WINPAUSA(w);
  WINCLOSE(w);
  db::workspace().select(area);
  // The order and the record saved before the window are put back.
  SETORDER(previous_order);
  restore(a, was);
}

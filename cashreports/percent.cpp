/*
 * Computes and shows how income and expense split across the cash book's types or categories.
 * breakdown locks the chosen table and compute zeroes each row's four figures. compute then sums
 * MOVI amounts per category, all time and paid in the chosen year, into the amount fields, and
 * sets each taxable income or expense row's percentages of its sign's totals. show browses the
 * rows under those totals. From the browse, F6 prints the table through print_table, and CtrlF1
 * runs DUMMY, which copies the year's paid movements of the row's code into the DUMMY table and
 * lists them. CALCOLA counts the years spanned by payment dates, the divisor of the averages, and
 * the Kind records kTypes and kCategories carry what differs between the two breakdowns.
 */
#include "cashreports/percent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cashbook/codes.h"
#include "cashbook/screens.h"
#include "datamodel/primano.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/station/station.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/progress.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/core/names.h"
#include "print/codes.h"
#include "print/frame.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"
#include "tax/irpef.h"
#include "tax/parts.h"

namespace cashreports {

// Rounds half away from zero on the absolute values: tenths = (2n + d) / (2d). Part 1 of 3 gives
// (2000+3)/6 = 333, or 33.3, and part 2 gives 667, or 66.7, so the two add to 100.0. A zero whole
// gives 0, and opposite signs give a negative share: -5 of 1000 is -0.5. The 128-bit product keeps
// part*1000 from overflowing for any 64-bit part.
double share(std::int64_t part, std::int64_t whole) {
  if (whole == 0) return 0;
  // Tenths of a percent in integers, so 1/3 and 2/3 of a sum never drift.
  const __int128 num = static_cast<__int128>(part) * 1000;
  const __int128 den = whole;
  const bool negative = (num < 0) != (den < 0);
  const __int128 n = num < 0 ? -num : num;
  const __int128 d = den < 0 ? -den : den;
  const __int128 tenths = (2 * n + d) / (2 * d);
  return static_cast<double>(negative ? -tenths : tenths) / 10.0;
}

}  // namespace cashreports

namespace {

using cashreports::share;

constexpr const char* kLockRefused = "INTERRUZIONE: nessun utente deve utilizzare il programma";
constexpr const char* kTypesFrame = "W/GR+,GR+/W,,,B/W";
constexpr const char* kCategoriesFrame = "N/G,G/W";
constexpr const char* kBody = "N/W,N/BG";

// Which breakdown: the table it writes and how it looks.
struct Kind {
  const char* alias;   // TIPI or CATE
  const char* code;    // TRIF or CRIF
  int dummy_mode;      // the drill-down's mode for a row's code
  const char* title;   // result browse
  const char* frame;   // result browse and progress window
  const char* amount;  // header amounts
  const char* totals;  // colour of the year totals
  bool rule;           // a line under the header rows
  const char* print_title;
  const char* print_heading;
  const char* report;  // report name on the printed header
  int places;          // decimals kept in IMPO_A and IMPO_T
};

// Types keep cents (places 2) and drill down in mode 2, where DUMMY maps a movement's category to
// its type. Categories keep whole euros and drill down in mode 1, by category code.
const Kind kTypes{"TIPI",
                  "TRIF",
                  2,
                  "PERCENTUALI DI RIPARTIZIONE PER DATA PAGAMENTO",
                  kTypesFrame,
                  "@ZE 99,999,999,999",
                  "GR+/W,W/GR+",
                  true,
                  "STAMPA TABELLA TIPI",
                  "TABELLA TIPI (in base a data pagamento)",
                  "- percent -",
                  2};
const Kind kCategories{"CATE",
                       "CRIF",
                       1,
                       "PERCENTUALI DI RIPARTIZIONE PER CATEGORIA",
                       kCategoriesFrame,
                       "@EZ 999,999,999.99",
                       "G/W,W/G",
                       false,
                       "STAMPA TABELLA CATEGORIE",
                       "TABELLA CATEGORIE",
                       "- subperc -",
                       0};

// Income and expense sums of the rows that count for tax.
struct Totals {
  Money income_year, income_all, expense_year, expense_all;

  // Signs other than "E" and "U", transfers among them, add to neither side.
  void add(const std::string& segno, Money year, Money all) {
    if (segno == "E") {
      income_year += year;
      income_all += all;
    } else if (segno == "U") {
      expense_year += year;
      expense_all += all;
    }
  }
};

// A row's sums and what decides its inclusion.
struct RowSums {
  // recno lets the percentage pass return to the row after the summing has moved the position.
  std::uint32_t recno = 0;
  std::string segno, flgimpo;
  Money year, all;
};

// The sign and taxable flag of a row: its own (types) or its type's.
TypeRecord kind_of(const Kind& k, pd::WorkArea& a) {
  // A type carries its own SEGNO and FLGIMPO, the sign passed through tax::shown; a category takes
  // both from its type through DTIPI on its TRIF.
  if (&k == &kTypes) {
    TypeRecord t;
    t.segno = tax::shown(cashbook::text("SEGNO"));
    t.flgimpo = cashbook::text("FLGIMPO");
    (void)a;
    return t;
  }
  return DTIPI(cashbook::number("TRIF"));
}

// Amounts kept in whole euros round like the percentages.
Value amount_field(const Kind& k, Money m) {
  // With places 0 the cents round half away from zero: -12350 cents give -(12400/100) = -124
  // euros, and 12349 give 123.
  if (k.places == 2) return Number{m.to_double(), 14, 2};
  const std::int64_t c = m.cents();
  const std::int64_t euros = (c < 0 ? -1 : 1) * ((std::llabs(c) + 50) / 100);
  return Number{static_cast<double>(euros), 12, 0};
}

// A percentage in its N(5,1) field; a share outside it (a credit note
// bigger than the rest of its sign) is kept at the field's edge.
Value percent_field(double p) {
  // -99.9 and 999.9 are the widest values that five characters with one decimal hold.
  return Number{std::clamp(p, -99.9, 999.9), 5, 1};
}

// The reading's progress: the payment date of every 32nd movement (the
// window itself shows one at most every 50 ms) and the last one at the end.
struct Reading {
  explicit Reading(win::Progress& p) : progress(p) {}
  win::Progress& progress;
  long seen = 0;
  Date last;

  void show(const Date& paid) {
    last = paid;
    // seen counts from 0, so the 1st, 33rd, 65th and so on movements are pushed.
    if (seen++ % 32 == 0) progress.push(paid.text());
  }
  void finish() {
    // Pushes the last date even when it fell between two pushes; with nothing read, only the flush
    // happens.
    if (seen > 0) progress.push(last.text());
    progress.flush();
  }
};

// A movement's payment date, read from its stored bytes; a date that cannot
// be read is no payment.
Date paid_on(pd::WorkArea& a, int pag_f) {
  // The stored-date read is tried first and the field's value second; a failed read gives an empty
  // Date, which counts as unpaid.
  if (const auto d = a.date(pag_f)) return *d;
  auto pag = a.get(pag_f);
  return pag.ok() ? pag.value().as_date() : Date();
}

// Sums the movements of one category (MOVI order 2) into `s`; false when
// Esc stopped the reading.
bool add_category(long crif, int year, Reading& reading, RowSums& s) {
  TableScope scope("MOVI");
  // A MOVI that cannot be opened adds nothing but does not count as a stop.
  if (!scope.ok()) return true;
  pd::WorkArea& a = db::area();
  db::OrderScope order(a, 2);
  const int crif_f = a.field_index("CRIF");
  const int pag_f = a.field_index("DATA_PAG");
  const int importo_f = a.field_index("IMPORTO");
  (void)SEEKIN(Value(Number{static_cast<double>(crif), 6, 0}.str()), {}, true);
  while (!a.eof() && static_cast<long>(tax::number(a, crif_f)) == crif) {
    const Date paid = paid_on(a, pag_f);
    reading.show(paid);
    // Checked before summing, so the movement in hand is left out and the row's sums stay partial.
    if (reading.progress.interrupted()) return false;
    const Money amount = Money::from_double(tax::number(a, importo_f));
    // The all-time sum takes every movement, paid or not; the year sum takes only those paid
    // within year.
    s.all += amount;
    if (!paid.empty() && paid.year() == year) s.year += amount;
    if (SKIPIN(1) == 0) break;
  }
  return true;
}

// The codes of the categories of a type (CATE order 2).
std::vector<long> categories_of(long trif) {
  std::vector<long> crifs;
  TableScope scope("CATE");
  if (!scope.ok()) return crifs;
  pd::WorkArea& a = db::area();
  db::OrderScope order(a, 2);
  (void)SEEKIN(Value(Number{static_cast<double>(trif), 3, 0}), {}, true);
  while (!a.eof() && cashbook::number("TRIF") == trif) {
    crifs.push_back(cashbook::number("CRIF"));
    if (SKIPIN(1) == 0) break;
  }
  return crifs;
}

// Rewrites the four figures of every row of the kind's table, which the
// caller holds locked; the totals of the rows that count for tax.
Totals compute(const Kind& k, int year) {
  Totals totals;
  WinRecord w = WINOPEN(10, 10, 20, 30,
                        {.title = "ATTENDERE",
                         .footer = "Esc=Interrompe",
                         .frame_colour = k.frame,
                         .body_colour = kBody,
                         .shadow = true});
  win::Progress progress(w);
  Reading reading(progress);
  pd::WorkArea& a = db::area();
  std::vector<RowSums> rows;
  {
    db::OrderScope order(a, 1);
    (void)a.go_top();
    while (!a.eof()) {
      // The first pass zeroes every row, so rows never reached after an Esc, and rows that get no
      // share, keep zeroes rather than old figures.
      for (const char* f : {"IMPO_A", "IMPO_T", "PERC_A", "PERC_T"})
        cashbook::store(a, f, Number{0, 5, 0});
      if (SKIPIN(1) == 0) break;
    }
    cashbook::commit(a);
    start_long_job();
    bool stopped = false;
    (void)a.go_top();
    while (!stopped && !a.eof()) {
      const TypeRecord kind = kind_of(k, a);
      RowSums s;
      s.recno = a.recno();
      s.segno = kind.segno;
      s.flgimpo = kind.flgimpo;
      const long code = cashbook::number(k.code);
      // add_category and categories_of open other tables, so the kind's area is saved here and
      // reselected before storing.
      const int here = db::workspace().current_number();
      if (&k == &kTypes) {
        for (long crif : categories_of(code)) {
          if (!add_category(crif, year, reading, s)) {
            stopped = true;
            break;
          }
        }
      } else {
        stopped = !add_category(code, year, reading, s);
      }
      db::workspace().select(here);
      // The row in hand is stored even when Esc stopped its reading, with the sums gathered so
      // far.
      cashbook::store(a, "IMPO_A", amount_field(k, s.year));
      cashbook::store(a, "IMPO_T", amount_field(k, s.all));
      // Only rows flagged "S" feed the totals that the shares divide by.
      if (s.flgimpo == "S") totals.add(s.segno, s.year, s.all);
      rows.push_back(std::move(s));
      if (stopped || SKIPIN(1) == 0) break;
    }
    reading.finish();
    for (const RowSums& s : rows) {
      // Percentages go only to taxable income or expense rows, each measured against its own
      // sign's totals; the other rows keep the first pass's zeroes.
      if (s.flgimpo != "S" || (s.segno != "E" && s.segno != "U")) continue;
      const bool income = s.segno == "E";
      // A row that can no longer be reached keeps its zero percentages.
      if (!a.go_to(s.recno).ok()) continue;
      cashbook::store(
          a, "PERC_A",
          percent_field(
              share(s.year.cents(), (income ? totals.income_year : totals.expense_year).cents())));
      cashbook::store(
          a, "PERC_T",
          percent_field(
              share(s.all.cents(), (income ? totals.income_all : totals.expense_all).cents())));
    }
    cashbook::commit(a);
  }
  WINCLOSE(w);
  return totals;
}

// The totals as the stored rows give them, for a browse after a refused
// lock.
Totals stored_totals(const Kind& k) {
  // Nothing is recomputed: the totals add the stored IMPO_A and IMPO_T under the same "S" flag
  // rule as compute.
  Totals totals;
  pd::WorkArea& a = db::area();
  const cashbook::Position was = cashbook::position(a);
  (void)a.go_top();
  while (!a.eof()) {
    const TypeRecord kind = kind_of(k, a);
    if (kind.flgimpo == "S")
      totals.add(kind.segno, Money::from_double(cashbook::field("IMPO_A").as_double()),
                 Money::from_double(cashbook::field("IMPO_T").as_double()));
    if (a.skip(1).ok() == false) break;
  }
  cashbook::restore(a, was);
  return totals;
}

// --- The print.

constexpr int kWidth = 103;
// Body rows per page before a footer and a page eject.
constexpr int kPageLength = 57;
// Footer amounts show this while no row of that sign has been printed.
const std::string kPlaceholder = "░░░.░░░.░░░"_cp;

// A line of the table's width: `fill` between the borders, `joint` at the
// column separators 5, 46, 64 and 83.
std::string rule(const std::string& left, const std::string& joint, const std::string& right,
                 char fill = '\xC4') {
  // Columns count from 1, so the joint at column 5 goes to index 4.
  std::string line(kWidth, fill);
  line[0] = left[0];
  for (int col : {5, 46, 64, 83}) line[col - 1] = joint[0];
  line[kWidth - 1] = right[0];
  return line;
}

std::string body_line() {
  return rule("│"_cp, "│"_cp, "│"_cp, ' ');
}

std::string put(std::string line, int column, const std::string& text) {
  return cashbook::put(std::move(line), column, text, static_cast<int>(text.size()));
}

std::vector<std::string> print_header(const Kind& k, int year) {
  std::string title = rule("│"_cp, "│"_cp, "│"_cp, ' ');
  // Keeps only the two borders and clears the column joints, so the title runs across.
  title = std::string(1, title[0]) + std::string(kWidth - 2, ' ') + title.back();
  title = put(title, 3, k.print_heading);
  title = put(title, 73, k.report);
  title = put(title, 90, "PAGINA:");
  title = put(title, 100, "##");
  std::string years = body_line();
  years = put(years, 47, "***** " + tax::year_text(year) + " ******");
  years = put(years, 91, "FLG");
  std::string headings = body_line();
  headings = put(headings, 2, "COD");
  headings = put(headings, 6, "DESCRIZIONE");
  headings = put(headings, 47, "%ANNO");
  headings = put(headings, 56, "IMP.ANNO");
  headings = put(headings, 65, "%media");
  headings = put(headings, 74, "IMP.MEDIO");
  headings = put(headings, 84, "SEGNO");
  headings = put(headings, 91, "INC");
  std::string top(kWidth, '\xC4');
  top.front() = '\xDA';
  top.back() = '\xBF';
  return {top, title, rule("├"_cp, "┬"_cp, "┤"_cp), years, headings, rule("├"_cp, "┼"_cp, "┤"_cp)};
}

constexpr const char* kPrintAmount = "@EZ 9999,999.99";
// A share with one decimal after a comma, as the browse shows it.
constexpr const char* kPrintPercent = "@E 999.9";

std::string money_text(Money m) {
  return platform::console::transform(Value(Number::money(m)), kPrintAmount);
}

// The integer part of an all-time amount over the years.
Money average(double all, int divisor) {
  // Truncates toward zero: 1000.50 over 3 years is 333.5, giving 333.
  return Money::from_double(std::trunc(all / divisor));
}

// Running sums of the included rows printed so far, for the footer.
struct PrintTotals {
  Money income_year, income_avg, expense_year, expense_avg;
  bool income = false, expense = false;
};

std::vector<std::string> print_footer(const PrintTotals& t, int divisor) {
  auto amounts = [](std::string line, bool any, Money year, Money avg) {
    line = put(line, 53, any ? money_text(year) : kPlaceholder);
    return put(line, 72, any ? money_text(avg) : kPlaceholder);
  };
  std::string income = body_line();
  income = put(income, 7, "ANNI: ");
  // The divisor prints in two characters.
  income = put(income, 13, Number{static_cast<double>(divisor), 2, 0}.str());
  income = put(income, 20, "TOTALE ENTRATE IMPONIBILI");
  income = amounts(income, t.income, t.income_year, t.income_avg);
  std::string expense = put(body_line(), 20, "TOTALE USCITE  IMPONIBILI");
  expense = amounts(expense, t.expense, t.expense_year, t.expense_avg);
  return {rule("├"_cp, "┼"_cp, "┤"_cp), income, expense, rule("└"_cp, "┴"_cp, "┘"_cp)};
}

std::string print_row(const Kind& k, int divisor, PrintTotals& totals) {
  pd::WorkArea& a = db::area();
  // Reads the row's own stored fields, including the percentages and IMPO_T for the average.
  const TypeRecord kind = kind_of(k, a);
  const double all = cashbook::field("IMPO_T").as_double();
  const Money year = Money::from_double(cashbook::field("IMPO_A").as_double());
  const Money avg = average(all, divisor);
  std::string line = body_line();
  line =
      cashbook::put(line, 2, Number{static_cast<double>(cashbook::number(k.code)), 3, 0}.str(), 3);
  line = cashbook::put(line, 6, cashbook::text("DESC"), 40);
  line = put(line, 47, platform::console::transform(cashbook::field("PERC_A"), kPrintPercent));
  line = put(line, 53, money_text(year));
  line = put(line, 66, platform::console::transform(cashbook::field("PERC_T"), kPrintPercent));
  line = put(line, 72, money_text(avg));
  line = cashbook::put(line, 86, kind.segno, 1);
  line = cashbook::put(line, 92, kind.flgimpo, 1);
  // Only taxable income and expense rows add to the running sums; the income and expense flags let
  // the footer tell a zero sum from none printed.
  if (kind.flgimpo == "S" && kind.segno == "E") {
    totals.income = true;
    totals.income_year += year;
    totals.income_avg += avg;
  } else if (kind.flgimpo == "S" && kind.segno == "U") {
    totals.expense = true;
    totals.expense_year += year;
    totals.expense_avg += avg;
  }
  return line;
}

std::optional<bool> print_table(TBrowse& b, const Kind& k, int year, int divisor) {
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  const cashbook::Position was = cashbook::position(a);
  // Starts at the first row of order 1; the earlier position is put back on every way out.
  GOTOP(1);
  if (a.eof()) {
    cashbook::restore(a, was);
    WARNING("OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE");
    return true;
  }
  WinRecord w = job_window(10, 10, 14, 70, k.print_title, "Esc interrompe", kJobPlainBody);
  if (print::open_job(w)) {
    // PC-8 symbol set, line-printer typeface.
    SETPRINT("RESET,BEGINCOMPR", "\x1b(10U\x1b(s0T");
    const std::vector<std::string> header = print_header(k, year);
    PrintTotals totals;
    int count = 0;
    int page = 1;
    bool interrupted = false;
    start_long_job();
    do {
      // Read before printing, so after an Esc the row in hand still prints and the loop ends after
      // it.
      interrupted = INTERRUZIONE();
      db::workspace().select(b.area_number());
      // On reaching kPageLength rows the page closes with a footer of the sums so far, and
      // PRTSKIPPG's result becomes the new count.
      if (count >= kPageLength) {
        count = PRTSKIPPG(print_footer(totals, divisor));
        ++page;
      }
      // A count of zero, at the start or after a page break, prints the header with the page
      // number.
      if (count == 0) count = PRTHEADER(header, page);
      print::line(print_row(k, divisor, totals));
      ++count;
    } while (!interrupted && SKIPIN(1, 1) != 0);
    // The last page gets its footer too, told whether the print was interrupted.
    if (count > 0) PRTSKIPPG(print_footer(totals, divisor), interrupted);
    SETPRINT("RESET");
    PRDEV("OFF", std::nullopt, &w);
  }
  db::workspace().select(b.area_number());
  // The browse's area is reselected and its order 1 set before the position is restored.
  SETORDER(1);
  cashbook::restore(a, was);
  return true;
}

// --- The result browse.

TbColumn figure(std::string heading, const char* field, bool percent, bool year_colour,
                int divisor = 0) {
  TbColumn c{.heading = std::move(heading), .footing = "Auto"};
  c.data = [field, percent, divisor](const std::optional<Value>&) -> Value {
    double v = cashbook::field(field).as_double();
    // The average column shows IMPO_T divided by the years and truncated, without changing the
    // stored field.
    if (divisor > 0) v = std::trunc(v / divisor);
    return Value(percent ? DPER(v) : DNUM(v));
  };
  if (year_colour) c.colour = [](const Value&) { return lib::tb::ColourPairs{7, 8}; };
  return c;
}

TbColumns columns(const Kind& k, int divisor) {
  TbColumns c{TbColumn{.heading = "DESCRIZIONE",
                       .data =
                           [](const std::optional<Value>&) {
                             return Value(tax::shown(cashbook::text("DESC")));
                           },
                       .picture = "@!"},
              figure("%ANNO", "PERC_A", true, true), figure("IMPORTO;ANNO", "IMPO_A", false, true),
              figure("%media", "PERC_T", true, false),
              figure("IMPORTO;medio", "IMPO_T", false, false, divisor)};
  if (&k == &kTypes) {
    c.push_back(TbColumn{.heading = "SEGNO", .footing = "E/U", .field = "SEGNO"});
    c.push_back(TbColumn{
        .heading = "FLAG;INCLUSIONE", .footing = "S=inclusa;N=Eslusa", .field = "FLGIMPO"});
    c.push_back(TbColumn{.heading = "FLAG;" + cashbook::setting("FLD_COSTO1").as_text(),
                         .footing = "S/N",
                         .field = "FLGCOSTO1"});
    c.push_back(TbColumn{.heading = "FLAG;" + cashbook::setting("FLD_COSTO2").as_text(),
                         .footing = "S/N",
                         .field = "FLGCOSTO2"});
    c.push_back(TbColumn{.heading = "TRIF", .footing = "Internal", .field = "TRIF"});
  } else {
    // A category has no sign or flag of its own, so both columns read them from its type.
    c.push_back(
        TbColumn{.heading = "SEGNO", .footing = "E/U", .data = [](const std::optional<Value>&) {
                   return Value(DTIPI(cashbook::number("TRIF")).segno);
                 }});
    c.push_back(TbColumn{.heading = "FLAG;INCLUSIONE",
                         .footing = "S=inclusa;N=Eslusa",
                         .data = [](const std::optional<Value>&) {
                           return Value(DTIPI(cashbook::number("TRIF")).flgimpo);
                         }});
    c.push_back(TbColumn{.heading = "CRIF", .footing = "Internal", .field = "CRIF"});
  }
  return c;
}

void draw_totals(const WinRecord& w, const Kind& k, const Totals& t, int year, int divisor) {
  namespace con = platform::console;
  auto amount = [&k](Money m) { return con::transform(Value(Number::money(m)), k.amount); };
  // Unlike the printed average, this one is not truncated.
  auto per_year = [divisor](Money m) { return Money::from_double(m.to_double() / divisor); };
  const std::string years =
      con::transform(Value(Number{static_cast<double>(divisor), 5, 2}), "@ZE 99.99");
  WINSAY(w, 1, 2, "TOTALE ENTRATE medie    " + amount(per_year(t.income_all)));
  WINSAY(w, 1, 44, "totale " + amount(t.income_all) + "   ANNI:" + years);
  WINSAY(w, 2, 2, "TOTALE USCITE  medie    " + amount(per_year(t.expense_all)));
  WINSAY(w, 2, 44, "totale " + amount(t.expense_all));
  WINSAY(w, 3, 2, "TOTALE ENTRATE ANNO:" + tax::year_text(year) + amount(t.income_year), k.totals);
  WINSAY(w, 4, 2, "TOTALE USCITE  ANNO:" + tax::year_text(year) + amount(t.expense_year), k.totals);
  if (k.rule) WINLINE(w, 5, k.totals);
}

void show(const Kind& k, const Totals& totals, int year, int divisor) {
  TableScope scope(k.alias);
  if (!scope.ok()) return;
  pd::WorkArea& a = db::area();
  const std::string previous_order = SETORDER(1);
  GOTOP(1);
  WinRecord w =
      WINOPEN(2, 0, MYMAXROW() - 2, MYMAXCOL() - 1,
              {.title = k.title, .frame_colour = k.frame, .body_colour = kBody, .shadow = true});
  draw_totals(w, k, totals, year, divisor);
  // The browse starts six rows below the window's top, under the totals drawn there.
  auto b = TBMAKE(columns(k, divisor), w, w.top + 6);
  TBORDER(*b, 1);
  TBFREEZE(*b, 1);
  TBEDITABLE(*b, false);
  TBACTIVATE(
      *b, {{key::F6, [&k, year, divisor](TBrowse& br) { return print_table(br, k, year, divisor); },
            "F6=Stampa"},
           {key::CtrlF1,
            [&k, year](TBrowse& br) -> std::optional<bool> {
              (void)act_on_row(br, RowHold::kLook, [&k, year] {
                // Drills down into the highlighted row's code in the kind's mode.
                DUMMY(year, cashbook::number(k.code), k.dummy_mode);
              });
              return true;
            },
            "CtrlF1=Voci"}});
  WINCLOSE(w);
  db::workspace().select(b->area_number());
  (void)a;
  // Puts back the order the table had before.
  SETORDER(previous_order);
}

bool breakdown(const Kind& k, std::optional<int> year_given) {
  if (!cash_book_active()) return false;
  KeptPlace movi("MOVI"), tipi("TIPI"), cate("CATE");
  // The divisor is taken before the lock, from MOVI's payment dates.
  const int divisor = CALCOLA();
  const int year = year_given ? *year_given : SETANNO();
  Totals totals;
  {
    TableScope scope(k.alias);
    if (!scope.ok()) return true;
    // Without the lock the figures are not recomputed: an alert shows, then the totals come from
    // what the rows store.
    if (!FIL_LOCK(1)) {
      ALERT(kLockRefused);
      totals = stored_totals(k);
    } else {
      totals = compute(k, year);
      (void)db::unlock_all(db::area());
    }
  }
  // Only the category breakdown beeps before its browse.
  if (&k == &kCategories) BEEP();
  show(k, totals, year, divisor);
  return true;
}

// --- The drill-down.

// A movement's amount in DUMMY's narrower field; nothing when it does not fit.
std::optional<Value> narrow(double amount, int width) {
  Number n{amount, width, 2};
  // A number too wide for its field formats with '*', which marks it as not fitting.
  if (n.str().find('*') != std::string::npos) return std::nullopt;
  return Value(n);
}

void copy_movement(pd::WorkArea& movi, pd::WorkArea& dummy) {
  for (const char* f : {"DATA", "PROTOCOLLO", "FLG_CB", "ESTREMI", "DESCRIZION", "PERC_NOND",
                        "DATA_PAG", "DATA_SCA", "DATA_EST", "DATA_INS"}) {
    auto v = movi.get(f);
    // A field that cannot be read is left as DUMMY's new record has it.
    if (v.ok()) cashbook::store(dummy, f, v.value());
  }
  bool out_of_range = false;
  for (auto [f, width] :
       {std::pair{"IMPORTO", 10}, {"IVA", 9}, {"RA", 9}, {"CNPAIA", 9}, {"NONIVA", 9}}) {
    auto v = movi.get(f);
    const std::optional<Value> fits = narrow(v.ok() ? v.value().as_double() : 0, width);
    if (!fits) out_of_range = true;
    // An amount that does not fit is stored as zero and flagged in MSG.
    cashbook::store(dummy, f, fits.value_or(Value(Number{0, width, 2})));
  }
  if (out_of_range) cashbook::store(dummy, "MSG", Value(std::string("IMPORTO FUORI CAMPO")));
}

TbColumns listing_columns() {
  auto amount = [](std::string heading, const char* field, std::string footing = "") {
    return TbColumn{.heading = std::move(heading), .footing = std::move(footing), .field = field};
  };
  TbColumns c{TbColumn{.heading = "DATA;DOCUMENTO", .field = "DATA"},
              TbColumn{.heading = "N°PROT."_cp, .field = "PROTOCOLLO", .picture = "9999/99"},
              tax::text_cell("DESCRIZIONE", "DESCRIZION"), amount("IMPORTO", "IMPORTO", "Lordo"),
              amount("QUOTA (%);NON;DETRAIB.:", "PERC_NOND", "%")};
  // With DISPALL set to "S", the four tax amounts get columns headed by their labels from the
  // settings.
  if (cashbook::setting("DISPALL").as_text() == "S") {
    for (auto [label, field] : {std::pair{"FLD_IVA", "IVA"},
                                {"FLD_RA", "RA"},
                                {"FLD_CNPAIA", "CNPAIA"},
                                {"FLD_NONIVA", "NONIVA"}})
      c.push_back(amount("IMPORTO;" + cashbook::setting(label).as_text(), field));
  }
  c.push_back(tax::text_cell("ESTREMI", "ESTREMI"));
  c.push_back(TbColumn{.heading = "DATA;PAGAMENTO", .field = "DATA_PAG"});
  c.push_back(TbColumn{.heading = "DATA;SCADENZA", .field = "DATA_SCA"});
  c.push_back(TbColumn{.heading = "DATA;ESTRATTO;CONTO", .field = "DATA_EST"});
  c.push_back(tax::text_cell("MSG", "MSG"));
  // Rows without a bank statement date stand out.
  for (TbColumn& col : c)
    col.colour = [](const Value&) {
      // DUMMY is looked up for each cell; when it is not found, the row counts as having no
      // statement date.
      pd::WorkArea* d = db::workspace().find("DUMMY");
      bool none = true;
      if (d != nullptr) {
        auto est = d->get("DATA_EST");
        none = !est.ok() || est.value().as_date().empty();
      }
      return none ? lib::tb::ColourPairs{3, 4} : lib::tb::ColourPairs{1, 2};
    };
  return c;
}

void show_listing(const std::string& title) {
  TableScope scope("DUMMY");
  if (!scope.ok()) return;
  // The listing opens on the last movement, shown on the tenth row.
  GOBOTTOM(1);
  WinRecord w =
      WINOPEN(2, 0, MYMAXROW() - 2, 78,
              {.title = title, .frame_colour = kTypesFrame, .body_colour = kBody, .shadow = true});
  auto b = TBMAKE(listing_columns(), w);
  TBORDER(*b, 1);
  TBEDITABLE(*b, false);
  b->object().set_row_pos(10);
  TBACTIVATE(*b, {});
  WINCLOSE(w);
}

}  // namespace

// Counts the years between the earliest and the latest payment inclusively: payments from 2022 to
// 2025 give 4. No MOVI, or no dated payment at either end, gives 1, and max keeps the result at
// least 1.
int CALCOLA() {
  ROUTINE("CALCOLA");
  KeptPlace kept("MOVI");
  TableScope scope("MOVI");
  if (!scope.ok()) return 1;
  pd::WorkArea& a = db::area();
  const int pag_f = a.field_index("DATA_PAG");
  auto year_here = [&]() {
    const Date d = paid_on(a, pag_f);
    return d.empty() ? 0 : d.year();
  };
  db::OrderScope order(a, 5);
  // Empty dates sort first: the earliest payment follows them.
  (void)SEEKIN(Value(Date::from_ymd(1, 1, 1)), {}, true);
  // The seek leaves the earliest payment under the cursor, and GOBOTTOM then reaches the latest.
  const int first = a.eof() ? 0 : year_here();
  GOBOTTOM();
  const int last = a.eof() ? 0 : year_here();
  if (first == 0 || last == 0) return 1;
  return std::max(1, last - first + 1);
}

bool PERCENT(std::optional<int> year) {
  ROUTINE("PERCENT");
  return breakdown(kTypes, year);
}

bool SUBPERC(std::optional<int> year) {
  ROUTINE("SUBPERC");
  return breakdown(kCategories, year);
}

bool DUMMY(int year, long code, int mode) {
  ROUTINE("DUMMY");
  KeptPlace movi_place("MOVI");
  {
    TableScope dummy("DUMMY");
    // DUMMY is emptied first, so the listing holds only this run's movements.
    if (!dummy.ok()) return true;
    (void)DBFZAP("DUMMY");
  }
  // Mode 1 titles the listing with the category's description, and any other mode with the type's.
  const std::string title = "-" + tax::shown(mode == 1 ? DCATE(code).desc : DTIPI(code).desc);
  WinRecord w = WINOPEN(2, 0, MYMAXROW() - 2, 78,
                        {.title = "ATTENDERE: elaborazione in corso",
                         .footer = "Esc per Interrompere",
                         .frame_colour = kTypesFrame,
                         .body_colour = kBody,
                         .shadow = true});
  bool stopped = false;
  {
    TableScope scope("MOVI");
    pd::WorkArea* dummy = db::workspace().find("DUMMY");
    if (scope.ok() && dummy != nullptr) {
      pd::WorkArea& a = db::area();
      db::OrderScope order(a, 5);
      const int pag_f = a.field_index("DATA_PAG");
      const int crif_f = a.field_index("CRIF");
      std::unordered_map<long, long> type_of;
      win::Progress progress(w);
      start_long_job();
      (void)SEEKIN(Value(Date::from_ymd(year, 1, 1)), {}, true);
      while (!a.eof()) {
        const Date paid = paid_on(a, pag_f);
        if (paid.empty() || paid.year() > year) break;
        if (progress.interrupted()) {
          stopped = true;
          break;
        }
        const long crif = static_cast<long>(tax::number(a, crif_f));
        bool selected = crif == code;
        if (mode == 2) {
          auto it = type_of.find(crif);
          // Mode 2 caches each category's type, so DCATE is read once per category.
          if (it == type_of.end()) it = type_of.emplace(crif, DCATE(crif).trif).first;
          selected = it->second == code;
        }
        const std::uint32_t recno = a.recno();
        if (selected && paid.year() == year) {
          const int here = db::workspace().current_number();
          // Switches to DUMMY for the append; the MOVI area is reselected afterwards.
          TableScope in("DUMMY");
          // When ADD_REC fails, the copy is skipped for this movement.
          if (ADD_REC(1)) {
            copy_movement(a, *dummy);
            cashbook::commit(*dummy);
            (void)db::unlock_all(*dummy);
          }
          db::workspace().select(here);
        }
        // Every movement walked is pushed, selected or not, with its date and record number.
        progress.push(selected ? "ADD  " : "skip ", paid.text() + " " + std::to_string(recno));
        if (SKIPIN(1) == 0) break;
      }
      progress.flush();
    }
  }
  WINCLOSE(w);
  // An Esc skips the listing; DUMMY keeps what was copied so far.
  if (!stopped) show_listing(title);
  return true;
}

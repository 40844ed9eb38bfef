/*
 * Builds the cash book's control statistics per month or per quarter in the STAT table, then shows
 * them in a browse. STAT_GIO empties STAT, and read_movements and read_hours then walk MOVI and
 * COSTI by date. Periods maps each date to a STAT row, appended when the period is first met, and
 * adds the row's Figures in memory. cumulate then gives each row its year's running taxable amount
 * and tax, and write_rows stores every row and sums the footings, so the two must run in that
 * order after both readings. show's columns read the current STAT row and take those sums as
 * footings.
 */
#include "cashreports/stat_gio.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "cashbook/codes.h"
#include "cashbook/screens.h"
#include "datamodel/primano.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/str/dates.h"
#include "lib/str/str.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/progress.h"
#include "lib/win/win.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/core/names.h"
#include "tax/irpef.h"
#include "tax/parts.h"

namespace {

constexpr const char* kFrame = "W/R,R/W";
constexpr const char* kBody = "N/W,N/BG";
constexpr const char* kRatio = "@EZ 999.99";
constexpr const char* kLocked = "Stat: record bloccato";

// What one period row holds besides its key.
struct Figures {
  Money entrate, uscite, entrate_es, uscite_es, produzione, sconti, costo1, costo2;
  long ore_1 = 0, ore_2 = 0, conta = 0;

  // Field-by-field sum; write_rows uses it to build the footings from the rows it managed to
  // write.
  void add(const Figures& o) {
    entrate += o.entrate;
    uscite += o.uscite;
    entrate_es += o.entrate_es;
    uscite_es += o.uscite_es;
    produzione += o.produzione;
    sconti += o.sconti;
    costo1 += o.costo1;
    costo2 += o.costo2;
    ore_1 += o.ore_1;
    ore_2 += o.ore_2;
    conta += o.conta;
  }
};

// A period row of STAT: appended when its period is first met, written
// once the reading is over.
struct Row {
  std::uint32_t recno = 0;  // 0: the append was refused
  // In quarterly mode month still holds the month of the first date met in the quarter, because
  // append receives it even though the key uses 0. An hours day on 2024-04-01 opening the second
  // quarter stores MESE 4.
  int year = 0, quarter = 0, month = 0;
  Figures f;
  Money impon, progressive, irpef;
  long marginal = 0, average = 0;
};

// STAT is emptied at each run, so the rows made in this run are all it
// holds; they are kept here by the table's own key order.
class Periods {
 public:
  explicit Periods(int mode) : mode_(mode) {}

  // The row of the date's period, appended to STAT when new; nothing when
  // the append is refused.
  Row* of(const Date& d) {
    const int month = d.month();
    // Months map to quarters as 1-3 to 1, 4-6 to 2, and so on: month 3 gives (3+2)/3 = 1 and month
    // 12 gives 4. A month of 0 gives quarter 0.
    const int quarter = month == 0 ? 0 : (month + 2) / 3;
    // Outside mode 1 the key's month is 0, so every month of a quarter falls on one row.
    const auto key = std::make_tuple(d.year(), quarter, mode_ == 1 ? month : 0);
    // The readings go by date, so consecutive records mostly share a period and skip the map
    // lookup.
    if (last_ != nullptr && key == last_key_) return last_;
    auto it = rows_.find(key);
    // A refused append stays in the map with recno 0, so the same period is not appended again.
    if (it == rows_.end()) it = rows_.emplace(key, append(d.year(), quarter, month)).first;
    last_key_ = key;
    // Pointers into a std::map stay valid while later periods are inserted, so the cached row can
    // be kept.
    last_ = it->second.recno == 0 ? nullptr : &it->second;
    return last_;
  }
  std::map<std::tuple<int, int, int>, Row>& rows() { return rows_; }

 private:
  static Row append(int year, int quarter, int month) {
    Row r;
    r.year = year;
    r.quarter = quarter;
    r.month = month;
    TableScope scope("STAT");
    // When STAT cannot be opened or ADD_REC fails, the row keeps recno 0, and write_rows later
    // skips it.
    if (!scope.ok() || !ADD_REC(1)) return r;
    pd::WorkArea& a = db::area();
    tax::store(a, "ANNO", Number{static_cast<double>(year), 4, 0});
    tax::store(a, "QUARTO", Number{static_cast<double>(quarter), 1, 0});
    tax::store(a, "MESE", Number{static_cast<double>(month), 2, 0});
    tax::commit(a);
    // The record number is how write_rows finds the row again; the lock is released here and taken
    // again at writing.
    r.recno = a.recno();
    (void)REC_UNLOCK();
    return r;
  }

  int mode_;
  std::map<std::tuple<int, int, int>, Row> rows_;
  std::tuple<int, int, int> last_key_;
  Row* last_ = nullptr;
};

// The type of a category and the category's account flag, looked up once
// per run.
struct Kind {
  TypeRecord type;
  std::string flg_cb;
};

// Caches the category and its type per CRIF, so DCATE and DTIPI run once per category in each run.
class Kinds {
 public:
  const Kind& of(long crif) {
    auto it = kinds_.find(crif);
    if (it == kinds_.end()) {
      const CategoryRecord c = DCATE(crif);
      it = kinds_.emplace(crif, Kind{DTIPI(c.trif), c.flg_cb}).first;
    }
    return it->second;
  }

 private:
  std::unordered_map<long, Kind> kinds_;
};

// Adds a movement to its period's figures; the alert for a sign and flag
// that fit no column.
void classify(const Kind& k, Money amount, Figures& f) {
  const TypeRecord& t = k.type;
  // The cost columns are filled apart from the column chain below: only an expense (U) that is not
  // excluded counts. A U/S type with FLGCOSTO1 S adds to both uscite and costo1.
  if (t.segno == "U" && t.flgimpo != "N") {
    if (t.flgcosto1 == "S") f.costo1 += amount;
    if (t.flgcosto2 == "S") f.costo2 += amount;
  }
  // A category whose account flag is G stays out of all four taxed and excluded columns. Under an
  // income type it reaches the alert ("Flag tipo:E Flagimpo:S"), while a G type adds nothing and
  // raises no alert.
  const bool not_g = k.flg_cb != "G";
  if (t.segno == "E" && t.flgimpo == "N" && not_g) {
    f.entrate_es += amount;
  } else if (t.segno == "U" && t.flgimpo == "N" && not_g) {
    f.uscite_es += amount;
  } else if (t.segno == "E" && t.flgimpo == "S" && not_g) {
    f.entrate += amount;
  } else if (t.segno == "U" && t.flgimpo == "S" && not_g) {
    f.uscite += amount;
  } else if (t.segno == "P") {
    f.produzione += amount;
  } else if (t.segno == "S") {
    f.sconti += amount;
  } else if (t.segno != "G") {
    ALERT("Flag tipo:" + t.segno + " Flagimpo:" + t.flgimpo);
  }
}

Date date_at(pd::WorkArea& a, int field) {
  auto v = a.get(field);
  return v.ok() ? v.value().as_date() : Date();
}

// Reads the movements (order 1) of the year, or all; false when Esc
// stopped the reading.
bool read_movements(std::optional<int> year, Periods& periods, win::Progress& progress) {
  TableScope scope("MOVI");
  // A table that cannot be opened counts as a reading that was not stopped, so the hours are still
  // read.
  if (!scope.ok()) return true;
  pd::WorkArea& a = db::area();
  // The loop stops at the first date outside the year, so it needs order 1 to run by date.
  db::OrderScope order(a, 1);
  const int data_f = a.field_index("DATA");
  const int crif_f = a.field_index("CRIF");
  const int importo_f = a.field_index("IMPORTO");
  Kinds kinds;
  if (year)
    (void)SEEKIN(Value(Date::from_ymd(*year, 1, 1).key()), {}, true);
  else
    (void)a.go_top();
  bool stopped = false;
  for (; !a.eof(); (void)a.skip(1)) {
    const Date d = date_at(a, data_f);
    if (year && d.year() != *year) break;
    // Esc is checked before the record is counted, so the record in hand is left out.
    if (progress.interrupted()) {
      stopped = true;
      break;
    }
    // With a refused row the movement is dropped, but the progress line is still shown.
    if (Row* row = periods.of(d)) {
      const Kind& k = kinds.of(static_cast<long>(tax::number(a, crif_f)));
      classify(k, Money::from_double(tax::number(a, importo_f)), row->f);
      // CONTA counts every movement of the period, including those that added to no column.
      ++row->f.conta;
    }
    progress.push("Movimenti:", d.text());
  }
  return !stopped;
}

// Reads the days of hours (COSTI order 1) of the year, or all; false when
// Esc stopped the reading.
bool read_hours(std::optional<int> year, Periods& periods, win::Progress& progress) {
  TableScope scope("COSTI");
  if (!scope.ok()) return true;
  pd::WorkArea& a = db::area();
  db::OrderScope order(a, 1);
  const int data_f = a.field_index("DATA");
  const int ore1_f = a.field_index("ORE_1");
  const int ore2_f = a.field_index("ORE_2");
  if (year)
    (void)SEEKIN(Value(Date::from_ymd(*year, 1, 1)), {}, true);
  else
    (void)a.go_top();
  for (; !a.eof(); (void)a.skip(1)) {
    const Date d = date_at(a, data_f);
    if (year && d.year() != *year) break;
    // Stops at once; STAT_GIO reads nothing after the hours, so the rows read so far are kept.
    if (progress.interrupted()) return false;
    if (Row* row = periods.of(d)) {
      // Hours are truncated to whole numbers before they are added.
      row->f.ore_1 += static_cast<long>(tax::number(a, ore1_f));
      row->f.ore_2 += static_cast<long>(tax::number(a, ore2_f));
    }
    progress.push("Costi:", d.text());
  }
  return true;
}

long whole(double rate) {
  // Rounds half away from zero, e.g. an average rate of 26.16 stores 26.
  return static_cast<long>(platform::core::round_half_away(rate, 0));
}

// The running taxable amount of each year with its tax. A year's brackets
// are brought up to date first; a year whose check fails gets no tax.
// Gives whether each year's check passed.
std::map<int, bool> cumulate(std::map<std::tuple<int, int, int>, Row>& rows) {
  std::map<int, bool> checked;
  Money running;
  int year = 0;
  bool first = true;
  for (auto& [key, r] : rows) {
    // The rows come by (year, quarter, month), so each year's rows are contiguous. The running
    // amount restarts at a year's first row, and TESTIRPEF runs once for that year.
    if (first || r.year != year) {
      running = Money();
      year = r.year;
      first = false;
      checked[year] = TESTIRPEF(year);
    }
    // Running example: impon -5000, 3000, 40000 gives progressive -5000, -2000, 38000, and only
    // the third row is taxed.
    r.impon = r.f.entrate - r.f.uscite;
    running += r.impon;
    r.progressive = running;
    // A non-positive running amount, or a failed check, leaves irpef and both rates at their
    // defaults of 0.
    if (running > Money() && checked[year]) {
      IRPEFSET(running, Money(), Money(), year);
      const IrpefEstimate& e = irpef_estimate();
      r.irpef = e.tax;
      r.marginal = whole(e.marginal_rate);
      r.average = whole(e.average_rate);
    }
  }
  return checked;
}

Value money_field(Money m) {
  return Number::money(m);
}

// Writes each row's figures under its lock; the figures of the rows
// written, summed for the footings.
Figures write_rows(std::map<std::tuple<int, int, int>, Row>& rows) {
  Figures totals;
  TableScope scope("STAT");
  if (!scope.ok()) return totals;
  pd::WorkArea& a = db::area();
  for (auto& [key, r] : rows) {
    // Rows with a refused append, or whose record cannot be reached, are neither written nor
    // counted in the totals.
    if (r.recno == 0 || !a.go_to(r.recno).ok()) continue;
    // A row that cannot be locked is alerted and skipped, and it too stays out of the totals.
    if (!REC_LOCK(1)) {
      ALERT(kLocked);
      continue;
    }
    const Figures& f = r.f;
    for (auto [name, m] : {std::pair{"ENTRATE", f.entrate},
                           {"USCITE", f.uscite},
                           {"ENTRATE_ES", f.entrate_es},
                           {"USCITE_ES", f.uscite_es},
                           {"PRODUZIONE", f.produzione},
                           {"SCONTI", f.sconti},
                           {"COSTO1", f.costo1},
                           {"COSTO2", f.costo2},
                           {"IMPON", r.impon},
                           {"IMPONPROGR", r.progressive},
                           {"IRPEF_R", r.irpef}})
      tax::store(a, name, money_field(m));
    // The counts and the whole-number rates are stored as 5-digit numbers.
    for (auto [name, n] : {std::pair{"ORE_1", f.ore_1},
                           {"ORE_2", f.ore_2},
                           {"CONTA", f.conta},
                           {"P_IRPEF_R", r.marginal},
                           {"P_IRPEF_M", r.average}})
      tax::store(a, name, Number{static_cast<double>(n), 5, 0});
    tax::commit(a);
    (void)REC_UNLOCK();
    // Only the period figures are summed; the taxable amounts and the tax are not.
    totals.add(f);
  }
  return totals;
}

// Empties the current table when it is STAT.
void DBZAP() {
  ROUTINE("DBZAP");
  // The alias is compared in upper case, so a differently cased alias still matches.
  if (platform::core::upper(db::area().alias()) == "STAT") (void)DBFZAP("STAT");
}

// --- The result browse.

// A number of STAT's current row, whichever work area is selected.
long stat_number(const char* name) {
  // Looked up by name in the workspace, so browse callbacks work whatever area is selected. It
  // gives 0 when STAT is not open or the field cannot be read.
  pd::WorkArea* s = db::workspace().find("STAT");
  if (s == nullptr) return 0;
  auto v = s->get(name);
  return v.ok() ? static_cast<long>(v.value().as_double()) : 0;
}

Money stored(const char* name) {
  // Reads the field from the current record, through cashbook::field.
  return Money::from_double(cashbook::field(name).as_double());
}

// A cost per hour or a ratio, to the cent, 0 when nothing is divided by.
double per(Money a, double b) {
  // Rounded half away from zero to two decimals.
  return platform::core::round_half_away(DIVIDI(a.to_double(), b), 2);
}

std::string amount_text(Money m) {
  return DNUM(m.to_double());
}

TbColumn amount(std::string heading, const char* field, std::string footing) {
  // The body is evaluated per record as it is drawn, while the footing is fixed text made when the
  // columns are built.
  return TbColumn{
      .heading = std::move(heading),
      .footing = std::move(footing),
      .data = [field](const std::optional<Value>&) { return Value(amount_text(stored(field))); }};
}

TbColumn rate(std::string heading, const char* field, std::string footing) {
  return TbColumn{.heading = std::move(heading),
                  .footing = std::move(footing),
                  .data = [field](const std::optional<Value>&) {
                    return Value(DPER(cashbook::field(field).as_double()));
                  }};
}

std::string hours_text(long n) {
  return Number{static_cast<double>(n), 6, 0}.str();
}

TbColumn hours(std::string heading, const char* field, long total) {
  return TbColumn{.heading = std::move(heading),
                  .footing = hours_text(total),
                  .data = [field](const std::optional<Value>&) {
                    return Value(hours_text(static_cast<long>(cashbook::field(field).as_double())));
                  }};
}

TbColumn cost(std::string heading, const char* field, const char* hours_field, Money total,
              long total_hours) {
  // The footing divides total cost by total hours: 4500 of cost over 10 + 20 hours gives 150,00.
  return TbColumn{
      .heading = std::move(heading),
      .footing = DNUM(per(total, static_cast<double>(total_hours))),
      .data = [field, hours_field](const std::optional<Value>&) {
        return Value(DNUM(per(stored(field), cashbook::field(hours_field).as_double())));
      }};
}

std::string ratio_text(Money a, Money b) {
  // Expenses over income: 4500 over 12000 is 0.375, which per rounds to 0.38 before the picture
  // formats it.
  return platform::console::transform(Value(Number{per(a, b.to_double()), 6, 2}), kRatio);
}

std::string label(const char* setting) {
  return tax::shown(cashbook::setting(setting).as_text());
}

TbColumns columns(int mode, const Figures& t, double marginal, double average) {
  // The same total taxable text serves as footing for both the per-period and the running column.
  const std::string taxable = amount_text(t.entrate - t.uscite);
  TbColumns c{
      TbColumn{.heading = "ANNO",
               .data = [mode](const std::optional<Value>&) { return Value(ANNOMESE(mode)); }},
      amount("ENTRATE", "ENTRATE", amount_text(t.entrate)),
      amount("USCITE", "USCITE", amount_text(t.uscite)),
      amount("IMPONIBILE", "IMPON", taxable),
      amount("IMPONIBILE;PROGRESSIVO", "IMPONPROGR", taxable),
      rate("%;IRPEF;REALE", "P_IRPEF_R", DPER(marginal)),
      rate("%;IRPEF;MEDIA", "P_IRPEF_M", DPER(average)),
      amount("IRPEF;DA;PAGARE", "IRPEF_R", ""),
      TbColumn{.heading = "REDDITTIVITA';MENSILE",
               .footing = ratio_text(t.uscite, t.entrate),
               .data =
                   [](const std::optional<Value>&) {
                     return Value(ratio_text(stored("USCITE"), stored("ENTRATE")));
                   }},
      hours("ORE;LAVORATE", "ORE_1", t.ore_1),
      hours("ORE;APERTURA", "ORE_2", t.ore_2),
      cost("COSTO;" + label("FLD_COSTO1"), "COSTO1", "ORE_1", t.costo1, t.ore_1),
      cost("COSTO;" + label("FLD_COSTO2"), "COSTO2", "ORE_2", t.costo2, t.ore_2),
      amount("PRODUZIONE", "PRODUZIONE", amount_text(t.produzione)),
      amount("SCONTI", "SCONTI", amount_text(t.sconti)),
      amount("ENTRATE;ESCLUSE", "ENTRATE_ES", amount_text(t.entrate_es)),
      amount("USCITE;ESCLUSE", "USCITE_ES", amount_text(t.uscite_es))};
  // The first period of each year stands out.
  for (TbColumn& col : c)
    col.colour = [](const Value&) {
      // The test is on the stored MESE. In quarterly mode that is the first month met, so a first
      // quarter stands out only when its first date fell in January.
      return stat_number("MESE") == 1 ? lib::tb::ColourPairs{7, 8} : lib::tb::ColourPairs{1, 2};
    };
  return c;
}

void show(std::optional<int> year, int mode, const Figures& totals, double marginal,
          double average) {
  TableScope scope("STAT");
  if (!scope.ok()) return;
  db::OrderScope order(db::area(), 1);
  WinRecord w =
      WINOPEN(2, 4, MYMAXROW() - 2, MYMAXCOL() - 8,
              {.title = std::string("RIPARTIZIONE MENSILE ") +
                        (year ? "DEL " + tax::year_text(*year) : std::string("TUTTI GLI ANNI")),
               .frame_colour = kFrame,
               .body_colour = kBody,
               .shadow = true});
  auto b = TBMAKE(columns(mode, totals, marginal, average), w);
  TBORDER(*b, 1);
  TBFREEZE(*b, 1);
  TBEDITABLE(*b, false);
  // With a year, the browse is keyed on ANNO, QUARTO and MESE, with the year as key value and
  // seeks made through SEEKIN. Without one, the whole table is browsed.
  if (year) {
    TBFILTRO(*b, true);
    TBBKEY(*b, KeyActions{KeyAction::str("ANNO", 4), KeyAction::str("QUARTO", 1),
                          KeyAction::str("MESE", 2)});
    TBKEYVALUE(*b, Value(platform::core::Array{Value(Number{static_cast<double>(*year), 4, 0})}));
    TBBSEEK(*b, [](const Value& k, int o, bool soft) { return SEEKIN(k, o, soft); });
  }
  TBTOP(*b);
  TBACTIVATE(*b, {});
  WINCLOSE(w);
}

}  // namespace

std::string ANNOMESE(int mode) {
  ROUTINE("ANNOMESE");
  const long year = stat_number("ANNO");
  // Two-digit year: 2005 gives "5", padded to "05". Adding 100 before the second modulo keeps a
  // negative year from giving a minus sign.
  std::string yy = std::to_string(((year % 100) + 100) % 100);
  if (yy.size() < 2) yy = "0" + yy;
  if (mode == 1)
    return IMONTH(Value(Number{static_cast<double>(stat_number("MESE")), 2, 0})).substr(0, 3) +
           "-" + yy;
  // Labels are padded to three characters, so "I  -24" and "III-24" line up.
  static const char* const kQuarters[] = {"I  ", "II ", "III", "IV "};
  const long q = stat_number("QUARTO");
  return std::string(q >= 1 && q <= 4 ? kQuarters[q - 1]
                                      : "?"
                                        "??") +
         "-" + yy;
}

bool STAT_GIO(std::optional<int> year, int mode) {
  ROUTINE("STAT_GIO");
  // Without the cash book the run ends before any window is opened.
  if (!cash_book_active()) return false;
  // These objects hold MOVI's and COSTI's places for the whole run.
  KeptPlace movi("MOVI"), costi("COSTI");
  WinRecord w = WINOPEN(
      10, 10, 20, 40,
      {.title = "CONTROLLO GIORNALIERO " + (year ? tax::year_text(*year) : std::string("TUTTI")),
       .footer = "Esc=interrompe",
       .frame_colour = kFrame,
       .body_colour = kBody,
       .shadow = true});
  {
    TableScope scope("STAT");
    // With STAT unavailable, the reading window is closed and the run still counts as done.
    if (!scope.ok()) {
      WINCLOSE(w);
      return true;
    }
    DBZAP();
  }
  Periods periods(mode);
  {
    win::Progress progress(w);
    start_long_job();
    // The hours are read only when the movements' reading was not stopped by Esc.
    if (read_movements(year, periods, progress)) (void)read_hours(year, periods, progress);
    progress.flush();
  }
  const std::map<int, bool> checked = cumulate(periods.rows());
  const Figures totals = write_rows(periods.rows());
  WINCLOSE(w);
  // The rates of the totals, with the brackets of the first row's year.
  double marginal = 0, average = 0;
  // With no rows, no estimate is made, so the last one stays and the footing rates stay 0.
  if (!periods.rows().empty()) {
    const int first = periods.rows().begin()->second.year;
    // cumulate records every row's year, so at() finds the first one. On an all-years run, the
    // totals use the brackets of the earliest year only.
    if (checked.at(first)) {
      IRPEFSET(totals.entrate, totals.uscite, Money(), first);
      marginal = irpef_estimate().marginal_rate;
      average = irpef_estimate().average_rate;
    }
  }
  show(year, mode, totals, marginal, average);
  return true;
}

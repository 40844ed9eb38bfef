// The annual statistics: a chosen year month by month on one screen.
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "datamodel/newrec.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/get/winget.h"
#include "lib/station/station.h"
#include "platform/console/console.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/money.h"
#include "platform/core/names.h"
#include "quotes/figures.h"
#include "quotes/video.h"
#include "stats/report.h"
#include "stats/stats.h"
#include "tariffs/parts.h"

namespace {

constexpr char kFigures[] = "W/GR+,GR+/W,,,B/W";
constexpr char kPrompt[] = "R/W,W/R";

struct Figure {
  Money amount;
  long count = 0;
  void add(const Money& m) {
    amount += m;
    ++count;
  }
};

struct Undated {
  Money amount;
  long items = 0;
  long quotes = 0;
};

struct Year {
  std::array<Figure, 12> invoiced{}, suspended{}, finished{};
  std::array<long, 12> quotes{};
  Undated started, not_started;
};

WinRecord scan_window(const std::string& title) {
  return job_window(10, 10, 20, 40, title, "Esc=Interrompe");
}

// As wide as the mask's placeholder, so none of its shades is left beside it.
void say_amount(const WinRecord& w, int row, int col, const Money& m) {
  WINSAY(w, row, col, Value(platform::console::transform(Value(m), "@EZ 99,999,999.99")), kFigures);
}

void say_count(const WinRecord& w, int row, int col, long n, const char* picture = "9999") {
  WINSAY(w, row, col,
         Value(platform::console::transform(Value(Number{static_cast<double>(n), 9, 0}), picture)),
         kFigures);
}

void say_figures(const WinRecord& w, const std::array<Figure, 12>& months, int amount_col,
                 int count_col) {
  Figure sum;
  for (int m = 0; m < 12; ++m) {
    const Figure& f = months[static_cast<std::size_t>(m)];
    say_amount(w, m + 6, amount_col, f.amount);
    say_count(w, m + 6, count_col, f.count);
    sum.amount += f.amount;
    sum.count += f.count;
  }
  say_amount(w, 19, amount_col, sum.amount);
  say_count(w, 19, count_col, sum.count);
}

long rif_of(pd::WorkArea& a, int field) {
  return static_cast<long>(db::number_at(a, field));
}

// Walks a table in an order from its top; its record and order are put back.
void walk(const char* alias, int order, const std::function<bool(pd::WorkArea&)>& visit) {
  TableScope scope(alias);
  if (!scope.ok()) return;
  const tariffs::KeptPlace kept(alias);
  pd::WorkArea& a = db::area();
  pd::Status s = a.set_order(order);
  if (s.ok()) s = a.go_top();
  while (s.ok() && !a.eof()) {
    if (!visit(a)) break;
    s = a.skip(1);
  }
  if (!s.ok()) (void)db::report(s, errorhdl::Kind::kRead, "SKIP");
}

bool invoices(int year, Year& y) {
  WinRecord w = scan_window("CALCOLO FATTURATO NEL PERIODO");
  stats::Progress progress(w);
  bool interrupted = false;
  TableScope scope("CFAT");
  if (scope.ok()) {
    pd::WorkArea& a = db::area();
    const int rif = a.field_index("RIF"), demiss = a.field_index("DEMISS"),
              importo = a.field_index("IMPORTO");
    // An invoice another workstation is still making is no invoice yet.
    const std::vector<long> made = invoices_being_made();
    const int frif = a.field_index("FRIF");
    walk("CFAT", 2, [&](pd::WorkArea& c) {
      interrupted = progress.interrupted();
      progress.push("Fattura rif: ", std::to_string(rif_of(c, rif)));
      if (being_made(static_cast<long>(db::number_at(c, frif)), made)) return !interrupted;
      const Date d = db::date_at(c, demiss);
      // Every kind of invoice adds its amount as stored, credit notes too;
      // a year left at 0 takes the invoices of every year.
      if (!d.empty() && (year == 0 || d.year() == year))
        y.invoiced[static_cast<std::size_t>(d.month() - 1)].add(
            Money::from_double(db::number_at(c, importo)));
      return !interrupted;
    });
  }
  progress.flush();
  WINCLOSE(w);
  return interrupted;
}

void quotes(int year, Year& y) {
  WinRecord w = scan_window("CALCOLO Nr. PREVENTIVI NEL PERIODO");
  stats::Progress progress(w);
  TableScope scope("CINT");
  if (scope.ok()) {
    pd::WorkArea& a = db::area();
    const int rif = a.field_index("RIF"), dpreve = a.field_index("DPREVE");
    walk("CINT", 1, [&](pd::WorkArea& c) {
      progress.push("Preventivo rif: ", std::to_string(rif_of(c, rif)));
      const Date d = db::date_at(c, dpreve);
      if (!d.empty() && d.year() == year) ++y.quotes[static_cast<std::size_t>(d.month() - 1)];
      return true;
    });
  }
  progress.flush();
  WINCLOSE(w);
}

bool items(int year, Year& y) {
  WinRecord w = scan_window("CONTEGGIO OPERAZIONI");
  stats::Progress progress(w);
  bool interrupted = false;
  pd::WorkArea* cdat = db::workspace().find("CDAT");
  TableScope scope("CINT");
  if (scope.ok() && cdat != nullptr) {
    const int cint_rif = db::area().field_index("RIF");
    const stats::CdatFields fld(*cdat);
    const int cdat_rif = cdat->field_index("RIF");
    // The items are put back where they stood once, at the end, not after
    // every quote: that was a read more for each of them.
    const KeptPlace kept_items("CDAT");
    // Quotes and items are both walked in quote-number order, so the items
    // of the next quote follow those of the one before: one walk of the
    // items beside the quotes, a seek only where the quote order goes back
    // (two quotes under one number).
    bool placed = false;
    long last_rif = 0;
    const auto for_each_item = [&](long rif, const std::function<void(pd::WorkArea&)>& visit) {
      pd::WorkArea& a = *cdat;
      if (!placed || rif <= last_rif) {
        // The order's key begins with the quote number as text.
        placed = a.set_order(1).ok() &&
                 a.seek(Value(Number{static_cast<double>(rif), 6, 0}.str()), true).ok();
        if (!placed) return;
      } else {
        // Items of no quote are passed over.
        while (!a.eof() && rif_of(a, cdat_rif) < rif)
          if (!a.skip(1).ok()) return;
      }
      last_rif = rif;
      while (!a.eof() && rif_of(a, cdat_rif) == rif) {
        visit(a);
        if (!a.skip(1).ok()) break;
      }
    };
    walk("CINT", 1, [&](pd::WorkArea& c) {
      const long rif = rif_of(c, cint_rif);
      int state = 0;
      Undated undated;
      for_each_item(rif, [&](pd::WorkArea& a) {
        if (interrupted) return;
        interrupted = progress.interrupted();
        if (progress.due())
          progress.push("Voce rif: " + std::to_string(rif) + " ", stats::text_of(a, fld.cod_tar));
        const long weight = item_quantity(static_cast<long>(db::number_at(a, fld.idx)),
                                          static_cast<long>(db::number_at(a, fld.numero)));
        const Money value =
            Money::from_cents(Money::from_double(db::number_at(a, fld.prezzo)).cents() * weight);
        // The state's one letter as stored, the text the field reads.
        const std::string_view stato = a.raw(fld.stato);
        const Date done = db::date_at(a, fld.deseguito);
        if (done.empty()) {
          undated.amount += value;
          ++undated.items;
        } else if (done.year() == year) {
          const auto m = static_cast<std::size_t>(done.month() - 1);
          if (stato == "S") y.suspended[m].add(value);
          if (stato == "F") y.finished[m].add(value);
        }
        if (state == 0)
          state = stato == "N" ? 1 : stato == "S" ? 3 : stato == "F" ? 2 : 0;
        else if ((state == 2 && stato != "F") || (state == 1 && stato != "N"))
          state = 3;
      });
      Undated& line = state == 3 ? y.started : y.not_started;
      line.amount += undated.amount;
      line.items += undated.items;
      if (state == 3) ++y.started.quotes;
      if (state == 1) ++y.not_started.quotes;
      return !interrupted;
    });
  }
  progress.flush();
  WINCLOSE(w);
  return interrupted;
}

void say_undated(const WinRecord& w, int row, const Undated& u) {
  say_amount(w, row, 12, u.amount);
  say_count(w, row, 26, u.items);
  say_count(w, row, 42, u.quotes, "999");
}

}  // namespace

bool STAT_TOT() {
  ROUTINE("STAT_TOT");
  WinRecord mask = VIDEO(2);
  WinRecord title = TITOLO("STATISTICA ANNUALE OPERAZIONI PER OPERATORE");
  // An Esc that leaves the year box stops the first scan at its first test.
  start_long_job();
  const Value answer =
      lib::get::input_box(Value(Number{static_cast<double>(Date::today().year()), 4, 0}), "ANNO",
                          "ANNO", "9999")
          .value;
  const int year = static_cast<int>(answer.as_double());
  WINSAY(mask, 3, 2, Value(platform::console::transform(answer, "9999")), kPrompt);

  Year y;
  bool interrupted = invoices(year, y);
  say_figures(mask, y.invoiced, 52, 66);
  if (!interrupted) {
    quotes(year, y);
    long sum = 0;
    for (int m = 0; m < 12; ++m) {
      say_count(mask, m + 6, 73, y.quotes[static_cast<std::size_t>(m)]);
      sum += y.quotes[static_cast<std::size_t>(m)];
    }
    say_count(mask, 19, 73, sum);
    interrupted = items(year, y);
    say_figures(mask, y.suspended, 12, 26);
    say_figures(mask, y.finished, 32, 46);
    say_undated(mask, 22, y.started);
    say_undated(mask, 23, y.not_started);
  }
  WINSAY(mask, 22, 1, Value("PREMERE"), kPrompt);
  WINSAY(mask, 23, 3, Value("UN"), kPrompt);
  WINSAY(mask, 24, 2, Value("TASTO"), kPrompt);
  BEEP();
  platform::console::console().read_key();
  WINCLOSE(title);
  WINCLOSE(mask);
  return interrupted;
}

#include "tax/stat_irp.h"

#include <cstdint>
#include <string>
#include <unordered_map>

#include "cashbook/codes.h"
#include "cashbook/screens.h"
#include "datamodel/primano.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/get/winget.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "platform/dbf/work_area.h"
#include "tax/irpef.h"
#include "tax/parts.h"

namespace {

constexpr const char* kFrameColour = "W/R,R/W";
constexpr const char* kBodyColour = "N/W,N/BG";
constexpr const char* kAmount = "@EZ 9999,999.99";
constexpr const char* kRate = "@EZ     999.99%";
constexpr int kActual = 33;
constexpr int kWhatIf = 47;
constexpr int kForecast = 61;

// Progress is drawn at most this often, so the reading is not slowed by the
// screen.
class Throttle {
 public:
  bool due() {
    const std::int64_t now = platform::core::clock().ticks_ms();
    if (drawn_ && now - last_ < 50) return false;
    drawn_ = true;
    last_ = now;
    return true;
  }

 private:
  bool drawn_ = false;
  std::int64_t last_ = 0;
};

using tax::number;
using tax::year_text;

// A rate of two decimals, as the field holds it, in hundredths of a percent.
std::int64_t hundredths(double rate) {
  return static_cast<std::int64_t>(platform::core::round_half_away(rate, 2) * 100 +
                                   (rate >= 0 ? 0.5 : -0.5));
}

// A sum of percentage shares of amounts, kept exact: whole cents, and the
// rest in ten-thousandths of a cent (a cent times a rate in hundredths of a
// percent), so no year of movements overflows it. Rounded once, when the
// sum is taken.
class ExactSum {
 public:
  // `rate` hundredths of a percent of `amount`.
  void add_share(Money amount, std::int64_t rate) {
    // Both come from fields of at most twelve digits: no product overflows.
    const std::int64_t cents = amount.cents();
    const std::int64_t part = cents % kPerCent * rate;
    cents_ += cents / kPerCent * rate + part / kPerCent;
    rest_ += part % kPerCent;
    cents_ += rest_ / kPerCent;
    rest_ %= kPerCent;
  }
  void add_whole(Money amount) { cents_ += amount.cents(); }

  // Half a cent and more rounds away from zero.
  Money rounded() const {
    std::int64_t cents = cents_;
    std::int64_t rest = rest_;
    // The rest takes the sign of the whole sum.
    if (cents > 0 && rest < 0) {
      --cents;
      rest += kPerCent;
    } else if (cents < 0 && rest > 0) {
      ++cents;
      rest -= kPerCent;
    }
    if (2 * rest >= kPerCent) ++cents;
    if (2 * rest <= -kPerCent) --cents;
    return Money::from_cents(cents);
  }

 private:
  static constexpr std::int64_t kPerCent = 10000;  // 100 percent in hundredths

  std::int64_t cents_ = 0;
  std::int64_t rest_ = 0;  // |rest_| < kPerCent
};

// The year's sums. A non-deductible rate splits an amount into its two
// shares, each summed exactly, so no cent moves from one to the other.
struct Sums {
  Money income;
  ExactSum expenses;
  ExactSum expenses_nond;
  ExactSum depreciation;
  ExactSum depreciation_nond;

  static void split(ExactSum& deductible, ExactSum& nond, Money amount, double perc_nond) {
    const std::int64_t rate = hundredths(perc_nond);
    nond.add_share(amount, rate);
    deductible.add_share(amount, 10000 - rate);
  }
};

void add_depreciation(int year, Sums& s) {
  TableScope scope("AMMC");
  if (!scope.ok()) return;
  pd::WorkArea& a = db::area();
  const cashbook::Position was = cashbook::position(a);
  WinRecord w = WINOPEN(
      10, 10, 20, 40,
      {.title = "Calcola ammortamento", .frame_colour = kFrameColour, .body_colour = kBodyColour});
  {
    db::OrderScope order(a, 2);
    const int anno = a.field_index("ANNO");
    const int importo = a.field_index("IMPORTO");
    const int perc = a.field_index("PERC_NOND");
    const int note = a.field_index("NOTE");
    Throttle progress;
    SEEKIN(Value(Number{static_cast<double>(year), 4, 0}), {}, true);
    while (!a.eof() && static_cast<int>(number(a, anno)) == year) {
      s.split(s.depreciation, s.depreciation_nond, Money::from_double(number(a, importo)),
              number(a, perc));
      if (progress.due()) {
        auto text = a.get(note);
        WINPUSH(w, year_text(year) + " " + tax::shown(text.ok() ? text.value().as_text() : ""));
      }
      if (SKIPIN(1) == 0) break;
    }
  }
  WINCLOSE(w);
  cashbook::restore(a, was);
}

// The sign and taxable flag of a category's type, looked up once per run.
class CategoryKinds {
 public:
  const TypeRecord& of(long crif) {
    auto it = kinds_.find(crif);
    if (it == kinds_.end()) it = kinds_.emplace(crif, DTIPI(DCATE(crif).trif)).first;
    return it->second;
  }

 private:
  std::unordered_map<long, TypeRecord> kinds_;
};

void add_movements(int year, WinRecord& w, Sums& s) {
  TableScope scope("MOVI");
  if (!scope.ok()) return;
  pd::WorkArea& a = db::area();
  const cashbook::Position was = cashbook::position(a);
  {
    db::OrderScope order(a, 5);
    const int data_pag = a.field_index("DATA_PAG");
    const int crif = a.field_index("CRIF");
    const int importo = a.field_index("IMPORTO");
    const int perc = a.field_index("PERC_NOND");
    CategoryKinds kinds;
    Throttle progress;
    start_long_job();
    SEEKIN(Value(Date::from_ymd(year, 1, 1)), {}, true);
    while (!a.eof()) {
      auto paid = a.get(data_pag);
      if (!paid.ok() || paid.value().as_date().year() != year) break;
      const std::uint32_t recno = a.recno();
      const TypeRecord& kind = kinds.of(static_cast<long>(number(a, crif)));
      const Money amount = Money::from_double(number(a, importo));
      const char* label = "........";
      if (kind.flgimpo == "S" && kind.segno == "E") {
        s.income += amount;
        label = "Entrate:";
      } else if (kind.flgimpo == "S" && kind.segno == "U") {
        const double perc_nond = number(a, perc);
        if (perc_nond != 0)
          s.split(s.expenses, s.expenses_nond, amount, perc_nond);
        else
          s.expenses.add_whole(amount);
        label = "Uscite :";
      }
      // The keyboard is looked at with the progress: a poll redraws the screen.
      if (progress.due()) {
        WINPUSH(w, std::string(label) + " " + std::to_string(recno));
        if (INTERRUZIONE()) break;
      }
      if (SKIPIN(1) == 0) break;
    }
  }
  cashbook::restore(a, was);
}

// The estimate table's frame: separators at columns 1, 31, 45, 59 and 73.
std::string rule(const std::string& left, const std::string& joint, const std::string& right) {
  const std::string bar(13, '\xC4');
  return left + std::string(29, '\xC4') + joint + bar + joint + bar + joint + bar + right;
}

std::string empty_row() {
  const std::string gap(13, ' ');
  const std::string bar = "│"_cp;
  return bar + std::string(29, ' ') + bar + gap + bar + gap + bar + gap + bar;
}

void draw_table(const WinRecord& w, bool extra_rows) {
  WINSAY(w, 1, 1, rule("┌"_cp, "┬"_cp, "┐"_cp));
  WINSAY(w, 3, 1, rule("├"_cp, "┼"_cp, "┤"_cp));
  for (int row : {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) WINSAY(w, row, 1, empty_row());
  WINSAY(w, 2, kActual, "ATTUALE");
  WINSAY(w, 2, kWhatIf, "IPOTETICO");
  WINSAY(w, 2, kForecast, "PREVISTO");
  WINSAY(w, 4, 3, "ENTRATE");
  WINSAY(w, 5, 3, "USCITE");
  WINSAY(w, 6, 3, "QUOTA AMMORTAMENTO");
  WINSAY(w, 8, 3, "IMPONIBILE PROGRESSIVO");
  WINSAY(w, 10, 3, "IRPEF DA PAGARE");
  WINSAY(w, 12, 3, "PERCENTUALE IRPEF MEDIA");
  WINSAY(w, 13, 3, "PERCENTUALE IRPEF REALE");
  WINSAY(w, 15, 3, "REDDITTIVITA'PERCENTUALE");
  if (!extra_rows) {
    WINSAY(w, 16, 1, rule("└"_cp, "┴"_cp, "┘"_cp));
    return;
  }
  WINSAY(w, 16, 1, rule("├"_cp, "┼"_cp, "┤"_cp));
  WINSAY(w, 17, 1, empty_row());
  WINSAY(w, 18, 1, empty_row());
  WINSAY(w, 17, 3, "QUOTA SPESE NON DETRAIBILE");
  WINSAY(w, 18, 3, "QUOTA AMMOR.NON DETRAIBILE");
  WINSAY(w, 19, 1, rule("└"_cp, "┴"_cp, "┘"_cp));
}

// The last estimate in a column, and the bracket it fell in on row 21.
void fill_column(const WinRecord& w, int col) {
  namespace con = platform::console;
  WINSAY(w, 4, col, con::transform(IRPEF(6), kAmount));
  WINSAY(w, 5, col, con::transform(IRPEF(7), kAmount));
  WINSAY(w, 6, col, con::transform(IRPEF(8), kAmount));
  WINSAY(w, 8, col, con::transform(IRPEF(5), kAmount));
  WINSAY(w, 10, col, con::transform(IRPEF(3), kAmount), "R/W,W/R");
  WINSAY(w, 12, col, con::transform(IRPEF(2), kRate));
  WINSAY(w, 13, col, con::transform(IRPEF(1), kRate));
  WINSAY(w, 15, col, con::transform(IRPEF(9), kRate));
  TableScope scope("IRPEF");
  if (!scope.ok()) return;
  pd::WorkArea& a = db::area();
  const int da = a.field_index("DA");
  const int to = a.field_index("A");
  WINSAY(w, 21, 2,
         "da:" + Number{number(a, da), 12, 2}.str() + " a:" + Number{number(a, to), 12, 2}.str());
}

Money amount_of(const Value& v) {
  return Money::from_double(v.is_number() ? v.as_double() : 0);
}

}  // namespace

bool STAT_IRP(std::optional<int> year_given) {
  ROUTINE("STAT_IRP");
  if (!cash_book_active()) return true;
  cashbook::Position costi_was;
  {
    TableScope costi("COSTI");
    if (costi.ok()) costi_was = cashbook::position(db::area());
  }

  const int asked = year_given ? *year_given : Date::today().year();
  const Value typed =
      WINCAMPO(Number{static_cast<double>(asked), 4, 0}, "ANNO RIFERIMENTO", "ANNO", "9999");
  const int year = typed.is_number() ? static_cast<int>(typed.as_double()) : asked;

  WinRecord w = WINOPEN(2, 2, 24, 76,
                        {.title = "STIMA IRPEF:" + year_text(year),
                         .footer = "Esc=Interrompe",
                         .frame_colour = kFrameColour,
                         .body_colour = kBodyColour,
                         .shadow = true});
  if (!TESTIRPEF(year)) {
    ALERT("Tabella IRPEF errata per ANNO:" + year_text(year));
  } else {
    Sums sums;
    add_depreciation(year, sums);
    add_movements(year, w, sums);
    // The estimate works in cents: each sum is rounded there, once.
    const Money income = sums.income;
    const Money expenses = sums.expenses.rounded();
    const Money depreciation = sums.depreciation.rounded();
    const Money expenses_nond = sums.expenses_nond.rounded();
    IRPEFSET(income, expenses, depreciation, year);
    WINCLEAR(w);
    const bool extra_rows = !expenses_nond.is_zero();
    draw_table(w, extra_rows);
    fill_column(w, kActual);
    if (extra_rows) {
      WINSAY(w, 17, kActual, platform::console::transform(Number::money(expenses_nond), kAmount));
      WINSAY(
          w, 18, kActual,
          platform::console::transform(Number::money(sums.depreciation_nond.rounded()), kAmount));
    }

    Value extra_income = Number{0, 10, 2};
    Value extra_expenses = Number{0, 10, 2};
    // The forecast on the extra amounts, then the actual estimate again, so
    // the figures kept for the run stay the actual ones.
    auto forecast = [&](const Value& in, const Value& out) {
      IRPEFSET(income + amount_of(in), expenses + amount_of(out), depreciation, year);
      fill_column(w, kForecast);
      IRPEFSET(income, expenses, depreciation, year);
    };
    for (;;) {
      lib::get::GetList list;
      WINGET(w, 4, kWhatIf, list, lib::get::var_access(extra_income), "ENTRATE", kAmount, {},
             [&](const Value& v) {
               forecast(v, extra_expenses);
               return true;
             });
      WINGET(w, 5, kWhatIf, list, lib::get::var_access(extra_expenses), "USCITE", kAmount, {},
             [&](const Value& v) {
               forecast(extra_income, v);
               return true;
             });
      if (WINREAD(list)) break;
      forecast(extra_income, extra_expenses);
    }
  }
  WINCLOSE(w);
  TableScope costi("COSTI");
  if (costi.ok()) cashbook::restore(db::area(), costi_was);
  return true;
}

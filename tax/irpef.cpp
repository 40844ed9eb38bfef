#include "tax/irpef.h"

#include <cstdint>
#include <string>

#include "cashbook/screens.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/str/str.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "platform/dbf/work_area.h"
#include "tax/parts.h"

namespace {

std::optional<int> g_year;
IrpefEstimate g_estimate;

// The open top bracket's upper bound once the check has closed it.
constexpr double kOpenTop = 999999999;

using tax::number;
using tax::year_text;

using db::money;

// The year's first bracket in order 2 (ANNO + DA); false when it has none.
bool first_bracket(pd::WorkArea& a, int year) {
  SEEKIN(Value(year_text(year)), {}, true);
  return !a.eof() && static_cast<int>(number(a, "ANNO")) == year;
}

bool next_bracket(pd::WorkArea& a, int year) {
  return SKIPIN(1) != 0 && !a.eof() && static_cast<int>(number(a, "ANNO")) == year;
}

// Writes a field and commits while the record is locked, then lets it go.
void write_locked(pd::WorkArea& a, const char* field, const Value& v) {
  tax::store(a, field, v);
  tax::commit(a);
}

}  // namespace

double IrpefEstimate::cost_ratio() const {
  return DIVIDI((expenses + depreciation).to_double(), income.to_double());
}

int SETANNO(std::optional<int> year) {
  ROUTINE("SETANNO");
  if (year) g_year = *year;
  return g_year ? *g_year : Date::today().year();
}

bool TESTIRPEF(std::optional<int> year_given) {
  ROUTINE("TESTIRPEF");
  const int year = year_given ? *year_given : SETANNO();
  TableScope scope("IRPEF");
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  const cashbook::Position was = cashbook::position(a);
  db::OrderScope order(a, 2);

  bool result = true;
  // The tax up to the bracket, in ten-thousandths of a cent: exact for any
  // width in cents times a rate of two decimals, rounded only where stored.
  std::int64_t cumulated = 0;
  bool more = first_bracket(a, year);
  while (more) {
    const std::uint32_t recno = a.recno();
    if (!REC_LOCK(1)) {
      // Going on without this bracket would store too low a DELTA above it.
      ALERT("ERRORE: non è possibile aggiornare la tabella IRPEF"_cp);
      result = false;
      break;
    }
    if (number(a, "A") == 0) {
      write_locked(a, "A", Number{kOpenTop, 12, 2});
      const bool closed = number(a, "A") != 0;
      (void)db::unlock_record(a, recno);
      if (!closed) {
        result = false;
        break;
      }
      // The closed bracket may change the sums below it: start again.
      cumulated = 0;
      more = first_bracket(a, year);
      continue;
    }
    if (cumulated < 0) {
      write_locked(a, "DELTA", Number{0, 12, 2});
      result = false;
      ALERT("ERRORE nella tabella irpef per ANNO:" + year_text(year));
    } else {
      write_locked(a, "DELTA", Number::money(Money::from_cents((cumulated + 5000) / 10000)));
    }
    const auto rate =
        static_cast<std::int64_t>(platform::core::round_half_away(number(a, "ALIQUOTA") * 100, 0));
    cumulated += (money(a, "A") - money(a, "DA")).cents() * rate;
    (void)db::unlock_record(a, recno);
    more = next_bracket(a, year);
  }
  cashbook::restore(a, was);
  return result;
}

Value IRPEFSET(Money income, Money expenses, Money depreciation, std::optional<int> year,
               std::optional<int> code) {
  ROUTINE("IRPEFSET");
  IrpefEstimate e;
  e.income = income;
  e.expenses = expenses;
  e.depreciation = depreciation;
  e.year = year ? *year : SETANNO();
  const Money taxable = e.taxable();
  if (taxable > Money()) {
    TableScope scope("IRPEF");
    if (scope.ok()) {
      pd::WorkArea& a = db::area();
      db::OrderScope order(a, 2);
      bool found = false;
      for (bool more = first_bracket(a, e.year); more; more = next_bracket(a, e.year)) {
        const Money da = money(a, "DA");
        if (da <= taxable && taxable <= money(a, "A")) {
          const double rate = number(a, "ALIQUOTA");
          e.tax = money(a, "DELTA") + (taxable - da).percent(rate);
          e.marginal_rate = rate;
          e.average_rate = platform::core::round_half_away(
              DIVIDI(e.tax.to_double(), taxable.to_double()) * 100, 2);
          found = true;
          break;
        }
      }
      if (!found) (void)a.go_to(0);
    }
  }
  g_estimate = e;
  return code ? IRPEF(*code) : Value();
}

Value IRPEF(int code) {
  ROUTINE("IRPEF");
  const IrpefEstimate& e = g_estimate;
  switch (code) {
    case 1:
      return Number{e.marginal_rate, 6, 2};
    case 2:
      return Number{e.average_rate, 7, 2};
    case 3:
      return Number::money(e.tax);
    case 4:
      return Number{static_cast<double>(e.year), 4, 0};
    case 5:
      return Number::money(e.taxable());
    case 6:
      return Number::money(e.income);
    case 7:
      return Number::money(e.expenses);
    case 8:
      return Number::money(e.depreciation);
    case 9:
      return Number{e.cost_ratio(), 20, 9};
    default:
      return {};
  }
}

const IrpefEstimate& irpef_estimate() {
  return g_estimate;
}

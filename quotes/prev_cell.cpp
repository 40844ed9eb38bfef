// The chart cell editor: the form "Dati" on one item of the quote, its
// pricing from the tariff list or the patient's convention, and the offer
// to move the patient's recall date when a recall treatment is finished.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "datamodel/lookups.h"
#include "datamodel/newrec.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/winget.h"
#include "lib/station/station.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "quotes/prev.h"
#include "quotes/quote_rows.h"
#include "tariffs/tab_cope.h"
#include "tariffs/tab_ctar.h"

using namespace quotes;

namespace {

constexpr const char* kFrame = "GR+/W,W/GR+";
constexpr const char* kBody = "N/W,N/BG";
constexpr const char* kConvention = "W/R,R/W";
constexpr const char* kRed = "R+/N, N/R";
constexpr const char* kAmount = "@EZ 9999,999.99";

using platform::core::fit;

std::string clean(const std::string& text) {
  return platform::core::upper(platform::core::trim(text));
}

Value money_value(Money m, int width) {
  return Value(Number{m.to_double(), width, 2});
}

std::string amount(Money m) {
  return con::transform(money_value(m, 11), kAmount);
}

// The tariff list stands on the code; false (at its end) when none.
bool seek_tariff(const std::string& code) {
  TableScope ctar("CTAR");
  return ctar.ok() && SEEKIN(Value(fit(code, 3)), 1);
}

bool seek_operator(const std::string& code) {
  TableScope cope("COPE");
  return cope.ok() && SEEKIN(Value(fit(code, 2)), 1);
}

// A field of the record a table stands on; empty past its end.
std::string text_of(const char* alias, const char* name) {
  TableScope scope(alias);
  if (!scope.ok() || !on_record(db::area())) return {};
  return field(db::area(), name).as_text();
}

Money price_of_tariff() {
  TableScope ctar("CTAR");
  if (!ctar.ok() || !on_record(db::area())) return {};
  return Money::from_double(field(db::area(), "PREZZO").as_double());
}

// The convention's price row for the code; without a convention the
// tariff's own code, description and price.
ConventionPriceRecord convention_price(long arif, const std::string& code) {
  if (arif != 0) return DCTAC(arif, code);
  const TariffRecord t = DCTAR(code);
  return {.cod_ctar = t.cod, .alt_descr = t.descr, .alt_cod = t.cod, .prezzo = t.prezzo};
}

void take_alternative(ChartItemBuffer& mv, const ConventionPriceRecord& p) {
  mv.alt_code = fit(p.alt_cod, 5);
  mv.alt_descr = fit(p.alt_descr, 45);
}

// The pricing rule of the code field.
bool price_code(ChartItemBuffer& mv) {
  const long arif = chart_session().arif;
  if (seek_tariff(mv.code)) {
    const Money tariff = price_of_tariff();
    const ConventionPriceRecord p = convention_price(arif, mv.code);
    mv.agreed = p.prezzo;
    // Only a tariff whose price moved away from the item's list price
    // prices it again, so a price set by hand stays.
    if (mv.list != tariff && !tariff.is_zero()) {
      mv.price = mv.list = tariff;
      if (!mv.agreed.is_zero()) mv.price = mv.agreed;
      take_alternative(mv, p);
    }
    return true;
  }
  if (!TAB_CTAR(false)) return false;
  mv.code = fit(text_of("CTAR", "COD"), 3);
  mv.price = mv.list = price_of_tariff();
  const ConventionPriceRecord p = convention_price(arif, mv.code);
  mv.agreed = p.prezzo;
  if (!mv.agreed.is_zero()) mv.price = mv.agreed;
  take_alternative(mv, p);
  return true;
}

bool check_operator(ChartItemBuffer& mv) {
  if (seek_operator(mv.ope)) return true;
  if (!TAB_COPE()) return false;
  mv.ope = fit(text_of("COPE", "COD"), 2);
  return true;
}

bool monitor_setting() {
  const SettingsRecord csetup;
  return csetup.found() && field(csetup.area(), "MONITOR").as_bool();
}

// Whether the form carries the convention's fields.
bool convention_fields(const ChartItemBuffer& mv) {
  return chart_session().arif != 0 || !platform::core::trim(mv.alt_code).empty() ||
         !platform::core::trim(mv.alt_descr).empty();
}

void redraw(const WinRecord& w, const ChartItemBuffer& mv) {
  const ChartSession& s = chart_session();
  WINSAY(w, 1, 26, shown(fit(text_of("CTAR", "DESCR"), 45)));
  WINSAY(w, 3, 26, shown(fit(text_of("COPE", "DESCR"), 30)),
         fit(mv.ope, 2) != fit(s.quote_ope, 2) ? kRed : "");
  WINSAY(w, 1, 15, shown(mv.code));
  // In the field's own place and picture, clear of the " x " before it.
  WINSAY(w, 2, 15, amount(mv.price));
  WINSAY(w, 3, 15, shown(mv.ope));
  WINSAY(w, 6, 15, Value(mv.done));
  if (convention_fields(mv)) {
    WINSAY(w, 8, 15, shown(mv.alt_code), kConvention);
    WINSAY(w, 8, 21, shown(mv.alt_descr), kConvention);
    WINSAY(w, 9, 21, money_value(mv.agreed, 11), kConvention);
  }

  std::string message;
  bool markup = false;
  if (mv.price != mv.list && !mv.list.is_zero()) {
    message = "tariffario: " + amount(mv.list);
    if (mv.price <= Money()) {
      message += " GRATUITA ";
    } else {
      markup = mv.price > mv.list;
      // The percentage from the cents, so no binary noise rounds it.
      const double percent = platform::core::round_half_away(
          static_cast<double>(std::llabs(mv.list.cents() - mv.price.cents())) * 100.0 /
              static_cast<double>(mv.list.cents()),
          2);
      message += markup ? " maggiorazione: " : " sconto: ";
      message += trimmed(con::transform(Value(Number{percent, 11, 2}), kAmount)) + " %";
    }
  }
  // A markup the settings keep quiet blanks the row, so no older
  // discount stays on it, and only sounds.
  if (markup && !monitor_setting()) {
    message.clear();
    BEEP();
  }
  // A blank after the price field (columns 15-25), so the two never touch.
  WINSAY(w, 2, 27, fit(message, 48), kRed);
}

// The item's own fields into the buffer (CDAT on the item).
void read_item(pd::WorkArea& a, ChartItemBuffer& mv) {
  mv.code = fit(field(a, "COD_TAR").as_text(), 3);
  mv.price = Money::from_double(field(a, "PREZZO").as_double());
  mv.list = Money::from_double(field(a, "TARIFFARIO").as_double());
  mv.ope = fit(field(a, "COD_OPE").as_text(), 2);
  if (platform::core::trim(mv.ope).empty()) mv.ope = fit(chart_session().quote_ope, 2);
  mv.done = field(a, "DESEGUITO").as_date();
  mv.state = fit(field(a, "STATO").as_text(), 1);
  mv.note = fit(field(a, "ANNOTAZIO").as_text(), 50);
  mv.quantity = number(a, "NUMERO");
  if (mv.quantity == 0) mv.quantity = 1;
  mv.alt_code = fit(field(a, "ALT_COD").as_text(), 5);
  mv.alt_descr = fit(field(a, "ALT_DESCR").as_text(), 45);
}

// The buffer into the item and committed; false, after the error box, when
// a write was refused.
bool write_item(pd::WorkArea& a, const ChartItemBuffer& mv) {
  const bool to_do = clean(mv.state) == "N";
  return db::store(a, "COD_TAR", Value(mv.code)) &&
         db::store(a, "PREZZO", money_value(mv.price, 11)) &&
         db::store(a, "TARIFFARIO", money_value(mv.list, 11)) &&
         db::store(a, "DESEGUITO", Value(to_do ? Date() : mv.done)) &&
         db::store(a, "COD_OPE", Value(mv.ope)) && db::store(a, "STATO", Value(mv.state)) &&
         db::store(a, "ANNOTAZIO", Value(mv.note)) &&
         db::store(a, "NUMERO", Value(Number{static_cast<double>(mv.quantity), 2, 0})) &&
         db::store(a, "ALT_COD", Value(mv.alt_code)) &&
         db::store(a, "ALT_DESCR", Value(mv.alt_descr)) && db::commit(a);
}

// Lets a record go; a change whose write failed is told in the error box.
bool release(pd::WorkArea& a, std::uint32_t recno) {
  return db::unlock_record(a, recno);
}

// The patient's recall date moved to the day the treatment was finished.
void move_recall(long crif, Date day) {
  TableScope ccli("CCLI");
  if (!ccli.ok()) return;
  pd::WorkArea& a = db::area();
  if (!SEEKIN(Value(Number{static_cast<double>(crif), 6, 0}), 3)) return;
  const std::uint32_t recno = a.recno();
  const bool held = a.is_locked(recno);
  if (!held && !REC_LOCK(1)) {
    BEEP();
    ALERT("Record in uso da Altro Utente");
    return;
  }
  (void)a.go_to(recno);
  (void)(db::store(a, "DRICHIAMO", Value(day)) && db::commit(a));
  if (!held) (void)release(a, recno);
}

}  // namespace

Value ChartItemBuffer::element(int n) const {
  switch (n) {
    case 1:
      return Value(code);
    case 2:
      return money_value(price, 10);
    case 3:
      return money_value(list, 11);
    case 4:
      return Value(ope);
    case 5:
      return Value(done);
    case 6:
      return Value(state);
    case 7:
      return Value(note);
    case 8:
      return Value(Number{static_cast<double>(quantity), 2, 0});
    case 9:
      return Value(alt_code);
    case 10:
      return Value(alt_descr);
    case 11:
      return money_value(agreed, 11);
    default:
      return {};
  }
}

void ChartItemBuffer::set(int n, const Value& v) {
  switch (n) {
    case 1:
      code = fit(v.as_text(), 3);
      break;
    case 2:
      price = Money::from_double(v.as_double());
      break;
    case 3:
      list = Money::from_double(v.as_double());
      break;
    case 4:
      ope = fit(v.as_text(), 2);
      break;
    case 5:
      done = v.as_date();
      break;
    case 6:
      state = fit(platform::core::upper(v.as_text()), 1);
      break;
    case 7:
      note = fit(v.as_text(), 50);
      break;
    case 8:
      quantity = static_cast<long>(v.as_double());
      break;
    case 9:
      alt_code = fit(v.as_text(), 5);
      break;
    case 10:
      alt_descr = fit(v.as_text(), 45);
      break;
    case 11:
      agreed = Money::from_double(v.as_double());
      break;
    default:
      break;
  }
}

bool VALIDATI(const WinRecord& w, ChartItemBuffer& mv, long slot, int field) {
  ROUTINE("VALIDATI");
  bool accepted = true;
  switch (field) {
    case 0:
      (void)seek_tariff(mv.code);
      (void)seek_operator(mv.ope);
      break;
    case 1:
      accepted = price_code(mv);
      break;
    case 8:
      if (slot > 256 && mv.quantity == 0 && !platform::core::trim(mv.code).empty()) mv.quantity = 1;
      break;
    case 4:
      accepted = check_operator(mv);
      break;
    case 5:
      if (mv.done.empty()) mv.done = Date::today();
      break;
    case 6: {
      const std::string s = clean(mv.state);
      accepted = s == "N" || s == "S" || s == "F";
      break;
    }
    default:
      break;
  }
  redraw(w, mv);
  return accepted;
}

bool EDITDATI(int column, int row) {
  ROUTINE("EDITDATI");
  ChartSession& s = chart_session();
  const long slot = 16L * (column - 1) + row;
  TableScope cdat("CDAT");
  if (!cdat.ok()) return true;
  pd::WorkArea& a = db::area();
  const std::string key = Number{static_cast<double>(s.rif), 6, 0}.str() +
                          Number{static_cast<double>(slot), 3, 0}.str();
  std::optional<std::uint32_t> recno;
  bool was_finished = false;
  ChartItemBuffer& mv = s.mv;
  mv = {};
  if (SEEKIN(Value(key), 1)) {
    recno = a.recno();
    if (!REC_LOCK(1)) {
      ALERT("Record in uso da altro utente. INTERRUZIONE");
      return true;
    }
    (void)a.go_to(*recno);
    read_item(a, mv);
    was_finished = clean(mv.state) == "F";
  } else {
    mv.code = fit("", 3);
    mv.ope = fit(s.quote_ope, 2);
    mv.note = fit("", 50);
    mv.alt_code = fit("", 5);
    mv.alt_descr = fit("", 45);
  }

  // The window leaves the cell's jaw visible.
  const int height = s.arif != 0 ? 12 : 10;
  int top = row <= 8 ? 15 : 3;
  if (top + height > MYMAXROW()) top = std::max(0, MYMAXROW() - height);
  WinRecord w = WINOPEN(
      top, 0, top + height, 76,
      {.title = "Dati", .footer = "Esc interrompe", .frame_colour = kFrame, .body_colour = kBody});
  WINSAY(w, 1, 1, "OPERAZIONE:");
  WINSAY(w, 2, 1, "ADDEBITO:");
  if (column == 17) WINSAY(w, 2, 13, " x ");
  WINSAY(w, 3, 1, "OPERATORE:");
  WINSAY(w, 4, 1, "ANNOTAZIONI:");
  WINSAY(w, 5, 40, std::string(1, '\x18'));
  WINSAY(w, 6, 1, "DATA:");
  WINSAY(w, 6, 26, "STATO:");
  WINSAY(w, 6, 36, "Nuovo Finito Sospeso");
  WINSAY(w, 8, 2, "Convenzione");

  lib::get::GetList list;
  const auto entry = [&](int r, int c, int n, const char* picture, const char* colour = "") {
    // The check stores the field in the buffer itself, so a code or
    // operator chosen from a picker is not overwritten by the typed one.
    lib::get::Access access{[&mv, n] { return mv.element(n); }, [](const Value&) {}};
    WINGET(
        w, r, c, list, access, "MV" + std::to_string(n), picture, {},
        [&w, &mv, slot, n](const Value& v) {
          mv.set(n, v);
          return VALIDATI(w, mv, slot, n);
        },
        colour);
  };
  entry(1, 15, 1, "!!!");
  if (column == 17) entry(2, 11, 8, "99");
  entry(2, 15, 2, kAmount);
  entry(3, 15, 4, "!!");
  entry(4, 15, 7, "");
  entry(6, 15, 5, "");
  entry(6, 33, 6, "!");
  if (convention_fields(mv)) {
    entry(8, 15, 9, "!!!!!", kConvention);
    entry(8, 21, 10, "", kConvention);
  }
  VALIDATI(w, mv, slot, 0);
  const bool escaped = WINREAD(list);

  const auto let_go = [&] { return !recno || release(a, *recno); };
  if (escaped) {
    ALERT("Modifiche non registrate");
    (void)let_go();
    WINCLOSE(w);
    return true;
  }
  if (!recno) {
    const bool added = NEWCDAT(
        [&] {
          pd::WorkArea& n = db::area();
          (void)n.put("RIF", Value(Number{static_cast<double>(s.rif), 6, 0}));
          (void)n.put("IDX", Value(Number{static_cast<double>(slot), 3, 0}));
        },
        true);
    if (!added) {
      ALERT("Non aggiunto!");
      WINCLOSE(w);
      return true;
    }
    recno = a.recno();
  }
  const bool stored = write_item(a, mv);
  const bool written = let_go() && stored;
  if (!written) {
    ALERT("Modifiche non registrate");
    WINCLOSE(w);
    return true;
  }

  if (clean(mv.state) == "F" && !was_finished && DCTAR(mv.code).upd_richia) {
    const Date recall = DCCLI(s.crif).drichiamo;
    if (recall != mv.done) {
      BEEP();
      if (ALERT("Confermi aggiornamento data richiamo;da " + recall.text() + ";a " + mv.done.text(),
                {"Si", "No"}) == 1) {
        move_recall(s.crif, mv.done);
      }
    }
  }
  WINCLOSE(w);
  STATCOL(mv.state, cell_row(row), cell_col(column), shown(mv.code));
  if (column == 17) {
    STATCOL(mv.state, cell_row(row), 76,
            con::transform(Value(Number{static_cast<double>(mv.quantity), 2, 0}), "99"));
  }
  return false;
}

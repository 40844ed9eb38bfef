/*
 * Keeps the register of depreciable assets in AMMO and builds each new asset's yearly instalments
 * in AMMC. F2 adds an asset record and leaves it locked, then asks for the percentage, total and
 * start date and writes them back on the asset. It then appends one AMMC row per year, stores
 * their count in ANNI and opens the new plan in AMMC_TAB. F3 deletes the asset's instalments first
 * and blanks the asset only when every one of them went; Ctrl+F1 opens the highlighted asset's
 * plan. AMMC is reached through a TableScope each time, while the browse stays on AMMO.
 */
#include "tax/ammo_tab.h"

#include <cstdint>
#include <string>

#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/winget.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/core/names.h"
#include "tax/ammc_tab.h"
#include "tax/parts.h"

using lib::tb::ColourPairs;

namespace {

constexpr int kDefaultPercentage = 20;

using db::field;

// Assets bought this year stand out.
ColourPairs by_purchase_year(const Value&) {
  // The colour callback gets only a cell value, so the purchase date is read from AMMO itself;
  // with no AMMO area, or at end of file, the row takes the ordinary pair.
  pd::WorkArea* a = db::workspace().find("AMMO");
  if (a != nullptr && !a->eof() && field(*a, "DATA").as_date().year() == Date::today().year())
    return {7, 8};
  return {3, 4};
}

TbColumns columns() {
  TbColumns fld{
      TbColumn{.heading = "DATA;ACQUISTO", .footing = "Inizio", .field = "DATA", .editable = true},
      tax::text_cell("DESCRIZIONE BENE", "DESC"),
      TbColumn{.heading = "NR;ANNI", .field = "ANNI", .editable = true},
      TbColumn{.heading = "IMPORTO;TOTALE", .field = "IMPORTO", .editable = true}};
  // Only the four columns above take the year colour; DATA_INS, added after the loop, keeps the
  // default.
  for (TbColumn& c : fld) c.colour = by_purchase_year;
  fld.push_back(TbColumn{.heading = "DATA;INSERIMENTO", .footing = "Auto", .field = "DATA_INS"});
  return fld;
}

// The yearly percentage: 0 would never end the plan and 1 gives more
// instalments than NR and ANNI hold.
int ask_percentage() {
  for (;;) {
    const Value v =
        WINCAMPO(Value(Number{kDefaultPercentage, 3, 0}), "Percentuale annua", "%", "999");
    const double p = v.as_double();
    if (p >= 2 && p <= 999) return static_cast<int>(p);
    ALERT("Percentuale annua da 2 a 999");
  }
}

bool has_instalments(long arif) {
  TableScope ammc("AMMC");
  if (!ammc.ok()) return false;
  // Any AMMC row under this ARIF counts, an orphan one too; the number is sought on order 1 as its
  // 6-character key string.
  return SEEKIN(Value(Number{static_cast<double>(arif), 6, 0}.str()), 1);
}

// Appends one instalment; false when the append was refused.
bool append_instalment(long arif, int nr, int year, std::int64_t cents) {
  TableScope ammc("AMMC");
  // Either failure gives false, which make_plan turns into an alert naming that year.
  if (!ammc.ok() || !ADD_REC(1)) return false;
  pd::WorkArea& c = db::area();
  // The record number is taken before the stores so that this row can be unlocked after the
  // commit, which leaves each instalment free for other workstations.
  const std::uint32_t recno = c.recno();
  tax::store(c, "ARIF", Number{static_cast<double>(arif), 6, 0});
  tax::store(c, "NR", Number{static_cast<double>(nr), 2, 0});
  tax::store(c, "ANNO", Number{static_cast<double>(year), 4, 0});
  tax::store(c, "IMPORTO", Money::from_cents(cents));
  tax::store(c, "DATA_INS", Date::today());
  tax::commit(c);
  (void)db::unlock_record(c, recno);
  return true;
}

// The plan of the asset current in the selected work area. The asset's
// lock stays held.
void make_plan() {
  pd::WorkArea& a = db::area();
  // ARIF is read before the check, so an existing plan stops the step before any lock or prompt.
  const long arif = static_cast<long>(field(a, "ARIF").as_double());
  if (has_instalments(arif)) {
    ALERT("Rate gia' definite");
    return;
  }
  // Without the lock nothing is asked or written.
  if (!REC_LOCK(1)) return;
  const int percentage = ask_percentage();
  const Money total = Money::from_double(
      WINCAMPO(field(a, "IMPORTO"), "Importo Totale", "Importo Totale", "@EZ 9999,999.99")
          .as_double());
  const Date start = WINCAMPO(field(a, "DATA"), "Data inizio", "Data Inizio").as_date();
  // The answers go back on the asset before the plan is built, so the asset and its plan agree on
  // total and start.
  tax::store(a, "IMPORTO", total);
  tax::store(a, "DATA", start);
  tax::commit(a);

  // Exact arithmetic in hundredths of a cent: each instalment is total x
  // percentage / 100, the last one what is left; each is stored rounded
  // half away from zero to the cent.
  const std::int64_t step = total.cents() * percentage;
  // At 1000.00 and 20%: cents 100000, step 2000000, rest 10000000, giving five instalments of
  // 200.00 and ANNI 5. At 1000.05 and 30%: three full steps, each stored as (3000150 + 50) / 100 =
  // 30002 cents, then the remainder 1000050 stored as 10001 cents, four instalments in all.
  std::int64_t rest = total.cents() * 100;
  int n = 0;
  // A zero total skips the loop and leaves ANNI 0. A percentage over 100 gives a single instalment
  // of the whole total; for example, 150% of 1000 gives one instalment of 1000.
  while (rest > 0) {
    ++n;
    std::int64_t instalment = step;
    if (rest >= step) {
      rest -= step;
    } else {
      instalment = rest;
      rest = 0;
    }
    // The first instalment falls in the start year and each one after it a year later.
    const int year = start.year() + n - 1;
    // A refused append is reported, but the count goes on, so ANNI still includes that year.
    if (!append_instalment(arif, n, year, (instalment + 50) / 100))
      ALERT("ATTENZIONE: rata non registrata per l'anno " + std::to_string(year));
  }
  // ANNI is written only after the loop, once n is known.
  tax::store(a, "ANNI", Number{static_cast<double>(n), 2, 0});
  tax::commit(a);
}

std::optional<bool> new_asset(TBrowse& b) {
  // The highlight goes back to the first column before the action.
  b.object().pan_home();
  if (!TBEDITABLE(b)) {
    ALERT("INTERRUZIONE");
    return false;
  }
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  const Date today = Date::today();
  // The new record gets today as both dates and ANNI 0, with ARIF as the key field on order 1.
  // unlock false keeps the record locked through make_plan and after it.
  const bool added = NEWREC(
      [&a, today] {
        tax::store(a, "DATA_INS", today);
        tax::store(a, "DATA", today);
        tax::store(a, "ANNI", Number{0, 2, 0});
      },
      KeyAction::field("ARIF"), 1, /*unlock=*/false);
  // When the new record is refused, the register stays as it was and nothing is asked.
  if (!added) return true;
  const long arif = static_cast<long>(field(a, "ARIF").as_double());
  // make_plan works on the current record of the selected area, so AMMO's new record must still be
  // selected here.
  make_plan();
  AMMC_TAB(arif);
  return true;
}

std::optional<bool> delete_asset(TBrowse& b) {
  b.object().pan_home();
  tax::delete_confirmed(b, [&b] {
    const long arif = static_cast<long>(field(db::area(), "ARIF").as_double());
    bool all_gone = false;
    {
      TableScope ammc("AMMC");
      // If AMMC cannot be opened, all_gone stays false and the asset is kept.
      all_gone = ammc.ok() && DELALLREC(Value(Number{static_cast<double>(arif), 6, 0}.str()), 1,
                                        /*blank=*/true);
    }
    if (!all_gone) {
      // An instalment held elsewhere: the asset and what is left of its plan stay.
      ALERT(tax::kInUse);
    } else {
      // Reached only when every instalment of the asset was deleted.
      BLKREC(1, TBORDER(b));
    }
  });
  return true;
}

// Ctrl+F1 opens the highlighted asset's plan through act_on_row in look mode; an empty register
// gets no plan.
std::optional<bool> open_plan(TBrowse& b) {
  (void)act_on_row(b, RowHold::kLook,
                   [] { AMMC_TAB(static_cast<long>(field(db::area(), "ARIF").as_double())); });
  return true;
}

}  // namespace

bool AMMO_TAB() {
  ROUTINE("AMMO_TAB");
  return tax::run_browse("AMMO", 2, "REGISTRO AMMORTAMENTI",
                         [](WinRecord& w) {
                           auto b = TBMAKE(columns(), w);
                           // Order 2 is purchase-date order, so GOBOTTOM starts on the latest
                           // purchase.
                           GOBOTTOM(2);
                           return b;
                         },
                         {{key::F2, new_asset, "F2=Ins"},
                          {key::F3, delete_asset, "F3=Can"},
                          {key::CtrlF1, open_plan, "CtrlF1=Piano_di_ammortamento"}});
}

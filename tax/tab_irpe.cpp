/*
 * Runs the bracket table screen over IRPEF through cashbook::run_table_screen. Its factory builds
 * the browse in the given window, and its key list wires F2 and F3. A given year chooses order 1,
 * holds the browse to that year's key and is written into added rows; without a year, order 2
 * shows every year. Added rows get today's insertion date, and both key handlers send the cursor
 * back to the first column.
 */
#include "tax/tab_irpe.h"

#include <cstdint>

#include "cashbook/screens.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/station/station.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/core/callstack.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "tax/parts.h"

namespace {

// Rows of the current year take colour pairs 7 and 8, all others 5 and 6; the year is the cell's
// value truncated to an int.
lib::tb::ColourPairs year_colour(const Value& v) {
  return static_cast<int>(v.as_double()) == Date::today().year() ? lib::tb::ColourPairs{7, 8}
                                                                 : lib::tb::ColourPairs{5, 6};
}

TbColumns columns() {
  return {TbColumn{.heading = "ANNO", .field = "ANNO", .editable = true, .colour = year_colour},
          TbColumn{.heading = "DA EURO", .field = "DA", .editable = true, .picture = "@9"},
          TbColumn{.heading = "A EURO", .field = "A", .editable = true, .picture = "@9"},
          TbColumn{.heading = "ALIQUOTA", .field = "ALIQUOTA", .editable = true, .picture = "@9"},
          TbColumn{.heading = "DELTA", .footing = "Auto", .field = "DELTA", .picture = "@9"},
          TbColumn{.heading = "DATA;INSERIMENTO",
                   .footing = "Auto",
                   .field = "DATA_INS",
                   .colour = cashbook::week_colour}};
}

// No edit right gives false; otherwise the result is true whether or not a row was added, since
// on_new_row's result is dropped.
std::optional<bool> MYAPPEND(TBrowse& b, std::optional<int> year) {
  ROUTINE("MYAPPEND");
  if (!may_edit(b)) return false;
  (void)on_new_row(b, cashbook::kCannotAdd, [&](pd::WorkArea& a) {
    tax::store(a, "DATA_INS", Date::today());
    // A bracket of the shown year, or it would vanish from the scope.
    if (year) tax::store(a, "ANNO", Number{static_cast<double>(*year), 4, 0});
  });
  b.object().set_col_pos(1);
  return true;
}

std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  if (!may_edit(b)) return false;
  (void)on_locked_row(b, "Impossibile cancellare il record", [&] {
    // Only answer 2 deletes; any other answer shows the alert and leaves the row.
    if (cashbook::ask("Confermi Cancellazione") == 2) {
      BEEP();
      BLKREC(1, TBORDER(b));
    } else {
      ALERT("INTERRUZIONE");
    }
  });
  b.object().set_col_pos(1);
  return true;
}

}  // namespace

bool TAB_IRPE(std::optional<int> year) {
  ROUTINE("TAB_IRPE");
  const int order = year ? 1 : 2;
  return cashbook::run_table_screen(
      "IRPEF", order, {4, 2, 20, 50}, "TABELLA IRPEF",
      [&](WinRecord& w) {
        auto b = TBMAKE(columns(), w, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        kTbColours);
        TBORDER(*b, order);
        if (year) {
          keep_to_key(*b, KeyAction::field("ANNO"),
                      Value(Number{static_cast<double>(*year), 4, 0}));
        }
        return b;
      },
      {{key::F2, [year](TBrowse& b) { return MYAPPEND(b, year); }, "F2=Ins"},
       {key::F3, MYDELETE, "F3=Canc"}},
      "W/GR+,GR+/W,,,B/W");
}

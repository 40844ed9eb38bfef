/*
 * Helpers shared by the table browses: a full-width window, a browse run that puts the table's
 * order and record back afterwards, editable text columns, numeric field reads, the current row's
 * ARIF, and a delete that asks first and holds a row lock. run_browse gets the browse from a
 * factory that receives the open window. Each screen therefore supplies only its columns and keys,
 * while the save, activate and restore steps stay here.
 */
#include "tax/parts.h"

#include "datamodel/primano.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"

using platform::core::Value;

namespace tax {

WinRecord open_window(const std::string& title) {
  return WINOPEN(
      2, 0, MYMAXROW() - 2, 79,
      {.title = title, .frame_colour = "W/R,R/W", .body_colour = "N/W,N/BG", .shadow = true});
}

bool run_browse(const char* alias, int order, const std::string& title,
                const std::function<std::unique_ptr<TBrowse>(WinRecord&)>& make,
                const TbKeyMethods& methods) {
  if (!cash_book_active()) return false;
  TableScope table(alias);
  if (!table.ok()) return false;
  platform::dbf::WorkArea& a = db::area();
  // The record is taken before SETORDER and put back only after the old order returns, so the
  // caller finds the same record under the same order.
  const datamodel::Position entry = datamodel::position(a);
  const std::string previous_order = SETORDER(order);

  WinRecord w = open_window(title);
  std::unique_ptr<TBrowse> b = make(w);
  TBORDER(*b, order);
  b->object().set_row_pos(10);
  TBACTIVATE(*b, methods);
  const bool kept = platform::console::console().last_key() != platform::console::key::Esc;
  WINCLOSE(w);

  // The browse's own area is selected again before the order and record are put back, so both act
  // on this table whichever area is current after the key loop.
  db::workspace().select(b->area_number());
  SETORDER(previous_order);
  datamodel::restore(a, entry);
  return kept;
}

TbColumn text_cell(std::string heading, std::string field) {
  TbColumn c{.heading = std::move(heading), .field = field, .editable = true};
  c.data = [field](const std::optional<Value>& v) -> Value {
    platform::dbf::WorkArea& a = db::area();
    if (v) {
      store(a, field, *v);
      return *v;
    }
    auto got = a.get(field);
    return shown(got.ok() ? got.take().as_text() : std::string());
  };
  return c;
}

std::string year_text(int year) {
  return platform::core::Number{static_cast<double>(year), 4, 0}.str();
}

double number(platform::dbf::WorkArea& a, int field) {
  return db::number_at(a, field);
}

double number(platform::dbf::WorkArea& a, const std::string& field) {
  return number(a, a.field_index(field));
}

long current_arif(TBrowse& b) {
  if (!current_record(b)) return 0;
  TbAreaScope scope(b);
  auto v = db::area().get("ARIF");
  return v.ok() ? static_cast<long>(v.take().as_double()) : 0;
}

void delete_confirmed(TBrowse& b, const std::function<void()>& remove) {
  if (!may_edit(b)) return;
  (void)on_locked_row(b, kInUse, [&] {
    // ALERT gives the number of the chosen button; only "Si", the second, deletes, so Esc or "No"
    // leaves the row as it is.
    if (ALERT(kConfirmDelete, {"No", "Si"}) != 2) return;
    db::workspace().select(b.area_number());
    remove();
  });
}

}  // namespace tax

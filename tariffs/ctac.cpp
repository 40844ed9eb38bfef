/*
 * Shows and edits the CTAC price rows of one tariff code. The browse is held to that code by
 * keep_to_key, and a panel above it names the tariff, its list price and the convention of the
 * highlighted row. Adding a row first opens CONV as a picker and copies the chosen convention's
 * code into the new row. On leaving, CTAC's order is restored, and on Esc its record is restored
 * too.
 */
#include "tariffs/ctac.h"

#include <string>

#include "datamodel/lockrec.h"
#include "datamodel/lookups.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/money.h"
#include "platform/core/names.h"
#include "tariffs/conv.h"
#include "tariffs/parts.h"

using namespace tariffs;

namespace {

// The panel values start at column 15. The negative column given to WINSAY blanks the line to the
// border before writing.
constexpr int kValueColumn = 15;

TbColumns columns() {
  return {
      TbColumn{.heading = "COD;TAR", .field = "COD_CTAR", .picture = "@!"},
      TbColumn{.heading = "ALT;COD", .field = "ALT_COD", .editable = true, .picture = "@!"},
      TbColumn{.heading = "ALT;DESCRIZIONE CONVENZIONE", .field = "ALT_DESCR", .editable = true},
      TbColumn{.heading = "PREZZO;CONVE", .field = "PREZZO", .editable = true},
      TbColumn{.heading = "arif", .field = "ARIF", .editable = true}};
}

void draw_labels(const WinRecord& w) {
  WINSAY(w, 1, 3, "COD:");
  WINSAY(w, 2, 3, "PREZZO:");
  WINSAY(w, 4, 3, "CONVENZIONE:");
  WINLINE(w, 5, "GR+/W,W/GR+");
}

// The panel of the highlighted row: blank on the empty row.
void draw_panel(const WinRecord& w, TBrowse& b) {
  std::string tariff, price, convention;
  // False on the empty row, so the panel is cleared there.
  if (current_record(b)) {
    TbAreaScope scope(b);
    const std::string cod = text("COD_CTAR");
    const TariffRecord t = DCTAR(cod);
    tariff = cod + " " + t.descr;
    price = amount(Value(Number::money(t.prezzo)));
    convention = DCONV(static_cast<long>(field("ARIF").as_double())).descr;
  }
  // Blank to the border first, so a shorter value leaves nothing behind.
  WINSAY(w, 1, -kValueColumn, tariff);
  WINSAY(w, 2, -kValueColumn, price);
  WINSAY(w, 4, -kValueColumn, convention);
}

// Needs the edit right and a "Si". Leaving CONV without a choice only shows a notice and answers
// true.
std::optional<bool> MYADDREC(TBrowse& b, const std::string& cod) {
  ROUTINE("MYADDREC");
  if (!may_edit(b)) return false;
  if (!confirm("Confermi Aggiunta nuova voce")) return false;
  if (!CONV()) {
    ALERT("Operazione annullata");
    return true;
  }
  long arif = 0;
  {
    // CONV leaves the chosen convention as its current record, so its code is read there.
    TableScope conv("CONV");
    arif = static_cast<long>(field("ARIF").as_double());
  }
  const Value price = DCTAR(cod, 3);
  (void)on_new_row(b, "Impossibile aggiungere record a ctac", [&](pd::WorkArea& a) {
    store(a, "COD_CTAR", Value(cod));
    store(a, "ARIF", Value(Number{static_cast<double>(arif), 6, 0}));
    store(a, "PREZZO", price);
  });
  return true;
}

std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  // After a deletion the browse goes back to its first row.
  if (delete_row(b, "Confermi cancellazione riga", [] { return LOCKBLKREC(0); }))
    b.object().go_top();
  return true;
}

}  // namespace

bool CTAC(std::string_view cod_in, bool edit) {
  ROUTINE("CTAC");
  TableScope scope("CTAC");
  if (!scope.ok()) return false;
  // The code is cut or padded to 3 so that it matches COD_CTAR's text in the index key. For
  // example, "7" becomes "7  ".
  const std::string cod = padded(cod_in, 3);
  pd::WorkArea& a = db::area();
  const Position entry = position(a);
  const std::string previous_order = SETORDER(1);

  WinRecord w =
      open_window(3, 0, MYMAXROW() - 3, MYMAXCOL() - 1,
                  std::string(edit ? "MODIFICA" : "SELEZIONE") + " TARIFFARIO CONVENZIONATO", true);
  draw_labels(w);
  auto b =
      TBMAKE(columns(), w, w.top + 6, std::nullopt, WINFBOTTOM(w), std::nullopt, kBrowseColours);
  // Editing needs both the `edit` flag and the edit right.
  TBEDITABLE(*b, edit && EDITABLE());
  TBORDER(*b, 1);
  // Rows are limited to those whose first three index characters equal `cod`.
  keep_to_key(*b, KeyAction::text("COD_CTAR", 3), Value(cod));
  TBUDF(*b, [&w](TBrowse& br) { draw_panel(w, br); });
  TbKeyMethods methods;
  if (edit) {
    methods.push_back({key::F2, [cod](TBrowse& br) { return MYADDREC(br, cod); }, "F2=Ins"});
    methods.push_back({key::F3, MYDELETE, "F3=Can"});
  }
  TBACTIVATE(*b, methods);
  // Only Esc counts as leaving without a choice. Unlike run_screen, F10 on the empty row still
  // answers true.
  const bool kept = con::console().last_key() != key::Esc;
  WINCLOSE(w);

  // The browse's area is selected first, so the order restore and the position restore act on
  // CTAC. The scope then hands back the caller's area.
  db::workspace().select(b->area_number());
  SETORDER(previous_order);
  if (!kept) restore(a, entry);
  return kept;
}

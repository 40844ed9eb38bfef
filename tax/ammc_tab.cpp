/*
 * Shows the AMMC instalments in a browse under a four-line header of the highlighted row's asset,
 * which DAMMO looks up again through the browse's UDF as the highlight moves. With an asset number
 * the browse runs on order 1, kept to that ARIF, and may add rows. Without one it runs on order 2
 * from the current year's first row and refuses additions. F2, F3 and Ctrl+F1 reach the handlers
 * here through run_browse, and Ctrl+F1 opens the full list on top of the current browse.
 */
#include "tax/ammc_tab.h"

#include <cstdint>
#include <string>

#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "tax/dammo.h"
#include "tax/parts.h"

using platform::core::Array;

namespace {

constexpr const char* kLabelColour = "GR+/W,W/GR+";
constexpr const char* kAssetColour = "R/W,W/R";
constexpr int kAssetColumn = 24;

// Only DATA_INS is not editable, because add_instalment stamps it when a row is added.
TbColumns columns() {
  return {TbColumn{.heading = "ANNO", .field = "ANNO", .editable = true},
          TbColumn{.heading = "NR", .field = "NR", .editable = true},
          tax::text_cell("NOTE", "NOTE"),
          TbColumn{.heading = "IMPORTO;RATA", .field = "IMPORTO", .editable = true},
          TbColumn{.heading = "QUOTA (%);NON;DETRAIB.:",
                   .footing = "%",
                   .field = "PERC_NOND",
                   .editable = true,
                   .picture = "@9"},
          TbColumn{.heading = "DATA;INSERIMENTO", .footing = "Auto", .field = "DATA_INS"}};
}

void draw_labels(WinRecord& w) {
  WINSAY(w, 1, 2, "DATA INIZIO:", kLabelColour);
  WINSAY(w, 2, 2, "DESCRIZIONE:", kLabelColour);
  WINSAY(w, 3, 2, "IMPORTO TOTALE:", kLabelColour);
  WINSAY(w, 4, 2, "NUMERO ANNI:", kLabelColour);
  WINLINE(w, 4, kLabelColour);
}

// The asset of the highlighted instalment; blank on the empty row.
void draw_asset(const WinRecord& w, TBrowse& b) {
  const AssetRecord r = DAMMO(tax::current_arif(b));
  WINSAY(w, 1, kAssetColumn, r.data, kAssetColour);
  WINSAY(w, 2, kAssetColumn, tax::shown(r.desc), kAssetColour);
  // element(4) turns the Money into a 12-digit number with 2 decimals for the picture, so 300
  // shows as "       300,00".
  WINSAY(w, 3, kAssetColumn, con::transform(r.element(4), "@EZ 99,999,999.99"), kAssetColour);
  // ANNI is shown two digits wide, so 3 appears as " 3" just before the line drawn on row 4.
  WINSAY(w, 4, kAssetColumn, Number{static_cast<double>(r.anni), 2, 0}.str(), kAssetColour);
}

std::optional<bool> add_instalment(TBrowse& b, std::optional<long> arif) {
  if (!TBEDITABLE(b)) {
    ALERT("INTERRUZIONE");
    return false;
  }
  // In the full list there is no asset whose number the new row could take.
  if (!arif) {
    ALERT("Impossibile inserire voci in visualizzazione completa");
    return false;
  }
  // The new row gets this plan's ARIF, which keeps it inside the keep_to_key scope, and today's
  // DATA_INS; ANNO, NR and the other fields are left for the user.
  return on_new_row(b, "Impossibile aggiungere un movimento a: AMMC", [&](pd::WorkArea& a) {
    tax::store(a, "ARIF", Number{static_cast<double>(*arif), 6, 0});
    tax::store(a, "DATA_INS", Date::today());
  });
}

std::optional<bool> delete_instalment(TBrowse& b) {
  tax::delete_confirmed(b, [&b] { BLKREC(1, TBORDER(b)); });
  return true;
}

}  // namespace

bool AMMC_TAB(std::optional<long> arif) {
  ROUTINE("AMMC_TAB");
  // Order 1 serves the ARIF scope, with ANNO as the second key part; order 2 lists the instalments
  // by year.
  const int order = arif ? 1 : 2;
  return tax::run_browse(
      "AMMC", order, arif ? "PIANO AMMORTAMENTO" : "AMMORTAMENTI",
      [&](WinRecord& w) {
        draw_labels(w);
        // The browse starts five rows below the window top, under the four label rows and the line
        // drawn on row 4.
        auto b = TBMAKE(columns(), w, w.top + 5);
        TBORDER(*b, order);
        if (arif) {
          // Only ARIF is given in the key value, so the browse keeps to every year of this one
          // asset.
          keep_to_key(*b, KeyActions{KeyAction::str("ARIF", 6), KeyAction::str("ANNO", 4)},
                      Value(Array{Value(Number{static_cast<double>(*arif), 6, 0})}));
        } else if (!SEEKIN(Value(Number{static_cast<double>(Date::today().year()), 4, 0}), order)) {
          GOTOP(order);
        }
        TBUDF(*b, [&w](TBrowse& browse) { draw_asset(w, browse); });
        return b;
      },
      {{key::F2, [arif](TBrowse& b) { return add_instalment(b, arif); }, "F2=Ins"},
       {key::F3, delete_instalment, "F3=Can"},
       {key::CtrlF1,
        [](TBrowse&) -> std::optional<bool> {
          // Opens the list of every instalment, nested on top of this browse.
          AMMC_TAB();
          return true;
        },
        "CtrlF1=Piano_di_ammortamento"}});
}

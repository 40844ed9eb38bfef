/*
 * Runs the editor of the movement types table TIPI: a browse over its columns, with keys that open
 * the categories of the highlighted type, append a row under the next code, delete a type no
 * category uses and print the table. run_table_screen sends each listed key to its handler, which
 * works on the TIPI record that is current in the browse.
 */
#include "cashbook/tab_tipi.h"

#include <string>
#include <vector>

#include "cashbook/screens.h"
#include "cashbook/tab_cate.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"

using namespace cashbook;

namespace {

// A cell that cannot be left but with one of the letters.
lib::get::Check one_of(std::string letters) {
  return [letters](const Value& v) {
    const std::string s = v.is_text() ? v.as_text() : std::string();
    // Only a one-character text among the letters passes: for "EUGPS", "E" passes, while "", " ",
    // "EU" or a non-text value fail.
    return s.size() == 1 && s != " " && letters.find(s) != std::string::npos;
  };
}

// The two cost-flag headings take their second line from the settings FLD_COSTO1 and FLD_COSTO2,
// and DATA_INS and TRIF cannot be edited.
TbColumns columns() {
  return {TbColumn{.heading = "DESCRIZIONE", .field = "DESC", .editable = true, .picture = "@!"},
          TbColumn{.heading = "SEGNO",
                   .footing = "E/U/G;P/S",
                   .field = "SEGNO",
                   .editable = true,
                   .picture = "@!",
                   .valid = one_of("EUGPS")},
          TbColumn{.heading = "FLAG;IMPONIBILE",
                   .footing = "S/N",
                   .field = "FLGIMPO",
                   .editable = true,
                   .picture = "@!",
                   .valid = one_of("SN")},
          TbColumn{.heading = "DATA;INSERIMENTO",
                   .footing = "Auto",
                   .field = "DATA_INS",
                   .colour = week_colour},
          TbColumn{.heading = "FLAG;" + setting("FLD_COSTO1").as_text(),
                   .footing = "S/N",
                   .field = "FLGCOSTO1",
                   .editable = true,
                   .picture = "@!",
                   .valid = one_of("SN")},
          TbColumn{.heading = "FLAG;" + setting("FLD_COSTO2").as_text(),
                   .footing = "S/N",
                   .field = "FLGCOSTO2",
                   .editable = true,
                   .picture = "@!",
                   .valid = one_of("SN")},
          TbColumn{.heading = "TRIF", .footing = "Internal", .field = "TRIF"}};
}

std::optional<bool> MYCATE(TBrowse& b) {
  ROUTINE("MYCATE");
  (void)act_on_row(b, RowHold::kLook, [] { TAB_CATE(number("TRIF")); });
  return true;
}

std::optional<bool> MYAPPEND(TBrowse& b) {
  ROUTINE("MYAPPEND");
  // Without edit rights the key is refused before any row is added.
  if (!may_edit(b)) return false;
  // The new row takes the next free TRIF code and starts with FLGIMPO set to "S".
  append_with_next_code(b, "TRIF", false,
                        [](pd::WorkArea& a, long) { store(a, "FLGIMPO", Value("S")); });
  b.object().set_col_pos(1);
  return true;
}

std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  return delete_unless_used(
      b,
      [] {
        bool used = false;
        const long trif = number("TRIF");
        // If CATE cannot be opened, used stays false and the delete goes on.
        TableScope cate("CATE");
        if (cate.ok()) {
          pd::WorkArea& a = db::area();
          const Position was = position(a);
          // The type counts as used when CATE's order 2 finds a record with this TRIF, sought as a
          // three-digit number; CATE's position is restored afterwards.
          used = SEEKIN(Value(platform::core::Number{static_cast<double>(trif), 3, 0}), 2);
          restore(a, was);
        }
        return used;
      },
      "Tipo utilizzato;Impossibile cancellare il record",
      "In uso da altro utente: Impossibile cancellare il record");
}

// Filled with 47 copies of the rule byte, the top border matches the inner width of the bordered
// lines below it.
const std::string kRule = std::string(47, '\xC4');

std::vector<std::string> header() {
  return {"\xDA" + kRule + "\xBF",
          "│ TABELLA TIPI                           pag ## │"_cp,
          "├─────────┬─────────────────────────────────────┤"_cp,
          "│         │                                FLG  │"_cp,
          "│  CODICE │ DESCRIZIONE            SEGNO  IMPO  │"_cp,
          "├─────────┼─────────────────────────────────────┤"_cp};
}

std::string row() {
  std::string line = "│         │                                     │"_cp;
  // Reads the current record for each printed row; the columns fall under the header's CODICE,
  // DESCRIZIONE, SEGNO and IMPO headings, with DESC cut to 20 characters.
  line = put(line, 5, platform::core::Number{static_cast<double>(number("TRIF")), 3, 0}.str(), 3);
  line = put(line, 13, text("DESC"), 20);
  line = put(line, 37, text("SEGNO"), 1);
  line = put(line, 44, text("FLGIMPO"), 1);
  return line;
}

std::optional<bool> TAB_PRT(TBrowse& b) {
  ROUTINE("TAB_PRT");
  return print_table(b, "STAMPA TABELLA TIPI", header(),
                     "└─────────┴─────────────────────────────────────┘"_cp, row);
}

}  // namespace

bool TAB_TIPI() {
  ROUTINE("TAB_TIPI");
  return run_table_screen("TIPI", 1, {6, 8, 18, 46}, "TABELLA TIPI DI MOVIMENTI",
                          [](WinRecord& w) {
                            // Rebuilds the browse from the columns each time the screen asks for
                            // it, with the table colours and no further options.
                            return TBMAKE(columns(), w, std::nullopt, std::nullopt, std::nullopt,
                                          std::nullopt, kTbColours);
                          },
                          {{key::CtrlF1, MYCATE, "CtrlF1=Categorie"},
                           {key::F2, MYAPPEND, "F2=Ins"},
                           {key::F3, MYDELETE, "F3=Canc"},
                           {key::F6, TAB_PRT, "F6=Stampa"}});
}

/*
 * Runs the categories screen: a browse of CATE in order 2 under a two-line panel showing the
 * highlighted row's account and its type's description and sign. Keys ask the movements screen for
 * a category, append a category with the next code after a question and a type picked from
 * TAB_TIPI, set the cash/bank/transfer flag under the row's lock, delete unless a movement refers
 * to the category, and print the table. The panel is redrawn by the browse's user function on each
 * move, and the movements screen is reached through a function set from outside, refused while
 * unset.
 */
#include "cashbook/tab_cate.h"

#include <string>
#include <vector>

#include "cashbook/codes.h"
#include "cashbook/screens.h"
#include "cashbook/tab_tipi.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"
#include "print/job.h"

using namespace cashbook;

namespace {

constexpr const char* kPanelColour = "R/W,W/R";

std::string account_text(const std::string& flg_cb) {
  // Every text is nine characters wide, so each write covers the one before it in the panel.
  if (flg_cb == "C") return "CASSA    ";
  if (flg_cb == "B") return "BANCA    ";
  if (flg_cb == "G") return "GIROCONTO";
  return "ERRORE   ";
}

std::string sign_text(const std::string& segno) {
  if (segno == "E") return "ENTRATE  ";
  if (segno == "U") return "USCITE   ";
  // P and S are shown as transfers as well as G.
  if (segno == "G" || segno == "P" || segno == "S") return "GIROCONTO";
  return "ERRORE   ";
}

void draw_labels(const WinRecord& w) {
  WINSAY(w, 1, 2, "PAGATA PER:", kPanelColour);
  WINSAY(w, 1, 40, "SEGNO:", kPanelColour);
  WINSAY(w, 2, 2, "TIPO:", kPanelColour);
  // The rule below the panel spans the window's full width.
  WINSAY(w, 3, 1, std::string(static_cast<std::size_t>(WINWIDE(w)), '-'), kPanelColour);
}

// The account and type of the highlighted category.
void draw_values(const WinRecord& w, TBrowse& b) {
  // Defaults for the empty row: a blank flag reads ERRORE, and type 0 is looked up like any other
  // code.
  std::string flg_cb = " ";
  long trif = 0;
  {
    // The scope keeps the browse's area selected only while the fields are read; DTIPI then looks
    // up the type.
    TbAreaScope scope(b);
    if (current_record(b)) {
      flg_cb = text("FLG_CB");
      trif = number("TRIF");
    }
  }
  const TypeRecord t = DTIPI(trif);
  WINSAY(w, 1, 14, account_text(flg_cb), kPanelColour);
  WINSAY(w, 2, 14, print::printable(t.desc), kPanelColour);
  // The sign's text, where it fits inside the window.
  WINSAY(w, 2, 37, sign_text(t.segno), kPanelColour);
}

TbColumns columns() {
  return {TbColumn{.heading = "DESCRI;ZIONE", .field = "DESC", .editable = true, .picture = "@!"},
          TbColumn{.heading = "% NON;DETR", .field = "PERC_NOND", .editable = true},
          TbColumn{.heading = "TIPO",
                   .footing = "Auto",
                   .data = [](const std::optional<Value>&) -> Value {
                     // The type shown is looked up from the row's TRIF rather than read from a
                     // field.
                     return DTIPI(number("TRIF"), 1);
                   }},
          TbColumn{.heading = "CASSA;BANCA;GIRICONTO",
                   .footing = "Auto",
                   .field = "FLG_CB",
                   .editable = true,
                   .valid =
                       [](const Value& v) {
                         const std::string s = v.is_text() ? v.as_text() : std::string();
                         // Only uppercase C, B and G pass a typed edit; the "1" and "2" that
                         // MYFLAG stores for transfers are not accepted here.
                         return s == "C" || s == "B" || s == "G";
                       }},
          TbColumn{.heading = "CRIF", .footing = "Auto", .field = "CRIF"},
          TbColumn{.heading = "TRIF", .footing = "Auto", .field = "TRIF", .editable = true},
          TbColumn{.heading = "DATA;INSERIMENTO",
                   .footing = "Auto",
                   .field = "DATA_INS",
                   .colour = week_colour}};
}

std::optional<bool> MYMOVI(TBrowse& b) {
  ROUTINE("MYMOVI");
  // An empty function means no movements screen is set, so the key only sounds.
  if (!category_movements_screen()) {
    refuse();
    return false;
  }
  (void)act_on_row(b, RowHold::kLook, [] { category_movements_screen()(number("CRIF")); });
  return true;
}

std::optional<bool> MYAPPEND(TBrowse& b) {
  ROUTINE("MYAPPEND");
  if (!may_edit(b)) return false;
  // Only "No" (1) stops; Esc (0) goes on to the type picker.
  if (ask("Siete sicuri di volere inserire una nuova categoria?") == 1) return false;
  {
    TbAreaScope scope(b);
    // A full range is found before the picker opens and ends without any message;
    // append_with_next_code checks again under the semaphore, silently, in case another station
    // took the last code meanwhile.
    if (next_code(db::area(), "CRIF") >= 1000) return false;
  }
  // The semaphore is not held while the user picks the type.
  if (!TAB_TIPI()) return true;
  long trif = 0;
  {
    TableScope tipi("TIPI");
    // TAB_TIPI left TIPI on the chosen type; its code is read before the append.
    trif = number("TRIF");
  }
  append_with_next_code(b, "CRIF", true, [trif](pd::WorkArea& a, long) {
    store(a, "TRIF", Number{static_cast<double>(trif), 3, 0});
  });
  return true;
}

std::optional<bool> MYFLAG(TBrowse& b) {
  ROUTINE("MYFLAG");
  if (!may_edit(b)) return false;
  (void)on_locked_row(b, "Impossibile aggiornare il flag cassa/banca/giroconto", [&] {
    pd::WorkArea& a = db::area();
    // Only sign G gets the transfer question; E, U, P and S all get "Movimento di:".
    const bool transfer = DTIPI(number("TRIF")).segno == "G";
    db::workspace().select(b.area_number());
    const int answer = transfer ? ALERT("Giroconto da:", {"Da_banca_a_cassa", "Da_cassa_a_banca"})
                                : ALERT("Movimento di:", {"Banca", "Cassa"});
    // Esc (0) leaves the flag as it was.
    if (answer != 1 && answer != 2) return;
    // Row 0 is for movements (Banca gives B, Cassa gives C), row 1 for transfers; a transfer
    // answered 2 stores "2".
    static const char* kFlags[2][2] = {{"B", "C"}, {"1", "2"}};
    // The alert may leave another area selected; the store must go to the category row.
    db::workspace().select(b.area_number());
    store(a, "FLG_CB", Value(kFlags[transfer ? 1 : 0][answer - 1]));
    commit(a);
  });
  // Always false, whatever the answer.
  return false;
}

std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  return delete_unless_used(
      b,
      [] {
        bool used = false;
        // The category code formatted six wide with no decimals, the form used as the MOVI key in
        // order 2.
        const std::string key = Number{static_cast<double>(number("CRIF")), 6, 0}.str();
        TableScope movi("MOVI");
        if (movi.ok()) {
          pd::WorkArea& a = db::area();
          const Position was = position(a);
          // MOVI's position is given back, so the screen showing movements is not moved by the
          // check.
          used = SEEKIN(Value(key), 2);
          restore(a, was);
        }
        return used;
      },
      "Categoria utilizzata;Impossibile cancellare il record",
      "In uso da altro utente;Impossibile cancellare il record");
}

std::vector<std::string> header() {
  const std::string rule(66, '-');
  std::string title = put(std::string(66, ' '), 1, " TABELLA CATEGORIE", 18);
  // "##" is filled with the page number by the page frame.
  title = put(title, 60, "pag ##", 6);
  std::string heads = put(std::string(66, ' '), 53, "COD.", 4);
  heads = put(heads, 62, "FLG", 3);
  return {rule,
          title,
          rule,
          heads,
          "  CODICE ?DESCRIZIONE                               TIPO     C/B  ",
          rule};
}

std::string row() {
  std::string line(66, ' ');
  // The code in columns 5 to 7, the description from 13 for 40, the type from 55, the flag at 64
  // of a 66-character line.
  line = put(line, 5, Number{static_cast<double>(number("CRIF")), 3, 0}.str(), 3);
  line = put(line, 13, text("DESC"), 40);
  line = put(line, 55, Number{static_cast<double>(number("TRIF")), 3, 0}.str(), 3);
  line = put(line, 64, text("FLG_CB"), 1);
  return line;
}

std::optional<bool> TAB_PRT(TBrowse& b) {
  ROUTINE("TAB_PRT");
  // The footer is a rule as wide as the lines.
  return print_table(b, "STAMPA TABELLA CATEGORIE", header(), std::string(66, '-'), row);
}

}  // namespace

std::function<void(long)>& category_movements_screen() {
  // Empty until set from outside; MYMOVI tests it before each use.
  static std::function<void(long)> screen;
  return screen;
}

bool TAB_CATE(long trif) {
  ROUTINE("TAB_CATE");
  return run_table_screen(
      "CATE", 2, {4, 3, MYMAXROW() - 4, 50}, "TABELLA CATEGORIE",
      [trif](WinRecord& w) {
        draw_labels(w);
        auto b =
            TBMAKE(columns(), w, w.top + 4, std::nullopt, std::nullopt, std::nullopt, kTbColours);
        TBORDER(*b, 2);
        if (trif != 0) {
          // A nonzero `trif` keeps the browse to that type's categories; 0 shows them all.
          keep_to_key(*b, KeyAction::field("TRIF"), Value(Number{static_cast<double>(trif), 3, 0}));
        }
        // The panel follows the highlighted category.
        TBUDF(*b, [&w](TBrowse& browse) { draw_values(w, browse); });
        return b;
      },
      {{key::CtrlF1, MYMOVI, "CtrlF1=Movimenti"},
       {key::F2, MYAPPEND, "F2=Ins"},
       {key::ShiftF2, MYFLAG, "SF2=C/B/1/2"},
       {key::F3, MYDELETE, "F3=Canc"},
       {key::F6, TAB_PRT, "F6=Stampa"}});
}

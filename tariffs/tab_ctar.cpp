/*
 * Runs the tariff list CTAR as a browse screen in one of two roles, editor or picker, and adds
 * rules that protect codes used elsewhere. The code cell's validator and the F3 handler both ask
 * CTARCONTA how many rows share the current code. Only the last row of a code is then checked
 * against quote items (CDAT) and convention prices (CTAC). F8 prints the list, optionally followed
 * by each tariff's convention prices, and Ctrl+F1 opens those prices in the screen's own role. The
 * item and price tables get their current record back after these checks and prints.
 */
#include "tariffs/tab_ctar.h"

#include <string>
#include <vector>

#include "datamodel/lookups.h"
#include "datamodel/newrec.h"
#include "datamodel/table_walk.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"
#include "print/frame.h"
#include "tariffs/ctac.h"
#include "tariffs/parts.h"

using lib::tb::ColourPairs;
using namespace tariffs;

namespace {

// The print width. The bars are the columns that hold vertical separators, and each header and
// body text starts just past one of them, at 2, 13, 61, 74 and 86.
constexpr int kWidth = 117;
const std::vector<int> kBars = {11, 59, 73, 84};

// A code is in use when quote items or convention prices carry it.
bool used_by_items(const std::string& cod) {
  return key_in_use("CDAT", 3, cod);
}
bool used_by_prices(const std::string& cod) {
  return key_in_use("CTAC", 1, cod);
}

// The code cell keeps a code that items or prices use while no other row
// carries it: renaming it would orphan them.
bool keeps_used_code(const Value& typed) {
  // The value is accepted when it is not text, or when, padded to the 3-character code, it equals
  // the current code. A blank code, or a code that another row also carries, may change freely.
  // Example: a single A01 row with an item using A01, typed "B99": not blank, no duplicate, in
  // use, so the alert shows and the edit is refused.
  const std::string cod = text("COD");
  if (!typed.is_text() || padded(typed.as_text(), 3) == cod) return true;
  if (cod == "   " || CTARCONTA() > 1) return true;
  if (!used_by_items(cod) && !used_by_prices(cod)) return true;
  ALERT(kNoRename);
  return false;
}

// Columns 1 and 2 in red for the tariffs that move the recall.
ColourPairs code_colours(const Value&) {
  // The colour comes from the CTAR work area itself, not from the value passed in. A missing area,
  // or a field that cannot be read, gives the normal pair.
  pd::WorkArea* a = db::workspace().find("CTAR");
  bool red = false;
  if (a != nullptr) {
    auto v = a->get("UPD_RICHIA");
    red = v.ok() && v.value().as_bool();
  }
  return red ? ColourPairs{7, 8} : ColourPairs{3, 4};
}

TbColumns columns() {
  TbColumn notes{.heading = "NOTE"};
  // A derived column: "SI" when NOTE holds any non-blank character, and two spaces for a blank or
  // empty note.
  notes.data = [](const std::optional<Value>&) -> Value {
    const std::string note = text("NOTE");
    return note.find_first_not_of(' ') == std::string::npos ? std::string("  ") : std::string("SI");
  };
  return {TbColumn{.heading = "CODICE",
                   .field = "COD",
                   .editable = true,
                   .picture = "@!",
                   .colour = code_colours,
                   .valid = keeps_used_code},
          TbColumn{.heading = "DESCRIZIONE",
                   .field = "DESCR",
                   .editable = true,
                   .picture = "@!",
                   .colour = code_colours},
          TbColumn{.heading = "IMPORTO", .footing = "Euro", .field = "PREZZO", .editable = true},
          TbColumn{.heading = "DATA;AGGIOR.", .field = "DATA", .editable = true},
          notes,
          TbColumn{.heading = "UPD;RICHIAMI", .field = "UPD_RICHIA", .editable = true},
          TbColumn{.heading = "NOTE", .field = "NOTE", .editable = true}};
}

std::optional<bool> MYAPPEND(TBrowse& b) {
  ROUTINE("MYAPPEND");
  return append_row(b, "Confermi aggiunta nuova voce in TARIFFARIO", [] { return NEWCTAR(); });
}

std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  return delete_row(b, kConfirmDelete, [] {
    const std::string cod = text("COD");
    bool duplicate = false;
    {
      // The item current before the usage test is current again after it.
      const KeptPlace items("CDAT");
      // A duplicate: its code lives on in the other rows.
      duplicate = CTARCONTA() > 1;
      // These early returns also leave the block, so the CDAT record current before the test is
      // put back on a refusal too. Of two A01 rows, the first F3 skips both tests, and only the
      // row left after it is checked.
      if (!duplicate && used_by_items(cod)) {
        ALERT(kCodeInUse);
        return false;
      }
      if (!duplicate && used_by_prices(cod)) {
        ALERT("Cancellare prima le voci delle convenzioni");
        return false;
      }
    }
    // The flag is true only when this is the last row carrying its code.
    return delete_current(!duplicate);
  });
}

std::vector<std::string> header() {
  std::string title = blank_line(kWidth, {});
  title = put(title, 2, " TABELLA TARIFFARIO", 19);
  // Written over the blank title at column 93 for 22 characters, so it ends at column 114, inside
  // the 117-column width.
  title.replace(93, 22, "- TAB_CTAR - pagina ##");
  std::string heads = blank_line(kWidth, kBars);
  heads = put(heads, 2, "CODICE", 9);
  heads = put(heads, 12, " DESCRIZIONE", 12);
  heads = put(heads, 60, "     IMPORTO ", 13);
  heads = put(heads, 74, "   DATA   ", 10);
  heads = put(heads, 85, " NOTE", 5);
  return {top_line(kWidth), title, heading_line(kWidth, kBars), heads, cross_line(kWidth, kBars)};
}

std::string date_cell(const Value& v) {
  // Ten blanks keep the column as wide as a dd-mm-yyyy date when the field holds no date or an
  // empty one.
  if (!v.is_date() || v.as_date().empty()) return std::string(10, ' ');
  return v.as_date().format("dd-mm-yyyy");
}

void print_prices(print::PageFrame& frame, const std::string& cod) {
  // CTAC's place is put back once the prices are printed. The walk starts at the seek of the code
  // on index 1, and the callback answers false at the first row that carries another code.
  const KeptPlace kept("CTAC");
  bool any = false;
  walk_from("CTAC", 1, Value(cod), [&](pd::WorkArea& a) {
    if (field_text(a, "COD_CTAR") != cod) return false;
    any = true;
    std::string line = blank_line(kWidth, kBars);
    line = put(line, 5, field_text(a, "ALT_COD"), 5);
    line = put(line, 13, field_text(a, "ALT_DESCR"), 45);
    auto price = a.get("PREZZO");
    line = put(line, 61, amount(price.ok() ? price.value() : Value()), 11);
    const Value name = DCONV(field_number(a, "ARIF"), 2);
    // A convention name that is not text prints as blanks in its 30 columns.
    line = put(line, 86, name.is_text() ? name.as_text() : std::string(), 30);
    frame.line(line);
    return true;
  });
  // The separator follows the prices only when at least one was printed, so a tariff without
  // prices adds no extra line.
  if (any) frame.line(cross_line(kWidth, kBars));
}

// One tariff: its note's second half on a line of its own, then its
// convention prices when they are asked for.
void print_tariff(print::PageFrame& frame, bool with_prices) {
  const std::string cod = text("COD");
  const std::string note = text("NOTE");
  std::string line = blank_line(kWidth, kBars);
  line = put(line, 2, cod, 3);
  line = put(line, 13, text("DESCR"), 45);
  line = put(line, 61, amount(field("PREZZO")), 11);
  line = put(line, 74, date_cell(field("DATA")), 10);
  line = put(line, 86, note.substr(0, 30), 30);
  frame.line(line);
  // Note characters 31 to 60 go on a second line under the notes column, printed only when not
  // blank. A 45-character note gives a second line of 15 characters.
  const std::string rest = note.size() > 30 ? note.substr(30, 30) : std::string();
  if (rest.find_first_not_of(' ') != std::string::npos)
    frame.line(put(blank_line(kWidth, kBars), 86, rest, 30));
  if (with_prices) print_prices(frame, cod);
}

std::optional<bool> TAB_PRT(TBrowse& b) {
  ROUTINE("TAB_PRT");
  bool with_prices = true;
  return print_table(
      b,
      {.title = "STAMPA TABELLA TARIFFARIO",
       .commands = "RESET,BEGINCOMPR",
       .header = header(),
       .footer = footer_line(kWidth, kBars),
       // Any answer but the first, Esc included, prints the prices too.
       .ask =
           [&] {
             with_prices = ALERT("Stampo", {"Solo Tariffario", "Con Convenzioni"}) != 1;
           }},
      [&](print::PageFrame& frame) { print_tariff(frame, with_prices); });
}

// Ctrl+F1: the prices of the highlighted code; all rows repainted when they
// were left with F10.
std::optional<bool> prices(TBrowse& b, bool edit) {
  bool left_with_f10 = false;
  // When act_on_row refuses the row, for instance the empty row of an empty list, the method
  // answers false and CTAC is never opened.
  if (!act_on_row(b, RowHold::kLook, [&] { left_with_f10 = CTAC(text("COD"), edit); }))
    return false;
  return left_with_f10;
}

}  // namespace

int CTARCONTA() {
  ROUTINE("CTARCONTA");
  // The scope puts back CTAR's record and order. If it cannot be opened the count is 0, which
  // MYDELETE and keeps_used_code treat as "no duplicate".
  TableScope scope("CTAR");
  if (!scope.ok()) return 0;
  // Counts the rows on index 1 whose COD equals the current code, so two "A01" rows give 2 and one
  // gives 1.
  return key_count("CTAR", 1, text("COD"), "COD");
}

bool TAB_CTAR(bool edit) {
  ROUTINE("TAB_CTAR");
  TbKeyMethods methods;
  // F2 and F3 exist only in the editor. F8 and Ctrl+F1 are bound in both roles, and Ctrl+F1 passes
  // `edit` on so the prices open as editor or as picker.
  if (edit) {
    methods.push_back({key::F2, MYAPPEND, "F2=Ins"});
    methods.push_back({key::F3, MYDELETE, "F3=Can"});
  }
  methods.push_back({key::F8, TAB_PRT, "F8=Stampa"});
  methods.push_back(
      {key::CtrlF1, [edit](TBrowse& br) { return prices(br, edit); }, "CtrlF1=Convenzioni"});
  return run_screen({.alias = "CTAR",
                     .top = 9,
                     .left = 6,
                     .bottom = 22,
                     .right = 78,
                     .title = std::string(edit ? "MODIFICA" : "SELEZIONE") + " TARIFFARIO",
                     .columns = columns(),
                     .methods = methods,
                     .editable = edit});
}

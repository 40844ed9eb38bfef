/*
 * Edits the operators table COPE through run_screen, where F2 adds, F3 deletes and F8 prints.
 * Quote items in CDAT refer to an operator by the code that leads the key of their order 2. A used
 * code therefore cannot be renamed in its cell, and a used operator cannot be deleted. The
 * printout lists each operator with its note wrapped over up to three lines.
 */
#include "tariffs/tab_cope.h"

#include <string>
#include <vector>

#include "datamodel/newrec.h"
#include "lib/db/db.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "platform/console/keys.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "print/frame.h"
#include "tariffs/parts.h"

using namespace tariffs;
using platform::core::trim_right;

namespace {

constexpr int kWidth = 77;
const std::vector<int> kBars = {11, 44};

// The code leads the key of CDAT's order 2; an empty code matches the items
// without an operator.
bool used_by_items(const std::string& cod) {
  return key_in_use("CDAT", 2, cod);
}

// A code that quote items carry is not renamed under them.
bool keeps_used_code(const Value& typed) {
  // The stored code is compared with the typed text padded to 2, so retyping the same code passes.
  const std::string cod = text("COD");
  if (!typed.is_text() || padded(typed.as_text(), 2) == cod) return true;
  // A blank code is not tested, since its key would match the items that have no operator.
  if (cod == "  " || !used_by_items(cod)) return true;
  ALERT(kNoRename);
  return false;
}

TbColumns columns() {
  return {TbColumn{.heading = "CODICE",
                   .field = "COD",
                   .editable = true,
                   .picture = "@!",
                   .valid = keeps_used_code},
          TbColumn{.heading = "DESCRIZIONE", .field = "DESCR", .editable = true, .picture = "@!"},
          TbColumn{.heading = "NOTE", .field = "NOTE", .editable = true}};
}

std::optional<bool> MYAPPEND(TBrowse& b) {
  ROUTINE("MYAPPEND");
  return append_row(b, "Confermi aggiunta nuovo OPERATORE", [] { return NEWCOPE(); });
}

std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  // The usage test runs inside the deletion, after the lock and the "Si", on the record as it then
  // stands.
  return delete_row(b, kConfirmDelete, [] {
    const std::string cod = text("COD");
    {
      // The item current before the usage test is current again after it.
      const KeptPlace items("CDAT");
      if (used_by_items(cod)) {
        ALERT(kCodeInUse);
        return false;
      }
    }
    return delete_current(true);
  });
}

// Builds the header lines for a width of 77 with bars at 11 and 44. The page label fills indexes
// 53 to 74, its exact 22 characters.
std::vector<std::string> header() {
  std::string title = blank_line(kWidth, {});
  title = put(title, 2, " TABELLA OPERATORI", 18);
  title.replace(53, 22, "- TAB_COPE - pagina ##");
  std::string heads = blank_line(kWidth, kBars);
  heads = put(heads, 2, "  CODICE", 9);
  heads = put(heads, 12, " DESCRIZIONE", 12);
  heads = put(heads, 45, " NOTE", 5);
  return {top_line(kWidth), title, heading_line(kWidth, kBars), heads, cross_line(kWidth, kBars)};
}

// One operator: the note goes on over two more lines when it is longer.
void print_operator(print::PageFrame& frame) {
  // The note is printed in pieces of 30, covering its first 90 characters. A 45-character note
  // gives a first line of 30 and a second line of 15. A continuation piece that is blank after
  // trimming prints no line.
  const std::string note = text("NOTE");
  std::string line = blank_line(kWidth, kBars);
  line = put(line, 6, text("COD"), 2);
  line = put(line, 13, text("DESCR"), 30);
  line = put(line, 46, note.substr(0, 30), 30);
  frame.line(line);
  for (std::size_t from : {std::size_t{30}, std::size_t{60}}) {
    const std::string part = trim_right(note.size() > from ? note.substr(from, 30) : "");
    if (!part.empty()) frame.line(put(blank_line(kWidth, kBars), 46, part, 30));
  }
}

// Prints the operator table with the shared loop, one print_operator call per record.
std::optional<bool> TAB_PRT(TBrowse& b) {
  ROUTINE("TAB_PRT");
  // The only table print without compressed type.
  return print_table(b,
                     {.title = "STAMPA TABELLA OPERATORI",
                      .commands = "RESET",
                      .header = header(),
                      .footer = footer_line(kWidth, kBars)},
                     print_operator);
}

}  // namespace

// The operator editor, run in the shared table screen at rows 9 to 18 and columns 11 to 67.
bool TAB_COPE() {
  ROUTINE("TAB_COPE");
  return run_screen({.alias = "COPE",
                     .top = 9,
                     .left = 11,
                     .bottom = 18,
                     .right = 67,
                     .title = "OPERATORI",
                     .columns = columns(),
                     .methods = {{key::F2, MYAPPEND, "F2=Ins"},
                                 {key::F3, MYDELETE, "F3=Can"},
                                 {key::F8, TAB_PRT, "F8=Stampa"}}});
}

/*
 * Edits the conventions table CONV through run_screen, with the code and discount columns checked
 * as they are typed, and with keys to add, delete and print. F8 reads the highlighted convention's
 * code, name and discount, then walks CTAC in order 1 and prints only the price rows that carry
 * that code. The rows go out under a header and a page count kept by the local page_test. CTAC's
 * place is kept around the walk, and the job goes to the device only when CTAC had at least one
 * record.
 */
#include "tariffs/conv.h"

#include <string>
#include <vector>

#include "datamodel/newrec.h"
#include "datamodel/table_walk.h"
#include "lib/db/db.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"
#include "print/codes.h"
#include "print/frame.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"
#include "tariffs/parts.h"

using namespace tariffs;

namespace {

constexpr int kWidth = 86;
const std::vector<int> kBars = {9, 71};

// The text of a convention code as CONV's order 1 indexes it: six wide with no decimals, so 12
// becomes "    12".
std::string code_key(double arif) {
  return Number{arif, 6, 0}.str();
}

// A convention's code stays unique and never 0: patients and prices find
// their convention by it.
bool fits_code(const Value& typed) {
  // The record's stored code. Retyping it, or typing a non-number, passes without a lookup, so a
  // record is never refused for finding itself.
  const double now = field("ARIF").as_double();
  if (!typed.is_number() || typed.as_double() == now) return true;
  if (typed.as_double() <= 0) {
    refuse();
    return false;
  }
  if (key_in_use("CONV", 1, code_key(typed.as_double()))) {
    ALERT(kNoRename);
    return false;
  }
  return true;
}

// A numeric discount must lie from 0 to 100 inclusive, so 100.5 or -1 is refused; a non-number
// passes.
bool fits_discount(const Value& typed) {
  return !typed.is_number() || (typed.as_double() >= 0 && typed.as_double() <= 100);
}

TbColumns columns() {
  return {
      TbColumn{.heading = "CONVENZIONE", .field = "DESCR", .editable = true, .picture = "@!"},
      TbColumn{.heading = "SCONTO", .field = "SCONTO", .editable = true, .valid = fits_discount},
      TbColumn{.heading = "arif", .field = "ARIF", .editable = true, .valid = fits_code}};
}

std::optional<bool> MYAPPEND(TBrowse& b) {
  ROUTINE("MYAPPEND");
  return append_row(b, "Confermi aggiunta nuova CONVENZIONE", [] { return NEWCONV(); });
}

// Deletes the convention record under its lock; CTAC is not consulted here.
std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  return delete_row(b, kConfirmDelete, [] { return delete_current(true); });
}

// Builds the report header lines for a width of 86 with bars at 9 and 71. The title's text starts
// at column 3 and the name is cut to 34. The page label is written over indexes 66 to 83, exactly
// its 18 characters.
std::vector<std::string> header(const std::string& name, double discount) {
  std::string title = blank_line(kWidth, {});
  title = put(title, 3, "CONVENZIONE: ", 13);
  title = put(title, 16, name, 34);
  title = put(title, 50, "SCONTO: ", 8);
  title = put(title, 58, Number{discount, 5, 2}.str(), 5);
  title.replace(66, 18, "- CONV - pagina ##");
  std::string heads = blank_line(kWidth, kBars);
  heads = put(heads, 2, "CODICE", 7);
  heads = put(heads, 10, " DESCRIZIONE", 12);
  heads = put(heads, 72, "         EURO ", 14);
  return {top_line(kWidth), title, heading_line(kWidth, kBars), heads, cross_line(kWidth, kBars)};
}

std::optional<bool> MYPRINT(TBrowse& b) {
  ROUTINE("MYPRINT");
  long arif = 0;
  std::string name;
  double discount = 0;
  // The row's fields are copied out while the row is held for reading, because the walk below
  // moves to another table. If the row cannot be read, nothing is printed.
  if (!act_on_row(b, RowHold::kLook, [&] {
        arif = static_cast<long>(field("ARIF").as_double());
        name = text("DESCR");
        discount = field("SCONTO").as_double();
      }))
    return false;
  WinRecord w = open_progress("STAMPA CONVENZIONE");
  // If the job cannot be opened, the routine leaves before any printer set-up, so there is nothing
  // to undo.
  if (!print::open_job(w)) {
    return false;
  }
  const std::string undo = printer_setup("RESET,BEGINCOMPR");
  // Every row, printed or skipped, comes under the page test, so the header
  // shows even for a convention without prices.
  const std::vector<std::string> head = header(name, discount);
  const std::vector<std::string> foot = {footer_line(kWidth, kBars)};
  int count = 0;
  int page = 1;
  // After 57 printed lines, the footer and page skip run and the page number goes up. Whenever the
  // count is 0, which includes the very first row, the header is printed and its result becomes
  // the new count.
  const auto page_test = [&] {
    if (count >= 57) {
      count = PRTSKIPPG(foot);
      ++page;
    }
    if (count == 0) count = PRTHEADER(head, page);
  };
  bool interrupted = false;
  bool any = false;
  {
    // CTAC's record is restored when this block ends.
    const KeptPlace kept("CTAC");
    start_long_job();
    walk_table("CTAC", 1, [&](pd::WorkArea& a) {
      // Esc stops the walk before the current row is counted or printed.
      if (INTERRUZIONE()) {
        interrupted = true;
        return false;
      }
      // Set by any CTAC row, matching or not. Only an empty CTAC, or an interruption on its first
      // row, leaves it false and throws the job away.
      any = true;
      page_test();
      const std::string alt = field_text(a, "ALT_COD");
      if (field_number(a, "ARIF") != arif) {
        WINPUSH(w, "salta:" + alt);
        return true;
      }
      std::string line = blank_line(kWidth, kBars);
      line = put(line, 2, alt, 5);
      line = put(line, 11, field_text(a, "ALT_DESCR"), 45);
      auto price = a.get("PREZZO");
      line = put(line, 73, amount(price.ok() ? price.value() : Value()), 11);
      print::line(line);
      ++count;
      WINPUSH(w, "stampa:" + alt);
      return true;
    });
  }
  // The closing footer is printed only when some line was counted on the page.
  if (count > 0) PRTSKIPPG(foot, interrupted);
  SETPRINT(undo);
  if (any)
    PRDEV("OFF", std::nullopt, &w);
  else
    print::discard(&w);
  // Answers false in every case.
  return false;
}

}  // namespace

// The convention editor, run in the shared table screen at rows 9 to 18 and columns 11 to 67.
bool CONV() {
  ROUTINE("CONV");
  return run_screen({.alias = "CONV",
                     .top = 9,
                     .left = 11,
                     .bottom = 18,
                     .right = 67,
                     .title = "CONVENZIONI",
                     .columns = columns(),
                     .methods = {{key::F2, MYAPPEND, "F2=Ins"},
                                 {key::F3, MYDELETE, "F3=Can"},
                                 {key::F8, MYPRINT, "F8=Stampa"}}});
}

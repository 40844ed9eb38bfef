/*
 * Shared helpers for the cash book's table screens: a No/Si question, reading a settings field,
 * the current-week colour for dates, coded appends under a semaphore row, deletion guarded by an
 * in-use check, the common screen loop and the table print. Most routines that act on a browse
 * select the browse's work area before acting and again afterwards, because alerts and callbacks
 * may leave another area selected. next_code and print_table save the table's position with
 * position() and give it back with restore(), so the user stays on the row they were on.
 */
#include "cashbook/screens.h"

#include "datamodel/lckdb.h"
#include "datamodel/primano.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "print/codes.h"
#include "print/frame.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"

namespace cashbook {

int ask(const std::string& question) {
  // The answer is the button's index: 1 for "No", 2 for "Si", as the callers compare it.
  return ALERT(question, {"No", "Si"});
}

Value setting(const char* name) {
  const SettingsRecord csetup(SettingsRecord::Use::look_from_top);
  // An unreadable settings record yields the empty Value rather than a field of some other table.
  if (!csetup.open()) return {};
  return field(name);
}

lib::tb::ColourPairs week_colour(const Value& v) {
  // A non-date value becomes the empty Date, which the test below never colours red.
  const Date d = v.is_date() ? v.as_date() : Date();
  const Date today = Date::today();
  // dow() counts Sunday as 1, so this steps back to the week's Sunday: on Wednesday 17 (dow 4) it
  // gives 17 - 3 = 14, and the red range is 14 up to but not including 21.
  const Date sunday = today - (today.dow() - 1);
  return !d.empty() && d >= sunday && d < sunday + 7 ? lib::tb::ColourPairs{7, 8}
                                                     : lib::tb::ColourPairs{1, 2};
}

long next_code(pd::WorkArea& a, const char* code_field) {
  const Position was = position(a);
  // Order 1 is the code order, so the bottom record holds the highest code.
  GOBOTTOM(1);
  auto v = a.get(code_field);
  // An empty table or an unreadable field counts as code 0, so the first code is 1; with codes 5
  // and 2 the bottom of order 1 is 5 and the result is 6.
  const long code = (a.eof() || !v.ok() ? 0 : static_cast<long>(v.value().as_double())) + 1;
  restore(a, was);
  return code;
}

long append_with_next_code(TBrowse& b, const char* code_field, bool silent_at_limit,
                           const std::function<void(pd::WorkArea&, long)>& fill) {
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  // One workstation at a time reads the highest code and appends.
  if (!LCKDB(a.alias())) {
    // The semaphore was not taken, so this path returns without LCKFREE.
    ALERT(kSemaphoreBusy);
    return 0;
  }
  // LCKDB may have moved the selection to the lock table; the code must be read from the browse's
  // table.
  db::workspace().select(b.area_number());
  const long code = next_code(a, code_field);
  long made = 0;
  // Codes stay below 1000: with 999 present the next code is 1000 and no record is added.
  if (code >= 1000) {
    if (!silent_at_limit) ALERT(kCannotAdd);
  } else if (!ADD_REC(1)) {
    ALERT(kCannotAdd);
  } else {
    // Stored as a number six wide with no decimals, the same form MYDELETE uses to build its MOVI
    // key.
    store(a, code_field, platform::core::Number{static_cast<double>(code), 6, 0});
    store(a, "DATA_INS", Date::today());
    // `fill` runs before the commit, so its fields are written together with the code and
    // DATA_INS.
    fill(a, code);
    commit(a);
    (void)db::unlock_record(a, a.recno());
    made = code;
  }
  // Released on both the refused and the successful path, after the new record is committed and
  // unlocked, so another station reading the highest code sees this one.
  LCKFREE();
  db::workspace().select(b.area_number());
  return made;
}

std::optional<bool> delete_unless_used(TBrowse& b, const std::function<bool()>& used,
                                       const std::string& used_message,
                                       const std::string& busy_message) {
  // Without the edit right, nothing is asked and no lock is tried.
  if (!may_edit(b)) return false;
  // on_locked_row shows `busy_message` when the row's lock is refused; the body runs only while
  // the lock is held.
  return on_locked_row(b, busy_message, [&] {
    if (used()) {
      ALERT(used_message);
      return;
    }
    db::workspace().select(b.area_number());
    // Only "Si" (2) goes on; "No" and Esc (0) keep the record.
    if (ALERT("Confermi Cancellazione", {"No", "Si"}) != 2) return;
    refuse();
    db::workspace().select(b.area_number());
    // Runs after the tone and a fresh selection of the browse's area, since the question may leave
    // another area selected.
    BLKREC(1, 1);
  });
}

bool run_table_screen(const char* alias, int order, platform::console::Rect box,
                      const std::string& title,
                      const std::function<std::unique_ptr<TBrowse>(WinRecord&)>& make,
                      const TbKeyMethods& methods, const std::string& frame_colour) {
  if (!cash_book_active()) return false;
  TableScope scope(alias);
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  // SETORDER hands back the order it replaced, which is put back before returning.
  const std::string previous_order = SETORDER(order);
  // A table standing past its end opens on its first record.
  if (a.eof()) GOTOP();
  WinRecord w = WINOPEN(
      box.top, box.left, box.bottom, box.right,
      {.title = title, .frame_colour = frame_colour, .body_colour = kBodyColour, .shadow = true});
  std::unique_ptr<TBrowse> b = make(w);
  TBORDER(*b, order);
  TBEDITABLE(*b, EDITABLE());
  TBACTIVATE(*b, methods);
  // F10 on a real row counts as a choice; Esc or the empty row gives false, and the table stays on
  // the highlighted record either way.
  const bool chosen =
      platform::console::console().last_key() != platform::console::key::Esc && current_record(*b);
  WINCLOSE(w);
  db::workspace().select(b->area_number());
  // Set back after the window closes and the area is reselected, so the caller's table keeps the
  // order it had.
  SETORDER(previous_order);
  return chosen;
}

TbKeyMethod year_key(int k, const std::function<void(int)>& screen, const std::string& label) {
  return {k,
          [screen](TBrowse& b) -> std::optional<bool> {
            (void)act_on_row(b, RowHold::kLook,
                             [&screen] { screen(field("DATA").as_date().year()); });
            return true;
          },
          label};
}

std::string put(std::string line, int column, const std::string& value, int width) {
  // printable() strips control bytes before the value is placed, so description text cannot send
  // printer commands.
  return AUTOSTUFF(std::move(line), column, Value(print::printable(value)), width);
}

std::optional<bool> print_table(TBrowse& b, const std::string& title,
                                const std::vector<std::string>& header, const std::string& footer,
                                const std::function<std::string()>& row) {
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  const Position was = position(a);
  // The print walks the table in order 1 from its first record.
  GOTOP(1);
  if (a.eof()) {
    // The position is given back before the warning, and no job window is opened.
    restore(a, was);
    ALERT("OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE");
    return true;
  }
  WinRecord w = job_window(10, 10, 14, 70, title, "Esc interrompe", kJobPlainBody);
  if (print::open_job(w)) {
    // PC-8 symbol set, line-printer typeface.
    SETPRINT("RESET,BEGINCOMPR", "\x1b(10U\x1b(s0T");
    print::PageFrame frame(header, {footer}, 57);
    start_long_job();
    bool interrupted = false;
    do {
      // The interruption is checked before each line, so the record current when Esc arrives is
      // still printed and the walk stops after it.
      interrupted = INTERRUZIONE();
      db::workspace().select(b.area_number());
      frame.line(row());
    } while (!interrupted && SKIPIN(1, 1) != 0);
    // With `interrupted` set, the frame closes the last page with the interruption notice.
    frame.finish(interrupted);
    SETPRINT("RESET");
    PRDEV("OFF", std::nullopt, &w);
  }
  db::workspace().select(b.area_number());
  // Whether printed, refused by open_job or interrupted, the table returns to where the user
  // stood.
  restore(a, was);
  return true;
}

}  // namespace cashbook

/*
 * Supplies the helpers shared by the tariff screens. These are window and confirmation helpers,
 * key padding, and saving and restoring a table's place. They include usage counts that leave the
 * searched table where it was, and run_screen, which browses a table and restores its order, and
 * its record after Esc. The add and delete wrappers add the edit-right test and a confirmation
 * before the caller's action. The rest is printout drawing: box lines with bars, fixed-width
 * cells, and print_table, which loops over the records and hands each one to a callback.
 */
#include "tariffs/parts.h"

#include <algorithm>

#include "datamodel/lockrec.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/picture.h"
#include "print/codes.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"

namespace pd = platform::dbf;
using platform::core::Value;

namespace tariffs {

WinRecord open_window(int top, int left, int bottom, int right, const std::string& title,
                      bool two_line_footer) {
  return WINOPEN(top, left, bottom, right,
                 {.title = title,
                  .frame_colour = kFrameColour,
                  .body_colour = kBodyColour,
                  .shadow = true,
                  .two_line_footer = two_line_footer});
}

// ALERT answers the chosen button's position from 1, so only "Si" gives true. "No" and Esc do not.
bool confirm(const std::string& question) {
  return ALERT(question, {"No", "Si"}) == 2;
}

// For example, "AB" at width 3 gives "AB ", and "ABCD" gives "ABC".
std::string padded(std::string_view code, std::size_t width) {
  std::string s(code.substr(0, std::min(code.size(), width)));
  s.resize(width, ' ');
  return s;
}

Position position(pd::WorkArea& a) {
  return {a.recno(), a.eof()};
}

// An end-of-file position is restored by going to the record after the last one, so a table of 40
// records goes to 41. The results of go_to are not checked.
void restore(pd::WorkArea& a, const Position& p) {
  if (p.eof) {
    auto n = a.reccount();
    (void)a.go_to((n.ok() ? n.value() : 0) + 1);
  } else {
    (void)a.go_to(p.recno);
  }
}

bool key_in_use(std::string_view alias, int order, const std::string& key) {
  return key_count(alias, order, key, {}) > 0;
}

// The seek is exact, not soft. An unopened table counts 0. For example, key "AB" over records AB,
// AB, AC in field COD gives 2. With no field name the count stops at 1.
int key_count(std::string_view alias, int order, const std::string& key,
              std::string_view field_name) {
  pd::WorkArea* a = db::workspace().find(alias);
  if (a == nullptr || !a->is_open()) return 0;
  const KeptPlace kept(alias);
  int n = 0;
  // The text comparison includes padding, so the key must be padded the way the field is stored.
  if (a->set_order(order).ok() && a->seek(Value(key), false).ok() && a->found()) {
    n = 1;
    // The rest follow the first while the field still holds the key.
    while (!field_name.empty() && a->skip(1).ok() && !a->eof()) {
      auto v = a->get(field_name);
      if (!v.ok() || !v.value().is_text() || v.value().as_text() != key) break;
      ++n;
    }
  }
  return n;
}

bool run_screen(const TableScreen& s) {
  TableScope scope(s.alias);
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  const Position entry = position(a);
  const std::string previous_order = SETORDER(1);
  // A table standing past its last record starts the browse on its first record.
  if (a.eof()) GOTOP();

  WinRecord w = open_window(s.top, s.left, s.bottom, s.right, s.title);
  auto b =
      TBMAKE(s.columns, w, std::nullopt, std::nullopt, std::nullopt, std::nullopt, kBrowseColours);
  TBEDITABLE(*b, s.editable && EDITABLE());
  TBACTIVATE(*b, s.methods);
  // A choice needs both a key other than Esc and a record under the bar, so F10 on the empty row
  // counts as no choice.
  const bool chosen =
      platform::console::console().last_key() != platform::console::key::Esc && current_record(*b);
  WINCLOSE(w);

  // The screen's table is selected again before the order restore, so the order goes back on it
  // and not on another area.
  db::workspace().select(b->area_number());
  SETORDER(previous_order);
  if (!chosen) restore(a, entry);
  return chosen;
}

// Answers false when the edit right or the confirmation is missing, otherwise true. The result of
// `add` is ignored.
std::optional<bool> append_row(TBrowse& b, const std::string& question,
                               const std::function<bool()>& add) {
  if (!may_edit(b)) return false;
  if (!confirm(question)) return false;
  TbAreaScope scope(b);
  (void)add();
  return true;
}

bool delete_row(TBrowse& b, const std::string& question, const std::function<bool()>& remove) {
  if (!may_edit(b)) return false;
  bool removed = false;
  (void)on_locked_row(b, kInUse, [&] {
    if (!confirm(question)) return;
    // `remove` works on the current area, which the question's window may have changed, so the
    // browse's area is selected again.
    db::workspace().select(b.area_number());
    removed = remove();
  });
  return removed;
}

bool delete_current(bool tell) {
  if (LOCKBLKREC(1)) return true;
  if (tell) ALERT(kInUse);
  return false;
}

// Positions outside 1 to width are ignored, and the ends are set last. For example, width 6 with
// bars {3} gives left, fill, mid, fill, fill, right.
std::string bar_line(int width, const std::vector<int>& bars, char left, char mid, char right,
                     char fill) {
  std::string line(static_cast<std::size_t>(width), fill);
  for (int at : bars)
    if (at >= 1 && at <= width) line[static_cast<std::size_t>(at - 1)] = mid;
  line.front() = left;
  line.back() = right;
  return line;
}

std::string top_line(int width) {
  return bar_line(width, {}, '\xDA', '\xC4', '\xBF');
}
std::string heading_line(int width, const std::vector<int>& bars) {
  return bar_line(width, bars, '\xC3', '\xC2', '\xB4');
}
std::string cross_line(int width, const std::vector<int>& bars) {
  return bar_line(width, bars, '\xC3', '\xC5', '\xB4');
}
std::string footer_line(int width, const std::vector<int>& bars) {
  return bar_line(width, bars, '\xC0', '\xC1', '\xD9');
}
std::string blank_line(int width, const std::vector<int>& bars) {
  return bar_line(width, bars, '\xB3', '\xB3', '\xB3', ' ');
}

// Columns count from 1, and a short line is first widened with blanks. For example, put(line, 3,
// "ABC", 5) writes "ABC  " over indexes 2 to 6.
std::string put(std::string line, int column, std::string_view value, int width) {
  const std::string clean = print::printable(value);
  const std::size_t at = static_cast<std::size_t>(column - 1);
  const std::size_t w = static_cast<std::size_t>(width);
  if (line.size() < at + w) line.resize(at + w, ' ');
  line.replace(at, w, padded(clean, w));
  return line;
}

std::string amount(const Value& v) {
  return platform::console::transform(v, "@EZ 9999,999.99");
}

WinRecord open_progress(const std::string& title) {
  return job_window(10, 10, 14, 70, title, "Esc interrompe");
}

std::optional<bool> print_table(TBrowse& b, const TablePrint& p,
                                const std::function<void(print::PageFrame&)>& each) {
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  const Position was = position(a);
  const std::string previous_order = SETORDER(1);
  // The emptiness test is made from the first record in order 1, before `ask` runs and before any
  // progress window opens.
  GOTOP();
  if (a.eof()) {
    ALERT(kNothingToPrint);
  } else {
    if (p.ask) p.ask();
    WinRecord w = open_progress(p.title);
    if (print::open_job(w)) {
      const std::string undo = printer_setup(p.commands);
      // Pages hold 57 lines, as in the convention printout.
      print::PageFrame frame(p.header, {p.footer}, 57);
      start_long_job();
      bool interrupted = false;
      // Esc is read before each record, yet `each` still prints that record, so the loop stops
      // after it. A failed skip also ends the loop.
      while (!a.eof() && !interrupted) {
        interrupted = INTERRUZIONE();
        each(frame);
        if (!a.skip(1).ok()) break;
      }
      frame.finish(interrupted);
      SETPRINT(undo);
      PRDEV("OFF", std::nullopt, &w);
    }
  }
  SETORDER(previous_order);
  restore(a, was);
  // Answers true on every path, including the empty-table notice.
  return true;
}

std::string printer_setup(const std::string& commands) {
  // PC-8 symbol set, line-printer typeface.
  return SETPRINT(commands, "\x1b(10U\x1b(s0T");
}

}  // namespace tariffs

/*
 * Browses an Array of row arrays as a table. ABMAKE builds an ABrowse whose BrowseObject reads
 * every column through cell() at the ABrowse's current row, and ABACTIVATE runs the key loop until
 * Esc, F10 or a key method that returns no value. The row is the shared state: the BrowseObject's
 * top, bottom and skip callbacks move it, and both the columns and ABELEMENTO read from it. The
 * column callbacks hold a raw pointer to the ABrowse, so it must outlive every use of its
 * BrowseObject.
 */
#include "lib/ab/abrowse.h"

#include <algorithm>

#include "lib/get/read.h"
#include "platform/console/console.h"
#include "platform/console/guards.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"

using platform::core::Array;

namespace {

// ABMAKE uses this to size a column to its widest value; an array counts its elements, and a date
// counts a fixed 10.
int value_width(const Value& v) {
  switch (v.type()) {
    case 'C':
    case 'M':
      return static_cast<int>(v.as_text().size());
    case 'A':
      return static_cast<int>(v.as_array().size());
    case 'N':
      return static_cast<int>(v.as_number().str().size());
    case 'L':
      return 1;
    case 'D':
      return 10;
    default:
      return 3;
  }
}

Value& cell(ABrowse& ab, int row, int col) {
  // An out-of-range cell returns this shared static, emptied on each call, so callers can read or
  // assign without a bounds check; anything assigned to it is lost.
  static Value none;
  Array& rows = *ab.list;
  if (row < 1 || row > static_cast<int>(rows.size())) return none = Value();
  Array& r = rows[static_cast<std::size_t>(row - 1)].as_array();
  if (col < 1 || col > static_cast<int>(r.size())) return none = Value();
  return r[static_cast<std::size_t>(col - 1)];
}

void edit_cell(ABrowse& ab) {
  auto& c = con::console();
  auto& settings = lib::get::read_settings();
  // Only exit_on_arrows and confirm are put back from this copy, so an insert mode toggled with
  // Ins carries over to the next edit.
  const lib::get::ReadSettings saved = settings;
  const con::CursorGuard keep_cursor(con::CursorGuard::Keep::position_and_shape);
  settings.exit_on_arrows = true;
  {
    lib::get::ScopedKey ins(key::Ins, [&settings] {
      settings.insert = !settings.insert;
      con::console().set_cursor_shape(lib::get::insert_shape(settings.insert));
    });
    c.set_cursor_shape(lib::get::insert_shape(settings.insert));
    lib::tb::BrowseObject& o = ab.object;
    // Row and column are captured by value, so the accessors keep addressing the edited cell even
    // if ab.row moves during the read.
    const int row = ab.row, col = o.col_pos();
    lib::get::FieldDef def;
    def.row = o.screen_row(o.row_pos());
    // Clamping to the area's left edge keeps the field inside the browse when its column is
    // scrolled partly off the left.
    def.col = std::max(o.screen_col(col), o.area().left);
    def.access = {[&ab, row, col] { return cell(ab, row, col); },
                  [&ab, row, col](const Value& v) { cell(ab, row, col) = v; }};
    def.color = o.colours();
    lib::get::GetList list{lib::get::Field(def)};
    (void)lib::get::read_modal(list);
  }
  settings.exit_on_arrows = saved.exit_on_arrows;
  settings.confirm = saved.confirm;
}

}  // namespace

ABrowse::ABrowse(con::Rect area, Array& data)
    : list(&data),
      object(area, {[this] { row = 1; },
                    [this] { row = std::max<int>(1, static_cast<int>(list->size())); },
                    [this](long n) -> long {
                      // Skip clamps row + n to 1..size and returns the distance actually moved.
                      // For example, row 3 of 5 with n = 4 goes to 5 and returns 2. An empty list
                      // is treated as having one row.
                      const long last = std::max<long>(1, static_cast<long>(list->size()));
                      const long to = std::clamp<long>(row + n, 1, last);
                      const long moved = to - row;
                      row = static_cast<int>(to);
                      return moved;
                    }}) {}

std::unique_ptr<ABrowse> ABMAKE(Array& list, const std::vector<std::string>& headings,
                                const std::string& title, int top, int left, int bottom,
                                int right) {
  ROUTINE("ABMAKE");
  auto ab = std::make_unique<ABrowse>(con::Rect{top, left, bottom, right}, list);
  ABrowse* p = ab.get();
  lib::tb::BrowseObject& o = ab->object;
  o.set_colours("N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG");
  o.set_separators("\xC2\xC4", "\xB3", "\xC1\xC4");
  // The column count comes from the first row only; shorter rows show empty cells through cell().
  const std::size_t columns = list.empty() ? 0 : list.front().as_array().size();
  for (std::size_t i = 0; i < columns; ++i) {
    lib::tb::BrowseColumn col;
    col.heading = i < headings.size() ? headings[i] : std::string();
    int width = static_cast<int>(col.heading.size());
    for (const Value& r : list)
      if (r.is_array() && i < r.as_array().size())
        width = std::max(width, value_width(r.as_array()[i]));
    col.width = std::max(width, 1);
    const int n = static_cast<int>(i) + 1;
    // The column number is fixed here, but the row is read at call time, so each column follows
    // the browse's current row.
    col.value = [p, n] { return cell(*p, p->row, n); };
    o.add_column(std::move(col));
  }
  // The window extends two rows above and one column on each side of the area, leaving room for
  // frame and title.
  ab->window = WINOPEN(top - 2, left - 1, bottom + 1, right + 1,
                       {.title = title,
                        .footer = "",
                        .frame_colour = "W/G,G/W",
                        .body_colour = "N/W,N/BG",
                        .box = std::string(platform::console::kBoxSingle),
                        .shadow = false});
  return ab;
}

int ABACTIVATE(ABrowse& ab, const AbKeyMethods& methods) {
  ROUTINE("ABACTIVATE");
  auto& c = con::console();
  lib::tb::BrowseObject& o = ab.object;
  const con::CursorShapeGuard keep_shape(con::CursorShape::kHidden);
  std::string labels;
  for (const AbKeyMethod& m : methods) labels += m.label + " ";
  if (!labels.empty()) labels.pop_back();
  std::optional<std::string> previous;
  // The previous title is kept so it can be restored when the loop ends.
  if (ab.window) previous = WINTIT(*ab.window, 1, "F10=Exit " + labels);
  int answer = 0;
  for (;;) {
    // This keeps the cursor out of the frozen columns, unless every column is frozen.
    if (o.col_pos() <= o.freeze() && o.freeze() < o.col_count()) o.set_col_pos(o.freeze() + 1);
    o.force_stable();
    const int k = c.read_key();
    const auto method = std::find_if(methods.begin(), methods.end(),
                                     [&](const AbKeyMethod& m) { return m.key == k; });
    if (method != methods.end()) {
      // A method without an action, or one returning no value, ends the loop with answer 0. A true
      // result redraws all rows and a false result redraws only the current one.
      const std::optional<bool> r = method->action ? method->action(ab) : std::nullopt;
      if (!r) break;
      if (*r)
        o.refresh_all();
      else
        o.refresh_current();
      continue;
    }
    bool leave = false;
    switch (k) {
      case key::Esc:
        o.refresh_current();
        answer = 0;
        leave = true;
        break;
      case key::F10:
        o.refresh_current();
        answer = ab.row;
        leave = true;
        break;
      case key::Enter:
        if (!ab.read_only) {
          edit_cell(ab);
          o.refresh_current();
        }
        break;
      default:
        if (o.move_by_key(k)) break;
        // Del and keys 33..254 are pushed back so the read starts with that key as its first
        // input.
        if (!ab.read_only && (k == key::Del || (k >= 33 && k <= 254))) {
          c.unread_key(k);
          edit_cell(ab);
          o.refresh_current();
        }
        break;
    }
    o.clear_hits();
    if (leave) break;
  }
  if (ab.window) {
    WINTIT(*ab.window, 1, previous.value_or(""));
    WINCLOSE(*ab.window);
  }
  return answer;
}

ABrowse& ABCLOSE(ABrowse& ab) {
  ROUTINE("ABCLOSE");
  if (ab.window) WINCLOSE(*ab.window);
  ab.window.reset();
  return ab;
}

Value ABELEMENTO(const ABrowse& ab, int i) {
  ROUTINE("ABELEMENTO");
  const Array& rows = *ab.list;
  if (ab.row < 1 || ab.row > static_cast<int>(rows.size())) return {};
  const Value& r = rows[static_cast<std::size_t>(ab.row - 1)];
  // An index of zero or less returns the whole current row.
  if (i <= 0) return r;
  if (!r.is_array() || i > static_cast<int>(r.as_array().size())) return {};
  return r.as_array()[static_cast<std::size_t>(i - 1)];
}

Array& ABARRAY(ABrowse& ab) {
  ROUTINE("ABARRAY");
  return *ab.list;
}

bool ABREADONLY(ABrowse& ab, std::optional<bool> flag) {
  ROUTINE("ABREADONLY");
  // Without a flag this only reports the current setting.
  if (flag) ab.read_only = *flag;
  return ab.read_only;
}

/*
 * Lays out columns left to right across the area, frozen columns first and then from left_col_ as
 * many as fit, and draws headings, footings, separators and one line of cells per data row. Row
 * moves act on the source at once and only mark rows stale in valid_; stabilize_step then redraws
 * the frame, re-anchors the current record, draws the first stale row per call and, when none are
 * left, paints the current-cell highlight. Every row other than the current one is drawn by
 * skipping the source there and back. Column and area changes clear frame_valid_ and mark every
 * row stale.
 */
#include "lib/tb/browse_object.h"

#include <algorithm>

#include "platform/console/color.h"
#include "platform/console/console.h"

namespace lib::tb {

namespace con = platform::console;

namespace {

// Splits at each ";" and always answers at least one line: "" gives one empty line and "a;" gives
// "a" and "".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t semi = text.find(';', from);
    out.push_back(text.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
    if (semi == std::string::npos) break;
    from = semi + 1;
  }
  return out;
}

// Pads with blanks or cuts to exactly width characters; a negative width gives empty text.
std::string fit(std::string s, int width) {
  s.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return s;
}

}  // namespace

// Types other than the five handled show as empty cells.
std::string cell_text(const Value& v) {
  switch (v.type()) {
    case 'C':
    case 'M':
      return v.as_text();
    case 'N':
      return v.as_number().str();
    case 'D':
      return v.as_date().text();
    case 'L':
      return v.as_bool() ? "T" : "F";
    case 'A':
      return "{...}";
    default:
      return {};
  }
}

BrowseObject::BrowseObject(con::Rect area, BrowseSource source)
    : area_(area), source_(std::move(source)) {
  // Every row starts stale, so the first stabilization draws them all.
  valid_.assign(static_cast<std::size_t>(row_count()), false);
}

void BrowseObject::set_area(con::Rect area) {
  area_ = area;
  frame_valid_ = false;
  // Only the upper bound needs clamping because row_count() is never below 1 and row_pos_ starts
  // at 1.
  row_pos_ = std::min(row_pos_, row_count());
  refresh_all();
}

void BrowseObject::set_separators(std::string head, std::string column, std::string foot) {
  head_sep_ = std::move(head);
  col_sep_ = std::move(column);
  foot_sep_ = std::move(foot);
  frame_valid_ = false;
  refresh_all();
}

void BrowseObject::add_column(BrowseColumn c) {
  columns_.push_back(std::move(c));
  frame_valid_ = false;
  refresh_all();
}

void BrowseObject::set_freeze(int n) {
  // At least one column stays unfrozen: with 5 columns set_freeze(9) freezes 4, and left_col_
  // moves up to 5.
  freeze_ = std::clamp(n, 0, std::max(col_count() - 1, 0));
  left_col_ = std::max(left_col_, freeze_ + 1);
  frame_valid_ = false;
  refresh_all();
}

// Only non-empty headings count; the tallest sets the heading band for every column.
int BrowseObject::heading_rows() const {
  int n = 0;
  for (const auto& c : columns_)
    if (!c.heading.empty()) n = std::max(n, static_cast<int>(lines_of(c.heading).size()));
  return n;
}

int BrowseObject::footing_rows() const {
  int n = 0;
  for (const auto& c : columns_)
    if (!c.footing.empty()) n = std::max(n, static_cast<int>(lines_of(c.footing).size()));
  return n;
}

int BrowseObject::first_data_row() const {
  return area_.top + heading_rows() + (has_head_sep() ? 1 : 0);
}

// With top 2, bottom 20, two heading rows, a heading separator, one footing row and a footing
// separator, data runs from row 5 to row 18, so 14 rows; an area too small still counts 1.
int BrowseObject::row_count() const {
  const int last = area_.bottom - footing_rows() - (has_foot_sep() ? 1 : 0);
  return std::max(last - first_data_row() + 1, 1);
}

// An automatic width depends on the record the source stands on, because it measures the current
// cell text.
int BrowseObject::column_width(int col) const {
  const BrowseColumn& c = columns_[static_cast<std::size_t>(col - 1)];
  if (c.width > 0) return c.width;
  int w = 0;
  for (const auto& l : lines_of(c.heading)) w = std::max(w, static_cast<int>(l.size()));
  for (const auto& l : lines_of(c.footing)) w = std::max(w, static_cast<int>(l.size()));
  if (c.value) w = std::max(w, static_cast<int>(cell_text(c.value()).size()));
  return std::max(w, 1);
}

std::vector<BrowseObject::Slot> BrowseObject::layout() const {
  std::vector<Slot> out;
  int x = area_.left;
  const int sep = static_cast<int>(col_sep_.size());
  // A column placed with `always` is kept even when cut at the right edge; x still advances by its
  // full width, so later columns fall off the edge.
  auto place = [&](int col, bool always) {
    if (x > area_.right) return false;
    const int w = column_width(col);
    const int room = area_.right - x + 1;
    if (w > room && !always) return false;
    out.push_back({col, x, std::min(w, room)});
    x += w + sep;
    return true;
  };
  // Frozen columns are always placed; after them the first shown column is placed even when too
  // wide, and placing stops at the first column that no longer fits.
  for (int c = 1; c <= freeze_; ++c) place(c, true);
  const int first = std::max(left_col_, freeze_ + 1);
  // With the area 0 to 19, a one-character separator and widths 8, 8, 8: columns land at 0 and 9,
  // x reaches 18, and the third column's 8 exceeds the room of 2, so it is left out.
  for (int c = first; c <= col_count(); ++c)
    if (!place(c, c == first)) break;
  return out;
}

// Frozen columns are always visible; otherwise the window first jumps left to the column, then
// moves right one column at a time until the column is laid out, which it is at the latest as the
// first unfrozen column.
void BrowseObject::make_visible() {
  if (col_pos_ <= freeze_) return;
  const int before = left_col_;
  if (col_pos_ < left_col_) left_col_ = col_pos_;
  for (;;) {
    const auto slots = layout();
    const bool shown =
        std::any_of(slots.begin(), slots.end(), [&](const Slot& s) { return s.col == col_pos_; });
    if (shown || left_col_ >= col_pos_) break;
    ++left_col_;
  }
  // Only a real scroll redraws the frame and every row.
  if (left_col_ != before) {
    frame_valid_ = false;
    refresh_all();
  }
}

// No range check: rows outside 1..row_count() map to screen rows outside the data band.
int BrowseObject::screen_row(int row) const {
  return first_data_row() + row - 1;
}

int BrowseObject::screen_col(int col) const {
  for (const Slot& s : layout())
    if (s.col == col) return s.x;
  return -1;
}

int BrowseObject::row_at(int srow) const {
  const int r = srow - first_data_row() + 1;
  return r >= 1 && r <= row_count() ? r : 0;
}

// Separator positions and the space past the last column answer 0.
int BrowseObject::column_at(int scol) const {
  for (const Slot& s : layout())
    if (scol >= s.x && scol < s.x + s.width) return s.col;
  return 0;
}

con::Attr BrowseObject::pair_attr(int n) const {
  return con::color_element(colours_, n, con::console().standard());
}

// Clears the whole area first, so columns with fewer heading or footing lines than the band leave
// those rows blank.
void BrowseObject::draw_frame() {
  auto& c = con::console();
  const con::Attr normal = pair_attr(1);
  c.fill(area_, ' ', normal);
  const auto slots = layout();
  const int nh = heading_rows();
  const int nf = footing_rows();
  const int sep = static_cast<int>(col_sep_.size());
  // The last character of the separator fills under each column and its first marks the junction;
  // with "+-" and a three-wide column separator, each gap between columns gets "+--".
  auto sep_line = [&](int row, const std::string& s) {
    if (s.empty() || slots.empty()) return;
    const char fill_ch = s.back();
    const char join = s.front();
    for (std::size_t i = 0; i < slots.size(); ++i) {
      c.write(row, slots[i].x, std::string(static_cast<std::size_t>(slots[i].width), fill_ch),
              normal);
      if (i + 1 < slots.size())
        for (int k = 0; k < sep; ++k)
          c.write(row, slots[i].x + slots[i].width + k, std::string(1, k == 0 ? join : fill_ch),
                  normal);
    }
  };
  for (const Slot& s : slots) {
    const BrowseColumn& col = columns_[static_cast<std::size_t>(s.col - 1)];
    const auto head = lines_of(col.heading);
    for (int i = 0; i < nh && i < static_cast<int>(head.size()); ++i)
      c.write(area_.top + i, s.x, fit(head[static_cast<std::size_t>(i)], s.width), normal);
    const auto foot = lines_of(col.footing);
    const int foot_top = area_.bottom - nf + 1;
    for (int i = 0; i < nf && i < static_cast<int>(foot.size()); ++i)
      c.write(foot_top + i, s.x, fit(foot[static_cast<std::size_t>(i)], s.width), normal);
  }
  if (has_head_sep()) sep_line(area_.top + nh, head_sep_);
  if (has_foot_sep()) sep_line(area_.bottom - nf, foot_sep_);
  frame_valid_ = true;
}

void BrowseObject::draw_cells(int row, bool has_record, std::optional<ColourPairs> override_pairs) {
  auto& c = con::console();
  const int y = screen_row(row);
  const auto slots = layout();
  const con::Attr normal = pair_attr(1);
  c.fill({y, area_.left, y, area_.right}, ' ', normal);
  // The highlight appears only once stable_ is set, so rows drawn during stabilization show normal
  // colours and the final step lights the current cell.
  const bool current = row == row_pos_ && hilite_ && stable_;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    const BrowseColumn& col = columns_[static_cast<std::size_t>(s.col - 1)];
    if (has_record) {
      const Value v = col.value ? col.value() : Value();
      // An override wins over the colour rule, which wins over the column's own pairs.
      ColourPairs pairs = col.colour_rule ? col.colour_rule(v) : col.pairs;
      if (override_pairs) pairs = *override_pairs;
      const bool lit = current && s.col == col_pos_;
      std::string text = cell_text(v);
      // The mask keeps the text's length, so the width of the value still shows.
      if (col.secret) text.assign(text.size(), '*');
      c.write(y, s.x, fit(text, s.width), pair_attr(lit ? pairs.second : pairs.first));
    }
    // Separators are drawn even on rows without a record, keeping the column lines unbroken.
    if (i + 1 < slots.size()) c.write(y, s.x + s.width, col_sep_, normal);
  }
}

void BrowseObject::skip_back(long moved, const std::function<void()>& back) {
  if (moved == 0) return;
  if (back)
    back();
  else
    source_.skip(-moved);
}

void BrowseObject::draw_row(int row, std::optional<ColourPairs> override_pairs) {
  // want is the distance from the current row; 0 rereads the current record and needs no way back.
  const long want = row - row_pos_;
  // The current row shows its record as it is now, whoever changed it.
  const std::function<void()> back = want != 0 && source_.mark ? source_.mark() : nullptr;
  const long moved = source_.skip(want);
  // A short skip means there are no records that far, so the row is drawn blank; row_drawn still
  // sees the source on that row before it goes back.
  const bool has_record = moved == want;
  std::optional<ColourPairs> pairs = override_pairs;
  if (has_record && !pairs && row_override) pairs = row_override();
  draw_cells(row, has_record, pairs);
  if (row_drawn) row_drawn(row, has_record);
  skip_back(moved, back);
}

// Stepping back row_pos_ - 1 records finds out whether the current row can stay where it is: with
// row_pos_ 5 and only 2 records above, moved is -2 and the current row becomes row 3.
void BrowseObject::anchor() {
  // Keeps the current record on its row when the records above allow it.
  source_.skip(0);
  if (row_pos_ > 1) {
    const std::function<void()> back = source_.mark ? source_.mark() : nullptr;
    const long moved = source_.skip(-(row_pos_ - 1));
    if (-moved < row_pos_ - 1) row_pos_ = static_cast<int>(1 - moved);
    skip_back(moved, back);
  }
  anchored_ = true;
}

// Rows out of range are ignored, but the grid is marked unstable either way, so the highlight is
// painted again.
void BrowseObject::invalidate_row(int row) {
  if (row >= 1 && row <= static_cast<int>(valid_.size()))
    valid_[static_cast<std::size_t>(row - 1)] = false;
  stable_ = false;
}

// valid_ is resized to the current row count and the next step re-anchors, since the area or a
// jump may have changed the rows.
void BrowseObject::refresh_all() {
  valid_.assign(static_cast<std::size_t>(row_count()), false);
  anchored_ = false;
  stable_ = false;
}

void BrowseObject::refresh_current() {
  invalidate_row(row_pos_);
}

void BrowseObject::scroll_rows(int lines) {
  auto& c = con::console();
  const con::Rect rows{first_data_row(), area_.left, first_data_row() + row_count() - 1,
                       area_.right};
  c.scroll(rows, lines, pair_attr(1));
  const int n = row_count();
  std::vector<bool> moved(static_cast<std::size_t>(n), false);
  // Row r takes the validity of the row that now sits there: scrolling 5 rows by 1 moves rows 2..5
  // up to 1..4 and leaves row 5 stale; rows brought in from outside are always stale.
  for (int r = 0; r < n; ++r) {
    const int from = r + lines;
    if (from >= 0 && from < n)
      moved[static_cast<std::size_t>(r)] = valid_[static_cast<std::size_t>(from)];
  }
  valid_ = moved;
  stable_ = false;
  if (rows_scrolled) rows_scrolled(lines);
}

// The order matters: row count, frame, anchor, then one stale row. The call answers false while
// stale rows remain, so a caller can stop between rows.
bool BrowseObject::stabilize_step() {
  if (static_cast<int>(valid_.size()) != row_count()) refresh_all();
  if (!frame_valid_) draw_frame();
  if (!anchored_) anchor();
  const auto first_invalid = std::find(valid_.begin(), valid_.end(), false);
  if (first_invalid != valid_.end()) {
    const int row = static_cast<int>(first_invalid - valid_.begin()) + 1;
    draw_row(row);
    valid_[static_cast<std::size_t>(row - 1)] = true;
    if (std::find(valid_.begin(), valid_.end(), false) != valid_.end()) return false;
  }
  if (!stable_) {
    // stable_ is set before the current row is drawn again so that draw_cells lights the current
    // cell.
    stable_ = true;
    // The highlight of the current cell.
    std::optional<ColourPairs> pairs;
    if (row_override) pairs = row_override();
    draw_cells(row_pos_, true, pairs);
    if (hilite_) {
      const int x = screen_col(col_pos_);
      // A current column that is not laid out puts the cursor at the left edge of the area.
      con::console().set_cursor(screen_row(row_pos_), x < 0 ? area_.left : x);
    }
  }
  return true;
}

void BrowseObject::force_stable() {
  // Draws every remaining row without a pause.
  while (!stabilize_step()) {
  }
}

void BrowseObject::colour_row(ColourPairs pairs) {
  draw_cells(row_pos_, true, pairs);
}

void BrowseObject::down() {
  clear_hits();
  const long moved = source_.skip(1);
  if (moved == 0) {
    // A failed move leaves the rows valid; clearing stable_ only makes the next step repaint the
    // highlight.
    hit_bottom_ = true;
    stable_ = false;
    return;
  }
  // The old row is redrawn to drop its highlight; on the last row the grid scrolls up and row_pos_
  // stays, so the stale new bottom row is the current one.
  invalidate_row(row_pos_);
  if (row_pos_ < row_count()) {
    ++row_pos_;
  } else {
    scroll_rows(1);
  }
  invalidate_row(row_pos_);
}

void BrowseObject::up() {
  clear_hits();
  const long moved = source_.skip(-1);
  if (moved == 0) {
    hit_top_ = true;
    stable_ = false;
    return;
  }
  invalidate_row(row_pos_);
  if (row_pos_ > 1) {
    --row_pos_;
  } else {
    scroll_rows(-1);
  }
  invalidate_row(row_pos_);
}

void BrowseObject::page_down() {
  clear_hits();
  const long moved = source_.skip(row_count());
  if (moved == 0) {
    hit_bottom_ = true;
    stable_ = false;
    return;
  }
  // A partial page puts the current row at the bottom; refresh_all then re-anchors, which raises
  // the row again if there are too few records above.
  if (moved < row_count()) row_pos_ = row_count();
  refresh_all();
}

void BrowseObject::page_up() {
  clear_hits();
  const long moved = source_.skip(-row_count());
  if (moved == 0) {
    hit_top_ = true;
    stable_ = false;
    return;
  }
  if (-moved < row_count()) row_pos_ = 1;
  refresh_all();
}

void BrowseObject::go_top() {
  clear_hits();
  source_.go_top();
  row_pos_ = 1;
  refresh_all();
}

void BrowseObject::go_bottom() {
  clear_hits();
  source_.go_bottom();
  // The bottom row is asked for, and anchoring moves it up when the data has fewer records than
  // rows.
  row_pos_ = row_count();
  refresh_all();
}

// The source does not move: the same record is redrawn on the new row, with the rows around it
// re-read.
void BrowseObject::set_row_pos(int row) {
  row_pos_ = std::clamp(row, 1, row_count());
  refresh_all();
}

void BrowseObject::set_col_pos(int col) {
  // With no columns col_pos_ stays at 1.
  if (col_count() == 0) return;
  col_pos_ = std::clamp(col, 1, col_count());
  refresh_current();
  make_visible();
}

void BrowseObject::right() {
  if (col_pos_ < col_count()) set_col_pos(col_pos_ + 1);
}

void BrowseObject::left() {
  if (col_pos_ > 1) set_col_pos(col_pos_ - 1);
}

// Nothing happens when only frozen columns are laid out.
void BrowseObject::home() {
  const auto slots = layout();
  for (const Slot& s : slots)
    if (s.col > freeze_) {
      set_col_pos(s.col);
      return;
    }
}

// The last laid-out column may be frozen when no unfrozen one fits.
void BrowseObject::end() {
  const auto slots = layout();
  if (!slots.empty()) set_col_pos(slots.back().col);
}

void BrowseObject::pan_left() {
  if (left_col_ <= freeze_ + 1) return;
  --left_col_;
  frame_valid_ = false;
  refresh_all();
  const auto slots = layout();
  // A current column that scrolled out at the right jumps to the rightmost one still shown.
  if (col_pos_ > freeze_ &&
      std::none_of(slots.begin(), slots.end(), [&](const Slot& s) { return s.col == col_pos_; }))
    col_pos_ = slots.back().col;
}

void BrowseObject::pan_right() {
  const auto slots = layout();
  // Panning right stops once the last column is already laid out.
  if (slots.empty() || slots.back().col >= col_count()) return;
  ++left_col_;
  frame_valid_ = false;
  refresh_all();
  // A current column that scrolled out at the left jumps to the new first unfrozen one.
  if (col_pos_ > freeze_ && col_pos_ < left_col_) col_pos_ = left_col_;
}

void BrowseObject::pan_home() {
  left_col_ = freeze_ + 1;
  frame_valid_ = false;
  refresh_all();
  // Column 1 may be a frozen one.
  col_pos_ = 1;
}

void BrowseObject::pan_end() {
  set_col_pos(col_count());
}

// A handled key answers true even when the move did nothing, such as Down on the last record.
bool BrowseObject::move_by_key(int k) {
  namespace key = platform::console::key;
  switch (k) {
    case key::Down:
      down();
      return true;
    case key::Up:
      up();
      return true;
    case key::PgDn:
      page_down();
      return true;
    case key::PgUp:
      page_up();
      return true;
    case key::CtrlPgUp:
      go_top();
      return true;
    case key::CtrlPgDn:
      go_bottom();
      return true;
    case key::Right:
      right();
      return true;
    case key::Left:
      left();
      return true;
    case key::Home:
      home();
      return true;
    case key::End:
      end();
      return true;
    case key::CtrlLeft:
      pan_left();
      return true;
    case key::CtrlRight:
      pan_right();
      return true;
    case key::CtrlHome:
      pan_home();
      return true;
    case key::CtrlEnd:
      pan_end();
      return true;
    default:
      return false;
  }
}

}  // namespace lib::tb

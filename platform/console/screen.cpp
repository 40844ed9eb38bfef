/*
 * Keeps the cell grid and its damage record. Drawing calls other than scroll end in set, which
 * writes a cell only when it differs and widens its row's changed span through touch. scroll
 * writes cells directly but records damage the same way, and resize rebuilds both cells and
 * damage. A backend reads damage() and cursor_changed(), presents them, then calls clear_damage.
 */
#include "platform/console/screen.h"

#include <algorithm>

namespace platform::console {

// rows_ and cols_ start at 0, so resize copies nothing: the grid starts blank and fully damaged.
Screen::Screen(int rows, int cols) {
  resize(rows, cols);
}

Rect Screen::clip(Rect r) const {
  return {std::max(r.top, 0), std::max(r.left, 0), std::min(r.bottom, rows_ - 1),
          std::min(r.right, cols_ - 1)};
}

// Sizes below 1 are raised to 1, and only the top-left overlap survives: going from 25x80 to
// 30x100 keeps rows 0..24 and columns 0..79 and fills the rest with blanks in `fill`.
void Screen::resize(int rows, int cols, Attr fill) {
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  std::vector<Cell> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols),
                          Cell{' ', fill});
  for (int r = 0; r < std::min(rows, rows_); ++r) {
    for (int c = 0; c < std::min(cols, cols_); ++c) {
      cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
            static_cast<std::size_t>(c)] = cells_[index(r, c)];
    }
  }
  // The size changes only after the copy, because index() in the copy must still use the old
  // width.
  rows_ = rows;
  cols_ = cols;
  cells_ = std::move(cells);
  // The damage record is rebuilt at the new height before damage_all, since touch indexes it by
  // row.
  damage_.assign(static_cast<std::size_t>(rows_), RowDamage{});
  damage_all();
}

const Cell& Screen::at(int row, int col) const {
  static const Cell blank;
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return blank;
  return cells_[index(row, col)];
}

void Screen::touch(int row, int left, int right) {
  auto& d = damage_[static_cast<std::size_t>(row)];
  if (d.empty()) {
    d = {left, right};
  } else {
    d.left = std::min(d.left, left);
    d.right = std::max(d.right, right);
  }
  any_damage_ = true;
}

void Screen::set(int row, int col, Cell cell) {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
  Cell& c = cells_[index(row, col)];
  // An unchanged cell is not damaged, so redrawing the same content gives the backend nothing to
  // send.
  if (c == cell) return;
  c = cell;
  touch(row, col, col);
}

int Screen::write(int row, int col, std::string_view cp437, Attr attr) {
  for (char ch : cp437) {
    set(row, col, Cell{static_cast<unsigned char>(ch), attr});
    // col advances for off-grid characters too, so the result is always col plus the text's
    // length.
    ++col;
  }
  return col;
}

void Screen::fill(Rect r, unsigned char ch, Attr attr) {
  r = clip(r);
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) set(row, col, Cell{ch, attr});
  }
}

void Screen::set_attr(Rect r, Attr attr) {
  r = clip(r);
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) set(row, col, Cell{at(row, col).ch, attr});
  }
}

void Screen::scroll(Rect r, int lines, Attr attr) {
  r = clip(r);
  if (r.empty()) return;
  const int h = r.height();
  // Shifting by 0, or by the rectangle's height or more, leaves nothing to move, so the whole
  // rectangle is blanked.
  if (lines == 0 || lines >= h || -lines >= h) {
    fill(r, ' ', attr);
    return;
  }
  // Row by row: a row takes the one `lines` below it (above, when `lines` is
  // negative), or blanks past the edge, and its damage is the span that
  // changed. Rows are taken before they are overwritten.
  const auto width = static_cast<std::size_t>(r.right - r.left + 1);
  const Cell blank{' ', attr};
  auto take = [&](int row, int from) {
    Cell* to = &cells_[index(row, r.left)];
    const Cell* source = from >= r.top && from <= r.bottom ? &cells_[index(from, r.left)] : nullptr;
    int first = -1, last = -1;
    for (std::size_t i = 0; i < width; ++i) {
      const Cell c = source != nullptr ? source[i] : blank;
      if (to[i] == c) continue;
      to[i] = c;
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
    }
    if (first >= 0) touch(row, r.left + first, r.left + last);
  };
  if (lines > 0) {
    for (int row = r.top; row <= r.bottom; ++row) take(row, row + lines);
  } else {
    for (int row = r.bottom; row >= r.top; --row) take(row, row + lines);
  }
}

void Screen::box(Rect r, std::string_view b, Attr attr) {
  if (r.empty() || b.empty()) return;
  auto part = [&](std::size_t i) -> int {
    return i < b.size() ? static_cast<unsigned char>(b[i]) : -1;
  };
  auto put = [&](int row, int col, int ch) {
    if (ch >= 0) set(row, col, Cell{static_cast<unsigned char>(ch), attr});
  };
  // Parts run 0 top left, 1 top edge, 2 top right, 3 right edge, 4 bottom right, 5 bottom edge, 6
  // bottom left, 7 left edge and 8 inside. A missing part is -1 and put skips it. The inside is
  // filled only when one exists (at least 3x3).
  if (part(8) >= 0 && r.height() > 2 && r.width() > 2) {
    fill({r.top + 1, r.left + 1, r.bottom - 1, r.right - 1}, static_cast<unsigned char>(part(8)),
         attr);
  }
  for (int col = r.left + 1; col < r.right; ++col) {
    put(r.top, col, part(1));
    put(r.bottom, col, part(5));
  }
  for (int row = r.top + 1; row < r.bottom; ++row) {
    put(row, r.right, part(3));
    put(row, r.left, part(7));
  }
  // Corners go last; on a one-row rectangle the bottom corners overwrite the top ones.
  put(r.top, r.left, part(0));
  put(r.top, r.right, part(2));
  put(r.bottom, r.right, part(4));
  put(r.bottom, r.left, part(6));
}

SavedRect Screen::save(Rect r) const {
  SavedRect s{r, clip(r), {}};
  s.cells.reserve(static_cast<std::size_t>(s.area.height() * s.area.width()));
  for (int row = s.area.top; row <= s.area.bottom; ++row) {
    for (int col = s.area.left; col <= s.area.right; ++col) s.cells.push_back(at(row, col));
  }
  return s;
}

void Screen::restore(const SavedRect& s) {
  // Restores at the clipped area's corner, because only the visible part was stored.
  restore(s, s.area.top, s.area.left);
}

void Screen::restore(const SavedRect& s, int top, int left) {
  std::size_t i = 0;
  for (int row = 0; row < s.area.height(); ++row) {
    // set drops cells that land off the grid and skips unchanged ones.
    for (int col = 0; col < s.area.width(); ++col) set(top + row, left + col, s.cells[i++]);
  }
}

std::string Screen::row_text(int row) const {
  std::string s;
  for (int col = 0; col < cols_; ++col) s += static_cast<char>(at(row, col).ch);
  return s;
}

void Screen::set_cursor(int row, int col) {
  if (row == cursor_row_ && col == cursor_col_) return;
  cursor_row_ = row;
  cursor_col_ = col;
  cursor_changed_ = true;
}

void Screen::set_cursor_shape(CursorShape shape) {
  if (shape == cursor_shape_) return;
  cursor_shape_ = shape;
  cursor_changed_ = true;
}

void Screen::clear_damage() {
  for (auto& d : damage_) d = RowDamage{};
  any_damage_ = false;
  cursor_changed_ = false;
}

void Screen::damage_all() {
  for (int row = 0; row < rows_; ++row) touch(row, 0, cols_ - 1);
  cursor_changed_ = true;
}

}  // namespace platform::console

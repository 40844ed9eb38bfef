// The cell grid: rows x columns of cells, each a code page 437 byte and an
// attribute, with the cursor and the damage a backend still has to show.
// All drawing, saving and restoring works here; backends only present it.
// Coordinates are rows and columns from 0 at the top left; everything is
// clipped to the grid, so callers may pass rectangles that cross its edges.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/color.h"

namespace platform::console {

struct Cell {
  unsigned char ch = ' ';
  Attr attr;
  bool operator==(const Cell&) const = default;
};

// 0 hidden, 1 underline, 2 lower half block, 3 full block, 4 upper half block.
enum class CursorShape { kHidden = 0, kUnderline = 1, kLowerHalf = 2, kBlock = 3, kUpperHalf = 4 };

struct Rect {
  int top = 0, left = 0, bottom = -1, right = -1;
  bool empty() const { return bottom < top || right < left; }
  int height() const { return empty() ? 0 : bottom - top + 1; }
  int width() const { return empty() ? 0 : right - left + 1; }
  bool operator==(const Rect&) const = default;
};

// The cells of a rectangle as they were when saved; only the visible part
// of the requested rectangle is kept.
struct SavedRect {
  Rect requested;  // as asked
  Rect area;       // clipped to the grid at saving time
  std::vector<Cell> cells;
  bool empty() const { return area.empty(); }
};

// Box string: eight characters clockwise from the top left corner, an
// optional ninth fills the inside. These are the usual ones in cp437.
inline constexpr std::string_view kBoxSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kBoxDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

class Screen {
 public:
  explicit Screen(int rows = 25, int cols = 80);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  Rect bounds() const { return {0, 0, rows_ - 1, cols_ - 1}; }
  Rect clip(Rect r) const;

  // Keeps the overlapping cells; new cells are blanks in `fill`.
  void resize(int rows, int cols, Attr fill = {});

  const Cell& at(int row, int col) const;
  // Writes one cell; outside the grid nothing happens.
  void set(int row, int col, Cell cell);
  // Writes text along a row from (row, col), cut at the right edge; returns
  // the column after the last character written (even when clipped).
  int write(int row, int col, std::string_view cp437, Attr attr);
  // Paints a rectangle with one character.
  void fill(Rect r, unsigned char ch, Attr attr);
  // Changes only the attributes of a rectangle (shadows).
  void set_attr(Rect r, Attr attr);
  // Scrolls a rectangle: lines > 0 moves the contents up, < 0 down; freed
  // rows, or all rows when lines is 0, become blanks in `attr`.
  void scroll(Rect r, int lines, Attr attr);
  // Draws the eight-character box on the rectangle's border; a ninth
  // character fills the inside. A shorter box string draws what it has.
  void box(Rect r, std::string_view box, Attr attr);

  SavedRect save(Rect r) const;
  // Puts saved cells back at the place they were saved from, or with their
  // top left corner at (top, left).
  void restore(const SavedRect& s);
  void restore(const SavedRect& s, int top, int left);

  // The text of a row (cp437), for tests and dumps.
  std::string row_text(int row) const;

  // Cursor: position (may lie outside the grid, then it is not shown) and shape.
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  void set_cursor(int row, int col);
  void set_cursor_shape(CursorShape shape);

  // Damage: rows changed since the last take_damage(), as the span of
  // columns touched in each (empty Rect row spans when untouched).
  struct RowDamage {
    int left = 0, right = -1;
    bool empty() const { return right < left; }
  };
  const std::vector<RowDamage>& damage() const { return damage_; }
  bool damaged() const { return any_damage_; }
  bool cursor_changed() const { return cursor_changed_; }
  // Clears the damage record (a backend calls it after presenting).
  void clear_damage();
  // Marks everything as changed (after the terminal lost its contents).
  void damage_all();

 private:
  void touch(int row, int left, int right);
  std::size_t index(int row, int col) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(col);
  }

  int rows_ = 0, cols_ = 0;
  std::vector<Cell> cells_;
  std::vector<RowDamage> damage_;
  bool any_damage_ = false;
  int cursor_row_ = 0, cursor_col_ = 0;
  CursorShape cursor_shape_ = CursorShape::kUnderline;
  bool cursor_changed_ = true;
};

}  // namespace platform::console

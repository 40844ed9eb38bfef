// The browse object: columns of values from a data source shown as a grid
// of rows in a rectangle of the screen, with headings, separators and
// colour pairs per cell. The table browse, the array browse and the text
// viewer are built on it.
//
// The data source only knows three moves (go to top, go to bottom, skip n
// answering the count moved). Between calls the source always stands on
// the current row's record: drawing another row skips there and comes back
// (by the source's mark when it has one), and drawing the current row reads
// it again (skip 0).
// Redrawing is incremental: stabilize_step() draws one row and tells
// whether the grid is stable, so a loop can stop for a typed-ahead key.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/screen.h"
#include "platform/core/value.h"

namespace lib::tb {

using platform::core::Value;

// Colour-pair numbers (from 1) of a cell: {normal, current}.
using ColourPairs = std::pair<int, int>;

struct BrowseColumn {
  std::string heading{};  // ";" breaks it into lines
  std::string footing{};
  std::function<Value()> value{};                          // the cell on the current record
  int width = 0;                                           // 0: from value and heading
  ColourPairs pairs{1, 2};                                 // default pairs
  std::function<ColourPairs(const Value&)> colour_rule{};  // empty: `pairs`
  bool secret = false;                                     // shown masked
};

struct BrowseSource {
  std::function<void()> go_top;
  std::function<void()> go_bottom;
  std::function<long(long)> skip;  // moves n, answers the count moved; 0 reads the row again
  // Optional: the way back to the row the source stands on now. Without
  // it, drawing another row skips back, which lands elsewhere when the
  // rows changed meanwhile.
  std::function<std::function<void()>()> mark{};
};

// The text of a value in a cell: numbers in their own width and decimals,
// dates as the date format, logicals "T" or "F", lists "{...}".
std::string cell_text(const Value& v);

class BrowseObject {
 public:
  BrowseObject(platform::console::Rect area, BrowseSource source);

  // --- Configuration (configure() or a change of columns redraws all).
  void set_area(platform::console::Rect area);
  const platform::console::Rect& area() const { return area_; }
  void set_colours(std::string colours) { colours_ = std::move(colours); }
  const std::string& colours() const { return colours_; }
  // Heading, column and footing separators.
  void set_separators(std::string head, std::string column, std::string foot);
  void add_column(BrowseColumn c);
  std::vector<BrowseColumn>& columns() { return columns_; }
  const std::vector<BrowseColumn>& columns() const { return columns_; }
  int col_count() const { return static_cast<int>(columns_.size()); }
  void set_freeze(int n);
  int freeze() const { return freeze_; }

  // Called while drawing a row, with the source on its record: a colour
  // override {cells, current cell} for the row (tagged rows), and a note
  // of the row drawn (row from 1, or 0 for a row without record).
  std::function<std::optional<ColourPairs>()> row_override;
  std::function<void(int row, bool has_record)> row_drawn;
  // Called when the drawn rows move up (lines > 0) or down on the screen.
  std::function<void(int lines)> rows_scrolled;

  // --- Moves. Rows move the source at once; the grid is redrawn by
  // stabilize_step().
  void down();
  void up();
  void page_down();
  void page_up();
  void go_top();
  void go_bottom();
  void right();
  void left();
  void home();  // leftmost visible column
  void end();   // rightmost visible column
  void pan_left();
  void pan_right();
  void pan_home();  // first column
  void pan_end();   // last column
  // The standard movement keys (arrows, PgUp/PgDn, Home/End and their Ctrl
  // forms): false when `k` is none of them.
  bool move_by_key(int k);

  // Marks every row, or the current row, for redrawing.
  void refresh_all();
  void refresh_current();
  // Redraws one row (or the frame, or the highlight); true when stable.
  bool stabilize_step();
  void force_stable();
  bool stable() const { return stable_; }
  // Whether the last moves met the first or last record; cleared by
  // clear_hits() and by each new row move.
  bool hit_top() const { return hit_top_; }
  bool hit_bottom() const { return hit_bottom_; }
  void set_hits(bool top, bool bottom) {
    hit_top_ = top;
    hit_bottom_ = bottom;
  }
  void clear_hits() { hit_top_ = hit_bottom_ = false; }

  // Highlight of the current cell when stable.
  void set_hilite(bool on) { hilite_ = on; }

  int row_count() const;                    // data rows in the area
  int row_pos() const { return row_pos_; }  // from 1
  void set_row_pos(int row);
  int col_pos() const { return col_pos_; }  // from 1
  void set_col_pos(int col);
  int left_visible() const { return left_col_; }

  // Screen position of a data row (from 1) and of a visible column's first
  // cell (-1 when not visible).
  int screen_row(int row) const;
  int screen_col(int col) const;
  // The data row (from 1) at a screen row, 0 when none; the visible column
  // at a screen column, 0 when none.
  int row_at(int screen_row) const;
  int column_at(int screen_col) const;
  int heading_rows() const;
  int first_data_row() const;

  // Draws one row again with an override of its colours (cells, current cell).
  void colour_row(ColourPairs pairs);

 private:
  struct Slot {
    int col = 0;    // column index from 1
    int x = 0;      // screen column
    int width = 0;  // cells shown (may be cut at the right edge)
  };
  std::vector<Slot> layout() const;
  void make_visible();
  void draw_frame();
  void draw_row(int row, std::optional<ColourPairs> override_pairs = std::nullopt);
  // Back to the current row after `moved` rows: by `back` when given.
  void skip_back(long moved, const std::function<void()>& back);
  void draw_cells(int row, bool has_record, std::optional<ColourPairs> override_pairs);
  void anchor();
  void invalidate_row(int row);
  void scroll_rows(int lines);
  platform::console::Attr pair_attr(int n) const;
  int column_width(int col) const;
  int footing_rows() const;
  bool has_foot_sep() const { return !foot_sep_.empty(); }
  bool has_head_sep() const { return !head_sep_.empty(); }

  platform::console::Rect area_;
  BrowseSource source_;
  std::string colours_ = "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG";
  std::string head_sep_, col_sep_, foot_sep_;
  std::vector<BrowseColumn> columns_;
  int freeze_ = 0;
  int row_pos_ = 1;
  int col_pos_ = 1;
  int left_col_ = 1;  // first unfrozen column shown
  bool frame_valid_ = false;
  bool anchored_ = false;
  std::vector<bool> valid_;  // per data row
  bool stable_ = false;
  bool hit_top_ = false, hit_bottom_ = false;
  bool hilite_ = true;
};

}  // namespace lib::tb

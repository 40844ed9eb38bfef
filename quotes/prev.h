// The dental-chart editor of a quote: 17 columns (teeth 8..1, 1..8 and the
// general items of EXTRAD) by 16 treatment lines, one item of CDAT per cell
// shown by its tariff code in the colour of its state, and the form that
// enters, prices and follows one item.
//
// Chart slot (CDAT->IDX, 1 to 272) = 16 x (column - 1) + row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/win/win.h"
#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/core/value.h"

// Runs the editor on the current quote (CINT current and selected). The
// quote's record is locked for the whole time (a lock the caller holds
// stays held); when another workstation holds it the chart only shows and
// redraws itself every 30 seconds. On return the work area, record, colour
// and screen of entry are back. Always true.
bool PREV();

// Draws the whole chart of the editor's quote: grid, title, legend, patient
// line and every item. While the editor holds the quote (and the user may
// edit), a second item on one slot is reported and moved one slot on.
void DISPALLDATI();

// Moves the current CDAT item, a second one on `slot`, to slot + 1 with its
// annotation padded with "*"; never to 272 or beyond, nor out of the last
// line of a jaw of a tooth column. True when it moved.
bool RIMPIAZZA(long slot);

// Del on a cell: an item to do is deleted at once, any other is refused
// with an alert. True when the cell's choice ends (an item to do, deleted
// or refused by its lock); false when the cell stays chosen.
bool DELDATI(int column, int row);

// Positions CDAT on the item of `slot` of the current quote (CINT's record)
// and answers its tariff code, or three light shades when the slot is empty.
// The caller's work area stays selected.
std::string SEEKDATI(long slot);

// Sets the colour of an item state (upper-cased: "N" to do, "S" suspended,
// "F" finished, anything else plain). With row, column and text the text is
// written there (an empty cell's shades always plain) and the previous
// colour is put back; without them the state colour stays set. Answers the
// colour in force.
std::string STATCOL(const std::string& state, std::optional<int> row = std::nullopt,
                    std::optional<int> col = std::nullopt,
                    std::optional<std::string> text = std::nullopt);

// The cell editor's buffer, element numbers in the comments.
struct ChartItemBuffer {
  std::string code;              // 1 tariff code (3)
  platform::core::Money price;   // 2
  platform::core::Money list;    // 3 list price of the tariff when priced
  std::string ope;               // 4 operator (2)
  platform::core::Date done;     // 5 execution date
  std::string state = "N";       // 6
  std::string note;              // 7 annotation (50)
  long quantity = 1;             // 8
  std::string alt_code;          // 9 (5)
  std::string alt_descr;         // 10 (45)
  platform::core::Money agreed;  // 11 convention price, never stored
  platform::core::Value element(int n) const;
  void set(int n, const platform::core::Value& v);
};

// The form "Dati" on the item of a cell (the editor holds the quote).
// True when nothing was stored (item locked elsewhere, Esc, append
// refused), false when the item was written.
bool EDITDATI(int column, int row);

// The check of field n of the form (0 before the form is read): may change
// the buffer, redraws the form's values, and answers whether the field is
// accepted.
bool VALIDATI(const WinRecord& w, ChartItemBuffer& mv, long slot, int field);

namespace quotes {

// What the chart editor keeps while it is open, for the cell editor.
struct ChartSession {
  long rif = 0;
  long crif = 0;
  long arif = 0;          // the patient's convention, 0 when none
  std::string quote_ope;  // the quote's operator
  bool holds_quote = false;
  ChartItemBuffer mv;
  // The grid and title bar of the last drawing, closed before the next
  // one and when the editor leaves.
  std::vector<WinRecord> drawn;
};
ChartSession& chart_session();

// Screen row and column of a chart cell.
int cell_row(int row);
int cell_col(int column);

}  // namespace quotes

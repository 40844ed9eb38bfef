// Pieces the tariff, operator and convention screens share: their windows,
// the refusal tone, usage tests that leave the other table where it was,
// and the bars and cells of their printouts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/tablescope.h"
#include "lib/db/fields.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/win.h"
#include "platform/core/value.h"
#include "platform/dbf/work_area.h"
#include "print/frame.h"

namespace tariffs {

inline constexpr const char* kFrameColour = "W/GR+,GR+/W,,,B/W";
inline constexpr const char* kBodyColour = "N/W,N/BG";
inline constexpr const char* kBrowseColours = "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG";
inline constexpr const char* kConfirmDelete = "Confermi CANCELLAZIONE";
inline constexpr const char* kInUse = "RECORD IN USO DA ALTRO UTENTE";
inline constexpr const char* kCodeInUse = "Codice utilizzato. Cancellazione impossibile";
inline constexpr const char* kNoRename = "Codice utilizzato. Modifica impossibile";
inline constexpr const char* kNothingToPrint =
    "OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE";

// A table screen's framed window with shadow.
WinRecord open_window(int top, int left, int bottom, int right, const std::string& title,
                      bool two_line_footer = false);

// "No"/"Si" question; true on "Si".
bool confirm(const std::string& question);

// Fields of the current record, REPLACE and COMMIT with the error handler.
using db::commit;
using db::field;
using db::store;
using db::text;

// `code` padded or cut to `width`, as an index key of a text field.
std::string padded(std::string_view code, std::size_t width);
// Whether a record of the table open under `alias` carries exactly `key`
// (a prefix of the order's key) in `order`. The table's record, order and
// end-of-file position are as they were afterwards; no lock is taken.
bool key_in_use(std::string_view alias, int order, const std::string& key);
// The number of records of `alias` found by the same seek whose text field
// `field_name` then holds `key` (0 or 1 without a field), counted the same way.
int key_count(std::string_view alias, int order, const std::string& key,
              std::string_view field_name);

// Where a browse left its table, so Esc can put it back.
struct Position {
  std::uint32_t recno = 0;
  bool eof = true;
};
Position position(platform::dbf::WorkArea& a);
void restore(platform::dbf::WorkArea& a, const Position& p);
using ::KeptPlace;

// A table screen that is also a pick list.
struct TableScreen {
  const char* alias = "";
  int top = 0, left = 0, bottom = 0, right = 0;
  std::string title;
  TbColumns columns{};
  TbKeyMethods methods{};
  bool editable = true;  // narrowed further by the edit right
};
// Browses the table in order 1 from its current record (the first when it
// stands past the last). F10 on a record leaves it current and answers
// true; Esc, or F10 on the empty row, puts back the record current at entry
// and answers false. The order is given back; the caller's work area stays
// selected.
bool run_screen(const TableScreen& s);

// The add key: the tone without the edit right; after "Si" to `question`,
// `add` runs in the browse's work area. Repaints all rows.
std::optional<bool> append_row(TBrowse& b, const std::string& question,
                               const std::function<bool()>& add);
// A deletion: the tone without the edit right; then, on the row's record
// as it now stands under its lock (act_on_row), the question and on "Si"
// `remove` in the browse's work area. True when `remove` answered true.
bool delete_row(TBrowse& b, const std::string& question, const std::function<bool()>& remove);

// Deletes the current record with LOCKBLKREC(1); a refused lock adds
// "RECORD IN USO DA ALTRO UTENTE" when `tell` is set. True when deleted.
bool delete_current(bool tell);

// --- Printouts.

// A line of `width` made of `fill` with `left` at 1, `mid` at each of the
// positions (from 1) and `right` at `width`.
std::string bar_line(int width, const std::vector<int>& bars, char left, char mid, char right,
                     char fill = '\xC4');
// The frame lines of a report of `width` with bars at the positions.
std::string top_line(int width);
std::string heading_line(int width, const std::vector<int>& bars);  // "├┬┤"
std::string cross_line(int width, const std::vector<int>& bars);    // "├┼┤"
std::string footer_line(int width, const std::vector<int>& bars);   // "└┴┘"
// A body line: blanks with the bars at 1, the positions and `width`.
std::string blank_line(int width, const std::vector<int>& bars);
// `value` from column `column` (from 1), cut or padded to `width`, without
// control bytes.
std::string put(std::string line, int column, std::string_view value, int width);
// An amount as "@EZ 9999,999.99" shows it (blank when zero).
std::string amount(const platform::core::Value& v);

// The progress window of a printout.
WinRecord open_progress(const std::string& title);

// A list printout of a table in order 1, page by page.
struct TablePrint {
  std::string title;     // of the progress window
  std::string commands;  // printer commands before the PCL choice
  std::vector<std::string> header;
  std::string footer;
  std::function<void()> ask{};  // runs after the empty-table check
};
// Prints every record of the browse's table through the print bracket on
// the current device: `each` writes the current record's lines. An empty
// table is only reported; Esc stops after the current record. The table's
// record and order are put back. Repaints all rows.
std::optional<bool> print_table(TBrowse& b, const TablePrint& p,
                                const std::function<void(print::PageFrame&)>& each);

// The printer set-up of the table printouts: `commands` and the PCL choice
// of the PC-8 symbol set and the line-printer typeface. The undo list.
std::string printer_setup(const std::string& commands);

}  // namespace tariffs

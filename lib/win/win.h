// Framed text windows on the cell grid.
//
// A window is a plain record held by its caller: WINOPEN saves the cells under
// it and draws it, WINCLOSE puts them back. There is no window manager, so
// windows must be closed in the reverse order of their opening; a record that
// was already closed (or a copy of it) restores nothing when closed again.
// None of these functions touches tables or raises an error to its caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/console/screen.h"
#include "platform/core/value.h"

// The window record (WSAVE). Callers that address elements by number find the
// number beside each member.
struct WinRecord {
  int top = 0;                                 // 1
  int left = 0;                                // 2
  int bottom = 0;                              // 3
  int right = 0;                               // 4
  platform::console::SavedRect screen;         // 5 cells under the rectangle
  std::string frame_colour;                    // 6 may be empty
  std::string body_colour;                     // 7
  std::string box;                             // 8 eight characters, empty: no frame
  int page_count = 0;                          // 9 WINPUSH paging
  std::string title;                           // 10
  std::string footer;                          // 11
  bool shadow = false;                         // 12
  int shadow_attr = 8;                         // 13 cell attribute byte
  platform::console::SavedRect shadow_bottom;  // 14 cells under the bottom strip
  platform::console::SavedRect shadow_right;   // 15 cells under the right strip
  bool two_line_footer = false;                // 16
  int footer_lines = 1;                        // 17 fixed at opening
  std::uint64_t serial = 0;  // identifies the opening, so a second close is a no-op
};

// Everything WINOPEN takes besides the corners. An empty colour counts as not
// given; box nullopt is the single-line box, "" a window without frame.
struct WinOptions {
  std::string title{};
  std::string footer{};
  std::string frame_colour{};
  std::string body_colour{};
  std::optional<std::string> box{};
  bool shadow = false;
  std::optional<int> shadow_attr{};
  bool two_line_footer = false;
};

// The single-line box of the console layer, under the name windows use.
inline constexpr std::string_view kBoxSingleLine = platform::console::kBoxSingle;

// Opens a window: saves the rectangle, paints it (ninth box character as fill),
// draws frame, title, footer and shadow. Colour and cursor are given back.
WinRecord WINOPEN(int top, int left, int bottom, int right, const WinOptions& options = {});
// Puts back what the record covers (shadow strips first); nothing when it was
// already closed.
void WINCLOSE(const WinRecord& record);
// A saved-area record of a rectangle, to be closed with WINCLOSE.
WinRecord WINSAVE(int top, int left, int bottom, int right);

// Writes a value (VAR2STR) at window row/column (1, 1 = first interior cell),
// cut before the right border; a negative column first blanks the row from
// |column| to the border. Colour default: the body colour.
void WINSAY(const WinRecord& w, int row, int col, const platform::core::Value& value,
            const std::string& colour = "");
// Log output: scrolls the usable area by `lines` and writes the text on its
// last row (first row when lines <= 0). With `pause`, every usable rows - 2
// lines it shows "Premi un Tasto" in the footer and waits for a key.
void WINPUSH(WinRecord& w, const std::string& text, int lines = 1, bool pause = false,
             const std::string& colour = "");
// Scrolls the usable area (0 blanks it) in the body colour; true.
bool WINSCROLL(const WinRecord& w, int lines = 1);
// Blanks the usable area; returns the record.
WinRecord& WINCLEAR(WinRecord& w);
// A line of `ch` across the interior at a window row (colour default: frame).
void WINLINE(const WinRecord& w, int row, const std::string& colour = "", char ch = '\xC4');
// Sets and draws the title (which 0) or footer (which 1); returns the previous
// text, or nothing on a window without frame.
std::optional<std::string> WINTIT(WinRecord& w, int which, const std::string& text,
                                  const std::string& colour = "");
// The word-wrapped border lines of a title or footer: each is `pad` and a
// piece padded to `width` with `pad` (width + 1 characters).
std::vector<std::string> WINTITAR(const std::string& text, int width, char pad = ' ');
// Draws the shadow strips, saving what they cover into the record.
WinRecord& WINSHADOW(WinRecord& w, std::optional<int> attr = std::nullopt);

// Corners, box and footer lines of the record.
int WINTOP(const WinRecord& w);
int WINLEFT(const WinRecord& w);
int WINBOTTOM(const WinRecord& w);
int WINRIGHT(const WinRecord& w);
const std::string& WINBORDO(const WinRecord& w);
int WINLENIST(const WinRecord& w);
// The usable area: interior rows and columns, less the reserved footer lines.
int WINFTOP(const WinRecord& w);
int WINFLEFT(const WinRecord& w);
int WINFBOTTOM(const WinRecord& w);
int WINFRIGHT(const WinRecord& w);
int WINWIDE(const WinRecord& w);

// A centred message window of one text or several lines (each centred), left
// open; a negative top or left means centred on the screen.
using WinText = std::variant<std::string, std::vector<std::string>>;
WinRecord WINDISP(const WinText& text, int top = -1, int left = -1);
// The refusal tone: a key or action that may not act here.
void refuse();
// A tone, then WINDISP; the window stays open.
WinRecord WINDOW(const WinText& text);
// A tone, the message window, a key, and the window closed again.
void FLASH(const WinText& text);

// The large log window (frameless when it fills the screen).
WinRecord WINMONITOR(const std::string& title = "", const std::string& footer = "Attendere",
                     int rows = 43, int cols = 120, const std::string& colour = "N/G,G/N");
// The red, shadowed window a print job or a long scan runs in; `footer`
// usually says how to stop it. The body is red on white for the figures a
// job counts up (kJobBody), or the plain colours (kJobPlainBody) of a window
// that only stands behind the device menu.
inline constexpr const char* kJobBody = "R/W,W/R";
inline constexpr const char* kJobPlainBody = "N/W,N/BG";
WinRecord job_window(int top, int left, int bottom, int right, const std::string& title,
                     const std::string& footer = "", const std::string& body_colour = kJobBody);
// End-of-job pause in the footer, decided by the last key read.
void WINPAUSA(WinRecord& w);
// Footer count-down of `seconds` (0: a WINPAUSA); Enter ends it early.
void WINWAIT(WinRecord& w, int seconds);

// Marks the start of a long job: the key read before it no longer counts as a
// request to stop.
void start_long_job();
// True (after an alert with the message) when the user pressed Esc since the
// job began; a key other than Esc that was waiting is consumed.
bool INTERRUZIONE(const std::string& message = "INTERRUZIONE");

// Title bar on row 0; returns the saved-area record of the row.
WinRecord TITOLO(const std::string& text);
// Warning bar on the last row, until Enter; true.
bool WARNING(const std::string& text);
// Final screen and the end of the program: throws platform::core::ProgramExit.
[[noreturn]] void BY(const std::string& message = "", int exit_code = 0);

// The last row index and the number of columns.
int MYMAXROW();
int MYMAXCOL();

// The text between the first and the last delimiter character ("()" gives
// what stands in parentheses); without delimiters the text itself.
std::string ENCLOSE(const std::string& text, const std::string& delimiters = "");

// The program-wide edit switch, after setting it when a flag is given.
bool EDITABLE(std::optional<bool> flag = std::nullopt);

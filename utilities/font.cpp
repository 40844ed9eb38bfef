/*
 * Builds a table of console settings, shows it in a read-only browse window, and offers a fixed
 * font menu whose choice is only recorded on the console. Each settings row is {value, name, type
 * letters, description}, filled from the console's backend info, its size and its clipboard.
 * ABB_BROWSE opens a window and drives a BrowseObject through callbacks that share one 1-based
 * current row, reading keys until Enter or Esc. GT_DEBUG passes console_settings to ABB_BROWSE,
 * with each column turning one row element into text. FONT runs GT_DEBUG, then the font menu, then
 * stores the answer on the console and announces it.
 */
#include "utilities/font.h"

#include <algorithm>
#include <cmath>

#include "lib/get/winget.h"
#include "lib/str/str.h"
#include "lib/tb/browse_object.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"

using platform::core::Array;

namespace {

// The element order {value, name, type, info} is what GT_DEBUG's column indices and the test's
// value_of depend on.
Value row(Value value, const char* name, const char* type, const char* info) {
  return Array{std::move(value), std::string(name), std::string(type), std::string(info)};
}

// Floor of log2 of the colour count: 256 gives 8 after eight shifts, 16 gives 4, and 24 rounds
// down to 4; a count of 1, 0 or less gives 0.
int colour_bits(int colours) {
  int bits = 0;
  while (colours > 1) {
    colours >>= 1;
    ++bits;
  }
  return bits;
}

// Shared description for the settings a terminal cannot report; those rows carry the empty value.
const char* kNotInTerminal = "Read only; a terminal does not report it (empty)";

}  // namespace

Array console_settings() {
  con::Console& c = con::console();
  const con::BackendInfo i = c.backend().info();
  const int rows = c.rows(), cols = c.cols();
  // Value for rows with nothing to report, shown as empty text.
  const Value none{std::string()};
  // Pixels per cell are derived from the window size: 1056 pixels over 132 columns gives 8. When
  // the backend reports no pixel size the result is 0.
  const int font_w = i.pixel_width > 0 ? i.pixel_width / cols : 0;
  const int font_h = i.pixel_height > 0 ? i.pixel_height / rows : 0;
  // Both clipboard rows read the program's own clipboard; neither pushes it
  // into the keyboard buffer.
  const std::string clip = c.clipboard();
  // The row order is fixed at 41 rows, and the test reads some by index (16 MaxCols, 17 ViewRows,
  // 18 ViewCols, 40 CodePage), so inserting a row shifts those indices.
  return Array{
      row(i.name, "Driver", "S", "Read only; short name of the console driver (tty, headless)"),
      row(i.description, "DriverName", "S", "Read only; descriptive name of the driver and TERM"),
      row(i.connected, "IsConnected", "L", "Read only; whether the terminal is connected"),
      row(false, "IsGraphic", "L", "Read only; a character terminal has no pixel graphics"),
      row(true, "IsFullScreen", "L", "Read only; full-screen cursor addressing is supported"),
      row(i.mouse, "MouseEnabled", "L", "Read only; mouse reports are switched on"),
      row(i.pixel_width, "WindowWidth", "N", "Read only; pixels when the terminal says, else 0"),
      row(i.pixel_height, "WindowHeight", "N", "Read only; pixels when the terminal says, else 0"),
      row(Array{i.pixel_height, i.pixel_width}, "WindowSize", "A",
          "Read only; {height, width} in pixels, 0 when unknown"),
      row(colour_bits(i.colours), "WindowDepth", "N", "Read only; bits of the terminal's colours"),
      row(none, "DesktopWidth", "N", kNotInTerminal),
      row(none, "DesktopHeight", "N", kNotInTerminal),
      row(none, "DesktopDepth", "N", kNotInTerminal),
      row(none, "DesktopRows", "N", kNotInTerminal),
      row(none, "DesktopCols", "N", kNotInTerminal),
      row(rows, "MaxRows", "N", "Read only; the terminal's rows, the most that can be seen"),
      row(cols, "MaxCols", "N", "Read only; the terminal's columns, the most that can be seen"),
      row(rows, "ViewRows", "N", "Read only; rows of the screen in use"),
      row(cols, "ViewCols", "N", "Read only; columns of the screen in use"),
      row(none, "ResizeMode", "N", "Read only; the screen follows the terminal's size (empty)"),
      row(none, "WindowPos", "N/A", kNotInTerminal),
      row(none, "WindowRowCol", "N/A", kNotInTerminal),
      row(true, "Resizable", "L", "Read only; the terminal may be resized, the screen follows"),
      row(false, "Closable", "L", "Read only; closing the terminal ends the program in order"),
      row(none, "Palette", "N/A", "Read only; the terminal's own palette is not readable (empty)"),
      row(none, "FullDisplay", "L", kNotInTerminal),
      row(none, "Maximized", "L", kNotInTerminal),
      row(true, "SaveScreenPairs", "L", "Read only; saved screens keep character and attribute"),
      row(none, "CursorBlinkRate", "N", "Read only; the terminal sets the blink rate (empty)"),
      row(none, "Title", "S", "Read only; the program sets no terminal title (empty)"),
      row(i.utf8, "Unicode", "L", "Read only; output is sent as UTF-8"),
      row(font_h, "FontHeight", "N", "Read only; pixels per row when known, else 0"),
      row(font_w, "FontWidth", "N", "Read only; pixels per column when known, else 0"),
      row(none, "FontWeight", "N", "Read only; the terminal chooses its font (empty)"),
      row(none, "FontQuality", "N", "Read only; the terminal chooses its font (empty)"),
      row(none, "FontName", "S", "Read only; the terminal chooses its font (empty)"),
      row(c.font_selection(), "FontSel", "S", "Read and set; recorded for the run only"),
      row(clip, "Clipboard", "S", "Read and set; the program's own clipboard"),
      row(clip, "PasteBuffer", "S", "Read only; the clipboard, never typed into the keyboard"),
      row(false, "MarkMode", "L/S", "Read only; no selection of screen text is offered"),
      row(437, "CodePage", "N", "Read only; all text inside is code page 437"),
  };
}

// The window's inner frame is the browse area. The current row, counted from 1, is the only
// cursor: the skip callbacks move it and the column getters read it. The cursor shape and the
// window are restored before returning.
int ABB_BROWSE(int top, int left, int bottom, int right, const Array& list,
               const std::vector<std::string>& headings, const std::vector<RowAction>& actions,
               const std::vector<int>& widths, bool shadow) {
  ROUTINE("ABB_BROWSE");
  con::Console& c = con::console();
  WinRecord w = WINOPEN(top, left, bottom, right,
                        {.title = "",
                         .footer = "Enter=Seleziona",
                         .frame_colour = "N/G,G/N",
                         .body_colour = "G/N,N/G",
                         .box = std::string(platform::console::kBoxSingle),
                         .shadow = shadow,
                         .shadow_attr = 8});
  // An empty list still counts as one row so that std::clamp gets a valid range; its columns then
  // show empty text.
  const long last = std::max<long>(1, static_cast<long>(list.size()));
  long current = 1;
  // The callbacks go to the top, go to the bottom, and skip n rows. A skip clamps and reports how
  // far it really moved: from row 2 of 3, a skip of +5 lands on 3 and returns 1.
  lib::tb::BrowseObject o({WINFTOP(w), WINFLEFT(w), WINFBOTTOM(w), WINFRIGHT(w)},
                          {[&] { current = 1; }, [&] { current = last; },
                           [&](long n) -> long {
                             const long to = std::clamp(current + n, 1L, last);
                             const long moved = to - current;
                             current = to;
                             return moved;
                           }});
  o.set_colours("G/N,N/G");
  o.set_separators(".", " ", " ");
  for (std::size_t i = 0; i < actions.size(); ++i) {
    lib::tb::BrowseColumn col;
    // The number of actions sets the number of columns; missing headings become empty and missing
    // widths become 0.
    col.heading = i < headings.size() ? headings[i] : std::string();
    col.width = i < widths.size() ? widths[i] : 0;
    // The getter keeps its own copy of the action but holds list and current by reference, which
    // is valid only while this call runs.
    const RowAction action = actions[i];
    col.value = [&list, &current, action] {
      const auto at = static_cast<std::size_t>(current - 1);
      // Guards the empty list, where current is 1 but there is no element 0.
      return at < list.size() ? action(list[at]) : Value(std::string());
    };
    o.add_column(std::move(col));
  }
  // Hides the cursor during the browse and keeps the previous shape so it can be put back after
  // the loop.
  const con::CursorShape shape = c.set_cursor_shape(con::CursorShape::kHidden);
  int answer = 0;
  for (;;) {
    // Redraws every pass, so the columns re-read current after each move.
    o.refresh_all();
    o.force_stable();
    const int k = c.read_key();
    if (k == key::Esc) break;
    // Enter answers the current row counted from 1; Esc leaves the answer at 0.
    if (k == key::Enter) {
      answer = static_cast<int>(current);
      break;
    }
    o.move_by_key(k);
    o.clear_hits();
  }
  c.set_cursor_shape(shape);
  WINCLOSE(w);
  return answer;
}

bool GT_DEBUG() {
  ROUTINE("GT_DEBUG");
  const Array rows = console_settings();
  ALERT("gt_debug");
  // Each column shows one element of the row through VAR2STR.
  auto element = [](std::size_t n) {
    // Column n shows element n, and the call passes 1, 2, 0, 3: name, type, value, description at
    // widths 25, 4, 10, 30. The browse answer is ignored, so the result is always true.
    return [n](const Value& r) { return Value(VAR2STR(r.as_array()[n])); };
  };
  ABB_BROWSE(1, 1, 24, 79, rows, {"setting", "type", "val", "info"},
             {element(1), element(2), element(0), element(3)}, {25, 4, 10, 30}, false);
  return true;
}

Value XFONTSEL() {
  ROUTINE("XFONTSEL");
  std::vector<MenuChoice> choices;
  // Each entry's value is its own name, so the menu answers the chosen font's text.
  for (const char* name : {"Lucida Console", "Impact Normale", "Terminal", "Yu Ghotics", "Arial"})
    choices.push_back({name, Value(std::string(name))});
  return WIN_MENU(choices, "SELEZIONE FONT", 1);
}

void FONT() {
  ROUTINE("FONT");
  GT_DEBUG();
  // After Esc the answer is 0, which is stored as its text form.
  const Value answer = XFONTSEL();
  // Recorded only: a terminal keeps the font and size of its own settings.
  con::console().set_font_selection(VAR2STR(answer));
  ALERT("Selezionato:" + VAR2STR(answer));
}

bool UTOA() {
  ROUTINE("UTOA");
  ALERT("utoa: da scrivere!");
  return true;
}

bool UFROMA() {
  ROUTINE("UFROMA");
  ALERT("ufroma: da scrivere!");
  return true;
}

/*
 * Draws a centred modal box of message lines and buttons on the console and returns the 1-based
 * number of the chosen button, or 0 on Esc. The ALERT overloads and ALERTX turn their values into
 * lines and a non-empty button list, pick the colours, and hand both to alert_box. alert_box wraps
 * and clips the lines to the screen, saves the cells under the box, draws it, runs the key loop
 * and puts those cells back before returning. CONFERMA maps the three answers of an ALERT onto
 * letters.
 */
#include "lib/win/alert.h"

#include <algorithm>
#include <cctype>

#include "lib/color/color.h"
#include "lib/str/str.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/guards.h"
#include "platform/core/callstack.h"

namespace con = platform::console;

namespace {

// Always returns at least one piece and drops each separator: an empty text gives one empty line,
// and a trailing separator gives a trailing empty line, so "a;" gives "a" and "".
std::vector<std::string> split_lines(const std::string& text, char sep) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    lines.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return lines;
    start = at + 1;
  }
}

// True for the empty string and for strings of spaces only; tabs and other whitespace count as
// text.
bool blank(const std::string& s) {
  return s.find_first_not_of(' ') == std::string::npos;
}

// Breaks a line at its last blank within the width, or cuts it there.
void wrap_into(std::vector<std::string>& out, std::string line, std::size_t width) {
  // Needs a width of at least 1, because with 0 no step shortens the line and the loop never ends.
  // With width 10, "parola parola parola" finds the blank at 6 and pushes "parola", leaving
  // "parola parola"; the same happens again, and the last "parola" fits and is pushed after the
  // loop.
  while (line.size() > width) {
    std::size_t at = line.rfind(' ', width);
    // With no blank, or only a leading one, there is no break point, so the line is cut hard at
    // the width.
    if (at == std::string::npos || at == 0) {
      out.push_back(line.substr(0, width));
      line.erase(0, width);
    } else {
      out.push_back(line.substr(0, at));
      line.erase(0, at + 1);
    }
  }
  out.push_back(line);
}

// Only codes below 128 go through toupper; codes from 128 up are compared unchanged.
int upper(int c) {
  return c < 128 ? std::toupper(c) : c;
}

struct Colours {
  std::string box, high;
};

// An empty colour means the default pair. Otherwise the highlight is whatever MYCOLORHIGH derives
// from the given colour, and the tests expect "W/B+, B+/W" to highlight in the box colour itself.
Colours alert_colours(const std::string& colour) {
  if (colour.empty()) return {"W+/R", "W+/B"};
  return {colour, MYCOLORHIGH(colour)};
}

}  // namespace

int alert_box(std::vector<std::string> message, const std::vector<std::string>& given,
              const std::string& box_colour, const std::string& high_colour, double delay) {
  namespace key = con::key;
  con::Console& c = con::console();
  const std::vector<std::string> ok{"Ok"};
  // The fallback keeps the button list non-empty, which the modulo steps in the key loop rely on.
  const std::vector<std::string>& buttons = given.empty() ? ok : given;
  // Four columns go to the two borders and the blank inside each. Clamping to 1 keeps wrap_into
  // from looping forever on a tiny screen.
  const int max_width = std::max(1, c.cols() - 4);

  int buttons_width = 0;
  // Each button takes its text plus four columns: a blank, a space, the text, a space and a blank.
  // "No", "Si" and "Esc" therefore need 6 + 6 + 7 = 19.
  for (const std::string& b : buttons) buttons_width += static_cast<int>(b.size()) + 4;
  std::vector<std::string> lines;
  for (std::string& l : message)
    wrap_into(lines, std::move(l), static_cast<std::size_t>(max_width));
  // A message taller than the screen keeps its first lines and says that more
  // followed, so that the box and its buttons stay on the screen.
  const int max_lines = std::max(1, c.rows() - 4);
  if (static_cast<int>(lines.size()) > max_lines) {
    lines.resize(static_cast<std::size_t>(max_lines));
    lines.back() = "...";
  }
  int width = buttons_width;
  for (const std::string& l : lines) width = std::max(width, static_cast<int>(l.size()));
  // The width covers the widest line and the button row, capped at the screen.
  width = std::min(width, max_width);

  const int n = static_cast<int>(lines.size());
  // The box is n + 4 rows (border, lines, blank, buttons, border) by width + 4 columns. Two lines
  // of width 10 on 25 by 80 give top (25 - 4 - 2) / 2 = 9 and left (80 - 4 - 10) / 2 = 33.
  const int top = (c.rows() - 4 - n) / 2;
  const int left = (c.cols() - 4 - width) / 2;
  const con::Rect box{top, left, top + n + 3, left + width + 3};
  // The cells under the box are saved before any drawing and restored after the loop, whichever
  // way it ends.
  const con::SavedRect under = c.save(box);

  const con::Attr box_attr = c.attr_of(box_colour);
  const con::Attr high_attr = c.attr_of(high_colour);
  c.fill(box, ' ', box_attr);
  c.box(box, platform::console::kBoxSingle, box_attr);
  for (int i = 0; i < n; ++i) {
    const std::string& l = lines[static_cast<std::size_t>(i)];
    const int len = std::min(static_cast<int>(l.size()), width);
    // Each line is centred in the text area, which starts two columns in from the left border.
    c.write(top + 1 + i, left + 2 + (width - len) / 2, l.substr(0, static_cast<std::size_t>(len)),
            box_attr);
  }

  // Each button is " text " with a blank column on either side.
  const int buttons_row = top + n + 2;
  std::vector<int> starts;
  // The button group is centred in the text area, and starts holds each button's leading-space
  // column, one past its blank. For "Domanda" with three buttons the left is 28, so starts are 31,
  // 37 and 43.
  int col = left + 2 + std::max(0, (width - buttons_width) / 2);
  for (const std::string& b : buttons) {
    starts.push_back(col + 1);
    col += static_cast<int>(b.size()) + 4;
  }
  const int count = static_cast<int>(buttons.size());
  const auto draw_buttons = [&](int highlighted) {
    for (int i = 0; i < count; ++i) {
      const auto u = static_cast<std::size_t>(i);
      c.write(buttons_row, starts[u], " " + buttons[u] + " ",
              i == highlighted ? high_attr : box_attr);
    }
  };

  int current = 0;
  int result = 0;
  bool timed = delay > 0;
  for (;;) {
    draw_buttons(current);
    // Untimed boxes pass a zero timeout, and key::None then only loops again. In timed mode
    // key::None chooses the highlighted button.
    const int k = c.read_key(timed ? delay : 0);
    if (k == key::None) {
      if (timed) {
        result = current + 1;
        break;
      }
      continue;
    }
    if (k == key::Esc) break;
    if (k == key::Enter || k == ' ') {
      result = current + 1;
      break;
    }
    // Moving the highlight ends the timed mode, so a moved choice waits for a key. Steps wrap:
    // from the first of three buttons, Left gives (0 + 3 - 1) % 3 = 2.
    if (k == key::Left || k == key::ShiftTab) {
      current = (current + count - 1) % count;
      timed = false;
      continue;
    }
    if (k == key::Right || k == key::Tab) {
      current = (current + 1) % count;
      timed = false;
      continue;
    }
    if (k == key::LeftDown) {
      const int r = c.mouse_row(), mc = c.mouse_col();
      // A click counts only on the button row, from the leading space to the trailing one. With
      // starts 31, 37 and 43, column 38 lies in 37 to 40 and chooses button 2; a click elsewhere
      // keeps the box open.
      for (int i = 0; i < count && result == 0; ++i) {
        const int s = starts[static_cast<std::size_t>(i)];
        if (r == buttons_row && mc >= s &&
            mc < s + static_cast<int>(buttons[static_cast<std::size_t>(i)].size()) + 2) {
          result = i + 1;
        }
      }
      if (result != 0) break;
      continue;
    }
    // Printable single-byte keys choose the first button whose first letter matches, ignoring
    // case. A key that matches nothing is ignored.
    if (k > ' ' && k <= 255) {
      for (int i = 0; i < count && result == 0; ++i) {
        const std::string& b = buttons[static_cast<std::size_t>(i)];
        if (!b.empty() && upper(static_cast<unsigned char>(b[0])) == upper(k)) result = i + 1;
      }
      if (result != 0) break;
    }
  }
  c.restore(under);
  return result;
}

int ALERT(const platform::core::Value& message, const std::vector<std::string>& buttons,
          const std::string& colour) {
  ROUTINE("ALERT");
  // The guard is made before any return, so the cursor hidden next is given back on every path,
  // the non-text one included, as the tests check.
  con::CursorGuard keep_cursor(con::CursorGuard::Keep::position_and_shape);
  con::console().set_cursor_shape(con::CursorShape::kHidden);
  if (!message.is_text()) return 0;
  std::vector<std::string> shown;
  // Buttons of spaces only are dropped here, while ALERTX drops only empty ones.
  for (const std::string& b : buttons) {
    if (!blank(b)) shown.push_back(b);
  }
  if (shown.empty()) shown.push_back("Ok");
  const Colours colours = alert_colours(colour);
  return alert_box(split_lines(message.as_text(), ';'), shown, colours.box, colours.high);
}

int ALERT(const std::string& message, const std::vector<std::string>& buttons,
          const std::string& colour) {
  ROUTINE("ALERT");
  // The text becomes a Value so that every overload runs through the same path.
  return ALERT(platform::core::Value(message), buttons, colour);
}

int ALERT(const char* message, const std::vector<std::string>& buttons, const std::string& colour) {
  ROUTINE("ALERT");
  return ALERT(platform::core::Value(message), buttons, colour);
}

std::optional<int> ALERTX(const platform::core::Value& value,
                          const std::vector<std::string>& buttons, const std::string& colour,
                          double delay) {
  ROUTINE("ALERTX");
  // Only a call with every argument at its default returns nothing; a nil value with buttons, a
  // colour or a delay still shows a box.
  if (value.is_nil() && buttons.empty() && colour.empty() && delay == 0) return std::nullopt;
  std::string text;
  // A list gives one line per element. Text breaks at ';' as in ALERT, and also at any line end it
  // already holds, since the split is on line ends. Any other value shows as VAR2STR renders it.
  if (value.is_array()) {
    for (const platform::core::Value& v : value.as_array()) text += VAR2STR(v) + "\n";
  } else if (value.is_text()) {
    text = value.as_text();
    std::replace(text.begin(), text.end(), ';', '\n');
  } else {
    text = VAR2STR(value);
  }
  std::vector<std::string> shown;
  for (const std::string& b : buttons) {
    if (!b.empty()) shown.push_back(b);
  }
  if (shown.empty()) shown.push_back("Ok");
  const Colours colours = alert_colours(colour);
  // An empty list gives empty text, which splits into a single empty line that is not popped, so
  // the box still shows one line.
  std::vector<std::string> lines = split_lines(text, '\n');
  // A list ends every element with a line end; the last one opens no line.
  if (value.is_array() && lines.size() > 1) lines.pop_back();
  return alert_box(std::move(lines), shown, colours.box, colours.high, delay);
}

std::string CONFERMA(const platform::core::Value&, const std::string& text) {
  ROUTINE("CONFERMA");
  // Answers follow the button order: 1 is "No", 2 is "Si", and both 3 and Esc's 0 give "ESC".
  switch (ALERT("Comfermi " + text.substr(0, 60), {"No", "Si", "Esc"})) {
    case 1:
      return "N";
    case 2:
      return "S";
    default:
      return "ESC";
  }
}

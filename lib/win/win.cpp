/*
 * Draws and removes framed windows on the console grid. WINOPEN saves the covered cells into a
 * WinRecord, paints body, frame, title, footer and shadow, and registers a serial. WINCLOSE checks
 * that serial, so windows close last-opened first and only once. WINTITAR wraps titles and footers
 * and WINTIT writes them on the border rows, while WINPUSH and WINSCROLL treat the interior above
 * the footer lines as a scrolling log. Message windows, footer pauses, count-downs, the Esc test
 * of long jobs, the title and warning bars and the final screen build on these.
 */
#include "lib/win/win.h"

#include <algorithm>
#include <cassert>

#include <fmt/format.h>

#include "lib/color/color.h"
#include "lib/str/str.h"
#include "lib/win/alert.h"
#include "platform/console/console.h"
#include "platform/console/guards.h"
#include "platform/core/callstack.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/core/program_exit.h"

namespace con = platform::console;

namespace {

con::Console& cons() {
  return con::console();
}

con::Attr attr_of(const std::string& colour) {
  return cons().attr_of(colour);
}

// The colour frames and titles use: the frame colour, or the colour in force
// when the window has none.
con::Attr frame_attr(const WinRecord& w, const std::string& colour) {
  // A colour given to the call wins, then the window's frame colour, then the console's standard
  // attribute. A window opened with only a body colour keeps an empty frame colour and ends up
  // here.
  if (!colour.empty()) return attr_of(colour);
  if (!w.frame_colour.empty()) return attr_of(w.frame_colour);
  return cons().standard();
}

con::Attr body_attr(const WinRecord& w, const std::string& colour) {
  return attr_of(colour.empty() ? w.body_colour : colour);
}

// Serials of the records still open, oldest first. Closing looks a record up
// here, so closing it twice (or closing a copy) puts nothing back.
std::vector<std::uint64_t>& open_serials() {
  static std::vector<std::uint64_t> serials;
  return serials;
}

std::uint64_t register_open() {
  // Serials start at 1, so a default record with serial 0 is never registered and WINCLOSE ignores
  // it.
  static std::uint64_t next = 0;
  open_serials().push_back(++next);
  return next;
}

std::string cut(const std::string& s, int n) {
  // A zero or negative length gives an empty string; a length past the end keeps the whole string.
  return n <= 0 ? std::string() : s.substr(0, static_cast<std::size_t>(n));
}

std::string centred(const std::string& s, int width) {
  // Odd padding puts the extra space on the right: "AB" in width 5 gets one space before and two
  // after.
  const int pad = std::max(0, width - static_cast<int>(s.size()));
  return std::string(static_cast<std::size_t>(pad / 2), ' ') + s +
         std::string(static_cast<std::size_t>(pad - pad / 2), ' ');
}

bool g_editable = true;

}  // namespace

std::vector<std::string> WINTITAR(const std::string& text, int width, char pad) {
  ROUTINE("WINTITAR");
  // Width is at least 1, and each line has width + 1 characters: the leading pad, then the piece
  // padded or cut to fill the rest.
  width = std::max(width, 1);
  const auto line = [&](const std::string& piece) {
    std::string l(1, pad);
    l += piece;
    if (static_cast<int>(l.size()) < width + 1)
      l.append(static_cast<std::size_t>(width + 1) - l.size(), pad);
    return cut(l, width + 1);
  };
  // STRBRK with text and width gives the first piece, and each call without arguments gives the
  // next. The first blank piece ends the list, so the result always has at least one line, even
  // for empty text.
  std::vector<std::string> lines{line(STRBRK(text, width))};
  for (;;) {
    const std::string piece = STRBRK();
    if (piece.find_first_not_of(' ') == std::string::npos) break;
    lines.push_back(line(piece));
  }
  return lines;
}

WinRecord WINOPEN(int top, int left, int bottom, int right, const WinOptions& o) {
  ROUTINE("WINOPEN");
  con::ColourGuard keep_colour;
  con::CursorGuard keep_cursor;

  WinRecord w;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  w.frame_colour = o.frame_colour;
  w.body_colour = o.body_colour;
  // With neither colour given, the body takes the colour in force and the frame its inverse. With
  // only a frame colour, the body is its inverse. With only a body colour, the frame colour stays
  // empty.
  if (w.frame_colour.empty() && w.body_colour.empty()) {
    w.body_colour = cons().color();
    w.frame_colour = GETINVERSO(w.body_colour);
  } else if (w.body_colour.empty()) {
    w.body_colour = GETINVERSO(w.frame_colour);
  }
  std::string box = o.box.value_or(std::string(platform::console::kBoxSingle));
  unsigned char fill = ' ';
  // A ninth box character other than a space or '\xDB' becomes the fill of the interior; the
  // record keeps only the first eight.
  if (box.size() >= 9 && box[8] != ' ' && box[8] != '\xDB')
    fill = static_cast<unsigned char>(box[8]);
  w.box = cut(box, 8);

  const int width = right - left - 2;
  // The footer takes two lines when asked, or when it is longer than right - left - 2. A window
  // from column 10 to 70 fits 58 characters on one line.
  w.two_line_footer = o.two_line_footer || static_cast<int>(o.footer.size()) > width;
  w.footer_lines = std::max<int>(1, static_cast<int>(WINTITAR(o.footer, width).size()));
  // A short footer that was asked to take two lines still reserves two rows of the usable area.
  if (w.footer_lines == 1 && w.two_line_footer) w.footer_lines = 2;
  w.shadow = o.shadow;
  w.shadow_attr = o.shadow_attr.value_or(8);

  const con::Rect rect{top, left, bottom, right};
  // The cells are saved before anything is drawn, so WINCLOSE gives back the screen as it was
  // before the opening.
  w.screen = cons().save(rect);
  w.serial = register_open();

  cons().set_color(w.body_colour);
  cons().fill(rect, fill, cons().standard());
  // Title and footer are drawn only on a framed window; WINTIT also does nothing on a window
  // without box.
  if (!w.box.empty()) {
    cons().box(rect, w.box, frame_attr(w, ""));
    WINTIT(w, 0, o.title);
    WINTIT(w, 1, o.footer);
  }
  if (w.shadow) WINSHADOW(w, w.shadow_attr);
  return w;
}

WinRecord WINSAVE(int top, int left, int bottom, int right) {
  ROUTINE("WINSAVE");
  WinRecord w;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  w.screen = cons().save({top, left, bottom, right});
  w.footer_lines = 0;
  w.shadow_attr = 0;
  w.serial = register_open();
  return w;
}

void WINCLOSE(const WinRecord& w) {
  ROUTINE("WINCLOSE");
  auto& open = open_serials();
  const auto it = std::find(open.begin(), open.end(), w.serial);
  if (w.serial == 0 || it == open.end()) return;
  // Closing out of order stops a build with assertions on; otherwise the record is still removed
  // and its cells restored.
  assert(it + 1 == open.end() && "windows must close in the reverse order of opening");
  open.erase(it);
  // Right strip first: it was saved over the bottom strip's shaded corner.
  if (!w.shadow_right.empty()) cons().restore(w.shadow_right);
  if (!w.shadow_bottom.empty()) cons().restore(w.shadow_bottom);
  if (!w.screen.empty()) cons().restore(w.screen);
}

std::optional<std::string> WINTIT(WinRecord& w, int which, const std::string& text,
                                  const std::string& colour) {
  ROUTINE("WINTIT");
  if (w.box.empty()) return std::nullopt;
  // The new text is stored before drawing, and the old one is returned. That lets a caller put
  // back a footer it borrowed, as WINPUSH, WINPAUSA and WINWAIT do.
  std::string& slot = which == 0 ? w.title : w.footer;
  std::string previous = slot;
  slot = text;
  // Title lines pad with box character 1 and footer lines with character 5, or with a space when
  // the box is shorter.
  const std::size_t pad_at = which == 0 ? 1 : 5;
  const char pad = w.box.size() > pad_at ? w.box[pad_at] : ' ';
  const con::Attr a = frame_attr(w, colour);
  // Each wrapped line has right - left - 1 characters, from just after the left corner to just
  // before the right one.
  const std::vector<std::string> lines = WINTITAR(text, w.right - w.left - 2, pad);
  if (which == 0) {
    // Only the first wrapped line of a title is written.
    cons().write(w.top, w.left + 1, lines.front(), a);
  } else {
    const int n = static_cast<int>(lines.size());
    for (int i = 0; i < n; ++i) {
      cons().write(w.bottom - (n - 1 - i), w.left + 1, lines[static_cast<std::size_t>(i)], a);
    }
  }
  return previous;
}

WinRecord& WINSHADOW(WinRecord& w, std::optional<int> attr) {
  ROUTINE("WINSHADOW");
  const con::Attr shade = con::Attr::from_byte(attr.value_or(8));
  // No shadow is drawn when the strip row would fall below the last row or the strips past the
  // column count.
  if (w.bottom + 1 <= MYMAXROW() && w.right + 2 <= MYMAXCOL()) {
    const con::Rect strip{w.bottom + 1, w.left + 2, w.bottom + 1, w.right + 2};
    w.shadow_bottom = cons().save(strip);
    cons().set_attr(strip, shade);
    // The side strip is two columns wide, from the row below the top down to the strip row. It
    // therefore takes in the bottom strip's last two cells after they were shaded, which is why
    // WINCLOSE restores it first.
    const con::Rect side{w.top + 1, w.right + 1, w.bottom + 1, w.right + 2};
    w.shadow_right = cons().save(side);
    cons().set_attr(side, shade);
  }
  return w;
}

void WINSAY(const WinRecord& w, int row, int col, const platform::core::Value& value,
            const std::string& colour) {
  ROUTINE("WINSAY");
  con::ColourGuard keep_colour;
  // The cursor is hidden while writing; the guard gives back its position and shape.
  con::CursorGuard keep_cursor(con::CursorGuard::Keep::position_and_shape);
  cons().set_cursor_shape(con::CursorShape::kHidden);
  const con::Attr a = body_attr(w, colour);
  const int r = w.top + row;
  // Offsets count from the corners, so row 1, column 1 is the first interior cell; a negative
  // column is used by its size.
  const int c = w.left + std::abs(col);
  if (col < 0) cons().fill({r, c, r, w.right - 1}, ' ', a);
  // The text is cut so that it ends before the right border column.
  cons().write(r, c, cut(VAR2STR(value), w.right - c), a);
}

bool WINSCROLL(const WinRecord& w, int lines) {
  ROUTINE("WINSCROLL");
  cons().scroll({WINFTOP(w), WINFLEFT(w), WINFBOTTOM(w), WINFRIGHT(w)}, lines,
                attr_of(w.body_colour));
  return true;
}

void WINPUSH(WinRecord& w, const std::string& text, int lines, bool pause,
             const std::string& colour) {
  ROUTINE("WINPUSH");
  // Text is cut to the interior width, right - left - 1.
  const std::string line = cut(text, w.right - w.left - 1);
  WINSCROLL(w, lines);
  cons().write(lines > 0 ? WINFBOTTOM(w) : WINFTOP(w), w.left + 1, line, body_attr(w, colour));
  if (!pause) return;
  // A window from row 10 to 20 with one footer line has usable rows 11 to 19, so with pausing it
  // stops after every 7 lines.
  if (++w.page_count >= WINFBOTTOM(w) - WINFTOP(w) - 1) {
    w.page_count = 0;
    const auto previous = WINTIT(w, 1, "Premi un Tasto");
    cons().read_key();
    // On a frameless window no prompt was shown, and putting back the empty text writes nothing
    // either.
    WINTIT(w, 1, previous.value_or(""));
  }
}

WinRecord& WINCLEAR(WinRecord& w) {
  ROUTINE("WINCLEAR");
  // One blank push per usable row scrolls every line out.
  const int rows = WINFBOTTOM(w) - WINFTOP(w) + 1;
  for (int i = 0; i < rows; ++i) WINPUSH(w, "");
  return w;
}

void WINLINE(const WinRecord& w, int row, const std::string& colour, char ch) {
  ROUTINE("WINLINE");
  // WINWIDE characters from left + 1 fill the interior up to the right border.
  cons().write(w.top + row, w.left + 1,
               std::string(static_cast<std::size_t>(std::max(0, WINWIDE(w))), ch),
               frame_attr(w, colour));
}

int WINTOP(const WinRecord& w) {
  ROUTINE("WINTOP");
  return w.top;
}
int WINLEFT(const WinRecord& w) {
  ROUTINE("WINLEFT");
  return w.left;
}
int WINBOTTOM(const WinRecord& w) {
  ROUTINE("WINBOTTOM");
  return w.bottom;
}
int WINRIGHT(const WinRecord& w) {
  ROUTINE("WINRIGHT");
  return w.right;
}
const std::string& WINBORDO(const WinRecord& w) {
  ROUTINE("WINBORDO");
  return w.box;
}
int WINLENIST(const WinRecord& w) {
  ROUTINE("WINLENIST");
  return w.footer_lines;
}
int WINFTOP(const WinRecord& w) {
  ROUTINE("WINFTOP");
  return w.top + 1;
}
int WINFLEFT(const WinRecord& w) {
  ROUTINE("WINFLEFT");
  return w.left + 1;
}
int WINFBOTTOM(const WinRecord& w) {
  ROUTINE("WINFBOTTOM");
  // WINSAVE records reserve no footer line, so their usable bottom is their bottom row.
  return w.bottom - w.footer_lines;
}
int WINFRIGHT(const WinRecord& w) {
  ROUTINE("WINFRIGHT");
  return w.right - 1;
}
int WINWIDE(const WinRecord& w) {
  ROUTINE("WINWIDE");
  return w.right - w.left - 1;
}

WinRecord WINDISP(const WinText& text, int top, int left) {
  ROUTINE("WINDISP");
  const auto* list = std::get_if<std::vector<std::string>>(&text);
  const int rows = list ? static_cast<int>(list->size()) : 1;
  int width = 0;
  if (list) {
    for (const std::string& l : *list) width = std::max(width, static_cast<int>(l.size()));
  } else {
    width = static_cast<int>(std::get<std::string>(text).size());
  }
  // MYMAXROW is the last row index and MYMAXCOL the column count. A 10-character text on 80
  // columns gets left 35 and right 48, with the text at columns 37 to 46.
  if (top < 0) top = (MYMAXROW() - rows) / 2;
  if (left < 0) left = (MYMAXCOL() - width) / 2;
  WinRecord w = WINOPEN(
      top, left, top + rows + 1, left + width + 3,
      {.frame_colour = "GR+/W,W/GR+,,,GR/W", .body_colour = "N/W,N/BG,,,N/W", .shadow = true});
  if (list) {
    for (int i = 0; i < rows; ++i)
      WINSAY(w, i + 1, 2, centred((*list)[static_cast<std::size_t>(i)], width));
  } else {
    WINSAY(w, 1, 2, std::get<std::string>(text));
  }
  return w;
}

void refuse() {
  cons().tone(1400, 1);
}

WinRecord WINDOW(const WinText& text) {
  ROUTINE("WINDOW");
  refuse();
  return WINDISP(text);
}

void FLASH(const WinText& text) {
  ROUTINE("FLASH");
  refuse();
  WinRecord w = WINDISP(text);
  // Any key closes the window.
  WINTIT(w, 1, "■■ Premi un tasto ■■"_cp);
  cons().read_key();
  WINCLOSE(w);
}

WinRecord WINMONITOR(const std::string& title, const std::string& footer, int rows, int cols,
                     const std::string& colour) {
  ROUTINE("WINMONITOR");
  // A colour of up to three characters is taken as one colour and expanded: "G" gives "N/G,G/N".
  const std::string c = colour.size() <= 3 ? "N/" + colour + "," + colour + "/N" : colour;
  // Asking for the full screen in either direction drops the frame. Both sizes are then limited to
  // three less than the screen, and the window opens at row and column 2.
  const bool frameless = cols == MYMAXCOL() || rows == MYMAXROW();
  cols = std::min(cols, MYMAXCOL() - 3);
  rows = std::min(rows, MYMAXROW() - 3);
  WinOptions o{.title = title, .footer = footer, .frame_colour = c};
  if (frameless) o.box = "";
  return WINOPEN(2, 2, 2 + rows, 2 + cols, o);
}

WinRecord job_window(int top, int left, int bottom, int right, const std::string& title,
                     const std::string& footer, const std::string& body_colour) {
  return WINOPEN(top, left, bottom, right,
                 {.title = title,
                  .footer = footer,
                  .frame_colour = "W/R,R/W",
                  .body_colour = body_colour,
                  .shadow = true});
}

void WINPAUSA(WinRecord& w) {
  ROUTINE("WINPAUSA");
  namespace key = con::key;
  const int last = cons().last_key();
  // After Ctrl+W or F10 there is no pause. After Esc the footer shows the interruption and a tone
  // sounds, with a key wait of at most a second. After any other key it waits for Enter.
  if (last == key::CtrlW || last == key::F10) return;
  if (last == key::Esc) {
    const auto previous = WINTIT(w, 1, "■■ INTERRUZIONE ■■"_cp);
    refuse();
    cons().read_key(1);
    WINTIT(w, 1, previous.value_or(""));
    return;
  }
  const auto previous = WINTIT(w, 1, "■■ Premi RETURN/INVIO ■■"_cp);
  while (cons().read_key() != key::Enter) {
  }
  WINTIT(w, 1, previous.value_or(""));
}

void WINWAIT(WinRecord& w, int seconds) {
  ROUTINE("WINWAIT");
  const auto previous = WINTIT(w, 1, fmt::format("Attendi:{:3d}", seconds));
  if (seconds == 0) {
    WINPAUSA(w);
  } else {
    auto& clk = platform::core::clock();
    // A count below zero puts the end in the past and ends the wait at once.
    const std::int64_t end = clk.ticks_ms() + std::int64_t{seconds} * 1000;
    for (;;) {
      const std::int64_t left = end - clk.ticks_ms();
      if (left <= 0) break;
      // The remaining time is rounded up to whole seconds: with 2500 ms left it shows 00:00:03 and
      // waits 500 ms for a key, until the display would read 2.
      const std::int64_t whole = (left + 999) / 1000;
      WINTIT(
          w, 1,
          fmt::format("Attendi:{:02d}:{:02d}:{:02d}  ", whole / 3600, whole / 60 % 60, whole % 60) +
              "■■ Premi RETURN/INVIO ■■"_cp);
      // Sleep on the keyboard until the shown second runs out.
      const std::int64_t until_next = left - (whole - 1) * 1000;
      if (cons().read_key(static_cast<double>(until_next) / 1000.0) == con::key::Enter) break;
    }
  }
  WINTIT(w, 1, previous.value_or(""));
}

namespace {
// Keys read before the current long job began; an Esc among them is not a
// request to stop it. The last key itself stays for the hidden key watch.
std::uint64_t g_keys_before_job = 0;
}  // namespace

void start_long_job() {
  // Storing the key count rather than the key lets INTERRUZIONE tell an Esc read during the job
  // from one read before it.
  g_keys_before_job = cons().keys_read();
}

bool INTERRUZIONE(const std::string& message) {
  ROUTINE("INTERRUZIONE");
  const int k = cons().poll_key();
  // A waiting Esc stops the job. So does an Esc that was the last key read, provided some key was
  // read since start_long_job.
  if (k == con::key::Esc ||
      (cons().last_key() == con::key::Esc && cons().keys_read() > g_keys_before_job)) {
    // An empty message still alerts, with the text INTERRUZIONE.
    ALERT(message.empty() ? std::string("INTERRUZIONE") : message);
    return true;
  }
  return false;
}

WinRecord TITOLO(const std::string& text) {
  ROUTINE("TITOLO");
  con::ColourGuard keep_colour;
  con::CursorGuard keep_cursor;
  // The record covers row 0, so the caller can WINCLOSE it to give the row back.
  WinRecord saved = WINSAVE(0, 0, 0, MYMAXCOL() + 1);
  const std::string t = cut(text, MYMAXCOL());
  // The bar is drawn in the inverse colour; the guards restore colour and cursor on return.
  INVERSO();
  cons().clear({0, 0, 0, MYMAXCOL()});
  cons().write(0, (MYMAXCOL() - static_cast<int>(t.size())) / 2, t, cons().standard());
  return saved;
}

bool WARNING(const std::string& text) {
  ROUTINE("WARNING");
  con::ColourGuard keep_colour;
  con::CursorGuard keep_cursor;
  const int row = MYMAXROW();
  const con::SavedRect saved = cons().save({row, 0, row, MYMAXCOL() - 1});
  INVERSO();
  const con::Attr a = cons().standard();
  cons().write(row, 0, std::string(static_cast<std::size_t>(MYMAXCOL()), ' '), a);
  // The text starts at column 1 and is cut to leave room for the three-cell marker five columns
  // from the right.
  cons().write(row, 1, cut(text, MYMAXCOL() - 6), a);
  cons().write(row, MYMAXCOL() - 5, "\x11\xCD\xBC", a);
  // Only Enter dismisses the bar; other keys are read and dropped.
  while (cons().read_key() != con::key::Enter) {
  }
  cons().restore(saved);
  return true;
}

void BY(const std::string& message, int exit_code) {
  ROUTINE("BY");
  if (!message.empty()) ALERT(message);
  cons().clear_screen();
  const con::Attr a = cons().standard();
  cons().write(0, 0, "Elaborazione terminata", a);
  cons().write(1, 0, "Ricordarsi di effettuare le copie di sicurezza", a);
  cons().write(2, 0, std::string(46, '\xC4'), a);
  cons().set_cursor(3, 0);
  cons().refresh();
  // The program ends by exception, so guards and destructors on the stack run on the way out.
  throw platform::core::ProgramExit{exit_code};
}

int MYMAXROW() {
  ROUTINE("MYMAXROW");
  return cons().max_row();
}
int MYMAXCOL() {
  ROUTINE("MYMAXCOL");
  return cons().cols();
}

std::string ENCLOSE(const std::string& text, const std::string& delimiters) {
  ROUTINE("ENCLOSE");
  if (delimiters.empty()) return text;
  const std::size_t open = text.find(delimiters.front());
  // The closing character is searched after the opening one, or from the start when there is no
  // opening one.
  const std::size_t close = text.find(delimiters.back(), open == std::string::npos ? 0 : open + 1);
  if (close == std::string::npos) return "";
  const std::size_t start = open == std::string::npos ? 0 : open + 1;
  // The result stops at the first closing character after the opening: "f(a(b))" with "()" gives
  // "a(b". Without a closing character it is empty.
  return text.substr(start, close - start);
}

bool EDITABLE(std::optional<bool> flag) {
  ROUTINE("EDITABLE");
  // The switch is one process-wide flag, true until set.
  if (flag) g_editable = *flag;
  return g_editable;
}

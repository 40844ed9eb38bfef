/*
 * Runs the console on a real terminal through ncursesw. The constructor checks that stdin and
 * stdout are a terminal that can address the cursor, installs signal handlers before newterm,
 * starts curses, sets its own raw termios and turns on mouse and bracketed-paste modes. present
 * redraws only the damaged cells, turning code page 437 bytes into wide characters and grid
 * colours into curses pairs made on first use. wait_input polls stdin with a timeout that also
 * covers the key decoder's escape flush, and acts on resize and exit signals between polls. The
 * signal handlers only set flags or restore the terminal through the shared g_ state, which the
 * destructor and run_outside also use.
 */
#include "platform/console/tty/tty_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include "platform/console/key_decoder.h"
#include "platform/console/tty/term_caps.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/core/program_exit.h"

namespace platform::console {
namespace {

// The grid never goes below 25 x 80; a smaller terminal gets a notice in place of the grid.
constexpr int kMinRows = 25;
constexpr int kMinCols = 80;

// Mouse with SGR reports and button-motion, bracketed paste; and their undoing.
constexpr char kEnterModes[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?2004h";
// Leaving also puts back the default cursor shape and attributes, which set_shape and drawing
// change.
constexpr char kLeaveModes[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?2004l\x1b[0 q\x1b[0m";

// State the signal handlers may touch.
volatile std::sig_atomic_t g_exit_signal = 0;
// Set by the SIGWINCH handler and cleared at the start of follow_resize.
volatile std::sig_atomic_t g_resized = 0;
// Nonzero while the terminal is in the program's modes, so that each way of restoring it acts only
// once.
volatile std::sig_atomic_t g_active = 0;
// Saved by the constructor and written back on every way out.
struct termios g_saved_termios;
std::terminate_handler g_previous_terminate = nullptr;

// Retries after partial writes and EINTR, and gives up on any other error; it calls only write(2),
// so the signal handlers can use it.
void write_all(const char* s, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, s, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Async-signal-safe: puts the terminal back as it was at start.
void restore_terminal_raw() {
  // The flag is cleared before writing, so a second fatal signal or the terminate handler will not
  // restore again.
  if (!g_active) return;
  g_active = 0;
  write_all(kLeaveModes, sizeof kLeaveModes - 1);
  // Leave the alternate screen and show the cursor.
  static constexpr char kLeaveScreen[] = "\x1b[?1049l\x1b[?25h";
  write_all(kLeaveScreen, sizeof kLeaveScreen - 1);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_termios);
}

// Only records the signal; wait_input turns it into ProgramExit 128 + sig, so SIGTERM (15) exits
// with 143.
void on_exit_signal(int sig) {
  g_exit_signal = sig;
}
void on_resize(int) {
  g_resized = 1;
}

void on_fatal_signal(int sig) {
  restore_terminal_raw();
  // With the default action back, the raised signal ends the process as it would have without this
  // handler.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// If the previous terminate handler returns, the process still aborts.
void on_terminate() {
  restore_terminal_raw();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

// uninstall_handlers resets every signal in this list to its default.
constexpr int kHandled[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH,
                            SIGSEGV, SIGBUS, SIGFPE, SIGILL,  SIGABRT};

void uninstall_handlers() {
  std::set_terminate(g_previous_terminate);
  for (int sig : kHandled) std::signal(sig, SIG_DFL);
}

// Without SA_RESTART, SIGWINCH interrupts poll with EINTR, so wait_input sees g_resized at once.
void install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait must see the signal
  sigaction(sig, &sa, nullptr);
}

// Colour numbers of the grid (PC order) to curses colours (ANSI order).
constexpr short kAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

struct TtyBackend::Impl {
  TtyOptions options;
  SCREEN* term = nullptr;
  KeyDecoder decoder;
  std::string clipboard;
  int term_rows = 0, term_cols = 0;
  bool too_small = false;
  bool colors16 = false;
  int pairs_made = 0;
  // Curses pair number for each foreground and background; 0 means none made yet.
  short pair_of[16][16] = {};
  // -1 matches no shape, so the next set_shape always sends its sequences.
  int shown_shape = -1;

  explicit Impl(TtyOptions o)
      : options(o), decoder(KeyDecoder::Options{.esc_timeout_ms = o.esc_timeout_ms}) {}

  void read_size() {
    struct winsize ws {};
    // Falls back to curses' LINES and COLS when the ioctl fails or reports a zero size.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      term_rows = ws.ws_row;
      term_cols = ws.ws_col;
    } else {
      term_rows = LINES;
      term_cols = COLS;
    }
    too_small = term_rows < kMinRows || term_cols < kMinCols;
  }

  // With only 8 colours both numbers fold to 0-7, and draw_cell shows a bright foreground as bold;
  // with 16, foreground 12 maps to kAnsi[4] + 8, COLOR_RED + 8.
  short pair(int fg, int bg) {
    if (!colors16) {
      fg &= 7;
      bg &= 7;
    }
    short& p = pair_of[fg][bg];
    if (p == 0) {
      // Pair 0 is curses' default, so once the pairs run out, new combinations draw in the default
      // colours.
      if (pairs_made + 1 >= COLOR_PAIRS) return 0;
      p = static_cast<short>(++pairs_made);
      const short cf = static_cast<short>(kAnsi[fg & 7] + (fg >= 8 ? 8 : 0));
      const short cb = static_cast<short>(kAnsi[bg & 7] + (bg >= 8 ? 8 : 0));
      init_pair(p, cf, cb);
    }
    return p;
  }

  void draw_cell(int row, int col, const Cell& cell) {
    wchar_t text[2] = {static_cast<wchar_t>(core::kCp437ToUnicode[cell.ch]), 0};
    attr_t a = A_NORMAL;
    if (cell.attr.blink()) a |= A_BLINK;
    if (!colors16 && cell.attr.fg() >= 8) a |= A_BOLD;
    cchar_t cc;
    setcchar(&cc, text, a, pair(cell.attr.fg(), cell.attr.bg()), nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
  }

  void draw_notice() {
    werase(stdscr);
    const std::string lines[] = {
        "Finestra troppo piccola",
        "servono almeno 80 colonne e 25 righe",
        "ora: " + std::to_string(term_cols) + " x " + std::to_string(term_rows),
    };
    // Puts the three lines around the middle row; the count given to mvwaddnstr cuts each line at
    // the right edge.
    const int top = std::max(0, term_rows / 2 - 1);
    for (int i = 0; i < 3; ++i) {
      const auto& s = lines[i];
      const int left = std::max(0, (term_cols - static_cast<int>(s.size())) / 2);
      mvwaddnstr(stdscr, top + i, left, s.c_str(), std::max(0, term_cols - left));
    }
    curs_set(0);
    // Records the hidden cursor so a later set_shape shows it again.
    shown_shape = 0;
    wnoutrefresh(stdscr);
    doupdate();
  }

  void set_shape(CursorShape shape) {
    const int s = static_cast<int>(shape);
    if (s == shown_shape) return;
    shown_shape = s;
    // curs_set gets 0 for shape 0, 2 for shape 3 and 1 otherwise; shape 0 sends no DECSCUSR
    // sequence.
    curs_set(s == 0 ? 0 : s == 3 ? 2 : 1);
    // DECSCUSR: 4 steady underline, 2 steady block, 1 blinking block.
    const char* seq = s == 1             ? "\x1b[4 q"
                      : s == 2 || s == 3 ? "\x1b[2 q"
                      : s == 4           ? "\x1b[1 q"
                                         : "";
    if (*seq) write_all(seq, std::strlen(seq));
  }

  void present(Screen& screen) {
    // Damage is dropped while the notice shows; follow_resize damages everything again once the
    // size is big enough.
    if (too_small) {
      screen.clear_damage();
      return;
    }
    if (!screen.damaged() && !screen.cursor_changed()) return;
    const auto& damage = screen.damage();
    // Only the part of the grid that fits on the terminal is drawn.
    const int rows = std::min(screen.rows(), term_rows);
    const int cols = std::min(screen.cols(), term_cols);
    for (int r = 0; r < rows; ++r) {
      const auto& d = damage[static_cast<std::size_t>(r)];
      if (d.empty()) continue;
      for (int c = d.left; c <= d.right && c < cols; ++c) draw_cell(r, c, screen.at(r, c));
    }
    const bool visible = screen.cursor_shape() != CursorShape::kHidden &&
                         screen.cursor_row() >= 0 && screen.cursor_row() < rows &&
                         screen.cursor_col() >= 0 && screen.cursor_col() < cols;
    if (visible) wmove(stdscr, screen.cursor_row(), screen.cursor_col());
    wnoutrefresh(stdscr);
    doupdate();
    // The cursor is hidden whenever it lies outside the drawn area.
    set_shape(visible ? screen.cursor_shape() : CursorShape::kHidden);
    screen.clear_damage();
  }

  void follow_resize(Screen& screen) {
    // Cleared first, so a resize that comes while this runs is handled on the next pass.
    g_resized = 0;
    read_size();
    resize_term(term_rows, term_cols);
    wclear(stdscr);
    clearok(curscr, TRUE);
    // The grid never drops below 25 x 80, and cell (0,0)'s attribute is passed along to resize.
    screen.resize(std::max(term_rows, kMinRows), std::max(term_cols, kMinCols),
                  screen.at(0, 0).attr);
    screen.damage_all();
    if (too_small) {
      draw_notice();
    } else {
      // The terminal was cleared, so the cursor shape must be sent again.
      shown_shape = -1;
      present(screen);
    }
  }
};

TtyBackend::TtyBackend(TtyOptions options) : impl_(std::make_unique<Impl>(options)) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error("standard input and output must be a terminal");
  }
  // Every screen is drawn by moving the cursor: a terminal that cannot
  // (TERM=dumb, say) would show a stream of garbage.
  if (!terminal_moves_cursor()) {
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("terminal \"") + (term ? term : "") +
                             "\" cannot move the cursor; use one like xterm");
  }
  // Takes the locale from the environment; if its codeset is not UTF-8, LC_CTYPE is forced to
  // C.UTF-8 so that ncursesw writes the glyphs as UTF-8.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) {
    throw std::runtime_error("cannot read the terminal settings");
  }
  // Our handlers go in first: curses then leaves these signals alone, and a
  // signal that comes while starting is not lost.
  install(SIGTERM, on_exit_signal);
  install(SIGHUP, on_exit_signal);
  install(SIGINT, on_exit_signal);
  install(SIGQUIT, on_exit_signal);
  install(SIGWINCH, on_resize);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) install(sig, on_fatal_signal);
  g_previous_terminate = std::set_terminate(on_terminate);
  impl_->term = newterm(nullptr, stdout, stdin);
  if (!impl_->term) {
    // g_active is still 0 here, so only the handlers need undoing.
    uninstall_handlers();
    throw std::runtime_error("the terminal type is unknown (TERM)");
  }
  // From here on, the fatal handlers and the destructor put the terminal back.
  g_active = 1;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // keypad off: escape sequences reach KeyDecoder unchanged.
  keypad(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    impl_->colors16 = COLORS >= 16;
  }
  // Raw mode as we want it, whatever the curses defaults: no signals, no
  // flow control, no literal-next, bytes as they come.
  struct termios t;
  tcgetattr(STDIN_FILENO, &t);
  // These termios changes replace whatever raw() left, so Ctrl-C, Ctrl-S and Ctrl-V arrive as
  // plain bytes and carriage return is not turned into newline.
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
  // Stores this mode so that reset_prog_mode in run_outside brings it back.
  def_prog_mode();

  write_all(kEnterModes, sizeof kEnterModes - 1);
  impl_->read_size();
}

BackendInfo TtyBackend::info() {
  BackendInfo i;
  i.name = "tty";
  const char* term = std::getenv("TERM");
  i.description = std::string("Terminal through ncursesw, TERM=") + (term ? term : "");
  i.connected = isatty(STDOUT_FILENO) != 0;
  i.mouse = true;  // SGR mouse reports are switched on at start
  // Terminals without colour count as 2.
  i.colours = has_colors() ? COLORS : 2;
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
    i.pixel_width = ws.ws_xpixel;
    i.pixel_height = ws.ws_ypixel;
  }
  // The grid is always sent as UTF-8 glyphs.
  i.utf8 = true;
  return i;
}

TtyBackend::~TtyBackend() {
  // g_active is already 0 if a fatal signal restored the terminal first.
  if (g_active) {
    write_all(kLeaveModes, sizeof kLeaveModes - 1);
    curs_set(1);
    endwin();
    // Shows the cursor again after endwin in any case.
    write_all("\x1b[?25h", 6);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_termios);
    g_active = 0;
  }
  if (impl_->term) delscreen(impl_->term);
  uninstall_handlers();
}

void TtyBackend::attach(Screen& screen) {
  screen.resize(std::max(impl_->term_rows, kMinRows), std::max(impl_->term_cols, kMinCols));
  screen.damage_all();
  if (impl_->too_small) impl_->draw_notice();
}

// Back's destructor restores the modes, size and screen even when run throws.
void TtyBackend::run_outside(Screen& screen, const std::function<void()>& run) {
  // Mouse reports and our key modes off, the shell's screen and settings
  // back while the other program has the terminal.
  write_all(kLeaveModes, sizeof kLeaveModes - 1);
  endwin();
  struct Back {
    Impl& impl;
    Screen& screen;
    ~Back() {
      reset_prog_mode();
      write_all(kEnterModes, sizeof kEnterModes - 1);
      impl.read_size();
      // The terminal may have been resized while the other program ran, so the size is read again
      // and everything is redrawn.
      resize_term(impl.term_rows, impl.term_cols);
      wclear(stdscr);
      clearok(curscr, TRUE);
      impl.shown_shape = -1;
      screen.damage_all();
      impl.present(screen);
    }
  } back{*impl_, screen};
  run();
}

void TtyBackend::present(Screen& screen) {
  impl_->present(screen);
}

void TtyBackend::wait_input(Screen& screen, std::deque<KeyEvent>& keys, std::int64_t timeout_ms) {
  auto& clk = core::clock();
  const std::int64_t start = clk.ticks_ms();
  while (true) {
    // Checked before each poll, so an exit signal ends any wait.
    if (g_exit_signal) throw core::ProgramExit{128 + g_exit_signal};
    if (g_resized) impl_->follow_resize(screen);

    std::int64_t wait = -1;
    // Time left of the timeout: for example 500 ms with 200 gone gives 300.
    if (timeout_ms >= 0) wait = std::max<std::int64_t>(0, timeout_ms - (clk.ticks_ms() - start));
    const std::int64_t esc_wait = impl_->decoder.time_to_flush(clk.ticks_ms());
    // The shorter of the two waits wins; -1 on both sides means to wait for input with no limit.
    if (esc_wait >= 0 && (wait < 0 || esc_wait < wait)) wait = esc_wait;

    struct pollfd pfd {
      STDIN_FILENO, POLLIN, 0
    };
    const int ready =
        ::poll(&pfd, 1, wait < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(wait, 1 << 30)));
    if (ready < 0 && errno != EINTR) throw core::ProgramExit{1};

    std::vector<KeyEvent> got;
    if (ready > 0) {
      char buf[4096];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      // End of file, or a read error other than EINTR or EAGAIN, means the terminal has gone.
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        throw core::ProgramExit{128 + SIGHUP};  // the terminal is gone
      }
      if (n > 0)
        got =
            impl_->decoder.feed(std::string_view(buf, static_cast<std::size_t>(n)), clk.ticks_ms());
    } else {
      // Reached on timeout and on EINTR; the decoder may then hand over a pending lone Escape.
      got = impl_->decoder.flush(clk.ticks_ms());
    }
    // Keys typed while the notice is shown are dropped.
    if (!impl_->too_small) {
      for (const auto& e : got) keys.push_back(e);
    }
    // A timeout of 0 polls exactly once.
    if (!keys.empty() || timeout_ms == 0) return;
    if (timeout_ms > 0 && clk.ticks_ms() - start >= timeout_ms) return;
  }
}

void TtyBackend::tone(const Tone&) {
  // The tone's details are ignored; only the terminal bell rings.
  if (!impl_->options.silent) write_all("\a", 1);
}

// The clipboard lives only inside this process; no terminal clipboard is used.
std::string TtyBackend::clipboard() {
  return impl_->clipboard;
}

void TtyBackend::set_clipboard(std::string_view text) {
  impl_->clipboard = std::string(text);
}

bool TtyBackend::request_size(Screen& screen, int rows, int cols) {
  if (rows < 1 || cols < 1) return false;
  impl_->read_size();
  if (impl_->term_rows != rows || impl_->term_cols != cols) {
    // xterm's window operation; terminals that do not resize ignore it, so
    // the wait for the new size is short and ends as soon as it comes.
    const std::string seq = "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t";
    write_all(seq.data(), seq.size());
    auto& clk = core::clock();
    // Waits at most 10 x 20 = 200 ms for the SIGWINCH.
    for (int i = 0; i < 10 && !g_resized; ++i) clk.sleep_ms(20);
  } else if (screen.rows() == rows && screen.cols() == cols && !g_resized) {
    return true;  // already that size: nothing to ask, nothing to redraw
  }
  // Runs even without a SIGWINCH; since the grid never drops below 25 x 80, a smaller request
  // returns false.
  impl_->follow_resize(screen);
  return screen.rows() == rows && screen.cols() == cols;
}

}  // namespace platform::console

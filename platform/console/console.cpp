/*
 * Implements the console over its backend, together with the global console in force. Output goes
 * to the screen grid. Reads present the grid through the backend before each wait, take keys from
 * the queue the backend fills, and record the key taken as the last key; for mouse events they
 * also record its position. console() returns whatever ScopedConsole installed in g_console, or
 * else a headless fallback.
 */
#include "platform/console/console.h"

#include <cmath>

#include "platform/console/headless.h"
#include "platform/core/clock.h"

namespace platform::console {
namespace {

Console* g_console = nullptr;

}  // namespace

std::int64_t tone_ms(double ticks) {
  // A duration of 0 or less sounds one tick. One tick is 1000/18.2 = 54.9 ms, which rounds to 55.
  if (ticks <= 0) ticks = 1;
  return std::llround(ticks * 1000.0 / 18.2);
}

Console::Console(Backend& backend) : backend_(&backend) {
  backend_->attach(screen_);
}

bool Console::set_size(int rows, int cols) {
  return backend_->request_size(screen_, rows, cols);
}

std::string Console::set_color(std::string_view colors) {
  std::string previous = colors_.text();
  colors_.merge(colors);
  return previous;
}

void Console::say(int row, int col, std::string_view cp437) {
  set_cursor(row, screen_.write(row, col, cp437, standard()));
}

void Console::say(int row, int col, std::string_view cp437, std::string_view colors) {
  set_cursor(row, screen_.write(row, col, cp437, attr_of(colors)));
}

CursorShape Console::set_cursor_shape(CursorShape shape) {
  const CursorShape previous = screen_.cursor_shape();
  screen_.set_cursor_shape(shape);
  return previous;
}

void Console::refresh() {
  backend_->present(screen_);
}

void Console::take(KeyEvent e) {
  last_ = e;
  ++keys_read_;
  if (key::is_mouse(e.code)) {
    mouse_row_ = e.row;
    mouse_col_ = e.col;
  }
}

int Console::read_key(double seconds) {
  auto& clk = core::clock();
  const bool forever = seconds <= 0;
  // A positive time-out under half a millisecond would round to 0 and end at once, so the limit is
  // at least 1 ms.
  const std::int64_t limit = forever ? -1 : std::max<std::int64_t>(1, std::llround(seconds * 1000));
  const std::int64_t start = clk.ticks_ms();
  // wait_input may return with no key, so the remaining time is measured again on the clock each
  // round. A time-out returns 0 and leaves last_key() as it was.
  while (queue_.empty()) {
    std::int64_t remaining = -1;
    if (!forever) {
      remaining = limit - (clk.ticks_ms() - start);
      if (remaining <= 0) return 0;
    }
    refresh();
    backend_->wait_input(screen_, queue_, remaining);
  }
  const KeyEvent e = queue_.front();
  queue_.pop_front();
  take(e);
  return e.code;
}

int Console::poll_key() {
  if (queue_.empty()) {
    refresh();
    backend_->wait_input(screen_, queue_, 0);
  }
  if (queue_.empty()) return 0;
  const KeyEvent e = queue_.front();
  queue_.pop_front();
  take(e);
  return e.code;
}

int Console::next_key() {
  if (queue_.empty()) {
    refresh();
    backend_->wait_input(screen_, queue_, 0);
  }
  // Peeks without take(), so last_key() and keys_read() do not change.
  return queue_.empty() ? 0 : queue_.front().code;
}

void Console::put_text(std::string_view cp437) {
  // The unsigned char cast keeps bytes 128 to 255 as positive key codes.
  for (char c : cp437) put_key(static_cast<unsigned char>(c));
}

void Console::tone(double frequency, double ticks) {
  backend_->tone({frequency, ticks});
  core::clock().sleep_ms(tone_ms(ticks));
}

Console& console() {
  if (g_console) return *g_console;
  // Built on first use and kept for the rest of the run, shared by every call made while no
  // ScopedConsole is active.
  static HeadlessBackend fallback_backend;
  static Console fallback(fallback_backend);
  return fallback;
}

ScopedConsole::ScopedConsole(Console& c) : previous_(g_console) {
  g_console = &c;
}
ScopedConsole::~ScopedConsole() {
  g_console = previous_;
}

}  // namespace platform::console

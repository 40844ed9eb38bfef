// The console: the cell grid, the colour in force, the keyboard queue, the
// mouse, tones and the clipboard, over a backend that only presents the grid
// and supplies input (the terminal, or the headless one of the tests).
//
// Keys are read with read_key (a time-out in seconds, 0 waits for ever),
// poll_key (no wait), next_key (look-ahead), and put back with put_key /
// unread_key; last_key() is the last key read. Mouse events are keys
// (key::LeftDown ...) whose row and column come with the event and stay
// readable as mouse_row()/mouse_col() after the read. Every wait measures
// time on platform::core::clock(), so a manual clock makes it instant.
//
// console() is the console in force; the program and the tests install one
// with ScopedConsole. Until then a headless console of 25 x 80 answers,
// whose first wait for a key fails (ScriptExhausted).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/color.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"

namespace platform::console {

struct KeyEvent {
  int code = 0;
  int row = -1, col = -1;  // mouse events only
  bool operator==(const KeyEvent&) const = default;
};

// A tone: frequency in hertz, duration in ticks of 1/18.2 second.
struct Tone {
  double frequency = 0;
  double ticks = 0;
  bool operator==(const Tone&) const = default;
};

// The short high tone of an error.
inline constexpr Tone kErrorTone{6000, 1};

// Milliseconds of a tone's duration (0 ticks sounds one tick).
std::int64_t tone_ms(double ticks);

// What a backend can tell of the terminal it presents on. Sizes in pixels
// are 0 when the terminal does not report them.
struct BackendInfo {
  std::string name = "none";  // short name of the driver
  std::string description;
  bool connected = false;
  bool mouse = false;
  int colours = 16;
  int pixel_width = 0;
  int pixel_height = 0;
  bool utf8 = false;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual BackendInfo info() { return {}; }
  // Called once by the console: gives the screen its starting size.
  virtual void attach(Screen& screen) = 0;
  // Shows what changed in the grid and the cursor, then clears the damage.
  virtual void present(Screen& screen) = 0;
  // Waits up to timeout_ms (negative: without limit; 0: takes only what is
  // already there) and appends the keys that arrived. It may return with
  // none. It may resize the screen (the terminal was resized).
  virtual void wait_input(Screen& screen, std::deque<KeyEvent>& keys, std::int64_t timeout_ms) = 0;
  virtual void tone(const Tone& tone) = 0;
  virtual std::string clipboard() = 0;
  virtual void set_clipboard(std::string_view text) = 0;
  // Asks for a new size; the screen has the size in force afterwards.
  // Returns true when the request was met.
  virtual bool request_size(Screen& screen, int rows, int cols) = 0;
  // Lends the terminal to another program while `run` runs, then takes it
  // back and draws the whole screen again. Without a terminal, just runs.
  virtual void run_outside(Screen& screen, const std::function<void()>& run) {
    (void)screen;
    run();
  }
};

class Console {
 public:
  explicit Console(Backend& backend);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Backend& backend() { return *backend_; }
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // Size: rows() x cols(); max_row()/max_col() are the last indexes.
  int rows() const { return screen_.rows(); }
  int cols() const { return screen_.cols(); }
  int max_row() const { return screen_.rows() - 1; }
  int max_col() const { return screen_.cols() - 1; }
  // Asks the backend for another size; true when granted.
  bool set_size(int rows, int cols);
  // Runs `run` (another program in this terminal) with the terminal given
  // back to the shell's settings; the screen is restored afterwards.
  void run_outside(const std::function<void()>& run) { backend_->run_outside(screen_, run); }

  // The colour in force. set_color lays the string over the current one
  // (empty elements keep their value) and returns the previous text.
  const ColorSet& colors() const { return colors_; }
  std::string color() const { return colors_.text(); }
  std::string set_color(std::string_view colors);
  Attr standard() const { return colors_.standard(); }
  Attr enhanced() const { return colors_.enhanced(); }
  // Element 1 of `colors` laid over the standard colour in force.
  Attr attr_of(std::string_view colors) const { return color_element(colors, 1, standard()); }

  // Output. write() leaves the cursor; say() puts it after the text.
  void write(int row, int col, std::string_view cp437, Attr attr) {
    screen_.write(row, col, cp437, attr);
  }
  void say(int row, int col, std::string_view cp437);
  void say(int row, int col, std::string_view cp437, std::string_view colors);
  void fill(Rect r, unsigned char ch, Attr attr) { screen_.fill(r, ch, attr); }
  // Blanks a rectangle in the standard colour (or the given attribute).
  void clear(Rect r) { screen_.fill(r, ' ', standard()); }
  void clear_screen() {
    clear(screen_.bounds());
    set_cursor(0, 0);
  }
  void scroll(Rect r, int lines, Attr attr) { screen_.scroll(r, lines, attr); }
  void box(Rect r, std::string_view box, Attr attr) { screen_.box(r, box, attr); }
  void set_attr(Rect r, Attr attr) { screen_.set_attr(r, attr); }
  SavedRect save(Rect r) const { return screen_.save(r); }
  void restore(const SavedRect& s) { screen_.restore(s); }

  int cursor_row() const { return screen_.cursor_row(); }
  int cursor_col() const { return screen_.cursor_col(); }
  CursorShape cursor_shape() const { return screen_.cursor_shape(); }
  void set_cursor(int row, int col) { screen_.set_cursor(row, col); }
  // Returns the previous shape.
  CursorShape set_cursor_shape(CursorShape shape);

  // Shows the grid now (reads do it before waiting).
  void refresh();

  // Input.
  // Waits up to `seconds` (0: without limit) for a key; 0 when none came.
  int read_key(double seconds = 0);
  // The next key without waiting, taken off the queue; 0 when none.
  int poll_key();
  // The next key without waiting, left in the queue; 0 when none.
  int next_key();
  // Appends keys to the queue, as if typed.
  void put_key(int code) { queue_.push_back({code}); }
  void put_key(const KeyEvent& e) { queue_.push_back(e); }
  // Code page 437 text as typed keys.
  void put_text(std::string_view cp437);
  // Puts a key back in front of the queue: it is the next one read.
  void unread_key(int code) { queue_.push_front({code}); }
  void unread_key(const KeyEvent& e) { queue_.push_front(e); }
  void clear_keys() { queue_.clear(); }
  bool keys_waiting() const { return !queue_.empty(); }
  int last_key() const { return last_.code; }
  // How many keys were read so far: a routine that must count only keys
  // read after some moment compares it, leaving last_key() to the others.
  std::uint64_t keys_read() const { return keys_read_; }
  const KeyEvent& last_event() const { return last_; }
  // Where the last mouse event read happened (-1 before any).
  int mouse_row() const { return mouse_row_; }
  int mouse_col() const { return mouse_col_; }

  // Sounds a tone and waits its duration on the clock.
  void tone(double frequency, double ticks);
  std::string clipboard() { return backend_->clipboard(); }
  void set_clipboard(std::string_view cp437) { backend_->set_clipboard(cp437); }

  // The font-selection setting of the run. A terminal chooses its own font,
  // so the setting is only recorded.
  const std::string& font_selection() const { return font_selection_; }
  void set_font_selection(std::string name) { font_selection_ = std::move(name); }

 private:
  void take(KeyEvent e);

  Backend* backend_;
  Screen screen_;
  ColorSet colors_;
  std::deque<KeyEvent> queue_;
  KeyEvent last_;
  std::uint64_t keys_read_ = 0;
  int mouse_row_ = -1, mouse_col_ = -1;
  std::string font_selection_;
};

// The console in force.
Console& console();

// Installs a console for its lifetime, then puts the previous back.
class ScopedConsole {
 public:
  explicit ScopedConsole(Console& c);
  ~ScopedConsole();
  ScopedConsole(const ScopedConsole&) = delete;
  ScopedConsole& operator=(const ScopedConsole&) = delete;

 private:
  Console* previous_;
};

}  // namespace platform::console

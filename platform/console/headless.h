// The headless backend: the console of every screen test. A script says
// what the user does (keys, typed-ahead keys, clicks, pauses, clipboard
// contents) and what the screen must show; it runs as the program waits.
//
// Each time the program waits for a key (read_key), the script advances:
// expected screens are checked against the grid as it is at that moment,
// then the next key, click or group of typed-ahead keys is handed over. A
// pause (wait_ms) moves platform::core::clock() on; with a ManualClock
// installed that takes no time, and a timed read that ends within the
// pause returns no key. Polling (poll_key, next_key) never advances the
// script: it sees only keys already queued, such as typed-ahead ones.
//
// When the script has run out, a wait without time limit throws
// ScriptExhausted with the screen in its message; timed waits let the
// clock run on for at most idle_limit_ms in all, then throw as well, so a
// test never hangs. Tones and clipboard writes are recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/screen_text.h"

namespace platform::console {

// Thrown when the program waits for a key the script does not have.
class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Script {
 public:
  // One key; each is handed over at a separate wait.
  Script& key(int code);
  // Several keys, each at its own wait.
  Script& keys(std::initializer_list<int> codes);
  // Text typed key by key (UTF-8 here, given to the program as cp437).
  Script& type(std::string_view utf8);
  // Keys that are all in the buffer at the next wait (so polling sees them).
  Script& type_ahead(std::string_view utf8);
  Script& type_ahead(std::initializer_list<int> codes);
  // Mouse: a left click, a double click (press, then the double-click
  // event), a right click; each is one wait.
  Script& click(int row, int col);
  Script& double_click(int row, int col);
  Script& right_click(int row, int col);
  Script& mouse(int code, int row, int col);
  // Lets time pass while the program waits.
  Script& wait_ms(std::int64_t ms);
  // The screen (or a part of it) checked at the next wait.
  Script& expect(ScreenExpect e);
  Script& expect(std::string_view text) { return expect(ScreenExpect{.text = std::string(text)}); }
  // Puts text (UTF-8) on the clipboard when the script reaches this point.
  Script& clipboard(std::string_view utf8);
  // The terminal takes a new size while the program waits (no key comes).
  Script& resize(int rows, int cols);

  struct Keys {
    std::vector<KeyEvent> events;
    bool together = false;
  };
  struct Wait {
    std::int64_t ms = 0;
  };
  struct Clip {
    std::string cp437;
  };
  struct Size {
    int rows = 0, cols = 0;
  };
  using Step = std::variant<Keys, Wait, ScreenExpect, Clip, Size>;
  std::vector<Step>& steps() { return steps_; }
  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(int rows = 25, int cols = 80) : rows_(rows), cols_(cols) {}

  Script& script() { return script_; }

  // Called on every mismatch of an expected screen (the GoogleTest helper
  // turns it into a test failure); by default the message is only kept.
  std::function<void(const std::string&)> on_mismatch;
  const std::vector<std::string>& mismatches() const { return mismatches_; }

  // Checks the expectations still pending against the screen as it is now
  // and reports steps never reached, through on_mismatch too; returns the
  // messages (empty when all is well). Call it when the code under test
  // has returned.
  std::vector<std::string> finish(const Screen& screen);
  // Steps not run yet.
  std::size_t pending_steps() const { return script_.steps().size() - next_; }

  const std::vector<Tone>& tones() const { return tones_; }
  void clear_tones() { tones_.clear(); }
  // Every text the program put on the clipboard, in order (cp437).
  const std::vector<std::string>& clipboard_writes() const { return clipboard_writes_; }
  // How many times the program read the clipboard.
  int clipboard_reads() const { return clipboard_reads_; }
  // Size requests the program made.
  const std::vector<std::pair<int, int>>& size_requests() const { return size_requests_; }

  // How long timed waits may go on after the script ran out.
  std::int64_t idle_limit_ms = 10 * 60 * 1000;

  BackendInfo info() override {
    return {.name = "headless",
            .description = "Headless screen driven by a key script",
            .connected = true,
            .mouse = true};
  }
  void attach(Screen& screen) override;
  void present(Screen& screen) override;
  void wait_input(Screen& screen, std::deque<KeyEvent>& keys, std::int64_t timeout_ms) override;
  void tone(const Tone& t) override { tones_.push_back(t); }
  std::string clipboard() override;
  void set_clipboard(std::string_view text) override;
  bool request_size(Screen& screen, int rows, int cols) override;

 private:
  void mismatch(const std::string& message);

  int rows_, cols_;
  Script script_;
  std::size_t next_ = 0;
  std::int64_t wait_left_ = -1;  // of the Wait step in progress
  std::int64_t idle_ms_ = 0;
  std::vector<std::string> mismatches_;
  std::vector<Tone> tones_;
  std::string clipboard_;
  std::vector<std::string> clipboard_writes_;
  int clipboard_reads_ = 0;
  std::vector<std::pair<int, int>> size_requests_;
};

}  // namespace platform::console

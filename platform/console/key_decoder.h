// The key decoder: terminal input bytes in, key codes out. A pure state
// machine with no I/O, so it is table-tested and fuzzed; the terminal
// backend feeds it what it reads.
//
// It understands the xterm and tmux sequences (CSI with modifiers, SS3,
// the rxvt and Linux console function keys, CSI u), Alt as an Esc prefix,
// 0x7F as Backspace, UTF-8 characters (turned into their code page 437
// byte, dropped when there is none) and SGR mouse reports, telling double
// clicks from two clicks by time and place. A lone Esc is a key only when
// no further byte follows within esc_timeout_ms; until then it waits, and
// flush() gives it out once the time has passed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace platform::console {

class KeyDecoder {
 public:
  struct Options {
    std::int64_t esc_timeout_ms = 40;
    std::int64_t double_click_ms = 400;
  };
  KeyDecoder() : KeyDecoder(Options{}) {}
  explicit KeyDecoder(Options options) : options_(options) {}

  // Decodes bytes that arrived at now_ms; an unfinished sequence is kept
  // for the next call.
  std::vector<KeyEvent> feed(std::string_view bytes, std::int64_t now_ms);
  // Keys that the passing of time completes (a lone Esc); an unfinished
  // sequence older than the timeout is dropped.
  std::vector<KeyEvent> flush(std::int64_t now_ms);
  // Milliseconds from now_ms until flush() has something to do; -1 when
  // nothing is pending.
  std::int64_t time_to_flush(std::int64_t now_ms) const;
  bool pending() const { return !buf_.empty(); }

 private:
  // Decodes from the front of buf_; returns false when more bytes are needed.
  bool step(std::vector<KeyEvent>& out, std::int64_t now_ms);
  bool csi(std::vector<KeyEvent>& out, std::int64_t now_ms);
  bool ss3(std::vector<KeyEvent>& out);
  void mouse(std::vector<KeyEvent>& out, int b, int col, int row, bool press, std::int64_t now_ms);
  void consume(std::size_t n) { buf_.erase(0, n); }

  Options options_;
  std::string buf_;
  std::int64_t last_byte_ms_ = 0;
  bool in_paste_ = false;
  // The last press, for double clicks.
  int last_press_code_ = 0, last_press_row_ = -1, last_press_col_ = -1;
  std::int64_t last_press_ms_ = 0;
};

}  // namespace platform::console

// The terminal backend on ncursesw. Linked only by the executables.
//
// It puts the terminal in raw mode (Ctrl+C, Ctrl+S, Ctrl+Z, Ctrl+V arrive
// as keys), reads the input bytes itself and decodes them with KeyDecoder,
// enables mouse reports (SGR), draws the grid with 16 colours and bright
// backgrounds, every code page 437 byte as its glyph (nothing from the
// grid ever reaches the terminal as a control byte), and redraws only what
// changed. The terminal is restored by the destructor, on a fatal signal
// and at std::terminate. SIGTERM, SIGHUP and SIGINT end the program in an
// orderly way: the next wait for input throws core::ProgramExit with code
// 128 + the signal. SIGWINCH resizes the grid to the terminal (at least
// 25 x 80); a smaller terminal shows a notice, and keys are ignored, until
// it grows.
#pragma once

#include <memory>

#include "platform/console/console.h"

namespace platform::console {

struct TtyOptions {
  bool silent = false;  // tones make no sound (else the terminal bell)
  std::int64_t esc_timeout_ms = 40;
};

class TtyBackend final : public Backend {
 public:
  // Throws std::runtime_error when standard input or output is no terminal.
  explicit TtyBackend(TtyOptions options = {});
  ~TtyBackend() override;
  TtyBackend(const TtyBackend&) = delete;
  TtyBackend& operator=(const TtyBackend&) = delete;

  BackendInfo info() override;
  void attach(Screen& screen) override;
  void present(Screen& screen) override;
  void wait_input(Screen& screen, std::deque<KeyEvent>& keys, std::int64_t timeout_ms) override;
  void tone(const Tone& tone) override;
  std::string clipboard() override;
  void set_clipboard(std::string_view text) override;
  bool request_size(Screen& screen, int rows, int cols) override;
  void run_outside(Screen& screen, const std::function<void()>& run) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::console

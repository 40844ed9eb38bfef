/*
 * Puts the error handler's screen on the console: alerts go through ALERT, the beep plays the
 * error tone, and a fatal error opens a red window, or a white one in monochrome. That window
 * takes the pushed lines, shows "Esc=Fine" and waits for a key. ERRORSYS installs this screen for
 * the program unless a screen is already set.
 */
#include "lib/win/console_ui.h"

#include "lib/win/alert.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"

namespace errorhdl {

int ConsoleErrorUi::alert(const std::string& text, const std::vector<std::string>& choices) {
  return ALERT(text, choices);
}

void ConsoleErrorUi::beep() {
  // The tone of BEEP.
  const platform::console::Tone& t = platform::console::kErrorTone;
  platform::console::console().tone(t.frequency, t.ticks);
}

void ConsoleErrorUi::fatal_open() {
  window_ = WINOPEN(5, 5, 23, 75,
                    {.title = "DISASTRO - CONTATTARE L'ASSISTENZA",
                     .footer = "",
                     .frame_colour = monochrome_ ? "W+/N,N/W,,,W/N" : "R/N,R+/N,,,R/N",
                     .body_colour = monochrome_ ? "W/N,N/W,,,W/N" : "R+/N,R+/N,,,R/N"});
}

void ConsoleErrorUi::fatal_push(const std::string& line) {
  // Pushing before fatal_open has opened the window does nothing.
  if (window_) WINPUSH(*window_, line, 1, true);
}

void ConsoleErrorUi::fatal_wait() {
  if (window_) WINTIT(*window_, 1, "Esc=Fine");
  auto& con = platform::console::console();
  con.tone(100, 1);
  con.read_key(0);
}

void ConsoleErrorUi::fatal_leave() {
  auto& con = platform::console::console();
  // The cursor goes to the start of the last row with a visible shape, as the tests check after
  // Quit.
  con.set_cursor(con.max_row(), 0);
  con.set_cursor_shape(platform::console::CursorShape::kUnderline);
}

}  // namespace errorhdl

void ERRORSYS() {
  ROUTINE("ERRORSYS");
  errorhdl::HandlerEnv& env = errorhdl::program_env();
  env.log_folder = std::filesystem::current_path();
  if (!env.ui) errorhdl::set_program_ui(std::make_unique<errorhdl::ConsoleErrorUi>());
}

// The handler's screen on the console: the alert box, the error tone and the
// red fatal window.
#pragma once

#include <optional>

#include "lib/errorhdl/handler.h"
#include "lib/win/win.h"

namespace errorhdl {

class ConsoleErrorUi final : public ErrorUi {
 public:
  explicit ConsoleErrorUi(bool monochrome = false) : monochrome_(monochrome) {}

  int alert(const std::string& text, const std::vector<std::string>& choices) override;
  void beep() override;
  void fatal_open() override;
  void fatal_push(const std::string& line) override;
  void fatal_wait() override;
  void fatal_leave() override;

 private:
  bool monochrome_;
  std::optional<WinRecord> window_;
};

}  // namespace errorhdl

// Installs the program-wide handler (the console screen, the working folder
// as the log's folder); called once before the start-up.
void ERRORSYS();

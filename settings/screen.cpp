/*
 * Reads and stores the screen geometry in main.ini and asks the console to apply it. INISCREEN
 * either stores a given size or reads nRow/nCol, falling back to 53 by 132. SETSCREENSIZE stores a
 * typed size only when the console reports exactly that size back. SETSCREEN runs that dialog,
 * then stores whatever size is in force.
 */
#include "settings/screen.h"

#include <cstdio>

#include "lib/get/winget.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "settings/mainini.h"

using platform::core::Value;

namespace {

// Pads on the left to `width` but never cuts: right_aligned(5, 2) gives " 5", while 1234 at width
// 3 stays "1234".
std::string right_aligned(int n, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%*d", width, n);
  return buf;
}

void store_size(const ScreenSize& s) {
  (void)store_main_ini([&](IniModel& model) {
    INIPUT(model, "screen", "nRow", right_aligned(s.rows, 2));
    INIPUT(model, "screen", "nCol", right_aligned(s.cols, 3));
  });
}

}  // namespace

bool request_screen_size(int rows, int cols) {
  auto& c = platform::console::console();
  // A successful set_size is not enough; the size read back must equal the one asked for.
  return c.set_size(rows, cols) && c.rows() == rows && c.cols() == cols;
}

ScreenSize INISCREEN(const std::optional<ScreenSize>& size) {
  ROUTINE("INISCREEN");
  ScreenSize s;
  if (size) {
    s = *size;
    store_size(s);
  } else {
    // Settings come back as numbers and are truncated to int.
    s.rows = static_cast<int>(INIDEF("screen", "nRow", Value(53), "N").as_double());
    s.cols = static_cast<int>(INIDEF("screen", "nCol", Value(132), "N").as_double());
  }
  INIDEF("screen", "FontSize", Value(16), "N");
  INIDEF("screen", "FontWidth", Value(8), "N");
  request_screen_size(s.rows, s.cols);
  return s;
}

bool SETSCREENSIZE(const std::optional<ScreenSize>& size) {
  ROUTINE("SETSCREENSIZE");
  std::vector<Value> values{
      Value(size ? size->rows : MYMAXROW() + 1),
      Value(size ? size->cols : MYMAXCOL()),
  };
  WINACAMPO(values, "Risoluzione monitor", {"Righe", "Colonne"}, {"99", "999"});
  const ScreenSize wanted{static_cast<int>(values[0].as_double()),
                          static_cast<int>(values[1].as_double())};
  if (request_screen_size(wanted.rows, wanted.cols)) {
    store_size(wanted);
  } else {
    ALERT("Impossibile selezionare la risoluzione richiesta");
  }
  // Returns true even after the alert.
  return true;
}

bool SETSCREEN() {
  ROUTINE("SETSCREEN");
  SETSCREENSIZE();
  const auto& c = platform::console::console();
  INISCREEN(ScreenSize{c.rows(), c.cols()});
  return true;
}

std::string SETDEV(const std::optional<std::string>& device) {
  ROUTINE("SETDEV");
  static std::string current = "AUTO";
  if (device) current = *device;
  return current;
}

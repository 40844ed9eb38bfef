// A screen that exercises what the terminal must get right: box characters
// of both kinds, shadows, all 16 colours as foreground and background,
// blink, accented letters, the glyphs of control bytes and an attempt at
// an escape sequence inside the data.
#pragma once

#include "platform/console/console.h"

namespace planzoti_test {

void draw_demo(platform::console::Console& c);

// The row where the demo shows the last key read.
inline constexpr int kKeyRow = 23;
void show_key(platform::console::Console& c, const platform::console::KeyEvent& e);

}  // namespace planzoti_test

#include "tests/tty/demo_screen.h"

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/core/cp437.h"

namespace planzoti_test {

using namespace platform::console;

void draw_demo(Console& c) {
  c.set_color("W/B,N/BG");
  c.clear_screen();
  c.set_cursor_shape(CursorShape::kHidden);
  // A framed window with a title and a shadow.
  c.fill({2, 4, 10, 50}, ' ', c.attr_of("N/W"));
  c.box({2, 4, 10, 50}, kBoxSingle, c.attr_of("GR+/W"));
  c.write(2, 6, " ANAGRAFICA PAZIENTI ", c.attr_of("GR+/W"));
  c.write(4, 6, "Cognome ", c.attr_of("N/W"));
  c.write(4, 14, "ROSSI MARIO         ", c.attr_of("W+/B+"));
  c.write(5, 6, "Lunedì: città, perché, però, più"_cp, c.attr_of("N/W"));
  c.write(6, 6, "Totale \xFE 1.234,50 \x9C \xF8 \xE1", c.attr_of("R/W"));
  // Bytes that would be commands if sent raw: each must show as a glyph.
  c.write(7, 6,
          std::string_view("Dati: \x01\x02\x1b[2J\x07\x7f\x00\x0d\x0a"
                           "fine",
                           21),
          c.attr_of("N/W"));
  c.write(8, 6, "ATTENZIONE", c.attr_of("W+*/R"));
  c.set_attr({11, 6, 11, 52}, Attr::from_byte(8));
  c.set_attr({3, 51, 11, 52}, Attr::from_byte(8));
  // The dental-chart line of mixed single and double characters.
  c.box({12, 4, 16, 40}, kBoxDouble, c.attr_of("W+/B"));
  c.write(14, 5, "\xC4\xC4\xC2\xC4\xC4\xD2\xC4\xC4\xC5\xC4\xC4\xD7\xC4\xC4\xC1\xC4\xC4\xD0\xB3\xBA",
          c.attr_of("W/B"));
  // Every colour as foreground on black and as background under black.
  for (int i = 0; i < 16; ++i) {
    c.write(18, 4 + 2 * i, "\xDB\xDB", Attr(i, kBlack));
    c.write(19, 4 + 2 * i, "ab", Attr(kBlack, i));
    c.write(20, 4 + 2 * i, "cd", Attr(kBrightWhite, i));
  }
  c.say(kKeyRow, 0, "Premi un tasto (Alt+X esce)", "W+/B");
}

void show_key(Console& c, const KeyEvent& e) {
  std::string text = fmt::format("key {} {}", e.code, key::name(e.code));
  if (key::is_mouse(e.code)) text += fmt::format(" at {},{}", e.row, e.col);
  text.resize(60, ' ');
  c.write(kKeyRow, 0, text, c.attr_of("W+/B"));
}

}  // namespace planzoti_test

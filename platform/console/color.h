// Colours: the cell attribute and the colour strings that name them.
//
// A colour string is a comma-separated list of "foreground/background"
// pairs with the letters N black, B blue, G green, BG cyan, R red,
// RB magenta, GR brown, W white (either case); "+" after a colour makes it
// bright (backgrounds too), "*" makes the pair blink. Element 1 is the
// standard colour, 2 the enhanced one, 5 the unselected one; browses and
// menus address more elements by number. An empty element, or a missing side
// of a pair, keeps the value it merges onto.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::console {

// Colour numbers 0-15 (8-15 are the bright forms).
enum Color : std::uint8_t {
  kBlack = 0,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kWhite,
  kDarkGray,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kBrightWhite
};

// The attribute of one cell: foreground, background (both 0-15) and blink.
// byte() is the classic attribute byte fg + 16 * bg (8 is dark grey on
// black, the shadow).
class Attr {
 public:
  constexpr Attr() = default;
  constexpr Attr(int fg, int bg, bool blink = false)
      : bits_(static_cast<std::uint16_t>((fg & 15) | ((bg & 15) << 4) | (blink ? 0x100 : 0))) {}
  static constexpr Attr from_byte(int byte) { return Attr(byte & 15, (byte >> 4) & 15); }

  constexpr int fg() const { return bits_ & 15; }
  constexpr int bg() const { return (bits_ >> 4) & 15; }
  constexpr bool blink() const { return (bits_ & 0x100) != 0; }
  constexpr int byte() const { return bits_ & 0xFF; }
  constexpr Attr inverse() const { return Attr(bg(), fg(), blink()); }
  constexpr bool operator==(const Attr&) const = default;

 private:
  std::uint16_t bits_ = 7;  // white on black
};

// One parsed element: each side may be absent ("W" alone has no background,
// "" has neither).
struct ColorPair {
  std::optional<int> fg, bg;
  bool blink = false;
  bool empty() const { return !fg && !bg; }
  // The pair laid over `base`: absent sides keep base's.
  Attr over(Attr base) const;
};

// Parses one element ("W+/B", "gr*/n", "W", ""). Unknown letters count as
// black, as the system's console treats them.
ColorPair parse_color_pair(std::string_view element);

// Parses a whole colour string into its elements.
std::vector<ColorPair> parse_color_elements(std::string_view colors);

// The attribute of element `n` (1-based) of `colors`, laid over `base`.
Attr color_element(std::string_view colors, int n, Attr base = {});

// The text of an attribute: "W+/B", "N/W", "GR+*/R".
std::string color_text(Attr a);

// The colour in force: a list of attributes with the standard colour first.
class ColorSet {
 public:
  // The console's start colour "W/N,N/W,N/N,N/N,N/W".
  ColorSet();
  explicit ColorSet(std::string_view colors) : ColorSet() { merge(colors); }

  // Lays `colors` over this set: empty elements and missing sides keep the
  // current value; elements beyond the current count are added.
  void merge(std::string_view colors);
  // Element n (1-based); past the end, the standard colour.
  Attr element(int n) const;
  Attr standard() const { return element(1); }
  Attr enhanced() const { return element(2); }
  Attr unselected() const { return element(5); }
  int size() const { return static_cast<int>(attrs_.size()); }
  // The canonical colour string, one element per attribute.
  std::string text() const;
  bool operator==(const ColorSet&) const = default;

 private:
  std::vector<Attr> attrs_;
};

}  // namespace platform::console

/*
 * Parses colour strings into pairs whose sides may be absent, lays them over existing attributes,
 * and prints attributes back as text. parse_side reads one side of a "fg/bg" pair,
 * parse_color_pair splits the pair at the slash, and parse_color_elements splits the string at
 * commas. ColorPair::over fills the absent sides from a base attribute. ColorSet keeps a growable
 * list of attributes that merge updates element by element, so a later string changes only what it
 * names.
 */
#include "platform/console/color.h"

#include <cctype>

namespace platform::console {
namespace {

// Letters for colour numbers 0 to 7, indexed by the low three bits; color_text appends "+" for 8
// to 15.
constexpr std::string_view kLetters[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};

// One side of a pair: letters, then any "+" and "*".
std::optional<int> parse_side(std::string_view s, bool& blink) {
  std::string letters;
  bool bright = false;
  bool any = false;
  // Other characters such as spaces are skipped. "*" writes the caller's flag, so a star on either
  // side makes the whole pair blink.
  for (char c : s) {
    if (c == '+') {
      bright = true;
    } else if (c == '*') {
      blink = true;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      any = true;
    }
  }
  // A side with no letter and no "+" (for example empty text) is absent. "+" alone yields 8, dark
  // grey.
  if (!any && !bright) return std::nullopt;
  int color = 0;
  // "BG"/"GB" and "RB"/"BR" and "GR"/"RG" are the same colours either way round.
  const bool b = letters.find('B') != std::string::npos;
  const bool g = letters.find('G') != std::string::npos;
  const bool r = letters.find('R') != std::string::npos;
  // W wins over the other letters, and letters other than B, G, R and W leave the colour at 0,
  // black. Example: "gr+" gives 2|4 = 6, plus 8 = 14.
  if (letters.find('W') != std::string::npos) {
    color = kWhite;
  } else {
    color = (b ? 1 : 0) | (g ? 2 : 0) | (r ? 4 : 0);
  }
  return color + (bright ? 8 : 0);
}

}  // namespace

Attr ColorPair::over(Attr base) const {
  // Blink comes from the pair whenever it names a side, so "W" laid over a blinking base clears
  // the blink; an empty pair keeps the base's blink.
  return Attr(fg.value_or(base.fg()), bg.value_or(base.bg()), fg || bg ? blink : base.blink());
}

ColorPair parse_color_pair(std::string_view element) {
  ColorPair p;
  const auto slash = element.find('/');
  p.fg = parse_side(element.substr(0, slash), p.blink);
  // Without a slash the whole text is the foreground and the background stays absent; "/B" leaves
  // the foreground absent.
  if (slash != std::string_view::npos) p.bg = parse_side(element.substr(slash + 1), p.blink);
  return p;
}

std::vector<ColorPair> parse_color_elements(std::string_view colors) {
  std::vector<ColorPair> out;
  std::size_t start = 0;
  while (true) {
    const auto comma = colors.find(',', start);
    // When no comma is left, comma - start is huge and substr clamps it to the rest of the string,
    // so even an empty string yields one empty element.
    out.push_back(parse_color_pair(colors.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

Attr color_element(std::string_view colors, int n, Attr base) {
  const auto elements = parse_color_elements(colors);
  // Out-of-range numbers, including 0 and negatives, give base unchanged.
  if (n < 1 || n > static_cast<int>(elements.size())) return base;
  return elements[static_cast<std::size_t>(n - 1)].over(base);
}

std::string color_text(Attr a) {
  std::string s(kLetters[a.fg() & 7]);
  if (a.fg() >= 8) s += '+';
  if (a.blink()) s += '*';
  s += '/';
  s += kLetters[a.bg() & 7];
  if (a.bg() >= 8) s += '+';
  return s;
}

ColorSet::ColorSet()
    : attrs_{Attr(kWhite, kBlack), Attr(kBlack, kWhite), Attr(kBlack, kBlack), Attr(kBlack, kBlack),
             Attr(kBlack, kWhite)} {}

void ColorSet::merge(std::string_view colors) {
  const auto elements = parse_color_elements(colors);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i >= attrs_.size()) {
      // Empty elements past the end add nothing, so trailing commas never grow the set. A later
      // non-empty element fills the gap with copies of element 1.
      if (elements[i].empty()) continue;
      attrs_.resize(i + 1, attrs_[0]);
    }
    attrs_[i] = elements[i].over(attrs_[i]);
  }
}

Attr ColorSet::element(int n) const {
  if (n < 1 || n > size()) return attrs_[0];
  return attrs_[static_cast<std::size_t>(n - 1)];
}

std::string ColorSet::text() const {
  std::string s;
  for (std::size_t i = 0; i < attrs_.size(); ++i) {
    if (i) s += ',';
    s += color_text(attrs_[i]);
  }
  return s;
}

}  // namespace platform::console

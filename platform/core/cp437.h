// Code page 437 text: the byte form of every text inside the program.
//
// Tables, memos, print files and the cell grid hold code page 437 bytes in
// std::string. UTF-8 exists only at the edges (terminal, XML, spreadsheets);
// these functions cross that edge. Literals with characters beyond ASCII are
// written in UTF-8 source and converted at compile time with "..."_cp.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::core {

// Unicode code point of each code page 437 byte, with the display glyphs of
// the control range (0x01-0x1F, 0x7F); 0x00 shows as a blank.
inline constexpr std::array<char32_t, 256> kCp437ToUnicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x20,   0x21,   0x22,   0x23,   0x24,   0x25,   0x26,   0x27,    // 20
    0x28,   0x29,   0x2A,   0x2B,   0x2C,   0x2D,   0x2E,   0x2F,    //
    0x30,   0x31,   0x32,   0x33,   0x34,   0x35,   0x36,   0x37,    // 30
    0x38,   0x39,   0x3A,   0x3B,   0x3C,   0x3D,   0x3E,   0x3F,    //
    0x40,   0x41,   0x42,   0x43,   0x44,   0x45,   0x46,   0x47,    // 40
    0x48,   0x49,   0x4A,   0x4B,   0x4C,   0x4D,   0x4E,   0x4F,    //
    0x50,   0x51,   0x52,   0x53,   0x54,   0x55,   0x56,   0x57,    // 50
    0x58,   0x59,   0x5A,   0x5B,   0x5C,   0x5D,   0x5E,   0x5F,    //
    0x60,   0x61,   0x62,   0x63,   0x64,   0x65,   0x66,   0x67,    // 60
    0x68,   0x69,   0x6A,   0x6B,   0x6C,   0x6D,   0x6E,   0x6F,    //
    0x70,   0x71,   0x72,   0x73,   0x74,   0x75,   0x76,   0x77,    // 70
    0x78,   0x79,   0x7A,   0x7B,   0x7C,   0x7D,   0x7E,   0x2302,  //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// The code page 437 byte of a code point, or -1 when it has none. ASCII
// (control characters included) maps to itself; the control glyphs map back
// to their bytes.
constexpr int cp437_from_unicode(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int b = 1; b < 256; ++b) {
    if (b >= 0x20 && b < 0x7F) continue;
    if (kCp437ToUnicode[static_cast<std::size_t>(b)] == cp) return b;
  }
  return -1;
}

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input yields
// U+FFFD and consumes one byte.
constexpr char32_t decode_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b >> 6) != 0x2) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

// UTF-8 form of code page 437 text. With glyphs=true every byte becomes its
// display glyph (screens); otherwise control bytes pass through unchanged
// (files such as XML, where CR LF must stay CR LF).
std::string cp437_to_utf8(std::string_view text, bool glyphs = false);

// Code page 437 form of UTF-8 text; characters without a form become
// `replacement`.
std::string utf8_to_cp437(std::string_view text, char replacement = '?');

// Appends the UTF-8 encoding of one code point.
void append_utf8(std::string& out, char32_t cp);

// Letter case and blanks of code page 437 text as the program compares and
// keys it: only the ASCII letters change case (accented letters stay as
// they are), and only blanks are trimmed (never tabs or other bytes).
constexpr char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string upper(std::string_view text);
std::string lower(std::string_view text);
std::string trim(std::string_view text);  // both ends
std::string trim_left(std::string_view text);
std::string trim_right(std::string_view text);
// Table text as screens, reports and logs show it: the control bytes
// (0x00-0x1F, 0x7F) become blanks.
std::string blank_controls(std::string text);
// Text laid into a column of fixed width: fit() cuts or pads with blanks to
// exactly `width`; pad_right() only pads, leaving longer text whole.
std::string fit(std::string_view text, std::size_t width);
std::string pad_right(std::string_view text, std::size_t width);
// `line` with `text` written over it from 1-based `column`, the line
// lengthened with blanks when the text runs past its end.
std::string put_text(std::string line, int column, std::string_view text);

template <std::size_t N>
struct Utf8Chars {
  char chars[N]{};
  consteval Utf8Chars(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
  }
};

// The result of a _cp literal: code page 437 bytes known at compile time.
template <std::size_t N>
struct Cp437Literal {
  char bytes[N]{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {bytes, size}; }
  constexpr operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }
  std::string str() const { return std::string(view()); }
  friend std::string operator+(const std::string& a, const Cp437Literal& b) { return a + b.str(); }
  friend std::string operator+(const Cp437Literal& a, const std::string& b) { return a.str() + b; }
  friend bool operator==(std::string_view a, const Cp437Literal& b) { return a == b.view(); }
};

}  // namespace platform::core

// "Lunedì"_cp: the code page 437 bytes of a UTF-8 literal. A character with no
// code page 437 form stops the compilation.
template <platform::core::Utf8Chars S>
consteval auto operator""_cp() {
  using namespace platform::core;
  constexpr std::size_t n = sizeof(S.chars);
  Cp437Literal<n> out;
  std::string_view src(S.chars, n - 1);
  std::size_t i = 0;
  while (i < src.size()) {
    const int b = cp437_from_unicode(decode_utf8(src, i));
    if (b < 0) throw "character without a code page 437 form";
    out.bytes[out.size++] = static_cast<char>(b);
  }
  return out;
}

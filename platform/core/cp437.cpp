/*
 * Converts text between code page 437 bytes and UTF-8. One direction maps each byte through
 * kCp437ToUnicode and encodes it with append_utf8. The other decodes with decode_utf8 and maps
 * back with cp437_from_unicode. Also holds byte-wise helpers for ASCII-only case change,
 * blank-only trimming and fixed-width column layout.
 */
#include "platform/core/cp437.h"

namespace platform::core {

// The sequence length follows from the code point range. For example, 0xE9 gives 0xC0|3 = 0xC3 and
// then 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string cp437_to_utf8(std::string_view text, bool glyphs) {
  std::string out;
  // A capacity hint only; three-byte glyphs can exceed it, and the string then grows.
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Without glyphs the control bytes, NUL included, are copied raw; every other byte goes
    // through the table.
    if (!glyphs && (b < 0x20 || b == 0x7F)) {
      out += c;
    } else {
      append_utf8(out, kCp437ToUnicode[b]);
    }
  }
  return out;
}

std::string utf8_to_cp437(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // decode_utf8 moves i past the sequence, or past one byte on malformed input, so the loop
    // always makes progress.
    const int b = cp437_from_unicode(decode_utf8(text, i));
    out += b < 0 ? replacement : static_cast<char>(b);
  }
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  // Uses the char overload, so bytes outside a-z and A-Z stay unchanged.
  for (char& c : out) c = upper(c);
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

std::string trim_left(std::string_view text) {
  const std::size_t b = text.find_first_not_of(' ');
  // Empty or all-blank text finds no position and yields an empty string.
  return b == std::string_view::npos ? std::string() : std::string(text.substr(b));
}

std::string trim_right(std::string_view text) {
  // For all-blank text find_last_not_of returns npos, and npos + 1 wraps to 0, giving an empty
  // result.
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

std::string trim(std::string_view text) {
  return trim_right(trim_left(text));
}

std::string blank_controls(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return text;
}

std::string fit(std::string_view text, std::size_t width) {
  std::string out(text);
  // resize both cuts longer text and pads shorter text with blanks.
  out.resize(width, ' ');
  return out;
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.resize(width, ' ');
  return out;
}

std::string put_text(std::string line, int column, std::string_view text) {
  // A column below 1 is treated as column 1.
  const std::size_t at = static_cast<std::size_t>(column < 1 ? 0 : column - 1);
  // Example: "....", column 3, "abcd" gives at = 2 and needs length 6, so the line is padded to 6
  // and then overwritten to "..abcd".
  if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
  line.replace(at, text.size(), text);
  return line;
}

}  // namespace platform::core

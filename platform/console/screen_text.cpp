/*
 * Renders a Screen as UTF-8 text, each cell's byte shown through the code page 437 table, and
 * checks a screen against a ScreenExpect. compare_screen splits the expected text and colour
 * blocks with block_rows, then compares text row by row and colours cell by cell through the
 * legend, gathering every mismatch into one message that ends with dump_screen's full picture.
 * make_legend gives colours letters in the order they first appear, scanning rows top to bottom;
 * dump_screen and expectation_of both use it, so their letters agree for the same screen.
 */
#include "platform/console/screen_text.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/core/cp437.h"

namespace platform::console {
namespace {

using core::kCp437ToUnicode;

// The loop ends only because decode_utf8 moves i past each code point it reads.
std::u32string decode(std::string_view utf8) {
  std::u32string out;
  std::size_t i = 0;
  while (i < utf8.size()) out += core::decode_utf8(utf8, i);
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) core::append_utf8(out, c);
  return out;
}

// The cell's byte indexes the table directly.
char32_t glyph(const Cell& c) {
  return kCp437ToUnicode[c.ch];
}

// Letters for the colours of a screen, in order of first appearance.
std::map<int, char> make_legend(const Screen& s) {
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::map<int, char> legend;
  for (int r = 0; r < s.rows(); ++r) {
    for (int c = 0; c < s.cols(); ++c) {
      // The key packs the foreground into the low bits, the background shifted left by 4, and
      // blink as 256; for example foreground 14 on background 7 gives 14 | 112 = 126.
      const int key =
          s.at(r, c).attr.fg() | s.at(r, c).attr.bg() << 4 | (s.at(r, c).attr.blink() ? 256 : 0);
      if (!legend.contains(key)) {
        // Since C++17 the right side of the assignment runs before legend[key] inserts, so the
        // first colour gets 'a'; after 62 colours every new one gets '?'.
        legend[key] = legend.size() < kLetters.size() ? kLetters[legend.size()] : '?';
      }
    }
  }
  return legend;
}

int attr_key(Attr a) {
  return a.fg() | a.bg() << 4 | (a.blink() ? 256 : 0);
}

}  // namespace

std::vector<std::string> block_rows(std::string_view block) {
  // Only one newline is removed at each end, so "\n" gives a single empty row and an empty block
  // also gives one empty row.
  if (!block.empty() && block.front() == '\n') block.remove_prefix(1);
  if (!block.empty() && block.back() == '\n') block.remove_suffix(1);
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (true) {
    const auto nl = block.find('\n', start);
    // On the last row nl is npos, so nl - start is huge and substr takes the rest of the block.
    rows.emplace_back(block.substr(start, nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return rows;
}

std::string screen_text(const Screen& s, Rect r) {
  r = s.clip(r);
  std::string out;
  for (int row = r.top; row <= r.bottom; ++row) {
    std::u32string line;
    for (int col = r.left; col <= r.right; ++col) line += glyph(s.at(row, col));
    // Rows that trim to nothing still leave their separating newline, as in "  1\n\n2", and the
    // loop below then removes the ones left at the end.
    if (row > r.top) out += '\n';
    out += core::trim_right(encode(line));
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string screen_text(const Screen& s) {
  return screen_text(s, s.bounds());
}

std::string dump_screen(const Screen& s) {
  const auto legend = make_legend(s);
  std::string out = fmt::format("screen {} x {}, cursor at {},{} shape {}\n", s.rows(), s.cols(),
                                s.cursor_row(), s.cursor_col(), static_cast<int>(s.cursor_shape()));
  const std::string ruler = [&] {
    std::string r;
    // The ruler repeats the digits of each column number modulo 10, so 12 columns read
    // 012345678901.
    for (int c = 0; c < s.cols(); ++c) r += static_cast<char>('0' + c % 10);
    return r;
  }();
  out += "    " + ruler + "\n";
  for (int r = 0; r < s.rows(); ++r) {
    std::u32string line;
    for (int c = 0; c < s.cols(); ++c) line += glyph(s.at(r, c));
    // Rows are not trimmed here, and '|' marks the right edge so that trailing blanks show.
    out += fmt::format("{:2}: {}|\n", r, encode(line));
  }
  out += "colours:\n";
  for (int r = 0; r < s.rows(); ++r) {
    std::string line;
    // legend.at finds every key, because make_legend visited the same cells.
    for (int c = 0; c < s.cols(); ++c) line += legend.at(attr_key(s.at(r, c).attr));
    out += fmt::format("{:2}: {}\n", r, line);
  }
  out += "legend:";
  for (const auto& [key, letter] : legend) {
    // The key is unpacked the way make_legend packed it: low 4 bits foreground, next 4 background,
    // 256 blink.
    out += fmt::format(" {}={}", letter, color_text(Attr(key & 15, (key >> 4) & 15, key & 256)));
  }
  out += '\n';
  return out;
}

ScreenExpect expectation_of(const Screen& s) {
  const auto legend = make_legend(s);
  ScreenExpect e;
  for (int r = 0; r < s.rows(); ++r) {
    // Full-width rows: none is empty, so none is taken for a block's edge.
    std::u32string line;
    for (int c = 0; c < s.cols(); ++c) line += glyph(s.at(r, c));
    // Rows are joined by newlines with none at the start or end, which is the shape block_rows
    // reads back.
    if (r) e.text += '\n';
    e.text += encode(line);
    if (r) e.colors += '\n';
    for (int c = 0; c < s.cols(); ++c) e.colors += legend.at(attr_key(s.at(r, c).attr));
  }
  for (const auto& [key, letter] : legend) {
    e.legend[letter] = color_text(Attr(key & 15, (key >> 4) & 15, key & 256));
  }
  return e;
}

std::optional<std::string> compare_screen(const Screen& s, const ScreenExpect& e) {
  const auto rows = block_rows(e.text);
  // An empty colours block would otherwise come back from block_rows as one empty row.
  const auto color_rows = e.colors.empty() ? std::vector<std::string>{} : block_rows(e.colors);
  // For example, left 2 on a 6-column screen gives width 4.
  const int width = e.width >= 0 ? e.width : s.cols() - e.left;
  std::map<char, Attr> legend;
  // Each legend text is turned into an Attr once, here, and the cells are then compared as Attr
  // values.
  for (const auto& [letter, text] : e.legend) legend[letter] = color_element(text, 1, Attr());

  std::string diff;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = e.top + static_cast<int>(i);
    std::u32string want = decode(rows[i]);
    // resize also cuts expected rows that are longer than width, so text past the width is never
    // checked; a negative width acts as 0.
    want.resize(static_cast<std::size_t>(std::max(width, 0)), U' ');
    std::u32string got;
    for (int c = 0; c < width; ++c) {
      // Rows below the screen or columns past its right edge get '\0' for now, replaced just
      // below.
      got += row < s.rows() && e.left + c < s.cols() ? glyph(s.at(row, e.left + c)) : U'\0';
    }
    // Cells past the screen's edge match nothing.
    for (auto& ch : got) {
      if (ch == U'\0') ch = U'\uFFFD';
    }
    if (got != want) {
      diff += fmt::format("row {:2} expected: |{}|\n       actual:   |{}|\n", row, encode(want),
                          encode(got));
    }
  }
  for (std::size_t i = 0; i < color_rows.size(); ++i) {
    const int row = e.top + static_cast<int>(i);
    const std::string& letters = color_rows[i];
    std::string got_letters;
    bool bad = false;
    // A colour row shorter than width leaves its remaining cells unchecked.
    for (int c = 0; c < width && c < static_cast<int>(letters.size()); ++c) {
      const char want = letters[static_cast<std::size_t>(c)];
      const Attr have = s.at(row, e.left + c).attr;
      if (want == ' ' || want == '.') {
        got_letters += want;
        continue;
      }
      const auto it = legend.find(want);
      // A letter with no legend ends the checking of this row, so the summary line below shows
      // only the cells checked before it.
      if (it == legend.end()) {
        diff += fmt::format("colour letter '{}' has no legend\n", want);
        bad = true;
        break;
      }
      if (it->second == have) {
        got_letters += want;
      } else {
        got_letters += '!';
        bad = true;
        diff += fmt::format("row {} col {}: expected {} ({}), actual {}\n", row, e.left + c, want,
                            color_text(it->second), color_text(have));
      }
    }
    // Wrong cells show as '!' among the letters that matched.
    if (bad)
      diff += fmt::format("row {:2} colours: |{}| ('!' marks a wrong colour)\n", row, got_letters);
  }
  if (diff.empty()) return std::nullopt;
  // Every row diff and colour error comes first, then the whole screen.
  return "screen differs:\n" + diff + dump_screen(s);
}

}  // namespace platform::console

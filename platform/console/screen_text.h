// Screens as text, for tests and failure messages: the rows of the grid in
// UTF-8 (each code page 437 byte as its glyph) and, where colours matter, a
// block of one letter per cell with a legend of what each letter means.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/screen.h"

namespace platform::console {

// What a part of the screen must show. `text` is a block of rows in UTF-8;
// a newline right at its start and one at its end are ignored, so raw
// string literals can start on their own line. Each row is compared from
// (top + i, left) over `width` columns (-1: up to the right edge), padded
// with blanks, so trailing blanks need not be written.
// `colors`, when not empty, has the same shape: each letter names the
// colour of its cell through `legend` ('r' -> "W+/R"); a blank or '.' is
// not checked.
struct ScreenExpect {
  std::string text{};
  std::string colors{};
  std::map<char, std::string> legend{};
  int top = 0;
  int left = 0;
  int width = -1;
};

// Splits a block into rows as ScreenExpect reads it.
std::vector<std::string> block_rows(std::string_view block);

// The rows of a rectangle in UTF-8, right-trimmed, joined by '\n', without
// the empty rows at the end.
std::string screen_text(const Screen& s, Rect r);
std::string screen_text(const Screen& s);

// The whole screen for a failure message: numbered rows, the colour block
// with a legend made on the fly, and the cursor.
std::string dump_screen(const Screen& s);

// An expectation of the whole screen as it is: every row, and every cell's
// colour with a legend.
ScreenExpect expectation_of(const Screen& s);

// Nothing when the screen matches; otherwise a message with every differing
// row (expected and actual) and the whole screen.
std::optional<std::string> compare_screen(const Screen& s, const ScreenExpect& e);

}  // namespace platform::console

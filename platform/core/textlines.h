// Breaking memo text into display lines: the one rule shared by memo windows,
// the memo editor, the text viewer and the display form of memo values.
//
// A line ends at a hard line end (CR LF, or LF alone), after the last blank
// that fits in the width (the blank itself is not shown), or at the width when
// a word is longer than it. Tabs are expanded to the next multiple of the tab
// width, counted from the start of their hard line. Without wrapping, each
// hard line is one display line cut at the width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::core {

struct LineBreaking {
  int width = 79;     // columns; less than 1 counts as 1
  int tab_width = 4;  // less than 1 counts as 1
  bool wrap = true;
};

struct TextLine {
  std::string text;              // tabs expanded, no line end, no breaking blank
  std::size_t source_begin = 0;  // byte offset in the source where the line starts
};

// Every display line of `text`. An empty text has no lines; a hard line end
// at the very end of the text does not start another line.
std::vector<TextLine> break_lines(std::string_view text, const LineBreaking& how);

// The number of display lines.
std::size_t line_count(std::string_view text, const LineBreaking& how);

// Display line n (1-based); empty text when there is no such line.
std::string line_at(std::string_view text, std::size_t n, const LineBreaking& how);

}  // namespace platform::core

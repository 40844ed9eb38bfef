/*
 * break_lines splits the text at each LF into hard lines and drops a CR only where it comes just
 * before an LF. For each hard line, expand_tabs builds the line with its tabs expanded and records
 * each character's source offset, and break_hard_line then cuts it into display lines at the last
 * fitting blank or at the width. line_count and line_at run the whole breaking again on every
 * call.
 */
#include "platform/core/textlines.h"

#include <algorithm>

namespace platform::core {
namespace {

// One hard line with its tabs expanded; `origin[i]` is the source offset of
// expanded character i.
struct Expanded {
  std::string text;
  std::vector<std::size_t> origin;
};

// `offset` is the hard line's start in the whole text, so `origin` holds offsets into the full
// source, not into the line.
Expanded expand_tabs(std::string_view line, std::size_t offset, int tab_width) {
  Expanded e;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t') {
      const auto tw = static_cast<std::size_t>(tab_width);
      // Next tab stop from the current column: with tab width 4, column 1 gives a stop at 4 (three
      // blanks), and column 4 gives 8, so a tab already on a stop adds a full tab width. All of
      // its blanks map back to the tab's own offset.
      const std::size_t stop = (e.text.size() / tw + 1) * tw;
      while (e.text.size() < stop) {
        e.text += ' ';
        e.origin.push_back(offset + i);
      }
    } else {
      e.text += line[i];
      e.origin.push_back(offset + i);
    }
  }
  return e;
}

void break_hard_line(const Expanded& e, std::size_t line_begin, const LineBreaking& how,
                     std::size_t width, std::vector<TextLine>& out) {
  const std::string& s = e.text;
  // Past the last expanded character (an empty hard line) the start falls back to the hard line's
  // own start.
  auto origin = [&](std::size_t pos) { return pos < e.origin.size() ? e.origin[pos] : line_begin; };
  // Without wrapping, whatever lies past the width is dropped.
  if (!how.wrap) {
    out.push_back({s.substr(0, width), line_begin});
    return;
  }
  std::size_t pos = 0;
  // A do-while loop, so an empty hard line still gives one empty display line.
  do {
    const std::size_t rest = s.size() - pos;
    if (rest <= width) {
      out.push_back({s.substr(pos), pos == 0 ? line_begin : origin(pos)});
      return;
    }
    // A blank at column width + 1 still ends the line: it is not shown.
    const std::size_t k = s.substr(pos, width + 1).rfind(' ');
    // A blank only at the first column would give an empty line, so the text is cut hard at the
    // width instead.
    if (k == std::string::npos || k == 0) {
      out.push_back({s.substr(pos, width), pos == 0 ? line_begin : origin(pos)});
      pos += width;
    } else {
      out.push_back({s.substr(pos, k), pos == 0 ? line_begin : origin(pos)});
      // Skipping past the blank keeps it off both lines.
      pos += k + 1;
    }
  } while (pos < s.size());
}

}  // namespace

std::vector<TextLine> break_lines(std::string_view text, const LineBreaking& how) {
  const std::size_t width = static_cast<std::size_t>(std::max(how.width, 1));
  const int tab_width = std::max(how.tab_width, 1);
  std::vector<TextLine> out;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::size_t content_end = end;
    // `end < text.size()` holds only when an LF was found, so a CR at the very end of the text, or
    // one alone inside it, stays as text.
    if (content_end > begin && end < text.size() && text[content_end - 1] == '\r') --content_end;
    const Expanded e = expand_tabs(text.substr(begin, content_end - begin), begin, tab_width);
    break_hard_line(e, begin, how, width, out);
    // For text ending in LF, `next` equals the size, so no further line is started.
    begin = next;
  }
  return out;
}

std::size_t line_count(std::string_view text, const LineBreaking& how) {
  return break_lines(text, how).size();
}

std::string line_at(std::string_view text, std::size_t n, const LineBreaking& how) {
  std::vector<TextLine> lines = break_lines(text, how);
  // `n` is 1-based: both 0 and any number past the last line give the empty text.
  if (n < 1 || n > lines.size()) return {};
  return std::move(lines[n - 1].text);
}

}  // namespace platform::core

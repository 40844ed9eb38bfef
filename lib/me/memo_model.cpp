/*
 * Keeps the memo text with only hard CR LF breaks and a byte-offset cursor into it. After every
 * edit, break_lines recomputes the display lines, each recording where it starts in the text.
 * line_of and col_at turn an offset into a display line and an expanded column; offset_at and
 * line_end turn a line and column back into an offset. Edits call edited(), which marks the
 * change, lays the lines out again and resets the wanted column. Horizontal moves also reset the
 * wanted column, while vertical moves aim at it, so crossing a short line keeps the column.
 */
#include "lib/me/memo_model.h"

#include <algorithm>

namespace lib::me {

using platform::core::LineBreaking;

MemoModel::MemoModel(std::string text, int line_length, int tab_width)
    : text_(std::move(text)),
      line_length_(std::max(line_length, 1)),
      tab_width_(std::max(tab_width, 1)) {
  relayout();
}

void MemoModel::relayout() {
  lines_ = platform::core::break_lines(text_, LineBreaking{line_length_, tab_width_, true});
  // A text ending in LF, or a layout with no lines, gets an empty line at the text's end for the
  // cursor to stand on.
  if (lines_.empty() || text_.back() == '\n') lines_.push_back({"", text_.size()});
}

void MemoModel::edited() {
  changed_ = true;
  relayout();
  want_col_ = column();
}

// Display lines start at increasing offsets, so the answer is the last one starting at or before
// offset.
int MemoModel::line_of(std::size_t offset) const {
  int found = 0;
  for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
    if (lines_[static_cast<std::size_t>(i)].source_begin <= offset)
      found = i;
    else
      break;
  }
  return found;
}

std::size_t MemoModel::hard_begin(std::size_t offset) const {
  const std::size_t nl = offset == 0 ? std::string::npos : text_.rfind('\n', offset - 1);
  return nl == std::string::npos ? 0 : nl + 1;
}

int MemoModel::col_at(std::size_t offset) const {
  int col = 0;
  for (std::size_t p = hard_begin(offset); p < offset && p < text_.size(); ++p) {
    // A tab moves to the next multiple of the tab width: from column 1 with width 4, (1 / 4 + 1) *
    // 4 = 4.
    col = text_[p] == '\t' ? (col / tab_width_ + 1) * tab_width_ : col + 1;
  }
  return col;
}

std::size_t MemoModel::line_end(int line) const {
  const std::size_t begin = lines_[static_cast<std::size_t>(line)].source_begin;
  std::size_t hard = text_.find('\n', begin);
  if (hard == std::string::npos)
    hard = text_.size();
  else if (hard > begin && text_[hard - 1] == '\r')
    --hard;
  if (line + 1 < static_cast<int>(lines_.size())) {
    const std::size_t next = lines_[static_cast<std::size_t>(line) + 1].source_begin;
    // A soft break: the line ends on its last character (or the blank the
    // wrap swallowed), the next one begins after it.
    if (next <= hard && next > begin) return next - 1;
  }
  return hard;
}

std::size_t MemoModel::offset_at(int line, int column) const {
  line = std::clamp(line, 0, static_cast<int>(lines_.size()) - 1);
  const std::size_t begin = lines_[static_cast<std::size_t>(line)].source_begin;
  const std::size_t end = line_end(line);
  // Columns are counted within the hard line, so tabs on a wrapped line expand as on the unwrapped
  // one; base removes the part on earlier display lines.
  const int base = col_at(begin);
  int col = base;
  for (std::size_t p = begin; p < end; ++p) {
    const int next = text_[p] == '\t' ? (col / tab_width_ + 1) * tab_width_ : col + 1;
    if (next - base > column) return p;
    col = next;
  }
  return end;
}

int MemoModel::line() const {
  return line_of(cursor_);
}

int MemoModel::column() const {
  const std::size_t begin = lines_[static_cast<std::size_t>(line())].source_begin;
  return col_at(cursor_) - col_at(begin);
}

std::size_t MemoModel::step_right(std::size_t offset) const {
  if (offset >= text_.size()) return text_.size();
  // A CR LF pair counts as one step, so the cursor never stands between the two, and del and
  // backspace remove both.
  if (text_[offset] == '\r' && offset + 1 < text_.size() && text_[offset + 1] == '\n')
    return offset + 2;
  return offset + 1;
}

std::size_t MemoModel::step_left(std::size_t offset) const {
  if (offset == 0) return 0;
  if (text_[offset - 1] == '\n' && offset >= 2 && text_[offset - 2] == '\r') return offset - 2;
  return offset - 1;
}

void MemoModel::keep_column(bool keep) {
  if (!keep) want_col_ = column();
}

void MemoModel::type(unsigned char c, bool insert) {
  // Overwrite never replaces a CR, an LF or the end of the text; there the character is inserted
  // instead, so overtyping "ab\r\ncd" with "XYZ" gives "XYZ\r\ncd".
  const bool at_line_end =
      cursor_ >= text_.size() || text_[cursor_] == '\r' || text_[cursor_] == '\n';
  if (insert || at_line_end) {
    text_.insert(cursor_, 1, static_cast<char>(c));
  } else {
    text_[cursor_] = static_cast<char>(c);
  }
  ++cursor_;
  edited();
}

void MemoModel::enter(bool insert) {
  if (insert) {
    text_.insert(cursor_, "\r\n");
    cursor_ += 2;
    edited();
    return;
  }
  // Overwrite: to the start of the next line, adding one at the end.
  const int l = line();
  if (l + 1 < static_cast<int>(lines_.size())) {
    // Moving to the next line changes no text, so changed stays as it was.
    cursor_ = lines_[static_cast<std::size_t>(l) + 1].source_begin;
    keep_column(false);
  } else {
    text_ += "\r\n";
    cursor_ = text_.size();
    edited();
  }
}

void MemoModel::backspace() {
  if (cursor_ == 0) return;
  const std::size_t p = step_left(cursor_);
  text_.erase(p, cursor_ - p);
  cursor_ = p;
  edited();
}

void MemoModel::del() {
  if (cursor_ >= text_.size()) return;
  text_.erase(cursor_, step_right(cursor_) - cursor_);
  edited();
}

void MemoModel::del_word_right() {
  std::size_t p = cursor_;
  auto blank = [&](std::size_t i) { return text_[i] == ' ' || text_[i] == '\t'; };
  auto in_line = [&](std::size_t i) {
    return i < text_.size() && text_[i] != '\r' && text_[i] != '\n';
  };
  while (in_line(p) && !blank(p)) ++p;
  while (in_line(p) && blank(p)) ++p;
  if (p == cursor_) return;
  text_.erase(cursor_, p - cursor_);
  edited();
}

void MemoModel::del_line() {
  const int l = line();
  const std::size_t begin = lines_[static_cast<std::size_t>(l)].source_begin;
  // The range reaches the next display line's start, so it takes the line's CR LF or, on a wrapped
  // line, the blank the wrap swallowed. For example, "aaa bbb ccc" at length 7 loses "aaa bbb "
  // and keeps "ccc".
  std::size_t end = l + 1 < static_cast<int>(lines_.size())
                        ? lines_[static_cast<std::size_t>(l) + 1].source_begin
                        : text_.size();
  if (end == begin) {
    // The empty last line: the line end before it goes instead.
    if (begin == 0) return;
    const std::size_t p = step_left(begin);
    text_.erase(p, begin - p);
    cursor_ = hard_begin(p);
  } else {
    text_.erase(begin, end - begin);
    cursor_ = begin;
  }
  edited();
}

void MemoModel::reformat() {
  // Unlike an edit, this marks no change and keeps the cursor where it was.
  relayout();
}

void MemoModel::left() {
  cursor_ = step_left(cursor_);
  keep_column(false);
}

void MemoModel::right() {
  cursor_ = step_right(cursor_);
  keep_column(false);
}

void MemoModel::up() {
  const int l = line();
  if (l > 0) cursor_ = offset_at(l - 1, want_col_);
}

void MemoModel::down() {
  const int l = line();
  if (l + 1 < static_cast<int>(lines_.size())) cursor_ = offset_at(l + 1, want_col_);
}

void MemoModel::home() {
  cursor_ = lines_[static_cast<std::size_t>(line())].source_begin;
  keep_column(false);
}

void MemoModel::end() {
  cursor_ = line_end(line());
  keep_column(false);
}

void MemoModel::word_right() {
  auto blank = [&](std::size_t i) {
    const char c = text_[i];
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  };
  std::size_t p = cursor_;
  while (p < text_.size() && !blank(p)) ++p;
  while (p < text_.size() && blank(p)) ++p;
  cursor_ = p;
  keep_column(false);
}

void MemoModel::word_left() {
  auto blank = [&](std::size_t i) {
    const char c = text_[i];
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  };
  std::size_t p = cursor_;
  while (p > 0 && blank(p - 1)) --p;
  while (p > 0 && !blank(p - 1)) --p;
  cursor_ = p;
  keep_column(false);
}

void MemoModel::page_up(int rows) {
  // rows below 1 count as 1, and the target line is clamped to the first or last line.
  const int l = std::max(line() - std::max(rows, 1), 0);
  cursor_ = offset_at(l, want_col_);
}

void MemoModel::page_down(int rows) {
  const int l = std::min(line() + std::max(rows, 1), static_cast<int>(lines_.size()) - 1);
  cursor_ = offset_at(l, want_col_);
}

void MemoModel::top() {
  cursor_ = 0;
  keep_column(false);
}

void MemoModel::bottom() {
  cursor_ = lines_.back().source_begin;
  keep_column(false);
}

void MemoModel::bottom_right() {
  cursor_ = text_.size();
  keep_column(false);
}

void MemoModel::go(int line, int column) {
  cursor_ = offset_at(line, column);
  keep_column(false);
}

}  // namespace lib::me

// The memo editor's text model: the text with its hard line ends, shown
// word-wrapped at the line length (tabs expanded), and a cursor in it.
//
// Only hard line ends (CR LF) are ever stored: the wrapping is recomputed
// from the text on every change, so the text never holds soft breaks and a
// reformat only lays the lines out again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/textlines.h"

namespace lib::me {

class MemoModel {
 public:
  explicit MemoModel(std::string text, int line_length = 67, int tab_width = 4);

  const std::string& text() const { return text_; }
  bool changed() const { return changed_; }
  std::size_t cursor() const { return cursor_; }
  int line_length() const { return line_length_; }

  // Display lines; a text ending with a line end has an empty last line for
  // the cursor to stand on.
  const std::vector<platform::core::TextLine>& lines() const { return lines_; }
  // Display line and column of the cursor (0-based).
  int line() const;
  int column() const;

  // Editing. Insert mode puts characters in; overwrite types over them but
  // never over a line end.
  void type(unsigned char c, bool insert);
  void enter(bool insert);
  void backspace();
  void del();
  void del_word_right();
  void del_line();
  void reformat();

  // Movement.
  void left();
  void right();
  void up();
  void down();
  void home();
  void end();
  void word_left();
  void word_right();
  void page_up(int rows);
  void page_down(int rows);
  void top();
  void bottom();        // start of the last line
  void bottom_right();  // end of the text
  // Cursor to a display line and column (clamped).
  void go(int line, int column);

 private:
  void relayout();
  void edited();
  int line_of(std::size_t offset) const;
  std::size_t hard_begin(std::size_t offset) const;
  int col_at(std::size_t offset) const;  // expanded column within its hard line
  std::size_t line_end(int line) const;
  std::size_t offset_at(int line, int column) const;
  std::size_t step_right(std::size_t offset) const;
  std::size_t step_left(std::size_t offset) const;
  void keep_column(bool keep);

  std::string text_;
  int line_length_;
  int tab_width_;
  std::vector<platform::core::TextLine> lines_;
  std::size_t cursor_ = 0;
  int want_col_ = 0;
  bool changed_ = false;
};

}  // namespace lib::me

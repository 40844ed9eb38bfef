// The entry field: a value reached through an access, edited in a buffer
// under a picture. This is the editing logic alone; drawing is done by
// whoever owns the screen (see read.h), from display_text() and cursor().
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lib/get/picture.h"
#include "platform/core/value.h"

namespace lib::get {

using platform::core::Value;

// Read-and-write access to a variable or a table field.
struct Access {
  std::function<Value()> get;
  std::function<void(const Value&)> set;
};

// Access to a caller's variable; the variable must outlive the field.
Access var_access(Value& v);

// WHEN and VALID: called with the value the field's text stands for.
using Check = std::function<bool(const Value&)>;

struct FieldDef {
  int row = 0, col = 0;  // absolute screen position
  Access access;
  std::string name;
  std::string picture;
  std::string color;    // pair 1 shown, pair 2 while edited
  Check when;           // empty: always true
  Check valid;          // empty: always true
  bool secret = false;  // shown masked, never copied
};

class Field {
 public:
  explicit Field(FieldDef def);

  const FieldDef& def() const { return def_; }
  const std::string& name() const { return def_.name; }
  int row() const { return def_.row; }
  int col() const { return def_.col; }
  bool secret() const { return def_.secret; }

  // The variable's value.
  Value var() const { return def_.access.get ? def_.access.get() : Value(); }
  // The value the field's text stands for (the variable's value without focus).
  Value edit_value() const;

  bool when() const { return !def_.when || def_.when(edit_value()); }
  bool valid() const { return !def_.valid || def_.valid(edit_value()); }

  // Focus: the buffer is loaded from the variable and can be edited.
  void set_focus();
  void kill_focus();
  bool has_focus() const { return focus_; }
  // Reloads the buffer from the variable; the cursor goes to the start.
  void reset();
  // Stores the edit value through the access and clears the change.
  void assign();

  bool changed() const { return changed_; }
  // A date field whose text is neither blank nor a real date.
  bool bad_date() const;
  // No position can be typed on.
  bool has_edit_slots() const { return first_slot() >= 0; }
  char type() const { return type_; }
  bool numeric() const { return type_ == 'N'; }
  bool type_out() const { return type_out_; }

  const std::string& buffer() const { return buffer_; }
  int pos() const { return pos_; }
  const std::string& tmpl() const { return tmpl_; }

  // Typing: false when the character does not fit the position (nothing changes).
  bool put(unsigned char c, bool insert);
  void left();
  void right();
  void home();
  void end();
  void word_left();
  void word_right();
  void to_decimal();  // numeric fields: cursor after the decimal point
  void backspace();
  void del();
  void del_word_right();
  void del_end();
  // Cursor to the slot at display offset `offset` (a click inside the field).
  void cursor_to(int offset);

  // What the field shows: the visible part of the buffer with focus, the
  // formatted value without it; masked for a secret field.
  std::string display_text() const;
  int width() const;
  // Cursor column relative to the field's first column.
  int cursor() const;

 private:
  int first_slot() const;
  int last_slot() const;
  int next_slot(int from) const;  // -1 when none
  int prev_slot(int from) const;
  bool slot(int i) const;
  std::string edit_buffer(const Value& v) const;
  std::string clear_buffer() const;
  void scroll_to_cursor();
  std::vector<int> run_from(int from) const;
  void shift_left(int from, int count);

  FieldDef def_;
  Picture pic_;
  char type_ = 'C';
  Value original_;
  std::string tmpl_;
  std::string buffer_;
  int pos_ = 0;
  int offset_ = 0;  // first buffer position shown under @S
  bool focus_ = false;
  bool changed_ = false;
  bool type_out_ = false;
  bool clear_ = false;  // a numeric field is emptied by its first typed key
};

}  // namespace lib::get

/*
 * Edits one value of type N, D, L or text in a buffer shaped by the template derived from its
 * picture. The value is read through var() and written back only by assign(), which passes
 * edit_value() to the setter of the FieldDef's access. set_focus() calls reset(), which rereads
 * the value, recomputes the type letter and template, and fills buffer_. Typing, deletion and
 * cursor keys then change only buffer_, pos_, offset_ and the flags. Slots are template positions
 * that accept input, and the cursor moves between them. offset_ scrolls a text field whose picture
 * gives a scroll width.
 */
#include "lib/get/field.h"

#include "platform/core/cp437.h"

#include <algorithm>
#include <cctype>
#include <vector>

using platform::core::upper;

namespace lib::get {

using platform::core::Date;
using platform::core::Memo;
using platform::core::Number;

// Both lambdas capture v by reference, so v must outlive the returned Access; the getter returns v
// and the setter assigns into it.
Access var_access(Value& v) {
  return {[&v] { return v; }, [&v](const Value& x) { v = x; }};
}

namespace {

// Every type other than N, D and L is edited as text 'C'; this includes memos, which edit_value
// tells apart again.
char type_of(const Value& v) {
  switch (v.type()) {
    case 'N':
      return 'N';
    case 'D':
      return 'D';
    case 'L':
      return 'L';
    default:
      return 'C';
  }
}

bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// Type and template are derived here as well, so width() and display_text() work before the first
// focus; buffer_ stays empty until set_focus().
Field::Field(FieldDef def) : def_(std::move(def)), pic_(Picture::parse(def_.picture)) {
  original_ = var();
  type_ = type_of(original_);
  tmpl_ = effective_template(original_, pic_);
}

// Positions outside the template are never slots. Numbers and dates accept input only at '9', and
// text accepts it wherever is_edit_slot accepts the template character.
bool Field::slot(int i) const {
  if (i < 0 || i >= static_cast<int>(tmpl_.size())) return false;
  const char t = tmpl_[static_cast<std::size_t>(i)];
  if (type_ == 'N' || type_ == 'D') return t == '9';
  return is_edit_slot(t);
}

int Field::next_slot(int from) const {
  for (int i = from + 1; i < static_cast<int>(tmpl_.size()); ++i) {
    if (slot(i)) return i;
  }
  return -1;
}

// from is clamped to the template size, which lets last_slot() start the search from the size
// itself. The result is -1 when no slot lies before from.
int Field::prev_slot(int from) const {
  for (int i = std::min(from, static_cast<int>(tmpl_.size())) - 1; i >= 0; --i) {
    if (slot(i)) return i;
  }
  return -1;
}

// Position 0 is checked here because next_slot starts searching after from.
int Field::first_slot() const {
  return slot(0) ? 0 : next_slot(0);
}
int Field::last_slot() const {
  return prev_slot(static_cast<int>(tmpl_.size()));
}

// Input positions, and a number's ',' separators, become blanks; a number's '.' becomes ',' for a
// european picture. For example, a number with template "9,999.99" gives five blanks, '.', two
// blanks.
std::string Field::clear_buffer() const {
  std::string b = tmpl_;
  for (char& c : b) {
    if (c == '9' || c == 'X' || c == '!' || (type_ == 'N' && c == ','))
      c = ' ';
    else if (type_ == 'N' && c == '.')
      c = pic_.european ? ',' : '.';
  }
  return b;
}

// A zero number with blank_zero shows as the cleared buffer, a logical as one 'T' or 'F'. The
// result is padded or cut to the template length, so buffer and template indices match.
std::string Field::edit_buffer(const Value& v) const {
  std::string b;
  if (type_ == 'N') {
    b = pic_.blank_zero && v.as_double() == 0
            ? clear_buffer()
            : format_number(v.as_double(), tmpl_, pic_.european, false);
  } else if (type_ == 'L') {
    b = v.as_bool() ? "T" : "F";
  } else if (type_ == 'D') {
    b = v.as_date().text();
  } else {
    // The whole text is edited; only its display scrolls.
    Picture whole = pic_;
    whole.scroll_width = 0;
    b = transform(v, whole);
  }
  b.resize(tmpl_.size(), ' ');
  return b;
}

// The number keeps the width and decimals of the original. Text shorter than the original is
// padded with blanks to its length, and a memo stays a memo.
Value Field::edit_value() const {
  if (!focus_) return var();
  switch (type_) {
    case 'N': {
      const Number o = original_.as_number();
      return Number{parse_number(buffer_, tmpl_), o.width, o.decimals};
    }
    case 'L':
      return buffer_ == "T";
    case 'D':
      return Date::from_text(buffer_);
    default:
      break;
  }
  std::string text = buffer_;
  const std::size_t old_len = original_.as_text().size();
  if (text.size() < old_len) text.resize(old_len, ' ');
  if (original_.is_memo()) return Memo{text};
  return text;
}

// True only for a focused date field, or a date picture, that has a non-blank slot yet fails to
// parse; an all-blank buffer is an acceptable empty date.
bool Field::bad_date() const {
  if (!focus_ || !(type_ == 'D' || pic_.date)) return false;
  bool blank = true;
  for (int i = 0; i < static_cast<int>(buffer_.size()); ++i) {
    if (slot(i) && buffer_[static_cast<std::size_t>(i)] != ' ') blank = false;
  }
  return !blank && Date::from_text(buffer_).empty();
}

void Field::set_focus() {
  focus_ = true;
  reset();
}

void Field::reset() {
  if (!focus_) return;
  original_ = var();
  type_ = type_of(original_);
  tmpl_ = effective_template(original_, pic_);
  buffer_ = edit_buffer(original_);
  // With no slot in the template, the cursor stays at 0.
  pos_ = std::max(first_slot(), 0);
  offset_ = 0;
  changed_ = false;
  type_out_ = false;
  // For a number, clear_ makes the first character typed at the first slot replace the whole
  // number instead of overtyping it.
  clear_ = type_ == 'N';
}

void Field::kill_focus() {
  focus_ = false;
  changed_ = false;
  type_out_ = false;
  clear_ = false;
  offset_ = 0;
}

void Field::assign() {
  if (!focus_) return;
  if (def_.access.set) def_.access.set(edit_value());
  // Rereading the value means later edits are padded and sized against the value just stored.
  original_ = var();
  changed_ = false;
}

// Returns false and changes nothing when unfocused, off a slot, on a control character or on a
// character the type refuses. A logical takes T, Y or S as true and F or N as false, and always
// overwrites.
bool Field::put(unsigned char c, bool insert) {
  if (!focus_ || !slot(pos_) || c < 32) return false;
  const char t = tmpl_[static_cast<std::size_t>(pos_)];
  char ch = static_cast<char>(c);
  switch (type_) {
    case 'N':
      if (!is_digit(c) && c != '-') return false;
      break;
    case 'D':
      if (!is_digit(c)) return false;
      break;
    case 'L': {
      const char u = upper(c);
      if (u == 'T' || u == 'Y' || u == 'S')
        ch = 'T';
      else if (u == 'F' || u == 'N')
        ch = 'F';
      else
        return false;
      insert = false;
      break;
    }
    default:
      if (t == '9' && !is_digit(c)) return false;
      if (t == '!' || pic_.upper) ch = upper(c);
      break;
  }
  // clear_ lasts one keystroke: it empties the buffer only when that keystroke lands on the first
  // slot.
  if (clear_ && pos_ == first_slot()) buffer_ = clear_buffer();
  clear_ = false;
  if (insert) {
    // Shift the run of slots from the cursor one place right; the last drops.
    const std::vector<int> run = run_from(pos_);
    // For a run of slots {3,4,5}: position 5 takes position 4, position 4 takes position 3, then
    // position 3 receives the new character.
    for (std::size_t k = run.size(); k-- > 1;) {
      buffer_[static_cast<std::size_t>(run[k])] = buffer_[static_cast<std::size_t>(run[k - 1])];
    }
  }
  buffer_[static_cast<std::size_t>(pos_)] = ch;
  changed_ = true;
  const int next = next_slot(pos_);
  // On the last slot the cursor stays put; type_out_ then makes backspace delete this character
  // rather than the one before it.
  if (next < 0) {
    type_out_ = true;
  } else {
    pos_ = next;
  }
  scroll_to_cursor();
  return true;
}

// Collects the slots from `from` to the end. For a template "999.99", a start of 0 gives {0,1,2},
// and a start of 4 gives {4,5}.
std::vector<int> Field::run_from(int from) const {
  // A numeric field's integer digits never slide into its decimals.
  const std::size_t point = type_ == 'N' ? tmpl_.find('.') : std::string::npos;
  const bool before_point = point != std::string::npos && static_cast<std::size_t>(from) < point;
  std::vector<int> run;
  for (int i = slot(from) ? from : next_slot(from); i >= 0; i = next_slot(i)) {
    if (before_point && static_cast<std::size_t>(i) > point) break;
    run.push_back(i);
  }
  return run;
}

// Each slot of the run takes the character count slots later, and the last count slots become
// blank: with run {0,1,2}, count 1 and "123", the result is "23 ".
void Field::shift_left(int from, int count) {
  const std::vector<int> run = run_from(from);
  for (std::size_t k = 0; k < run.size(); ++k) {
    const std::size_t src = k + static_cast<std::size_t>(count);
    buffer_[static_cast<std::size_t>(run[k])] =
        src < run.size() ? buffer_[static_cast<std::size_t>(run[src])] : ' ';
  }
  changed_ = true;
  clear_ = false;
}

void Field::left() {
  clear_ = type_out_ = false;
  const int p = prev_slot(pos_);
  if (p >= 0) pos_ = p;
  scroll_to_cursor();
}

void Field::right() {
  clear_ = type_out_ = false;
  const int n = next_slot(pos_);
  if (n >= 0) pos_ = n;
  scroll_to_cursor();
}

void Field::home() {
  clear_ = type_out_ = false;
  pos_ = std::max(first_slot(), 0);
  scroll_to_cursor();
}

// The cursor goes just after the last non-blank slot, or onto it when it is the last slot; an
// empty buffer sends it to the first slot.
void Field::end() {
  clear_ = type_out_ = false;
  int last_filled = -1;
  for (int i = 0; i < static_cast<int>(buffer_.size()); ++i) {
    if (slot(i) && buffer_[static_cast<std::size_t>(i)] != ' ') last_filled = i;
  }
  if (last_filled < 0) {
    pos_ = std::max(first_slot(), 0);
  } else {
    const int n = next_slot(last_filled);
    pos_ = n >= 0 ? n : last_filled;
  }
  scroll_to_cursor();
}

void Field::word_right() {
  clear_ = type_out_ = false;
  auto blank = [&](int i) { return buffer_[static_cast<std::size_t>(i)] == ' '; };
  // The cursor skips the rest of the current word, then the blanks after it; if it reaches the
  // end, it goes to the last slot.
  int p = pos_;
  while (p >= 0 && !blank(p)) p = next_slot(p);
  while (p >= 0 && blank(p)) p = next_slot(p);
  pos_ = p >= 0 ? p : std::max(last_slot(), 0);
  scroll_to_cursor();
}

void Field::word_left() {
  clear_ = type_out_ = false;
  auto blank = [&](int i) { return buffer_[static_cast<std::size_t>(i)] == ' '; };
  // The cursor goes back over blanks, then back to the first character of the word before it.
  int p = prev_slot(pos_);
  while (p >= 0 && blank(p)) p = prev_slot(p);
  while (p >= 0) {
    const int q = prev_slot(p);
    if (q < 0 || blank(q)) break;
    p = q;
  }
  if (p >= 0) pos_ = p;
  scroll_to_cursor();
}

void Field::to_decimal() {
  if (!focus_ || type_ != 'N') return;
  const std::size_t point = tmpl_.find('.');
  if (point == std::string::npos) return;
  // The buffer is reparsed and reformatted, which puts the digits typed so far into place around
  // the point; the cursor then moves to the first decimal slot.
  buffer_ = format_number(parse_number(buffer_, tmpl_), tmpl_, pic_.european, false);
  clear_ = type_out_ = false;
  const int n = next_slot(static_cast<int>(point));
  if (n >= 0) pos_ = n;
  scroll_to_cursor();
}

void Field::backspace() {
  if (!focus_ || type_ == 'L') return;
  if (type_out_) {
    // The cursor rests on the last character typed: that one goes.
    type_out_ = false;
    del();
    return;
  }
  const int p = prev_slot(pos_);
  if (p < 0) return;
  pos_ = p;
  del();
}

void Field::del() {
  if (!focus_ || type_ == 'L' || !slot(pos_)) return;
  type_out_ = false;
  shift_left(pos_, 1);
  scroll_to_cursor();
}

void Field::del_word_right() {
  if (!focus_ || type_ == 'L' || !slot(pos_)) return;
  auto blank = [&](int i) { return buffer_[static_cast<std::size_t>(i)] == ' '; };
  int count = 0;
  // Counts the slots from the cursor to the end of the current word and the blanks after it, then
  // shifts that many characters out.
  int p = pos_;
  while (p >= 0 && !blank(p)) ++count, p = next_slot(p);
  while (p >= 0 && blank(p)) ++count, p = next_slot(p);
  type_out_ = false;
  shift_left(pos_, count);
}

void Field::del_end() {
  if (!focus_ || type_ == 'L') return;
  // Blanks every slot from the cursor to the end; the cursor does not move.
  for (int i = pos_; i >= 0; i = next_slot(i)) {
    if (slot(i)) buffer_[static_cast<std::size_t>(i)] = ' ';
  }
  changed_ = true;
  clear_ = type_out_ = false;
}

void Field::cursor_to(int offset) {
  if (!focus_) return;
  clear_ = type_out_ = false;
  // The offset is counted from the visible start, so offset_ is added. A non-slot target moves to
  // the next slot, or failing that to the previous one.
  const int target = offset_ + std::max(offset, 0);
  if (slot(target)) {
    pos_ = target;
  } else {
    const int n = next_slot(target);
    const int p = prev_slot(target);
    if (n >= 0)
      pos_ = n;
    else if (p >= 0)
      pos_ = p;
  }
  scroll_to_cursor();
}

int Field::width() const {
  // The scroll width applies only to text; every other field is as wide as its template.
  if (pic_.scroll_width > 0 && type_ == 'C') return pic_.scroll_width;
  return static_cast<int>(tmpl_.size());
}

void Field::scroll_to_cursor() {
  if (pic_.scroll_width <= 0 || type_ != 'C') return;
  if (pos_ < offset_) offset_ = pos_;
  // Keeps pos_ inside the visible window; with a scroll width of 10, pos_ 12 and offset_ 0,
  // offset_ becomes 3.
  if (pos_ >= offset_ + pic_.scroll_width) offset_ = pos_ - pic_.scroll_width + 1;
}

std::string Field::display_text() const {
  std::string s;
  // When focused, the buffer from the scroll offset is shown; otherwise the formatted value. Both
  // are sized to width(), and a secret field shows '*' for each non-blank.
  if (focus_) {
    s = buffer_.substr(std::min(static_cast<std::size_t>(offset_), buffer_.size()));
  } else {
    s = transform(var(), pic_);
  }
  s.resize(static_cast<std::size_t>(width()), ' ');
  if (def_.secret) {
    for (char& c : s) {
      if (c != ' ') c = '*';
    }
  }
  return s;
}

int Field::cursor() const {
  // The cursor's column relative to the visible start of the field.
  return pos_ - offset_;
}

}  // namespace lib::get

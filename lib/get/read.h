// The modal read of a list of entry fields, the program-wide read settings
// and the key bindings that run an action inside a read.
#pragma once

#include <functional>
#include <vector>

#include "lib/get/field.h"
#include "platform/console/screen.h"

namespace lib::get {

// Program-wide settings of the read (the run settings turn confirm on).
struct ReadSettings {
  bool insert = false;          // Ins toggles it; it stays so after the read
  bool confirm = true;          // a full field waits for Enter
  bool exit_on_arrows = false;  // Up on the first field, Down on the last end the read
  bool escape = true;           // Esc ends the read; off, Esc is ignored
  bool bell = false;            // the bell on a character a field refuses
};
ReadSettings& read_settings();

// Cursor shape of an insert mode: lower half block when inserting,
// underline when typing over.
platform::console::CursorShape insert_shape(bool insert);

// Keys bound to an action that runs inside a read (F10 in the input boxes,
// F1 for help). set_key returns the previous action (empty when none);
// an empty action removes the binding.
using KeyAction = std::function<void()>;
KeyAction set_key(int code, KeyAction action);
KeyAction key_action(int code);

// Puts a binding back when it goes out of scope.
class ScopedKey {
 public:
  ScopedKey(int code, KeyAction action)
      : code_(code), previous_(set_key(code, std::move(action))) {}
  ~ScopedKey() { set_key(code_, std::move(previous_)); }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;

 private:
  int code_;
  KeyAction previous_;
};

// GETLIST: the fields of one read, in reading order.
using GetList = std::vector<Field>;

// Draws a field in its colour: pair 2 with the focus, pair 1 without; with
// the focus the cursor is placed in it.
void show_field(const Field& f);

// The characters a form accepts from the keyboard: 32-127 and the Italian
// accented vowels.
bool form_character(int key);

// Applies an editing key to the focused field (movement, deletion, typing,
// the decimal point of numbers). `accept` says which characters may be
// typed. Returns false when the key is none of these.
bool apply_edit_key(Field& f, int key, const std::function<bool(int)>& accept);

struct ReadResult {
  bool escaped = false;  // the read ended with Esc
  int last_key = 0;
};

// Reads the fields until Enter on the last one, PgUp, PgDn, Ctrl+W or Esc
// (or an arrow past either end with exit_on_arrows). Fields whose WHEN is
// false are skipped; a field is left only when its VALID accepts its text
// and, for dates, the text is a real date; a changed field is stored when
// it is left. Esc drops the focused field's text.
ReadResult read_modal(GetList& fields);

}  // namespace lib::get

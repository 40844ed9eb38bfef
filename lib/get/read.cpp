/*
 * Runs a modal read over a list of entry fields and keeps the settings and key bindings that every
 * read shares. read_modal moves the focus between fields whose WHEN allows them. read_field
 * handles the focused field's keys until one leaves it, and apply_edit_key turns editing keys and
 * typed characters into field edits. Settings and bindings live in function-local statics, so a
 * change lasts until it is set back.
 */
#include "lib/get/read.h"

#include <map>

#include "platform/console/console.h"
#include "platform/core/cp437.h"

namespace lib::get {

namespace con = platform::console;
namespace key = platform::console::key;

namespace {
constexpr double kBellFrequency = 1000;
}  // namespace

ReadSettings& read_settings() {
  static ReadSettings settings;
  return settings;
}

con::CursorShape insert_shape(bool insert) {
  return insert ? con::CursorShape::kLowerHalf : con::CursorShape::kUnderline;
}

namespace {
std::map<int, KeyAction>& bindings() {
  static std::map<int, KeyAction> map;
  return map;
}
}  // namespace

// The old entry is erased first and the new one is stored only when set, so an empty action leaves
// no entry.
KeyAction set_key(int code, KeyAction action) {
  auto& map = bindings();
  KeyAction previous;
  if (auto it = map.find(code); it != map.end()) {
    previous = std::move(it->second);
    map.erase(it);
  }
  if (action) map[code] = std::move(action);
  return previous;
}

// Returns a copy, so an action keeps running even if it rebinds its own key.
KeyAction key_action(int code) {
  auto& map = bindings();
  const auto it = map.find(code);
  return it == map.end() ? KeyAction{} : it->second;
}

void show_field(const Field& f) {
  auto& c = con::console();
  const std::string& colors = f.def().color;
  const con::Attr attr = f.has_focus() ? con::color_element(colors, 2, c.enhanced())
                                       : con::color_element(colors, 1, c.standard());
  c.write(f.row(), f.col(), f.display_text(), attr);
  if (f.has_focus()) c.set_cursor(f.row(), f.col() + f.cursor());
}

bool form_character(int k) {
  static const std::string accented = "òàùèì"_cp;
  if (k >= 32 && k <= 127) return true;
  return k > 127 && k < 256 && accented.find(static_cast<char>(k)) != std::string::npos;
}

bool apply_edit_key(Field& f, int k, const std::function<bool(int)>& accept) {
  switch (k) {
    case key::Home:
      f.home();
      return true;
    case key::End:
      f.end();
      return true;
    case key::Left:
      f.left();
      return true;
    case key::Right:
      f.right();
      return true;
    case key::CtrlLeft:
      f.word_left();
      return true;
    case key::CtrlRight:
      f.word_right();
      return true;
    case key::Backspace:
      f.backspace();
      return true;
    case key::Del:
      f.del();
      return true;
    case key::CtrlT:
      f.del_word_right();
      return true;
    case key::CtrlY:
      f.del_end();
      return true;
    default:
      break;
  }
  // Movement and deletion keys were applied above whatever accept says; only codes 32 to 255 that
  // accept allows are typed.
  if (k < 32 || k > 255 || !accept(k)) return false;
  // In a numeric field, either '.' or ',' moves editing to the decimals, whatever the separator
  // style. A character the field refuses still returns true, because the key was used.
  if (f.numeric() && (k == '.' || k == ',')) {
    f.to_decimal();
  } else if (!f.put(static_cast<unsigned char>(k), read_settings().insert) &&
             read_settings().bell) {
    // The terminal shows any tone as its bell.
    con::console().tone(kBellFrequency, 1);
  }
  return true;
}

namespace {

enum class Exit { None, Up, Down, Enter, Save, Escape };

// Returns the first index past from, in the direction of step, whose WHEN is true, or -1. From -1
// with step 1, this finds the first enterable field.
int next_enterable(const GetList& fields, int from, int step) {
  for (int i = from + step; i >= 0 && i < static_cast<int>(fields.size()); i += step) {
    if (fields[static_cast<std::size_t>(i)].when()) return i;
  }
  return -1;
}

// Edits one field until a key leaves it; the field's VALID and date check
// hold it back, and a changed field is stored when it is left.
Exit read_field(Field& f, int& last) {
  auto& c = con::console();
  f.set_focus();
  show_field(f);
  while (true) {
    const int k = c.read_key();
    last = k;
    // A bound action wins over every other key, Esc and Enter included, and the field is redrawn
    // after it.
    if (KeyAction action = key_action(k)) {
      action();
      show_field(f);
      continue;
    }
    Exit exit = Exit::None;
    switch (k) {
      case key::Up:
        exit = Exit::Up;
        break;
      case key::Down:
        exit = Exit::Down;
        break;
      case key::Enter:
        exit = Exit::Enter;
        break;
      case key::PgUp:
      case key::PgDn:
      case key::CtrlW:
        exit = Exit::Save;
        break;
      case key::Esc:
        if (read_settings().escape) exit = Exit::Escape;
        break;
      case key::Ins:
        read_settings().insert = !read_settings().insert;
        c.set_cursor_shape(insert_shape(read_settings().insert));
        break;
      default:
        // A typed character that leaves the field full counts as Enter only when confirm is off;
        // with confirm on, the full field waits.
        if (apply_edit_key(f, k, [](int) { return true; }) && k >= 32 && f.type_out() &&
            !read_settings().confirm) {
          exit = Exit::Enter;
        }
        break;
    }
    // Esc leaves without VALID, the date check or assign, so the text typed in this field is
    // dropped.
    if (exit == Exit::Escape) {
      f.kill_focus();
      show_field(f);
      return exit;
    }
    if (exit != Exit::None) {
      // A refused field keeps the focus, and the loop goes on reading keys.
      if (f.bad_date() || !f.valid()) {
        show_field(f);
        continue;
      }
      if (f.changed()) f.assign();
      f.kill_focus();
      show_field(f);
      return exit;
    }
    show_field(f);
  }
}

}  // namespace

ReadResult read_modal(GetList& fields) {
  ReadResult result;
  for (const Field& f : fields) show_field(f);
  // With no enterable field, pos is -1 and the read returns at once with the default result.
  int pos = next_enterable(fields, -1, 1);
  while (pos >= 0) {
    const Exit exit = read_field(fields[static_cast<std::size_t>(pos)], result.last_key);
    if (exit == Exit::Escape) {
      result.escaped = true;
      break;
    }
    if (exit == Exit::Save) break;
    const int step = exit == Exit::Up ? -1 : 1;
    const int next = next_enterable(fields, pos, step);
    // When no field lies in that direction, Enter ends the read. An arrow ends it only with
    // exit_on_arrows; otherwise the same field is read again.
    if (next >= 0) {
      pos = next;
    } else if (exit == Exit::Enter || read_settings().exit_on_arrows) {
      break;
    }
  }
  return result;
}

}  // namespace lib::get

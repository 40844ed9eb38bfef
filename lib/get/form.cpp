/*
 * Runs a form's fields as a keyboard and mouse loop on the console. form_loop builds a Loop, which
 * draws every field, focuses the first and reads keys until a key leaves the form. Each key goes
 * first to the caller's key methods, then to the form's own keys, and otherwise becomes an edit of
 * the focused field. The current index, the done and saved flags and whether anything was stored
 * are shared by all handlers. A field is stored only while focused, with a real date and a passing
 * VALID, and the idle callback runs after each change of focus.
 */
#include "lib/get/form.h"

#include "lib/get/paste.h"
#include "platform/console/console.h"
#include "platform/console/guards.h"
#include "platform/core/cp437.h"

namespace lib::get {

namespace con = platform::console;
namespace key = platform::console::key;

// An empty list gives an empty string, which is why the footer can read "F10=Exit " with a
// trailing blank.
std::string key_labels(const std::vector<KeyMethod>& methods) {
  std::string out;
  for (const KeyMethod& m : methods) {
    if (!out.empty()) out += ' ';
    out += m.label;
  }
  return out;
}

namespace {

// Keeps references to the form, the method list and the console, so all three must outlive run().
class Loop {
 public:
  Loop(Form& f, const std::vector<KeyMethod>& m) : form_(f), methods_(m), c_(con::console()) {}

  // The guard restores the cursor shape on every return. A form with no fields returns false at
  // once, as if abandoned, after only setting the footer.
  bool run() {
    const con::CursorShapeGuard keep_shape(insert_shape(read_settings().insert));
    if (form_.ui.set_footer) form_.ui.set_footer("F10=Exit " + key_labels(methods_));
    for (Field& f : form_.fields) show_field(f);
    if (form_.fields.empty()) return false;
    focus(0);
    idle();
    int dir = 0;  // the direction of the last move, followed past WHEN-false fields
    while (!done_) {
      // A move that lands on a field whose WHEN is false keeps going the same way. Stepping off
      // either end wraps to field 0, which is never skipped, so the skipping stops there even when
      // every WHEN is false.
      if (cur_ != 0 && dir != 0 && !field().when()) {
        const int next = cur_ + dir;
        move_to(next < 0 || next >= count() ? 0 : next);
        if (cur_ == 0) dir = 0;
        continue;
      }
      dir = handle(c_.read_key());
    }
    // The last field is redrawn without focus, so after the loop the screen shows formatted values
    // rather than the edit buffer.
    if (field().has_focus()) {
      field().kill_focus();
      show_field(field());
    }
    return saved_;
  }

 private:
  int count() const { return static_cast<int>(form_.fields.size()); }
  Field& field() { return form_.fields[static_cast<std::size_t>(cur_)]; }
  void idle() {
    if (form_.idle) form_.idle(form_);
  }
  int alert(const std::string& text, const std::vector<std::string>& buttons = {}) {
    return form_.ui.alert ? form_.ui.alert(text, buttons) : 0;
  }

  // In a read-only form no field ever gets focus, so accept stores nothing and edit keys only
  // sound a tone. A field whose WHEN is false is focused just long enough to be redrawn, then
  // loses focus with the cursor hidden.
  void focus(int n) {
    cur_ = n;
    Field& f = field();
    if (!form_.editable) return;
    f.set_focus();
    show_field(f);
    if (f.when()) {
      c_.set_cursor_shape(insert_shape(read_settings().insert));
    } else {
      c_.set_cursor_shape(con::CursorShape::kHidden);
      f.kill_focus();
      show_field(f);
    }
  }
  void move_to(int n) {
    if (field().has_focus()) {
      field().kill_focus();
      show_field(field());
    }
    focus(n);
    idle();
  }
  // Stores the focused field when its text is acceptable; false when refused.
  bool accept() {
    Field& f = field();
    if (!f.has_focus()) return true;
    // A refused field keeps its focus and its text, and its variable is left as it was.
    if (f.bad_date() || !f.valid()) return false;
    // stored_ stays true for the rest of the run, which makes Esc ask before leaving even when the
    // focused field itself is unchanged.
    if (f.changed() && form_.editable) {
      f.assign();
      stored_ = true;
    }
    return true;
  }
  bool accept_or_say() {
    if (accept()) return true;
    alert("Campo Non Validato");
    return false;
  }
  void leave(bool saved) {
    done_ = true;
    saved_ = saved;
  }

  // Returns -1 or 1 for a completed Up, Down or forward Enter move, so run can follow that
  // direction past WHEN-false fields, and 0 for everything else.
  int handle(int k) {
    for (const KeyMethod& m : methods_) {
      // The focused text is stored before the action runs. Afterwards every field is unfocused and
      // redrawn from its variable, so values the action set are shown. Focus then returns to the
      // same field, or to field 0 when the action returns true.
      if (m.key != k || !m.action) continue;
      accept();
      if (m.action(form_, cur_)) cur_ = 0;
      for (Field& f : form_.fields) {
        f.kill_focus();
        show_field(f);
      }
      focus(cur_);
      idle();
      return 0;
    }
    Field& f = field();
    switch (k) {
      case key::F1:
        alert("F10=Exit " + key_labels(methods_));
        return 0;
      case key::Up:
      case key::Down: {
        if (!accept_or_say()) return 0;
        // At either end the move is refused with a tone and the current field keeps its focus.
        const int next = cur_ + (k == key::Up ? -1 : 1);
        if (next < 0 || next >= count()) {
          c_.tone(2500, 1);
          return 0;
        }
        move_to(next);
        return k == key::Up ? -1 : 1;
      }
      case key::PgUp:
      case key::PgDn:
      case key::CtrlHome:
      case key::CtrlW:
        if (accept_or_say()) leave(true);
        return 0;
      case key::LeftDown:
        click(c_.mouse_row(), c_.mouse_col());
        return 0;
      case key::Enter:
      case key::F10:
        if (!accept_or_say()) return 0;
        // Enter on the last field wraps to field 0 and returns 0, so run does not treat the wrap
        // as a forward move.
        if (k == key::F10) {
          leave(true);
          return 0;
        }
        move_to(cur_ + 1 < count() ? cur_ + 1 : 0);
        return cur_ == 0 ? 0 : 1;
      case key::CtrlU:
      case key::Esc:
        // Esc leaves without asking only when nothing was stored and the focused field is
        // unchanged. Button 2 abandons; any other answer, including 0 when there is no alert,
        // stores the text if acceptable and stays.
        if (!stored_ && !f.changed()) {
          leave(false);
        } else if (alert("Confermi abbandono modifiche", {"No", "Si"}) == 2) {
          leave(false);
        } else {
          accept();
          show_field(f);
        }
        return 0;
      case key::Ins:
        read_settings().insert = !read_settings().insert;
        c_.set_cursor_shape(insert_shape(read_settings().insert));
        return 0;
      case key::AltV:
        paste();
        return 0;
      case key::AltC:
      case key::AltS:
        // Copying needs a focused field that is not secret; the whole buffer, trailing blanks
        // included, goes to the clipboard.
        if (f.has_focus() && !f.secret()) {
          c_.set_clipboard(f.buffer());
          alert("Copiato:" + f.buffer());
        }
        return 0;
      default:
        break;
    }
    // Any other key is an edit of the focused field whose WHEN holds; keys the field cannot apply,
    // and every key on an unfocused field, sound a tone.
    if (f.has_focus() && f.when() && apply_edit_key(f, k, form_character)) {
      show_field(f);
    } else {
      c_.tone(4800, 1);
    }
    return 0;
  }

  // A click inside the focused field only moves the cursor. Otherwise the current text must be
  // acceptable, and its buffer is reloaded from the variable. Focus moves only when a field's
  // first cell was clicked exactly; other cells leave the current field focused.
  void click(int row, int col) {
    Field& f = field();
    if (f.has_focus() && row == f.row() && col >= f.col() && col < f.col() + f.width()) {
      f.cursor_to(col - f.col());
      show_field(f);
      return;
    }
    if (!accept_or_say()) return;
    if (f.has_focus()) {
      f.reset();
      show_field(f);
    }
    for (int i = 0; i < count(); ++i) {
      const Field& g = form_.fields[static_cast<std::size_t>(i)];
      if (g.row() == row && g.col() == col) {
        move_to(i);
        return;
      }
    }
  }

  // Confirmed text is fed back as key presses, so every character passes the same slot checks as
  // typed input.
  void paste() {
    const auto text = confirmed_paste(
        c_.clipboard(), std::string::npos,
        [this](const std::string& t, const auto& buttons) { return alert(t, buttons); });
    if (text) {
      for (const char ch : *text) c_.put_key(static_cast<unsigned char>(ch));
    }
  }

  Form& form_;
  const std::vector<KeyMethod>& methods_;
  con::Console& c_;
  int cur_ = 0;
  bool done_ = false, saved_ = false, stored_ = false;
};

}  // namespace

bool form_loop(Form& form, const std::vector<KeyMethod>& methods) {
  return Loop(form, methods).run();
}

}  // namespace lib::get

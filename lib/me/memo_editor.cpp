/*
 * Runs the memo editor loop. On each pass a View scrolls and paints the MemoModel into the
 * rectangle, and the handler is called with 0. Each key is then tried as a global key action, as a
 * cursor move and, in edit mode, as an edit. A key none of these take goes to the handler with 1
 * or 2, and the handler's answer is carried out. Only Ctrl+W, a save answer, or Esc with the
 * default answer leave the loop.
 */
#include "lib/me/memo_editor.h"

#include <algorithm>

#include "lib/get/read.h"
#include "lib/me/memo_model.h"
#include "platform/console/console.h"

namespace lib::me {

namespace con = platform::console;
namespace key = platform::console::key;

namespace {

class View {
 public:
  View(con::Rect area) : area_(area) {}

  void draw(const MemoModel& m) {
    auto& c = con::console();
    const int rows = area_.height(), cols = area_.width();
    const int line = m.line(), col = m.column();
    if (line < top_) top_ = line;
    if (line >= top_ + rows) top_ = line - rows + 1;
    if (col < left_) left_ = col;
    if (col >= left_ + cols) left_ = col - cols + 1;
    const auto& lines = m.lines();
    for (int r = 0; r < rows; ++r) {
      std::string s;
      const int i = top_ + r;
      if (i < static_cast<int>(lines.size())) {
        const std::string& t = lines[static_cast<std::size_t>(i)].text;
        if (static_cast<int>(t.size()) > left_) s = t.substr(static_cast<std::size_t>(left_));
      }
      s.resize(static_cast<std::size_t>(cols), ' ');
      c.write(area_.top + r, area_.left, s, c.standard());
    }
    c.set_cursor(area_.top + line - top_, area_.left + col - left_);
  }

 private:
  con::Rect area_;
  int top_ = 0, left_ = 0;
};

}  // namespace

MemoResult memo_edit(con::Rect area, const std::string& text, bool edit, const MemoHandler& handler,
                     int line_length) {
  auto& c = con::console();
  MemoModel m(text, line_length);
  View view(area);
  // At least 1, so PgUp and PgDn still move in a zero-height area.
  const int page = std::max(area.height(), 1);
  auto& settings = lib::get::read_settings();
  // Deletions are dropped in view mode; reformat and the moves leave the text as it is, so they
  // run in both modes.
  auto carry_out = [&](int answer) -> bool {  // true: leave saving
    switch (answer) {
      case kMemoReformat:
        m.reformat();
        break;
      case kMemoDeleteWord:
        if (edit) m.del_word_right();
        break;
      case kMemoDeleteLine:
        if (edit) m.del_line();
        break;
      case kMemoNextWord:
        m.word_right();
        break;
      case kMemoBottomRight:
        m.bottom_right();
        break;
      case kMemoSave:
        return true;
      default:
        break;
    }
    return false;
  };
  while (true) {
    view.draw(m);
    if (handler) handler(0);
    const int k = c.read_key();
    // A key the read layer binds to a global action runs that action and never reaches the editor
    // or the handler.
    if (auto action = lib::get::key_action(k)) {
      action();
      continue;
    }
    switch (k) {
      case key::Up:
        m.up();
        continue;
      case key::Down:
        m.down();
        continue;
      case key::Left:
        m.left();
        continue;
      case key::Right:
        m.right();
        continue;
      case key::Home:
        m.home();
        continue;
      case key::End:
        m.end();
        continue;
      case key::PgUp:
        m.page_up(page);
        continue;
      case key::PgDn:
        m.page_down(page);
        continue;
      case key::CtrlLeft:
        m.word_left();
        continue;
      case key::CtrlRight:
        m.word_right();
        continue;
      case key::CtrlPgUp:
        m.top();
        continue;
      case key::CtrlPgDn:
        m.bottom();
        continue;
      case key::CtrlW:
        // In view mode Ctrl+W leaves with the given text and saved false.
        return {edit ? m.text() : text, edit};
      default:
        break;
    }
    if (edit) {
      bool handled = true;
      switch (k) {
        case key::Enter:
          m.enter(settings.insert);
          break;
        case key::Backspace:
          m.backspace();
          break;
        case key::Del:
          m.del();
          break;
        case key::Tab:
          m.type('\t', settings.insert);
          break;
        case key::CtrlT:
          m.del_word_right();
          break;
        case key::CtrlY:
          m.del_line();
          break;
        case key::Ins:
          settings.insert = !settings.insert;
          c.set_cursor_shape(lib::get::insert_shape(settings.insert));
          break;
        default:
          if (k >= 32 && k <= 255)
            m.type(static_cast<unsigned char>(k), settings.insert);
          else
            handled = false;
          break;
      }
      if (handled) continue;
    }
    // Without a handler every key gets the default answer, so Esc still leaves and other keys are
    // ignored.
    const int answer = handler ? handler(m.changed() ? 2 : 1) : kMemoDefault;
    // A handler can refuse Esc with kMemoIgnore or turn it into a save with kMemoSave.
    if (k == key::Esc && answer == kMemoDefault) return {text, false};
    if (answer == kMemoIgnore) continue;
    if (carry_out(answer)) return {edit ? m.text() : text, edit};
  }
}

}  // namespace lib::me

#include "lib/omenu/omenu.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/console/console.h"
#include "platform/core/callstack.h"

namespace con = platform::console;

namespace {

con::Console& cons() {
  return con::console();
}

int upper(int c) {
  return c > 0 && c < 128 ? std::toupper(c) : c;
}

con::Attr element(const std::string& colours, int n) {
  return con::color_element(colours, n, cons().standard());
}

// Writes a caption padded to `width`, its hot key in the hot-key colour.
void draw_caption(int row, int col, const std::string& caption, int width, con::Attr text,
                  con::Attr hot, bool show_hot) {
  const std::string shown = menu_caption_text(caption);
  std::string cell = " " + shown;
  if (static_cast<int>(cell.size()) < width)
    cell.append(static_cast<std::size_t>(width) - cell.size(), ' ');
  cons().write(row, col, cell.substr(0, static_cast<std::size_t>(std::max(0, width))), text);
  const std::size_t amp = caption.find('&');
  if (show_hot && amp != std::string::npos && amp + 1 < caption.size() &&
      static_cast<int>(amp) + 1 < width) {
    cons().write(row, col + 1 + static_cast<int>(amp), caption.substr(amp + 1, 1), hot);
  }
}

// How often the menu looks whether the terminal changed its size while it
// waits for a key.
constexpr double kSizeCheckSeconds = 0.1;

// One pull-down of the bar while it is open: its frame below the caption,
// the highlighted entry, and what lay under the frame and the message line.
class PullDown {
 public:
  // `index` is the pull-down's place in the bar; the frame hangs from
  // `bar_row` at the caption's column, pushed left to fit the screen.
  PullDown(const Popup& popup, int index, int bar_row, int caption_left, con::Rect message_line,
           con::Attr message_attr)
      : popup_(popup), index_(index), message_line_(message_line), message_attr_(message_attr) {
    int inner = static_cast<int>(menu_caption_text(popup.caption).size()) + 2;
    for (const MenuEntry& e : popup.entries) {
      inner = std::max(inner, static_cast<int>(menu_caption_text(e.caption).size()) + 2);
    }
    const int left = std::max(0, std::min(caption_left, cons().max_col() - inner - 1));
    // A pull-down taller than the room above the message line shows a
    // window of its entries that follows the highlight.
    const int lowest = std::max(bar_row + 3, message_line.top - 1);
    box_ = {bar_row + 1, left, std::min(bar_row + 2 + size(), lowest), left + inner + 1};
    current = popup.entries.empty() ? -1 : selectable(0) ? 0 : step(0, 1);
  }

  // Saves the screen under the frame and the message line, then draws.
  void open() {
    under_message_ = cons().save(message_line_);
    under_frame_ = cons().save(box_);
    draw();
  }
  // Puts back what lay under the frame and the message line.
  void close() {
    cons().restore(under_frame_);
    cons().restore(under_message_);
  }

  // The frame, the entries (the highlighted one in its colour) and the
  // highlighted entry's message on the message line.
  void draw() const {
    con::Console& c = cons();
    const con::Attr frame = element(popup_.colours, 6);
    c.fill(box_, ' ', element(popup_.colours, 1));
    c.box(box_, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3", frame);
    if (current >= 0 && current < first_) first_ = current;
    if (current >= first_ + visible()) first_ = current - visible() + 1;
    // Arrows on the frame tell that entries lie above or below the window.
    if (first_ > 0) c.write(box_.top, box_.right - 1, "\x18", frame);
    if (first_ + visible() < size()) c.write(box_.bottom, box_.right - 1, "\x19", frame);
    for (int i = first_; i < first_ + visible(); ++i) {
      const MenuEntry& e = entry(i);
      const int r = box_.top + 1 + i - first_;
      if (e.is_separator) {
        std::string line(static_cast<std::size_t>(inner()) + 2, '\xC4');
        line.front() = '\xC3';
        line.back() = '\xB4';
        c.write(r, box_.left, line, frame);
        continue;
      }
      const bool high = i == current;
      const con::Attr text = element(popup_.colours, high ? 2 : e.enabled ? 1 : 5);
      draw_caption(r, box_.left + 1, e.caption, inner(), text,
                   element(popup_.colours, high ? 4 : 3), e.enabled);
    }
    const std::string message =
        current >= 0 ? menu_message_text(entry(current).message) : std::string();
    c.fill(message_line_, ' ', message_attr_);
    c.write(message_line_.top, message_line_.left, message, message_attr_);
  }

  // The next entry that can be chosen after `from` going `dir` (+1 or -1),
  // round the end; -1 when there is none.
  int step(int from, int dir) const {
    const int n = size();
    for (int k = 1; k <= n; ++k) {
      const int i = ((from + dir * k) % n + n) % n;
      if (selectable(i)) return i;
    }
    return -1;
  }
  bool selectable(int i) const {
    return i >= 0 && i < size() && !entry(i).is_separator && entry(i).enabled;
  }

  // The entry under a screen position inside the frame, -1 elsewhere.
  int entry_at(int row, int col) const {
    if (row <= box_.top || row >= box_.bottom || col <= box_.left || col >= box_.right) return -1;
    return row - box_.top - 1 + first_;
  }
  // The entries whose hot key is `letter`, in order.
  std::vector<int> entries_with_hot_key(int letter) const {
    std::vector<int> out;
    for (int i = 0; i < size(); ++i)
      if (selectable(i) && menu_hot_key(entry(i).caption) == letter) out.push_back(i);
    return out;
  }

  int index() const { return index_; }
  int size() const { return static_cast<int>(popup_.entries.size()); }
  const MenuEntry& entry(int i) const { return popup_.entries[static_cast<std::size_t>(i)]; }

  int current = -1;  // the highlighted entry

 private:
  int inner() const { return box_.right - box_.left - 1; }
  int visible() const { return box_.bottom - box_.top - 1; }

  const Popup& popup_;
  int index_;
  con::Rect box_{};
  con::Rect message_line_;
  con::Attr message_attr_;
  con::SavedRect under_frame_, under_message_;
  mutable int first_ = 0;  // the first entry in the window
};

}  // namespace

char menu_hot_key(const std::string& caption) {
  const std::size_t amp = caption.find('&');
  if (amp == std::string::npos || amp + 1 >= caption.size()) return 0;
  return static_cast<char>(upper(static_cast<unsigned char>(caption[amp + 1])));
}

std::string menu_caption_text(const std::string& caption) {
  std::string s = caption;
  const std::size_t amp = s.find('&');
  if (amp != std::string::npos) s.erase(amp, 1);
  return s;
}

std::string menu_message_text(const std::string& message) {
  std::string s = message;
  std::erase_if(s, [](char ch) { return ch == '&' || ch == '~'; });
  return s;
}

TopBar& NEWPOPUP(TopBar& bar, const std::string& caption, const std::string& colours,
                 const std::vector<PopupItem>& items) {
  ROUTINE("NEWPOPUP");
  Popup popup{.caption = caption, .colours = colours, .entries = {}};
  for (const PopupItem& item : items) {
    popup.entries.push_back({.caption = item.caption,
                             .action = item.action,
                             .shortcut = item.shortcut,
                             .message = item.message,
                             .id = item.id,
                             .enabled = item.enabled,
                             .is_separator = false});
    if (item.separator) {
      MenuEntry line;
      line.is_separator = true;
      popup.entries.push_back(std::move(line));
    }
  }
  bar.popups().push_back(std::move(popup));
  return bar;
}

TopBar::TopBar(int row, int left, int right) : row_(row), left_(left), right_(right) {}

void TopBar::set_message_line(int row, std::string colour) {
  message_row_ = row;
  message_colour_ = std::move(colour);
}

int TopBar::bar_right() const {
  return right_ < 0 ? cons().max_col() : right_;
}

std::vector<TopBar::Span> TopBar::spans() const {
  std::vector<Span> out;
  int col = left_;
  for (const Popup& p : popups_) {
    const int len = static_cast<int>(menu_caption_text(p.caption).size()) + 2;
    out.push_back({col, col + len - 1});
    col += len;
  }
  return out;
}

int TopBar::popup_at_col(int col) const {
  const std::vector<Span> s = spans();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (col >= s[i].left && col <= s[i].right) return static_cast<int>(i);
  }
  return -1;
}

void TopBar::draw_bar(int selected) const {
  cons().fill({row_, left_, row_, bar_right()}, ' ', element(colours_, 1));
  const std::vector<Span> s = spans();
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool sel = static_cast<int>(i) == selected;
    draw_caption(row_, s[i].left, popups_[i].caption, s[i].right - s[i].left + 1,
                 element(colours_, sel ? 2 : 1), element(colours_, sel ? 4 : 3), true);
  }
}

void TopBar::display() const {
  draw_bar(-1);
}

con::Rect TopBar::message_line() const {
  const int row = message_row_ < 0 ? cons().max_row() : message_row_;
  return {row, 0, row, cons().max_col()};
}

int TopBar::modal() {
  namespace key = con::key;
  con::Console& c = cons();
  std::optional<PullDown> open;

  const auto close_popup = [&] {
    if (!open) return;
    open->close();
    open.reset();
    draw_bar(-1);
  };
  const auto open_popup = [&](int p) {
    close_popup();
    open.emplace(popups_[static_cast<std::size_t>(p)], p, row_,
                 spans()[static_cast<std::size_t>(p)].left, message_line(),
                 c.attr_of(message_colour_));
    draw_bar(p);
    open->open();
  };
  // The cursor stays hidden while the menu runs and comes back for the action.
  const con::CursorShape shape = c.set_cursor_shape(con::CursorShape::kHidden);
  const auto choose = [&](const MenuEntry& e) {
    const std::function<void()> action = e.action;
    const int id = e.id;
    close_popup();
    c.set_cursor_shape(shape);
    if (action) action();
    return id;
  };
  const auto find_shortcut = [&](int k) -> const MenuEntry* {
    for (const Popup& p : popups_) {
      for (const MenuEntry& e : p.entries) {
        if (!e.is_separator && e.shortcut != 0 && e.shortcut == k) return &e;
      }
    }
    return nullptr;
  };
  // A new terminal size moves the message line to the new last row and
  // stretches the bar.
  int rows = c.rows(), cols = c.cols();
  const auto follow_size = [&] {
    if (c.rows() == rows && c.cols() == cols) return;
    rows = c.rows();
    cols = c.cols();
    if (!open) {
      draw_bar(-1);
      return;
    }
    const int p = open->index(), current = open->current;
    open_popup(p);
    open->current = current;
    open->draw();
  };

  draw_bar(-1);
  for (;;) {
    const int k = c.read_key(kSizeCheckSeconds);
    follow_size();
    if (k == key::None) continue;
    if (const MenuEntry* e = find_shortcut(k); e && e->enabled) return choose(*e);
    if (const char a = key::alt_char_of(k); a != 0) {
      for (std::size_t i = 0; i < popups_.size(); ++i) {
        if (menu_hot_key(popups_[i].caption) == upper(static_cast<unsigned char>(a))) {
          open_popup(static_cast<int>(i));
          break;
        }
      }
      continue;
    }
    if (k == key::LeftDown) {
      const int r = c.mouse_row(), col = c.mouse_col();
      if (r == row_) {
        const int p = popup_at_col(col);
        if (p >= 0) {
          open_popup(p);
        } else {
          close_popup();
        }
      } else if (open && open->entry_at(r, col) >= 0) {
        const int i = open->entry_at(r, col);
        if (open->selectable(i)) return choose(open->entry(i));
      } else {
        close_popup();
      }
      continue;
    }
    if (!open) {
      if (k == key::Esc) {
        c.set_cursor_shape(shape);
        return 0;
      }
      continue;
    }
    PullDown& pd = *open;
    const int n = pd.size();
    const int bar_size = static_cast<int>(popups_.size());
    switch (k) {
      case key::Esc:
        close_popup();
        break;
      case key::Left:
        open_popup((pd.index() + bar_size - 1) % bar_size);
        break;
      case key::Right:
        open_popup((pd.index() + 1) % bar_size);
        break;
      case key::Up:
        if (n > 0) pd.current = pd.step(pd.current < 0 ? 0 : pd.current, -1);
        pd.draw();
        break;
      case key::Down:
        if (n > 0) pd.current = pd.step(pd.current < 0 ? n - 1 : pd.current, 1);
        pd.draw();
        break;
      case key::Home:
        if (n > 0) pd.current = pd.step(n - 1, 1);
        pd.draw();
        break;
      case key::End:
        if (n > 0) pd.current = pd.step(0, -1);
        pd.draw();
        break;
      case key::Enter:
        if (pd.selectable(pd.current)) return choose(pd.entry(pd.current));
        break;
      default:
        if (k > ' ' && k <= 255) {
          const std::vector<int> matches = pd.entries_with_hot_key(upper(k));
          if (matches.size() == 1) return choose(pd.entry(matches[0]));
          if (!matches.empty()) {
            const auto next = std::upper_bound(matches.begin(), matches.end(), pd.current);
            pd.current = next == matches.end() ? matches.front() : *next;
            pd.draw();
          }
        }
        break;
    }
  }
}

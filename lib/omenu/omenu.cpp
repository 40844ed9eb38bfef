#include "lib/omenu/omenu.h"

#include <algorithm>
#include <cctype>

#include "platform/console/console.h"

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

struct PopupBox {
  int top, left, bottom, right;
  int inner() const { return right - left - 1; }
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

TopBar& NEWPOPUP(TopBar& bar, const std::string& caption, const std::string& colours,
                 const std::vector<PopupItem>& items) {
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

int TopBar::modal() {
  namespace key = con::key;
  con::Console& c = cons();
  const int msg_row = message_row_ < 0 ? c.max_row() : message_row_;
  const con::Rect msg_rect{msg_row, 0, msg_row, c.max_col()};

  int open = -1;     // index of the open pull-down
  int current = -1;  // highlighted entry in it
  PopupBox box{};
  con::SavedRect under_popup, under_message;

  const auto selectable = [&](int i) {
    const MenuEntry& e =
        popups_[static_cast<std::size_t>(open)].entries[static_cast<std::size_t>(i)];
    return !e.is_separator && e.enabled;
  };
  const auto step = [&](int from, int dir) {
    const int n = static_cast<int>(popups_[static_cast<std::size_t>(open)].entries.size());
    for (int k = 1; k <= n; ++k) {
      const int i = ((from + dir * k) % n + n) % n;
      if (selectable(i)) return i;
    }
    return -1;
  };
  const auto draw_popup = [&] {
    const Popup& p = popups_[static_cast<std::size_t>(open)];
    const con::Attr frame = element(p.colours, 6);
    c.fill({box.top, box.left, box.bottom, box.right}, ' ', element(p.colours, 1));
    c.box({box.top, box.left, box.bottom, box.right}, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3", frame);
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
      const MenuEntry& e = p.entries[i];
      const int r = box.top + 1 + static_cast<int>(i);
      if (e.is_separator) {
        std::string line(static_cast<std::size_t>(box.inner()) + 2, '\xC4');
        line.front() = '\xC3';
        line.back() = '\xB4';
        c.write(r, box.left, line, frame);
        continue;
      }
      const bool high = static_cast<int>(i) == current;
      const con::Attr text = element(p.colours, high ? 2 : e.enabled ? 1 : 5);
      draw_caption(r, box.left + 1, e.caption, box.inner(), text, element(p.colours, high ? 4 : 3),
                   e.enabled);
    }
    const std::string message =
        current >= 0 ? p.entries[static_cast<std::size_t>(current)].message : std::string();
    c.fill(msg_rect, ' ', c.attr_of(message_colour_));
    c.write(msg_row, 0, message, c.attr_of(message_colour_));
  };
  const auto close_popup = [&] {
    if (open < 0) return;
    c.restore(under_popup);
    c.restore(under_message);
    open = -1;
    current = -1;
    draw_bar(-1);
  };
  const auto open_popup = [&](int p) {
    close_popup();
    open = p;
    const Popup& pop = popups_[static_cast<std::size_t>(p)];
    int inner = static_cast<int>(menu_caption_text(pop.caption).size()) + 2;
    for (const MenuEntry& e : pop.entries) {
      inner = std::max(inner, static_cast<int>(menu_caption_text(e.caption).size()) + 2);
    }
    int left = spans()[static_cast<std::size_t>(p)].left;
    left = std::max(0, std::min(left, c.max_col() - inner - 1));
    box = {row_ + 1, left, row_ + 2 + static_cast<int>(pop.entries.size()), left + inner + 1};
    under_message = c.save(msg_rect);
    under_popup = c.save({box.top, box.left, box.bottom, box.right});
    current = pop.entries.empty() ? -1 : selectable(0) ? 0 : step(0, 1);
    draw_bar(p);
    draw_popup();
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

  draw_bar(-1);
  for (;;) {
    const int k = c.read_key();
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
      } else if (open >= 0 && r > box.top && r < box.bottom && col > box.left && col < box.right) {
        const int i = r - box.top - 1;
        if (selectable(i))
          return choose(
              popups_[static_cast<std::size_t>(open)].entries[static_cast<std::size_t>(i)]);
      } else {
        close_popup();
      }
      continue;
    }
    if (open < 0) {
      if (k == key::Esc) {
        c.set_cursor_shape(shape);
        return 0;
      }
      continue;
    }
    const Popup& pop = popups_[static_cast<std::size_t>(open)];
    const int n = static_cast<int>(pop.entries.size());
    switch (k) {
      case key::Esc:
        close_popup();
        break;
      case key::Left:
        open_popup((open + static_cast<int>(popups_.size()) - 1) %
                   static_cast<int>(popups_.size()));
        break;
      case key::Right:
        open_popup((open + 1) % static_cast<int>(popups_.size()));
        break;
      case key::Up:
        if (n > 0) current = step(current < 0 ? 0 : current, -1);
        draw_popup();
        break;
      case key::Down:
        if (n > 0) current = step(current < 0 ? n - 1 : current, 1);
        draw_popup();
        break;
      case key::Home:
        if (n > 0) current = step(n - 1, 1);
        draw_popup();
        break;
      case key::End:
        if (n > 0) current = step(0, -1);
        draw_popup();
        break;
      case key::Enter:
        if (current >= 0 && selectable(current))
          return choose(pop.entries[static_cast<std::size_t>(current)]);
        break;
      default:
        if (k > ' ' && k <= 255) {
          std::vector<int> matches;
          for (int i = 0; i < n; ++i) {
            if (selectable(i) &&
                menu_hot_key(pop.entries[static_cast<std::size_t>(i)].caption) == upper(k)) {
              matches.push_back(i);
            }
          }
          if (matches.size() == 1) return choose(pop.entries[static_cast<std::size_t>(matches[0])]);
          if (!matches.empty()) {
            const auto next = std::upper_bound(matches.begin(), matches.end(), current);
            current = next == matches.end() ? matches.front() : *next;
            draw_popup();
          }
        }
        break;
    }
  }
}

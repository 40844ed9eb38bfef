// The top-bar menu: a bar of pull-down captions on one screen row, each
// opening a framed list of entries, with a message line for the highlighted
// entry. The bar runs modally until an entry is chosen or it is left.
//
// Keys: Alt with a pull-down's hot key opens it; Left/Right move to the next
// pull-down, Up/Down/Home/End within it; Enter or an entry's hot key chooses
// (a letter shared by several entries moves among them instead); a shortcut
// key chooses its entry from anywhere; Esc closes the open pull-down, and with
// none open leaves the menu. A left click opens a pull-down or chooses an
// entry; a click elsewhere closes the pull-down.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/console/screen.h"

// One item given to NEWPOPUP (element numbers beside the members).
struct PopupItem {
  std::string caption{};           // 1 "&" marks the hot key
  std::function<void()> action{};  // 2
  int shortcut = 0;                // 3 key code, 0 for none
  std::string message{};           // 4
  int id = 0;                      // 5
  bool enabled = true;             // 6
  bool separator = false;          // 7 a line follows the entry
};

// An entry as the pull-down holds it: an item, or a separator line.
struct MenuEntry {
  std::string caption{};
  std::function<void()> action{};
  int shortcut = 0;
  std::string message{};
  int id = 0;
  bool enabled = true;
  bool is_separator = false;
};

struct Popup {
  std::string caption{};
  // Six colours: entry, highlighted entry, hot key, highlighted hot key,
  // disabled entry, frame.
  std::string colours{};
  std::vector<MenuEntry> entries{};
};

class TopBar {
 public:
  static constexpr const char* kDefaultColours = "n/bg,w/r,r/bg,w/r,n+/bg,n/bg";

  // A bar on `row` from column `left` to `right` (-1: the last column).
  explicit TopBar(int row = 0, int left = 0, int right = -1);

  // The bar's own colours (same six elements as a pull-down's).
  void set_colours(std::string colours) { colours_ = std::move(colours); }
  const std::string& colours() const { return colours_; }
  // Where the highlighted entry's message is shown (row -1: the last row).
  void set_message_line(int row, std::string colour);

  std::vector<Popup>& popups() { return popups_; }
  const std::vector<Popup>& popups() const { return popups_; }

  // Draws the bar with no pull-down open.
  void display() const;
  // Runs the menu until an entry is chosen (its action runs after the menu
  // has closed; the entry's id is returned) or the menu is left (0). An
  // exception thrown by an action passes through.
  int modal();

 private:
  struct Span {
    int left, right;  // columns of " caption "
  };
  std::vector<Span> spans() const;
  int bar_right() const;
  // The message line as it stands now (the last row follows the terminal).
  platform::console::Rect message_line() const;
  void draw_bar(int selected) const;
  int popup_at_col(int col) const;

  int row_, left_, right_;
  int message_row_ = -1;
  std::string message_colour_ = "r/n";
  std::string colours_ = kDefaultColours;
  std::vector<Popup> popups_;
};

// Adds a pull-down with its entries (a separator line after an item that asks
// for one) to the bar; returns the bar.
TopBar& NEWPOPUP(TopBar& bar, const std::string& caption, const std::string& colours,
                 const std::vector<PopupItem>& items);

// The letter after "&" in upper case, 0 when there is none.
char menu_hot_key(const std::string& caption);
// The caption as shown, without "&".
std::string menu_caption_text(const std::string& caption);
// A message as the message line shows it: without the hot-key marks "&" and
// "~", which mean something in a pull-down only.
std::string menu_message_text(const std::string& message);

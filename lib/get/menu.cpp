/*
 * Runs a bar menu over prompts already placed on the screen. Every prompt is drawn, with one in
 * the highlight colour, and keys or the mouse move the highlight until a prompt is chosen or the
 * menu is left. prompt_menu keeps the current prompt's 1-based number and redraws only the two
 * prompts that change. prompt_at maps a mouse cell to a prompt number, and fold makes first-letter
 * matching ignore case.
 */
#include "lib/get/menu.h"

#include <cctype>

#include "platform/console/console.h"

namespace lib::get {

namespace con = platform::console;
namespace key = platform::console::key;

namespace {

// Returns the 1-based number of the first prompt whose text covers the cell, or 0. The span is
// half-open, so a four-character prompt at column 4 takes columns 4 to 7, and an empty text is
// never hit.
int prompt_at(const std::vector<Prompt>& prompts, int row, int col) {
  for (std::size_t i = 0; i < prompts.size(); ++i) {
    const Prompt& p = prompts[i];
    if (row == p.row && col >= p.col && col < p.col + static_cast<int>(p.text.size())) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

unsigned char fold(unsigned char c) {
  return static_cast<unsigned char>(std::toupper(c));
}

}  // namespace

int prompt_menu(const std::vector<Prompt>& prompts, int initial, const std::string& colors) {
  // An empty list returns 0 at once, before anything is drawn or read.
  if (prompts.empty()) return 0;
  auto& c = con::console();
  const int n = static_cast<int>(prompts.size());
  const con::Attr normal = con::color_element(colors, 1, c.standard());
  const con::Attr high = con::color_element(colors, 2, c.enhanced());
  int cur = initial >= 1 && initial <= n ? initial : 1;
  auto draw = [&](int i, bool lit) {
    const Prompt& p = prompts[static_cast<std::size_t>(i - 1)];
    c.write(p.row, p.col, p.text, lit ? high : normal);
  };
  for (int i = 1; i <= n; ++i) draw(i, i == cur);
  while (true) {
    const Prompt& p = prompts[static_cast<std::size_t>(cur - 1)];
    c.set_cursor(p.row, p.col);
    const int k = c.read_key();
    int next = cur;
    switch (k) {
      case key::Up:
      case key::Left:
        // Arrows stop at the ends instead of wrapping: Up on prompt 1 gives max(0, 1) = 1, so next
        // equals cur and nothing is redrawn.
        next = std::max(cur - 1, 1);
        break;
      case key::Down:
      case key::Right:
        next = std::min(cur + 1, n);
        break;
      case key::Home:
        next = 1;
        break;
      case key::End:
        next = n;
        break;
      case key::Enter:
      case key::PgUp:
      case key::PgDn:
        return cur;
      case key::Esc:
        return 0;
      case key::LeftDown:
      case key::LeftDouble: {
        const int hit = prompt_at(prompts, c.mouse_row(), c.mouse_col());
        if (hit == 0) break;
        if (k == key::LeftDouble) return hit;
        next = hit;
        break;
      }
      default:
        // A printable key at once chooses the first prompt whose text starts with the same letter
        // in either case; a key that matches no prompt is ignored.
        if (k >= 32 && k <= 255) {
          for (int i = 1; i <= n; ++i) {
            const std::string& t = prompts[static_cast<std::size_t>(i - 1)].text;
            if (!t.empty() &&
                fold(static_cast<unsigned char>(t[0])) == fold(static_cast<unsigned char>(k))) {
              draw(cur, false);
              draw(i, true);
              return i;
            }
          }
        }
        break;
    }
    if (next != cur) {
      draw(cur, false);
      cur = next;
      draw(cur, true);
    }
  }
}

}  // namespace lib::get

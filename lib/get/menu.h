// The prompt menu: prompts placed on the screen, one highlighted, chosen
// with the keys or the mouse.
#pragma once

#include <string>
#include <vector>

namespace lib::get {

struct Prompt {
  int row = 0, col = 0;
  std::string text;
};

// Runs the menu from `initial` (1-based; 0 or below, or past the end, starts
// on the first prompt). Returns the number of the chosen prompt, 0 on Esc.
// The highlighted prompt shows in pair 2 of `colors`, the others in pair 1
// (the console's colour in force when empty).
int prompt_menu(const std::vector<Prompt>& prompts, int initial, const std::string& colors = "");

}  // namespace lib::get

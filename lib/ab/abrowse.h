// The array browse: a list of rows in memory shown and edited like a table
// browse. The list is the caller's: edits change it in place, so it must
// outlive the browse.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/tb/browse_object.h"
#include "lib/win/win.h"
#include "platform/core/value.h"

struct ABrowse;

// A key method of the array browse: the action answers true (repaint all
// rows) or false (repaint the current row); nothing leaves the browse,
// answering 0.
struct AbKeyMethod {
  int key = 0;
  std::function<std::optional<bool>(ABrowse&)> action;
  std::string label;
};
using AbKeyMethods = std::vector<AbKeyMethod>;

// The array browse cargo (slot numbers in the comments).
struct ABrowse {
  ABrowse(platform::console::Rect area, platform::core::Array& data);
  ABrowse(const ABrowse&) = delete;
  ABrowse& operator=(const ABrowse&) = delete;

  int row = 1;                      // 1 the current row, from 1
  platform::core::Array* list;      // 2 rows, each an Array of values
  std::optional<WinRecord> window;  // 3 empty after ABCLOSE
  bool read_only = false;           // cells cannot be edited
  lib::tb::BrowseObject object;
};

// Makes the browse of `list` (one column per element of its first row) in
// a window around the area; the window is open when this returns.
std::unique_ptr<ABrowse> ABMAKE(platform::core::Array& list,
                                const std::vector<std::string>& headings,
                                const std::string& title = "", int top = 5, int left = 10,
                                int bottom = 20, int right = 70);
// The key loop: the current row number when left with F10, 0 with Esc. The
// window is closed on leaving.
int ABACTIVATE(ABrowse& ab, const AbKeyMethods& methods);
// Puts back the screen under the window.
ABrowse& ABCLOSE(ABrowse& ab);
// The current row, or its element i (from 1).
platform::core::Value ABELEMENTO(const ABrowse& ab, int i = 0);
platform::core::Array& ABARRAY(ABrowse& ab);
// Read-only mode: Enter, Del and typing edit nothing.
bool ABREADONLY(ABrowse& ab, std::optional<bool> flag = std::nullopt);

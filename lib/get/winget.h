// Input boxes and choice menus: entry fields placed in a window and read
// together, the one-value and the several-values input box, the centred
// choice menu and the prompt menu placed by the caller.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/get/read.h"
#include "lib/win/win.h"
#include "platform/core/value.h"

// Adds an entry field at window row/column (relative to the window's
// top-left corner, as WINSAY counts) and shows it. Colour default: the
// window's body colour. Returns the list.
lib::get::GetList& WINGET(const WinRecord& w, int row, int col, lib::get::GetList& list,
                          lib::get::Access access, const std::string& name,
                          const std::string& picture = "", lib::get::Check when = {},
                          lib::get::Check valid = {}, const std::string& colour = "");

// Reads the list with F10 bound to save and leave; true when the read ended
// with Esc. Cursor shape and the previous F10 action are given back.
bool WINREAD(lib::get::GetList& list);

// One value in a small box: the edited value, or the given one after Esc.
// The prompt defaults to the title.
platform::core::Value WINCAMPO(const platform::core::Value& value, const std::string& title = "",
                               const std::optional<std::string>& prompt = std::nullopt,
                               const std::string& picture = "",
                               const std::string& frame_colour = "GR+/W,W/GR+,,,GR/W",
                               const std::string& body_colour = "N/W,N/BG,,,N/W");

// Up to nine values, edited in place (also after Esc, for the fields left
// before it). More than nine: the alert "max 9 elementi" and nothing asked.
std::vector<platform::core::Value>& WINACAMPO(
    std::vector<platform::core::Value>& values, const std::string& title = "",
    const std::vector<std::string>& prompts = {}, const std::vector<std::string>& pictures = {},
    const std::string& frame_colour = "W/GR+,GR+/W,,,GR/W",
    const std::string& body_colour = "N/W,N/BG,,,N/W");
// The same over the caller's own variables.
void WINACAMPO(const std::vector<platform::core::Value*>& values, const std::string& title = "",
               const std::vector<std::string>& prompts = {},
               const std::vector<std::string>& pictures = {},
               const std::string& frame_colour = "W/GR+,GR+/W,,,GR/W",
               const std::string& body_colour = "N/W,N/BG,,,N/W");

// An entry of WIN_MENU; an entry without value cannot be chosen.
struct MenuChoice {
  std::string prompt;
  platform::core::Value value;
};

// The centred choice menu (laid out for 25 x 80): the chosen entry's value,
// 0 on Esc.
platform::core::Value WIN_MENU(const std::vector<MenuChoice>& choices,
                               const std::string& title = "", int initial = 1);

struct AutoMenuOptions {
  std::optional<int> spacing{};  // rows from one prompt to the next, default 2
  std::string title{};
  std::string footer{};
  std::optional<std::string> box{};  // default the single-line box
  std::string frame_colour{};        // default the inverse of the current colour
  std::string body_colour{};         // default the current colour
  bool shadow = false;
  int shadow_attr = 8;
};

// A prompt menu in a window at (top, left) sized to the prompts: the number
// of the chosen prompt, 0 on Esc. All tables are committed first.
int AUTOMENU(int initial, const std::vector<std::string>& prompts, int top, int left,
             const AutoMenuOptions& options = {});

namespace lib::get {

// The answer of an input box together with how it was left, for callers
// that must tell Esc from a confirmation.
struct BoxAnswer {
  platform::core::Value value;
  bool escaped = false;
};
BoxAnswer input_box(const platform::core::Value& value, const std::string& title = "",
                    const std::optional<std::string>& prompt = std::nullopt,
                    const std::string& picture = "",
                    const std::string& frame_colour = "GR+/W,W/GR+,,,GR/W",
                    const std::string& body_colour = "N/W,N/BG,,,N/W");
// WINACAMPO over the caller's variables; true when the values were not
// confirmed: left with Esc, or more than nine given (nothing asked).
bool input_values(const std::vector<platform::core::Value*>& values, const std::string& title = "",
                  const std::vector<std::string>& prompts = {},
                  const std::vector<std::string>& pictures = {},
                  const std::string& frame_colour = "W/GR+,GR+/W,,,GR/W",
                  const std::string& body_colour = "N/W,N/BG,,,N/W");

// Commits all open tables; AUTOMENU calls it first. The table layer
// installs it; empty until then.
std::function<void()>& commit_all_hook();

}  // namespace lib::get

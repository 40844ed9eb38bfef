/*
 * Builds entry forms and menus on top of the window layer. WINGET adds a field to a GetList at
 * window-relative coordinates and draws it at once; WINREAD then runs one modal read over the
 * whole list. The input boxes open a window on rows 10 down and columns 5 to 75, place prompts and
 * fields in it, read, close it and report whether Esc ended the read. The several-values box edits
 * copies and writes them back afterwards. WIN_MENU centres a choice window and asks until a valued
 * entry or Esc, while AUTOMENU first runs the commit hook and then sizes its window from the
 * caller's corner; both menus put the console colour back.
 */
#include "lib/get/winget.h"

#include <algorithm>

#include "lib/color/color.h"
#include "lib/get/menu.h"
#include "lib/get/picture.h"
#include "lib/win/alert.h"
#include "platform/console/console.h"
#include "platform/console/guards.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"

using lib::get::Access;
using lib::get::Check;
using lib::get::GetList;

namespace lib::get {

// A function-local static, so there is one hook for the whole program. It stays an empty
// std::function until someone assigns it, and AUTOMENU tests it before calling.
std::function<void()>& commit_all_hook() {
  static std::function<void()> hook;
  return hook;
}

namespace {

// The window the input boxes ask in, `bottom` deep for their rows.
WinRecord input_window(int bottom, const std::string& title, const std::string& frame_colour,
                       const std::string& body_colour) {
  return WINOPEN(10, 5, bottom, 75,
                 {.title = title,
                  .footer = "Esc=Interrompe",
                  .frame_colour = frame_colour,
                  .body_colour = body_colour,
                  .shadow = true,
                  .shadow_attr = 8});
}

}  // namespace

BoxAnswer input_box(const Value& value, const std::string& title,
                    const std::optional<std::string>& prompt, const std::string& picture,
                    const std::string& frame_colour, const std::string& body_colour) {
  // A missing prompt shows the title in its place.
  const std::string text = prompt.value_or(title);
  WinRecord w = input_window(14, title, frame_colour, body_colour);
  WINSAY(w, 2, 2, text);
  // The field edits this copy. As the tests show, after Esc it still holds the given value, so the
  // caller tells Esc apart only through `escaped`.
  Value result = value;
  GetList list;
  // The prompt starts at column 2, so the field starts two blanks after it. Example: "Tempo" has 5
  // characters, so the field is at relative column 9, which is absolute column 14 in a window
  // whose left is 5.
  WINGET(w, 2, 4 + static_cast<int>(text.size()), list, var_access(result), "campo", picture);
  const bool escaped = WINREAD(list);
  WINCLOSE(w);
  return {result, escaped};
}

bool input_values(const std::vector<Value*>& values, const std::string& title,
                  const std::vector<std::string>& prompts, const std::vector<std::string>& pictures,
                  const std::string& frame_colour, const std::string& body_colour) {
  const int n = static_cast<int>(values.size());
  // Returns true (not confirmed) without opening a window or touching any value.
  if (n > 9) {
    ALERT("max 9 elementi");
    return true;
  }
  // A prompt or picture that is not given becomes an empty string, so `prompts` and `pictures` may
  // be shorter than `values`.
  auto nth = [](const std::vector<std::string>& v, int i) {
    return i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : std::string();
  };
  std::size_t width = 0;
  // All fields line up after the longest prompt. Example: "Dalla data" has 10 characters, so every
  // field starts at relative column 14.
  for (int i = 0; i < n; ++i) width = std::max(width, nth(prompts, i).size());
  // One extra window row for each value.
  WinRecord w = input_window(14 + n, title, frame_colour, body_colour);
  std::vector<Value> tmp;
  tmp.reserve(values.size());
  // The read works on copies so that the caller's variables change only after the window is
  // closed.
  for (const Value* v : values) tmp.push_back(*v);
  GetList list;
  for (int i = 0; i < n; ++i) {
    WINSAY(w, 2 + i, 2, nth(prompts, i));
    // Fields are named "tmp1" to "tmp9", in order.
    WINGET(w, 2 + i, 4 + static_cast<int>(width), list,
           var_access(tmp[static_cast<std::size_t>(i)]), "tmp" + std::to_string(i + 1),
           nth(pictures, i));
  }
  const bool escaped = WINREAD(list);
  WINCLOSE(w);
  // The copies are written back even after Esc, so fields the user left before Esc keep their
  // edits.
  for (int i = 0; i < n; ++i)
    *values[static_cast<std::size_t>(i)] = tmp[static_cast<std::size_t>(i)];
  return escaped;
}

}  // namespace lib::get

GetList& WINGET(const WinRecord& w, int row, int col, GetList& list, Access access,
                const std::string& name, const std::string& picture, Check when, Check valid,
                const std::string& colour) {
  ROUTINE("WINGET");
  lib::get::FieldDef d;
  // Window-relative row and column become absolute screen coordinates.
  d.row = w.top + row;
  d.col = w.left + col;
  d.access = std::move(access);
  d.name = name;
  // A text wider than the room left in the window scrolls inside it instead
  // of writing over the frame and whatever lies beyond.
  d.picture =
      lib::get::fitted_picture(picture, d.access.get ? d.access.get() : Value(), w.right - d.col);
  // An empty colour falls back to the window's body colour.
  d.color = colour.empty() ? w.body_colour : colour;
  d.when = std::move(when);
  d.valid = std::move(valid);
  list.emplace_back(std::move(d));
  // The field is drawn now, so the form is complete on screen before WINREAD starts.
  lib::get::show_field(list.back());
  return list;
}

bool WINREAD(GetList& list) {
  ROUTINE("WINREAD");
  auto& c = con::console();
  // The guard restores the previous cursor shape when WINREAD returns. Until then the cursor shows
  // the current insert setting.
  const con::CursorShapeGuard keep_shape(lib::get::insert_shape(lib::get::read_settings().insert));
  lib::get::ReadResult r;
  {
    // In front of the queue: keys typed ahead of F10 come after the form.
    lib::get::ScopedKey f10(key::F10, [&c] { c.unread_key(key::CtrlW); });
    // The read runs inside the block so that the previous F10 action is back in place as soon as
    // it ends. During the read, F10 is turned into Ctrl+W, which the read takes as save and leave.
    r = lib::get::read_modal(list);
  }
  return r.escaped;
}

Value WINCAMPO(const Value& value, const std::string& title,
               const std::optional<std::string>& prompt, const std::string& picture,
               const std::string& frame_colour, const std::string& body_colour) {
  ROUTINE("WINCAMPO");
  // The Esc flag is dropped. After Esc the caller gets back the value it gave.
  return lib::get::input_box(value, title, prompt, picture, frame_colour, body_colour).value;
}

std::vector<Value>& WINACAMPO(std::vector<Value>& values, const std::string& title,
                              const std::vector<std::string>& prompts,
                              const std::vector<std::string>& pictures,
                              const std::string& frame_colour, const std::string& body_colour) {
  ROUTINE("WINACAMPO");
  std::vector<Value*> refs;
  // Pointers to the vector's own elements; the vector is not resized while they are used, so they
  // stay valid. The "not confirmed" answer is ignored.
  for (Value& v : values) refs.push_back(&v);
  lib::get::input_values(refs, title, prompts, pictures, frame_colour, body_colour);
  return values;
}

void WINACAMPO(const std::vector<Value*>& values, const std::string& title,
               const std::vector<std::string>& prompts, const std::vector<std::string>& pictures,
               const std::string& frame_colour, const std::string& body_colour) {
  ROUTINE("WINACAMPO");
  lib::get::input_values(values, title, prompts, pictures, frame_colour, body_colour);
}

namespace {

// Returns 0 for an empty list.
std::size_t longest(const std::vector<std::string>& texts) {
  std::size_t w = 0;
  for (const std::string& t : texts) w = std::max(w, t.size());
  return w;
}

// Each text is padded with spaces to the longest width so that every highlight bar is the same
// width. Prompt i goes to row top+2+i*spacing, column left+2; for example, top 8 with spacing 2
// gives rows 10, 12, 14 and 16.
std::vector<lib::get::Prompt> place(const std::vector<std::string>& texts, int top, int left,
                                    int spacing) {
  const std::size_t w = longest(texts);
  std::vector<lib::get::Prompt> prompts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string t = texts[i];
    t.resize(w, ' ');
    prompts.push_back({top + 2 + static_cast<int>(i) * spacing, left + 2, std::move(t)});
  }
  return prompts;
}

}  // namespace

Value WIN_MENU(const std::vector<MenuChoice>& choices, const std::string& title, int initial) {
  ROUTINE("WIN_MENU");
  auto& c = con::console();
  const int n = static_cast<int>(choices.size());
  std::vector<std::string> texts;
  for (const MenuChoice& m : choices) texts.push_back(m.prompt);
  const int w = static_cast<int>(longest(texts));
  // Up to 10 entries stand two rows apart; 11 or more stand one row apart.
  const int spacing = n < 11 ? 2 : 1;
  // Centred on a 25 x 80 screen. Example: 4 entries 6 wide give top (24-8)/2=8, left (78-6)/2=36,
  // right 46 and bottom 8+3+4+3=18.
  const int top = (24 - n * spacing) / 2;
  const int left = (78 - w) / 2;
  const int right = w + left + 4;
  const int bottom = top + 3 + n + (n - 1) * (spacing - 1);
  const std::string old_colour = c.color();
  WinRecord win = WINOPEN(top, left, bottom, right,
                          {.title = title,
                           .footer = "Selezionare",
                           .frame_colour = "N/BG,BG/N,,,R/N",
                           .body_colour = "N/W,N/GR+,,,N/R",
                           .shadow = true,
                           .shadow_attr = 8});
  const auto prompts = place(texts, top, left, spacing);
  // An initial entry outside 1..n starts the menu on the first entry.
  int choice = initial >= 1 && initial <= n ? initial : 1;
  Value result = 0;
  // prompt_menu answers 0 on Esc. An entry without value shows the menu again, on that same entry.
  while (true) {
    choice = lib::get::prompt_menu(prompts, choice, "N/W,N/BG,,,N/R");
    if (choice == 0) break;
    const Value& v = choices[static_cast<std::size_t>(choice - 1)].value;
    if (!v.is_nil()) {
      result = v;
      break;
    }
  }
  // The colour is restored before the window closes.
  c.set_color(old_colour);
  WINCLOSE(win);
  return result;
}

int AUTOMENU(int initial, const std::vector<std::string>& prompts, int top, int left,
             const AutoMenuOptions& o) {
  ROUTINE("AUTOMENU");
  // Open tables are committed before anything is drawn.
  if (auto& commit = lib::get::commit_all_hook()) commit();
  auto& c = con::console();
  const int n = static_cast<int>(prompts.size());
  const int spacing = o.spacing.value_or(2);
  const int right = static_cast<int>(longest(prompts)) + left + 4;
  // Example: 3 prompts at top 3 with spacing 1 give bottom 3+3+3+0=9.
  const int bottom = top + 3 + n + (n - 1) * (spacing - 1);
  const std::string old_colour = c.color();
  // An empty body colour means the current console colour; an empty frame colour means its
  // inverse.
  const std::string body = o.body_colour.empty() ? old_colour : o.body_colour;
  WinRecord win = WINOPEN(top, left, bottom, right,
                          {.title = o.title,
                           .footer = o.footer,
                           .frame_colour = o.frame_colour.empty() ? GETINVERSO() : o.frame_colour,
                           .body_colour = body,
                           .box = o.box,
                           .shadow = o.shadow,
                           .shadow_attr = o.shadow_attr});
  c.set_color(body);
  // Unlike WIN_MENU, `initial` is passed on unchecked, and the answer is prompt_menu's own number
  // (0 on Esc).
  const int chosen = lib::get::prompt_menu(place(prompts, top, left, spacing), initial, body);
  WINCLOSE(win);
  c.set_color(old_colour);
  return chosen;
}

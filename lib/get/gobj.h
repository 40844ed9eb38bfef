// The data-entry form record and the functions that build and run it: a
// window definition, fixed texts (SAYs) and entry fields (GETs) read with
// the form's own field loop (form.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/get/form.h"
#include "lib/win/win.h"

struct GOBJ;

// A fixed text at a row and column relative to the open window's top-left
// corner. Colour default: the window's body colour (as for GETs).
struct SayDef {
  int row = 0, col = 0;
  std::string text{};
  std::string colour{};
};

// An entry field at a row and column relative to the window definition's
// top-left corner. WHEN and VALID: empty means always true.
struct GetDef {
  int row = 0, col = 0;
  lib::get::Access access{};
  std::string name{};
  std::string picture{};
  std::string colour{};
  lib::get::Check when{};
  lib::get::Check valid{};
  bool secret = false;  // masked, never copied
};

// The arguments of WINOPEN.
struct WinDef {
  int top = 0, left = 0, bottom = 0, right = 0;
  WinOptions options{};
};

// A key of a form's key-method list: its footer label and its action,
// called with the form and the number of the current field (1 = first);
// true sends the focus back to the first field.
struct GMethod {
  int key = 0;
  std::string label{};
  std::function<bool(GOBJ&, int)> action{};
};

// The form record. Elements are addressed by name; their numbers in the
// comments.
struct GOBJ {
  std::vector<SayDef> says;         // 1
  lib::get::Form form;              // 2 fields (form.fields)
  WinDef window;                    // 3
  std::optional<WinRecord> wsave;   // 4 the open window
  bool editable = true;             // 5
  std::function<bool(GOBJ&)> lock;  // 6 kept for the screen
  int order = 0;                    // 7 kept for the screen
  std::function<bool(GOBJ&)> idle;  // 8 run after every change of focus
};

// A new form: a full-screen window definition, editable when the user may
// edit (EDITABLE()).
GOBJ GNEW();
// Stores the window definition; returns it.
const WinDef& GWIND(GOBJ& g, const WinDef& def);
void GSAY(GOBJ& g, const SayDef& say);
void GGET(GOBJ& g, const GetDef& get);
// Opens the window of the definition and keeps it as element 4.
WinRecord& GWINOPEN(GOBJ& g);
// Closes the open window, when there is one.
void GWINCLOSE(GOBJ& g);
// The open window (element 4); nothing when closed.
std::optional<WinRecord>& GWSAVE(GOBJ& g);
lib::get::GetList& GOBJECT(GOBJ& g);
// Elements 5 to 8, set when a value is given. The editable flag can be
// narrowed, never widened past the user's edit right.
bool GEDITABLE(GOBJ& g, std::optional<bool> editable = std::nullopt);
std::function<bool(GOBJ&)> GRLOCK(GOBJ& g, std::function<bool(GOBJ&)> lock = {});
int GORDER(GOBJ& g, std::optional<int> order = std::nullopt);
std::function<bool(GOBJ&)> GIDLE(GOBJ& g, std::function<bool(GOBJ&)> idle = {});
// Writes the SAYs in their colours.
void GSAYDISPLAY(GOBJ& g);
// The labels of the key methods, one blank between them.
std::string GISTRUZIONI(const GOBJ& g, const std::vector<GMethod>& methods);
// Runs the form in its open window (footer "F10=Exit " and the labels):
// true when left to be saved, false when abandoned. Messages go through
// ALERT.
bool GACTIVATE(GOBJ& g, const std::vector<GMethod>& methods);

/*
 * Builds and runs the GOBJ form record over the form loop. GNEW starts with a full-screen
 * definition and the user's edit right. The building calls then add window, texts and fields, with
 * GETs turned into absolute field definitions at the time of the call. GACTIVATE draws the SAYs
 * and wires ALERT, the footer and the idle callback into the form. It then runs form_loop and
 * afterwards clears those callbacks.
 */
#include "lib/get/gobj.h"

#include "lib/win/alert.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"

GOBJ GNEW() {
  ROUTINE("GNEW");
  GOBJ g;
  g.window.bottom = MYMAXROW();
  g.window.right = MYMAXCOL();
  g.editable = EDITABLE();
  return g;
}

const WinDef& GWIND(GOBJ& g, const WinDef& def) {
  ROUTINE("GWIND");
  g.window = def;
  return g.window;
}

void GSAY(GOBJ& g, const SayDef& say) {
  ROUTINE("GSAY");
  g.says.push_back(say);
}

void GGET(GOBJ& g, const GetDef& get) {
  ROUTINE("GGET");
  lib::get::FieldDef d;
  // Positions become absolute here: a GET at row 1 in a window whose top is 5 sits on screen row
  // 6, and a later GWIND does not move it.
  d.row = get.row + g.window.top;
  d.col = get.col + g.window.left;
  d.access = get.access;
  d.name = get.name;
  d.picture = get.picture;
  // An empty colour takes the window definition's body colour as it is at this call.
  d.color = get.colour.empty() ? g.window.options.body_colour : get.colour;
  d.when = get.when;
  d.valid = get.valid;
  d.secret = get.secret;
  g.form.fields.emplace_back(std::move(d));
}

WinRecord& GWINOPEN(GOBJ& g) {
  ROUTINE("GWINOPEN");
  const WinDef& d = g.window;
  g.wsave = WINOPEN(d.top, d.left, d.bottom, d.right, d.options);
  return *g.wsave;
}

void GWINCLOSE(GOBJ& g) {
  ROUTINE("GWINCLOSE");
  // Resetting after the close leaves element 4 empty, so a second GWINCLOSE does nothing.
  if (g.wsave) WINCLOSE(*g.wsave);
  g.wsave.reset();
}

std::optional<WinRecord>& GWSAVE(GOBJ& g) {
  ROUTINE("GWSAVE");
  return g.wsave;
}

lib::get::GetList& GOBJECT(GOBJ& g) {
  ROUTINE("GOBJECT");
  return g.form.fields;
}

bool GEDITABLE(GOBJ& g, std::optional<bool> editable) {
  ROUTINE("GEDITABLE");
  // With EDITABLE() false, GEDITABLE(g, true) still yields false; without an argument the stored
  // flag is only returned.
  if (editable) g.editable = *editable && EDITABLE();
  return g.editable;
}

std::function<bool(GOBJ&)> GRLOCK(GOBJ& g, std::function<bool(GOBJ&)> lock) {
  ROUTINE("GRLOCK");
  if (lock) g.lock = std::move(lock);
  return g.lock;
}

int GORDER(GOBJ& g, std::optional<int> order) {
  ROUTINE("GORDER");
  if (order) g.order = *order;
  return g.order;
}

std::function<bool(GOBJ&)> GIDLE(GOBJ& g, std::function<bool(GOBJ&)> idle) {
  ROUTINE("GIDLE");
  if (idle) g.idle = std::move(idle);
  return g.idle;
}

// Takes the position and body colour from the open window when there is one, and from the
// definition otherwise; a SAY with no colour uses that body colour.
void GSAYDISPLAY(GOBJ& g) {
  ROUTINE("GSAYDISPLAY");
  const int top = g.wsave ? g.wsave->top : g.window.top;
  const int left = g.wsave ? g.wsave->left : g.window.left;
  const std::string body = g.wsave ? g.wsave->body_colour : g.window.options.body_colour;
  auto& c = platform::console::console();
  for (const SayDef& s : g.says) {
    c.write(top + s.row, left + s.col, s.text, c.attr_of(s.colour.empty() ? body : s.colour));
  }
}

std::string GISTRUZIONI(const GOBJ&, const std::vector<GMethod>& methods) {
  ROUTINE("GISTRUZIONI");
  std::string out;
  for (const GMethod& m : methods) {
    if (!out.empty()) out += ' ';
    out += m.label;
  }
  return out;
}

bool GACTIVATE(GOBJ& g, const std::vector<GMethod>& methods) {
  ROUTINE("GACTIVATE");
  std::vector<lib::get::KeyMethod> keys;
  for (const GMethod& m : methods) {
    // Field numbers are passed from 1 (loop index 0 becomes 1). A method with no action returns
    // false, leaving the focus where it is.
    keys.push_back({m.key, m.label, [&g, action = m.action](lib::get::Form&, int n) {
                      return action ? action(g, n + 1) : false;
                    }});
  }
  lib::get::Form& f = g.form;
  f.editable = g.editable;
  // The loop's callbacks hold g by reference and are cleared again once the loop returns.
  f.idle = [&g](lib::get::Form&) { return g.idle ? g.idle(g) : true; };
  f.ui.alert = [](const std::string& text, const std::vector<std::string>& buttons) {
    return ALERT(text, buttons);
  };
  // The footer is written only while a window is open.
  f.ui.set_footer = [&g](const std::string& text) {
    if (g.wsave) WINTIT(*g.wsave, 1, text);
  };
  GSAYDISPLAY(g);
  const bool saved = lib::get::form_loop(f, keys);
  f.idle = nullptr;
  f.ui = {};
  return saved;
}

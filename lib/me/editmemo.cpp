#include "lib/me/editmemo.h"

#include "lib/get/read.h"
#include "lib/me/memo_editor.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/guards.h"
#include "platform/core/callstack.h"

namespace con = platform::console;
namespace key = platform::console::key;
using lib::me::LockResult;

namespace lib::me {

namespace {
MemoTables& tables() {
  static MemoTables t;
  return t;
}
}  // namespace

MemoTables set_memo_tables(MemoTables t) {
  MemoTables previous = std::move(tables());
  tables() = std::move(t);
  return previous;
}

}  // namespace lib::me

namespace {

struct Shown {
  std::string text;  // the editor's answer (the given text unless saved)
  bool saved = false;
};

// The window and the editor, shared by both memo windows. `refused`: the
// record's lock was refused before the window opened, which then shows the
// memo only, saying so from its first frame.
Shown memo_window(int top, int left, int bottom, int right, const std::string& title,
                  const std::string& text, bool edit, int default_length, const MemoOptions& o,
                  bool refused) {
  auto& c = con::console();
  const std::string footer =
      edit ? "F10=Exit F9=Frmt F3=Del_parola AltF3=Del_linea" : "Solo visualizzazione: F10=Exit";
  auto& settings = lib::get::read_settings();
  lib::get::ScopedKey ins(key::Ins, [&] {
    settings.insert = !settings.insert;
    c.set_cursor_shape(lib::get::insert_shape(settings.insert));
  });
  c.set_cursor_shape(lib::get::insert_shape(settings.insert));
  // The footer lines are reserved for the mode's own footer either way.
  WinRecord w =
      WINOPEN(top, left, bottom, right,
              {.title = (edit ? "MODIFICA " : "VISUALIZZA ") + title,
               .footer = refused ? "BLOCCATO DA ALTRO UTENTE: VISUALIZZAZIONE" : footer,
               .frame_colour = o.frame_colour,
               .body_colour = o.body_colour,
               .shadow = o.shadow,
               .shadow_attr = o.shadow_attr,
               .two_line_footer = right - left - 2 < static_cast<int>(footer.size()) + 2});
  if (refused) {
    c.tone(800, 1);
    c.tone(1600, 1);
    c.tone(800, 1);
    edit = false;
  }
  lib::me::MemoResult r;
  {
    const con::ColourGuard keep_colour;
    c.set_color(o.body_colour);
    // The reserved footer lines stay visible above the bottom border.
    const con::Rect area{WINFTOP(w), WINFLEFT(w), WINFBOTTOM(w), WINFRIGHT(w)};
    r = lib::me::memo_edit(area, text, edit, MEUDF, o.line_length.value_or(default_length));
  }
  WINCLOSE(w);
  c.set_cursor_shape(con::CursorShape::kHidden);
  return {r.text, edit && r.saved};
}

}  // namespace

bool EDITMEMO(int top, int left, int bottom, int right, const std::string& title,
              const MemoSource& field, std::optional<bool> edit, const MemoOptions& o) {
  ROUTINE("EDITMEMO");
  const lib::me::MemoTables& t = lib::me::tables();
  std::unique_ptr<lib::me::MemoFieldAccess> memo;
  std::unique_ptr<lib::me::RecordAccess> record;
  std::string text;
  bool editing = edit.value_or(true) && EDITABLE();
  const auto* action = std::get_if<ShowAction>(&field);
  if (action) {
    if (!*action) return false;
    editing = false;
    if (t.current_record) record = t.current_record();
  } else {
    if (t.field) memo = t.field(std::get<std::string>(field));
    if (!memo) return false;
  }
  lib::me::RecordAccess* target = memo ? memo.get() : record.get();
  // Locked before the window opens, so the window opens in the mode it
  // keeps; the text is read after, under the lock, so what another
  // workstation saved while the lock was awaited is what is shown and
  // edited, never written over.
  const LockResult got = target ? target->lock(1.0) : LockResult::kAlreadyHeld;
  text = action ? (*action)() : memo->read();
  const bool was_empty = text.empty();
  const Shown shown = memo_window(top, left, bottom, right, title, text, editing, 67, o,
                                  got == LockResult::kRefused);
  // Written only while the lock is held, and only when something changed.
  if (memo && shown.saved && shown.text != text) memo->write(shown.text);
  const bool now_empty = memo ? memo->read().empty() : was_empty;
  if (o.unlock && got == LockResult::kTaken) target->unlock();
  return was_empty != now_empty;
}

std::string EDITTEXT(int top, int left, int bottom, int right, const std::string& title,
                     const TextSource& source, std::optional<bool> edit, const MemoOptions& o) {
  ROUTINE("EDITTEXT");
  std::string text;
  bool editing = edit.value_or(true) && EDITABLE();
  if (const auto* action = std::get_if<ShowAction>(&source)) {
    if (*action) text = (*action)();
    editing = false;
  } else {
    text = std::get<std::string>(source);
  }
  const Shown shown =
      memo_window(top, left, bottom, right, title, text, editing, right - left - 1, o, false);
  return shown.saved ? shown.text : text;
}

int MEUDF(int status) {
  ROUTINE("MEUDF");
  using namespace lib::me;
  if (status == 0) return kMemoDefault;
  switch (con::console().last_key()) {
    case key::Esc:
      if (status != 2) return kMemoDefault;
      return ALERT("Confermi abbandono modifiche", {"No", "Si"}) == 2 ? kMemoDefault : kMemoIgnore;
    case key::F10:
      return kMemoSave;
    case key::F9:
      return kMemoReformat;
    case key::F3:
      return kMemoDeleteWord;
    case key::AltF3:
      return kMemoDeleteLine;
    case key::AltF11:
      return kMemoBottomRight;
    case key::AltF12:
      return kMemoNextWord;
    default:
      break;
  }
  if (status == 2 && lib::get::read_settings().insert) return kMemoReformat;
  return kMemoDefault;
}

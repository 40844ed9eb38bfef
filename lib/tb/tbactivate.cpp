// The key loop of the table browse, the cell edit, tags and the key help.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/get/paste.h"
#include "lib/get/picture.h"
#include "lib/get/read.h"
#include "lib/tb/tb_internal.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/guards.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "platform/dbf/key_expr.h"

using platform::core::trim;

using lib::get::ReadSettings;
using lib::get::ScopedKey;
using lib::tb::BrowseObject;
using lib::tb::ColourPairs;

namespace {

constexpr std::size_t kMaxTags = 30;

int ask(const std::string& text, const std::vector<std::string>& buttons) {
  return ALERT(text, buttons);
}

// The key of the current record in an order, read from the file (the
// record is committed); empty when it cannot be made.
std::string record_key(pd::WorkArea& a, int order) {
  if (order <= 0 || order > a.order_count() || a.eof() || a.table() == nullptr) return {};
  auto expr = pd::KeyExpr::compile(a.order_key(order), a.structure());
  if (!expr.ok()) return {};
  std::string record;
  if (!a.table()->read_record(a.recno(), record).ok()) return {};
  return expr.value().key(*a.table(), record);
}

lib::get::FieldDef cell_field(TBrowse& b, const TbColumn& col) {
  BrowseObject& o = b.object();
  lib::get::FieldDef def;
  def.row = o.screen_row(o.row_pos());
  def.col = std::max(o.screen_col(o.col_pos()), o.area().left);
  def.access = {[&b, &col] { return lib::tb::column_get(b, col); },
                [&b, &col](const Value& v) { lib::tb::column_put(b, col, v); }};
  def.name = col.field;
  // A cell cut by the browse's right edge is edited within what shows.
  def.picture = lib::get::fitted_picture(col.picture, lib::tb::column_get(b, col),
                                         o.area().right - def.col + 1);
  def.color = o.colours();
  def.when = col.when;
  def.valid = col.valid;
  def.secret = col.secret;
  return def;
}

// After an edit changed the record's key: the cursor follows the record
// when it is still on the page as it was; otherwise the page moves to it.
void refind(TBrowse& b, std::uint32_t recno) {
  BrowseObject& o = b.object();
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  if (!b.in_scope()) {
    o.go_top();
    return;
  }
  const std::vector<std::uint32_t> rows = b.row_records();
  const int row = o.row_pos();
  // The page as it was: its first row that is not the edited record, and
  // back from there to the page's top.
  for (std::size_t j = 0; j < rows.size(); ++j) {
    if (rows[j] == 0 || rows[j] == recno) continue;
    if (!a.go_to(rows[j]).ok() || a.eof() || !b.in_scope()) break;
    FILTSKIPPER(-static_cast<long>(j), b);
    for (int k = 0; k < o.row_count(); ++k) {
      if (a.recno() == recno) {
        o.set_row_pos(k + 1);
        return;
      }
      if (FILTSKIPPER(1, b) != 1) break;
    }
    break;
  }
  (void)a.go_to(recno);
  o.set_row_pos(row);
}

}  // namespace

// --- The cell edit.

bool TBDOGET(TBrowse& b) {
  ROUTINE("TBDOGET");
  auto& c = con::console();
  auto& settings = lib::get::read_settings();
  const ReadSettings saved = settings;
  BrowseObject& o = b.object();
  if (b.columns().empty()) return true;
  const int col_index = std::clamp(o.col_pos(), 1, static_cast<int>(b.columns().size()));
  const TbColumn& col = b.columns()[static_cast<std::size_t>(col_index - 1)];
  lib::get::Field* active = nullptr;

  settings.exit_on_arrows = true;
  ScopedKey f10(key::F10, [] { con::console().unread_key(key::CtrlW); });
  ScopedKey copy(key::AltC, [&] {
    if (col.secret) {
      refuse();
      return;
    }
    const std::string text = trim(lib::tb::cell_text(lib::tb::column_get(b, col)));
    con::console().set_clipboard(text);
    ALERT("Copiato:" + text);
  });
  ScopedKey paste(key::AltV, [&] {
    // Only what fits the field from the cursor on: the rest would spill
    // into the next cells.
    std::size_t room = std::string::npos;
    if (active != nullptr)
      room = active->tmpl().size() > static_cast<std::size_t>(active->pos())
                 ? active->tmpl().size() - static_cast<std::size_t>(active->pos())
                 : 0;
    if (const auto text = lib::get::confirmed_paste(con::console().clipboard(), room, ask)) {
      for (const char ch : *text) con::console().put_key(static_cast<unsigned char>(ch));
    }
  });

  o.force_stable();
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  // The edit goes to the record the row shows, by its number, wherever the
  // pointer went since.
  const std::uint32_t shown = b.shown_record();
  if (shown != 0 && a.is_open() && (a.eof() || a.recno() != shown)) (void)a.go_to(shown);
  auto count = a.is_open() ? a.reccount() : pd::Result<std::uint32_t>(0u);
  const bool phantom =
      shown == 0 || !a.is_open() || a.eof() || !count.ok() || a.recno() > count.value();
  bool look_at_last = true;
  if (phantom) {
    // No record to edit: refused, and the key that started the edit goes.
    refuse();
    c.clear_keys();
    look_at_last = false;
  } else {
    const std::uint32_t recno = a.recno();
    const bool held = a.is_locked(recno);
    if (!col.editable || !b.cargo().editable) {
      // Nothing can be written here, so no lock is taken.
      refuse();
      c.clear_keys();
    } else if (!held && !REC_LOCK(1)) {
      refuse();
      ALERT(kBusyRecord);
      c.clear_keys();
      look_at_last = false;
    } else if (lib::tb::gone(a)) {
      // Read again under the lock: another workstation deleted it.
      if (!held) (void)db::unlock_record(a, recno);
      refuse();
      ALERT(kGoneRecord);
      c.clear_keys();
      look_at_last = false;
      lib::tb::show_as_it_stands(b);
    } else {
      // Changed meanwhile: the row and what the screen tells of it show
      // the record as it is now before the edit begins.
      if (lib::tb::record_image(a) != b.shown_image()) lib::tb::show_as_it_stands(b);
      {
        ScopedKey ins(key::Ins, [&settings] {
          settings.insert = !settings.insert;
          con::console().set_cursor_shape(settings.insert ? con::CursorShape::kBlock
                                                          : con::CursorShape::kUpperHalf);
        });
        c.set_cursor_shape(settings.insert ? con::CursorShape::kBlock
                                           : con::CursorShape::kUpperHalf);
        if (col.confirm) settings.confirm = *col.confirm;
        const int order = b.cargo().order;
        const std::string before = record_key(a, order);
        bool wrote = false;
        lib::get::FieldDef def = cell_field(b, col);
        auto store = def.access.set;
        def.access.set = [&wrote, store](const Value& v) {
          store(v);
          wrote = true;
        };
        lib::get::GetList list{lib::get::Field(def)};
        active = &list.front();
        (void)lib::get::read_modal(list);
        active = nullptr;
        c.set_cursor_shape(con::CursorShape::kHidden);
        settings.exit_on_arrows = saved.exit_on_arrows;
        settings.confirm = saved.confirm;
        if (wrote) {
          // The write goes out before the lock that covers it is released.
          (void)db::commit(a);
        }
        if (wrote && order != 0 && record_key(a, order) != before) {
          c.tone(5000, 1);
          refind(b, recno);
        }
        o.refresh_current();
      }
      // Only the lock this edit took; a caller's lock stays.
      if (!held) (void)db::unlock_record(a, recno);
    }
  }
  settings.exit_on_arrows = saved.exit_on_arrows;
  settings.confirm = saved.confirm;
  const int last = c.last_key();
  if (look_at_last) {
    const bool alnum = (last >= '0' && last <= '9') || (last >= 'A' && last <= 'Z') ||
                       (last >= 'a' && last <= 'z');
    if (last == key::Up || last == key::Down || last == key::PgUp || last == key::PgDn) {
      c.unread_key(last);
    } else if (last == key::Enter || (col.editable && alnum)) {
      c.unread_key(key::Right);
    }
  }
  return last != key::CtrlW;
}

// --- The key loop.

namespace {

// A footer of more lines than its window reserved goes on up from the
// bottom border over the rows above it: the browse ends above its first
// line, so every key shows.
void keep_footer_clear(TBrowse& b) {
  const WinRecord& w = b.cargo().window;
  if (w.box.empty()) return;
  const int lines = static_cast<int>(WINTITAR(w.footer, w.right - w.left - 2).size());
  const int first_line = w.bottom - lines + 1;
  con::Rect area = b.object().area();
  if (area.bottom < first_line || area.top >= first_line || area.right < w.left ||
      area.left > w.right)
    return;
  area.bottom = first_line - 1;
  b.object().set_area(area);
}

void paste_into_browse(TBrowse& b) {
  // Cut to the current cell's field, so nothing spills into the next columns.
  std::size_t room = std::string::npos;
  const int col = b.object().col_pos();
  if (col >= 1 && col <= static_cast<int>(b.columns().size())) {
    const lib::get::Field f(cell_field(b, b.columns()[static_cast<std::size_t>(col - 1)]));
    room = f.tmpl().size();
  }
  if (const auto text = lib::get::confirmed_paste(con::console().clipboard(), room, ask))
    PUTINKEYBOARD(*text, true);
}

void click(TBrowse& b) {
  auto& c = con::console();
  BrowseObject& o = b.object();
  const int row = o.row_at(c.mouse_row());
  const int col = o.column_at(c.mouse_col());
  // Headings, separators and the space beside the columns are no cell.
  if (row == 0 || col == 0) return;
  for (int i = o.row_pos(); i < row; ++i) o.down();
  for (int i = o.row_pos(); i > row; --i) o.up();
  o.set_col_pos(col);
  (void)TBDOGET(b);
}

}  // namespace

bool TBACTIVATE(TBrowse& b, const TbKeyMethods& methods) {
  ROUTINE("TBACTIVATE");
  auto& c = con::console();
  BrowseObject& o = b.object();
  const con::CursorShapeGuard keep_shape(con::CursorShape::kHidden);
  const std::optional<std::string> previous_footer =
      WINTIT(b.cargo().window, 1, "F10=Exit " + TBISTRUZIONI(methods));
  keep_footer_clear(b);
  bool row_changed = true;
  bool leave = false;
  db::workspace().select(b.area_number());
  // The record pointer may have moved since the last loop.
  o.refresh_all();
  while (!leave) {
    db::workspace().select(b.area_number());
    pd::WorkArea& a = db::area();
    o.set_hilite(a.is_open() && !a.eof());
    if (o.col_pos() <= o.freeze() && o.freeze() < o.col_count()) o.set_col_pos(o.freeze() + 1);
    int k = 0;
    bool stable = o.stabilize_step();
    while (!stable) {
      k = c.poll_key();
      if (k != 0) break;
      stable = o.stabilize_step();
    }
    // Also when the record changed under the row: the screen's own view of
    // it (a panel above the rows) never tells of another record than the row.
    b.tell_row_changed(row_changed);
    row_changed = false;
    if (stable) {
      if (o.hit_top() || o.hit_bottom()) {
        c.tone(125, 1);
        o.clear_hits();
      }
      if (b.cargo().multi_tag && TBISTAG(b)) o.colour_row({2, 1});
      const double every = b.cargo().auto_refresh;
      if (every > 0) {
        k = c.read_key(every);
        if (k == 0) {
          // Others' changes: every row is read again.
          o.refresh_all();
          continue;
        }
      } else {
        k = c.read_key();
      }
    }
    if (b.cargo().multi_tag && !TBISTAG(b)) o.refresh_current();
    db::workspace().select(b.area_number());

    const auto method = std::find_if(methods.begin(), methods.end(),
                                     [&](const TbKeyMethod& m) { return m.key == k; });
    if (method != methods.end()) {
      row_changed = true;
      const std::optional<bool> r = method->action ? method->action(b) : std::nullopt;
      db::workspace().select(b.area_number());
      if (!r) {
        o.refresh_current();
        leave = true;
      } else if (*r) {
        o.refresh_all();
      } else {
        o.refresh_current();
      }
      if (!b.in_scope()) o.go_top();
      continue;
    }
    switch (k) {
      case key::MouseMove:
        break;
      case key::LeftDown:
        click(b);
        row_changed = true;
        break;
      case key::F1:
        TBHELP(b, methods);
        break;
      case key::Esc:
        leave = true;
        break;
      case key::F10:
        if (b.cargo().multi_tag && !TBISTAG(b)) (void)TBTAG(b);
        leave = true;
        break;
      case key::Enter:
        if (!TBDOGET(b)) leave = true;
        row_changed = true;
        break;
      case key::AltV:
        paste_into_browse(b);
        break;
      default:
        // Off a record deleted under the browse, the page closes over it.
        if (const bool was_gone = lib::tb::gone(a); o.move_by_key(k)) {
          if (was_gone) o.refresh_all();
          // Moves across the columns keep the row.
          if (k != key::Right && k != key::Left && k != key::Home && k != key::End)
            row_changed = true;
        } else if (k >= 33 && k <= 254) {
          c.unread_key(k);
          if (!TBDOGET(b)) leave = true;
          row_changed = true;
        } else {
          c.tone(4800, 1);
        }
        break;
    }
  }
  WINTIT(b.cargo().window, 1, previous_footer.value_or(""));
  return true;
}

// --- Tags.

bool TBMULTITAG(TBrowse& b, std::optional<bool> flag) {
  ROUTINE("TBMULTITAG");
  if (flag) b.cargo().multi_tag = *flag;
  return b.cargo().multi_tag;
}

const std::vector<std::uint32_t>& TBRECORDTAG(TBrowse& b,
                                              std::optional<std::vector<std::uint32_t>> list) {
  ROUTINE("TBRECORDTAG");
  if (list) b.cargo().tags = std::move(*list);
  return b.cargo().tags;
}

namespace {
std::uint32_t current_recno(TBrowse& b) {
  TbAreaScope scope(b);
  return db::area().is_open() ? db::area().recno() : 0;
}
}  // namespace

bool TBISTAG(TBrowse& b) {
  ROUTINE("TBISTAG");
  const auto& tags = b.cargo().tags;
  return std::find(tags.begin(), tags.end(), current_recno(b)) != tags.end();
}

bool TBTAG(TBrowse& b) {
  ROUTINE("TBTAG");
  b.object().force_stable();
  auto& tags = b.cargo().tags;
  const std::uint32_t recno = current_recno(b);
  const auto it = std::find(tags.begin(), tags.end(), recno);
  if (it != tags.end()) {
    tags.erase(it);
    return true;
  }
  if (tags.size() < kMaxTags) {
    tags.push_back(recno);
  } else {
    ALERT("MaxRecordTag");
  }
  return false;
}

int TBCOUNTTAG(TBrowse& b) {
  ROUTINE("TBCOUNTTAG");
  return static_cast<int>(b.cargo().tags.size());
}

std::vector<std::uint32_t> TBCLEARTAG(TBrowse& b) {
  ROUTINE("TBCLEARTAG");
  b.cargo().tags.clear();
  return {};
}

// --- Key help.

void TBHELP(TBrowse&, const TbKeyMethods& methods) {
  ROUTINE("TBHELP");
  auto& c = con::console();
  const std::string down = "\x19", up = "\x18", right = "\x1A", left = "\x1B";
  const std::pair<std::string, std::string> standard[] = {
      {down + "  " + up, "Riga in basso o Alto"},
      {"PgDn/Pg" + down + "  PgUp/Pg" + up, "Pagina in basso/dopo  o Alto/prima"},
      {"Ctrl+PgDn/Pg" + down, "Ultima pagina"},
      {"Ctrl+PgUp/Pg" + up, "Prima pagina"},
      {right, "Campo a destra/Carattere a destra"},
      {left, "Campo a sinistra/Carattere a Sinistra"},
      {"Home", "Colonna di sinistra"},
      {"End/Fine", "Colonna di destra"},
      {"Ctrl+" + right + "  Ctrl+" + left, ""},
      {"Ctrl+Home   Ctrl+End/Fine", "Prima colonna    Ultima colonna"},
  };
  // The keys' column is as wide as the longest keys and two blanks, so no
  // keys run into their text.
  std::size_t keys_width = 0;
  for (const auto& [keys, text] : standard) keys_width = std::max(keys_width, keys.size() + 2);
  std::vector<std::string> lines;
  for (const auto& [keys, text] : standard) {
    std::string l = keys;
    l.resize(keys_width, ' ');
    lines.push_back(text.empty() ? keys : l + text);
  }
  const std::size_t standard_lines = lines.size();
  lines.push_back("----------");
  for (const TbKeyMethod& m : methods) lines.push_back(m.label);

  // The window is sized to its text, within the screen.
  const std::string title = "HELP Tabelle - tasti standard";
  std::size_t width = title.size() + 2;
  for (const std::string& l : lines) width = std::max(width, l.size());
  const int top = 1, left_col = 10;
  const int bottom = std::min(MYMAXROW(), top + static_cast<int>(lines.size()) + 1);
  const int right_col = std::min(MYMAXCOL() - 1, left_col + static_cast<int>(width) + 1);
  WinRecord w = WINOPEN(top, left_col, bottom, right_col,
                        {.title = title,
                         .footer = "",
                         .frame_colour = "GR+/W,W/GR,,,GR/W",
                         .body_colour = "B/W,W/B,,,GB/B"});
  // Pages wait for a key only when the text is taller than the screen.
  const bool pause = static_cast<int>(lines.size()) > WINFBOTTOM(w) - WINFTOP(w) + 1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == standard_lines) WINTIT(w, 0, "HELP Tabelle - tasti utente");
    WINPUSH(w, lines[i], 1, pause);
  }
  c.tone(4800, 1);
  c.read_key();
  WINCLOSE(w);
}

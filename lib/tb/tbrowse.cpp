/*
 * Shows the records of one work area as browse rows, optionally kept to a key scope, and runs row
 * actions on the record a row shows. TBMAKE builds the TBrowse: it sizes the columns and hooks the
 * browse object's callbacks so row_records_ and shown_image_ follow what is drawn. TBTOP, TBBOTTOM
 * and FILTSKIPPER move within the scope through the cargo's key, key value and seek. act_on_row
 * later uses those recorded rows and images to find, lock and re-read a record before an action
 * runs. Every database step first selects the browse's own work area through TbAreaScope and puts
 * the previous one back afterwards.
 */
#include "lib/tb/tbrowse.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/tb/tb_internal.h"
#include "lib/win/alert.h"
#include "platform/console/console.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"

using platform::core::upper;

using platform::core::Array;

namespace lib::tb {

// Compares one key part: numbers by double value, dates by date, text and memo by text in any mix,
// and any other pair by plain Value equality.
bool same_key_part(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) return a.as_double() == b.as_double();
  if (a.is_date() && b.is_date()) return a.as_date() == b.as_date();
  if ((a.is_text() || a.is_memo()) && (b.is_text() || b.is_memo()))
    return a.as_text() == b.as_text();
  return a == b;
}

// Gives a single key action as a one-element list, so callers can always index a list.
KeyActions key_list(const TbKey& k) {
  if (const auto* one = std::get_if<KeyAction>(&k)) return {*one};
  return std::get<KeyActions>(k);
}

// An action column answers its own value; a field column reads from its alias's area, or the
// browse's area when the alias is empty, and yields nil when that area is closed or the read
// fails.
Value column_get(TBrowse& b, const TbColumn& c) {
  TbAreaScope scope(b);
  if (c.data) return c.data(std::nullopt);
  pd::WorkArea* a = c.alias.empty() ? &db::area() : db::workspace().find(c.alias);
  if (a == nullptr || !a->is_open()) return {};
  auto v = a->get(c.field);
  return v.ok() ? v.take() : Value();
}

// Action columns always report success; field writes go through the write retry under the name
// "REPLACE".
bool column_put(TBrowse& b, const TbColumn& c, const Value& v) {
  TbAreaScope scope(b);
  if (c.data) {
    c.data(v);
    return true;
  }
  pd::WorkArea* a = c.alias.empty() ? &db::area() : db::workspace().find(c.alias);
  if (a == nullptr || !a->is_open()) return false;
  return db::with_retry(errorhdl::Kind::kWrite, "REPLACE", [&] { return a->put(c.field, v); });
}

// With no alias, the browse's area is selected just long enough to take its pointer, then the
// previous selection is restored.
pd::WorkArea* column_area(TBrowse& b, const TbColumn& c) {
  if (!c.alias.empty()) return db::workspace().find(c.alias);
  auto& ws = db::workspace();
  const int previous = ws.current_number();
  ws.select(b.area_number());
  pd::WorkArea* a = &ws.current();
  ws.select(previous);
  return a;
}

// Moves to the phantom record, one past the record count; a failed count is taken as zero, giving
// record 1.
void go_phantom(pd::WorkArea& a) {
  auto n = a.reccount();
  (void)a.go_to((n.ok() ? n.value() : 0) + 1);
}

// Fingerprints the record as the deletion mark ('*' or blank) followed by the raw text of every
// field; closed or at eof it is empty. Comparing two images tells whether the record changed
// between reads.
std::string record_image(pd::WorkArea& a) {
  if (!a.is_open() || a.eof()) return {};
  std::string out(1, a.deleted() ? '*' : ' ');
  for (int i = 0; i < static_cast<int>(a.structure().size()); ++i) out += a.raw(i);
  return out;
}

// A record counts as gone only when it is deleted and deleted records are hidden; with them shown
// it stays actable.
bool gone(const pd::WorkArea& a) {
  return a.is_open() && a.deleted() && db::workspace().settings().hide_deleted;
}

// Redraws the current row from the file and lets the row-changed action run only if the record
// image differs from the last one it saw.
void show_as_it_stands(TBrowse& b) {
  b.object().refresh_current();
  b.object().force_stable();
  b.tell_row_changed(false);
}

}  // namespace lib::tb

using namespace lib::tb;

// --- TBrowse.

TBrowse::TBrowse(con::Rect area, const WinRecord& window)
    : object_(area, {[this] { TBTOP(*this); }, [this] { TBBOTTOM(*this); },
                     [this](long n) { return FILTSKIPPER(n, *this); },
                     [this]() -> std::function<void()> {
                       // The bookmark callback returns nothing for a closed area; otherwise the
                       // closure captures the place now and goes back to it later, in the browse's
                       // area.
                       TbAreaScope scope(*this);
                       if (!db::area().is_open()) return nullptr;
                       return [this, place = db::area().place()] {
                         TbAreaScope back(*this);
                         (void)db::area().go_to(place);
                       };
                     }}) {
  // Defaults: a key returning nil, a seek that always fails and the scope skip, so a browse works
  // unscoped before any setter runs.
  cargo_.key = KeyAction([](const Value&) { return Value(); });
  cargo_.seek = [](const Value&, int, bool) { return false; };
  cargo_.skip = [this](long n) { return FILTSKIPPER(n, *this); };
  cargo_.window = window;
  cargo_.editable = EDITABLE();
  // The browse is bound to the area current at construction; every later step selects this number.
  area_ = db::workspace().current_number();
  if (db::area().is_open()) cargo_.order = db::area().order();
}

// Unscoped, or with no key actions, every record is in scope. With a list of values, only the
// first min(values, keys) parts are compared, so a shorter value list scopes on a key prefix.
bool TBrowse::in_scope() {
  if (!cargo_.scoped) return true;
  TbAreaScope scope(*this);
  const KeyActions keys = key_list(cargo_.key);
  if (keys.empty()) return true;
  // Each key action called with the scope value must equal the same action called without one.
  if (!cargo_.key_value.is_array()) return same_key_part(keys[0](cargo_.key_value), keys[0]());
  const Array& values = cargo_.key_value.as_array();
  for (std::size_t i = 0; i < values.size() && i < keys.size(); ++i)
    if (!same_key_part(keys[i](values[i]), keys[i]())) return false;
  return true;
}

// row_pos is 1-based, so row 1 reads row_records_[0]; a row outside the recorded rows answers 0.
std::uint32_t TBrowse::shown_record() const {
  const auto row = static_cast<std::size_t>(object_.row_pos());
  return row >= 1 && row <= row_records_.size() ? row_records_[row - 1] : 0;
}

// The image is taken inside its own scope so the previous area is back before the user action
// runs.
void TBrowse::tell_row_changed(bool moved) {
  std::string now;
  {
    TbAreaScope scope(*this);
    now = record_image(db::area());
  }
  // Unmoved, the action is skipped when the record image equals the one from the last call; the
  // first call always goes through.
  if (!moved && told_ && now == told_image_) return;
  told_ = true;
  told_image_ = std::move(now);
  if (cargo_.row_changed) cargo_.row_changed(*this);
}

// Selects only when the areas differ, so nested scopes on the same browse cost nothing.
TbAreaScope::TbAreaScope(const TBrowse& b) : previous_(db::workspace().current_number()) {
  if (previous_ != b.area_number()) db::workspace().select(b.area_number());
}

TbAreaScope::~TbAreaScope() {
  if (db::workspace().current_number() != previous_) db::workspace().select(previous_);
}

// --- TBMAKE.

std::unique_ptr<TBrowse> TBMAKE(const TbColumns& fld, const WinRecord& w, std::optional<int> top,
                                std::optional<int> left, std::optional<int> bottom,
                                std::optional<int> right, const std::string& colours,
                                const std::vector<std::string>& separators) {
  // Given bounds are clamped inside the window; missing ones fall on the interior. Example: a
  // boxed window 5,10,20,60 with two footer lines gives rows 6,11,18,59; without a box,
  // 5,10,20,60.
  ROUTINE("TBMAKE");
  const int frame = w.box.empty() ? 0 : 1;
  const con::Rect area{
      top ? std::max(*top, w.top) : w.top + frame, left ? std::max(*left, w.left) : w.left + frame,
      // A footer of two lines keeps both above the rows.
      bottom ? std::min(*bottom, w.bottom) : w.bottom - (frame ? std::max(1, w.footer_lines) : 0),
      right ? std::min(*right, w.right) : w.right - frame};
  auto b = std::make_unique<TBrowse>(area, w);
  TBrowse* p = b.get();
  BrowseObject& o = b->object();
  // Fixed separators apply unless at least three are given.
  o.set_colours(colours.empty() ? kTbColours : colours);
  if (separators.size() >= 3)
    o.set_separators(separators[0], separators[1], separators[2]);
  else
    o.set_separators("\xC2\xC4", "\xB3", "\xC1\xC4");
  // Records, after each row is drawn, which record it shows (0 for an empty row); the vector is
  // resized to the row count first, so a resized browse never indexes past it.
  o.row_drawn = [p](int row, bool has_record) {
    auto& recs = p->row_records_;
    recs.resize(static_cast<std::size_t>(p->object().row_count()), 0);
    if (row < 1 || row > static_cast<int>(recs.size())) return;
    TbAreaScope scope(*p);
    pd::WorkArea& a = db::area();
    const bool shows = has_record && a.is_open() && !a.eof();
    recs[static_cast<std::size_t>(row - 1)] = shows ? a.recno() : 0;
    // Only the current row's image is kept: act_on_row compares it with the file to see whether
    // the record changed since drawing.
    if (row == p->object().row_pos()) p->shown_image_ = shows ? record_image(a) : std::string();
  };
  // Shifts recorded record numbers with the screen: with lines = 2 on ten rows, row r takes row
  // r+2, and the last two rows become 0 until redrawn.
  o.rows_scrolled = [p](int lines) {
    auto& recs = p->row_records_;
    std::vector<std::uint32_t> moved(recs.size(), 0);
    for (std::size_t r = 0; r < recs.size(); ++r) {
      const long from = static_cast<long>(r) + lines;
      if (from >= 0 && from < static_cast<long>(recs.size()))
        moved[r] = recs[static_cast<std::size_t>(from)];
    }
    recs = std::move(moved);
  };
  // Tagged rows get pairs 2 and 1 in multi-tag mode; otherwise the column's own colours apply.
  o.row_override = [p]() -> std::optional<ColourPairs> {
    if (p->cargo().multi_tag && TBISTAG(*p)) return ColourPairs{2, 1};
    return std::nullopt;
  };
  b->columns() = fld;
  for (std::size_t i = 0; i < fld.size(); ++i) {
    const TbColumn& def = fld[i];
    BrowseColumn col;
    col.heading = def.heading;
    col.footing = def.footing;
    // The closure indexes columns() by position at call time, so reordering or removing entries
    // there after TBMAKE changes what each screen column shows.
    col.value = [p, i] { return column_get(*p, p->columns()[i]); };
    col.pairs = def.editable ? ColourPairs{5, 6} : ColourPairs{1, 2};
    col.colour_rule = def.colour;
    col.secret = def.secret;
    // Width comes from the value on whatever record is current at make time.
    const Value v = col.value();
    int width = 0;
    for (const std::string& text : {def.heading, def.footing})
      width = std::max(width, static_cast<int>(text.size()));
    // A picture containing 'S' or 's' makes the width the longer of the whole heading/footing and
    // the formatted value.
    const bool scrolled = def.picture.find_first_of("Ss") != std::string::npos;
    if (v.is_text() && scrolled) {
      width = std::max(width, static_cast<int>(con::transform(v, def.picture).size()));
    } else {
      // Other columns take the widest ';'-separated line: heading "Cod;Cliente" counts 7.
      width = 0;
      std::size_t from = 0;
      for (const std::string* text : {&def.heading, &def.footing}) {
        from = 0;
        for (;;) {
          const std::size_t semi = text->find(';', from);
          // When no ';' remains, npos - from runs substr to the end of the text.
          const std::string line = text->substr(from, semi - from);
          width = std::max(width, static_cast<int>(line.size()));
          if (semi == std::string::npos) break;
          from = semi + 1;
        }
      }
      width = std::max(width, static_cast<int>(cell_text(v).size()));
    }
    // A column is never narrower than one cell.
    col.width = std::max(width, 1);
    o.add_column(std::move(col));
  }
  return b;
}

// --- Accessors.

std::function<long(long)> TBBSKIP(TBrowse& b, std::function<long(long)> action) {
  ROUTINE("TBBSKIP");
  if (action) b.cargo().skip = std::move(action);
  return b.cargo().skip;
}

const TbKey& TBBKEY(TBrowse& b, std::optional<TbKey> keys) {
  ROUTINE("TBBKEY");
  if (keys) b.cargo().key = std::move(*keys);
  return b.cargo().key;
}

// Only the list form is indexed; a single action, or an index out of range, answers the first
// action, or a nil-returning action for an empty list.
KeyAction TBBKEY(TBrowse& b, int i) {
  ROUTINE("TBBKEY");
  const KeyActions keys = key_list(b.cargo().key);
  if (std::holds_alternative<KeyActions>(b.cargo().key) && i >= 1 &&
      i <= static_cast<int>(keys.size()))
    return keys[static_cast<std::size_t>(i - 1)];
  return keys.empty() ? KeyAction([](const Value&) { return Value(); }) : keys[0];
}

// An index within a list picks that element; otherwise the whole stored value comes back.
Value TBKEYVALUE(TBrowse& b, std::optional<Value> values, int i) {
  ROUTINE("TBKEYVALUE");
  if (values) b.cargo().key_value = std::move(*values);
  const Value& v = b.cargo().key_value;
  if (v.is_array() && i >= 1 && i <= static_cast<int>(v.as_array().size()))
    return v.as_array()[static_cast<std::size_t>(i - 1)];
  return v;
}

TbSeek TBBSEEK(TBrowse& b, TbSeek action) {
  ROUTINE("TBBSEEK");
  if (action) b.cargo().seek = std::move(action);
  return b.cargo().seek;
}

int TBORDER(TBrowse& b, int order) {
  ROUTINE("TBORDER");
  // Zero reads only, so order 0 can never be stored here.
  if (order != 0) b.cargo().order = order;
  return b.cargo().order;
}

std::string TBALIAS(TBrowse& b, std::optional<std::string> alias) {
  ROUTINE("TBALIAS");
  if (alias) b.cargo().alias = std::move(*alias);
  return b.cargo().alias;
}

bool TBFILTRO(TBrowse& b, std::optional<bool> flag) {
  ROUTINE("TBFILTRO");
  if (flag) b.cargo().scoped = *flag;
  return b.cargo().scoped;
}

const WinRecord& TBWSAVE(TBrowse& b, std::optional<WinRecord> window) {
  ROUTINE("TBWSAVE");
  if (window) b.cargo().window = std::move(*window);
  return b.cargo().window;
}

bool TBEDITABLE(TBrowse& b, std::optional<bool> flag) {
  ROUTINE("TBEDITABLE");
  if (flag) b.cargo().editable = *flag;
  return b.cargo().editable;
}

std::function<void(TBrowse&)> TBUDF(TBrowse& b, std::function<void(TBrowse&)> action) {
  ROUTINE("TBUDF");
  if (action) b.cargo().row_changed = std::move(action);
  return b.cargo().row_changed;
}

double TBAUTOREFRESH(TBrowse& b, std::optional<double> seconds) {
  ROUTINE("TBAUTOREFRESH");
  // Negative intervals are stored as 0.
  if (seconds) b.cargo().auto_refresh = std::max(*seconds, 0.0);
  return b.cargo().auto_refresh;
}

int TBFREEZE(TBrowse& b, std::optional<int> n) {
  ROUTINE("TBFREEZE");
  if (n) b.object().set_freeze(*n);
  return b.object().freeze();
}

// --- Scope.

namespace {

// With a list of values, VEVAL applies the key list to them; otherwise the first key action alone
// builds the seek key.
Value scope_key(TBrowse& b, const Value& values) {
  const TbKey& k = b.cargo().key;
  if (values.is_array()) return VEVAL(key_list(k), values);
  return key_list(k)[0](values);
}

}  // namespace

// Unscoped goes to the top of the order; scoped seeks the key value exactly, and a miss or landing
// outside the scope puts the browse on the phantom record.
void TBTOP(TBrowse& b) {
  ROUTINE("TBTOP");
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return;
  const int order = b.cargo().order;
  if (!b.cargo().scoped) {
    GOTOP(order);
  } else {
    b.cargo().seek(scope_key(b, b.cargo().key_value), order, false);
    if (!b.in_scope()) go_phantom(a);
  }
  b.object().set_row_pos(1);
  // On the phantom, both hit flags say the browse is empty.
  if (a.eof()) b.object().set_hits(true, true);
}

void TBBOTTOM(TBrowse& b) {
  ROUTINE("TBBOTTOM");
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return;
  const int order = b.cargo().order;
  b.object().set_row_pos(b.object().row_count());
  if (!b.cargo().scoped) {
    GOBOTTOM(order);
    if (a.eof()) b.object().set_hits(true, true);
    return;
  }
  // The end of a scope is found by seeking the value just after it softly and stepping back.
  // Example: scope "AB" seeks "AC", lands on the first later key, and one step back is the last
  // "AB" record. In a list, the last non-nil element is advanced.
  Value next;
  const Value& values = b.cargo().key_value;
  if (values.is_array()) {
    Array copy = values.as_array();
    for (auto it = copy.rbegin(); it != copy.rend(); ++it)
      if (!it->is_nil()) {
        *it = SUCCESSIVA(*it);
        break;
      }
    next = copy;
  } else {
    next = SUCCESSIVA(values);
  }
  // A single value with no successor, such as logical true, has no upper bound, so the end of the
  // order is used.
  const bool open_ended = values.is_array() ? false : next.is_nil();
  if (open_ended) {
    GOBOTTOM(order);
  } else {
    b.cargo().seek(scope_key(b, next), order, true);
    SKIPIN(-1, order);
  }
  // Landing at either end or outside the scope means no record matched.
  if (a.bof() || a.eof() || !b.in_scope()) {
    go_phantom(a);
    b.object().set_hits(true, true);
  }
}

// Moves one record at a time, stepping back to the last in-scope record when a step leaves the
// scope or hits an end. Example: n = 3 with two more in-scope records moves 2 and answers 2.
long FILTSKIPPER(long n, TBrowse& b) {
  ROUTINE("FILTSKIPPER");
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return 0;
  const int order = b.cargo().order;
  auto count = a.reccount();
  // An empty or uncountable table only refreshes the current record.
  if (!count.ok() || count.value() == 0) {
    SKIPIN(0, order);
    return 0;
  }
  // A record deleted under the browse steps on from the place it had.
  if (!gone(a) && !b.in_scope()) {
    if (n < 0 && !a.bof()) {
      TBBOTTOM(b);
      return 0;
    }
    if (n > 0) {
      go_phantom(a);
      return 0;
    }
  }
  if (n == 0) {
    SKIPIN(0, order);
    return 0;
  }
  long moved = 0;
  if (n > 0) {
    while (moved < n && !a.eof()) {
      const pd::WorkArea::Place from = a.place();
      SKIPIN(1, order);
      if (a.eof() || !b.in_scope()) {
        (void)a.go_to(from);
        break;
      }
      ++moved;
    }
  } else {
    while (moved > n && !a.bof()) {
      const pd::WorkArea::Place from = a.place();
      SKIPIN(-1, order);
      if (a.bof() || !b.in_scope()) {
        (void)a.go_to(from);
        break;
      }
      --moved;
    }
  }
  return moved;
}

// --- Small functions.

Value SUCCESSIVA(const Value& v) {
  ROUTINE("SUCCESSIVA");
  switch (v.type()) {
    case 'C': {
      // Text advances its last byte: "AB" gives "AC", "A\xFF" gives "B", and an empty string gives
      // a single byte 1.
      std::string s = v.as_text();
      if (s.empty()) return std::string(1, '\x01');
      // A last byte of 255 carries into the one before it.
      while (!s.empty() && static_cast<unsigned char>(s.back()) == 255) s.pop_back();
      // All bytes 255 cannot carry, so a byte 1 is appended instead.
      if (s.empty()) return v.as_text() + '\x01';
      s.back() = static_cast<char>(static_cast<unsigned char>(s.back()) + 1);
      return s;
    }
    case 'N': {
      const Number n = v.as_number();
      // Whole numbers add one, keeping width and decimals.
      if (n.value == std::floor(n.value)) return Number{n.value + 1, n.width, n.decimals};
      // The shortest decimal text of the number says how many places it has.
      char buf[64];
      const auto r = std::to_chars(buf, buf + sizeof buf, n.value);
      const std::string text(buf, r.ptr);
      const std::size_t dot = text.find('.');
      // Exponent text or none gives one place. Example: 2.5 prints "2.5", one place, step 0.1, so
      // 2.6 with at least one decimal.
      const int places = dot == std::string::npos || text.find('e') != std::string::npos
                             ? 1
                             : static_cast<int>(text.size() - dot - 1);
      const double step = std::pow(10.0, -places);
      const double scale = std::pow(10.0, places);
      // Rounding to the places removes binary error from the addition.
      const double next = std::round((n.value + step) * scale) / scale;
      return Number{next, n.width, std::max(n.decimals, places)};
    }
    case 'D':
      return Date::from_serial(v.as_date().serial() + 1);
    case 'L':
      // False is followed by true; true has no successor, so nil.
      return v.as_bool() ? Value() : Value(true);
    default:
      return {};
  }
}

bool PUTINKEYBOARD(const std::string& text, bool enter_first) {
  ROUTINE("PUTINKEYBOARD");
  auto& c = con::console();
  if (enter_first) c.put_key(key::Enter);
  for (const char ch : text) {
    const int code = static_cast<unsigned char>(ch);
    // Only printable ASCII is queued; other bytes, including a newline, are dropped.
    if (code >= 32 && code <= 126) c.put_key(code);
  }
  return true;
}

std::string TBISTRUZIONI(const TbKeyMethods& methods) {
  ROUTINE("TBISTRUZIONI");
  std::string out;
  for (const TbKeyMethod& m : methods) out += m.label + " ";
  // Removes the trailing blank; an empty list gives an empty string.
  if (!out.empty()) out.pop_back();
  return out;
}

std::string TBISTRUZIONI(const TBrowse&, const TbKeyMethods& methods) {
  ROUTINE("TBISTRUZIONI");
  return TBISTRUZIONI(methods);
}

bool footer_needs_two_lines(const TbKeyMethods& methods, int left, int right) {
  // Two is subtracted for the frame: from column 0 to 40 the text may be 38 long.
  return static_cast<int>(("F10=Exit " + TBISTRUZIONI(methods)).size()) > right - left - 2;
}

// Only the first method with the key is removed; later duplicates stay.
TbKeyMethods TBDELMETHODS(TbKeyMethods methods, int code) {
  ROUTINE("TBDELMETHODS");
  const auto it = std::find_if(methods.begin(), methods.end(),
                               [&](const TbKeyMethod& m) { return m.key == code; });
  if (it != methods.end()) methods.erase(it);
  return methods;
}

namespace {

// Both sides go through upper, so "codice" finds "Codice".
TbColumns::iterator find_heading(TbColumns& fld, const std::string& heading) {
  const std::string want = upper(heading);
  return std::find_if(fld.begin(), fld.end(),
                      [&](const TbColumn& c) { return upper(c.heading) == want; });
}

}  // namespace

TbColumns TBDELFLD(TbColumns fld, const std::string& heading) {
  ROUTINE("TBDELFLD");
  const auto it = find_heading(fld, heading);
  if (it != fld.end()) fld.erase(it);
  return fld;
}

TbColumns TBCOLSWAPTITOLO(TbColumns fld, const std::string& heading,
                          const std::string& new_heading) {
  ROUTINE("TBCOLSWAPTITOLO");
  const auto it = find_heading(fld, heading);
  if (it != fld.end()) it->heading = new_heading;
  return fld;
}

// The setters must run before TBTOP, which reads the filter flag, key, value and seek from the
// cargo.
void keep_to_key(TBrowse& b, const TbKey& key, const platform::core::Value& value) {
  TBFILTRO(b, true);
  TBBKEY(b, key);
  TBKEYVALUE(b, value);
  TBBSEEK(b, [](const platform::core::Value& k, int o, bool soft) { return SEEKIN(k, o, soft); });
  TBTOP(b);
}

// Each answer of nullopt is an empty row, a record outside the scope, a hidden deleted record or a
// number outside 1 to the record count.
std::optional<std::uint32_t> current_record(TBrowse& b) {
  TbAreaScope scope(b);
  if (!b.in_scope()) return std::nullopt;
  pd::WorkArea& a = db::area();
  if (!a.is_open() || a.eof() || gone(a)) return std::nullopt;
  auto count = a.reccount();
  if (!count.ok() || a.recno() < 1 || a.recno() > count.value()) return std::nullopt;
  return a.recno();
}

namespace {

bool or_refuse(bool allowed) {
  if (!allowed) refuse();
  return allowed;
}

// One try, no wait: false when another workstation holds the record.
bool lock_if_free(pd::WorkArea& a, std::uint32_t recno) {
  // A busy lock answers false at once without any message; other failures are reported, and only a
  // retry answer loops.
  for (;;) {
    const pd::Status s = a.lock_record(recno);
    if (s.ok()) return true;
    if (s.code() == pd::Code::lock_busy) return false;
    if (db::report(s, errorhdl::Kind::kLock, "RLOCK").answer != errorhdl::Answer::kRetry)
      return false;
  }
}

// Back to the place the browse stood on before a sub-screen; off the
// record when another workstation deleted it meanwhile, to its neighbour
// in the browse's order.
void back_to(TBrowse& b, const pd::WorkArea::Place& place) {
  // Without the area open or the place reachable, nothing moves. A hidden deleted record is left
  // forward first, then backward, and at last for the scope's top.
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  if (!a.is_open() || !a.go_to(place).ok()) return;
  if (!gone(a)) return;
  if (FILTSKIPPER(1, b) == 1) return;
  (void)a.go_to(place);
  if (FILTSKIPPER(-1, b) == -1) return;
  TBTOP(b);
}

}  // namespace

bool act_on_row(TBrowse& b, RowHold hold, const std::function<void()>& action,
                const std::string& busy) {
  // Every row drawn, so the row's record is the one the user sees.
  b.object().force_stable();
  // force_stable above makes shown_record the record on the drawn row, not a stale one.
  std::uint32_t recno = 0;
  bool taken = false, look_only = false;
  pd::WorkArea::Place place;
  {
    TbAreaScope scope(b);
    pd::WorkArea& a = db::area();
    recno = b.shown_record();
    // The empty row sounds the refusal tone and does nothing.
    if (recno == 0 || !a.is_open()) return or_refuse(false);
    // The record the row shows, by its number, wherever the pointer went.
    if (a.eof() || a.recno() != recno) (void)a.go_to(recno);
    if (a.eof() || a.recno() != recno) return or_refuse(false);
    place = a.place();
    // Without the edit right nothing is written, so the lock covers the look only.
    look_only = hold == RowHold::kLook || (hold == RowHold::kIfFree && !TBEDITABLE(b));
    if (!a.is_locked(recno)) {
      // Only a refusal waits: whatever runs without the lock waits for its
      // own, or only shows, as it would have without this look.
      taken = hold == RowHold::kLocked ? REC_LOCK(1) : lock_if_free(a, recno);
      if (!taken && hold == RowHold::kLocked) {
        refuse();
        ALERT(busy);
        return false;
      }
      // Without the lock, the record is read as it stands all the same.
      if (!taken) (void)a.go_to(recno);
    }
    // Read again under the lock: deleted meanwhile, there is nothing to act on.
    if (gone(a)) {
      if (taken) (void)db::unlock_record(a, recno);
      refuse();
      ALERT(kGoneRecord);
      show_as_it_stands(b);
      return false;
    }
    // A changed image redraws the row first; the redraw can move the pointer, so it is put back on
    // recno.
    if (record_image(a) != b.shown_image()) {
      show_as_it_stands(b);
      (void)a.go_to(recno);
    }
    // The lock of a look is released before the action so a sub-screen never holds it.
    if (look_only && taken) {
      (void)db::unlock_record(a, recno);
      taken = false;
    }
  }
  {
    TbAreaScope scope(b);
    action();
  }
  if (taken) {
    TbAreaScope scope(b);
    (void)db::unlock_record(db::area(), recno);
  }
  // Only kLook restores the place, since its sub-screen may have moved the pointer.
  if (hold == RowHold::kLook) back_to(b, place);
  return true;
}

bool may_edit(TBrowse& b) {
  return or_refuse(TBEDITABLE(b));
}

bool may_use_row(TBrowse& b) {
  return act_on_row(b, RowHold::kLook, [] {});
}

bool may_change_row(TBrowse& b) {
  // The edit right is checked first, so without it no lock is tried.
  return may_edit(b) && may_use_row(b);
}

bool on_locked_row(TBrowse& b, const std::string& busy, const std::function<void()>& action) {
  return act_on_row(b, RowHold::kLocked, action, busy);
}

bool on_new_row(TBrowse& b, const std::string& refused,
                const std::function<void(pd::WorkArea&)>& fill) {
  // The area stays selected through fill and commit; the append's own lock is released after the
  // commit.
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  if (!ADD_REC(1)) {
    ALERT(refused);
    return false;
  }
  const std::uint32_t recno = a.recno();
  fill(a);
  db::commit(a);
  (void)db::unlock_record(a, recno);
  return true;
}

TbKeyMethod on_current_row(int key, std::string label, std::function<void(TBrowse&)> action,
                           RowHold hold) {
  return {key,
          [action = std::move(action), hold](TBrowse& b) -> std::optional<bool> {
            // A refused row answers false, repainting the current row; one that ran answers true,
            // repainting every row.
            if (!act_on_row(b, hold, [&] { action(b); })) return false;
            return true;
          },
          std::move(label)};
}

/*
 * Provides timed locks, order-keeping moves, deletions and key-numbered appends on the table that
 * db::area() returns. Each lock routine runs one engine call through attempt(), which sorts the
 * status and sends real failures to the error handler, inside timed(), which repeats refused
 * attempts half a second apart while polling the keyboard. Positioning routines open a
 * db::OrderScope, so an order passed to one call controls only that call. KeyAction objects turn
 * fields into key pieces; VEVAL joins the pieces into seek keys and INCREMENTA advances the last
 * one. new_record combines these with FIL_LOCK and ADD_REC to append a record under the file lock.
 */
#include "lib/db/records.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "lib/db/fields.h"
#include "lib/db/filter.h"
#include "lib/errorhdl/error.h"
#include "lib/win/alert.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"

using errorhdl::Answer;
using errorhdl::Kind;
using platform::core::Array;

namespace {

constexpr double kLockStep = 0.5;  // seconds between lock attempts

// Waits up to half a second; a key ends the wait and is consumed.
void pause_for_key() {
  platform::console::console().read_key(kLockStep);
}

// The three outcomes of one attempt. Only kRefused makes timed() wait and try again; the other two
// end the wait with that result.
enum class Try { kGranted, kRefused, kFailed };

// One attempt; a failure other than a refusal goes to the error handler,
// whose "Retry" tries again at once.
template <class F>
Try attempt(F&& op, Kind kind, const char* operation) {
  // The loop repeats only when the error handler answers Retry. A lock_busy status returns at
  // once, so any waiting is left to timed().
  for (;;) {
    pd::Status s = op();
    if (s.ok()) return Try::kGranted;
    if (s.code() == pd::Code::lock_busy) {
      // A refused open or append is the handler's to answer (quietly, with
      // the network-error flag); a refused lock is only a false result.
      if (kind == Kind::kAppendLock || kind == Kind::kOpen) (void)db::report(s, kind, operation);
      return Try::kRefused;
    }
    // Any answer other than Retry gives up on this call with kFailed, which timed() passes back as
    // false without waiting.
    if (db::report(s, kind, operation).answer != Answer::kRetry) return Try::kFailed;
  }
}

// Tries at once, then `seconds` more times half a second apart (the first
// again at once when `again_at_once`), polling the keyboard in the waits.
template <class F>
bool timed(double seconds, bool again_at_once, F&& try_once) {
  // Worked example: seconds = 1 makes three attempts in all, the first here and two in the loop as
  // count goes from 1 to 0.5 to 0. With a negative value the loop is never entered, so only this
  // one attempt is made.
  Try t = try_once();
  if (t != Try::kRefused) return t == Try::kGranted;
  // Zero means retry without end; count is still decremented but is not checked.
  const bool forever = seconds == 0;
  double count = seconds;
  while (forever || count > 0) {
    if (again_at_once) {
      t = try_once();
      if (t != Try::kRefused) return t == Try::kGranted;
      pause_for_key();
    } else {
      pause_for_key();
      t = try_once();
      if (t != Try::kRefused) return t == Try::kGranted;
    }
    count -= kLockStep;
    if (!again_at_once && !forever && count <= 0) break;
  }
  return false;
}

// A part of a key as text, whatever the action returned.
std::string key_text(const Value& v) {
  // Types not listed here give an empty string, so they add nothing to a joined key.
  if (v.is_text() || v.is_memo()) return v.as_text();
  if (v.is_number()) return v.as_number().str();
  if (v.is_date()) return v.as_date().key();
  if (v.is_bool()) return v.as_bool() ? "T" : "F";
  return {};
}

// Gives the empty value for each field type letter that BLKREC blanks. Any other letter, including
// 'C', gives an empty string.
Value empty_of(char type) {
  switch (type) {
    case 'D':
      return Date{};
    case 'N':
      return Number{0, 10, 0};
    case 'L':
      return false;
    case 'M':
      return platform::core::Memo{};
    default:
      return std::string{};
  }
}

bool store_field(const std::string& name, const Value& v) {
  pd::WorkArea& a = db::area();
  // An unknown field name stores nothing and gives false, so NEWREC quietly leaves that key part
  // unwritten.
  const int i = a.field_index(name);
  if (i < 0) return false;
  Value stored = v;
  const char type = a.structure()[static_cast<std::size_t>(i)].type;
  // A key counted up as text goes back into a number field as its value.
  if (type == 'N' && v.is_text()) stored = Number{std::strtod(v.as_text().c_str(), nullptr), 10, 0};
  // A date key held as text is turned back into a date with Date::from_key.
  if (type == 'D' && v.is_text()) stored = Date::from_key(v.as_text());
  return db::with_retry(Kind::kWrite, "REPLACE", [&] { return a.put(i, stored); });
}

bool fits_field(const std::string& name, const Value& v) {
  pd::WorkArea& a = db::area();
  const int i = a.field_index(name);
  // An unknown field counts as fitting, which leaves the decision to store_field.
  if (i < 0) return true;
  const pd::FieldDef& f = a.structure()[static_cast<std::size_t>(i)];
  if (f.type == 'N') {
    const double n = v.is_text() ? std::strtod(v.as_text().c_str(), nullptr) : v.as_double();
    // The value is formatted with the field's own length and decimals. A result that contains '*'
    // means it could not be shown in that width and does not fit.
    return Number{n, f.length, f.decimals}.str().find('*') == std::string::npos;
  }
  if (f.type == 'C') return v.as_text().size() <= static_cast<std::size_t>(f.length);
  return true;
}

Value field_value(const std::string& name) {
  auto v = db::area().get(name);
  // A failed read gives a nil Value rather than an error.
  return v.ok() ? v.take() : Value{};
}

bool commit_current() {
  return db::with_retry(Kind::kCommit, "COMMIT", [] { return db::area().commit(); });
}

bool all_asterisks(const Value& v) {
  // Only INCREMENTA's overflow form matches here: non-empty text made entirely of asterisks.
  if (!v.is_text() || v.as_text().empty()) return false;
  const std::string& t = v.as_text();
  return std::all_of(t.begin(), t.end(), [](char c) { return c == '*'; });
}

bool seek_key(const Value& key, const db::OrderRef& order, bool soft) {
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return false;
  db::OrderScope scope(a, order);
  // The soft-seek setting changed here is put back by OrderScope when the routine returns, as the
  // header states.
  if (soft) db::set_soft_seek(true);
  if (!db::with_retry(Kind::kRead, "SEEK", [&] { return a.seek(key, db::soft_seek()); }))
    return false;
  // With a soft seek the result is the engine's exact-match flag; otherwise it is whether the
  // pointer landed on any record.
  return soft ? a.found() : !a.eof();
}

bool new_record(const std::function<void()>& fill, const KeyActions& parts,
                const db::OrderRef& order, bool unlock) {
  pd::WorkArea& a = db::area();
  if (!a.is_open() || parts.empty()) return false;
  // The starting record and the alias are kept so that refuse() can return the pointer and name
  // the table in the alert.
  const std::uint32_t back = a.recno();
  const std::string alias = a.alias();
  auto refuse = [&] {
    (void)a.go_to(back);
    ALERT("Impossibile aggiungere un movimento a: " + alias);
    return false;
  };
  // The file lock keeps the highest key from changing until the new record
  // holds the next one.
  if (!FIL_LOCK(1)) return refuse();
  // In the key order, the bottom record holds the highest key. The parts are then read from that
  // record, each called with nil.
  if (order.given()) GOBOTTOM(order);
  std::vector<Value> values;
  for (const KeyAction& p : parts) values.push_back(p());
  // Only the last part is counted up; earlier parts are copied from the bottom record. Example:
  // bottom "01","0041" gives the new key "01","0042".
  values.back() = INCREMENTA(values.back());
  if (all_asterisks(values.back()) || !parts.back().fits(values.back())) {
    (void)db::unlock_all(a);
    return refuse();
  }
  // The file lock is released on every failure path, so a refused append does not leave the table
  // locked.
  if (!ADD_REC(1)) {
    (void)db::unlock_all(a);
    return refuse();
  }
  for (std::size_t i = 0; i < parts.size(); ++i) (void)parts[i].store(values[i]);
  if (fill) fill();
  bool saved = commit_current();
  // The new record number is noted before the unlock, and the pointer is set back to it at the
  // end.
  const std::uint32_t added = a.recno();
  // The result is true only when both the commit and the unlock succeed; the unlock is always
  // attempted.
  saved = db::unlock_all(a) && saved;
  // With unlock false, the new record is locked again after the file lock is released.
  if (!unlock) REC_LOCK(1);
  (void)a.go_to(added);
  return saved;
}

}  // namespace

// --- KeyAction.

KeyAction::KeyAction(std::function<Value(const Value&)> part,
                     std::function<bool(const Value&)> store,
                     std::function<bool(const Value&)> fits)
    : part_(std::move(part)), store_(std::move(store)), fits_(std::move(fits)) {}

KeyAction KeyAction::field(std::string name) {
  // With nil the piece is read from the current record; with any other value, that value is used
  // unchanged.
  return KeyAction([name](const Value& v) { return v.is_nil() ? field_value(name) : v; },
                   [name](const Value& v) { return store_field(name, v); },
                   [name](const Value& v) { return fits_field(name, v); });
}

KeyAction KeyAction::str(std::string name, int width) {
  return KeyAction(
      [name, width](const Value& v) -> Value {
        const Value n = v.is_nil() ? field_value(name) : v;
        // Text passes through as it is; any other value goes through as_double and is formatted
        // with `width` and no decimals.
        if (n.is_text()) return n;
        return Number{n.as_double(), width, 0}.str(width, 0);
      },
      [name](const Value& v) { return store_field(name, v); },
      [name](const Value& v) { return fits_field(name, v); });
}

KeyAction KeyAction::text(std::string name, int width) {
  return KeyAction(
      [name, width](const Value& v) -> Value {
        std::string t = (v.is_nil() ? field_value(name) : v).as_text();
        // The text is padded with spaces or cut to `width`; "AB" at width 4 becomes "AB  ".
        t.resize(static_cast<std::size_t>(width), ' ');
        return t;
      },
      [name](const Value& v) { return store_field(name, v); },
      [name](const Value& v) { return fits_field(name, v); });
}

KeyAction KeyAction::dtos(std::string name) {
  return KeyAction(
      [name](const Value& v) -> Value {
        const Value d = v.is_nil() ? field_value(name) : v;
        // No fits function is given, so fits() is always true for this action.
        return d.is_text() ? d : Value(d.as_date().key());
      },
      [name](const Value& v) { return store_field(name, v); });
}

// --- Locks.

bool REC_LOCK(double seconds) {
  ROUTINE("REC_LOCK");
  pd::WorkArea& a = db::area();
  // At end of file there is no record to lock, so the call fails without waiting.
  if (!a.is_open() || a.eof()) return false;
  const std::uint32_t recno = a.recno();
  return timed(seconds, true,
               [&] { return attempt([&] { return a.lock_record(recno); }, Kind::kLock, "RLOCK"); });
}

bool ADD_REC(double seconds) {
  ROUTINE("ADD_REC");
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return false;
  return timed(seconds, true, [&] {
    // The flag is cleared before each attempt so that the check after it reads only that attempt's
    // report. A refusal the handler did not flag counts as a failure and ends the wait.
    errorhdl::set_network_error(false);
    const Try t = attempt([&] { return a.append_blank(); }, Kind::kAppendLock, "APPEND");
    // The handler's quiet answer to a refused append raised the flag.
    return t == Try::kRefused && !errorhdl::network_error() ? Try::kFailed : t;
  });
}

bool FIL_LOCK(double seconds) {
  ROUTINE("FIL_LOCK");
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return false;
  // `again_at_once` is false: after the first attempt, each later attempt comes after a
  // half-second wait.
  return timed(seconds, false,
               [&] { return attempt([&] { return a.lock_file(); }, Kind::kLock, "FLOCK"); });
}

bool REC_UNLOCK() {
  ROUTINE("REC_UNLOCK");
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return false;
  (void)db::unlock_all(a);
  // The locks are released even at end of file; the result only reports whether a record is
  // current.
  return !a.eof();
}

// --- Positioning.

bool SEEKIN(const Value& key, const db::OrderRef& order, bool soft) {
  ROUTINE("SEEKIN");
  return seek_key(key, order, soft);
}

bool BSEEKIN(const KeyAction& part, const Value& values, const db::OrderRef& order, bool soft) {
  ROUTINE("BSEEKIN");
  // When `values` is an array, only its first element is used, through VEVAL.
  return seek_key(values.is_array() ? VEVAL(part, values) : part(values), order, soft);
}

bool BSEEKIN(const KeyActions& parts, const Value& values, const db::OrderRef& order, bool soft) {
  ROUTINE("BSEEKIN");
  return seek_key(VEVAL(parts, values), order, soft);
}

std::uint32_t SKIPIN(long count, const db::OrderRef& order) {
  ROUTINE("SKIPIN");
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return 0;
  db::OrderScope scope(a, order);
  // Zero covers an engine error as well as moving past either end, so callers cannot tell these
  // cases apart.
  if (!a.skip(count).ok() || a.eof() || a.bof()) return 0;
  return a.recno();
}

std::uint32_t GOTOP(const db::OrderRef& order) {
  ROUTINE("GOTOP");
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return 0;
  db::OrderScope scope(a, order);
  (void)a.go_top();
  return a.recno();
}

std::uint32_t GOBOTTOM(const db::OrderRef& order) {
  ROUTINE("GOBOTTOM");
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return 0;
  db::OrderScope scope(a, order);
  (void)a.go_bottom();
  return a.recno();
}

std::uint32_t GOTOREC(std::optional<std::uint32_t> recno) {
  ROUTINE("GOTOREC");
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return 0;
  if (recno) (void)a.go_to(*recno);
  return a.recno();
}

std::string SETORDER(const db::OrderRef& order) {
  ROUTINE("SETORDER");
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return {};
  // The name is read before any change, so the caller can restore it with a later SETORDER.
  std::string previous = a.order_name(0);
  if (order.given()) (void)a.set_order(order.resolve(a));
  return previous;
}

bool SETFILTER(const std::string& text, bool go_top, const db::OrderRef& order) {
  ROUTINE("SETFILTER");
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return false;
  // An empty `text` only clears the filter; the order and the pointer stay as they are.
  if (text.empty()) {
    a.clear_filter();
    return true;
  }
  auto filter = db::compile_filter(text, a.structure());
  // A filter that fails to compile leaves the old filter in place, but the order and go_top below
  // still apply.
  if (filter) a.set_filter(std::move(*filter), text);
  if (order.given()) (void)a.set_order(order.resolve(a));
  if (go_top) (void)a.go_top();
  return filter.has_value();
}

// --- Record life.

bool BLKREC(long count, const db::OrderRef& order, bool blank) {
  ROUTINE("BLKREC");
  pd::WorkArea& a = db::area();
  if (!a.is_open() || a.eof()) return false;
  const std::uint32_t here = a.recno();
  bool from_top = false;
  // The landing record is found before the current record changes, and then the pointer goes back
  // to `here`. If the skip runs off the table, the first record is used instead.
  std::uint32_t landing = SKIPIN(count, order);
  if (landing == 0) {
    landing = GOTOP(order);
    from_top = true;
  }
  if (a.go_to(here).ok() && blank) {
    const pd::Structure& fields = a.structure();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const char type = fields[i].type;
      // Field types other than these five letters are left as they are.
      if (type != 'C' && type != 'N' && type != 'D' && type != 'L' && type != 'M') continue;
      (void)db::with_retry(Kind::kWrite, "REPLACE",
                           [&] { return a.put(static_cast<int>(i), empty_of(type)); });
    }
  }
  (void)db::with_retry(Kind::kWrite, "DELETE", [&] { return a.delete_record(); });
  (void)commit_current();
  (void)a.go_to(landing);
  return from_top;
}

bool DELALLREC(const Value& key, const db::OrderRef& order, bool blank) {
  ROUTINE("DELALLREC");
  pd::WorkArea& a = db::area();
  if (!a.is_open()) return false;
  // Locks the caller held on this table stay held.
  const bool held_before = a.file_locked() || !a.locked_records().empty();
  // Each pass seeks the key again from the start, so records deleted in earlier passes are skipped
  // as long as deleted records are hidden.
  while (SEEKIN(key, order)) {
    // Deleted records shown (not the program's setting): a second pass
    // would find the same record for ever.
    if (a.deleted()) break;
    // A refused lock returns at once and leaves the records not yet reached.
    if (!REC_LOCK(1)) return false;
    (void)db::with_retry(Kind::kWrite, "DELETE", [&] { return a.delete_record(); });
    if (blank) BLKREC();
    (void)commit_current();
    // The unlock happens only when the caller held no locks on the table beforehand.
    if (!held_before) (void)db::unlock_all(a);
  }
  return true;
}

bool NEWREC(const std::function<void()>& fill, const KeyAction& part, const db::OrderRef& order,
            bool unlock) {
  ROUTINE("NEWREC");
  return new_record(fill, KeyActions{part}, order, unlock);
}

bool NEWREC(const std::function<void()>& fill, const KeyActions& parts, const db::OrderRef& order,
            bool unlock) {
  ROUTINE("NEWREC");
  return new_record(fill, parts, order, unlock);
}

bool DBFZAP(const std::string& alias) {
  ROUTINE("DBFZAP");
  pd::WorkArea& a = db::area();
  // The aliases are compared after upper-casing, so letter case does not matter.
  if (!a.is_open() || platform::core::upper(a.alias()) != platform::core::upper(alias)) {
    ALERT("Impossibile Azzerare e ricostruire " + alias);
    return false;
  }
  return db::with_retry(Kind::kWrite, "ZAP", [&] { return a.zap(); });
}

// --- Keys.

Value INCREMENTA(const Value& value) {
  ROUTINE("INCREMENTA");
  if (value.is_number()) {
    Number n = value.as_number();
    n.value += 1;
    return n;
  }
  // Worked example of the text rules below: " 9" becomes "09" and then "10"; "A9" becomes "AA";
  // "AZ" becomes "B0"; "999" becomes "***".
  if (value.is_date()) return value.as_date() + 1;
  if (value.is_bool()) return true;
  if (!value.is_text()) return value;

  std::string s = value.as_text();
  // Blanks count as zeros, and letters are upper-cased first, so "a" and "A" count up the same
  // way.
  for (char& c : s)
    if (c == ' ') c = '0';
  s = platform::core::upper(s);
  const std::size_t len = s.size();
  // An empty text comes back empty rather than as asterisks.
  if (len == 0) return s;
  const std::string overflow(len, '*');
  // All-digit text counts in base ten, carrying leftwards, and keeps its length.
  if (std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    for (std::size_t i = len; i-- > 0;) {
      if (s[i] != '9') {
        ++s[i];
        return s;
      }
      s[i] = '0';
    }
    return overflow;
  }
  // Mixed text counts each place through 0-9 then A-Z. A carry moves left, and past the first
  // character the result is all asterisks.
  for (std::size_t i = len; i-- > 0;) {
    char& c = s[i];
    if (c == '9') {
      c = 'A';
      return s;
    }
    if ((c >= '0' && c <= '8') || (c >= 'A' && c <= 'Y')) {
      ++c;
      return s;
    }
    // "Z", and any character outside 0-9 and A-Z, wraps round to "0".
    c = '0';
  }
  return overflow;
}

Value VEVAL(const KeyAction& part, const Value& values) {
  ROUTINE("VEVAL");
  if (values.is_array()) {
    const Array& list = values.as_array();
    // Only the first element is used, and key_text makes the result text. Without an array the
    // action's raw value is returned, which may be a number or a date.
    return list.empty() ? Value(std::string{}) : Value(key_text(part(list.front())));
  }
  return values.is_nil() ? part() : part(values);
}

Value VEVAL(const KeyActions& parts, const Value& values) {
  ROUTINE("VEVAL");
  std::string out;
  if (values.is_array()) {
    const Array& list = values.as_array();
    // A shorter list gives a key prefix, and extra values are ignored.
    const std::size_t n = std::min(parts.size(), list.size());
    for (std::size_t i = 0; i < n; ++i) out += key_text(parts[i](list[i]));
    return out;
  }
  if (values.is_nil()) {
    for (const KeyAction& p : parts) out += key_text(p());
    return out;
  }
  // A single non-array value goes only to the first action.
  return parts.empty() ? std::string{} : key_text(parts.front()(values));
}

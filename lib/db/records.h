// Work on the table of the current work area: timed locks, positioning that
// keeps the caller's order, blank deletion, deletion by key, the next key of
// an order, emptying a table, and key actions.
//
// Timed routines take seconds; 0 retries without end. Their waits poll the
// keyboard: a key press ends the current wait at once (the key is consumed)
// without adding attempts. Waits run on platform::core::clock().
//
// Every optional `order` makes that order controlling for the one call; the
// caller's order and soft-seek setting are back when the routine returns,
// the record pointer stays where the operation put it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/db/db.h"
#include "platform/core/value.h"

// One piece of an index key. Called without a value it gives the current
// record's piece; called with a value, that value formatted the same way.
// A key action made from a field can also store a value into the current
// record (NEWREC) and tell whether a value fits the field.
class KeyAction {
 public:
  using Value = platform::core::Value;
  // `part` receives nil for "the current record".
  explicit KeyAction(std::function<Value(const Value&)> part,
                     std::function<bool(const Value&)> store = {},
                     std::function<bool(const Value&)> fits = {});

  // The field's own value (numbers and dates as they are).
  static KeyAction field(std::string name);
  // A number field as text of `width` (STR(field, width)).
  static KeyAction str(std::string name, int width);
  // A character field padded or cut to `width`.
  static KeyAction text(std::string name, int width);
  // A date field as "yyyymmdd".
  static KeyAction dtos(std::string name);

  Value operator()() const { return part_(Value{}); }
  Value operator()(const Value& v) const { return part_(v); }
  // Writes the value into the current record; false without a field to
  // write or when the engine refuses it.
  bool store(const Value& v) const { return store_ && store_(v); }
  // Whether the value can be stored without loss.
  bool fits(const Value& v) const { return !fits_ || fits_(v); }

 private:
  std::function<Value(const Value&)> part_;
  std::function<bool(const Value&)> store_;
  std::function<bool(const Value&)> fits_;
};
using KeyActions = std::vector<KeyAction>;

// --- Locks.
// Locks the current record, keeping the others held. False at end of file
// (at once) or when still refused after `seconds`.
bool REC_LOCK(double seconds);
// Appends a blank record, locked and current; the table's other record
// locks are released. False when still refused after `seconds`.
bool ADD_REC(double seconds);
// Locks the whole table (replacing the record locks).
bool FIL_LOCK(double seconds);
// Releases every lock this workstation holds on the table (a change that
// could not be saved is told in the error box); false at end of file.
bool REC_UNLOCK();

// --- Order-keeping positioning.
// Seeks the value. Soft: true only on an exact match (the pointer is then on
// the first greater key or at end of file otherwise); else: whether found.
bool SEEKIN(const platform::core::Value& key, const db::OrderRef& order = {}, bool soft = false);
// Seeks the key built from the values: action(values) for one action, else
// VEVAL(actions, values).
bool BSEEKIN(const KeyAction& part, const platform::core::Value& values,
             const db::OrderRef& order = {}, bool soft = false);
bool BSEEKIN(const KeyActions& parts, const platform::core::Value& values,
             const db::OrderRef& order = {}, bool soft = false);
// Skips `count` records; the record number reached, 0 at end or beginning.
std::uint32_t SKIPIN(long count = 1, const db::OrderRef& order = {});
// The record number of the first / last record (one past the last record
// when the table shows none).
std::uint32_t GOTOP(const db::OrderRef& order = {});
std::uint32_t GOBOTTOM(const db::OrderRef& order = {});
// Goes to the record when given; the current record number.
std::uint32_t GOTOREC(std::optional<std::uint32_t> recno = std::nullopt);
// Makes the order controlling when given; the name of the order that
// controlled before ("" for record order).
std::string SETORDER(const db::OrderRef& order = {});
// Sets the filter from a logical expression over the table's fields, or
// clears it when `text` is empty (true, nothing else). An expression that is
// not logical leaves the filter and gives false. Otherwise the given order
// becomes and stays controlling, and with `go_top` the pointer goes to the
// first record.
bool SETFILTER(const std::string& text = {}, bool go_top = false, const db::OrderRef& order = {});

// --- Record life.
// Blank-then-delete of the current record (the caller holds its lock): the
// pointer then goes `count` records on in `order`, or to the first record
// when that leaves the table, and the result says whether it did so. False
// at end of file, where nothing changes.
bool BLKREC(long count = 1, const db::OrderRef& order = {}, bool blank = true);
// Deletes every record with the key, locking each (1 second). True when none
// is left; false when a lock was refused (the records not reached stay).
bool DELALLREC(const platform::core::Value& key, const db::OrderRef& order = {},
               bool blank = false);
// Appends a record whose key follows the highest key of `order`: the key is
// read and the record appended under the table's file lock, so two
// workstations never take the same key. The key is stored through the
// action(s), `fill` runs on the new record, the record is committed and, with
// `unlock`, released (else it stays locked). Refused, or a key that no longer
// fits: an alert, the pointer back, false.
bool NEWREC(const std::function<void()>& fill, const KeyAction& part,
            const db::OrderRef& order = {}, bool unlock = true);
bool NEWREC(const std::function<void()>& fill, const KeyActions& parts,
            const db::OrderRef& order = {}, bool unlock = true);
// Removes every record when `alias` is the current table's (opened
// exclusively); otherwise an alert and false.
bool DBFZAP(const std::string& alias);

// --- Keys.
// The next value of a key: number + 1, the next day, .T. for a logical; text
// counts up (digits, or 0-9 then A-Z per place); asterisks when it no
// longer fits.
platform::core::Value INCREMENTA(const platform::core::Value& value);
// The key text built from actions and values (a list of values may be
// shorter: a key prefix); nil values: the current record's key.
platform::core::Value VEVAL(const KeyAction& part, const platform::core::Value& values = {});
platform::core::Value VEVAL(const KeyActions& parts, const platform::core::Value& values = {});

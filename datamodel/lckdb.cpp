#include "datamodel/lckdb.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/tablescope.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/errorhdl/error.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"

namespace {

constexpr double kSemaphoreWait = 3;  // seconds another workstation may hold a row
constexpr double kAppendWait = 1;

// The row held since the last LCKDB (0: none).
std::uint32_t held_row = 0;

// Rows whose last write failed: they stay locked with their change until a
// later commit writes it, so no other workstation reads, and numbers from,
// the number they held before (nor has it written back over its own later).
std::vector<std::uint32_t> unwritten;

// The name as the LCK order holds it: upper case, the width of DBF, so a
// short name never stops on a longer one.
std::string row_key(pd::WorkArea& a, std::string_view table) {
  std::string key(table);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const int i = a.field_index("DBF");
  const std::size_t width = i < 0 ? key.size() : a.structure()[static_cast<std::size_t>(i)].length;
  key.resize(width, ' ');
  return key;
}

// Makes the row unless another workstation made it first; the file lock
// keeps a second maker out between the look and the append.
bool make_row(pd::WorkArea& a, std::string_view table, const std::string& key) {
  if (!FIL_LOCK(kSemaphoreWait)) return false;
  bool made = SEEKIN(key, 1);
  if (!made && ADD_REC(kAppendWait)) {
    made = a.put("DBF", std::string(table)).ok() && a.commit().ok();
  }
  made = db::unlock_all(a) && made;
  return made;
}

// The number N of LCK row `row`; nothing without a row or when it cannot be
// read (after the error box).
std::optional<long> row_number(std::uint32_t row) {
  if (row == 0) return std::nullopt;
  TableScope scope("LCK");
  if (!scope.ok()) return std::nullopt;
  pd::WorkArea& a = db::area();
  if (!db::with_retry(errorhdl::Kind::kRead, "GOTO", [&] { return a.go_to(row); }) || a.eof())
    return std::nullopt;
  std::optional<long> n;
  if (!db::with_retry(errorhdl::Kind::kRead, "N", [&] {
        auto v = a.get("N");
        if (v.ok()) n = static_cast<long>(v.value().as_double());
        return v.status();
      }))
    return std::nullopt;
  return n;
}

// Writes `value` as the number N of LCK row `row`, whose lock is held, and
// commits it; false without a row or when the write fails (after the error
// box).
bool store_row_number(std::uint32_t row, long value) {
  if (row == 0) return false;
  TableScope scope("LCK");
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  if (!a.go_to(row).ok() || !a.is_locked(row) ||
      !db::store(a, "N", Number{static_cast<double>(value), 6, 0}))
    return false;
  const bool written = db::commit(a);
  std::erase(unwritten, row);
  if (!written) unwritten.push_back(row);
  return written;
}

// Writes the changes of the rows kept since their write failed, quietly, and
// lets go of each written; true when none is left. A change the engine
// dropped with its lock (the table replaced under the name) is in no table:
// it is told, never taken for written, and no longer kept, the lock being
// gone.
bool write_kept() {
  if (unwritten.empty()) return true;
  TableScope scope("LCK");
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  std::erase_if(unwritten, [&](std::uint32_t row) {
    // The move writes the change, or keeps it pending under its lock.
    const pd::Status moved = a.go_to(row);
    if (moved.code() == pd::Code::replaced || !a.is_locked(row)) {
      if (!moved.ok()) db::tell(moved, errorhdl::Kind::kCommit, "COMMIT");
      return true;
    }
    if (!moved.ok() || !a.commit().ok()) return false;
    (void)db::unlock_record(a, row);
    return true;
  });
  return unwritten.empty();
}

// Lets row `row` go (a failed unlock is told in the error box); a row whose
// change is not written yet stays held with it.
void unlock_row(std::uint32_t row) {
  if (std::find(unwritten.begin(), unwritten.end(), row) != unwritten.end()) {
    (void)write_kept();
    return;
  }
  TableScope scope("LCK");
  if (!scope.ok()) return;
  (void)db::unlock_record(db::area(), row);
}

// The record number of the row named `name`; 0 when there is none.
std::uint32_t row_named(std::string_view name) {
  TableScope scope("LCK");
  if (!scope.ok()) return 0;
  pd::WorkArea& a = db::area();
  return SEEKIN(row_key(a, name), 1) ? a.recno() : 0;
}

}  // namespace

bool LCKDB(std::string_view table) {
  ROUTINE("LCKDB");
  // While a row's change is not written the table takes no other numbering
  // here (making a row would let go of the rows held).
  if (!write_kept()) return false;
  TableScope scope("LCK");
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  const std::string key = row_key(a, table);
  if (!SEEKIN(key, 1)) {
    if (!make_row(a, table, key) || !SEEKIN(key, 1)) {
      ALERT("Impossibile appendere un record a LCK.DBF");
      return false;
    }
  }
  if (!REC_LOCK(kSemaphoreWait)) return false;
  held_row = a.recno();
  return true;
}

void LCKFREE() {
  ROUTINE("LCKFREE");
  const std::uint32_t row = std::exchange(held_row, 0);
  // Only the semaphore: other rows held beside it are their holders' to free.
  if (row != 0) unlock_row(row);
}

long LCKHIGH() {
  ROUTINE("LCKHIGH");
  if (held_row == 0) return 0;
  return row_number(held_row).value_or(-1);
}

bool LCKRAISE(long key) {
  ROUTINE("LCKRAISE");
  if (held_row == 0) return false;
  // Read under the hold: a mark not read could only be written lower.
  const std::optional<long> high = row_number(held_row);
  if (!high) return false;
  return key <= *high || store_row_number(held_row, key);
}

bool LckNumber::make(std::string_view name) {
  TableScope scope("LCK");
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  const std::string key = row_key(a, name);
  if (SEEKIN(key, 1)) return true;
  if (!a.locked_records().empty() || a.file_locked()) return false;
  return make_row(a, name, key) && SEEKIN(key, 1);
}

LckNumber::LckNumber(std::string_view name, double seconds) {
  TableScope scope("LCK");
  if (!scope.ok()) return;
  pd::WorkArea& a = db::area();
  if (!SEEKIN(row_key(a, name), 1) || a.is_locked(a.recno())) return;
  if (REC_LOCK(seconds)) row_ = a.recno();
}

LckNumber::~LckNumber() {
  if (row_ != 0) unlock_row(row_);
}

long LckNumber::value() const {
  return row_number(row_).value_or(0);
}

bool LckNumber::store(long value) {
  return store_row_number(row_, value);
}

namespace {

// The name of a mark's row: the family, '+' for the key's row or '=' for
// the number's, and the mark's three digits.
std::string mark_row_name(std::string_view family, char role, std::size_t n) {
  std::string digits = std::to_string(n);
  digits.insert(0, 3 - std::min<std::size_t>(3, digits.size()), '0');
  return std::string(family) + role + digits;
}

constexpr std::size_t kMarksMost = 999;

// Locks row `row` unless this workstation holds it already: at once when
// `seconds` is 0, else waiting up to that.
bool lock_row(std::uint32_t row, double seconds) {
  TableScope scope("LCK");
  pd::WorkArea& a = db::area();
  if (!scope.ok() || row == 0 || a.is_locked(row)) return false;
  if (seconds <= 0) return a.lock_record(row).ok();
  return a.go_to(row).ok() && REC_LOCK(seconds);
}

}  // namespace

std::vector<LckMark> LckMark::all(std::string_view family) {
  std::vector<LckMark> marks;
  for (std::size_t n = 1; n <= kMarksMost; ++n) {
    const std::uint32_t key_row = row_named(mark_row_name(family, '+', n));
    if (key_row == 0) break;
    marks.push_back(LckMark(key_row, row_named(mark_row_name(family, '=', n))));
  }
  return marks;
}

std::optional<LckMark> LckMark::claim(std::string_view family) {
  for (int tries = 0; tries < 10; ++tries) {
    std::vector<LckMark> marks = all(family);
    for (std::size_t i = 0; i < marks.size(); ++i) {
      LckMark& m = marks[i];
      // A mark made before it had a number's row gets one now.
      if (m.number_row_ == 0) {
        if (!LckNumber::make(mark_row_name(family, '=', i + 1))) continue;
        m.number_row_ = row_named(mark_row_name(family, '=', i + 1));
      }
      if (!m.lock(0)) continue;  // being claimed or looked at elsewhere
      if (m.key() == 0) return m;
      m.unlock();
    }
    if (marks.size() >= kMarksMost) return std::nullopt;
    // Two workstations may make the same names at once: only one row of each
    // is made, and the one that does not get the mark looks again.
    const std::size_t n = marks.size() + 1;
    if (!LckNumber::make(mark_row_name(family, '=', n)) ||
        !LckNumber::make(mark_row_name(family, '+', n)))
      return std::nullopt;
  }
  return std::nullopt;
}

bool LckMark::lock(double seconds) {
  if (held_ || !lock_row(key_row_, seconds)) return false;
  if (number_row_ != 0 && !lock_row(number_row_, seconds)) {
    unlock_row(key_row_);
    return false;
  }
  held_ = true;
  return true;
}

void LckMark::unlock() {
  if (!std::exchange(held_, false)) return;
  if (number_row_ != 0) unlock_row(number_row_);
  unlock_row(key_row_);
}

long LckMark::key() const {
  return row_number(key_row_).value_or(0);
}

long LckMark::number() const {
  return number_row_ == 0 ? 0 : row_number(number_row_).value_or(0);
}

bool LckMark::store(long key, long number) {
  if (!held_) return false;
  // A mark made before it had a number's row keeps no number.
  if (number_row_ == 0) return number == 0 && store_row_number(key_row_, key);
  // A live key never stands beside a number it was not given: it is
  // written last when set, first when cleared.
  if (key == 0) return store_row_number(key_row_, 0) && store_row_number(number_row_, number);
  return store_row_number(number_row_, number) && store_row_number(key_row_, key);
}

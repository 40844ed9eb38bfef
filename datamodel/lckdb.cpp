#include "datamodel/lckdb.h"

#include <cstdint>
#include <string>
#include <utility>

#include "datamodel/tablescope.h"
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
  (void)a.unlock_all();
  return made;
}

// The number N of LCK row `row`; 0 without a row or when it cannot be read.
long row_number(std::uint32_t row) {
  if (row == 0) return 0;
  TableScope scope("LCK");
  if (!scope.ok()) return 0;
  pd::WorkArea& a = db::area();
  if (!a.go_to(row).ok()) return 0;
  auto n = a.get("N");
  return n.ok() ? static_cast<long>(n.value().as_double()) : 0;
}

// Writes `value` as the number N of LCK row `row` and commits it; false
// without a row or when the write fails.
bool store_row_number(std::uint32_t row, long value) {
  if (row == 0) return false;
  TableScope scope("LCK");
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  return a.go_to(row).ok() && a.put("N", Number{static_cast<double>(value), 6, 0}).ok() &&
         a.commit().ok();
}

}  // namespace

bool LCKDB(std::string_view table) {
  ROUTINE("LCKDB");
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
  if (row == 0) return;
  TableScope scope("LCK");
  // Only the semaphore: other rows held beside it are their holders' to free.
  if (scope.ok()) (void)db::area().unlock_record(row);
}

long LCKHIGH() {
  ROUTINE("LCKHIGH");
  return row_number(held_row);
}

bool LCKRAISE(long key) {
  ROUTINE("LCKRAISE");
  if (held_row == 0) return false;
  const long high = LCKHIGH();
  if (key <= high) return true;
  return store_row_number(held_row, key);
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
  if (row_ == 0) return;
  TableScope scope("LCK");
  if (scope.ok()) (void)db::area().unlock_record(row_);
}

long LckNumber::value() const {
  return row_number(row_);
}

bool LckNumber::store(long value) {
  return store_row_number(row_, value);
}

#include "datamodel/lockrec.h"

#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/station/station.h"
#include "lib/win/alert.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"

namespace {

constexpr double kRecordWait = 1;

bool refused() {
  BEEP();
  ALERT(kRecordInUse);
  return false;
}

}  // namespace

bool LOCKBLKREC(long count) {
  ROUTINE("LOCKBLKREC");
  platform::dbf::WorkArea& a = db::area();
  if (!a.is_open() || a.eof()) return false;  // nothing to delete
  // A lock the caller took stays its own to release.
  const bool held = a.is_locked(a.recno());
  if (!held && !REC_LOCK(kRecordWait)) return refused();
  const std::uint32_t deleted = a.recno();
  BLKREC(count);
  // A deletion that could not be saved is told, and was not made.
  return held || db::unlock_record(a, deleted);
}

bool LOCKREAD(lib::get::GetList& entries, bool unlock) {
  ROUTINE("LOCKREAD");
  if (!db::area().is_open() || db::area().eof()) {
    entries.clear();  // no record to edit
    return false;
  }
  if (!REC_LOCK(kRecordWait)) {
    entries.clear();
    return refused();
  }
  const std::uint32_t locked = db::area().recno();
  auto& con = platform::console::console();
  con.set_cursor_shape(platform::console::CursorShape::kUnderline);
  (void)lib::get::read_modal(entries);
  con.set_cursor_shape(platform::console::CursorShape::kHidden);
  // A change the read made that cannot be saved is told here.
  if (unlock) (void)db::unlock_record(db::area(), locked);
  return true;
}

#include "lib/tb/memo_tables.h"

#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/tb/tb_internal.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"

using platform::core::upper;

namespace pd = platform::dbf;
using lib::me::LockResult;

namespace {

constexpr int kStepMs = 500;  // between two tries of a lock

// One record of one work area, remembered when the window opens: the
// record pointer may move while the window is open, the record does not.
class RecordOfArea : public lib::me::MemoFieldAccess {
 public:
  RecordOfArea(int area, std::uint32_t recno, int field)
      : area_(area), recno_(recno), field_(field) {}

  // Tried at once and then every half second; the waits read no key, so
  // what the user types meanwhile reaches the window that opens after.
  LockResult lock(double seconds) override {
    pd::WorkArea& a = at_record();
    if (!a.is_open() || a.eof()) return LockResult::kRefused;
    if (a.is_locked(recno_)) return LockResult::kAlreadyHeld;
    for (double waited = 0;;) {
      const pd::Status s = a.lock_record(recno_);
      if (s.ok()) {
        if (!lib::tb::gone(a)) return LockResult::kTaken;
        // Deleted by the workstation that held it: nothing to write into.
        (void)db::unlock_record(a, recno_);
        return LockResult::kRefused;
      }
      if (s.code() != pd::Code::lock_busy) {
        if (db::report(s, errorhdl::Kind::kLock, "RLOCK").answer == errorhdl::Answer::kRetry)
          continue;
        return LockResult::kRefused;
      }
      if (waited >= seconds) {
        // Shown as it stands now, not as the browse last drew it.
        (void)a.go_to(recno_);
        return LockResult::kRefused;
      }
      platform::core::clock().sleep_ms(kStepMs);
      waited += kStepMs / 1000.0;
    }
  }
  void unlock() override { (void)db::unlock_record(at_record(), recno_); }

  std::string read() override {
    if (field_ < 0) return {};
    auto v = at_record().get(field_);
    return v.ok() ? v.value().as_text() : std::string();
  }
  void write(const std::string& text) override {
    if (field_ < 0) return;
    pd::WorkArea& a = at_record();
    const char type = a.structure()[static_cast<std::size_t>(field_)].type;
    const platform::core::Value v = type == 'M' ? platform::core::Value(platform::core::Memo{text})
                                                : platform::core::Value(text);
    (void)db::with_retry(errorhdl::Kind::kWrite, "REPLACE", [&] {
      pd::Status s = a.put(field_, v);
      return s.ok() ? a.commit() : s;
    });
  }

 private:
  pd::WorkArea& at_record() {
    const int previous = db::workspace().current_number();
    db::workspace().select(area_);
    pd::WorkArea& a = db::workspace().current();
    db::workspace().select(previous);
    if (a.is_open() && a.recno() != recno_) (void)a.go_to(recno_);
    return a;
  }

  int area_;
  std::uint32_t recno_;
  int field_;
};

}  // namespace

lib::me::MemoTables memo_tables() {
  lib::me::MemoTables t;
  t.field = [](const std::string& name) -> std::unique_ptr<lib::me::MemoFieldAccess> {
    auto& ws = db::workspace();
    std::string field = name;
    int area = ws.current_number();
    if (const auto arrow = name.find("->"); arrow != std::string::npos) {
      area = ws.area_of(upper(name.substr(0, arrow)));
      field = name.substr(arrow + 2);
      if (area <= 0) return nullptr;
    }
    const int previous = ws.current_number();
    ws.select(area);
    pd::WorkArea& a = ws.current();
    ws.select(previous);
    if (!a.is_open()) return nullptr;
    const int i = a.field_index(field);
    if (i < 0) return nullptr;
    const char type = a.structure()[static_cast<std::size_t>(i)].type;
    if (type != 'M' && type != 'C') return nullptr;
    return std::make_unique<RecordOfArea>(area, a.recno(), i);
  };
  t.current_record = []() -> std::unique_ptr<lib::me::RecordAccess> {
    auto& ws = db::workspace();
    if (!ws.current().is_open()) return nullptr;
    return std::make_unique<RecordOfArea>(ws.current_number(), ws.current().recno(), -1);
  };
  return t;
}

void install_memo_tables() {
  lib::me::set_memo_tables(memo_tables());
}

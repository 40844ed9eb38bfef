// Work in another table's work area for a while: selects the area of an
// alias and gives the caller's area back at the end of the scope, whatever
// path leaves it.
#pragma once

#include <cstdint>
#include <string_view>

#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "platform/core/cp437.h"
#include "platform/core/value.h"

class TableScope {
 public:
  // A table that is not open goes to the error handler (SELECTTABLE) and
  // ok() is false.
  explicit TableScope(std::string_view alias)
      : previous_(db::workspace().current_number()), ok_(SELECTTABLE(alias)) {}
  ~TableScope() { db::workspace().select(previous_); }
  TableScope(const TableScope&) = delete;
  TableScope& operator=(const TableScope&) = delete;

  bool ok() const { return ok_; }

 private:
  int previous_;
  bool ok_;
};

// Puts a table's record and order back at the end of a scope, for a routine
// that only looks into the table (nothing when the table is not open). A
// table that stood past its last record stands there again.
class KeptPlace {
 public:
  explicit KeptPlace(std::string_view alias) : area_(db::workspace().find(alias)) {
    if (area_ != nullptr && !area_->is_open()) area_ = nullptr;
    if (area_ == nullptr) return;
    recno_ = area_->recno();
    eof_ = area_->eof();
    order_ = area_->order();
  }
  ~KeptPlace() {
    if (area_ == nullptr) return;
    (void)area_->set_order(order_);
    if (eof_) {
      auto n = area_->reccount();
      (void)area_->go_to((n.ok() ? n.value() : 0) + 1);
    } else {
      (void)area_->go_to(recno_);
    }
  }
  KeptPlace(const KeptPlace&) = delete;
  KeptPlace& operator=(const KeptPlace&) = delete;

 private:
  platform::dbf::WorkArea* area_;
  std::uint32_t recno_ = 0;
  bool eof_ = true;
  int order_ = 0;
};

// A field of the area's current record; nil when it cannot be read.
inline platform::core::Value field_of(platform::dbf::WorkArea& a, std::string_view name) {
  auto v = a.get(name);
  return v.ok() ? v.take() : platform::core::Value{};
}
// A text field of the current record without its outer blanks.
inline std::string trimmed_field(platform::dbf::WorkArea& a, std::string_view name) {
  return platform::core::trim(field_of(a, name).as_text());
}

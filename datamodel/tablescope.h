// Work in another table's work area for a while: selects the area of an
// alias and gives the caller's area back at the end of the scope, whatever
// path leaves it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/errorhdl/error.h"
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

namespace datamodel {
// Where a table stood, the end-of-file position included: position() notes
// it, restore() puts the table there again.
struct Position {
  std::uint32_t recno = 0;
  bool eof = true;
};
inline Position position(platform::dbf::WorkArea& a) {
  return {a.recno(), a.eof()};
}
inline void restore(platform::dbf::WorkArea& a, const Position& p) {
  (void)a.go_to(p.eof ? 0 : p.recno);
}
}  // namespace datamodel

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

// The table of a browse screen for a scope: its area selected, the record
// it stood on noted and the browse's order set. finish() puts the order back
// and, when the user left with Esc, the record.
class BrowseTable {
 public:
  BrowseTable(std::string_view alias, int order) : scope_(alias) {
    if (!scope_.ok()) return;
    number_ = db::workspace().current_number();
    entry_ = db::area().recno();
    previous_order_ = SETORDER(order);
  }
  BrowseTable(const BrowseTable&) = delete;
  BrowseTable& operator=(const BrowseTable&) = delete;

  bool ok() const { return scope_.ok(); }
  platform::dbf::WorkArea& area() const { return db::area(); }

  // The table's area current again, its order back, the entry record back
  // unless `kept`; gives `kept` back.
  bool finish(bool kept) {
    db::workspace().select(number_);
    SETORDER(previous_order_);
    if (!kept) (void)db::area().go_to(entry_);
    return kept;
  }

 private:
  TableScope scope_;
  int number_ = 0;
  std::uint32_t entry_ = 0;
  std::string previous_order_;
};

// The settings record (CSETUP) for a scope: its area selected and current,
// read as it is stored now (another workstation may have saved it since).
// Use::read makes the first record current when the area stood past its end
// and leaves it there; Use::look does the same and puts the table's place
// back at the end; Use::look_from_top makes the first record current
// wherever the area stood, and puts the place back.
class SettingsRecord {
 public:
  enum class Use { read, look, look_from_top };
  explicit SettingsRecord(Use use = Use::read) : scope_("CSETUP") {
    if (!scope_.ok()) return;
    if (use != Use::read) kept_.emplace("CSETUP");
    platform::dbf::WorkArea& a = db::area();
    if (use == Use::look_from_top || a.eof()) {
      GOTOP();
    } else {
      const std::uint32_t recno = a.recno();
      (void)db::with_retry(errorhdl::Kind::kRead, "GOTO", [&] { return a.go_to(recno); });
    }
  }
  SettingsRecord(const SettingsRecord&) = delete;
  SettingsRecord& operator=(const SettingsRecord&) = delete;

  // The table is open (one that is not went to the error handler).
  bool open() const { return scope_.ok(); }
  // Open and on a record: there is none until the settings are first saved.
  bool found() const { return scope_.ok() && !db::area().eof(); }
  platform::dbf::WorkArea& area() const { return db::area(); }

 private:
  TableScope scope_;
  std::optional<KeptPlace> kept_;
};

// A text field of the current record without its outer blanks.
inline std::string trimmed_field(platform::dbf::WorkArea& a, std::string_view name) {
  return platform::core::trim(db::field(a, name).as_text());
}

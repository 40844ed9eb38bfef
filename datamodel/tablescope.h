// Work in another table's work area for a while: selects the area of an
// alias and gives the caller's area back at the end of the scope, whatever
// path leaves it.
#pragma once

#include <string_view>

#include "datamodel/setup.h"
#include "lib/db/db.h"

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

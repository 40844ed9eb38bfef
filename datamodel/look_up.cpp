/*
 * Runs a caller's reader on one looked-up record, then puts the table's pointer back, end of file
 * included. Reader turns fields into typed values, and a failed field read gives the empty Value.
 */
#include "datamodel/look_up.h"

#include <cstdint>

#include "datamodel/tablescope.h"
#include "lib/db/records.h"

namespace pd = platform::dbf;
using platform::core::Money;
using platform::core::Value;

namespace datamodel {

Value Reader::get(const char* field) const {
  auto v = a_.get(field);
  return v.ok() ? v.take() : Value{};
}

Money Reader::money(const char* field) const {
  return Money::from_double(get(field).as_double());
}

void look_up(const char* alias, int order, const std::optional<Value>& key,
             const std::function<void(const Reader&)>& read) {
  TableScope scope(alias);
  if (!scope.ok()) return;
  pd::WorkArea& a = db::area();
  const std::uint32_t back = a.recno();
  // End of file is kept apart from the number and restored through go_to(0).
  const bool back_eof = a.eof();
  if (key) {
    SEEKIN(*key, order);
  } else {
    (void)a.go_to(0);
  }
  read(Reader(a));
  (void)a.go_to(back_eof ? 0 : back);
}

}  // namespace datamodel

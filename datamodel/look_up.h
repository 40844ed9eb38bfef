// The looking-up step every record lookup shares: the record of a key read
// in place, with the looked-up table given back its record pointer (the
// end-of-file position included) and the caller its work area.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/core/value.h"
#include "platform/dbf/work_area.h"

namespace datamodel {

// Reads the fields of the current record (or of the end-of-file position,
// where every field reads as its empty value).
class Reader {
 public:
  explicit Reader(platform::dbf::WorkArea& a) : a_(a) {}
  platform::core::Value get(const char* field) const;
  std::string text(const char* field) const { return get(field).as_text(); }
  long number(const char* field) const { return static_cast<long>(get(field).as_double()); }
  double real(const char* field) const { return get(field).as_double(); }
  platform::core::Money money(const char* field) const;
  platform::core::Date date(const char* field) const { return get(field).as_date(); }
  bool logical(const char* field) const { return get(field).as_bool(); }
  bool found() const { return !a_.eof(); }

 private:
  platform::dbf::WorkArea& a_;
};

// Runs `read` on the record of `key` in `order` of the table (or on the
// end-of-file position when there is none, or when `key` is nothing), then
// puts the table's record pointer back; the caller's area is selected again.
void look_up(const char* alias, int order, const std::optional<platform::core::Value>& key,
             const std::function<void(const Reader&)>& read);

}  // namespace datamodel

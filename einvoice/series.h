// The series of an invoice as the invoices' order by series (CFAT3: the
// series' first three characters, then the date, then the number) keeps it.
#pragma once

#include <string>

#include "lib/db/fields.h"
#include "platform/dbf/work_area.h"

namespace einvoice {

inline std::string series_key(platform::dbf::WorkArea& cfat) {
  std::string s = db::field(cfat, "VERSIONEPA").as_text();
  s.resize(3, ' ');
  return s;
}

}  // namespace einvoice

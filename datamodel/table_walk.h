// Walking an open table from its top in one of its orders, for the checks
// that visit every record.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lib/db/db.h"
#include "platform/dbf/work_area.h"

// Calls `visit` for every visible record of the table open under `alias`,
// in order `order`, until it answers false. The order stays controlling and
// the table is left on its first record. False when the table is not open
// or a move failed (reported through the error handler).
inline bool walk_table(std::string_view alias, int order,
                       const std::function<bool(platform::dbf::WorkArea&)>& visit) {
  platform::dbf::WorkArea* a = db::workspace().find(alias);
  if (a == nullptr) return false;
  platform::dbf::Status s = a->set_order(order);
  if (s.ok()) s = a->go_top();
  while (s.ok() && !a->eof()) {
    if (!visit(*a)) break;
    s = a->skip(1);
  }
  if (s.ok()) s = a->go_top();
  if (!s.ok()) (void)db::report(s, errorhdl::Kind::kRead, "SKIP");
  return s.ok();
}

// Calls `visit` from the record found by a soft seek of `key` in order
// `order` of the table open under `alias`, record after record, until it
// answers false or the table ends. The order stays controlling.
inline void walk_from(std::string_view alias, int order, const platform::core::Value& key,
                      const std::function<bool(platform::dbf::WorkArea&)>& visit) {
  platform::dbf::WorkArea* a = db::workspace().find(alias);
  if (a == nullptr) return;
  platform::dbf::Status s = a->set_order(order);
  if (s.ok()) s = a->seek(key, true);
  while (s.ok() && !a->eof()) {
    if (!visit(*a)) break;
    s = a->skip(1);
  }
  if (!s.ok()) (void)db::report(s, errorhdl::Kind::kRead, "SKIP");
}

// A text field of the current record ("" when unreadable).
inline std::string field_text(platform::dbf::WorkArea& a, std::string_view name) {
  auto v = a.get(name);
  return v.ok() ? v.value().as_text() : std::string();
}

// A date field of the current record (the empty date when unreadable).
inline platform::core::Date field_date(platform::dbf::WorkArea& a, std::string_view name) {
  auto v = a.get(name);
  return v.ok() ? v.value().as_date() : platform::core::Date();
}

// A numeric field of the current record as a whole number (0 when unreadable).
inline long field_number(platform::dbf::WorkArea& a, std::string_view name) {
  auto v = a.get(name);
  return v.ok() ? static_cast<long>(v.value().as_double()) : 0;
}

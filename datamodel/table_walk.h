// Walking an open table from its top in one of its orders, for the checks
// that visit every record.
#pragma once

#include <algorithm>
#include <cstdint>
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

// Tells `found` of every record of the table open under `alias` that is no
// record (its deletion flag damaged: Code::corruption naming the table and
// the record), in record order, read a chunk at a time without moving the
// area. A walk stops at such a record; this names each one. False when the
// table could not be read (reported through the error handler).
inline bool find_damaged_records(std::string_view alias,
                                 const std::function<void(const platform::dbf::Status&)>& found) {
  platform::dbf::WorkArea* a = db::workspace().find(alias);
  if (a == nullptr || !a->is_open()) return false;
  auto count = a->reccount();
  platform::dbf::Status s = count.status();
  platform::dbf::DbfFile& table = *a->table();
  const std::size_t length = table.record_length();
  constexpr std::uint32_t kChunk = 4096;
  std::string chunk;
  for (std::uint64_t first = 1; s.ok() && first <= count.value(); first += kChunk) {
    const auto n =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunk, count.value() - first + 1));
    s = table.read_records(static_cast<std::uint32_t>(first), n, chunk);
    for (std::uint32_t i = 0; s.ok() && i < n; ++i) {
      const platform::dbf::Status d =
          table.check_flag(static_cast<std::uint32_t>(first + i), chunk[std::size_t{i} * length]);
      if (!d.ok()) found(d);
    }
  }
  if (!s.ok()) (void)db::report(s, errorhdl::Kind::kRead, "GO");
  return s.ok();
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

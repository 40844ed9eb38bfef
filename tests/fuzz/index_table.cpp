/*
 * Builds, once and in memory, a table file with the fields of index_fields and 300 records made
 * through the engine, then marks it indexed and sets a fixed identity; index_table hands out these
 * cached bytes, the same on each call.
 */
#include "index_table.h"

#include <cstdlib>

#include "platform/core/date.h"
#include "platform/dbf/dbf_format.h"
#include "platform/dbf/little_endian.h"
#include "platform/os/mem_file_system.h"

namespace fuzz {

using namespace platform::dbf;

const Structure& index_fields() {
  static const Structure fields = {{"COD", 'N', 6, 0},  {"NOME", 'C', 20, 0}, {"IMP", 'N', 9, 2},
                                   {"DATA", 'D', 8, 0}, {"OK", 'L', 1, 0},    {"K", 'C', 40, 0}};
  return fields;
}

namespace {

std::string make_table() {
  // Enough records for a tree of more than one level under the widest key.
  constexpr int kRecords = 300;
  static const char* const kNames[] = {"Rossi", "Bianchi", "Verdi", "Neri", "Gialli", "Bruni"};
  platform::os::MemFileSystem mem;
  // Any failed step aborts the process, so a half-made table is never handed out.
  auto made = [](const Status& s) {
    if (!s.ok()) std::abort();
  };
  made(DbfFile::create(mem, "t.dbf", index_fields()));
  auto opened = DbfFile::open(mem, "t.dbf", true);
  if (!opened.ok()) std::abort();
  DbfFile& t = *opened.value();
  const auto first_day = platform::core::Date::from_ymd(2024, 1, 1);
  for (int i = 1; i <= kRecords; ++i) {
    std::string r = t.blank_record();
    made(t.put(r, 0, i));
    // For example, i = 8 gives "Verdi 1" (8 % 6 = 2, 8 % 7 = 1).
    made(t.put(r, 1, std::string(kNames[i % 6]) + " " + std::to_string(i % 7)));
    // Repeated amounts, so a unique index keeps fewer entries than records.
    made(t.put(r, 2, (i % 50) * 12.5));
    // For example, i = 10 gives 370 days after the first day.
    made(t.put(r, 3, first_day + (i * 37) % 400));
    made(t.put(r, 4, i % 3 != 0));
    made(t.put(r, 5, std::to_string(100000 + i)));
    if (!t.append_record(r).ok()) std::abort();
  }
  made(t.mark_indexed(true));
  // The table is closed before its bytes are copied out of the in-memory file.
  opened.value().reset();
  std::string bytes = *mem.bytes("t.dbf");
  // A fixed identity makes the bytes the same in every run, so the seeds built over this table
  // name it.
  put_u64(&bytes[dbf_format::kIdentityOffset], 0x5a5a0123456789a5);
  return bytes;
}

}  // namespace

const std::string& index_table() {
  // Built on the first call only; every later call returns the same string.
  static const std::string bytes = make_table();
  return bytes;
}

}  // namespace fuzz

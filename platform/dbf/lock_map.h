// Byte ranges locked in the table, index and memo files. Every workstation
// sharing a data folder uses these ranges; FORMATS.md explains them.
#pragma once

#include <cstdint>

namespace platform::dbf::lock_map {

// Table file (.dbf).
inline constexpr std::uint64_t kBase = 1'000'000'000;
inline constexpr std::uint64_t kAppendByte = kBase;  // held while a record is appended
inline constexpr std::uint64_t record_byte(std::uint32_t recno) {
  return kBase + recno;
}
inline constexpr std::uint64_t kFileLockStart = kBase + 1;  // covers every record byte
inline constexpr std::uint64_t kFileLockLength = 1'000'000'000;
// Shared open: read lock; exclusive open: write lock.
inline constexpr std::uint64_t kOpenModeByte = kFileLockStart + kFileLockLength;
// Held while an index file of the table that does not exist yet is built,
// so two workstations never build the same one at once (waits).
inline constexpr std::uint64_t kIndexBuildByte = kOpenModeByte + 1;

// Index (.ntx) and memo (.dbt) files: one byte, write-locked for the length
// of one update, read-locked while a reader loads pages from disk.
inline constexpr std::uint64_t kUpdateByte = kBase;

}  // namespace platform::dbf::lock_map

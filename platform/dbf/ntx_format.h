// Layout of this engine's index files (.ntx name, own B+tree layout).
// FORMATS.md has a worked example.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::dbf::ntx_format {

inline constexpr std::size_t kPageSize = 4096;
inline constexpr char kMagic[8] = {'P', 'Z', 'N', 'T', 'X', 'B', 'T', '1'};
// Version 2 added the table tie; files of version 1 are rebuilt once.
inline constexpr std::uint32_t kVersion = 2;

// Page 0, the header. Numbers little-endian.
inline constexpr std::size_t kMagicOffset = 0;           // 8 bytes
inline constexpr std::size_t kVersionOffset = 8;         // uint32
inline constexpr std::size_t kPageSizeOffset = 12;       // uint32
inline constexpr std::size_t kChangeCounterOffset = 16;  // uint64, bumped by every update
inline constexpr std::size_t kDirtyOffset = 24;          // uint8, kHalfUpdated or kReplaced
// Dirty flag values: 0 sound; 1 while an update runs, or left by a writer
// that died, or set on an index found damaged: to rebuild; 2 the file was
// replaced by a rebuilt one under its name: open the name again.
inline constexpr char kHalfUpdated = 1;
inline constexpr char kReplaced = 2;
inline constexpr std::size_t kKeyTypeOffset = 25;     // 'C', 'N' or 'D'
inline constexpr std::size_t kUniqueOffset = 26;      // uint8
inline constexpr std::size_t kKeyLengthOffset = 28;   // uint16
inline constexpr std::size_t kRootOffset = 32;        // uint32 page number
inline constexpr std::size_t kPageCountOffset = 36;   // uint32, pages in the file
inline constexpr std::size_t kEntryCountOffset = 40;  // uint64
// What ties the index to its table: the table's identity (dbf_format.h),
// its record count when the index last took in an append or was built, and
// its unindexed-write stamp when the index was built.
inline constexpr std::size_t kTableIdentityOffset = 48;  // uint64
inline constexpr std::size_t kTableCountOffset = 56;     // uint32
inline constexpr std::size_t kTableStampOffset = 60;     // uint32
inline constexpr std::size_t kTreeHeaderEnd = 64;        // end of what updates rewrite
inline constexpr std::size_t kKeyTextLengthOffset = 64;  // uint16
inline constexpr std::size_t kKeyTextOffset = 66;        // the key expression text
inline constexpr std::size_t kMaxKeyText = 1024;
// Bytes re-read before every operation to notice other writers.
inline constexpr std::size_t kVolatileOffset = kChangeCounterOffset;
inline constexpr std::size_t kVolatileSize = 9;

// Tree pages. An entry is the key bytes followed by the record number as
// uint32 big-endian, so entries sort by plain byte comparison.
inline constexpr std::size_t kPageTypeOffset = 0;  // uint8
inline constexpr std::uint8_t kLeaf = 1;
inline constexpr std::uint8_t kInner = 2;
inline constexpr std::size_t kCountOffset = 2;  // uint16 entries
inline constexpr std::size_t kPrevOffset = 4;   // uint32, leaves: previous leaf or 0
inline constexpr std::size_t kNextOffset = 8;   // uint32, leaves: next leaf or 0
inline constexpr std::size_t kPageHeader = 16;
// Inner pages: child 0 (uint32) at kPageHeader, then count times
// (separator entry, child uint32); child i+1 holds entries >= separator i.
inline constexpr std::size_t kRecnoSize = 4;
inline constexpr std::size_t kChildSize = 4;
inline constexpr std::size_t kMaxKeyLength = 240;

}  // namespace platform::dbf::ntx_format

// Layout of a dBASE III memo file (.dbt). FORMATS.md has a worked example.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::dbf::dbt_format {

inline constexpr std::size_t kBlockSize = 512;
// Block 0 is the header: the next free block number, uint32 little-endian.
inline constexpr std::size_t kNextFreeOffset = 0;
inline constexpr std::size_t kVersionOffset = 16;  // 0x03, as dBASE III writes it
inline constexpr std::uint8_t kVersion = 0x03;
inline constexpr std::uint32_t kFirstDataBlock = 1;
// No memo file grows past this many blocks (2 GiB): a next-free pointer that
// would take a memo beyond it, or wrap, is damage.
inline constexpr std::uint32_t kMaxBlocks = 4'194'304;
// The longest note written or read (1 MiB): a note that runs on past it
// without its end is damage, never megabytes read into memory.
inline constexpr std::size_t kMaxNoteBytes = 1 << 20;
// A memo's text runs from the start of its block and ends with two of these.
inline constexpr char kTerminator = 0x1A;

}  // namespace platform::dbf::dbt_format

// Layout of a dBASE III table file (.dbf). FORMATS.md has a worked example.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::dbf::dbf_format {

inline constexpr std::uint8_t kVersionPlain = 0x03;     // no memo file
inline constexpr std::uint8_t kVersionWithMemo = 0x83;  // a .dbt beside the table

// File header, 32 bytes, little-endian numbers.
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kVersionOffset = 0;
inline constexpr std::size_t kUpdateDateOffset = 1;     // YY (year - 1900), MM, DD
inline constexpr std::size_t kRecordCountOffset = 4;    // uint32
inline constexpr std::size_t kHeaderLengthOffset = 8;   // uint16: header + descriptors + 0x0D
inline constexpr std::size_t kRecordLengthOffset = 10;  // uint16: deletion byte + fields
// In the bytes dBASE III leaves to networks: eight random bytes written when
// the table is made, copied into each index so an index of another table is
// known. Zero in tables made elsewhere until the first open that may write.
inline constexpr std::size_t kIdentityOffset = 16;
inline constexpr std::size_t kIdentitySize = 8;
// Bumped by every record write made through a work area with no index
// attached, so an index built before knows it missed a key change. The top
// bit says an index of the table was ever built: tables without one are
// written without bumps.
inline constexpr std::size_t kUnindexedStampOffset = 24;  // uint32
inline constexpr std::uint32_t kStampIndexed = 0x80000000;

// Field descriptor, 32 bytes each, after the file header.
inline constexpr std::size_t kFieldDescriptorSize = 32;
inline constexpr std::size_t kFieldNameSize = 11;  // NUL-padded, at most 10 characters
inline constexpr std::size_t kFieldTypeOffset = 11;
inline constexpr std::size_t kFieldLengthOffset = 16;
inline constexpr std::size_t kFieldDecimalsOffset = 17;
inline constexpr std::size_t kMaxFields = 128;

inline constexpr char kHeaderTerminator = 0x0D;
inline constexpr char kEndOfFile = 0x1A;
inline constexpr char kLiveRecord = ' ';
inline constexpr char kDeletedRecord = '*';

// Field widths the engine accepts.
inline constexpr int kDateLength = 8;
inline constexpr int kLogicalLength = 1;
inline constexpr int kMemoLength = 10;
inline constexpr int kMaxCharLength = 254;
inline constexpr int kMaxNumericLength = 20;
// Record locks sit at a base offset plus the record number inside the file
// lock's range (lock_map.h), so no table holds more records than that range.
inline constexpr std::uint32_t kMaxRecords = 1'000'000'000;

}  // namespace platform::dbf::dbf_format

// ZIP archives over zlib and minizip: backups, the copy made before a table
// alignment, the test archive and the monthly packs of XML files.
//
// Archives are written under a temporary name, readable by their owner only,
// through its descriptor alone, and renamed into place (on the disk) when
// complete, so a failed write never leaves a short archive under the wanted
// name and a link swapped in for the temporary name is never written through. Extraction refuses
// entry names that would leave the target folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clock.h"

namespace platform::os {
class File;
}

namespace lib::zip {

struct EntryOptions {
  // Name inside the archive; the file's own name (without folder) when empty.
  std::string name{};
  // 0 stores the file as it is, 1 to 9 deflate it.
  int level = 6;
  // Traditional PKWARE encryption when not empty.
  std::string password{};
};

struct EntrySource;

// Writes one new archive. Every step answers false after a failure, whose
// text error() gives; nothing is left behind by a writer that was not
// closed successfully.
class Writer {
 public:
  Writer();
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Starts the archive `path` (replaced when it exists, at close).
  bool open(const std::filesystem::path& path);
  // Adds a file with its date and time of last change.
  bool add_file(const std::filesystem::path& file, const EntryOptions& options = {});
  // The same for a file the caller opened, read from its current position:
  // the caller learns why an open failed and may go on without it.
  bool add_file(platform::os::File& in, const EntryOptions& options = {});
  // Adds bytes under a name, dated `when`.
  bool add_data(std::string_view data, const EntryOptions& options,
                const platform::core::LocalTime& when);
  // Writes the central directory with the comment and renames the archive
  // into place.
  bool close(std::string_view comment = {});

  const std::string& error() const { return error_; }

 private:
  bool fail(std::string text);
  void discard();
  bool add_entry(const std::string& name, const platform::core::LocalTime& when,
                 const EntryOptions& options, std::uint64_t size_hint, EntrySource& src);

  struct Machinery;
  struct Output;
  std::unique_ptr<Machinery> machinery_;
  std::unique_ptr<Output> out_;  // the temporary file minizip writes through
  void* zip_ = nullptr;
  std::filesystem::path path_;
  std::string error_;
};

struct EntryInfo {
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  std::uint32_t crc = 0;
  int method = 0;  // 0 stored, 8 deflated
  bool encrypted = false;
  platform::core::LocalTime time;  // to the even second, as the format keeps it
};

struct ArchiveInfo {
  std::vector<EntryInfo> entries;
  std::string comment;
};

// The entries and the comment of an archive; nothing when it cannot be read.
std::optional<ArchiveInfo> read_info(const std::filesystem::path& archive,
                                     std::string* error = nullptr);

// True when the name stays inside the target folder: relative, with "/" as
// the only separator and no "." or ".." component.
bool safe_entry_name(std::string_view name);

// Limits of an extraction, far above what a backup of the program's own
// tables reaches, so that an archive built to fill the disk stops early.
inline constexpr std::uint64_t kMaxExtractTotal = 4ull << 30;  // bytes written in all
inline constexpr std::uint64_t kMaxExtractRatio = 500;         // bytes written per archive byte
inline constexpr std::uint64_t kRatioFreeBytes = 64ull << 20;  // written before the ratio counts

struct ExtractOptions {
  std::string password{};
  // Only these entries (names compared exactly) when not empty.
  std::vector<std::string> only{};
  std::uint64_t max_total = kMaxExtractTotal;
  std::uint64_t max_ratio = kMaxExtractRatio;
  std::uint64_t ratio_free = kRatioFreeBytes;
};

struct ExtractResult {
  bool ok = false;                     // every wanted entry was extracted
  std::vector<std::string> extracted;  // names written
  std::vector<std::string> refused;    // names that would leave the target
  std::string error;                   // the first failure
};

// Extracts into `target` (which must exist), creating the entry's folders
// once their path is known to stay inside the target (a linked folder
// leading out is refused). Files are written under temporary names,
// readable by their owner only, and renamed into place with the entry's
// date once every entry has been read. A refused name is skipped and makes
// the result not ok. A wrong password, damaged data, an entry longer than
// it declares or an archive past the limits stops the extraction: nothing
// is renamed into place, and the temporary files and the folders made are
// removed.
ExtractResult extract(const std::filesystem::path& archive, const std::filesystem::path& target,
                      const ExtractOptions& options = {});

}  // namespace lib::zip

// A dBASE III memo file (.dbt): texts in chains of 512-byte blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dbf/result.h"
#include "platform/os/random_access_file.h"

namespace platform::dbf {

class MemoFile {
 public:
  // Opens an existing memo file; `shared` makes every allocation take the
  // memo file's update lock.
  static Result<std::unique_ptr<MemoFile>> open(os::FileSystem& fs, const std::string& path,
                                                bool shared);
  // Writes an empty memo file (header block only).
  static Status create(os::FileSystem& fs, const std::string& path);

  // The text of the memo starting at `block`; block 0 is the empty text.
  Result<std::string> read(std::uint32_t block);
  // Stores text in new blocks at the end and returns the first; empty text
  // gives block 0. No block in use is ever written again.
  Result<std::uint32_t> write(const std::string& text);
  // Empties the file (zap).
  Status clear();
  const std::string& path() const { return path_; }

 private:
  MemoFile(std::unique_ptr<os::RandomAccessFile> file, std::string path, bool shared)
      : file_(std::move(file)), path_(std::move(path)), shared_(shared) {}
  Status io(os::IoStatus s, const char* what) const;

  std::unique_ptr<os::RandomAccessFile> file_;
  std::string path_;
  bool shared_;
};

}  // namespace platform::dbf

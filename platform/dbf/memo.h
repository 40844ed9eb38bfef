// A dBASE III memo file (.dbt): texts in chains of 512-byte blocks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/dbf/held_write.h"
#include "platform/dbf/result.h"
#include "platform/dbf/update_lock.h"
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

  // Before a record is written pointing at notes this open wrote: hold()
  // takes the update lock (waits; shared files only), so no note takes
  // blocks meanwhile, and let_go() gives it back after the record.
  Status hold();
  void let_go() { held_.release(); }
  // Whether the note this open wrote from `block` is still there: the file
  // under the memo's name is the one written to (a copy renamed over it is
  // not), it still holds the blocks, and they hold the note's bytes (a copy
  // put back in place lets another note take the same numbers). Otherwise
  // Code::replaced: the record must not point there. Blocks this open did
  // not write are not looked at.
  Status check_mine(std::uint32_t block);
  // The record was written, or its change dropped: the notes written are
  // no longer looked at.
  void forget_written() { written_.clear(); }
  const std::string& path() const { return path_; }

 private:
  MemoFile(std::unique_ptr<os::RandomAccessFile> file, std::string path, bool shared)
      : file_(std::move(file)), path_(std::move(path)), shared_(shared) {}
  Status io(os::IoStatus s, const char* what) const;
  // A write of held_write.h as a status: a cut is Code::corruption.
  Status held(const HeldWrite& w, const char* what) const;

  std::unique_ptr<os::RandomAccessFile> file_;
  std::string path_;
  bool shared_;
  // The notes written by this open that no written record points to yet:
  // their blocks' bytes by first block.
  std::map<std::uint32_t, std::string> written_;
  UpdateLock held_;  // after file_: given back before the file closes
};

}  // namespace platform::dbf

// File systems for tests, behind the FileSystem interface of
// random_access_file.h: one in memory, with open-file-description lock
// semantics between the objects it opens, and a faulty one on top of it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/random_access_file.h"

namespace platform::os {

class MemFileSystem : public FileSystem {
 public:
  MemFileSystem();
  ~MemFileSystem() override;
  IoResult<std::unique_ptr<RandomAccessFile>> open(const std::string& path, OpenMode mode) override;
  std::string resolve(const std::string& path) override;
  IoStatus rename(const std::string& from, const std::string& to) override;
  IoStatus remove(const std::string& path) override;

  // Direct access to a file's bytes (to corrupt or inspect them).
  std::string* bytes(const std::string& path);
  std::vector<std::string> names() const;

  struct Node;

 private:
  std::map<std::string, std::shared_ptr<Node>> files_;
  std::uint64_t next_owner_ = 1;
};

// What the faulty file system breaks.
struct FaultPlan {
  int fail_write_at = 0;         // the nth write from now fails with EIO (0: none)
  std::uint64_t disk_limit = 0;  // writes past this many bytes per file: ENOSPC (0: none)
  bool locks_busy = false;       // every try_lock answers EAGAIN
  int writes_seen = 0;
};

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}
  FaultPlan& plan() { return plan_; }
  IoResult<std::unique_ptr<RandomAccessFile>> open(const std::string& path, OpenMode mode) override;
  std::string resolve(const std::string& path) override { return inner_.resolve(path); }
  IoStatus rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  IoStatus remove(const std::string& path) override { return inner_.remove(path); }

 private:
  FileSystem& inner_;
  FaultPlan plan_;
};

}  // namespace platform::os

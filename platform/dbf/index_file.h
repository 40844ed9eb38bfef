// One index order in its own file: a B+tree of entries (key bytes followed by
// the record number), ordered by key then record number. The layout is this
// engine's own (ntx_format.h); the .ntx name is kept.
//
// Shared use between processes: every update takes the file's update lock,
// raises the dirty flag, writes its pages, then bumps the change counter and
// clears the flag. Readers compare the counter before each operation and drop
// their cached pages when another process changed the tree.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dbf/key_expr.h"
#include "platform/dbf/result.h"
#include "platform/dbf/update_lock.h"
#include "platform/os/random_access_file.h"

namespace platform::dbf {

// An index entry: key bytes then the record number, 4 bytes big-endian.
using Entry = std::string;
Entry make_entry(std::string_view key, std::uint32_t recno);
std::uint32_t entry_recno(std::string_view entry);
inline std::string_view entry_key(std::string_view entry) {
  return entry.substr(0, entry.size() - 4);
}

class IndexFile {
 public:
  // Opens an index file over a table of `fields`. A file that is not ours,
  // was made for another key text than `expected_key` (when not empty), or
  // was left dirty by a writer that is gone gives Code::index_stale: the
  // caller rebuilds it. `shared` turns on the update lock and the
  // change-counter checks.
  static Result<std::unique_ptr<IndexFile>> open(os::FileSystem& fs, const std::string& path,
                                                 const Structure& fields,
                                                 std::string_view expected_key, bool shared);
  // Writes a new index file from entries sorted by byte order, through a
  // temporary file renamed over `path`.
  static Status build(os::FileSystem& fs, const std::string& path, const KeyExpr& key, bool unique,
                      const std::vector<Entry>& sorted_entries);

  ~IndexFile();
  const std::string& path() const { return path_; }
  const KeyExpr& key() const { return key_; }
  bool unique() const { return unique_; }

  // Brackets a change of the table and its keys: takes the update lock and
  // raises the dirty flag before the caller writes the record, so a process
  // that dies between the record and its keys leaves the index to rebuild.
  Status begin_update();
  Status end_update();

  // Inside an update or on their own (then each is its own update).
  Status insert(std::string_view key, std::uint32_t recno);
  Status erase(std::string_view key, std::uint32_t recno);

  // Positioning. Each answers an entry, or nothing past either end.
  // lower_bound: the first entry not lower than `target`, which may be a
  // key prefix or a whole entry.
  Result<std::optional<Entry>> lower_bound(std::string_view target);
  Result<std::optional<Entry>> next(const Entry& after);
  Result<std::optional<Entry>> prev(const Entry& before);
  Result<std::optional<Entry>> first();
  Result<std::optional<Entry>> last();
  // Every entry in order (checks and dump tools).
  Status walk(const std::function<void(std::string_view entry)>& visit);
  // Entries recorded in the header.
  std::uint64_t entry_count() const { return entry_count_; }

 private:
  struct Pos {
    std::uint32_t page = 0;
    int idx = 0;
  };
  IndexFile() = default;
  template <class F>
  Status read_op(F&& op);
  Status load_header(bool full, const Structure* fields = nullptr,
                     std::string_view expected_key = {});
  Status begin_write();
  Status end_write();
  // Runs one change of the tree inside a write (its own unless an update is
  // open); a damaged page or a failed read drops the cached pages and the lock.
  template <class F>
  Status write_op(F&& op);
  const char* page(std::uint32_t n);
  char* page_for_write(std::uint32_t n);
  std::uint32_t new_page(std::uint8_t type);
  Pos seek(std::string_view target);
  std::optional<Entry> forward(Pos p);
  std::optional<Entry> backward(Pos p);
  std::optional<Entry> step_back(Pos p);
  void insert_entry(const Entry& e);
  bool erase_entry(const Entry& e);
  int leaf_capacity() const;
  int inner_capacity() const;

  std::unique_ptr<os::RandomAccessFile> file_;
  std::string path_;
  KeyExpr key_;
  bool shared_ = false;
  bool unique_ = false;
  std::size_t entry_size_ = 0;
  std::uint32_t root_ = 0;
  std::uint32_t page_count_ = 0;
  std::uint64_t entry_count_ = 0;
  std::uint64_t counter_ = 0;
  UpdateLock update_lock_;  // after file_: released before the file closes
  bool in_update_ = false;
  std::unordered_map<std::uint32_t, std::string> cache_;
  std::vector<std::uint32_t> written_;
};

}  // namespace platform::dbf

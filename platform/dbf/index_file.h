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

#include "platform/dbf/held_write.h"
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

// What ties an index to its table (ntx_format.h).
struct TableTie {
  std::uint64_t identity = 0;
  std::uint32_t count = 0;
  std::uint32_t stamp = 0;
  // The tie a build started now records, read before the records are.
  static TableTie of(const DbfFile& table) {
    return {table.identity(), table.record_count(), table.unindexed_stamp()};
  }
  bool operator==(const TableTie&) const = default;
};

class IndexFile {
 public:
  // Opens an index file over a table of `fields`. A file that is not ours,
  // was made for another key text than `expected_key` (when not empty), was
  // left dirty by a writer that is gone, or (with `table`) belongs to
  // another table or to another state of it gives Code::index_stale: the
  // caller rebuilds it. `shared` turns on the update lock and the
  // change-counter checks.
  static Result<std::unique_ptr<IndexFile>> open(os::FileSystem& fs, const std::string& path,
                                                 const Structure& fields,
                                                 std::string_view expected_key, bool shared,
                                                 DbfFile* table = nullptr);
  // Writes a new index file from entries sorted by byte order, through a
  // temporary file renamed over `path`.
  static Status build(os::FileSystem& fs, const std::string& path, const KeyExpr& key, bool unique,
                      const std::vector<Entry>& sorted_entries, TableTie tie = {});
  // Writes a new index at `path` (through a file beside it renamed over it).
  using Builder = std::function<Status(const KeyExpr& key, bool unique)>;
  // Opens the index at `path`, first making it sound while other processes
  // keep the table and the old file open. Under the old file's update lock
  // (or the table's index build byte when there is no file) `build` writes
  // the new file, and the old one is marked replaced so its holders move to
  // the new one. A file another process made sound meanwhile is taken as
  // it is. `key_text` may be empty for a file of ours (its own text is
  // used); `unique` serves a file that is not ours or missing.
  static Result<std::unique_ptr<IndexFile>> heal(os::FileSystem& fs, const std::string& path,
                                                 DbfFile& table, std::string_view key_text,
                                                 bool unique, bool shared, const Builder& build);
  // Marks this file to rebuild (its entries disagree with the records), so
  // heal() rebuilds it and every process holding it moves to the new one.
  void mark_to_rebuild();

  ~IndexFile();
  const std::string& path() const { return path_; }
  const KeyExpr& key() const { return key_; }
  bool unique() const { return unique_; }

  // Brackets a change of the table and its keys: takes the update lock and
  // raises the dirty flag before the caller writes the record, so a process
  // that dies between the record and its keys leaves the index to rebuild.
  // lock_update() is its waiting half alone: the update lock taken and the
  // tie checked, nothing marked, so a writer checks its table after every
  // wait and before any mark. end_update() gives the lock back either way.
  Status lock_update();
  Status begin_update();
  Status end_update();

  // The table's record count after an append this update takes in.
  void set_table_count(std::uint32_t count) { tie_.count = count; }

  // Inside an update or on their own (then each is its own update).
  Status insert(std::string_view key, std::uint32_t recno);
  Status erase(std::string_view key, std::uint32_t recno);

  // Positioning. Each answers an entry, or nothing past either end.
  // lower_bound: the first entry not lower than `target`, which may be a
  // key prefix or a whole entry. next and prev answer an entry strictly
  // after or before the one given, or Code::corruption: a damaged tree
  // never sends a walk back over entries it has passed.
  Result<std::optional<Entry>> lower_bound(std::string_view target);
  Result<std::optional<Entry>> next(const Entry& after);
  Result<std::optional<Entry>> prev(const Entry& before);
  Result<std::optional<Entry>> first();
  Result<std::optional<Entry>> last();
  // Every entry in order (checks and dump tools).
  // Stops with Code::corruption when the entries are out of order or more
  // than the header counts.
  Status walk(const std::function<void(std::string_view entry)>& visit);
  // Entries recorded in the header.
  std::uint64_t entry_count() const { return entry_count_; }
  // The change counter as last read: it moves with every update.
  std::uint64_t change_counter() const { return counter_; }

 private:
  struct Pos {
    std::uint32_t page = 0;
    int idx = 0;
  };
  IndexFile() = default;
  template <class F>
  Status read_op(F&& op);
  // With `table`, its count and stamp are read again and compared with the
  // tie.
  Status load_header(bool full, const Structure* fields = nullptr,
                     std::string_view expected_key = {}, DbfFile* table = nullptr);
  // index_stale when the table moved since the tie was written: an append
  // or a key change made without this index.
  Status check_tie(const DbfFile& table, bool with_identity) const;
  // The view of the header page, made at the first use; false where the
  // file system gives none or the file was found cut short under it.
  bool header_view();
  void lost_header_view();
  // Header bytes and pages, written through write_held (held_write.h): in
  // place, or new pages past the end; a file found cut is index_stale, to
  // rebuild.
  Status write_header(std::size_t offset, const char* bytes, std::size_t n);
  Status write_page(std::uint32_t n);
  Status held_status(const HeldWrite& w) const;
  // The change counter and dirty flag (N::kVolatileSize bytes) as they are now.
  Status read_volatile(char* v);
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
  // The first entry from p on; its place goes to `found` when given.
  std::optional<Entry> forward(Pos p, Pos* found = nullptr);
  std::optional<Entry> backward(Pos p);
  std::optional<Entry> step_back(Pos p);
  void insert_entry(const Entry& e);
  bool erase_entry(const Entry& e);
  int leaf_capacity() const;
  int inner_capacity() const;

  std::unique_ptr<os::RandomAccessFile> file_;
  std::unique_ptr<os::MappedView> header_view_;  // before file_ goes
  bool view_refused_ = false;
  // A writable mapping the pages of an update are stored through, and the
  // pages the file held when the update began (only those are stored).
  std::unique_ptr<os::MappedView> pages_view_;
  bool pages_view_refused_ = false;
  std::uint32_t held_pages_ = 0;
  std::string path_;
  KeyExpr key_;
  bool shared_ = false;
  bool unique_ = false;
  std::size_t entry_size_ = 0;
  std::uint32_t root_ = 0;
  std::uint32_t page_count_ = 0;
  std::uint64_t entry_count_ = 0;
  std::uint64_t counter_ = 0;
  TableTie tie_;
  DbfFile* table_ = nullptr;  // the table the tie is checked against (shared opens)
  Pos cursor_;                // where next() found its last answer
  UpdateLock update_lock_;    // after file_: given back before the file closes
  bool in_update_ = false;
  std::unordered_map<std::uint32_t, std::string> cache_;
  std::vector<std::uint32_t> written_;
};

// Writes an index of any size in bounded memory: entries come in any order,
// are sorted in runs spilled to a work file beside the index, and are merged
// into pages written as they fill. A unique index keeps the first record of
// each key.
class IndexBuild {
 public:
  static constexpr std::size_t kRunBytes = 8 << 20;  // entries sorted in memory at once
  IndexBuild(os::FileSystem& fs, std::string path, const KeyExpr& key, bool unique, TableTie tie,
             std::size_t run_bytes = kRunBytes);
  ~IndexBuild();
  IndexBuild(const IndexBuild&) = delete;
  IndexBuild& operator=(const IndexBuild&) = delete;
  Status add(std::string_view key, std::uint32_t recno);
  // Writes the file through a temporary one renamed over the path.
  Status finish();

  class Writer;

 private:
  Status spill();
  void sort_run();

  os::FileSystem& fs_;
  std::string path_;
  const KeyExpr& key_;
  bool unique_;
  TableTie tie_;
  std::size_t entry_size_;
  std::size_t run_bytes_;
  std::string run_;  // entries of the run being gathered
  std::vector<std::uint32_t> order_;
  std::unique_ptr<os::RandomAccessFile> work_;
  std::string work_name_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_;  // offset, entries
  std::uint64_t work_size_ = 0;
};

}  // namespace platform::dbf

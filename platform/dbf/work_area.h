// A work area: one open table under an alias with its order list, record
// pointer, filter, pending field writes and the locks this area holds.
//
// Locks belong to the area (each area has its own open file description),
// so two areas on one table exclude each other like two workstations.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "platform/dbf/dbf_file.h"
#include "platform/dbf/index_file.h"
#include "platform/dbf/result.h"

namespace platform::dbf {

class Workspace;

inline constexpr const char* kIndexExtension = ".ntx";

// Called while an index is built: records done so far and the total.
using ProgressFn = std::function<void(std::uint32_t done, std::uint32_t total)>;

// One index of a table to build or attach: its file, key text and kind.
struct IndexRequest {
  std::string file;
  std::string key;
  bool unique = false;
};

class WorkArea {
 public:
  WorkArea(Workspace& ws, int number) : ws_(ws), number_(number) {}
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  int number() const { return number_; }
  bool is_open() const { return table_ != nullptr; }
  const std::string& alias() const { return alias_; }
  DbfFile* table() { return table_.get(); }
  const Structure& structure() const;
  bool exclusive() const { return table_ && table_->exclusive(); }

  // Opens a table here (closing what was open). Refused by another open in
  // a conflicting mode: Code::lock_busy.
  Status open(const std::string& path, const std::string& alias, bool exclusive);
  // Commits pending writes, releases locks and closes the files.
  Status close();

  // --- Orders. Numbers run from 1 in the order list; 0 is record order.
  // Attaches an index file (".ntx" added when the name has no extension).
  // A file left half-updated, damaged or behind the table is rebuilt first,
  // while other workstations keep the table open; a missing one is built
  // when `key_text` is given (`unique` then says which kind). With
  // `key_text`, a file made for another key is rebuilt for it.
  // `progress` hears of a build (first with 0 done).
  Status add_order(const std::string& file, std::string_view key_text = {}, bool unique = false,
                   const ProgressFn& progress = {});
  void clear_orders();
  // Builds an index of every record into `file` (temporary file, then
  // rename); the order list becomes that one order, controlling.
  Status create_index(const std::string& file, std::string_view key_text, bool unique,
                      const ProgressFn& progress = {});
  // Builds every index of `requests` from one read of the table, each into its
  // own file (temporary file, then rename); the order list becomes those
  // orders, the first controlling. `progress` hears of each record once.
  Status create_indexes(const std::vector<IndexRequest>& requests, const ProgressFn& progress = {});
  // Attaches the orders of `requests` as add_order does, one after the other,
  // but the files missing are built together, in one read of the table,
  // under the table's index build byte.
  Status add_orders(const std::vector<IndexRequest>& requests, const ProgressFn& progress = {});
  Status set_order(int n);
  // The order named after its index file (without folder and extension), or 0.
  int order_number(std::string_view name) const;
  int order() const { return controlling_; }
  int order_count() const { return static_cast<int>(orders_.size()); }
  // Key text of order n (0: the controlling one); empty for record order.
  std::string order_key(int n = 0) const;
  std::string order_name(int n = 0) const;
  std::string order_file(int n = 0) const;

  // --- Navigation. Hidden records (deleted while the workspace hides them,
  // or failing the filter) are stepped over. At end of file the pointer is
  // on the phantom record (record count + 1), whose fields read empty.
  Status go_top();
  Status go_bottom();
  Status go_to(std::uint32_t recno);
  Status skip(long n = 1);
  // Where the pointer stands: the record and, in an index order, the entry
  // the walk stands on. Going back there reads the record again as it is
  // now and steps on from its place when it was taken, so a record another
  // workstation changed or deleted meanwhile keeps its neighbours.
  struct Place {
    std::uint32_t recno = 0;
    bool eof = true, bof = true;
    int order = 0;
    std::optional<Entry> entry;
  };
  Place place() const { return {recno_, eof_, bof_, controlling_, entry_}; }
  Status go_to(const Place& place);
  // Seeks in the controlling order: text keys match as a prefix. Not found:
  // end of file, or with `soft` the first greater key.
  Status seek(const core::Value& key, bool soft = false);
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  std::uint32_t recno() const { return recno_; }
  // Records in the table, deleted ones included, as the header says now.
  Result<std::uint32_t> reccount();
  bool deleted() const { return !eof_ && !rec_.empty() && rec_[0] == '*'; }

  // --- Fields.
  int field_index(std::string_view name) const;
  Result<core::Value> get(int field);
  Result<core::Value> get(std::string_view name);
  // The bytes field `field` holds in the current record as stored (blanks
  // at the end of the table; empty for no such field), valid until the area
  // moves or writes. For a character field they are the text get gives.
  std::string_view raw(int field) const {
    if (!table_ || field < 0 || field >= static_cast<int>(table_->fields().size()) ||
        rec_.size() < table_->record_length())
      return {};
    return table_->raw_field(rec_, field);
  }
  // What get(field) gives for an N field of a record in the table, read
  // without making a value, and for a D field likewise; nothing anywhere
  // else (another type, no such field, the end of the table, bytes that hold
  // no value), where get tells what there is.
  std::optional<double> number(int field) const {
    if (eof_ || raw(field).empty()) return std::nullopt;
    return table_->number(rec_, field);
  }
  std::optional<core::Date> date(int field) const {
    if (eof_ || raw(field).empty() || table_->fields()[static_cast<std::size_t>(field)].type != 'D')
      return std::nullopt;
    return core::Date::from_key(raw(field));
  }
  // Writes a field of the current record. On a shared table this area must
  // hold the record's lock or the file lock (else Code::not_locked).
  Status put(int field, const core::Value& value);
  Status put(std::string_view name, const core::Value& value);
  Status delete_record();
  Status recall();

  // --- Changes.
  // Appends a blank record, locked, and makes it current; record locks held
  // before are released. Refused while another holds the file lock: the
  // workspace's network-error flag is set and Code::lock_busy returned.
  Status append_blank();
  // Writes the pending change of the current record: record first, then
  // its index keys. A change that fails to be written stays pending while
  // its lock is held (every write that flushes it tries again); one the
  // table can never take (replaced under its name) is dropped at once, and
  // the area goes on with the table now under the name from its next move.
  Status commit();
  // Whether the current record holds a change not written yet.
  bool pending() const { return dirty_; }
  // Forgets the pending change: the current record reads again as it was
  // loaded (a form left without saving).
  void discard() {
    if (table_ && dirty_) (void)drop_change({});
  }
  Status pack();  // exclusive only
  Status zap();   // exclusive only
  // Creates `path` with this table's structure and copies every visible
  // record in the controlling order, memos included.
  Status copy_to(const std::string& path);
  // Appends every record of another table, fields matched by name.
  Status append_from(const std::string& path);
  // Runs action over visible records from the current one while it
  // returns true.
  Status for_each(const std::function<bool(WorkArea&)>& action);

  // --- Locks. Never wait; granted at once on an exclusive table.
  // A lock of the current record reads it again; one whose read fails is
  // let go, with the error (a file lock so keeps the record locks held
  // before it, never letting go of one for a moment).
  Status lock_record(std::uint32_t recno);  // adds to the locks held
  Status lock_file();                       // replaces the record locks
  // Writes the pending change and lets the locks go. A change that cannot
  // be written goes with its lock: the error says it was not saved.
  Status unlock_all();
  // Releases one record lock, leaving the others (and a file lock) held.
  Status unlock_record(std::uint32_t recno);
  bool is_locked(std::uint32_t recno) const;
  bool file_locked() const { return file_locked_; }
  std::vector<std::uint32_t> locked_records() const { return {locks_.begin(), locks_.end()}; }

  // --- Filter: records for which the predicate is false are hidden.
  void set_filter(std::function<bool(WorkArea&)> predicate, std::string text = {});
  void clear_filter();
  const std::string& filter_text() const { return filter_text_; }

 private:
  // An order keeps its place in the list (its number) and its file; it may
  // be unattached (no index) when its file could not be opened or rebuilt
  // (tried again at the next move), or after the table was replaced when
  // it does not fit the table now under the name (`fits`); `lost` says why.
  struct Order {
    std::string file;
    std::string key;
    bool unique = false;
    std::unique_ptr<IndexFile> index;
    Status lost;
    bool fits = true;
    // An attach whose rebuild failed (no room, no right to write the
    // folder) is tried again only after a delay that grows while it keeps
    // failing: a rebuild reads every record.
    std::chrono::steady_clock::time_point retry_at{};
    std::chrono::milliseconds backoff{0};
  };
  // Opens (healing, or building when `key_text` is given) an order's index.
  Result<std::unique_ptr<IndexFile>> attach(const std::string& path, std::string_view key_text,
                                            bool unique, const ProgressFn& progress = {});
  // Attaches an order again; when that fails it stays unattached, saying why.
  void attach_again(Order& o);
  bool unattached_order() const;
  // The orders in the sequence their update locks are taken (FORMATS.md,
  // "Locks"): by file name, so every area takes them alike.
  std::vector<std::size_t> lock_sequence() const;
  // Why the controlling order cannot answer (it is unattached), or ok.
  Status controlling_status() const;
  // The pending change and the lock it lives under (work_area.cpp, "The
  // pending change and its lock"; FORMATS.md).
  bool holds(std::uint32_t recno) const;
  Status flush();
  // The first blocks of the notes the pending change points the record at
  // anew.
  std::vector<std::uint32_t> new_notes() const;
  // Forgets the change, returning `why` saying so.
  Status drop_change(const Status& why);
  // A failed write as an unlock answers it: the change goes with the lock.
  Status let_go(const Status& failed_write);
  // Lock held, every wait made, then the check, then the writes.
  Status write_current();
  // After a write refused as `replaced`: opens the table now under the name
  // with the orders attached here; and attaches again an order left
  // unattached by a failure that may have passed (every move calls it).
  Status follow_name();
  Status append_once(std::uint32_t& recno);
  Status load(std::uint32_t recno);
  void phantom();
  Result<bool> visible(std::uint32_t recno);
  Status first_visible_from(std::uint32_t recno, int step);
  Status index_walk(std::optional<Entry> e, bool forward);
  Entry current_entry();
  Status check_writable();
  // The first byte of the current record: live or deleted.
  Status set_deletion_mark(char mark);
  // The first record in the controlling order (`top`) or the last.
  Status go_end(bool top);
  Status rebuild_orders();
  // An index found stale or damaged while in use: opened again when another
  // process rebuilt it, else rebuilt here.
  bool recoverable(const Status& s) const;
  Result<std::unique_ptr<IndexFile>> heal_index(const std::string& path, std::string_view key_text,
                                                bool unique, const ProgressFn& progress = {});
  Status recover(const Status& failure, bool rebuild);
  template <class F>
  Status with_recovery(F&& op);
  struct BuildTarget {
    std::string path;
    const KeyExpr* key;
    bool unique;
  };
  Status build_into(const std::string& path, const KeyExpr& key, bool unique,
                    const ProgressFn& progress);
  // Every target from one read of the records.
  Status build_into(const std::vector<BuildTarget>& targets, const ProgressFn& progress);
  void release_record_locks(std::uint32_t keep);

  friend class Workspace;
  Workspace& ws_;
  int number_;
  // A look-up area the workspace keeps (Workspace::lookup_area).
  bool kept_ = false;
  std::unique_ptr<DbfFile> table_;
  std::string alias_;
  std::vector<Order> orders_;
  int controlling_ = 0;
  std::uint32_t recno_ = 0;
  bool eof_ = true, bof_ = true, found_ = false;
  std::string rec_, orig_;
  std::optional<Entry> entry_;  // the controlling order's entry of the record
  bool dirty_ = false;
  bool replaced_ = false;  // the file is no longer the table under the name
  bool build_failed_ = false;  // a rebuild of heal_index failed since attach_again began
  // Steps of the present run of skips one way, since the last positioning.
  std::uint64_t run_steps_ = 0;
  std::uint64_t run_counter_ = 0;  // the index's change counter the run counts under
  int run_dir_ = 0;
  void new_run() {
    run_steps_ = 0;
    run_dir_ = 0;
  }
  std::set<std::uint32_t> locks_;
  bool file_locked_ = false;
  std::function<bool(WorkArea&)> filter_;
  std::string filter_text_;
};

}  // namespace platform::dbf

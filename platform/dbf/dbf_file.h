// One dBASE III table file (.dbf) with its memo file: header, field
// descriptors, records as raw bytes, field values, and the byte-range locks
// of one open (one work area).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/value.h"
#include "platform/dbf/held_write.h"
#include "platform/dbf/memo.h"
#include "platform/dbf/result.h"
#include "platform/os/random_access_file.h"

namespace platform::dbf {

struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';   // C, N, D, L, M
  int length = 0;
  int decimals = 0;
  bool operator==(const FieldDef&) const = default;
};
using Structure = std::vector<FieldDef>;

// A work file beside `base`, named "<base>.<random><ext>" (the name goes
// to `name`): created new, never through a link, so two workstations never
// share one and a file left by a crash is never written through.
Result<std::unique_ptr<os::RandomAccessFile>> create_work_file(os::FileSystem& fs,
                                                               const std::string& base,
                                                               const char* ext, std::string& name);

class DbfFile {
 public:
  // Opens an existing table (and its .dbt when the header says so) and takes
  // the open-mode lock: shared, or exclusive when `exclusive`. Another open
  // in the other mode gives Code::lock_busy.
  static Result<std::unique_ptr<DbfFile>> open(os::FileSystem& fs, const std::string& path,
                                               bool exclusive);
  // Writes an empty table (and an empty .dbt when a field is a memo).
  // Field names are upper-cased; bad names, types or widths give
  // Code::invalid_argument.
  static Status create(os::FileSystem& fs, const std::string& path, const Structure& fields);
  // The memo file name beside a table: same name, extension .dbt.
  static std::string memo_path(const std::string& table_path);

  const std::string& path() const { return path_; }
  const Structure& fields() const { return fields_; }
  // Field number from 0, or -1; the name is matched without regard to case.
  int field_index(std::string_view name) const;
  bool exclusive() const { return exclusive_; }
  bool has_memo() const { return memo_ != nullptr; }
  std::size_t record_length() const { return record_length_; }
  // Offset of each field in a record buffer (after the deletion byte).
  const std::vector<std::size_t>& offsets() const { return offsets_; }

  // The record count as last read; refresh_count() reads it again from the
  // header (other workstations append).
  std::uint32_t record_count() const { return count_; }
  // The table's identity (dbf_format.h), 0 when it has none.
  std::uint64_t identity() const { return identity_; }
  // Gives a table made elsewhere its identity (before its indexes are
  // built); left at 0 when the table may not be written.
  void give_identity();
  // Reads the identity again: another process may have given it meanwhile.
  Status refresh_identity();
  // Reads the count and the unindexed-write stamp as they are now (through
  // the mapping where there is one: no call).
  Status refresh_count();
  // The stamp (dbf_format.h) as last read, and its bump before and after
  // a record write made with no index attached (`before` says which).
  std::uint32_t unindexed_stamp() const { return stamp_; }
  // Whether the stamp as last read says an index of the table was built.
  bool indexed() const;
  Status bump_unindexed_stamp(bool before);
  // Notes in the stamp that the table has indexes (before one is built).
  // Without `wait`, refused (lock_busy) while an append runs: a process
  // holding an index's update lock never waits for the append byte.
  Status mark_indexed(bool wait);

  std::string blank_record() const;
  // A record whose flag is damage (check_flag) is refused.
  // Records are copied from a read-only shared mapping of the table when
  // the file system gives one: it shows every write to the file at once, as
  // a read does. A file cut short under the mapping is read instead, and
  // answers as a read does ("cut short"). Without a mapping each record is
  // read as it is now.
  Status read_record(std::uint32_t recno, std::string& record);
  // Whether records are read through a mapping now.
  bool has_view() const { return view_ != nullptr; }
  // A record whose deletion flag is neither blank nor '*' (zeros a cut and
  // a write past it left, say) is no record: Code::corruption naming it.
  // read_record says so; readers of raw records ask.
  Status check_flag(std::uint32_t recno, char flag) const;
  // Reads `count` consecutive records into one buffer (index building).
  Status read_records(std::uint32_t first, std::uint32_t count, std::string& buffer);
  // Whether the file holds every record its header counts (and record
  // `recno`, when not 0): looked at by every write first, under the lock
  // it holds and after the last wait for one, and last, after its last
  // store and before it answers. First it looks at the name too: a table
  // another process put in this one's place (a copy moved over it) is
  // Code::replaced, one cut short "cut short" (Code::corruption) as a read
  // says; nothing is written then. One look at the name (`fstatat`). Last,
  // the end mark read through the mapping, else one look at the open file.
  enum class Look { before_write, after_write };
  Status check(std::uint32_t recno, Look look);
  // Each checks first, then writes, then checks again.
  Status write_record(std::uint32_t recno, const std::string& record);
  // Writes the record after the last one, the end-of-file mark and the new
  // count. The caller holds the append lock (shared tables).
  Result<std::uint32_t> append_record(const std::string& record);
  // Drops every record (zap) or keeps the first `count` (pack).
  Status truncate_records(std::uint32_t count);

  // Field values of a record buffer. Memo values read the memo file. An N
  // field holding anything but a number of its width and decimals is
  // Code::corruption, naming record `recno` and the field.
  Result<core::Value> get(const std::string& record, int field, std::uint32_t recno = 0);
  // Puts a value into a record buffer: numbers as exact decimal text of the
  // field's width (Code::field_overflow when it does not fit), character
  // text cut to the width, memo text written at once to new blocks of the
  // memo file: the memo the record pointed to stays as it is until the
  // record is written pointing to the new one.
  Status put(std::string& record, int field, const core::Value& value);
  // The number an N field of a record buffer holds, read from its bytes
  // without making a value: nothing for another type or for bytes that hold
  // no number (get says what is wrong with them).
  std::optional<double> number(const std::string& record, int field) const;
  // The empty value of a field's type (what the phantom record reads).
  static core::Value empty_value(const FieldDef& field);
  std::string_view raw_field(const std::string& record, int field) const {
    return std::string_view(record).substr(
        offsets_[static_cast<std::size_t>(field)],
        static_cast<std::size_t>(fields_[static_cast<std::size_t>(field)].length));
  }

  // Locks of this open. Record and file locks never wait; a refusal is
  // Code::lock_busy. On an exclusive open they are granted at once.
  Status try_lock_record(std::uint32_t recno);
  // The locks of `count` records from `first` in one call, all or none.
  Status try_lock_records(std::uint32_t first, std::uint32_t count);
  Status unlock_record(std::uint32_t recno);
  Status try_lock_file();
  Status unlock_file();
  // Waits for the append byte (held only for the length of one append).
  Status lock_append();
  Status unlock_append();
  // Lets go of the append byte and the locks of records 1 to `recno` in
  // one call: only for a caller that holds none of them but `recno`'s.
  Status unlock_append_through(std::uint32_t recno);
  // Waits for the index build byte (held while a missing index is built).
  Status lock_index_build();
  Status unlock_index_build();

  Status sync();
  MemoFile* memo() { return memo_.get(); }
  os::RandomAccessFile& file() { return *file_; }

 private:
  // A work area writes its records (and bumps the stamp) itself after its
  // own check, made under every lock it waits for: the writes below skip
  // the check and are its alone.
  friend class WorkArea;
  // Whether a write found the file cut under it since the last ask (the
  // bytes may have grown zeros below them): a change refused so is never
  // written again, as a file now just its counted size would take it.
  bool take_write_cut() { return std::exchange(write_cut_, false); }
  Status write_record_unchecked(std::uint32_t recno, const std::string& record);
  // `last_held`: the caller holds the last record's lock (no legitimate
  // write changes it meanwhile), so a change of it across the write is
  // a cut inside it grown back, refused. An exclusive open holds it too.
  Result<std::uint32_t> append_record_unchecked(const std::string& record, bool last_held = false);
  // The stamp bump of a write made while the caller holds the append byte:
  // the stamp read under it says whether the table has indexes, and no
  // build can mark it so until the byte is let go.
  Status bump_stamp_held();

  DbfFile() = default;
  Status parse_header(const std::string& head, std::uint64_t file_size);
  // A count is believed only when it is a count a table may have and the
  // file holds its records.
  Status check_count(std::uint32_t count, std::uint64_t file_size);
  Status lock(std::uint64_t off, std::uint64_t len, const char* what, bool wait = false);
  // Hides a record left past the count by a writer that died mid-append.
  Status end_crashed_append(std::uint64_t file_size);
  // Puts the end mark after the last counted record and cuts the rest.
  Status truncate_after_count();
  Status unlock(std::uint64_t off, std::uint64_t len);
  Status write_header_count(std::uint32_t count);
  // Drops a mapping found past the file's end.
  void lost_view();
  // Bytes written through write_held (held_write.h), in place or past the
  // end: a cut is "cut short" (Code::corruption) naming `what`.
  // `below_held` as write_held's.
  Status write_checked(std::uint64_t offset, const char* bytes, std::size_t n, Target target,
                       const std::string& what, bool below_held = false);
  // Where the table's sound bytes lie (held_write.h).
  SoundBytes sound_bytes() const { return {true, true, header_length_, record_length_, true}; }
  Status read_stamp();
  Status write_stamp(std::uint32_t stamp);
  // Record `recno` in the mapping (made or made again for a file that
  // grew), or nullptr when it must be read.
  const char* mapped(std::uint32_t recno);
  // Maps the file as it is now and a little past; false where it cannot be.
  bool make_view();
  // Makes the mapping reach `end` where it can.
  void cover(std::uint64_t end);
  std::uint64_t record_offset(std::uint32_t recno) const {
    return header_length_ + std::uint64_t{recno - 1} * record_length_;
  }

  std::unique_ptr<os::RandomAccessFile> file_;
  std::unique_ptr<MemoFile> memo_;
  std::string path_;
  Structure fields_;
  std::vector<std::size_t> offsets_;
  std::size_t header_length_ = 0;
  std::size_t record_length_ = 0;
  std::uint32_t count_ = 0;
  std::uint32_t checked_count_ = 0;  // the largest count found to fit the file
  std::uint64_t identity_ = 0;
  std::uint32_t stamp_ = 0;
  // The mapping of the table's first `view_records_` records.
  std::unique_ptr<os::MappedView> view_;
  std::uint32_t view_records_ = 0;
  bool mappable_ = true;  // false once the file system gave no mapping
  bool exclusive_ = false;
  bool append_held_ = false;  // this open holds the append byte
  bool write_cut_ = false;     // take_write_cut
};

}  // namespace platform::dbf

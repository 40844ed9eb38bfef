#include "platform/dbf/dbf_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "platform/core/money.h"
#include "platform/dbf/dbf_format.h"
#include "platform/dbf/guarded_copy.h"
#include "platform/dbf/little_endian.h"
#include "platform/dbf/lock_map.h"

namespace platform::dbf {
namespace {

namespace F = dbf_format;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void stamp_today(char* p) {
  core::Date d = core::Date::today();
  if (d.empty()) return;
  p[0] = static_cast<char>(d.year() - 1900);
  p[1] = static_cast<char>(d.month());
  p[2] = static_cast<char>(d.day());
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// An N field as the format stores it: blanks, an optional sign, digits with
// at most one point and no more decimals than the field has, blanks. All
// blanks is zero. Anything else (the asterisks of an overflow, "nan",
// "1e300", a second sign) is nothing: such bytes were not written as a
// number, and no value read from them can be trusted.
std::optional<double> stored_number(std::string_view raw, int decimals) {
  const std::string_view t = trim(raw);
  if (t.empty()) return 0.0;
  std::size_t i = t.front() == '-' || t.front() == '+' ? 1 : 0;
  const std::size_t digits_from = i;
  std::size_t digits = 0, point = std::string_view::npos;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      ++digits;
    } else if (t[i] == '.' && point == std::string_view::npos) {
      point = i;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  if (point != std::string_view::npos && t.size() - point - 1 > static_cast<std::size_t>(decimals))
    return std::nullopt;
  double v = 0;
  const std::string_view number = t.substr(digits_from);
  if (std::from_chars(number.data(), number.data() + number.size(), v).ec != std::errc())
    return std::nullopt;
  return t.front() == '-' ? -v : v;
}

// What is wrong with a field's type, width or decimals; empty when nothing.
// Tables made elsewhere may carry up to 20 digits with decimals below the
// width; new tables keep room for the sign and the point.
std::string width_fault(const FieldDef& f, bool creating) {
  switch (f.type) {
    case 'C':
      if (f.length < 1 || f.length > F::kMaxCharLength) return "width 1 to 254 expected";
      break;
    case 'N':
      if (f.length < 1 || f.length > F::kMaxNumericLength || f.decimals < 0 ||
          f.decimals >= f.length || (creating && f.decimals > 0 && f.decimals > f.length - 2))
        return "bad width or decimals";
      break;
    case 'D':
      if (f.length != F::kDateLength) return "width 8 expected";
      break;
    case 'L':
      if (f.length != F::kLogicalLength) return "width 1 expected";
      break;
    case 'M':
      if (f.length != F::kMemoLength) return "width 10 expected";
      break;
    default:
      return std::string("unknown type ") + f.type;
  }
  return {};
}

Status check_field(const FieldDef& f, const std::string& path) {
  auto bad = [&](const std::string& why) {
    return Status(Code::invalid_argument, path, "field " + f.name + ": " + why);
  };
  if (f.name.empty() || f.name.size() > 10) return bad("name of 1 to 10 characters expected");
  for (char c : f.name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return bad("bad character in name");
  const std::string fault = width_fault(f, true);
  return fault.empty() ? Status() : bad(fault);
}

std::uint64_t new_identity() {
  std::random_device rd;
  std::uint64_t id = 0;
  while (id == 0) id = (std::uint64_t{rd()} << 32) | rd();
  return id;
}

}  // namespace

Result<std::unique_ptr<os::RandomAccessFile>> create_work_file(os::FileSystem& fs,
                                                               const std::string& base,
                                                               const char* ext, std::string& name) {
  std::random_device rd;
  int error = EEXIST;
  for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", rd());
    name = base + suffix + ext;
    auto f = fs.open(name, os::OpenMode::fresh);
    if (f.ok()) return std::move(f.value);
    error = f.error;
  }
  return Status::from_errno(error, name, "cannot create a work file");
}

std::string DbfFile::memo_path(const std::string& table_path) {
  const auto slash = table_path.find_last_of('/');
  const auto dot = table_path.find_last_of('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? table_path.substr(0, dot)
                               : table_path;
  // Keep the letter case of the table's extension.
  const bool upper_ext = dot != std::string::npos && dot + 1 < table_path.size() &&
                         std::isupper(static_cast<unsigned char>(table_path[dot + 1]));
  return stem + (upper_ext ? ".DBT" : ".dbt");
}

Status DbfFile::create(os::FileSystem& fs, const std::string& path, const Structure& fields) {
  if (fields.empty() || fields.size() > F::kMaxFields)
    return Status(Code::invalid_argument, path, "a table needs 1 to 128 fields");
  Structure defs = fields;
  bool memo = false;
  std::size_t record_length = 1;
  for (auto& f : defs) {
    f.name = upper(f.name);
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    if (f.type != 'N') f.decimals = 0;
    Status s = check_field(f, path);
    if (!s.ok()) return s;
    memo = memo || f.type == 'M';
    record_length += static_cast<std::size_t>(f.length);
  }
  for (std::size_t i = 0; i < defs.size(); ++i)
    for (std::size_t j = i + 1; j < defs.size(); ++j)
      if (defs[i].name == defs[j].name)
        return Status(Code::invalid_argument, path, "field " + defs[i].name + " twice");
  if (record_length > 65535) return Status(Code::invalid_argument, path, "record too long");

  const std::size_t header_length = F::kHeaderSize + defs.size() * F::kFieldDescriptorSize + 1;
  std::string head(header_length + 1, '\0');
  head[F::kVersionOffset] = static_cast<char>(memo ? F::kVersionWithMemo : F::kVersionPlain);
  stamp_today(&head[F::kUpdateDateOffset]);
  put_u32(&head[F::kRecordCountOffset], 0);
  put_u16(&head[F::kHeaderLengthOffset], static_cast<unsigned>(header_length));
  put_u16(&head[F::kRecordLengthOffset], static_cast<unsigned>(record_length));
  put_u64(&head[F::kIdentityOffset], new_identity());
  for (std::size_t i = 0; i < defs.size(); ++i) {
    char* d = &head[F::kHeaderSize + i * F::kFieldDescriptorSize];
    std::memcpy(d, defs[i].name.data(), defs[i].name.size());
    d[F::kFieldTypeOffset] = defs[i].type;
    d[F::kFieldLengthOffset] = static_cast<char>(defs[i].length);
    d[F::kFieldDecimalsOffset] = static_cast<char>(defs[i].decimals);
  }
  head[header_length - 1] = F::kHeaderTerminator;
  head[header_length] = F::kEndOfFile;

  if (memo) {
    Status s = MemoFile::create(fs, memo_path(path));
    if (!s.ok()) return s;
  }
  auto f = fs.open(path, os::OpenMode::create);
  if (!f.ok()) return Status::from_errno(f.error, path, "cannot create the table");
  auto w = f.value->write_at(0, head.data(), head.size());
  if (!w.ok()) return Status::from_errno(w.error, path, "cannot write the table");
  return {};
}

Result<std::unique_ptr<DbfFile>> DbfFile::open(os::FileSystem& fs, const std::string& path,
                                               bool exclusive) {
  auto f = fs.open(path, os::OpenMode::existing);
  if (!f.ok()) return Status::from_errno(f.error, path, "cannot open the table");
  std::unique_ptr<DbfFile> t(new DbfFile());
  t->file_ = std::move(f.value);
  t->path_ = fs.resolve(path);
  if (t->path_.empty()) t->path_ = path;
  t->exclusive_ = exclusive;

  auto lk = t->file_->try_lock(lock_map::kOpenModeByte, 1,
                               exclusive ? os::LockKind::exclusive : os::LockKind::shared);
  if (!lk.ok())
    return Status::from_errno(lk.error, path,
                              exclusive ? "table in use by another work area or workstation"
                                        : "table opened exclusively elsewhere");

  // Header before size: another workstation writes a record before the
  // count that covers it.
  std::string head(F::kHeaderSize + F::kMaxFields * F::kFieldDescriptorSize + 2, '\0');
  auto r = t->file_->read_at(0, head.data(), head.size());
  if (!r.ok()) return Status::from_errno(r.error, path, "cannot read the table");
  head.resize(r.value);
  auto size = t->file_->size();
  if (!size.ok()) return Status::from_errno(size.error, path, "cannot read the table");
  Status s = t->parse_header(head, size.value);
  if (!s.ok()) return s;
  s = t->end_crashed_append(size.value);
  if (!s.ok()) return s;
  if (t->memo_ == nullptr && static_cast<unsigned char>(head[0]) == F::kVersionWithMemo) {
    auto m = MemoFile::open(fs, memo_path(t->path_), !exclusive);
    if (!m.ok()) return m.status();
    t->memo_ = m.take();
  }
  return t;
}

Status DbfFile::end_crashed_append(std::uint64_t file_size) {
  // An append writes the record, then the count: a writer killed in between
  // leaves a record after the end that other dBASE readers would show.
  const std::uint64_t end = record_offset(count_ + 1);
  if (file_size <= end) return {};
  char mark = 0;
  auto r = file_->read_at(end, &mark, 1);
  if (!r.ok()) return Status::from_errno(r.error, path_, "cannot read the table");
  if (mark == F::kEndOfFile) return {};
  // Only with the append byte: another workstation may be appending now.
  if (!exclusive_ && !file_->try_lock(lock_map::kAppendByte, 1, os::LockKind::exclusive).ok())
    return {};
  Status s;
  append_held_ = true;
  // Read again under the lock: the append may have completed meanwhile.
  if (refresh_count().ok() && record_offset(count_ + 1) == end) s = truncate_after_count();
  append_held_ = false;
  if (!exclusive_) (void)file_->unlock(lock_map::kAppendByte, 1);
  return s;
}

Status DbfFile::refresh_identity() {
  char id[F::kIdentitySize];
  auto r = file_->read_at(F::kIdentityOffset, id, sizeof id);
  if (!r.ok()) return Status::from_errno(r.error, path_, "cannot read the table header");
  if (r.value != sizeof id) return Status(Code::corruption, path_, "table header cut short");
  identity_ = get_u64(id);
  return {};
}

void DbfFile::give_identity() {
  if (identity_ != 0) return;
  // Under the append byte, so two first opens agree on one identity.
  if (!exclusive_ && !file_->try_lock(lock_map::kAppendByte, 1, os::LockKind::exclusive).ok())
    return;
  append_held_ = true;
  char id[F::kIdentitySize];
  auto r = file_->read_at(F::kIdentityOffset, id, sizeof id);
  if (r.ok() && r.value == sizeof id) {
    identity_ = get_u64(id);
    if (identity_ == 0) {
      const std::uint64_t fresh = new_identity();
      put_u64(id, fresh);
      // A table that may not be written (or was cut under the write) keeps
      // no identity; its indexes match it as it is.
      if (write_checked(F::kIdentityOffset, id, sizeof id, Target::held, "the table identity")
              .ok())
        identity_ = fresh;
    }
  }
  append_held_ = false;
  if (!exclusive_) (void)file_->unlock(lock_map::kAppendByte, 1);
}

Status DbfFile::truncate_after_count() {
  // The mark over bytes the file holds (a record left after the count, or
  // records pack and zap let go): written by the one rule. The cut after
  // it is no write: it is made under the append byte or the exclusive open.
  const char eof = F::kEndOfFile;
  Status s = write_checked(record_offset(count_ + 1), &eof, 1, Target::held, "the end mark");
  if (!s.ok()) return s;
  auto t = file_->truncate(record_offset(count_ + 1) + 1);
  // What lay past the new end leaves the file: the mapping goes with it.
  view_.reset();
  view_records_ = 0;
  if (!t.ok()) return Status::from_errno(t.error, path_, "cannot shorten the table");
  return {};
}

Status DbfFile::parse_header(const std::string& head, std::uint64_t file_size) {
  auto bad = [&](const std::string& why) { return Status(Code::corruption, path_, why); };
  if (head.size() < F::kHeaderSize + 1) return bad("file shorter than a table header");
  const auto version = static_cast<unsigned char>(head[F::kVersionOffset]);
  if ((version & 0x07) != 0x03) return bad("not a dBASE III table");
  count_ = get_u32(&head[F::kRecordCountOffset]);
  identity_ = get_u64(&head[F::kIdentityOffset]);
  stamp_ = get_u32(&head[F::kUnindexedStampOffset]);
  header_length_ = get_u16(&head[F::kHeaderLengthOffset]);
  record_length_ = get_u16(&head[F::kRecordLengthOffset]);
  if (header_length_ < F::kHeaderSize + F::kFieldDescriptorSize + 1 || record_length_ < 2)
    return bad("bad header or record length");
  std::size_t offset = 1;
  for (std::size_t pos = F::kHeaderSize; pos + 1 <= header_length_ && pos < head.size();
       pos += F::kFieldDescriptorSize) {
    if (head[pos] == F::kHeaderTerminator) break;
    if (pos + F::kFieldDescriptorSize > head.size()) return bad("field descriptors cut short");
    const char* d = &head[pos];
    FieldDef f;
    f.name = std::string(d, strnlen(d, F::kFieldNameSize));
    f.type = d[F::kFieldTypeOffset];
    f.length = static_cast<unsigned char>(d[F::kFieldLengthOffset]);
    f.decimals = static_cast<unsigned char>(d[F::kFieldDecimalsOffset]);
    if (f.type != 'N') f.decimals = 0;
    if (f.name.empty() || std::string("CNDLM").find(f.type) == std::string::npos || f.length == 0)
      return bad("bad field descriptor " + std::to_string(fields_.size() + 1));
    // Every writer and key after this trusts the widths: a field wider than
    // its type allows is damage, not a layout to follow.
    const std::string fault = width_fault(f, false);
    if (!fault.empty()) return bad("damaged table: field " + f.name + ": " + fault);
    offsets_.push_back(offset);
    offset += static_cast<std::size_t>(f.length);
    fields_.push_back(std::move(f));
  }
  if (fields_.empty()) return bad("no fields");
  if (offset != record_length_) return bad("record length differs from the fields");
  return check_count(count_, file_size);
}

Status DbfFile::check_count(std::uint32_t count, std::uint64_t file_size) {
  if (count > F::kMaxRecords)
    return Status(Code::corruption, path_,
                  "damaged table: record count " + std::to_string(count) + " past the largest");
  if (file_size < header_length_ + std::uint64_t{count} * record_length_)
    return Status(Code::corruption, path_,
                  "file shorter than its " + std::to_string(count) + " records");
  checked_count_ = std::max(checked_count_, count);
  return {};
}

int DbfFile::field_index(std::string_view name) const {
  const std::string u = upper(trim(name));
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name == u) return static_cast<int>(i);
  return -1;
}

Status DbfFile::refresh_count() {
  // The count and the unindexed-write stamp in one read.
  constexpr std::size_t kFrom = F::kRecordCountOffset;
  constexpr std::size_t kSize = F::kUnindexedStampOffset + 4 - kFrom;
  char buf[kSize];
  // The header is in every mapping: one is made for it before any record
  // is read, so the reads of a run of appends cost no call either.
  if (!view_ && mappable_) (void)make_view();
  bool copied = view_ && guarded_copy(buf, view_->data() + kFrom, kSize);
  if (view_ && !copied) lost_view();
  if (!copied) {
    auto r = file_->read_at(kFrom, buf, kSize);
    if (!r.ok()) return Status::from_errno(r.error, path_, "cannot read the table header");
    if (r.value != kSize) return Status(Code::corruption, path_, "table header cut short");
  }
  // What is read after the count (records, an index's header) is never
  // older than it: an append writes the record first and the count last.
  std::atomic_thread_fence(std::memory_order_acquire);
  const std::uint32_t count = get_u32(buf);
  stamp_ = get_u32(buf + (F::kUnindexedStampOffset - kFrom));
  if (count > checked_count_) {
    // A count that grew is believed only when the file holds its records.
    auto size = file_->size();
    if (!size.ok()) return Status::from_errno(size.error, path_, "cannot read the table");
    Status s = check_count(count, size.value);
    if (!s.ok()) return s;
  }
  count_ = count;
  return {};
}

void DbfFile::lost_view() {
  // The file was cut short under the mapping: what it holds now is checked
  // again before anything is read through a new one.
  view_.reset();
  view_records_ = 0;
  checked_count_ = 0;
}

Status DbfFile::read_stamp() {
  char buf[4];
  if (!view_ && mappable_) (void)make_view();
  const bool copied = view_ && guarded_copy(buf, view_->data() + F::kUnindexedStampOffset, 4);
  if (view_ && !copied) lost_view();
  if (!copied) {
    auto r = file_->read_at(F::kUnindexedStampOffset, buf, sizeof buf);
    if (!r.ok()) return Status::from_errno(r.error, path_, "cannot read the table header");
    if (r.value != sizeof buf) return Status(Code::corruption, path_, "table header cut short");
  }
  stamp_ = get_u32(buf);
  return {};
}

Status DbfFile::write_stamp(std::uint32_t stamp) {
  char buf[4];
  put_u32(buf, stamp);
  Status s =
      write_checked(F::kUnindexedStampOffset, buf, sizeof buf, Target::held, "the table header");
  if (s.ok()) stamp_ = stamp;
  return s;
}

Status DbfFile::bump_unindexed_stamp(bool before) {
  // Before the record the stamp as last read says whether the table has
  // indexes; after it, the header is read again, so an index built
  // meanwhile is never left behind the record.
  if (before && (stamp_ & F::kStampIndexed) == 0) return {};
  Status s = read_stamp();
  if (!s.ok() || (stamp_ & F::kStampIndexed) == 0) return s;
  // Under the append byte, so two writers never bump to the same value.
  s = lock_append();
  if (!s.ok()) return s;
  s = read_stamp();
  if (s.ok()) s = write_stamp(((stamp_ + 1) & ~F::kStampIndexed) | F::kStampIndexed);
  (void)unlock_append();
  return s;
}

bool DbfFile::indexed() const {
  return (stamp_ & F::kStampIndexed) != 0;
}

Status DbfFile::bump_stamp_held() {
  Status s = read_stamp();
  if (!s.ok() || (stamp_ & F::kStampIndexed) == 0) return s;
  return write_stamp(((stamp_ + 1) & ~F::kStampIndexed) | F::kStampIndexed);
}

Status DbfFile::mark_indexed(bool wait) {
  if ((stamp_ & F::kStampIndexed) != 0) return {};
  Status s =
      wait ? lock_append() : lock(lock_map::kAppendByte, 1, "cannot take the append lock", false);
  if (!s.ok()) return s;
  append_held_ = true;
  s = read_stamp();
  if (s.ok() && (stamp_ & F::kStampIndexed) == 0) s = write_stamp(stamp_ | F::kStampIndexed);
  (void)unlock_append();
  return s;
}

std::string DbfFile::blank_record() const {
  std::string rec(record_length_, ' ');
  return rec;
}

const char* DbfFile::mapped(std::uint32_t recno) {
  // Only records the file was found to hold: a page past the file's end
  // may not be touched.
  if (!mappable_ || recno < 1 || recno > checked_count_) return nullptr;
  // Made again for a table that grew.
  if (recno > view_records_ && (!make_view() || recno > view_records_)) return nullptr;
  return view_->data() + record_offset(recno);
}

void DbfFile::cover(std::uint64_t end) {
  // A run of appends goes past the mapping's room: it is made again, larger,
  // so their stores and looks stay off the file calls.
  if (mappable_ && (!view_ || end > view_->size())) (void)make_view();
}

bool DbfFile::make_view() {
  // The room past the end lets a few appends in before the next remap.
  auto size = file_->size();
  if (!size.ok()) return false;
  const std::uint64_t want = size.value + size.value / 8 + (std::uint64_t{1} << 20);
  view_.reset();
  view_records_ = 0;
  // Writable where it can be: record rewrites and the header's count are
  // stored there, a call fewer each.
  view_ = file_->map_writable_view(want);
  if (!view_) view_ = file_->map_view(want);
  if (!view_) {
    mappable_ = false;
    return false;
  }
  view_records_ = static_cast<std::uint32_t>(
      std::min<std::uint64_t>((want - header_length_) / record_length_, F::kMaxRecords));
  return true;
}

Status DbfFile::read_record(std::uint32_t recno, std::string& record) {
  if (const char* p = mapped(recno)) {
    record.resize(record_length_);
    // The rest of the file's last page past its end reads as zeros, with
    // no fault: a record that ends in a zero is read from the file, which
    // says whether it holds the record. One whose last field ends in NUL
    // bytes costs a read.
    if (!guarded_copy(record.data(), p, record_length_))
      lost_view();
    else if (record.back() != '\0')
      return check_flag(recno, record[0]);
  }
  record.resize(record_length_);
  auto r = file_->read_at(record_offset(recno), record.data(), record_length_);
  if (!r.ok())
    return Status::from_errno(r.error, path_, "cannot read record " + std::to_string(recno));
  if (r.value != record_length_)
    return Status(Code::corruption, path_, "record " + std::to_string(recno) + " cut short");
  return check_flag(recno, record[0]);
}

Status DbfFile::check_flag(std::uint32_t recno, char flag) const {
  if (flag == F::kLiveRecord || flag == F::kDeletedRecord) return {};
  char shown[8];
  std::snprintf(shown, sizeof shown, "0x%02X", static_cast<unsigned char>(flag));
  return Status(Code::corruption, path_,
                "record " + std::to_string(recno) + " damaged: its deletion flag is " + shown +
                    ", neither blank nor '*'");
}

Status DbfFile::read_records(std::uint32_t first, std::uint32_t count, std::string& buffer) {
  buffer.resize(std::size_t{count} * record_length_);
  auto r = file_->read_at(record_offset(first), buffer.data(), buffer.size());
  if (!r.ok()) return Status::from_errno(r.error, path_, "cannot read the records");
  if (r.value != buffer.size()) return Status(Code::corruption, path_, "records cut short");
  return {};
}

Status DbfFile::check(std::uint32_t recno, Look look) {
  // The count before the size: an append writes its record before the count.
  Status s = refresh_count();
  if (!s.ok()) return s;
  const std::uint64_t end = record_offset(count_ + 1);
  bool reached = false;
  if (look == Look::before_write) {
    auto st = file_->state();
    if (!st.ok()) return Status::from_errno(st.error, path_, "cannot look at the table");
    if (!st.value.under_name)
      return Status(Code::replaced, path_,
                    "table replaced or removed by another process while open here: nothing was "
                    "written");
    reached = st.value.size >= end;
  } else {
    // After the last store: a store in the last page past a new end faults
    // nowhere and lands in no file. The name was looked at right before it.
    cover(end + 1);
    const Reach r = reaches(*file_, view_.get(), sound_bytes(), end);
    if (r.view_lost) lost_view();
    if (r.error != 0) return Status::from_errno(r.error, path_, "cannot look at the table");
    reached = r.reached;
  }
  if (!reached)
    return Status(Code::corruption, path_,
                  "file shorter than its " + std::to_string(count_) + " records");
  if (recno > count_)
    return Status(Code::corruption, path_, "record " + std::to_string(recno) + " cut short");
  return {};
}

Status DbfFile::write_record(std::uint32_t recno, const std::string& record) {
  Status s = check(recno, Look::before_write);
  if (s.ok()) s = write_record_unchecked(recno, record);
  return s.ok() ? check(recno, Look::after_write) : s;
}

Status DbfFile::write_record_unchecked(std::uint32_t recno, const std::string& record) {
  // Only a record the file was found to hold: past the end a write would
  // grow a cut file back.
  if (recno > checked_count_)
    return Status(Code::corruption, path_, "record " + std::to_string(recno) + " cut short");
  return write_checked(record_offset(recno), record.data(), record_length_, Target::held,
                       "record " + std::to_string(recno));
}

Status DbfFile::write_checked(std::uint64_t offset, const char* bytes, std::size_t n, Target target,
                              const std::string& what, bool below_held) {
  cover(offset + n);
  // Zeros grown over a cut are cut away only under the append byte: no
  // other workstation appends meanwhile.
  bool taken = false;
  auto grow_lock = [&] {
    if (exclusive_ || append_held_) return true;
    taken = file_->try_lock(lock_map::kAppendByte, 1, os::LockKind::exclusive).ok();
    return taken;
  };
  const HeldWrite w = write_held(*file_, view_.get(), sound_bytes(), target, offset, bytes, n,
                                 grow_lock, below_held);
  if (taken) (void)file_->unlock(lock_map::kAppendByte, 1);
  if (w.view_lost || w.zeros_left) lost_view();
  if (w.error != 0) return Status::from_errno(w.error, path_, "cannot write " + what);
  if (!w.cut) return {};
  write_cut_ = true;
  std::string left;
  if (w.zeros_left && *w.zeros_left >= header_length_)
    left = "; record " + std::to_string((*w.zeros_left - header_length_) / record_length_ + 1) +
           " on holds zeros the write grew";
  else if (w.zeros_left)
    left = "; the header holds zeros the write grew";
  return Status(
      Code::corruption, path_,
      "file cut short by another process while " + what + " was written: not saved" + left);
}

Status DbfFile::write_header_count(std::uint32_t count) {
  // From the date on: the version byte stays as found.
  static_assert(F::kUpdateDateOffset == F::kVersionOffset + 1);
  static_assert(F::kRecordCountOffset == F::kUpdateDateOffset + 3);
  char buf[F::kRecordCountOffset + 4];
  stamp_today(buf + F::kUpdateDateOffset);
  put_u32(buf + F::kRecordCountOffset, count);
  Status s = write_checked(F::kUpdateDateOffset, buf + F::kUpdateDateOffset,
                           sizeof buf - F::kUpdateDateOffset, Target::held, "the table header");
  if (s.ok()) count_ = count;
  return s;
}

Result<std::uint32_t> DbfFile::append_record(const std::string& record) {
  Status s = check(0, Look::before_write);
  if (!s.ok()) return s;
  auto r = append_record_unchecked(record);
  if (r.ok()) s = check(r.value(), Look::after_write);
  if (!s.ok()) return s;
  return r;
}

Result<std::uint32_t> DbfFile::append_record_unchecked(const std::string& record, bool last_held) {
  // The count as the check read it, under the append byte.
  if (count_ >= F::kMaxRecords)
    return Status(Code::io_error, path_,
                  "table full: " + std::to_string(count_) + " records is the largest count", EFBIG);
  const std::uint32_t recno = count_ + 1;
  // Record and end mark first, count last: a reader that sees the new
  // count finds the record in place. A record refused is never counted.
  std::string data = record;
  data.push_back(F::kEndOfFile);
  Status s = write_checked(record_offset(recno), data.data(), data.size(), Target::past_end,
                           "record " + std::to_string(recno), last_held || exclusive_);
  if (s.ok()) s = write_header_count(recno);
  if (!s.ok()) return s;
  checked_count_ = std::max(checked_count_, recno);
  return recno;
}

Status DbfFile::truncate_records(std::uint32_t count) {
  // Cuts only the table under the name, and only what it holds.
  Status s = check(0, Look::before_write);
  if (!s.ok()) return s;
  // The records past the new end leave the file: the mapping goes with them.
  view_.reset();
  view_records_ = 0;
  count_ = count;
  checked_count_ = count;
  s = truncate_after_count();
  if (!s.ok()) return s;
  s = write_header_count(count);
  if (!s.ok()) return s;
  if (count == 0 && memo_) return memo_->clear();
  return {};
}

core::Value DbfFile::empty_value(const FieldDef& f) {
  switch (f.type) {
    case 'N':
      return core::Number{0, f.length, f.decimals};
    case 'D':
      return core::Date();
    case 'L':
      return false;
    case 'M':
      return core::Memo{};
    default:
      return std::string(static_cast<std::size_t>(f.length), ' ');
  }
}

Result<core::Value> DbfFile::get(const std::string& record, int field, std::uint32_t recno) {
  const FieldDef& f = fields_[static_cast<std::size_t>(field)];
  const std::string_view raw = raw_field(record, field);
  switch (f.type) {
    case 'N': {
      const std::optional<double> v = stored_number(raw, f.decimals);
      if (!v) {
        std::string shown;
        for (char c : trim(raw)) shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
        return Status(Code::corruption, path_,
                      "record " + std::to_string(recno) + ", field " + f.name + ": \"" + shown +
                          "\" is not a number of (" + std::to_string(f.length) + "," +
                          std::to_string(f.decimals) + ")");
      }
      return core::Value(core::Number{*v, f.length, f.decimals});
    }
    case 'D':
      return core::Value(core::Date::from_key(raw));
    case 'L': {
      const char c = raw.empty() ? ' ' : raw[0];
      return core::Value(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    case 'M': {
      const std::string t(trim(raw));
      const auto block =
          static_cast<std::uint32_t>(t.empty() ? 0 : std::strtoul(t.c_str(), nullptr, 10));
      if (block == 0 || memo_ == nullptr) return core::Value(core::Memo{});
      auto text = memo_->read(block);
      if (!text.ok()) return text.status();
      return core::Value(core::Memo{text.take()});
    }
    default:
      return core::Value(std::string(raw));
  }
}

std::optional<double> DbfFile::number(const std::string& record, int field) const {
  const FieldDef& f = fields_[static_cast<std::size_t>(field)];
  if (f.type != 'N') return std::nullopt;
  return stored_number(raw_field(record, field), f.decimals);
}

Status DbfFile::put(std::string& record, int field, const core::Value& value) {
  const FieldDef& f = fields_[static_cast<std::size_t>(field)];
  char* dst = record.data() + offsets_[static_cast<std::size_t>(field)];
  const auto width = static_cast<std::size_t>(f.length);
  auto mismatch = [&] {
    return Status(Code::invalid_argument, path_,
                  std::string("field ") + f.name + " of type " + f.type +
                      " given a value of type " + value.type());
  };
  switch (f.type) {
    case 'C': {
      if (!value.is_text() && !value.is_memo()) return mismatch();
      const std::string& s = value.as_text();
      const std::size_t n = std::min(width, s.size());
      std::memcpy(dst, s.data(), n);
      std::memset(dst + n, ' ', width - n);
      return {};
    }
    case 'N': {
      if (!value.is_number()) return mismatch();
      const double v = value.as_double();
      char buf[64];
      int len = -1;
      if (std::isfinite(v)) {
        const double r = core::round_half_away(v, f.decimals);
        len = std::snprintf(buf, sizeof buf, "%*.*f", f.length, f.decimals, r == 0 ? 0.0 : r);
      }
      if (len < 0 || static_cast<std::size_t>(len) > width)
        return Status(Code::field_overflow, path_,
                      "value " + value.as_number().str(30, f.decimals) + " does not fit field " +
                          f.name + " (" + std::to_string(f.length) + "," +
                          std::to_string(f.decimals) + ")");
      std::memcpy(dst, buf, width);
      return {};
    }
    case 'D': {
      if (!value.is_date()) return mismatch();
      const std::string k = value.as_date().key();
      std::memcpy(dst, k.data(), width);
      return {};
    }
    case 'L':
      if (!value.is_bool()) return mismatch();
      dst[0] = value.as_bool() ? 'T' : 'F';
      return {};
    case 'M': {
      if (!value.is_text() && !value.is_memo()) return mismatch();
      if (memo_ == nullptr) return Status(Code::corruption, path_, "memo field without memo file");
      // New blocks: the stored memo stays whole until the record that
      // points to it is written, and stays so when that write is refused.
      auto block = memo_->write(value.as_text());
      if (!block.ok()) return block.status();
      if (block.value() == 0) {
        std::memset(dst, ' ', width);
      } else {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%10u", block.value());
        std::memcpy(dst, buf, width);
      }
      return {};
    }
  }
  return mismatch();
}

Status DbfFile::lock(std::uint64_t off, std::uint64_t len, const char* what, bool wait) {
  if (exclusive_) return {};
  // A length of 0 reaches to the end of the file: the open-mode lock too.
  if (len == 0) return Status(Code::invalid_argument, path_, what);
  auto s = wait ? file_->wait_lock(off, len, os::LockKind::exclusive)
                : file_->try_lock(off, len, os::LockKind::exclusive);
  if (!s.ok()) return Status::from_errno(s.error, path_, what);
  return {};
}

Status DbfFile::unlock(std::uint64_t off, std::uint64_t len) {
  if (exclusive_ || len == 0) return {};
  auto s = file_->unlock(off, len);
  if (!s.ok()) return Status::from_errno(s.error, path_, "cannot release a lock");
  return {};
}

Status DbfFile::try_lock_record(std::uint32_t recno) {
  return lock(lock_map::record_byte(recno), 1, "record in use by another user");
}
Status DbfFile::try_lock_records(std::uint32_t first, std::uint32_t count) {
  return lock(lock_map::record_byte(first), count, "record in use by another user");
}
Status DbfFile::unlock_record(std::uint32_t recno) {
  return unlock(lock_map::record_byte(recno), 1);
}
Status DbfFile::try_lock_file() {
  return lock(lock_map::kFileLockStart, lock_map::kFileLockLength, "table in use by another user");
}
Status DbfFile::unlock_file() {
  return unlock(lock_map::kFileLockStart, lock_map::kFileLockLength);
}
Status DbfFile::lock_append() {
  // Appends queue behind each other: the byte is held only for one append.
  Status s = lock(lock_map::kAppendByte, 1, "cannot take the append lock", true);
  append_held_ = s.ok();
  return s;
}
Status DbfFile::unlock_append() {
  append_held_ = false;
  return unlock(lock_map::kAppendByte, 1);
}
Status DbfFile::unlock_append_through(std::uint32_t recno) {
  append_held_ = false;
  static_assert(lock_map::record_byte(0) == lock_map::kAppendByte);
  return unlock(lock_map::kAppendByte, lock_map::record_byte(recno) - lock_map::kAppendByte + 1);
}
Status DbfFile::lock_index_build() {
  return lock(lock_map::kIndexBuildByte, 1, "cannot take the index build lock", true);
}
Status DbfFile::unlock_index_build() {
  return unlock(lock_map::kIndexBuildByte, 1);
}

Status DbfFile::sync() {
  auto s = file_->sync();
  if (!s.ok()) return Status::from_errno(s.error, path_, "cannot sync the table");
  return {};
}

}  // namespace platform::dbf

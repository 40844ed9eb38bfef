#include "platform/dbf/memo.h"

#include <cstring>
#include <vector>

#include "platform/dbf/dbt_format.h"
#include "platform/dbf/held_write.h"
#include "platform/dbf/little_endian.h"
#include "platform/dbf/lock_map.h"
#include "platform/dbf/update_lock.h"

namespace platform::dbf {
namespace {

constexpr std::size_t kBlock = dbt_format::kBlockSize;
// A note may hold any byte: a memo file has no sound byte to look at
// around a write, which is read back (held_write.h), and the blocks of a
// note are read back again before a record points at them (check_mine).
const SoundBytes kNoSound{};
// Never asked: with no sound byte no zeros are ever found grown.
bool no_growth() {
  return false;
}

std::string header_block(std::uint32_t next_free) {
  std::string h(kBlock, '\0');
  put_u32(h.data() + dbt_format::kNextFreeOffset, next_free);
  h[dbt_format::kVersionOffset] = static_cast<char>(dbt_format::kVersion);
  return h;
}

}  // namespace

Result<std::unique_ptr<MemoFile>> MemoFile::open(os::FileSystem& fs, const std::string& path,
                                                 bool shared) {
  auto f = fs.open(path, os::OpenMode::existing);
  if (!f.ok()) return Status::from_errno(f.error, path, "cannot open the memo file");
  auto size = f.value->size();
  if (!size.ok()) return Status::from_errno(size.error, path, "cannot read the memo file");
  if (size.value < kBlock)
    return Status(Code::corruption, path, "memo file shorter than its header block");
  return std::unique_ptr<MemoFile>(new MemoFile(std::move(f.value), path, shared));
}

Status MemoFile::create(os::FileSystem& fs, const std::string& path) {
  auto f = fs.open(path, os::OpenMode::create);
  if (!f.ok()) return Status::from_errno(f.error, path, "cannot create the memo file");
  const std::string h = header_block(dbt_format::kFirstDataBlock);
  auto w = f.value->write_at(0, h.data(), h.size());
  if (!w.ok()) return Status::from_errno(w.error, path, "cannot write the memo file");
  return {};
}

Status MemoFile::io(os::IoStatus s, const char* what) const {
  return s.ok() ? Status() : Status::from_errno(s.error, path_, what);
}

Status MemoFile::held(const HeldWrite& w, const char* what) const {
  if (w.error != 0) return Status::from_errno(w.error, path_, what);
  if (w.cut)
    return Status(Code::corruption, path_,
                  "memo file cut short or put back by another process while a note was written");
  return {};
}

Result<std::string> MemoFile::read(std::uint32_t block) {
  std::string text;
  if (block == 0) return text;
  auto size = file_->size();
  if (!size.ok()) return Status::from_errno(size.error, path_, "cannot read the memo file");
  std::uint64_t off = std::uint64_t{block} * kBlock;
  if (off >= size.value)
    return Status(Code::corruption, path_, "memo block " + std::to_string(block) + " past the end");
  std::vector<char> buf(kBlock);
  while (true) {
    auto r = file_->read_at(off, buf.data(), kBlock);
    if (!r.ok()) return Status::from_errno(r.error, path_, "cannot read the memo file");
    if (r.value == 0) break;  // text without its terminator: what is there
    // dBASE III readers stop at the first terminator byte.
    const void* end = std::memchr(buf.data(), dbt_format::kTerminator, r.value);
    if (end != nullptr) {
      text.append(buf.data(), static_cast<const char*>(end) - buf.data());
      break;
    }
    text.append(buf.data(), r.value);
    off += r.value;
    // Bounded by the file's size (the read above ends there) and by the
    // longest note: a pointer into a run of bytes with no end is damage.
    if (text.size() > dbt_format::kMaxNoteBytes) break;
  }
  if (text.size() > dbt_format::kMaxNoteBytes)
    return Status(Code::corruption, path_,
                  "damaged memo file: the note at block " + std::to_string(block) + " runs past " +
                      std::to_string(dbt_format::kMaxNoteBytes) + " bytes without its end");
  return text;
}

Result<std::uint32_t> MemoFile::write(const std::string& text) {
  if (text.empty()) return std::uint32_t{0};
  if (text.size() > dbt_format::kMaxNoteBytes)
    return Status(Code::field_overflow, path_,
                  "note of " + std::to_string(text.size()) + " bytes: at most " +
                      std::to_string(dbt_format::kMaxNoteBytes) + " fit");
  std::string data = text;
  data.push_back(dbt_format::kTerminator);
  data.push_back(dbt_format::kTerminator);
  const auto needed = static_cast<std::uint32_t>((data.size() + kBlock - 1) / kBlock);
  data.resize(std::size_t{needed} * kBlock, '\0');
  UpdateLock lock;
  if (shared_) {
    const os::IoStatus locked = lock.take(*file_, os::LockKind::exclusive);
    if (!locked.ok()) return io(locked, "cannot lock the memo file");
  }
  char head[4];
  auto r = file_->read_at(dbt_format::kNextFreeOffset, head, 4);
  if (!r.ok() || r.value != 4)
    return Status(Code::corruption, path_, "memo header unreadable", r.error);
  const std::uint32_t found = get_u32(head);
  std::uint32_t next = found;
  auto size = file_->size();
  if (!size.ok()) return Status::from_errno(size.error, path_, "cannot read the memo file");
  // A next-free pointer inside the used area would overwrite other memos;
  // one past any sane size (or wrapping) is damage, not a place to write.
  const std::uint64_t end_block = (size.value + kBlock - 1) / kBlock;
  if (std::uint64_t{next} + needed > dbt_format::kMaxBlocks ||
      end_block + needed > dbt_format::kMaxBlocks)
    return Status(
        Code::corruption, path_,
        "damaged memo file: next free block " + std::to_string(next) + " past the largest");
  // One past the end names blocks the file does not hold: notes a cut took
  // away, whose records still point there. A note written at the end would
  // take their numbers and show under those records; one written at the
  // pointer would leave a hole read as a note of zeros. The file is left
  // as it is for a repair.
  if (next > end_block)
    return Status(Code::corruption, path_,
                  "damaged memo file: next free block " + std::to_string(next) + " past its end (" +
                      std::to_string(end_block) + " blocks): the note was not written");
  if (next < end_block) next = static_cast<std::uint32_t>(end_block);
  if (next == 0) next = dbt_format::kFirstDataBlock;
  Status s = held(write_held(*file_, nullptr, kNoSound, Target::past_end,
                             std::uint64_t{next} * kBlock, data.data(), data.size(), no_growth),
                  "cannot write the memo file");
  if (!s.ok()) return s;
  put_u32(head, next + needed);
  s = held(write_held(*file_, nullptr, kNoSound, Target::held, dbt_format::kNextFreeOffset, head, 4,
                      no_growth),
           "cannot write the memo header");
  if (!s.ok()) return s;
  // The header's read-back sees its own four bytes only: a cut of the
  // blocks right before it leaves a pointer past the end, which would stop
  // every note until a repair. It is put back as it was found.
  size = file_->size();
  if (!size.ok()) return Status::from_errno(size.error, path_, "cannot read the memo file");
  if (size.value < (std::uint64_t{next} + needed) * kBlock) {
    put_u32(head, found);
    (void)write_held(*file_, nullptr, kNoSound, Target::held, dbt_format::kNextFreeOffset, head,
                     4, no_growth);
    return Status(Code::corruption, path_,
                  "memo file cut short by another process while a note was written: not saved");
  }
  // Kept for the check of the record that will point here: a copy put
  // back before it, or a cut, may have taken the blocks, on an exclusive
  // open as on a shared one.
  written_[next] = std::move(data);
  return next;
}

Status MemoFile::hold() {
  if (!shared_) return {};
  return io(held_.take(*file_, os::LockKind::exclusive), "cannot lock the memo file");
}

Status MemoFile::check_mine(std::uint32_t block) {
  const auto it = written_.find(block);
  if (it == written_.end()) return {};
  const std::string& mine = it->second;
  auto refused = [&](const std::string& why) {
    return Status(Code::replaced, path_, why + ": the record was not pointed at it");
  };
  const auto st = file_->state();
  if (!st.ok()) return Status::from_errno(st.error, path_, "cannot look at the memo file");
  if (!st.value.under_name)
    return refused("memo file replaced or removed by another process while a note was written");
  const std::uint64_t at = std::uint64_t{block} * kBlock;
  if (st.value.size < at + mine.size())
    return refused("memo file cut short by another process while a note was written");
  std::string now(mine.size(), '\0');
  auto r = file_->read_at(at, now.data(), now.size());
  if (!r.ok()) return Status::from_errno(r.error, path_, "cannot read the memo file");
  if (r.value != now.size() || now != mine)
    return refused(
        "memo file put back by another process: the blocks of the note written "
        "here hold another note now");
  return {};
}

Status MemoFile::clear() {
  written_.clear();
  Status s = io(file_->truncate(0), "cannot empty the memo file");
  if (!s.ok()) return s;
  const std::string h = header_block(dbt_format::kFirstDataBlock);
  return io(file_->write_at(0, h.data(), h.size()), "cannot write the memo file");
}

}  // namespace platform::dbf

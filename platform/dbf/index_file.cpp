#include "platform/dbf/index_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/dbf/dbf_file.h"
#include "platform/dbf/guarded_copy.h"
#include "platform/dbf/held_write.h"
#include "platform/dbf/little_endian.h"
#include "platform/dbf/lock_map.h"
#include "platform/dbf/ntx_format.h"

namespace platform::dbf {
namespace {

namespace N = ntx_format;
constexpr std::size_t kPage = N::kPageSize;
// The magic at 0 and every page's type byte (1 or 2) are never zero.
const SoundBytes kSound{.at_start = true, .units_from = kPage, .unit = kPage};
// Every write of an index file is made under its update lock (or to a
// file no other process has): no other process grows it meanwhile.
bool under_update_lock() {
  return true;
}

struct NeedLock {};
struct Damaged {
  std::string why;
};
struct IoFail {
  int error;
};

int compare(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool same_key_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

int page_count_of(const char* p) {
  return static_cast<int>(get_le(p + N::kCountOffset, 2));
}
void set_count(char* p, int n) {
  put_le(p + N::kCountOffset, n, 2);
}
std::uint32_t link(const char* p, std::size_t off) {
  return static_cast<std::uint32_t>(get_le(p + off, 4));
}
void set_link(char* p, std::size_t off, std::uint32_t v) {
  put_le(p + off, v, 4);
}

// An inner page decoded for editing.
struct Inner {
  std::vector<std::uint32_t> children;
  std::vector<std::string> seps;
};

}  // namespace

Entry make_entry(std::string_view key, std::uint32_t recno) {
  Entry e(key);
  for (int i = 3; i >= 0; --i) e.push_back(static_cast<char>((recno >> (8 * i)) & 0xFF));
  return e;
}

std::uint32_t entry_recno(std::string_view e) {
  std::uint32_t r = 0;
  for (std::size_t i = e.size() - 4; i < e.size(); ++i)
    r = (r << 8) | static_cast<unsigned char>(e[i]);
  return r;
}

IndexFile::~IndexFile() = default;

int IndexFile::leaf_capacity() const {
  return static_cast<int>((kPage - N::kPageHeader) / entry_size_);
}
int IndexFile::inner_capacity() const {
  return static_cast<int>((kPage - N::kPageHeader - N::kChildSize) / (entry_size_ + N::kChildSize));
}

// Pages written in page order: full leaves first, each linked to the next,
// then each inner level from the first pages of the level below.
class IndexBuild::Writer {
 public:
  // Writes the file `build` names, for its key, uniqueness and tie.
  explicit Writer(const IndexBuild& build)
      : b_(build),
        esize_(build.entry_size_),
        leaf_cap_((kPage - N::kPageHeader) / esize_),
        inner_cap_((kPage - N::kPageHeader - N::kChildSize) / (esize_ + N::kChildSize)) {}
  ~Writer() {
    if (file_ && !done_) {
      file_.reset();
      (void)b_.fs_.remove(tmp_);
    }
  }

  Status start() {
    auto f = create_work_file(b_.fs_, b_.path_, ".tmp", tmp_);
    if (!f.ok()) return f.status();
    file_ = f.take();
    out_.assign(kPage, '\0');  // the header, filled in last
    return {};
  }

  Status add(std::string_view e) {
    if (b_.unique_ && count_ > 0 && entry_key(last_) == entry_key(e)) return {};
    if (leaf_.empty() || leaf_n_ == leaf_cap_) {
      Status s = close_leaf(true);
      if (!s.ok()) return s;
    }
    std::memcpy(leaf_.data() + N::kPageHeader + leaf_n_ * esize_, e.data(), esize_);
    if (leaf_n_ == 0) firsts_.emplace_back(e);
    ++leaf_n_;
    ++count_;
    last_.assign(e);
    return {};
  }

  Status finish() {
    Status s = close_leaf(false);
    std::vector<std::uint32_t> level = std::move(leaves_);
    std::vector<std::string> firsts = std::move(firsts_);
    while (s.ok() && level.size() > 1) {
      std::vector<std::uint32_t> up;
      std::vector<std::string> up_firsts;
      for (std::size_t j = 0; j < level.size() && s.ok();) {
        std::string page(kPage, '\0');
        char* p = page.data();
        p[N::kPageTypeOffset] = static_cast<char>(N::kInner);
        const std::size_t n = std::min(inner_cap_ + 1, level.size() - j);
        set_link(p, N::kPageHeader, level[j]);
        for (std::size_t k = 1; k < n; ++k) {
          char* slot = p + N::kPageHeader + N::kChildSize + (k - 1) * (esize_ + N::kChildSize);
          std::memcpy(slot, firsts[j + k].data(), esize_);
          set_link(slot, esize_, level[j + k]);
        }
        set_count(p, static_cast<int>(n - 1));
        up.push_back(pages_);
        up_firsts.push_back(std::move(firsts[j]));
        s = put_page(page);
        j += n;
      }
      level = std::move(up);
      firsts = std::move(up_firsts);
    }
    if (s.ok()) s = flush();
    if (!s.ok()) return s;
    std::string head(kPage, '\0');
    char* h = head.data();
    std::memcpy(h + N::kMagicOffset, N::kMagic, sizeof N::kMagic);
    put_le(h + N::kVersionOffset, N::kVersion, 4);
    put_le(h + N::kPageSizeOffset, kPage, 4);
    put_le(h + N::kChangeCounterOffset, std::uint64_t{1}, 8);
    h[N::kDirtyOffset] = 0;
    h[N::kKeyTypeOffset] = b_.key_.type();
    h[N::kUniqueOffset] = b_.unique_ ? 1 : 0;
    put_le(h + N::kKeyLengthOffset, b_.key_.length(), 2);
    put_le(h + N::kRootOffset, level[0], 4);
    put_le(h + N::kPageCountOffset, pages_, 4);
    put_le(h + N::kEntryCountOffset, count_, 8);
    put_le(h + N::kTableIdentityOffset, b_.tie_.identity, 8);
    put_le(h + N::kTableCountOffset, b_.tie_.count, 4);
    put_le(h + N::kTableStampOffset, b_.tie_.stamp, 4);
    const std::string& text = b_.key_.text();
    const std::size_t tl = std::min(text.size(), N::kMaxKeyText);
    put_le(h + N::kKeyTextLengthOffset, tl, 2);
    std::memcpy(h + N::kKeyTextOffset, text.data(), tl);
    auto w = file_->write_at(0, head.data(), head.size());
    if (!w.ok()) return Status::from_errno(w.error, tmp_, "cannot write the index file");
    file_.reset();
    auto r = b_.fs_.rename(tmp_, b_.path_);
    if (!r.ok()) {
      (void)b_.fs_.remove(tmp_);
      return Status::from_errno(r.error, b_.path_, "cannot replace the index file");
    }
    done_ = true;
    return {};
  }

 private:
  // Ends the leaf being filled (linked to the next one when `more`) and
  // starts another.
  Status close_leaf(bool more) {
    if (!leaf_.empty()) {
      set_count(leaf_.data(), static_cast<int>(leaf_n_));
      if (more) set_link(leaf_.data(), N::kNextOffset, pages_ + 1);
      leaves_.push_back(pages_);
      Status s = put_page(leaf_);
      if (!s.ok()) return s;
    } else if (!more) {
      // An empty index is one empty leaf.
      firsts_.emplace_back();
      leaves_.push_back(pages_);
      std::string page(kPage, '\0');
      page[N::kPageTypeOffset] = static_cast<char>(N::kLeaf);
      return put_page(page);
    }
    if (!more) return {};
    const std::uint32_t prev = leaves_.empty() ? 0 : leaves_.back();
    leaf_.assign(kPage, '\0');
    leaf_[N::kPageTypeOffset] = static_cast<char>(N::kLeaf);
    set_link(leaf_.data(), N::kPrevOffset, prev);
    leaf_n_ = 0;
    return {};
  }
  Status put_page(const std::string& page) {
    out_ += page;
    ++pages_;
    return out_.size() >= kFlushBytes ? flush() : Status();
  }
  Status flush() {
    auto w = file_->write_at(written_, out_.data(), out_.size());
    if (!w.ok()) return Status::from_errno(w.error, tmp_, "cannot write the index file");
    written_ += out_.size();
    out_.clear();
    return {};
  }

  static constexpr std::size_t kFlushBytes = 1 << 20;
  const IndexBuild& b_;
  std::string tmp_;
  std::size_t esize_, leaf_cap_, inner_cap_;
  std::unique_ptr<os::RandomAccessFile> file_;
  bool done_ = false;
  std::string out_;  // pages not yet written, from page `written_ / kPage`
  std::uint64_t written_ = 0;
  std::uint32_t pages_ = 1;
  std::string leaf_;
  std::size_t leaf_n_ = 0;
  std::vector<std::uint32_t> leaves_;
  std::vector<std::string> firsts_;  // first entry of each leaf
  std::uint64_t count_ = 0;
  std::string last_;
};

namespace {
constexpr std::size_t kMergeBytes = 16 << 20;  // read buffers of all runs together
}  // namespace

IndexBuild::IndexBuild(os::FileSystem& fs, std::string path, const KeyExpr& key, bool unique,
                       TableTie tie, std::size_t run_bytes)
    : fs_(fs),
      path_(std::move(path)),
      key_(key),
      unique_(unique),
      tie_(tie),
      entry_size_(static_cast<std::size_t>(key.length()) + N::kRecnoSize),
      run_bytes_(run_bytes) {}

IndexBuild::~IndexBuild() {
  if (work_) {
    work_.reset();
    (void)fs_.remove(work_name_);
  }
}

Status IndexBuild::add(std::string_view key, std::uint32_t recno) {
  if (key.size() + N::kRecnoSize != entry_size_)
    return Status(Code::invalid_argument, path_, "key of the wrong length");
  run_.append(key);
  for (int i = 3; i >= 0; --i) run_.push_back(static_cast<char>((recno >> (8 * i)) & 0xFF));
  if (run_.size() + entry_size_ > run_bytes_) return spill();
  return {};
}

void IndexBuild::sort_run() {
  const std::size_t n = run_.size() / entry_size_;
  order_.resize(n);
  for (std::size_t i = 0; i < n; ++i) order_[i] = static_cast<std::uint32_t>(i);
  const char* base = run_.data();
  const std::size_t es = entry_size_;
  std::sort(order_.begin(), order_.end(), [base, es](std::uint32_t a, std::uint32_t b) {
    return std::memcmp(base + a * es, base + b * es, es) < 0;
  });
}

Status IndexBuild::spill() {
  if (!work_) {
    auto f = create_work_file(fs_, path_, ".srt", work_name_);
    if (!f.ok()) return f.status();
    work_ = f.take();
  }
  const std::string& work = work_name_;
  sort_run();
  std::string sorted;
  sorted.reserve(run_.size());
  for (std::uint32_t i : order_) sorted.append(run_, i * entry_size_, entry_size_);
  auto w = work_->write_at(work_size_, sorted.data(), sorted.size());
  if (!w.ok()) return Status::from_errno(w.error, work, "cannot write the sort work file");
  runs_.emplace_back(work_size_, order_.size());
  work_size_ += sorted.size();
  run_.clear();
  order_.clear();
  return {};
}

Status IndexBuild::finish() {
  Writer out(*this);
  Status s = out.start();
  if (!s.ok()) return s;
  if (runs_.empty()) {
    sort_run();
    for (std::uint32_t i : order_) {
      s = out.add({run_.data() + i * entry_size_, entry_size_});
      if (!s.ok()) return s;
    }
    run_.clear();
    order_.clear();
    return out.finish();
  }
  if (!run_.empty()) {
    s = spill();
    if (!s.ok()) return s;
  }
  // Merge: each run read through a buffer of a share of kMergeBytes.
  struct Reader {
    std::uint64_t next, left;  // file offset and entries not yet read
    std::string buf;
    std::size_t pos = 0;
  };
  const std::size_t per_run =
      std::max<std::size_t>(1, kMergeBytes / runs_.size() / entry_size_) * entry_size_;
  std::vector<Reader> readers;
  for (auto [off, n] : runs_) readers.push_back({off, n, {}, 0});
  const std::string& work = work_name_;
  auto refill = [&](Reader& r) -> Status {
    r.pos = 0;
    r.buf.clear();
    if (r.left == 0) return {};
    const std::size_t bytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(per_run, r.left * entry_size_));
    r.buf.resize(bytes);
    auto rd = work_->read_at(r.next, r.buf.data(), bytes);
    if (!rd.ok()) return Status::from_errno(rd.error, work, "cannot read the sort work file");
    if (rd.value != bytes) return Status(Code::io_error, work, "sort work file cut short");
    r.next += bytes;
    r.left -= bytes / entry_size_;
    return {};
  };
  const std::size_t es = entry_size_;
  auto greater = [&](std::size_t a, std::size_t b) {
    return std::memcmp(readers[a].buf.data() + readers[a].pos,
                       readers[b].buf.data() + readers[b].pos, es) > 0;
  };
  std::vector<std::size_t> heap;
  for (std::size_t i = 0; i < readers.size(); ++i) {
    s = refill(readers[i]);
    if (!s.ok()) return s;
    if (!readers[i].buf.empty()) heap.push_back(i);
  }
  std::make_heap(heap.begin(), heap.end(), greater);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), greater);
    Reader& r = readers[heap.back()];
    s = out.add({r.buf.data() + r.pos, es});
    if (!s.ok()) return s;
    r.pos += es;
    if (r.pos == r.buf.size()) {
      s = refill(r);
      if (!s.ok()) return s;
    }
    if (r.buf.empty())
      heap.pop_back();
    else
      std::push_heap(heap.begin(), heap.end(), greater);
  }
  work_.reset();
  (void)fs_.remove(work_name_);
  return out.finish();
}

Status IndexFile::build(os::FileSystem& fs, const std::string& path, const KeyExpr& key,
                        bool unique, const std::vector<Entry>& entries, TableTie tie) {
  IndexBuild b(fs, path, key, unique, tie);
  for (const Entry& e : entries) {
    Status s = b.add(entry_key(e), entry_recno(e));
    if (!s.ok()) return s;
  }
  return b.finish();
}

void IndexFile::mark_to_rebuild() {
  cache_.clear();
  // Taken like a writer, so no reader sees the mark before an update ends.
  if (!update_lock_.take(*file_, os::LockKind::exclusive).ok()) return;
  char flag = 0;
  auto r = file_->read_at(N::kDirtyOffset, &flag, 1);
  // A file already replaced keeps that mark: its holders open the new one.
  if (r.ok() && r.value == 1 && flag == 0)
    (void)write_held(*file_, nullptr, kSound, Target::held, N::kDirtyOffset, &N::kHalfUpdated, 1,
                     under_update_lock);
  update_lock_.release();
}

Result<std::unique_ptr<IndexFile>> IndexFile::heal(os::FileSystem& fs, const std::string& path,
                                                   DbfFile& table, std::string_view key_text,
                                                   bool unique, bool shared, const Builder& build) {
  // Each round takes the file under the name or builds the missing one;
  // another round follows only when another process replaced it meanwhile.
  for (int round = 0; round < 16; ++round) {
    auto f = fs.open(path, os::OpenMode::existing);
    if (!f.ok()) {
      if (f.error != ENOENT || key_text.empty())
        return Status::from_errno(f.error, path, "cannot open the index file");
      auto key = KeyExpr::compile(key_text, table.fields());
      if (!key.ok()) return Status(Code::invalid_argument, path, key.status().text());
      Status s = table.lock_index_build();
      if (!s.ok()) return s;
      // Another workstation may have built it while this one waited.
      if (fs.resolve(path).empty()) s = build(key.value(), unique);
      (void)table.unlock_index_build();
      if (!s.ok()) return s;
      continue;
    }
    std::unique_ptr<IndexFile> ix(new IndexFile());
    ix->file_ = std::move(f.value);
    ix->path_ = path;
    ix->shared_ = shared;
    ix->table_ = shared ? &table : nullptr;
    // Every writer of this file waits while it is checked and rebuilt;
    // readers and writers of the table's other indexes go on.
    auto lk = ix->update_lock_.take(*ix->file_, os::LockKind::exclusive);
    if (!lk.ok()) return Status::from_errno(lk.error, path, "cannot lock the index file");
    char h[kPage] = {};
    auto r = ix->file_->read_at(0, h, sizeof h);
    if (!r.ok()) return Status::from_errno(r.error, path, "cannot read the index header");
    const bool ours = r.value >= N::kKeyTextOffset &&
                      std::memcmp(h + N::kMagicOffset, N::kMagic, sizeof N::kMagic) == 0;
    // Marked replaced: a rebuild renamed its new file over the name while
    // this one waited, so the name is opened again. One still under the
    // name was put back there (a copy read before the mark, restored): it
    // is stale like any other and rebuilt.
    if (ours && h[N::kDirtyOffset] == N::kReplaced) {
      const auto st = ix->file_->state();
      if (!st.ok()) return Status::from_errno(st.error, path, "cannot look at the index file");
      if (!st.value.under_name) continue;
    }
    std::string text(key_text);
    bool uniq = unique;
    if (ours) {
      uniq = h[N::kUniqueOffset] != 0;
      if (text.empty())
        text.assign(h + N::kKeyTextOffset,
                    std::min<std::size_t>(get_le(h + N::kKeyTextLengthOffset, 2),
                                          std::min(N::kMaxKeyText, r.value - N::kKeyTextOffset)));
    }
    Status s = ix->load_header(true, &table.fields(), text, &table);
    if (s.ok()) {
      ix->update_lock_.release();
      return ix;
    }
    if (s.code() != Code::index_stale) return s;
    auto key = KeyExpr::compile(text, table.fields());
    if (!key.ok()) return s;  // nothing to rebuild it from
    s = build(key.value(), uniq);
    if (!s.ok()) return s;
    // Holders of the old file find it replaced at their next operation.
    if (ours)
      (void)write_held(*ix->file_, nullptr, kSound, Target::held, N::kDirtyOffset, &N::kReplaced, 1,
                       under_update_lock);
  }
  return Status(Code::index_stale, path, "index replaced again and again while opening it");
}

Result<std::unique_ptr<IndexFile>> IndexFile::open(os::FileSystem& fs, const std::string& path,
                                                   const Structure& fields,
                                                   std::string_view expected_key, bool shared,
                                                   DbfFile* table) {
  auto f = fs.open(path, os::OpenMode::existing);
  if (!f.ok()) return Status::from_errno(f.error, path, "cannot open the index file");
  std::unique_ptr<IndexFile> ix(new IndexFile());
  ix->file_ = std::move(f.value);
  ix->path_ = path;
  ix->shared_ = shared;
  if (shared) ix->table_ = table;
  if (shared) {
    // Under the read lock no writer is active: a raised dirty flag was left
    // by a process that died in the middle of an update.
    auto lk = ix->update_lock_.take(*ix->file_, os::LockKind::shared);
    if (!lk.ok()) return Status::from_errno(lk.error, path, "cannot lock the index file");
  }
  Status s = ix->load_header(true, &fields, expected_key, table);
  ix->update_lock_.release();
  if (!s.ok()) return s;
  return ix;
}

Status IndexFile::load_header(bool full, const Structure* fields, std::string_view expected_key,
                              DbfFile* table) {
  char h[kPage];
  const std::size_t want = full ? kPage : N::kTreeHeaderEnd;
  // What updates rewrite comes through the view of the header page where
  // there is one: every write of every process shows there, as to a read.
  std::size_t got = 0;
  if (!full && header_view()) {
    if (guarded_copy(h, header_view_->data(), want))
      got = want;
    else
      lost_header_view();
  }
  if (got == 0) {
    auto r = file_->read_at(0, h, want);
    if (!r.ok()) return Status::from_errno(r.error, path_, "cannot read the index header");
    got = r.value;
  }
  auto stale = [&](const std::string& why) { return Status(Code::index_stale, path_, why); };
  if (got < N::kTreeHeaderEnd) return stale("not an index file of this program");
  if (full) {
    if (std::memcmp(h + N::kMagicOffset, N::kMagic, sizeof N::kMagic) != 0 ||
        get_le(h + N::kVersionOffset, 4) != N::kVersion ||
        get_le(h + N::kPageSizeOffset, 4) != kPage)
      return stale("not an index file of this program");
    const auto tl = static_cast<std::size_t>(get_le(h + N::kKeyTextLengthOffset, 2));
    const std::string_view text(h + N::kKeyTextOffset, std::min(tl, N::kMaxKeyText));
    if (tl > N::kMaxKeyText || (!expected_key.empty() && !same_key_text(text, expected_key)))
      return stale("index made for another key");
    // The key is compiled again from the text: a file never brings more
    // than the whitelisted expressions.
    auto key = KeyExpr::compile(expected_key.empty() ? text : expected_key, *fields);
    if (!key.ok()) return stale("index key does not fit the table: " + key.status().text());
    key_ = key.take();
    entry_size_ = static_cast<std::size_t>(key_.length()) + N::kRecnoSize;
    if (h[N::kKeyTypeOffset] != key_.type() ||
        static_cast<int>(get_le(h + N::kKeyLengthOffset, 2)) != key_.length())
      return stale("index made for another key");
    unique_ = h[N::kUniqueOffset] != 0;
  }
  if (h[N::kDirtyOffset] == N::kReplaced) return stale("index replaced by a rebuilt one");
  if (h[N::kDirtyOffset] != 0) return stale("index left half-updated");
  tie_.identity = get_le(h + N::kTableIdentityOffset, 8);
  tie_.count = static_cast<std::uint32_t>(get_le(h + N::kTableCountOffset, 4));
  tie_.stamp = static_cast<std::uint32_t>(get_le(h + N::kTableStampOffset, 4));
  if (table != nullptr) {
    // Read under the update lock: an indexed append changes the table's
    // count and the index's together while it holds that lock.
    Status s = table->refresh_count();
    if (s.ok() && full) s = table->refresh_identity();
    if (!s.ok()) return s;
    s = check_tie(*table, full);
    if (!s.ok()) return s;
  }
  const std::uint64_t counter = get_le(h + N::kChangeCounterOffset, 8);
  if (full || counter != counter_) {
    cache_.clear();
    counter_ = counter;
    root_ = static_cast<std::uint32_t>(get_le(h + N::kRootOffset, 4));
    page_count_ = static_cast<std::uint32_t>(get_le(h + N::kPageCountOffset, 4));
    entry_count_ = get_le(h + N::kEntryCountOffset, 8);
    auto size = file_->size();
    if (!size.ok()) return Status::from_errno(size.error, path_, "cannot read the index file");
    if (root_ == 0 || root_ >= page_count_ || std::uint64_t{page_count_} * kPage > size.value)
      return stale("index file cut short or damaged");
  }
  return {};
}

Status IndexFile::check_tie(const DbfFile& table, bool with_identity) const {
  auto stale = [&](const std::string& why) { return Status(Code::index_stale, path_, why); };
  if (with_identity && tie_.identity != table.identity()) return stale("index of another table");
  if (tie_.count != table.record_count())
    return stale("index of another state of the table (" + std::to_string(tie_.count) +
                 " records, the table has " + std::to_string(table.record_count()) + ")");
  if (tie_.stamp != table.unindexed_stamp())
    return stale("the table was written without this index");
  return {};
}

const char* IndexFile::page(std::uint32_t n) {
  if (n == 0 || n >= page_count_)
    throw Damaged{"page number " + std::to_string(n) + " out of range"};
  auto it = cache_.find(n);
  if (it != cache_.end()) return it->second.data();
  if (shared_ && !update_lock_.held()) throw NeedLock{};
  std::string buf(kPage, '\0');
  auto r = file_->read_at(std::uint64_t{n} * kPage, buf.data(), kPage);
  if (!r.ok()) throw IoFail{r.error};
  if (r.value != kPage) throw Damaged{"page " + std::to_string(n) + " cut short"};
  const auto type = static_cast<std::uint8_t>(buf[N::kPageTypeOffset]);
  const int count = page_count_of(buf.data());
  if ((type != N::kLeaf && type != N::kInner) ||
      count > (type == N::kLeaf ? leaf_capacity() : inner_capacity()))
    throw Damaged{"page " + std::to_string(n) + " damaged"};
  return cache_.emplace(n, std::move(buf)).first->second.data();
}

char* IndexFile::page_for_write(std::uint32_t n) {
  page(n);
  if (std::find(written_.begin(), written_.end(), n) == written_.end()) written_.push_back(n);
  return cache_[n].data();
}

std::uint32_t IndexFile::new_page(std::uint8_t type) {
  const std::uint32_t n = page_count_++;
  std::string buf(kPage, '\0');
  buf[N::kPageTypeOffset] = static_cast<char>(type);
  cache_[n] = std::move(buf);
  written_.push_back(n);
  return n;
}

bool IndexFile::header_view() {
  if (!header_view_ && !view_refused_ && page_count_ > 0) {
    // Writable where it can be: every update stores its dirty flag and its
    // header there, two calls fewer each.
    header_view_ = file_->map_writable_view(kPage);
    if (!header_view_) header_view_ = file_->map_view(kPage);
    view_refused_ = !header_view_;
  }
  return header_view_ != nullptr;
}

Status IndexFile::held_status(const HeldWrite& w) const {
  if (w.error != 0) return Status::from_errno(w.error, path_, "cannot write the index file");
  // Rebuilt by whoever meets it next.
  if (w.cut) return Status(Code::index_stale, path_, "index file cut short while written");
  return {};
}

Status IndexFile::write_header(std::size_t offset, const char* bytes, std::size_t n) {
  const HeldWrite w = write_held(*file_, header_view() ? header_view_.get() : nullptr, kSound,
                                 Target::held, offset, bytes, n, under_update_lock);
  if (w.view_lost) lost_header_view();
  return held_status(w);
}

void IndexFile::lost_header_view() {
  // Cut short under the view: from now on read, which says so.
  if (!header_view_) return;
  header_view_.reset();
  view_refused_ = true;
}

Status IndexFile::read_volatile(char* v) {
  // Every read operation looks at these bytes first, so they are read
  // through a view of the header page when the file system gives one: a
  // write by any process shows there at once, as it does to read_at.
  if (header_view()) {
    if (guarded_copy(v, header_view_->data() + N::kVolatileOffset, N::kVolatileSize)) return {};
    lost_header_view();
  }
  auto r = file_->read_at(N::kVolatileOffset, v, N::kVolatileSize);
  if (!r.ok()) return Status::from_errno(r.error, path_, "cannot read the index header");
  if (r.value != N::kVolatileSize) return Status(Code::index_stale, path_, "index file cut short");
  return {};
}

template <class F>
Status IndexFile::read_op(F&& op) {
  // Inside our own update the pages are ours and the lock is held.
  const bool check = shared_ && !in_update_;
  bool locked = false;
  auto done = [&](Status why) -> Status {
    if (locked) update_lock_.release();
    return why;
  };
  try {
    // Made at every read, a step of a walk too: through the views of the
    // table and of the header page it costs no call, without them two reads.
    if (check) {
      // The table first: an indexed append raises the index's dirty flag
      // before the table's count moves, so a count read before a clean,
      // unchanged index header is one the index has taken in, or one moved
      // without it.
      if (table_ != nullptr) {
        Status t = table_->refresh_count();
        if (!t.ok()) return t;
      }
      // Another process's update shows as a new counter: our pages are stale.
      char v[N::kVolatileSize];
      Status r = read_volatile(v);
      if (!r.ok()) return r;
      // A raised dirty flag, or a table that moved, sends the read through
      // the lock too: under it the flag either went down or was left by a
      // writer that is gone, and a table that moved was written without us.
      if (get_le(v, 8) == counter_ && v[N::kDirtyOffset - N::kVolatileOffset] == 0 &&
          (table_ == nullptr || check_tie(*table_, false).ok())) {
        try {
          op();
          return {};
        } catch (const NeedLock&) {
        }
      }
      auto lk = update_lock_.take(*file_, os::LockKind::shared);
      if (!lk.ok()) return Status::from_errno(lk.error, path_, "cannot lock the index file");
      locked = true;
      Status s = load_header(false, nullptr, {}, table_);
      if (!s.ok()) return done(s);
    }
    op();
  } catch (const Damaged& d) {
    cache_.clear();
    return done(Status(Code::corruption, path_, "index damaged: " + d.why));
  } catch (const IoFail& e) {
    cache_.clear();
    return done(Status::from_errno(e.error, path_, "cannot read the index file"));
  }
  return done(Status());
}

Status IndexFile::lock_update() {
  if (!shared_ || update_lock_.held()) return {};
  auto lk = update_lock_.take(*file_, os::LockKind::exclusive);
  if (!lk.ok()) return Status::from_errno(lk.error, path_, "cannot lock the index file");
  // An append or a key change made without this index since its tie was
  // written: never overwrite that evidence, the index is rebuilt. The
  // table's count is read again here, under the lock: a count kept from a
  // moment ago misses an append another process made with this index
  // since, and would take the index it updated for stale.
  Status s = load_header(false, nullptr, {}, table_);
  if (!s.ok()) update_lock_.release();
  return s;
}

Status IndexFile::begin_write() {
  written_.clear();
  Status s = lock_update();
  if (!s.ok()) return s;
  // Pages the file holds now: our own last update wrote them all, or the
  // header just read was checked against the file's size.
  held_pages_ = page_count_;
  Status w = write_header(N::kDirtyOffset, &N::kHalfUpdated, 1);
  if (!w.ok()) update_lock_.release();
  return w;
}

Status IndexFile::write_page(std::uint32_t n) {
  const std::uint64_t at = std::uint64_t{n} * kPage;
  // New pages past the end are written with a call, which makes the file
  // longer: in order, each after the page below it (a sound byte).
  if (n >= held_pages_)
    return held_status(write_held(*file_, nullptr, kSound, Target::past_end, at, cache_[n].data(),
                                  kPage, under_update_lock));
  // A page the file held when the update began is stored through a
  // writable mapping where there is one.
  if (!pages_view_refused_ && (!pages_view_ || at + kPage > pages_view_->size())) {
    pages_view_.reset();
    pages_view_ =
        file_->map_writable_view((std::uint64_t{held_pages_} + held_pages_ / 4 + 256) * kPage);
    pages_view_refused_ = !pages_view_ || pages_view_->writable() == nullptr;
    if (pages_view_refused_) pages_view_.reset();
  }
  const HeldWrite w = write_held(*file_, pages_view_.get(), kSound, Target::held, at,
                                 cache_[n].data(), kPage, under_update_lock);
  if (w.view_lost) {
    pages_view_.reset();
    pages_view_refused_ = true;
  }
  return held_status(w);
}

Status IndexFile::end_write() {
  Status result;
  // New pages in order: each is written after the page below it.
  std::sort(written_.begin(), written_.end());
  for (std::uint32_t n : written_) {
    result = write_page(n);
    if (!result.ok()) break;
  }
  written_.clear();
  if (result.ok()) {
    // The header from the counter to the tie, laid out at its file offsets.
    char h[N::kTreeHeaderEnd] = {};
    put_le(h + N::kChangeCounterOffset, counter_ + 1, 8);
    h[N::kDirtyOffset] = 0;
    h[N::kKeyTypeOffset] = key_.type();
    h[N::kUniqueOffset] = unique_ ? 1 : 0;
    put_le(h + N::kKeyLengthOffset, key_.length(), 2);
    put_le(h + N::kRootOffset, root_, 4);
    put_le(h + N::kPageCountOffset, page_count_, 4);
    put_le(h + N::kEntryCountOffset, entry_count_, 8);
    put_le(h + N::kTableIdentityOffset, tie_.identity, 8);
    put_le(h + N::kTableCountOffset, tie_.count, 4);
    put_le(h + N::kTableStampOffset, tie_.stamp, 4);
    result = write_header(N::kChangeCounterOffset, h + N::kChangeCounterOffset,
                          N::kTreeHeaderEnd - N::kChangeCounterOffset);
    if (result.ok()) ++counter_;
  }
  if (result.ok()) {
    // Looked at after the last store: the file still holds every page.
    const Reach r = reaches(*file_, nullptr, kSound, std::uint64_t{page_count_} * kPage);
    if (r.error != 0)
      result = Status::from_errno(r.error, path_, "cannot read the index file");
    else if (!r.reached)
      result = Status(Code::index_stale, path_, "index file cut short while written");
  }
  // A failed update leaves the dirty flag raised: the index will be rebuilt.
  if (!result.ok()) cache_.clear();
  update_lock_.release();
  return result;
}

IndexFile::Pos IndexFile::seek(std::string_view target) {
  std::uint32_t n = root_;
  for (int depth = 0;; ++depth) {
    if (depth > 40) throw Damaged{"tree too deep"};
    const char* p = page(n);
    const int count = page_count_of(p);
    if (p[N::kPageTypeOffset] == static_cast<char>(N::kLeaf)) {
      int lo = 0, hi = count;
      while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (compare({p + N::kPageHeader + static_cast<std::size_t>(mid) * entry_size_, entry_size_},
                    target) < 0)
          lo = mid + 1;
        else
          hi = mid;
      }
      return {n, lo};
    }
    // Child j holds entries from separator j-1 up to separator j.
    int lo = 0, hi = count;
    const std::size_t stride = entry_size_ + N::kChildSize;
    const char* seps = p + N::kPageHeader + N::kChildSize;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (compare({seps + static_cast<std::size_t>(mid) * stride, entry_size_}, target) <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    n = lo == 0 ? link(p, N::kPageHeader)
                : link(seps + static_cast<std::size_t>(lo - 1) * stride, entry_size_);
  }
}

std::optional<Entry> IndexFile::forward(Pos pos, Pos* found) {
  for (int guard = 0;; ++guard) {
    const char* p = page(pos.page);
    if (pos.idx < page_count_of(p)) {
      if (found != nullptr) *found = pos;
      return Entry(p + N::kPageHeader + static_cast<std::size_t>(pos.idx) * entry_size_,
                   entry_size_);
    }
    pos.page = link(p, N::kNextOffset);
    pos.idx = 0;
    if (pos.page == 0) return std::nullopt;
    if (static_cast<std::uint32_t>(guard) > page_count_) throw Damaged{"leaf chain loops"};
  }
}

std::optional<Entry> IndexFile::step_back(Pos pos) {
  --pos.idx;
  for (int guard = 0;; ++guard) {
    const char* p = page(pos.page);
    if (pos.idx >= 0 && pos.idx < page_count_of(p))
      return Entry(p + N::kPageHeader + static_cast<std::size_t>(pos.idx) * entry_size_,
                   entry_size_);
    pos.page = link(p, N::kPrevOffset);
    if (pos.page == 0) return std::nullopt;
    pos.idx = page_count_of(page(pos.page)) - 1;
    if (static_cast<std::uint32_t>(guard) > page_count_) throw Damaged{"leaf chain loops"};
  }
}

Result<std::optional<Entry>> IndexFile::lower_bound(std::string_view target) {
  std::optional<Entry> out;
  Status s = read_op([&] {
    out = forward(seek(target));
    if (out && compare(*out, target) < 0) throw Damaged{"entries out of order"};
  });
  if (!s.ok()) return s;
  return out;
}

Result<std::optional<Entry>> IndexFile::next(const Entry& after) {
  // Entries all have one length, so "after" plus a zero byte sits between
  // "after" and the entry that follows it.
  std::string target = after;
  target.push_back('\0');
  std::optional<Entry> out;
  Status s = read_op([&] {
    // A walk's next step starts where the last answer was found, when that
    // page still holds it there.
    Pos pos;
    const char* p =
        cursor_.page != 0 && cache_.count(cursor_.page) != 0 ? page(cursor_.page) : nullptr;
    if (p != nullptr && p[N::kPageTypeOffset] == static_cast<char>(N::kLeaf) &&
        cursor_.idx < page_count_of(p) &&
        std::memcmp(p + N::kPageHeader + static_cast<std::size_t>(cursor_.idx) * entry_size_,
                    after.data(), entry_size_) == 0)
      pos = {cursor_.page, cursor_.idx + 1};
    else
      pos = seek(target);
    out = forward(pos, &cursor_);
    if (out && compare(*out, target) < 0) throw Damaged{"entries out of order"};
  });
  if (!s.ok()) return s;
  return out;
}

Result<std::optional<Entry>> IndexFile::prev(const Entry& before) {
  std::optional<Entry> out;
  Status s = read_op([&] {
    out = step_back(seek(before));
    if (out && compare(*out, before) >= 0) throw Damaged{"entries out of order"};
  });
  if (!s.ok()) return s;
  return out;
}

Result<std::optional<Entry>> IndexFile::first() {
  return lower_bound(std::string_view());
}

Result<std::optional<Entry>> IndexFile::last() {
  std::optional<Entry> out;
  Status s = read_op([&] {
    // Above every entry (memcmp order, and longer than any): the place after
    // the last one.
    out = step_back(seek(std::string(entry_size_ + 1, '\xFF')));
  });
  if (!s.ok()) return s;
  return out;
}

Status IndexFile::walk(const std::function<void(std::string_view)>& visit) {
  return read_op([&] {
    Pos pos = seek(std::string_view());
    std::string last;
    std::uint64_t seen = 0;
    for (std::uint64_t guard = 0;; ++guard) {
      const char* p = page(pos.page);
      const int count = page_count_of(p);
      for (int i = 0; i < count; ++i) {
        const std::string_view e(p + N::kPageHeader + static_cast<std::size_t>(i) * entry_size_,
                                 entry_size_);
        if ((seen > 0 && compare(e, last) <= 0) || ++seen > entry_count_)
          throw Damaged{"entries out of order or more than counted"};
        last.assign(e);
        visit(e);
      }
      pos.page = link(p, N::kNextOffset);
      if (pos.page == 0) return;
      if (guard > page_count_) throw Damaged{"leaf chain loops"};
    }
  });
}

void IndexFile::insert_entry(const Entry& e) {
  // Path of (inner page, child index) from the root down.
  std::vector<std::pair<std::uint32_t, int>> path;
  std::uint32_t n = root_;
  const std::size_t stride = entry_size_ + N::kChildSize;
  for (int depth = 0;; ++depth) {
    if (depth > 40) throw Damaged{"tree too deep"};
    const char* p = page(n);
    if (p[N::kPageTypeOffset] == static_cast<char>(N::kLeaf)) break;
    const int count = page_count_of(p);
    const char* seps = p + N::kPageHeader + N::kChildSize;
    int lo = 0, hi = count;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (compare({seps + static_cast<std::size_t>(mid) * stride, entry_size_}, e) <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    path.emplace_back(n, lo);
    n = lo == 0 ? link(p, N::kPageHeader)
                : link(seps + static_cast<std::size_t>(lo - 1) * stride, entry_size_);
  }
  char* leaf = page_for_write(n);
  int count = page_count_of(leaf);
  int idx = 0;
  {
    int lo = 0, hi = count;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (compare(
              {leaf + N::kPageHeader + static_cast<std::size_t>(mid) * entry_size_, entry_size_},
              e) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    idx = lo;
  }
  if (idx < count &&
      compare({leaf + N::kPageHeader + static_cast<std::size_t>(idx) * entry_size_, entry_size_},
              e) == 0)
    return;  // already there
  ++entry_count_;
  if (count < leaf_capacity()) {
    char* at = leaf + N::kPageHeader + static_cast<std::size_t>(idx) * entry_size_;
    std::memmove(at + entry_size_, at, static_cast<std::size_t>(count - idx) * entry_size_);
    std::memcpy(at, e.data(), entry_size_);
    set_count(leaf, count + 1);
    return;
  }
  // Split the full leaf in two halves.
  std::string all(leaf + N::kPageHeader, static_cast<std::size_t>(count) * entry_size_);
  all.insert(static_cast<std::size_t>(idx) * entry_size_, e);
  const int total = count + 1;
  const int left_n = total / 2;
  const std::uint32_t right_no = new_page(N::kLeaf);
  leaf = page_for_write(n);  // the cache may have rehashed
  char* right = page_for_write(right_no);
  std::memcpy(leaf + N::kPageHeader, all.data(), static_cast<std::size_t>(left_n) * entry_size_);
  set_count(leaf, left_n);
  std::memcpy(right + N::kPageHeader, all.data() + static_cast<std::size_t>(left_n) * entry_size_,
              static_cast<std::size_t>(total - left_n) * entry_size_);
  set_count(right, total - left_n);
  const std::uint32_t old_next = link(leaf, N::kNextOffset);
  set_link(right, N::kPrevOffset, n);
  set_link(right, N::kNextOffset, old_next);
  set_link(leaf, N::kNextOffset, right_no);
  if (old_next != 0) set_link(page_for_write(old_next), N::kPrevOffset, right_no);
  std::string sep = all.substr(static_cast<std::size_t>(left_n) * entry_size_, entry_size_);
  std::uint32_t new_child = right_no;

  // Push the separator up, splitting full inner pages on the way.
  while (!path.empty()) {
    auto [pn, ci] = path.back();
    path.pop_back();
    const char* p = page(pn);
    const int pc = page_count_of(p);
    Inner in;
    in.children.push_back(link(p, N::kPageHeader));
    for (int i = 0; i < pc; ++i) {
      const char* slot = p + N::kPageHeader + N::kChildSize + static_cast<std::size_t>(i) * stride;
      in.seps.emplace_back(slot, entry_size_);
      in.children.push_back(link(slot, entry_size_));
    }
    in.seps.insert(in.seps.begin() + ci, sep);
    in.children.insert(in.children.begin() + ci + 1, new_child);
    auto encode = [&](std::uint32_t no, std::size_t from_sep, std::size_t n_seps) {
      char* q = page_for_write(no);
      std::memset(q + N::kPageHeader, 0, kPage - N::kPageHeader);
      set_link(q, N::kPageHeader, in.children[from_sep]);
      for (std::size_t i = 0; i < n_seps; ++i) {
        char* slot = q + N::kPageHeader + N::kChildSize + i * stride;
        std::memcpy(slot, in.seps[from_sep + i].data(), entry_size_);
        set_link(slot, entry_size_, in.children[from_sep + i + 1]);
      }
      set_count(q, static_cast<int>(n_seps));
    };
    if (static_cast<int>(in.seps.size()) <= inner_capacity()) {
      encode(pn, 0, in.seps.size());
      return;
    }
    const std::size_t mid = in.seps.size() / 2;
    const std::uint32_t right_inner = new_page(N::kInner);
    encode(pn, 0, mid);
    encode(right_inner, mid + 1, in.seps.size() - mid - 1);
    sep = in.seps[mid];
    new_child = right_inner;
  }
  // The root split: a new root above the two halves.
  const std::uint32_t old_root = root_;
  const std::uint32_t r = new_page(N::kInner);
  char* q = page_for_write(r);
  set_link(q, N::kPageHeader, old_root);
  std::memcpy(q + N::kPageHeader + N::kChildSize, sep.data(), entry_size_);
  set_link(q + N::kPageHeader + N::kChildSize, entry_size_, new_child);
  set_count(q, 1);
  root_ = r;
}

bool IndexFile::erase_entry(const Entry& e) {
  Pos pos = seek(e);
  const char* p = page(pos.page);
  const int count = page_count_of(p);
  if (pos.idx >= count ||
      compare({p + N::kPageHeader + static_cast<std::size_t>(pos.idx) * entry_size_, entry_size_},
              e) != 0)
    return false;
  // Pages are not merged: a page left light or empty stays in the chain
  // until the next rebuild.
  char* w = page_for_write(pos.page);
  char* at = w + N::kPageHeader + static_cast<std::size_t>(pos.idx) * entry_size_;
  std::memmove(at, at + entry_size_, static_cast<std::size_t>(count - pos.idx - 1) * entry_size_);
  set_count(w, count - 1);
  --entry_count_;
  return true;
}

Status IndexFile::begin_update() {
  Status s = begin_write();
  if (s.ok()) in_update_ = true;
  return s;
}

Status IndexFile::end_update() {
  if (!in_update_) {
    // Locked and never marked (the writer's check refused): nothing to write.
    update_lock_.release();
    return {};
  }
  in_update_ = false;
  return end_write();
}

template <class F>
Status IndexFile::write_op(F&& op) {
  const bool own = !in_update_;
  if (own) {
    Status s = begin_write();
    if (!s.ok()) return s;
  }
  Status failure;
  try {
    op();
  } catch (const Damaged& d) {
    failure = Status(Code::corruption, path_, "index damaged: " + d.why);
  } catch (const IoFail& f) {
    failure = Status::from_errno(f.error, path_, "cannot read the index file");
  }
  if (!failure.ok()) {
    cache_.clear();
    written_.clear();
    in_update_ = false;
    update_lock_.release();
    return failure;
  }
  return own ? end_write() : Status();
}

Status IndexFile::insert(std::string_view key, std::uint32_t recno) {
  if (key.size() != static_cast<std::size_t>(key_.length()))
    return Status(Code::invalid_argument, path_, "key of the wrong length");
  return write_op([&] {
    bool skip = false;
    if (unique_) {
      // A unique order keeps the first record of each key only.
      Pos pos = seek(key);
      auto found = forward(pos);
      skip = found && entry_key(*found) == key;
    }
    if (!skip) insert_entry(make_entry(key, recno));
  });
}

Status IndexFile::erase(std::string_view key, std::uint32_t recno) {
  if (key.size() != static_cast<std::size_t>(key_.length()))
    return Status(Code::invalid_argument, path_, "key of the wrong length");
  return write_op([&] { erase_entry(make_entry(key, recno)); });
}

}  // namespace platform::dbf

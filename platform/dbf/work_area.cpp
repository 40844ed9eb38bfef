#include "platform/dbf/work_area.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/dbf/dbf_format.h"
#include "platform/dbf/little_endian.h"
#include "platform/dbf/lock_map.h"
#include "platform/dbf/workspace.h"

namespace platform::dbf {
namespace {

std::string stem_upper(const std::string& path) {
  std::string name =
      path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  const auto dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

Status no_table() {
  return Status(Code::no_table, "", "no table open in this work area");
}

constexpr std::uint32_t kBuildChunk = 4096;  // records read at once while building

}  // namespace

WorkArea::~WorkArea() {
  (void)close();
}

const Structure& WorkArea::structure() const {
  static const Structure kNone;
  return table_ ? table_->fields() : kNone;
}

Status WorkArea::open(const std::string& path, const std::string& alias, bool exclusive) {
  Status s = close();
  if (!s.ok()) return s;
  // A kept look-up area's shared open would refuse this process its own
  // exclusive one.
  if (exclusive) ws_.drop_lookup_areas();
  auto t = DbfFile::open(ws_.fs(), path, exclusive);
  if (!t.ok()) return t.status();
  table_ = t.take();
  alias_ = alias;
  filter_ = nullptr;
  filter_text_.clear();
  return go_top();
}

Status WorkArea::close() {
  if (!table_) return {};
  if (!kept_) ws_.drop_lookup_areas(table_->path());
  // Writes the pending change, or says it was dropped.
  Status s = unlock_all();
  orders_.clear();
  controlling_ = 0;
  table_.reset();
  alias_.clear();
  locks_.clear();
  file_locked_ = false;
  rec_.clear();
  orig_.clear();
  dirty_ = false;
  replaced_ = false;
  eof_ = bof_ = true;
  recno_ = 0;
  return s;
}

// --- Orders -------------------------------------------------------------

Status WorkArea::add_order(const std::string& file, std::string_view key_text, bool unique,
                           const ProgressFn& progress) {
  if (!table_) return no_table();
  Status s = flush();
  if (!s.ok()) return s;
  const std::string path = with_extension(file, kIndexExtension);
  auto ix = attach(path, key_text, unique, progress);
  if (!ix.ok()) return ix.status();
  Order o;
  o.file = path;
  o.key = ix.value()->key().text();
  o.unique = ix.value()->unique();
  o.index = ix.take();
  orders_.push_back(std::move(o));
  if (controlling_ == 0) controlling_ = 1;
  return {};
}

Result<std::unique_ptr<IndexFile>> WorkArea::attach(const std::string& path,
                                                    std::string_view key_text, bool unique,
                                                    const ProgressFn& progress) {
  auto ix = IndexFile::open(ws_.fs(), path, table_->fields(), key_text, !table_->exclusive(),
                            table_.get());
  // A stale file is rebuilt beside the other workstations, a missing one
  // built when its key is known.
  if (!ix.ok() && (ix.status().code() == Code::index_stale ||
                   (ix.status().code() == Code::not_found && !key_text.empty())))
    ix = heal_index(path, key_text, unique, progress);
  return ix;
}

void WorkArea::attach_again(Order& o) {
  build_failed_ = false;
  auto ix = attach(o.file, o.key, o.unique);
  if (ix.ok()) {
    o.index = ix.take();
    o.lost = {};
    o.fits = true;
    o.backoff = {};
    o.retry_at = {};
    return;
  }
  o.index.reset();
  o.lost = ix.status();
  if (build_failed_) {
    using std::chrono::milliseconds;
    o.backoff = std::clamp(o.backoff * 2, milliseconds(1000), milliseconds(60000));
    o.retry_at = std::chrono::steady_clock::now() + o.backoff;
  }
  // A key naming a field the table lacks stays so until the table is
  // replaced again; anything else (no descriptor left, a read that failed,
  // a full disk under a rebuild) may pass.
  o.fits = KeyExpr::compile(o.key, table_->fields()).ok();
}

bool WorkArea::unattached_order() const {
  return std::any_of(orders_.begin(), orders_.end(), [](const Order& o) { return !o.index; });
}

std::vector<std::size_t> WorkArea::lock_sequence() const {
  std::vector<std::size_t> seq(orders_.size());
  for (std::size_t i = 0; i < seq.size(); ++i) seq[i] = i;
  if (seq.size() > 1)
    std::sort(seq.begin(), seq.end(), [&](std::size_t a, std::size_t b) {
      const std::string na = stem_upper(orders_[a].file), nb = stem_upper(orders_[b].file);
      return na != nb ? na < nb : orders_[a].file < orders_[b].file;
    });
  return seq;
}

Status WorkArea::controlling_status() const {
  if (controlling_ == 0) return {};
  const Order& o = orders_[static_cast<std::size_t>(controlling_ - 1)];
  if (o.index) return {};
  return Status(o.lost.code() == Code::ok ? Code::index_stale : o.lost.code(), o.file,
                "order " + stem_upper(o.file) +
                    (o.fits ? " cannot be opened" : " does not fit the table now under the name") +
                    " and is not attached: " + o.lost.message());
}

void WorkArea::clear_orders() {
  (void)flush();
  orders_.clear();
  controlling_ = 0;
}

Status WorkArea::build_into(const std::string& path, const KeyExpr& key, bool unique,
                            const ProgressFn& progress) {
  return build_into(std::vector<BuildTarget>{{path, &key, unique}}, progress);
}

Status WorkArea::build_into(const std::vector<BuildTarget>& targets, const ProgressFn& progress) {
  table_->give_identity();
  // Marked as indexed before the tie is read (a table that may not be
  // written stays unmarked, as it keeps no identity; a rebuild marked it
  // before taking the index's lock), and the tie read before the records:
  // a change made without the index while they are read moves the table
  // past it.
  (void)table_->mark_indexed(false);
  Status s = table_->refresh_count();
  if (!s.ok()) return s;
  const std::uint32_t total = table_->record_count();
  // Each index sorts its own runs; the records are read once for all.
  std::vector<std::unique_ptr<IndexBuild>> builds;
  for (const BuildTarget& t : targets)
    builds.push_back(
        std::make_unique<IndexBuild>(ws_.fs(), t.path, *t.key, t.unique, TableTie::of(*table_)));
  if (progress) progress(0, total);
  std::string chunk;
  const std::size_t len = table_->record_length();
  std::string rec(len, ' ');
  for (std::uint64_t first = 1; first <= total; first += kBuildChunk) {
    const auto n =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kBuildChunk, total - first + 1));
    s = table_->read_records(static_cast<std::uint32_t>(first), n, chunk);
    if (!s.ok()) return s;
    for (std::uint32_t i = 0; i < n; ++i) {
      const auto recno = static_cast<std::uint32_t>(first + i);
      rec.assign(chunk, std::size_t{i} * len, len);
      for (std::size_t t = 0; t < builds.size(); ++t) {
        s = builds[t]->add(targets[t].key->key(*table_, rec), recno);
        if (!s.ok()) return s;
      }
      if (progress) progress(recno, total);
    }
  }
  for (auto& b : builds) {
    s = b->finish();
    if (!s.ok()) return s;
  }
  return {};
}

Status WorkArea::create_indexes(const std::vector<IndexRequest>& requests,
                                const ProgressFn& progress) {
  if (!table_) return no_table();
  Status s = flush();
  if (!s.ok()) return s;
  std::vector<KeyExpr> keys;
  for (const IndexRequest& request : requests) {
    auto key = KeyExpr::compile(request.key, table_->fields());
    if (!key.ok()) return Status(Code::invalid_argument, request.file, key.status().text());
    keys.push_back(key.take());
  }
  std::vector<BuildTarget> targets;
  for (std::size_t i = 0; i < requests.size(); ++i)
    targets.push_back(
        {with_extension(requests[i].file, kIndexExtension), &keys[i], requests[i].unique});
  orders_.clear();
  controlling_ = 0;
  s = build_into(targets, progress);
  if (!s.ok()) return s;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    s = add_order(targets[i].path, requests[i].key);
    if (!s.ok()) return s;
  }
  return go_top();
}

Status WorkArea::add_orders(const std::vector<IndexRequest>& requests, const ProgressFn& progress) {
  if (!table_) return no_table();
  Status s = flush();
  if (!s.ok()) return s;
  // The files missing now, with keys that fit the table: built together.
  std::vector<std::size_t> missing;
  std::vector<KeyExpr> keys;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].key.empty()) continue;
    if (!ws_.fs().resolve(with_extension(requests[i].file, kIndexExtension)).empty()) continue;
    auto key = KeyExpr::compile(requests[i].key, table_->fields());
    if (!key.ok()) continue;  // add_order below says why
    missing.push_back(i);
    keys.push_back(key.take());
  }
  if (missing.size() > 1) {
    // As a single missing file is built: the table marked indexed first,
    // then under the build byte, after looking once more whether another
    // workstation built them meanwhile.
    (void)table_->mark_indexed(true);
    s = table_->lock_index_build();
    if (!s.ok()) return s;
    std::vector<BuildTarget> targets;
    for (std::size_t m = 0; m < missing.size(); ++m) {
      const IndexRequest& request = requests[missing[m]];
      const std::string path = with_extension(request.file, kIndexExtension);
      if (ws_.fs().resolve(path).empty()) targets.push_back({path, &keys[m], request.unique});
    }
    if (!targets.empty()) s = build_into(targets, progress);
    (void)table_->unlock_index_build();
    if (!s.ok()) return s;
  }
  // Stale files are rebuilt one by one, each under its own update lock.
  for (const IndexRequest& request : requests) {
    s = add_order(request.file, request.key, request.unique, progress);
    if (!s.ok()) return s;
  }
  return {};
}

Status WorkArea::create_index(const std::string& file, std::string_view key_text, bool unique,
                              const ProgressFn& progress) {
  if (!table_) return no_table();
  Status s = flush();
  if (!s.ok()) return s;
  auto key = KeyExpr::compile(key_text, table_->fields());
  if (!key.ok()) return Status(Code::invalid_argument, file, key.status().text());
  const std::string path = with_extension(file, kIndexExtension);
  orders_.clear();
  controlling_ = 0;
  s = build_into(path, key.value(), unique, progress);
  if (!s.ok()) return s;
  s = add_order(path, key_text);
  if (!s.ok()) return s;
  return go_top();
}

Status WorkArea::rebuild_orders() {
  for (auto& o : orders_) {
    if (!o.index) continue;
    const KeyExpr key = o.index->key();
    const bool unique = o.index->unique();
    o.index.reset();
    Status s = build_into(o.file, key, unique, {});
    auto ix = s.ok() ? IndexFile::open(ws_.fs(), o.file, table_->fields(), key.text(),
                                       !table_->exclusive(), table_.get())
                     : Result<std::unique_ptr<IndexFile>>(s);
    if (!ix.ok()) {
      // Unattached, tried again at the next move; writes meanwhile move the
      // stamp for it.
      o.lost = ix.status();
      o.fits = true;
      return o.lost;
    }
    o.index = ix.take();
  }
  return {};
}

bool WorkArea::recoverable(const Status& s) const {
  if (s.code() != Code::index_stale && s.code() != Code::corruption) return false;
  for (const auto& o : orders_)
    if (o.index && o.index->path() == s.file()) return true;
  return false;
}

Result<std::unique_ptr<IndexFile>> WorkArea::heal_index(const std::string& path,
                                                        std::string_view key_text, bool unique,
                                                        const ProgressFn& progress) {
  // Here, not in the build: under the index's lock an appender holding the
  // append byte may be waiting for us. A key that does not fit the table
  // builds nothing, and leaves the table as it is.
  if (key_text.empty() || KeyExpr::compile(key_text, table_->fields()).ok())
    (void)table_->mark_indexed(true);
  return IndexFile::heal(
      ws_.fs(), path, *table_, key_text, unique, !table_->exclusive(),
      [&](const KeyExpr& key, bool u) {
        Status s = build_into(path, key, u, progress);
        if (!s.ok()) build_failed_ = true;
        return s;
      });
}

Status WorkArea::recover(const Status& failure, bool rebuild) {
  for (auto& o : orders_) {
    if (!o.index || o.index->path() != failure.file()) continue;
    const std::string key_text = o.index->key().text();
    const bool unique = o.index->unique();
    if (!rebuild) {
      // Another process may have rebuilt it already.
      auto ix = IndexFile::open(ws_.fs(), o.file, table_->fields(), key_text, !table_->exclusive(),
                                table_.get());
      if (ix.ok()) {
        o.index = ix.take();
        return {};
      }
    } else {
      // It answered wrong while it looked sound: no process may take it as
      // it is any more.
      o.index->mark_to_rebuild();
    }
    // Rebuilt beside the other workstations: only writers of this index
    // wait, record locks (ours and theirs) stay as they are.
    auto ix = heal_index(o.file, key_text, unique);
    // The entry may be the damage itself: the place comes from the record.
    entry_.reset();
    if (!ix.ok()) return ix.status();
    o.index = ix.take();
    return {};
  }
  return failure;
}

template <class F>
Status WorkArea::with_recovery(F&& op) {
  Status s = op();
  // First the file as it is now on disk, then, when that fails again, one
  // built here; each order may be found so in turn.
  std::string last;
  for (std::size_t tries = 0; tries <= 2 * orders_.size() && recoverable(s); ++tries) {
    const bool rebuild = s.file() == last;
    last = s.file();
    Status r = recover(s, rebuild);
    if (!r.ok()) return r;
    s = op();
  }
  return s;
}

Status WorkArea::set_order(int n) {
  if (n < 0 || n > order_count())
    return Status(Code::invalid_argument, table_ ? table_->path() : "",
                  "no order " + std::to_string(n));
  Status s = flush();
  if (!s.ok()) return s;
  controlling_ = n;
  entry_.reset();
  new_run();
  return {};
}

int WorkArea::order_number(std::string_view name) const {
  std::string want(name);
  for (char& c : want) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int i = 0; i < order_count(); ++i)
    if (order_name(i + 1) == want) return i + 1;
  return 0;
}

std::string WorkArea::order_key(int n) const {
  if (n == 0) n = controlling_;
  if (n < 1 || n > order_count()) return {};
  return orders_[static_cast<std::size_t>(n - 1)].key;
}

std::string WorkArea::order_name(int n) const {
  if (n == 0) n = controlling_;
  if (n < 1 || n > order_count()) return {};
  return stem_upper(orders_[static_cast<std::size_t>(n - 1)].file);
}

std::string WorkArea::order_file(int n) const {
  if (n == 0) n = controlling_;
  if (n < 1 || n > order_count()) return {};
  return orders_[static_cast<std::size_t>(n - 1)].file;
}

// --- Navigation ---------------------------------------------------------

void WorkArea::phantom() {
  // Others may have appended: the phantom sits after the last record now.
  (void)table_->refresh_count();
  recno_ = table_->record_count() + 1;
  rec_ = table_->blank_record();
  orig_ = rec_;
  eof_ = true;
  entry_.reset();
}

Status WorkArea::load(std::uint32_t recno) {
  if (recno > table_->record_count()) {
    Status s = table_->refresh_count();
    if (!s.ok()) return s;
  }
  if (recno < 1 || recno > table_->record_count()) {
    phantom();
    return {};
  }
  Status s = table_->read_record(recno, rec_);
  if (!s.ok()) {
    rec_ = orig_;  // a read cut short leaves what it got
    return s;
  }
  orig_ = rec_;
  recno_ = recno;
  eof_ = false;
  return {};
}

Result<bool> WorkArea::visible(std::uint32_t recno) {
  Status s = load(recno);
  if (!s.ok()) return s;
  if (eof_) return false;
  if (ws_.settings().hide_deleted && rec_[0] == dbf_format::kDeletedRecord) return false;
  if (filter_ && !filter_(*this)) return false;
  return true;
}

Entry WorkArea::current_entry() {
  // The entry the walk stands on; after a move by record number, the one
  // the record's key gives.
  if (entry_) return *entry_;
  const IndexFile& ix = *orders_[static_cast<std::size_t>(controlling_ - 1)].index;
  return make_entry(ix.key().key(*table_, orig_), recno_);
}

// Steps through the controlling index from entry e until a visible record
// that holds the entry's key. The index answers only entries past the one
// before, so the walk ends.
Status WorkArea::index_walk(std::optional<Entry> e, bool forward) {
  IndexFile& ix = *orders_[static_cast<std::size_t>(controlling_ - 1)].index;
  while (e) {
    auto v = visible(entry_recno(*e));
    if (!v.ok()) return v.status();
    // A record holding another key was changed by another workstation
    // after the index was read (a key moved, an appended record filled in):
    // it is met at its new place, not here. Asked of the files as they are
    // now; an entry that stays while its record keeps another key is
    // damage.
    for (int round = 0; v.value() && entry_key(*e) != ix.key().key(*table_, orig_); ++round) {
      if (round == 2)
        return Status(Code::corruption, ix.path(), "an entry holds another key than its record");
      auto now = ix.lower_bound(*e);
      if (!now.ok()) return now.status();
      if (now.value() != e) {
        v = false;
        break;
      }
      v = visible(entry_recno(*e));
      if (!v.ok()) return v.status();
    }
    if (v.value()) {
      entry_ = std::move(e);
      return {};
    }
    auto n = forward ? ix.next(*e) : ix.prev(*e);
    if (!n.ok()) return n.status();
    e = n.take();
  }
  phantom();
  return {};
}

Status WorkArea::first_visible_from(std::uint32_t recno, int step) {
  const std::uint32_t count = table_->record_count();
  for (std::int64_t r = recno; r >= 1 && r <= count; r += step) {
    auto v = visible(static_cast<std::uint32_t>(r));
    if (!v.ok()) return v.status();
    if (v.value()) {
      entry_.reset();
      return {};
    }
  }
  phantom();
  return {};
}

Status WorkArea::follow_name() {
  if (!replaced_) {
    // An order a passing failure left unattached is tried again; until it
    // is attached every write moves the stamp for it (write_current).
    const auto now = std::chrono::steady_clock::now();
    for (Order& o : orders_)
      if (!o.index && o.fits && now >= o.retry_at) attach_again(o);
    return {};
  }
  // The table now under the name, with the orders this area had, each in
  // its place; every lock of the old file goes with it. Nothing is
  // pending: the change the old file could not take was dropped when that
  // was found.
  auto t = DbfFile::open(ws_.fs(), table_->path(), table_->exclusive());
  Status s = t.status();
  if (s.ok()) {
    for (Order& o : orders_) o.index.reset();  // they point at the old file
    table_ = t.take();
    locks_.clear();
    file_locked_ = false;
    replaced_ = false;
    // Every order that fits the table is attached; one that does not stays
    // unattached in its place, and a move in it says why rather than
    // answering from another order.
    for (Order& o : orders_) attach_again(o);
  }
  entry_.reset();
  new_run();
  if (s.ok()) return s;
  // Nothing to stand on: at the end, so a walk that goes on ends, and the
  // next move tries again.
  eof_ = bof_ = true;
  found_ = false;
  recno_ = table_->record_count() + 1;
  rec_ = table_->blank_record();
  orig_ = rec_;
  return s;
}

Status WorkArea::go_top() {
  return go_end(true);
}

Status WorkArea::go_bottom() {
  return go_end(false);
}

Status WorkArea::go_end(bool top) {
  if (!table_) return no_table();
  new_run();
  Status s = flush();
  if (s.ok()) s = follow_name();
  if (s.ok()) s = controlling_status();
  if (s.ok()) s = table_->refresh_count();
  if (!s.ok()) return s;
  found_ = false;
  if (controlling_ == 0) {
    s = top ? first_visible_from(1, 1) : first_visible_from(table_->record_count(), -1);
  } else {
    s = with_recovery([&] {
      IndexFile& index = *orders_[static_cast<std::size_t>(controlling_ - 1)].index;
      auto e = top ? index.first() : index.last();
      return e.ok() ? index_walk(e.take(), top) : e.status();
    });
  }
  bof_ = eof_;
  return s;
}

Status WorkArea::go_to(std::uint32_t recno) {
  if (!table_) return no_table();
  new_run();
  Status s = flush();
  if (s.ok()) s = follow_name();
  if (!s.ok()) return s;
  if (recno > table_->record_count()) {
    s = table_->refresh_count();
    if (!s.ok()) return s;
  }
  bof_ = false;
  found_ = false;
  entry_.reset();
  return load(recno);
}

Status WorkArea::go_to(const Place& place) {
  if (!table_) return no_table();
  new_run();
  Status s = flush();
  if (s.ok()) s = follow_name();
  if (!s.ok()) return s;
  found_ = false;
  if (place.eof) {
    phantom();
    bof_ = place.bof;
    return {};
  }
  s = load(place.recno);
  if (!s.ok()) return s;
  bof_ = place.bof;
  // The entry of another order, or of a record no longer in the table,
  // says nothing here: the record's own key places it.
  entry_.reset();
  if (!eof_ && place.order == controlling_) entry_ = place.entry;
  return {};
}

Status WorkArea::skip(long n) {
  if (!table_) return no_table();
  Status s = flush();
  if (s.ok()) s = follow_name();
  if (s.ok()) s = controlling_status();
  if (!s.ok()) return s;
  // Record order needs the count to know where the table ends; an index
  // order learns new records from the index itself.
  if (controlling_ == 0) s = table_->refresh_count();
  if (!s.ok()) return s;
  bof_ = false;
  if (n == 0) return load(eof_ ? 0 : recno_);
  const bool forward = n > 0;
  for (long i = 0; i < (forward ? n : -n); ++i) {
    if (forward && eof_) break;
    const bool was_eof = eof_;
    if (controlling_ == 0) {
      const std::uint32_t from =
          was_eof ? table_->record_count() : (forward ? recno_ + 1 : recno_ - 1);
      s = first_visible_from(from, forward ? 1 : -1);
    } else {
      // Taken before the step: a step that fails has loaded other records,
      // and the index opened again or rebuilt is walked on from here.
      const Entry from = was_eof ? Entry() : current_entry();
      s = with_recovery([&] {
        IndexFile& ix = *orders_[static_cast<std::size_t>(controlling_ - 1)].index;
        Result<std::optional<Entry>> e = std::optional<Entry>();
        if (was_eof)
          e = ix.last();
        else
          e = forward ? ix.next(from) : ix.prev(from);
        return e.ok() ? index_walk(e.take(), forward) : e.status();
      });
    }
    if (!s.ok()) return s;
    if (controlling_ != 0 && !eof_) {
      const int dir = forward ? 1 : -1;
      // Another workstation that moves a key ahead of the walk makes it meet
      // that record again, rightly: the count starts over whenever the
      // index changes.
      const std::uint64_t counter =
          orders_[static_cast<std::size_t>(controlling_ - 1)].index->change_counter();
      if (dir != run_dir_ || counter != run_counter_) {
        run_dir_ = dir;
        run_counter_ = counter;
        run_steps_ = 0;
      }
      // A sound index left as it is gives each record once in a run of steps
      // one way: more steps than records means a damaged tree sends the walk
      // round.
      if (++run_steps_ > std::uint64_t{table_->record_count()} + 1) {
        const Status damaged(Code::corruption,
                             orders_[static_cast<std::size_t>(controlling_ - 1)].index->path(),
                             "the walk goes round: the index is damaged");
        new_run();
        (void)recover(damaged, true);
        return damaged;
      }
    }
    if (!forward && eof_) {
      // Stepped off the top: stay on the first record with BOF set.
      s = go_top();
      bof_ = true;
      return s;
    }
  }
  return {};
}

Status WorkArea::seek(const core::Value& value, bool soft) {
  if (!table_) return no_table();
  new_run();
  found_ = false;  // a seek that fails finds nothing
  if (controlling_ == 0)
    return Status(Code::invalid_argument, table_->path(), "seek without a controlling order");
  Status s = flush();
  if (s.ok()) s = follow_name();
  if (s.ok()) s = controlling_status();
  if (!s.ok()) return s;
  const KeyExpr kx = orders_[static_cast<std::size_t>(controlling_ - 1)].index->key();
  auto key = kx.seek_key(value);
  if (!key.ok()) return Status(Code::invalid_argument, order_file(), key.status().text());
  // The walk lands only on a record that holds its entry's key; an index
  // that says otherwise is opened again, then rebuilt.
  s = with_recovery([&] {
    auto e = orders_[static_cast<std::size_t>(controlling_ - 1)].index->lower_bound(key.value());
    return e.ok() ? index_walk(e.take(), true) : e.status();
  });
  if (!s.ok()) return s;
  bof_ = false;
  found_ = false;
  if (!eof_) {
    // Found only when the record itself holds the key: a damaged or
    // outdated entry never makes another record pass for the one sought.
    const std::string k = kx.key(*table_, orig_);
    found_ = k.compare(0, key.value().size(), key.value()) == 0;
  }
  if (!found_ && !soft) phantom();
  return {};
}

Result<std::uint32_t> WorkArea::reccount() {
  if (!table_) return no_table();
  Status s = table_->refresh_count();
  if (!s.ok()) return s;
  return table_->record_count();
}

// --- Fields -------------------------------------------------------------

int WorkArea::field_index(std::string_view name) const {
  return table_ ? table_->field_index(name) : -1;
}

Result<core::Value> WorkArea::get(int field) {
  if (!table_) return no_table();
  if (field < 0 || field >= static_cast<int>(table_->fields().size()))
    return Status(Code::invalid_argument, table_->path(),
                  "no field number " + std::to_string(field + 1));
  if (eof_) return DbfFile::empty_value(table_->fields()[static_cast<std::size_t>(field)]);
  return table_->get(rec_, field, recno_);
}

Result<core::Value> WorkArea::get(std::string_view name) {
  const int i = field_index(name);
  if (table_ && i < 0)
    return Status(Code::invalid_argument, table_->path(), "no field " + std::string(name));
  return get(i);
}

Status WorkArea::check_writable() {
  if (!table_) return no_table();
  if (eof_)
    return Status(Code::invalid_argument, table_->path(), "no record to write at end of file");
  if (!table_->exclusive() && !file_locked_ && locks_.count(recno_) == 0)
    return Status(Code::not_locked, table_->path(),
                  "record " + std::to_string(recno_) + " written without its lock");
  return {};
}

Status WorkArea::put(int field, const core::Value& value) {
  Status s = check_writable();
  if (!s.ok()) return s;
  if (field < 0 || field >= static_cast<int>(table_->fields().size()))
    return Status(Code::invalid_argument, table_->path(),
                  "no field number " + std::to_string(field + 1));
  s = table_->put(rec_, field, value);
  if (!s.ok()) return s;
  dirty_ = true;
  return {};
}

Status WorkArea::put(std::string_view name, const core::Value& value) {
  const int i = field_index(name);
  if (table_ && i < 0)
    return Status(Code::invalid_argument, table_->path(), "no field " + std::string(name));
  return put(i, value);
}

Status WorkArea::delete_record() {
  return set_deletion_mark(dbf_format::kDeletedRecord);
}

Status WorkArea::recall() {
  return set_deletion_mark(dbf_format::kLiveRecord);
}

Status WorkArea::set_deletion_mark(char mark) {
  Status s = check_writable();
  if (!s.ok()) return s;
  rec_[0] = mark;
  dirty_ = true;
  return {};
}

// --- The pending change and its lock ------------------------------------
//
// A change of the current record (rec_ against orig_, dirty_) is made only
// under the record's lock (or the file lock, or on an exclusive open) and
// lives no longer than that lock:
// - it is written only while the lock is held: write_current refuses;
// - a write that fails keeps it pending under the lock (a commit tried again
//   writes it or says again why not);
// - letting the lock go drops it, and the unlock says so when it was not
//   written (an unlock after a failed write never writes later);
// - a table replaced under its name can never take it: dropped at once, and
//   the area goes on with the table now under the name at its next move;
// - a lock taken later reads the record as the file holds it, and a lock
//   whose read fails is let go with the error.
// Memo texts go to new blocks when put; the record points to them only when
// it is written, so a change dropped leaves every stored memo as it was.

bool WorkArea::holds(std::uint32_t recno) const {
  return table_->exclusive() || file_locked_ || locks_.count(recno) != 0;
}

std::vector<std::uint32_t> WorkArea::new_notes() const {
  std::vector<std::uint32_t> blocks;
  if (table_->memo() == nullptr) return blocks;
  for (std::size_t f = 0; f < table_->fields().size(); ++f) {
    if (table_->fields()[f].type != 'M') continue;
    const auto field = static_cast<int>(f);
    const std::string_view now = table_->raw_field(rec_, field);
    if (now == table_->raw_field(orig_, field)) continue;
    const std::string text(now);
    const auto block = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    if (block != 0) blocks.push_back(block);
  }
  return blocks;
}

Status WorkArea::drop_change(const Status& why) {
  rec_ = orig_;
  dirty_ = false;
  if (table_->memo() != nullptr) table_->memo()->forget_written();
  return Status(why.code(), why.file(),
                why.message() + "; the change of record " + std::to_string(recno_) +
                    " was not saved and is dropped",
                why.os_error());
}

Status WorkArea::flush() {
  if (!table_ || !dirty_) return {};
  // Writing again after a rebuild is harmless: the record is the same and
  // the rebuilt index already holds its key.
  (void)table_->take_write_cut();
  Status s = with_recovery([&] { return write_current(); });
  if (s.ok()) {
    dirty_ = false;
    return s;
  }
  // A write that found the file cut under it may have grown zeros below
  // the record: written again, it would pass a check the grown file meets.
  if (table_->take_write_cut()) return drop_change(s);
  if (s.code() == Code::replaced) {
    replaced_ = true;
    s = drop_change(s);
    return Status(s.code(), s.file(),
                  s.message() + "; from the next move the table now under the name is used",
                  s.os_error());
  }
  return s;
}

Status WorkArea::let_go(const Status& failed_write) {
  // The lock goes: a change it could not write goes with it.
  return dirty_ ? drop_change(failed_write) : failed_write;
}

Status WorkArea::write_current() {
  if (!holds(recno_))
    return Status(Code::not_locked, table_->path(),
                  "record " + std::to_string(recno_) + " not written: its lock is not held");
  // Orders whose key changes are marked in update before the record is
  // written, and their keys follow it.
  std::vector<std::pair<std::string, std::string>> keys(orders_.size());
  for (std::size_t i = 0; i < orders_.size(); ++i) {
    if (!orders_[i].index) continue;
    const KeyExpr& k = orders_[i].index->key();
    keys[i] = {k.key(*table_, orig_), k.key(*table_, rec_)};
  }
  // With an order unattached (or none at all) the indexes of the table may
  // miss this change: the stamp moves before the record (a crash in between
  // leaves them stale) and after it (a rebuild that read the record before
  // is stale), under the append byte. A table that never had an index needs
  // neither.
  const bool unattached = orders_.empty() || unattached_order();
  // Notes this change points the record at (new blocks): the memo file's
  // update lock is held from before the check to after the record, so no
  // other note takes blocks while they are looked at.
  const std::vector<std::uint32_t> notes = new_notes();
  MemoFile* memo = notes.empty() ? nullptr : table_->memo();
  std::vector<IndexFile*> changed;
  bool appending = false;
  Status s;
  // Every wait first, in the engine's one order (FORMATS.md, "Locks"): the
  // append byte, the memo file's lock, the update lock of each order whose
  // key changes. Then, with nothing left to wait for, the check right
  // before the writes: a table replaced or cut short is not written at all,
  // no index marked. A table found indexed by the check (an index build
  // began since it was last read) needs the append byte, which comes
  // before the others: they are let go and all taken again in order.
  for (int round = 0; round < 2; ++round) {
    if (unattached && table_->indexed()) {
      s = table_->lock_append();
      appending = s.ok();
    }
    if (s.ok() && memo != nullptr) s = memo->hold();
    for (std::size_t i : lock_sequence()) {
      if (!s.ok()) break;
      if (!orders_[i].index || keys[i].first == keys[i].second) continue;
      s = orders_[i].index->lock_update();
      if (s.ok()) changed.push_back(orders_[i].index.get());
    }
    if (s.ok()) s = table_->check(recno_, DbfFile::Look::before_write);
    if (!s.ok() || !unattached || appending || !table_->indexed()) break;
    for (IndexFile* ix : changed) (void)ix->end_update();
    changed.clear();
    if (memo != nullptr) memo->let_go();
  }
  // A note is pointed at only where the memo file under the name still
  // holds it: one put back from a copy may have given its blocks to another.
  for (std::uint32_t block : notes)
    if (s.ok() && memo != nullptr) s = memo->check_mine(block);
  for (IndexFile* ix : changed)
    if (s.ok()) s = ix->begin_update();
  if (s.ok() && appending) s = table_->bump_stamp_held();
  if (s.ok()) s = table_->write_record_unchecked(recno_, rec_);
  if (s.ok() && appending) s = table_->bump_stamp_held();
  if (appending) (void)table_->unlock_append();
  // The table is looked at again after its last store, before the keys: a
  // record the file does not hold now (cut short meanwhile) is not saved,
  // and the orders marked stay marked.
  if (s.ok()) s = table_->check(recno_, DbfFile::Look::after_write);
  if (memo != nullptr) {
    memo->let_go();
    if (s.ok()) memo->forget_written();
  }
  for (std::size_t i = 0; i < orders_.size() && s.ok(); ++i) {
    if (keys[i].first == keys[i].second) continue;
    s = orders_[i].index->erase(keys[i].first, recno_);
    if (s.ok()) s = orders_[i].index->insert(keys[i].second, recno_);
  }
  // A failure after a mark leaves the order dirty on disk: it will be
  // rebuilt. One refused before any mark only gives its lock back.
  for (IndexFile* ix : changed) {
    Status e = ix->end_update();
    if (s.ok()) s = e;
  }
  // An index build that began after the check marked the table: the bump
  // after the record waits for the byte, with no other lock held.
  if (s.ok() && unattached && !appending) s = table_->bump_unindexed_stamp(false);
  if (!s.ok()) return s;
  if (controlling_ > 0 && !keys.empty() &&
      keys[static_cast<std::size_t>(controlling_ - 1)].first !=
          keys[static_cast<std::size_t>(controlling_ - 1)].second)
    entry_.reset();
  orig_ = rec_;
  return {};
}

Status WorkArea::lock_record(std::uint32_t recno) {
  if (!table_) return no_table();
  Status s = follow_name();
  if (!s.ok()) return s;
  if (recno == 0) recno = recno_;
  if (file_locked_ || locks_.count(recno) != 0) return {};
  // Only a record of the table or the one an append adds: a byte past them
  // would be the open-mode lock's, or past the range a file lock lets go.
  if (recno > table_->record_count() + std::uint64_t{1}) s = table_->refresh_count();
  if (!s.ok()) return s;
  if (recno == 0 || recno > table_->record_count() + std::uint64_t{1} ||
      recno > dbf_format::kMaxRecords)
    return Status(Code::invalid_argument, table_->path(),
                  "no record " + std::to_string(recno) + " to lock: the table holds " +
                      std::to_string(table_->record_count()));
  s = table_->try_lock_record(recno);
  if (!s.ok()) return s;
  locks_.insert(recno);
  // What another workstation wrote before the lock is what we edit. (Only
  // an exclusive open has a change pending without the lock: it stays.)
  if (recno != recno_ || eof_ || dirty_) return {};
  s = load(recno_);
  if (s.ok()) return s;
  // A lock over a record that cannot be read is of no use to anyone.
  (void)table_->unlock_record(recno);
  locks_.erase(recno);
  return s;
}

Status WorkArea::lock_file() {
  if (!table_) return no_table();
  Status s = follow_name();
  if (!s.ok()) return s;
  if (file_locked_) return {};
  s = table_->try_lock_file();
  if (!s.ok()) return s;
  // The range covers the record bytes held: they merge into it.
  const std::set<std::uint32_t> held = std::move(locks_);
  locks_.clear();
  file_locked_ = true;
  if (eof_ || dirty_) return {};
  s = load(recno_);
  if (s.ok()) return s;
  // Let go of the range around the record bytes held before: they merged
  // into it and stay held, so none is free for a moment for another
  // workstation to take.
  file_locked_ = false;
  locks_ = held;
  std::uint64_t from = lock_map::kFileLockStart;
  Status u;
  for (std::uint32_t r : held) {
    const std::uint64_t byte = lock_map::record_byte(r);
    // A length of 0 would reach to the end of the file.
    if (u.ok() && byte > from) u = table_->unlock(from, byte - from);
    from = byte + 1;
  }
  const std::uint64_t end = lock_map::kFileLockStart + lock_map::kFileLockLength;
  if (u.ok() && end > from) u = table_->unlock(from, end - from);
  if (u.ok()) return s;
  // Part of the range may still be held: all of it goes, and so do the
  // record locks, which the answer says.
  (void)table_->unlock_file();
  locks_.clear();
  return Status(s.code(), s.file(),
                s.message() + "; the record locks held were let go (" + u.message() + ")",
                s.os_error());
}

Status WorkArea::unlock_all() {
  if (!table_) return {};
  Status s = flush();
  if (!s.ok()) s = let_go(s);
  if (file_locked_) {
    Status u = table_->unlock_file();
    if (s.ok()) s = u;
  } else {
    for (std::uint32_t r : locks_) {
      Status u = table_->unlock_record(r);
      if (s.ok()) s = u;
    }
  }
  locks_.clear();
  file_locked_ = false;
  return s;
}

Status WorkArea::unlock_record(std::uint32_t recno) {
  if (!table_ || file_locked_ || locks_.count(recno) == 0) return {};
  // Pending writes go out before the lock that covers them, or go with it.
  Status s = flush();
  if (!s.ok() && recno == recno_) s = let_go(s);
  Status u = table_->unlock_record(recno);
  locks_.erase(recno);
  return s.ok() ? u : s;
}

// --- Changes ------------------------------------------------------------

Status WorkArea::commit() {
  Status s = flush();
  if (s.ok() && table_ && ws_.settings().sync_on_commit) s = table_->sync();
  return s;
}

void WorkArea::release_record_locks(std::uint32_t keep) {
  for (std::uint32_t r : locks_)
    if (r != keep && !file_locked_) (void)table_->unlock_record(r);
  locks_.clear();
  if (keep != 0) locks_.insert(keep);
}

Status WorkArea::append_blank() {
  if (!table_) return no_table();
  Status s = flush();
  if (s.ok()) s = follow_name();
  if (!s.ok()) return s;
  ws_.set_net_error(false);
  std::uint32_t recno = 0;
  s = append_once(recno);
  // An index found stale before the record went in is rebuilt and the
  // append tried again (each order may be found so in turn); after it, the
  // rebuild takes the record in.
  for (std::size_t tries = 0; tries <= orders_.size() && recoverable(s); ++tries) {
    const bool appended = recno != 0;
    Status r = recover(s, appended);
    s = r.ok() && !appended ? append_once(recno) : r;
  }
  if (!s.ok()) return s;
  release_record_locks(recno);
  rec_ = table_->blank_record();
  orig_ = rec_;
  recno_ = recno;
  eof_ = bof_ = found_ = false;
  entry_.reset();
  return {};
}

// One append: the record and the keys of every order, under the append
// byte. `recno` is set once the record is in the table.
Status WorkArea::append_once(std::uint32_t& recno) {
  recno = 0;
  // Every wait first (the append byte, the update lock of each order),
  // then the check, then the writes: a table replaced or cut short is not
  // written at all, no index marked.
  Status s = table_->lock_append();
  if (!s.ok()) return s;
  std::vector<IndexFile*> locked;
  for (std::size_t i : lock_sequence()) {
    Order& o = orders_[i];
    if (!o.index) continue;
    s = o.index->lock_update();
    if (!s.ok()) break;
    locked.push_back(o.index.get());
  }
  if (s.ok()) s = table_->check(0, DbfFile::Look::before_write);
  // The count the check read holds while the append byte is held.
  const std::uint32_t next = table_->record_count() + 1;
  // The last record's lock, tried (never waited for) for the record's
  // write: every legitimate writer of that record holds its lock (or the
  // file lock, or the exclusive open), so under it a change of the record
  // across the write is a cut inside it grown back. Busy: another
  // workstation edits it, and the append goes on without. A lock the area
  // held before stays. Tried in one call with the new record's, the byte
  // after it.
  const std::uint32_t last = next - 1;
  bool last_held = last != 0 && holds(last);
  bool last_taken = false;
  bool record_locked = false;
  if (s.ok() && !file_locked_) {
    if (last != 0 && !last_held && table_->try_lock_records(last, 2).ok()) {
      record_locked = last_held = last_taken = true;
    } else {
      // Refused while another area holds the file lock.
      s = table_->try_lock_record(next);
      if (s.code() == Code::lock_busy) ws_.set_net_error(true);
      record_locked = s.ok();
    }
  }
  for (IndexFile* ix : locked)
    if (s.ok()) s = ix->begin_update();
  const std::string blank = table_->blank_record();
  if (s.ok()) {
    auto r = table_->append_record_unchecked(blank, last_held);
    // Let go now while keys follow; with none, with the append byte below.
    if (last_taken && !locked.empty()) {
      (void)table_->unlock_record(last);
      last_taken = false;
    }
    if (r.ok()) s = table_->check(r.value(), DbfFile::Look::after_write);
    if (!r.ok())
      s = r.status();
    else if (s.ok())
      recno = r.value();
  }
  // Once the record is in, every order takes its key even when one fails.
  for (auto& o : orders_) {
    if (recno == 0) break;
    if (!o.index) continue;
    o.index->set_table_count(recno);
    Status e = o.index->insert(o.index->key().key(*table_, blank), recno);
    if (s.ok()) s = e;
  }
  for (IndexFile* ix : locked) {
    Status e = ix->end_update();
    if (s.ok()) s = e;
  }
  // The last record's byte and the append byte in one call where the
  // area holds no record lock between them.
  if (last_taken && (locks_.empty() || *locks_.begin() > last)) {
    (void)table_->unlock_append_through(last);
  } else {
    if (last_taken) (void)table_->unlock_record(last);
    (void)table_->unlock_append();
  }
  if (recno == 0 && record_locked && !file_locked_ && locks_.count(next) == 0)
    (void)table_->unlock_record(next);
  if (s.code() == Code::replaced) replaced_ = true;
  return s;
}

Status WorkArea::pack() {
  if (!table_) return no_table();
  if (!table_->exclusive())
    return Status(Code::exclusive_required, table_->path(),
                  "pack needs the table opened exclusively");
  Status s = flush();
  if (s.ok()) s = table_->check(0, DbfFile::Look::before_write);
  if (!s.ok()) return s;
  const std::string path = table_->path();
  os::FileSystem& fs = ws_.fs();
  // Header bytes are copied as they are; memo pointers stay valid because
  // the memo file is not touched.
  std::string head;
  {
    std::size_t header_length = 0;
    char h[12];
    auto r = table_->file().read_at(0, h, sizeof h);
    if (!r.ok() || r.value != sizeof h) return Status(Code::corruption, path, "header unreadable");
    header_length = get_u16(h + dbf_format::kHeaderLengthOffset);
    head.resize(header_length);
    r = table_->file().read_at(0, head.data(), header_length);
    if (!r.ok() || r.value != header_length)
      return Status(Code::corruption, path, "header unreadable");
  }
  s = table_->refresh_count();
  if (!s.ok()) return s;
  const std::uint32_t total = table_->record_count();
  const std::size_t len = table_->record_length();
  // Written as it is read, a chunk at a time: the memory a pack takes does
  // not grow with the table.
  std::string tmp;
  auto f = create_work_file(fs, path, ".tmp", tmp);
  if (!f.ok()) return f.status();
  std::uint64_t at = head.size();
  std::uint32_t kept = 0;
  std::string chunk, out;
  auto fail = [&](int error) {
    f.value().reset();
    (void)fs.remove(tmp);
    return Status::from_errno(error, tmp, "cannot write the packed table");
  };
  for (std::uint64_t first = 1; first <= total; first += kBuildChunk) {
    const auto n =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kBuildChunk, total - first + 1));
    s = table_->read_records(static_cast<std::uint32_t>(first), n, chunk);
    if (!s.ok()) {
      f.value().reset();
      (void)fs.remove(tmp);
      return s;
    }
    out.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
      // A damaged record is neither kept nor dropped in silence.
      s = table_->check_flag(static_cast<std::uint32_t>(first + i), chunk[std::size_t{i} * len]);
      if (!s.ok()) break;
      if (chunk[std::size_t{i} * len] == dbf_format::kDeletedRecord) continue;
      out.append(chunk, std::size_t{i} * len, len);
      ++kept;
    }
    if (!s.ok()) {
      f.value().reset();
      (void)fs.remove(tmp);
      return s;
    }
    if (first + n > total) out.push_back(dbf_format::kEndOfFile);
    auto w = f.value()->write_at(at, out.data(), out.size());
    if (!w.ok()) return fail(w.error);
    at += out.size();
  }
  if (total == 0) {
    const char eof = dbf_format::kEndOfFile;
    auto w = f.value()->write_at(at, &eof, 1);
    if (!w.ok()) return fail(w.error);
  }
  for (int i = 0; i < 4; ++i)
    head[dbf_format::kRecordCountOffset + static_cast<std::size_t>(i)] =
        static_cast<char>((kept >> (8 * i)) & 0xFF);
  {
    auto w = f.value()->write_at(0, head.data(), head.size());
    if (w.ok()) w = f.value()->sync();
    if (!w.ok()) return fail(w.error);
    f.value().reset();
  }
  // The copy may have taken minutes: the table is looked at again right
  // before the packed one takes its place, so a table restored or replaced
  // meanwhile is never put aside for records read from another.
  s = table_->check(0, DbfFile::Look::before_write);
  if (!s.ok()) {
    (void)fs.remove(tmp);
    if (s.code() == Code::replaced) replaced_ = true;
    return s;
  }
  auto rn = fs.rename(tmp, path);
  if (!rn.ok()) {
    (void)fs.remove(tmp);
    return Status::from_errno(rn.error, path, "cannot replace the table");
  }
  table_.reset();
  auto t = DbfFile::open(fs, path, true);
  if (!t.ok()) {
    orders_.clear();
    controlling_ = 0;
    return t.status();
  }
  table_ = t.take();
  locks_.clear();
  file_locked_ = false;
  // Indexes not attached here no longer match the records.
  s = table_->bump_unindexed_stamp(false);
  if (s.ok()) s = table_->refresh_count();
  if (s.ok()) s = rebuild_orders();
  if (!s.ok()) return s;
  return go_top();
}

Status WorkArea::zap() {
  if (!table_) return no_table();
  if (!table_->exclusive())
    return Status(Code::exclusive_required, table_->path(),
                  "zap needs the table opened exclusively");
  dirty_ = false;
  Status s = table_->truncate_records(0);
  if (s.ok()) s = table_->bump_unindexed_stamp(false);
  if (s.ok()) s = rebuild_orders();
  if (!s.ok()) return s;
  return go_top();
}

Status WorkArea::copy_to(const std::string& path) {
  if (!table_) return no_table();
  Status s = flush();
  if (!s.ok()) return s;
  const std::string target = with_extension(path, ".dbf");
  s = DbfFile::create(ws_.fs(), target, table_->fields());
  if (!s.ok()) return s;
  auto out = DbfFile::open(ws_.fs(), target, true);
  if (!out.ok()) return out.status();
  DbfFile& dst = *out.value();
  const std::uint32_t saved = eof_ ? 0 : recno_;
  s = go_top();
  const int nfields = static_cast<int>(table_->fields().size());
  while (s.ok() && !eof_) {
    std::string rec = dst.blank_record();
    rec[0] = rec_[0];
    for (int f = 0; f < nfields && s.ok(); ++f) {
      if (table_->fields()[static_cast<std::size_t>(f)].type == 'M') {
        auto v = table_->get(rec_, f);
        s = v.ok() ? dst.put(rec, f, v.value()) : v.status();
      } else {
        const auto off = table_->offsets()[static_cast<std::size_t>(f)];
        rec.replace(off,
                    static_cast<std::size_t>(table_->fields()[static_cast<std::size_t>(f)].length),
                    rec_, off,
                    static_cast<std::size_t>(table_->fields()[static_cast<std::size_t>(f)].length));
      }
    }
    if (s.ok()) {
      auto r = dst.append_record(rec);
      if (!r.ok()) s = r.status();
    }
    if (s.ok()) s = skip(1);
  }
  Status back = go_to(saved);
  return s.ok() ? back : s;
}

Status WorkArea::append_from(const std::string& path) {
  if (!table_) return no_table();
  Status s = flush();
  if (!s.ok()) return s;
  auto in = DbfFile::open(ws_.fs(), with_extension(path, ".dbf"), false);
  if (!in.ok()) return in.status();
  DbfFile& src = *in.value();
  std::string rec;
  for (std::uint32_t r = 1; r <= src.record_count() && s.ok(); ++r) {
    s = src.read_record(r, rec);
    if (!s.ok()) break;
    if (ws_.settings().hide_deleted && rec[0] == dbf_format::kDeletedRecord) continue;
    s = append_blank();
    for (std::size_t f = 0; f < src.fields().size() && s.ok(); ++f) {
      const int to = table_->field_index(src.fields()[f].name);
      if (to < 0 || table_->fields()[static_cast<std::size_t>(to)].type != src.fields()[f].type)
        continue;
      auto v = src.get(rec, static_cast<int>(f), r);
      s = v.ok() ? put(to, v.value()) : v.status();
    }
    if (s.ok() && rec[0] == dbf_format::kDeletedRecord) s = delete_record();
    if (s.ok()) s = flush();
  }
  return s;
}

Status WorkArea::for_each(const std::function<bool(WorkArea&)>& action) {
  if (!table_) return no_table();
  Status s;
  while (!eof_) {
    if (!action(*this)) break;
    s = skip(1);
    if (!s.ok()) return s;
  }
  return s;
}

// --- Locks --------------------------------------------------------------

bool WorkArea::is_locked(std::uint32_t recno) const {
  return table_ && (table_->exclusive() || file_locked_ || locks_.count(recno) != 0);
}

void WorkArea::set_filter(std::function<bool(WorkArea&)> predicate, std::string text) {
  filter_ = std::move(predicate);
  filter_text_ = std::move(text);
}

void WorkArea::clear_filter() {
  filter_ = nullptr;
  filter_text_.clear();
}

}  // namespace platform::dbf

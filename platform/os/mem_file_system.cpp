/*
 * Keeps files in memory as a map from name to a shared Node holding bytes and byte-range locks.
 * Each open hands out a MemFile with a fresh owner number, so locks taken through two separately
 * opened objects conflict even within one thread. Names match exactly first, then without regard
 * to case. FaultyFileSystem wraps another FileSystem and wraps each file it opens in a FaultyFile.
 * That file consults the one shared FaultPlan before forwarding to the inner file.
 */
#include "platform/os/mem_file_system.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform::os {

struct MemFileSystem::Node {
  std::string data;
  struct Lock {
    std::uint64_t owner, start, end;  // [start, end)
    LockKind kind;
  };
  std::vector<Lock> locks;

  // Ranges are half-open and only other owners count; two shared locks never conflict. Example:
  // owner 1 holds shared [0,10); owner 2 asking exclusive [5,6) conflicts, while asking shared
  // [5,6) does not.
  bool conflicts(std::uint64_t owner, std::uint64_t start, std::uint64_t end, LockKind kind) const {
    for (const auto& l : locks)
      if (l.owner != owner && l.start < end && start < l.end &&
          (kind == LockKind::exclusive || l.kind == LockKind::exclusive))
        return true;
    return false;
  }
  // Carves [start,end) out of this owner's locks and keeps the parts outside it. Example: a lock
  // [0,10) with [3,5) removed leaves [0,3) and [5,10).
  void remove(std::uint64_t owner, std::uint64_t start, std::uint64_t end) {
    std::vector<Lock> out;
    for (const auto& l : locks) {
      if (l.owner != owner || l.end <= start || end <= l.start) {
        out.push_back(l);
        continue;
      }
      if (l.start < start) out.push_back({owner, l.start, start, l.kind});
      if (end < l.end) out.push_back({owner, end, l.end, l.kind});
    }
    locks = std::move(out);
  }
};

namespace {

class MemFile final : public RandomAccessFile {
 public:
  MemFile(std::shared_ptr<MemFileSystem::Node> node, std::uint64_t owner)
      : node_(std::move(node)), owner_(owner) {}
  // Dropping the object releases all its locks, as closing a descriptor does.
  ~MemFile() override { node_->remove(owner_, 0, UINT64_MAX); }

  IoResult<std::size_t> read_at(std::uint64_t offset, void* buffer, std::size_t n) override {
    const std::string& d = node_->data;
    // An offset at or past the end reads 0 bytes, which callers see as end of file.
    if (offset >= d.size()) return {0, 0};
    const std::size_t got = std::min<std::size_t>(n, d.size() - offset);
    std::memcpy(buffer, d.data() + offset, got);
    return {got, 0};
  }
  IoStatus write_at(std::uint64_t offset, const void* data, std::size_t n) override {
    std::string& d = node_->data;
    // Writing past the end fills the gap with zero bytes.
    if (d.size() < offset + n) d.resize(offset + n, '\0');
    std::memcpy(d.data() + offset, data, n);
    return {};
  }
  IoResult<std::uint64_t> size() override { return {node_->data.size(), 0}; }
  IoStatus truncate(std::uint64_t length) override {
    node_->data.resize(length, '\0');
    return {};
  }
  IoStatus sync() override { return {}; }
  IoStatus try_lock(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    if (node_->conflicts(owner_, offset, offset + length, kind)) return {EAGAIN};
    // The owner's own locks in the range are dropped first, so changing shared to exclusive leaves
    // one entry, not two that overlap.
    node_->remove(owner_, offset, offset + length);
    node_->locks.push_back({owner_, offset, offset + length, kind});
    return {};
  }
  // One thread cannot wait for itself.
  IoStatus wait_lock(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    auto s = try_lock(offset, length, kind);
    // Other errors pass through unchanged.
    return {s.error == EAGAIN ? EDEADLK : s.error};
  }
  IoStatus unlock(std::uint64_t offset, std::uint64_t length) override {
    node_->remove(owner_, offset, offset + length);
    return {};
  }

 private:
  std::shared_ptr<MemFileSystem::Node> node_;
  std::uint64_t owner_;
};

class FaultyFile final : public RandomAccessFile {
 public:
  FaultyFile(std::unique_ptr<RandomAccessFile> inner, FaultPlan& plan)
      : inner_(std::move(inner)), plan_(plan) {}
  IoResult<std::size_t> read_at(std::uint64_t offset, void* buffer, std::size_t n) override {
    return inner_->read_at(offset, buffer, n);
  }
  IoStatus write_at(std::uint64_t offset, const void* data, std::size_t n) override {
    ++plan_.writes_seen;
    // writes_seen counts writes on every file opened through this plan and is never reset here.
    // Example: with fail_write_at 3, only the third write fails.
    if (plan_.fail_write_at != 0 && plan_.writes_seen == plan_.fail_write_at) return {EIO};
    // Only a write that also grows the file is refused. Example: with limit 100 and size 120, a
    // write of 20 bytes at 90 passes; with size 100 it gets ENOSPC.
    if (plan_.disk_limit != 0 && offset + n > plan_.disk_limit) {
      auto sz = inner_->size();
      if (offset + n > sz.value) return {ENOSPC};
    }
    return inner_->write_at(offset, data, n);
  }
  IoResult<std::uint64_t> size() override { return inner_->size(); }
  IoStatus truncate(std::uint64_t length) override { return inner_->truncate(length); }
  IoStatus sync() override { return inner_->sync(); }
  IoStatus try_lock(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    // Only try_lock is affected; wait_lock still goes to the inner file.
    if (plan_.locks_busy) return {EAGAIN};
    return inner_->try_lock(offset, length, kind);
  }
  IoStatus wait_lock(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    return inner_->wait_lock(offset, length, kind);
  }
  IoStatus unlock(std::uint64_t offset, std::uint64_t length) override {
    return inner_->unlock(offset, length);
  }

 private:
  std::unique_ptr<RandomAccessFile> inner_;
  FaultPlan& plan_;
};

}  // namespace

MemFileSystem::MemFileSystem() = default;
MemFileSystem::~MemFileSystem() = default;

std::string MemFileSystem::resolve(const std::string& path) {
  // An exact name wins. Otherwise the first same-length name equal without regard to case is
  // returned, in map order, and the empty string means none.
  if (files_.count(path) != 0) return path;
  for (const auto& [name, node] : files_)
    if (name.size() == path.size() && ::strcasecmp(name.c_str(), path.c_str()) == 0) return name;
  return {};
}

IoResult<std::unique_ptr<RandomAccessFile>> MemFileSystem::open(const std::string& path,
                                                                OpenMode mode) {
  std::shared_ptr<Node> node;
  if (mode == OpenMode::fresh) {
    // A name that differs only in case already counts as taken.
    if (!resolve(path).empty()) return {nullptr, EEXIST};
    node = files_[path] = std::make_shared<Node>();
  } else if (mode == OpenMode::create) {
    const std::string real = resolve(path);
    // An existing name, matched without regard to case, keeps its node, so other open objects see
    // the bytes cleared.
    auto& slot = files_[real.empty() ? path : real];
    if (!slot) slot = std::make_shared<Node>();
    slot->data.clear();
    node = slot;
  } else {
    const std::string real = resolve(path);
    if (real.empty()) return {nullptr, ENOENT};
    node = files_[real];
  }
  // Every open gets a new owner, so even two opens of one file hold locks separately.
  return {std::make_unique<MemFile>(node, next_owner_++), 0};
}

IoStatus MemFileSystem::rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  // from is matched exactly, not through resolve; whatever stood under to is replaced.
  if (it == files_.end()) return {ENOENT};
  auto node = it->second;
  files_.erase(it);
  // Like rename(2): open objects keep the old node, new opens see this one.
  files_[to] = std::make_shared<Node>();
  files_[to]->data = node->data;
  return {};
}

IoStatus MemFileSystem::remove(const std::string& path) {
  // The name goes away, but open objects keep the node through their shared_ptr.
  return {files_.erase(path) != 0 ? 0 : ENOENT};
}

std::vector<std::string> MemFileSystem::names() const {
  std::vector<std::string> out;
  for (const auto& [name, node] : files_) out.push_back(name);
  return out;
}

std::string* MemFileSystem::bytes(const std::string& path) {
  // Resolves without regard to case; nullptr when no name matches.
  auto it = files_.find(resolve(path));
  return it == files_.end() ? nullptr : &it->second->data;
}

IoResult<std::unique_ptr<RandomAccessFile>> FaultyFileSystem::open(const std::string& path,
                                                                   OpenMode mode) {
  auto f = inner_.open(path, mode);
  if (!f.ok()) return f;
  // Errors of the inner open pass through unwrapped.
  return {std::make_unique<FaultyFile>(std::move(f.value), plan_), 0};
}

}  // namespace platform::os

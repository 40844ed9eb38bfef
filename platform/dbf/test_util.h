// Helpers shared by the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/dbf/status.h"
#include "platform/os/random_access_file.h"

#define ASSERT_OK(expr)                                 \
  do {                                                  \
    const ::platform::dbf::Status _s = (expr);          \
    ASSERT_TRUE(_s.ok()) << #expr << ": " << _s.text(); \
  } while (0)
#define EXPECT_OK(expr)                                 \
  do {                                                  \
    const ::platform::dbf::Status _s = (expr);          \
    EXPECT_TRUE(_s.ok()) << #expr << ": " << _s.text(); \
  } while (0)

namespace platform::dbf::stand_in {

// A file that passes every call on to the one it wraps; a test's stand-in
// overrides the calls it hooks. A look by name and mappings are not passed
// on unless the stand-in does so itself: it has the defaults (no mapping).
class PassOnFile : public os::RandomAccessFile {
 public:
  explicit PassOnFile(std::unique_ptr<os::RandomAccessFile> inner) : inner_(std::move(inner)) {}
  os::IoResult<std::size_t> read_at(std::uint64_t o, void* b, std::size_t n) override {
    return inner_->read_at(o, b, n);
  }
  os::IoStatus write_at(std::uint64_t o, const void* d, std::size_t n) override {
    return inner_->write_at(o, d, n);
  }
  os::IoResult<std::uint64_t> size() override { return inner_->size(); }
  os::IoStatus truncate(std::uint64_t length) override { return inner_->truncate(length); }
  os::IoStatus sync() override { return inner_->sync(); }
  os::IoStatus try_lock(std::uint64_t o, std::uint64_t l, os::LockKind k) override {
    return inner_->try_lock(o, l, k);
  }
  os::IoStatus wait_lock(std::uint64_t o, std::uint64_t l, os::LockKind k) override {
    return inner_->wait_lock(o, l, k);
  }
  os::IoStatus unlock(std::uint64_t o, std::uint64_t l) override { return inner_->unlock(o, l); }

 protected:
  std::unique_ptr<os::RandomAccessFile> inner_;
};

// A file system that passes every call on to the one it wraps and hands each
// file it opens to wrap(), where a stand-in puts its own file around it.
class PassOnFileSystem : public os::FileSystem {
 public:
  explicit PassOnFileSystem(os::FileSystem& inner) : inner_(inner) {}
  os::IoResult<std::unique_ptr<os::RandomAccessFile>> open(const std::string& path,
                                                           os::OpenMode mode) override {
    auto f = inner_.open(path, mode);
    if (f.ok()) f.value = wrap(path, std::move(f.value));
    return f;
  }
  std::string resolve(const std::string& path) override { return inner_.resolve(path); }
  os::IoStatus rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  os::IoStatus remove(const std::string& path) override { return inner_.remove(path); }

 protected:
  virtual std::unique_ptr<os::RandomAccessFile> wrap(const std::string& path,
                                                     std::unique_ptr<os::RandomAccessFile> f) = 0;

 private:
  os::FileSystem& inner_;
};

}  // namespace platform::dbf::stand_in

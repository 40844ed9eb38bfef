/*
 * Tests the real file system against files in a folder made for each test: positioned reads and
 * writes, truncation, refusing to open anything already under a fresh name, letter-case lookup,
 * lower-case new names, open-file-description locks, state() after the name is moved or replaced,
 * the variable that refuses mappings, and writable views. Opens go through real_file_system(), and
 * every file object is closed when its result leaves scope, which is also what releases its locks.
 */
#include "platform/os/random_access_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace platform::os {
namespace {

class RealFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and different tests out of one
    // another's folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("raf_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(RealFileTest, WritesReadsAndTruncates) {
  auto f = real_file_system().open(path("a.bin"), OpenMode::create);
  ASSERT_TRUE(f.ok());
  // Writing at 10 into an empty file extends it to 15 bytes, with bytes 0 to 9 left as a hole that
  // reads as zeros.
  ASSERT_TRUE(f.value->write_at(10, "hello", 5).ok());
  auto size = f.value->size();
  EXPECT_EQ(size.value, 15u);
  char buf[20] = {};
  // The file holds 15 bytes, so 7 come back from offset 8: two hole bytes, then "hello" at buf +
  // 2.
  auto got = f.value->read_at(8, buf, 20);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value, 7u);  // short read at the end
  EXPECT_EQ(std::string(buf + 2, 5), "hello");
  ASSERT_TRUE(f.value->truncate(4).ok());
  EXPECT_EQ(f.value->size().value, 4u);
}

// A fresh file is made new or not at all: neither a file nor a link left
// under its name is written through.
TEST_F(RealFileTest, AFreshFileNeverOpensWhatStandsUnderItsName) {
  { std::ofstream(path("target")) << "keep"; }
  std::filesystem::create_symlink(path("target"), path("link.tmp"));
  // One link points at an existing file and one at nothing.
  std::filesystem::create_symlink(path("nowhere"), path("dangling.tmp"));
  { std::ofstream(path("stale.tmp")) << "stale"; }
  for (const char* name : {"link.tmp", "dangling.tmp", "stale.tmp"}) {
    auto f = real_file_system().open(path(name), OpenMode::fresh);
    EXPECT_EQ(f.error, EEXIST) << name;
  }
  // The dangling link's target was not created, so the fresh open did not follow the link.
  EXPECT_FALSE(std::filesystem::exists(path("nowhere")));
  std::ifstream in(path("target"));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
  auto f = real_file_system().open(path("new.tmp"), OpenMode::fresh);
  ASSERT_TRUE(f.ok());
  EXPECT_TRUE(f.value->write_at(0, "x", 1).ok());
}

TEST_F(RealFileTest, OpensExistingFileWhateverTheLetterCase) {
  { std::ofstream(path("CCLI.DBF")) << "x"; }
  // Only "CCLI.DBF" exists; the open finds it through a lower-case ask.
  auto f = real_file_system().open(path("ccli.dbf"), OpenMode::existing);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(real_file_system().resolve(path("Ccli.Dbf")), path("CCLI.DBF"));
  auto missing = real_file_system().open(path("nothere.dbf"), OpenMode::existing);
  EXPECT_EQ(missing.error, ENOENT);
}

// Two descriptors of one process exclude each other: the engine relies on it
// for per-area locks.
TEST_F(RealFileTest, NewFilesAreLowerCaseAndExistingOnesKeepTheirName) {
  FileSystem& fs = real_file_system();
  ASSERT_TRUE(fs.open(path("CCLI1.ntx.tmp"), OpenMode::create).ok());
  ASSERT_TRUE(fs.rename(path("CCLI1.ntx.tmp"), path("CCLI1.ntx")).ok());
  // The file is created and renamed under lower-case names, whatever case was asked for.
  EXPECT_TRUE(std::filesystem::exists(path("ccli1.ntx")));
  EXPECT_FALSE(std::filesystem::exists(path("ccli1.ntx.tmp")));

  std::ofstream(path("CDAT1.NTX")) << "old";
  ASSERT_TRUE(fs.open(path("cdat1.ntx.tmp"), OpenMode::create).ok());
  // The rename lands on the existing "CDAT1.NTX", which keeps its spelling.
  ASSERT_TRUE(fs.rename(path("cdat1.ntx.tmp"), path("cdat1.ntx")).ok());
  EXPECT_EQ(fs.resolve(path("cdat1.ntx")), path("CDAT1.NTX"));
  // Removal also finds the file whatever the case, and resolve then gives empty text.
  EXPECT_TRUE(fs.remove(path("Cdat1.Ntx")).ok());
  EXPECT_EQ(fs.resolve(path("cdat1.ntx")), "");
}

TEST_F(RealFileTest, LocksBelongToEachOpenFileDescription) {
  auto a = real_file_system().open(path("t.dbf"), OpenMode::create);
  auto b = real_file_system().open(path("t.dbf"), OpenMode::existing);
  ASSERT_TRUE(a.ok() && b.ok());
  // Locks may lie far past the end of the file; this one covers the single byte 1000000005.
  ASSERT_TRUE(a.value->try_lock(1'000'000'005, 1, LockKind::exclusive).ok());
  EXPECT_EQ(b.value->try_lock(1'000'000'005, 1, LockKind::exclusive).error, EAGAIN);
  // The range [1000000001, 2000000001) contains a's byte, so it conflicts as well.
  EXPECT_EQ(b.value->try_lock(1'000'000'001, 1'000'000'000, LockKind::exclusive).error, EAGAIN);
  // The byte after a's lock is free.
  EXPECT_TRUE(b.value->try_lock(1'000'000'006, 1, LockKind::exclusive).ok());
  // Shared locks coexist.
  EXPECT_TRUE(a.value->try_lock(3'000'000'000, 1, LockKind::shared).ok());
  EXPECT_TRUE(b.value->try_lock(3'000'000'000, 1, LockKind::shared).ok());
  ASSERT_TRUE(a.value->unlock(1'000'000'005, 1).ok());
  EXPECT_TRUE(b.value->try_lock(1'000'000'005, 1, LockKind::exclusive).ok());
  // Closing releases everything.
  b.value.reset();
  // b held bytes 1000000005 and 1000000006; closing it freed them, and a holds nothing else in the
  // range.
  EXPECT_TRUE(a.value->try_lock(1'000'000'001, 1'000'000'000, LockKind::exclusive).ok());
}

TEST_F(RealFileTest, HeldLocksShowInProcLocksAsOpenFileDescriptionLocks) {
  auto a = real_file_system().open(path("t.dbf"), OpenMode::create);
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(a.value->try_lock(1'000'000'007, 1, LockKind::exclusive).ok());
  // Read again while the line is missing (for at most a minute): one read
  // of the list may miss a line while other processes take and let go locks.
  const std::string line = "OFDLCK ADVISORY  WRITE -1 ";
  // A one-byte lock shows its first and last byte as the same number.
  const std::string range = " 1000000007 1000000007";
  std::string all;
  // 3000 reads 20 ms apart give the minute.
  for (int i = 0; i < 3000; ++i) {
    std::ifstream in("/proc/locks");
    std::stringstream ss;
    ss << in.rdbuf();
    all = ss.str();
    bool found = false;
    // Each line with the prefix is searched for the range only up to its own newline.
    for (std::size_t at = all.find(line); at != std::string::npos && !found;
         at = all.find(line, at + 1))
      found = all.substr(at, all.find('\n', at) - at).find(range) != std::string::npos;
    if (found) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "no OFD write lock of byte 1000000007 in /proc/locks:\n" << all;
}

// What a writer checks before it writes: the file's size now, and whether
// its name still leads to it, whatever became of the working folder since.
TEST_F(RealFileTest, StateSaysWhetherTheNameStillLeadsToTheFile) {
  const std::filesystem::path before = std::filesystem::current_path();
  // The file is opened by a relative name while the working folder is the test folder, which is
  // then put back: state() must still find the name.
  std::filesystem::current_path(dir_);
  auto f = real_file_system().open("t.dbf", OpenMode::create);
  std::filesystem::current_path(before);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE(f.value->write_at(0, "0123456789", 10).ok());
  auto st = f.value->state();
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(st.value.size, 10u);
  EXPECT_TRUE(st.value.under_name);
  // Cutting by name keeps the inode, so the file is still the one under its name and shows 4
  // bytes.
  std::filesystem::resize_file(path("t.dbf"), 4);  // cut in place: the same file
  st = f.value->state();
  EXPECT_EQ(st.value.size, 4u);
  EXPECT_TRUE(st.value.under_name);
  const struct {
    const char* what;
    void (*put)(const std::filesystem::path& dir);
  } replacements[] = {
      {"another file renamed over it",
       [](const std::filesystem::path& dir) {
         std::ofstream(dir / "older") << "older";
         std::filesystem::rename(dir / "older", dir / "t.dbf");
       }},
      {"removed", [](const std::filesystem::path& dir) { std::filesystem::remove(dir / "t.dbf"); }},
      {"a link to it in its place",
       [](const std::filesystem::path& dir) {
         std::filesystem::rename(dir / "t.dbf", dir / "moved");
         std::filesystem::create_symlink(dir / "moved", dir / "t.dbf");
       }},
  };
  for (const auto& r : replacements) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Each case starts from an empty folder and a new file.
    auto g = real_file_system().open(path("t.dbf"), OpenMode::create);
    ASSERT_TRUE(g.ok());
    r.put(dir_);
    st = g.value->state();
    ASSERT_TRUE(st.ok()) << r.what;
    // The name is looked up without following a link, so even a link to the same file counts as
    // the name no longer leading to it.
    EXPECT_FALSE(st.value.under_name) << r.what;
  }
}

TEST_F(RealFileTest, MappingsAreRefusedWhileTheEnvironmentSaysSo) {
  auto f = real_file_system().open(path("t.dbf"), OpenMode::create);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE(f.value->write_at(0, "x", 1).ok());
  // The file holds one byte, yet a view of 4096 bytes is still made; only the byte the file holds
  // may be read.
  EXPECT_NE(f.value->map_view(4096), nullptr);
  ::setenv(kNoMappingsVariable, "1", 1);
  EXPECT_EQ(f.value->map_view(4096), nullptr);
  EXPECT_EQ(f.value->map_writable_view(4096), nullptr);
  ::unsetenv(kNoMappingsVariable);
  EXPECT_NE(f.value->map_view(4096), nullptr);
}

// A store into a writable view is in the file at once: a read and another
// open's view see it.
TEST_F(RealFileTest, AStoreIntoAWritableViewIsAWriteToTheFile) {
  auto f = real_file_system().open(path("t.ntx"), OpenMode::create);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE(f.value->write_at(0, "abcd", 4).ok());
  auto w = f.value->map_writable_view(4096);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->writable(), nullptr);
  // A view from map_view gives no writable pointer.
  EXPECT_EQ(f.value->map_view(4096)->writable(), nullptr);
  w->writable()[1] = 'X';
  auto other = real_file_system().open(path("t.ntx"), OpenMode::existing);
  ASSERT_TRUE(other.ok());
  char got[4] = {};
  // A separate open reads the stored byte without any sync or write_at call.
  ASSERT_TRUE(other.value->read_at(0, got, 4).ok());
  EXPECT_EQ(std::string(got, 4), "aXcd");
  EXPECT_EQ(other.value->map_view(4096)->data()[1], 'X');
}

}  // namespace
}  // namespace platform::os

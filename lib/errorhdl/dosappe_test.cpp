/*
 * Tests DOSAPPE on real files in a fresh temporary folder per test: creation with mode 0660,
 * writing over trailing Ctrl-Z, failure on a missing folder, forked processes appending to one log
 * at once, and finding the error log in any letter case.
 */
#include "lib/errorhdl/dosappe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "lib/errorhdl/error.h"

namespace {

namespace fs = std::filesystem;

class DosAppe : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs and tests from sharing a folder; the removal clears
    // anything an earlier run left behind.
    dir_ = fs::temp_directory_path() /
           ("dosappe-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const fs::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
  }

  fs::path dir_;
};

TEST_F(DosAppe, CreatesAMissingFileForTheOwnerAndItsGroup) {
  const fs::path log = dir_ / "error";
  ASSERT_TRUE(DOSAPPE(log, "prima riga"));
  EXPECT_EQ(bytes(log), "prima riga\r\n");
  // A successful append also resets ERRORCODE to 0.
  EXPECT_EQ(ERRORCODE(), 0);
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  // Only the permission bits are compared: read and write for owner and group, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST_F(DosAppe, WritesOverTrailingCtrlZButNeverTheFirstByte) {
  const std::string run(700, '\x1a');  // longer than one read of the tail
  // A Ctrl-Z is written over only when it trails the file and is not its first byte, so "x\x1ay"
  // keeps its inner one and a file of Ctrl-Z alone keeps one.
  const std::pair<std::string, std::string> cases[] = {
      {"", "L\r\n"},
      {"x", "xL\r\n"},
      {"x\x1a", "xL\r\n"},
      {"x\x1a\x1a", "xL\r\n"},
      {"a\r\n\x1a", "a\r\nL\r\n"},
      {"x\x1ay", "x\x1ayL\r\n"},
      {"\x1a", "\x1aL\r\n"},
      {"\x1a\x1a", "\x1aL\r\n"},
      {"x" + run, "xL\r\n"},
      {run, "\x1aL\r\n"},
  };
  for (const auto& [before, after] : cases) {
    const fs::path log = dir_ / "log.txt";
    put(log, before);
    EXPECT_TRUE(DOSAPPE(log, "L"));
    EXPECT_EQ(bytes(log), after) << "file of " << before.size() << " bytes";
  }
}

TEST_F(DosAppe, FailsWithoutWritingWhenTheFileCannotBeOpened) {
  // The folder "missing" does not exist, so the open fails with ENOENT, shown as code 2, and the
  // folder is not created.
  EXPECT_FALSE(DOSAPPE(dir_ / "missing" / "log.txt", "x"));
  EXPECT_EQ(ERRORCODE(), errorhdl::os_code::kNotFound);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// Several workstations append to one log at once, while the file ends with a
// Ctrl-Z that one of them must overwrite: every line arrives whole, exactly
// once, and the Ctrl-Z is gone. Repeated so the race at the Ctrl-Z recurs.
TEST_F(DosAppe, ConcurrentAppendersNeverOverwriteEachOther) {
  const fs::path log = dir_ / "error";
  constexpr int kRounds = 8, kWriters = 4, kLines = 40;
  for (int round = 0; round < kRounds; ++round) {
    // Every round starts again from one line followed by a Ctrl-Z.
    put(log, "start\r\n\x1a");
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        bool ok = true;
        for (int i = 0; i < kLines; ++i) {
          // DOSAPPE is called first so that a failure never skips the later lines.
          ok = DOSAPPE(log, "writer " + std::to_string(w) + " line " + std::to_string(i)) && ok;
        }
        ::_exit(ok ? 0 : 1);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      // A child exits with 1 if any of its appends reported failure.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string all = bytes(log);
    ASSERT_EQ(all.find('\x1a'), std::string::npos) << "round " << round;
    ASSERT_EQ(all.substr(0, 7), "start\r\n");
    std::istringstream in(all);
    std::multiset<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      // getline removes only the LF, so every line must still end in the CR of its CR LF.
      ASSERT_EQ(line.back(), '\r');
      line.pop_back();
      lines.insert(line);
    }
    // That makes 161 lines: "start" plus 4 writers times 40, each checked below to appear exactly
    // once.
    ASSERT_EQ(lines.size(), 1u + kWriters * kLines);
    for (int w = 0; w < kWriters; ++w) {
      for (int i = 0; i < kLines; ++i) {
        ASSERT_EQ(lines.count("writer " + std::to_string(w) + " line " + std::to_string(i)), 1u);
      }
    }
  }
}

TEST_F(DosAppe, TheErrorLogIsFoundWhateverItsCase) {
  EXPECT_EQ(errorhdl::error_log_path(dir_), dir_ / "error");
  put(dir_ / "Error", "old\r\n");
  // The existing "Error" wins over the lower-case name, and the append goes there without creating
  // "error".
  EXPECT_EQ(errorhdl::error_log_path(dir_), dir_ / "Error");
  ASSERT_TRUE(DOSAPPE(errorhdl::error_log_path(dir_), "new"));
  EXPECT_EQ(bytes(dir_ / "Error"), "old\r\nnew\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "error"));
}

}  // namespace

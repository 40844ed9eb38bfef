// New names on a file system that takes no rename flags (NFS, many FUSE
// file systems, older ZFS), stood in for by the renameat2 linked into this
// binary: every way the program takes a new name still refuses a taken one,
// and of two workstations creating one file at once, one wins.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/new_file.h"
#include "platform/os/test_folder.h"
#include "settings/ini.h"

namespace {

namespace fs = std::filesystem;
namespace pos = platform::os;
using pos::testing::TestFolder;

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct stat stat_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st;
}

TEST(NoRenameFlags, TheFileSystemHereRefusesThem) {
  TestFolder t;
  t.write("a", "a");
  EXPECT_EQ(::renameat2(AT_FDCWD, (t / "a").c_str(), AT_FDCWD, (t / "b").c_str(), RENAME_NOREPLACE),
            -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(::renameat2(AT_FDCWD, (t / "a").c_str(), AT_FDCWD, (t / "b").c_str(), 0), 0);
}

// Each way of taking a new name, on a free name and on a taken one.
struct Taking {
  const char* what;
  std::function<int(const TestFolder&)> take;  // makes "new.ini" from "mine"
};

TEST(NoRenameFlags, ANewNameIsTakenOnceAndATakenOneIsLeftAlone) {
  const Taking takings[] = {
      {"a temporary file adopted",
       [](const TestFolder& t) {
         pos::TemporaryFile temp(t / "new.ini");
         if (!temp.ok() || ::write(temp.fd(), "mine", 4) != 4) return -1;
         return temp.adopt(t / "new.ini", {.keep_existing = true}).error;
       }},
      {"a copy to a new name",
       [](const TestFolder& t) {
         t.write("source", "mine");
         int error = 0;
         const auto r = pos::copy_to_new(t / "source", t / "new.ini", &error);
         fs::remove(t / "source");
         return r == pos::CopyResult::copied ? 0 : r == pos::CopyResult::exists ? EEXIST : error;
       }},
      {"a file moved to a new name",
       [](const TestFolder& t) {
         t.write("made.new", "mine");
         int error = 0;
         const bool moved = pos::move_to_new(t / "made.new", t / "new.ini", &error);
         fs::remove(t / "made.new");
         return moved ? 0 : error;
       }},
  };
  for (const Taking& k : takings) {
    SCOPED_TRACE(k.what);
    TestFolder t;
    EXPECT_EQ(k.take(t), 0);
    EXPECT_EQ(bytes_of(t / "new.ini"), "mine");
    EXPECT_EQ(stat_of(t / "new.ini").st_nlink, 1u);
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"new.ini"});

    t.write("new.ini", "theirs");
    EXPECT_EQ(k.take(t), EEXIST);
    EXPECT_EQ(bytes_of(t / "new.ini"), "theirs");
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"new.ini"});
  }
}

// The refusals of the file systems stood in for here, each while its
// variable is set.
struct Refusals {
  const char* what;
  const char* variable;  // nullptr: rename flags alone
};
constexpr Refusals kRefusals[] = {
    {"rename flags", nullptr},
    {"rename flags and hard links", "PLANZOTI_NO_HARD_LINKS"},
    {"rename flags and exclusive locks on read-only descriptors", "PLANZOTI_NO_READ_ONLY_LOCKS"},
};

// Sets the variable of `r` for as long as it lives.
class Refusing {
 public:
  explicit Refusing(const Refusals& r) : variable_(r.variable) {
    if (variable_ != nullptr) ::setenv(variable_, "1", 1);
  }
  ~Refusing() {
    if (variable_ != nullptr) ::unsetenv(variable_);
  }

 private:
  const char* variable_;
};

TEST(NoRenameFlags, TheStandInsRefuseWhatTheirVariablesSay) {
  TestFolder t;
  t.write("a", "a");
  {
    Refusing r(kRefusals[1]);
    EXPECT_EQ(::linkat(AT_FDCWD, (t / "a").c_str(), AT_FDCWD, (t / "b").c_str(), 0), -1);
    EXPECT_EQ(errno, EPERM);
  }
  const int fd = ::open((t / "a").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    Refusing r(kRefusals[2]);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EBADF);
  }
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

// A first start writes main.ini and secrets.ini, both missing, and every
// later key goes into them beside the first.
TEST(NoRenameFlags, TheSettingsFilesAreWrittenAndGrowKeyByKey) {
  for (const Refusals& refusals : kRefusals) {
    SCOPED_TRACE(refusals.what);
    TestFolder t;
    Refusing refusing(refusals);
    for (const bool secret : {false, true}) {
      const fs::path file = t / (secret ? "secrets.ini" : "main.ini");
      for (const char* key : {"nRow", "nCol", "FontSize"}) {
        int error = 0;
        ASSERT_TRUE(ini_update(
            file.string(), [&](IniModel& m) { INIPUT(m, "screen", std::string(key), "25"); },
            {.secret = secret}, &error))
            << key << ": " << pos::file_error_text(file, error);
      }
      EXPECT_EQ(bytes_of(file), "[screen]\r\nnRow=25\r\nnCol=25\r\nFontSize=25\r\n");
      const struct stat st = stat_of(file);
      EXPECT_EQ(st.st_mode & 07777, secret ? pos::kSecretFileMode : pos::kSharedFileMode);
      EXPECT_EQ(st.st_nlink, 1u);
    }
    EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"main.ini", "secrets.ini"}));
  }
}

// Runs `body` in `count` processes released together; their exit codes.
std::vector<int> at_once(int count, const std::function<int(int)>& body) {
  int go[2];
  if (::pipe(go) != 0) return {};
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      char c;
      (void)!::read(go[0], &c, 1);
      ::_exit(body(i));
    }
    pids.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);  // every child's read returns at once
  std::vector<int> codes;
  for (const pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  return codes;
}

// Two workstations creating the same new file at once: one wins, the other
// is told the name is taken, and what stands is the winner's whole file.
TEST(NoRenameFlags, OfTwoWorkstationsCreatingOneFileOneWinsTheOtherSeesItTaken) {
  for (int round = 0; round < 20; ++round) {
    TestFolder t;
    const std::vector<int> codes = at_once(2, [&](int i) {
      pos::TemporaryFile temp(t / "_r001d.dbf");
      const std::string mine(4096, static_cast<char>('a' + i));
      if (!temp.ok() || ::write(temp.fd(), mine.data(), mine.size()) != 4096) return 3;
      const int error = temp.adopt(t / "_r001d.dbf", {.keep_existing = true}).error;
      return error == 0 ? 10 + i : error == EEXIST ? 1 : 2;
    });
    ASSERT_EQ(codes.size(), 2u);
    const int wins = std::count_if(codes.begin(), codes.end(), [](int c) { return c >= 10; });
    ASSERT_EQ(wins, 1) << codes[0] << " " << codes[1];
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), 1);
    const int winner = codes[0] >= 10 ? codes[0] - 10 : codes[1] - 10;
    EXPECT_EQ(bytes_of(t / "_r001d.dbf"), std::string(4096, static_cast<char>('a' + winner)));
    EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"_r001d.dbf"});
  }
}

// Two first starts at once completing the missing secrets file: the second
// finds the first's file (with its second name for a moment) and adds its
// key to it; none is refused and none lost.
TEST(NoRenameFlags, TwoFirstStartsAtOnceKeepBothSecrets) {
  for (const Refusals& refusals : kRefusals) {
    SCOPED_TRACE(refusals.what);
    Refusing refusing(refusals);
    for (int round = 0; round < 10; ++round) {
      TestFolder t;
      const fs::path file = t / "secrets.ini";
      const std::vector<int> codes = at_once(2, [&](int i) {
        return ini_update(file.string(),
                          [&](IniModel& m) { INIPUT(m, "secrets", "k" + std::to_string(i), "v"); },
                          {.secret = true})
                   ? 0
                   : 1;
      });
      EXPECT_EQ(codes, (std::vector<int>{0, 0}));
      const IniModel kept = ini_parse(bytes_of(file));
      EXPECT_EQ(INIGET(kept, IniRef(std::string("secrets")), IniRef(std::string("k0"))), "v");
      EXPECT_EQ(INIGET(kept, IniRef(std::string("secrets")), IniRef(std::string("k1"))), "v");
      EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"secrets.ini"});
    }
  }
}

}  // namespace

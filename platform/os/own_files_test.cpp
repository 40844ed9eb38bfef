// What another member of the practice's group can put under a name the
// program uses in the shared folder: a link, a device, a FIFO, a folder, a
// second name for one of the tables. None of it is read, written, copied or
// given a mode through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/files.h"
#include "platform/os/new_file.h"
#include "platform/os/paths.h"
#include "platform/os/random_access_file.h"
#include "platform/os/test_folder.h"

namespace platform::os {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

std::string raw_bytes(const fs::path& p) {
  std::string out;
  const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return "<none>";
  char buf[256];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The errno `call` ends with, or -1 when it is still running after `limit`
// (left to end on its own: a hung open cannot be cancelled).
int error_within(std::function<int()> call, std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<int>>();
  std::future<int> result = done->get_future();
  std::thread([call = std::move(call), done] { done->set_value(call()); }).detach();
  return result.wait_for(limit) == std::future_status::ready ? result.get() : -1;
}

// Every way the program reads or writes a file it takes for its own.
struct Use {
  const char* what;
  std::function<int(const testing::TestFolder&)> run;  // the errno, 0 on success
};

const std::vector<Use>& uses() {
  static const std::vector<Use> all = {
      {"read whole", [](const auto& t) { return read_file(t / "main.ini").error; }},
      {"text file read",
       [](const auto& t) { return File::open(t / "main.ini", File::Mode::read).error(); }},
      {"replace", [](const auto& t) { return write_file(t / "main.ini", "a=1\r\n").error; }},
      {"update",
       [](const auto& t) {
         return update_file(t / "main.ini",
                            [](const auto& now) { return now.value_or("") + "a=1\r\n"; })
             .error;
       }},
      {"update a secret",
       [](const auto& t) {
         return update_file(t / "main.ini",
                            [](const auto& now) { return now.value_or("") + "a=1\r\n"; },
                            {.kind = FileKind::secret})
             .error;
       }},
      {"settle a secret", [](const auto& t) { return settle_secret_file(t / "main.ini").error; }},
      {"copy from",
       [](const auto& t) { return copy_whole_file(t / "main.ini", t / "copy").error; }},
      {"copy onto",
       [](const auto& t) {
         t.write("source", "a=1\r\n");
         const int err = copy_whole_file(t / "source", t / "main.ini").error;
         fs::remove(t / "source");
         return err;
       }},
      {"copy to a new name",
       [](const auto& t) {
         int err = 0;
         return copy_to_new(t / "main.ini", t / "copy", &err) == CopyResult::failed ? err : 0;
       }},
      {"append", [](const auto& t) { return append_to_file(t / "main.ini", "a=1\r\n").error; }},
      {"table open",
       [](const auto& t) {
         return real_file_system().open((t / "main.ini").string(), OpenMode::existing).error;
       }},
  };
  return all;
}

// What stands under the name, and what the program must refuse it with.
struct Plant {
  const char* what;
  std::function<void(const testing::TestFolder&)> make;
  int refusal;
};

TEST(OwnFiles, ALinkOrSpecialFileUnderTheNameIsRefusedAtOnceAndLeftAlone) {
  const Plant plants[] = {
      {"link to a private file",
       [](const auto& t) { fs::create_symlink(t / "private", t / "main.ini"); }, kLinkRefused},
      {"link to /dev/zero", [](const auto& t) { fs::create_symlink("/dev/zero", t / "main.ini"); },
       kLinkRefused},
      {"FIFO", [](const auto& t) { ::mkfifo((t / "main.ini").c_str(), 0660); }, kIsAFifo},
      {"folder", [](const auto& t) { fs::create_directory(t / "main.ini"); }, kIsAFolder},
  };
  for (const Plant& p : plants) {
    for (const Use& u : uses()) {
      SCOPED_TRACE(std::string(p.what) + " / " + u.what);
      testing::TestFolder t;
      t.write("private", "PRIVATE");
      ::chmod((t / "private").c_str(), 0600);
      p.make(t);
      const auto before = names_in(t.path());
      const int err = error_within([&] { return u.run(t); }, 1s);
      // A folder opened for reading is refused by the check, for writing by
      // the open itself.
      if (std::string(p.what) == "folder" && err == EISDIR) continue;
      EXPECT_EQ(err, p.refusal);
      EXPECT_EQ(raw_bytes(t / "private"), "PRIVATE");
      EXPECT_EQ(mode_of(t / "private"), 0600u);
      EXPECT_EQ(names_in(t.path()), before);
    }
  }
}

// Each refusal of the program has a code of its own and says its cause; an
// error the system answers is told in the system's words, the ones that
// share a number with no refusal any more included.
TEST(OwnFiles, TheMessageNamesTheFileAndWhy) {
  const struct {
    int error;
    const char* text;
  } cases[] = {
      {kLinkRefused, "main.ini: \x8a un collegamento e non viene seguito"},
      {kNotAFile, "main.ini: non \x8a un file regolare"},
      {kIsAFolder, "main.ini: non \x8a un file regolare ma una cartella"},
      {kIsAFifo, "main.ini: non \x8a un file regolare ma una FIFO"},
      {kIsADevice, "main.ini: non \x8a un file regolare ma un dispositivo"},
      {kIsASocket, "main.ini: non \x8a un file regolare ma un socket"},
      {kSharedLink, "main.ini: ha pi\x97 di un nome (collegamento fisico)"},
      {kTooLarge, "main.ini: \x8a troppo grande per un file del programma"},
      {kSwapped, "main.ini: il file temporaneo \x8a stato sostituito da altri"},
      {kDanglingLink, "main.ini: \x8a un collegamento a un percorso che non esiste"},
      {ENOENT, "main.ini: No such file or directory"},
      {EINVAL, "main.ini: Invalid argument"},
      {ESTALE, "main.ini: Stale file handle"},
      {ELOOP, "main.ini: Too many levels of symbolic links"},
      {EFBIG, "main.ini: File too large"},
      {EMLINK, "main.ini: Too many links"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_error_text("main.ini", c.error), c.text) << c.error;
    EXPECT_EQ(is_refusal(c.error), c.error >= kFirstRefusal) << c.error;
  }
  // No refusal is a number the system uses.
  for (int e = kFirstRefusal; e <= kLastRefusal; ++e)
    EXPECT_EQ(std::string(std::strerror(e)), "Unknown error " + std::to_string(e));
}

// A second name for a table under the secret's name: giving the secret its
// mode would take the table from the rest of the practice.
TEST(OwnFiles, ASecretWithASecondNameIsNeitherNarrowedNorRead) {
  testing::TestFolder t;
  t.write("ccli.dbf", "patients");
  ASSERT_EQ(::chmod((t / "ccli.dbf").c_str(), 0660), 0);
  fs::create_hard_link(t / "ccli.dbf", t / "secrets.ini");
  EXPECT_EQ(settle_secret_file(t / "secrets.ini").error, kSharedLink);
  bool changed = false;
  const auto r = update_file(t / "secrets.ini",
                             [&](const auto&) {
                               changed = true;
                               return std::string("k=v\r\n");
                             },
                             {.kind = FileKind::secret});
  EXPECT_EQ(r.error, kSharedLink);
  EXPECT_FALSE(changed);
  EXPECT_EQ(mode_of(t / "ccli.dbf"), 0660u);
  EXPECT_EQ(raw_bytes(t / "ccli.dbf"), "patients");
}

TEST(OwnFiles, AWholeReadStopsAtItsLimit) {
  testing::TestFolder t;
  t.write("big", std::string(100, 'x'));
  EXPECT_EQ(read_file(t / "big", 99).error, kTooLarge);
  EXPECT_EQ(read_file(t / "big", 100).value.size(), 100u);
}

// Whoever swaps a link in for the temporary file while it is written gets
// nothing through it, and the swap is reported instead of a success.
TEST(OwnFiles, ATemporaryFileSwappedForALinkIsNeverWrittenThroughNorPutInPlace) {
  for (const bool aside : {false, true}) {
    SCOPED_TRACE(aside ? "set aside while others wait" : "held open");
    testing::TestFolder t;
    t.write("private", "PRIVATE");
    ::chmod((t / "private").c_str(), 0600);
    TemporaryFile temp(t / "2020-01.zip");
    ASSERT_TRUE(temp.ok());
    ASSERT_EQ(::write(temp.fd(), "arch", 4), 4);
    if (aside) {
      ASSERT_TRUE(temp.set_aside().ok());
    }
    const fs::path name = temp.name();
    fs::rename(name, t / "moved");
    fs::create_symlink(t / "private", name);
    if (!aside) {
      ASSERT_EQ(::write(temp.fd(), "ive", 3), 3);
    }
    EXPECT_EQ(temp.adopt(t / "2020-01.zip").error, kSwapped);
    EXPECT_EQ(raw_bytes(t / "private"), "PRIVATE");
    EXPECT_EQ(mode_of(t / "private"), 0600u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / "2020-01.zip")));
    EXPECT_TRUE(fs::is_symlink(name));  // someone else's, left to them
  }
}

// A replaced file is on the disk before its name is, and its name before
// the call returns: the file is flushed, then the folder.
TEST(OwnFiles, AReplacedFileAndItsFolderAreFlushedInThatOrder) {
  testing::TestFolder t;
  std::vector<fs::path> synced;
  set_sync_observer([&](const fs::path& p) { synced.push_back(p); });
  const struct {
    const char* what;
    std::function<bool()> replace;
  } cases[] = {
      {"main.ini saved", [&] { return write_file(t / "main.ini", "a=1\r\n").ok(); }},
      {"main.ini updated",
       [&] {
         return update_file(t / "main.ini", [](const auto&) { return std::string("b=2\r\n"); })
             .ok();
       }},
      {"secrets.ini made",
       [&] {
         return update_file(t / "secrets.ini", [](const auto&) { return std::string("c=3\r\n"); },
                            {.kind = FileKind::secret})
             .ok();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    synced.clear();
    ASSERT_TRUE(c.replace());
    const fs::path file =
        std::string(c.what).starts_with("secrets") ? t / "secrets.ini" : t / "main.ini";
    EXPECT_EQ(synced, (std::vector<fs::path>{file, t.path()}));
  }
  set_sync_observer(nullptr);
}

// Users who may only read each other's file still wait for each other.
TEST(OwnFiles, UpdatesInParallelKeepEveryChange) {
  testing::TestFolder t;
  constexpr int kThreads = 4, kEach = 15;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < kEach; ++k)
        (void)update_file(t / "secrets.ini", [&](const auto& now) {
          return now.value_or("") + "k" + std::to_string(i) + "_" + std::to_string(k) + "=1\n";
        });
    });
  for (auto& th : threads) th.join();
  const std::string kept = raw_bytes(t / "secrets.ini");
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), kThreads * kEach);
}

// An access ACL in its stored form: the owner, group and other entries with
// the given permissions, `named` (tag, permissions, id) between them, and
// a mask when there are named entries.
struct AclEntry {
  unsigned tag, perm;
  std::uint32_t id;
};
std::string acl_bytes(const std::vector<AclEntry>& named) {
  std::vector<AclEntry> all{{0x01, 6, 0xffffffff}};
  for (const AclEntry& e : named)
    if (e.tag == 0x02) all.push_back(e);
  all.push_back({0x04, 0, 0xffffffff});
  for (const AclEntry& e : named)
    if (e.tag == 0x08) all.push_back(e);
  if (!named.empty()) all.push_back({0x10, 7, 0xffffffff});
  all.push_back({0x20, 0, 0xffffffff});
  std::string out{'\x02', 0, 0, 0};
  for (const AclEntry& e : all)
    for (const std::uint32_t v : {e.tag | e.perm << 16, e.id})
      for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xff);
  return out;
}

// A file of this user's, in a folder of his, opened to another user or
// group through an ACL, on itself or on its folder, is not his alone.
TEST(OwnFiles, AnAclGivingAnotherUserOrGroupWriteMakesAFileNotThisUsersAlone) {
  constexpr std::uint32_t kOther = 4321;
  const std::uint32_t me = ::geteuid();
  const struct {
    const char* what;
    bool on_folder;
    std::vector<AclEntry> named;
    bool alone;
  } cases[] = {
      {"no ACL", false, {}, true},
      {"another user may write the file", false, {{0x02, 6, kOther}}, false},
      {"another user may write the folder", true, {{0x02, 7, kOther}}, false},
      {"another group may write the file", false, {{0x08, 6, kOther}}, false},
      {"another user may only read it", false, {{0x02, 4, kOther}}, true},
      {"this user named himself", false, {{0x02, 6, me}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestFolder folder;
    const fs::path dir = folder / "mine";
    fs::create_directory(dir);
    ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
    const fs::path file = dir / "main.ini";
    std::ofstream(file) << "[x]\n";
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    if (!c.named.empty()) {
      const std::string acl = acl_bytes(c.named);
      const fs::path target = c.on_folder ? dir : file;
      if (::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        if (errno == ENOTSUP || errno == EOPNOTSUPP) GTEST_SKIP() << "no ACLs on this file system";
        FAIL() << std::strerror(errno);
      }
    }
    FileOrigin origin;
    ASSERT_TRUE(read_file(file, kMaxWholeRead, &origin).ok());
    EXPECT_EQ(origin.only_this_user, c.alone);
    EXPECT_EQ(read_user_file(file).ok(), c.alone);
  }
}

TEST(PrivateFolder, ANameSomeoneElseHoldsGivesANewFolderOfOurOwn) {
  const struct {
    const char* what;
    std::function<void(const testing::TestFolder&)> plant;
  } cases[] = {
      // Our own closed folder: a trailing "/" must not let the link through.
      {"link to a folder of ours",
       [](const auto& t) {
         fs::create_directory(t / "ours");
         ::chmod((t / "ours").c_str(), 0700);
         fs::create_directory_symlink(t / "ours", t / "jq");
       }},
      {"folder open to others",
       [](const auto& t) {
         fs::create_directory(t / "jq");
         ::chmod((t / "jq").c_str(), 0777);
       }},
      {"file", [](const auto& t) { t.write("jq", "x"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestFolder t;
    c.plant(t);
    const auto folder = private_folder((t / "jq").string() + "/");
    ASSERT_TRUE(folder);
    EXPECT_NE(*folder, t / "jq");
    EXPECT_EQ(folder->parent_path(), t.path());
    EXPECT_EQ(mode_of(*folder), 0700u);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(*folder)));
  }
  testing::TestFolder t;
  EXPECT_EQ(private_folder((t / "jq").string() + "/"), t / "jq");
  EXPECT_EQ(mode_of(t / "jq"), 0700u);
  EXPECT_EQ(private_folder(t / "jq"), t / "jq");  // ours: used again
}

}  // namespace
}  // namespace platform::os

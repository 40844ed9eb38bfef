#include "settings/secrets.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/keys.h"
#include "platform/console/testing.h"
#include "platform/core/cp437.h"
#include "platform/core/program_exit.h"

#include "platform/os/test_folder.h"

namespace {

// Every user of the practice reads the secrets through the folder's group;
// nobody else does.
TEST(Secret, DefaultIsStoredForTheFoldersGroupAndLaterValuesWin) {
  platform::os::testing::TestFolder folder;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  // As root the folder can be given a group this process is not in.
  const gid_t group = ::geteuid() == 0 ? 4321 : ::getegid();
  ASSERT_EQ(::chown(".", static_cast<uid_t>(-1), group), 0);
  auto expect_mode = [&](const char* what) {
    struct stat st {};
    ASSERT_EQ(::lstat(kSecretsFile, &st), 0) << what;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << what;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << what;
    EXPECT_EQ(st.st_gid, group) << what;
  };

  EXPECT_EQ(SECRET(secret::kHiddenKeys, "abc"), "abc");
  expect_mode("a new file");

  // A value changed by the owner is the one in force; the default is not
  // written again. A file of an older version (0600, or open to others, of
  // the user's own group) is given the secret mode and the folder's group.
  for (const mode_t old : {0600, 0644}) {
    std::filesystem::remove(kSecretsFile);
    std::ofstream(kSecretsFile, std::ios::binary) << "[secrets]\r\nsequenza=xyz\r\n";
    ASSERT_EQ(::chown(kSecretsFile, static_cast<uid_t>(-1), ::getegid()), 0);
    ::chmod(kSecretsFile, old);
    EXPECT_EQ(SECRET(secret::kHiddenKeys, "abc"), "xyz");
    expect_mode("an older file");
    // A second secret is added beside the first.
    EXPECT_EQ(SECRET(secret::kArchivePassword, "def"), "def");
    EXPECT_EQ(SECRET(secret::kHiddenKeys, "abc"), "xyz");
    expect_mode("after a default was added");
  }
  std::filesystem::current_path(cwd);
}

// A secrets file that exists but cannot be read stops the program after an
// alert, and is left exactly as it was: its secrets are never replaced by
// the defaults.
class UnreadableSecrets : public platform::console::ConsoleTest {
 protected:
  UnreadableSecrets() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.path());
  }
  ~UnreadableSecrets() override { std::filesystem::current_path(previous_); }

  // Asks for a secret expecting the alert, which says why, and the end of
  // the program.
  void expect_stop(const std::string& why) {
    const std::size_t width = 51, chars = platform::core::utf8_to_cp437(why).size();
    const std::size_t left = (width - chars) / 2;
    script()
        .expect(platform::console::ScreenExpect{
            .text = "│ Errore: non è possibile leggere il file secrets.ini │\n"
                    "│ " +
                    std::string(left, ' ') + why + std::string(width - chars - left, ' ') + " │",
            .top = 10,
            .left = 12})
        .key(platform::console::key::Enter);
    try {
      SECRET(secret::kMaintenancePassword, "default");
      ADD_FAILURE() << "the program went on";
    } catch (const platform::core::ProgramExit& end) {
      EXPECT_EQ(end.code(), 1);
    }
  }

  platform::os::testing::TestFolder folder_;
  std::filesystem::path previous_;
};

TEST_F(UnreadableSecrets, AFolderInItsPlaceIsLeftAlone) {
  std::filesystem::create_directory(kSecretsFile);
  expect_stop("non è un file regolare ma una cartella");
  EXPECT_TRUE(std::filesystem::is_directory(kSecretsFile));
  EXPECT_TRUE(std::filesystem::is_empty(kSecretsFile));
}

TEST_F(UnreadableSecrets, ALinkToNothingIsNotReplaced) {
  std::filesystem::create_symlink("gone.ini", kSecretsFile);
  expect_stop("è un collegamento e non viene seguito");
  EXPECT_TRUE(std::filesystem::is_symlink(kSecretsFile));
  EXPECT_FALSE(std::filesystem::exists("gone.ini"));
}

TEST_F(UnreadableSecrets, AFileWithoutReadRightKeepsItsSecrets) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads any file";
  const std::string kept = "[secrets]\r\nmanutenzione=mine\r\narchivio=other\r\n";
  std::ofstream(kSecretsFile, std::ios::binary) << kept;
  ::chmod(kSecretsFile, 0200);
  expect_stop("Permission denied");
  ::chmod(kSecretsFile, 0600);
  std::ifstream in(kSecretsFile, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept);
}

// Whatever another member of the group puts under the name, the program
// stops at once, and nothing of it is changed or read into a new file.
TEST_F(UnreadableSecrets, WhatIsNotTheSecretsFileStopsAtOnceAndIsLeftAlone) {
  std::ofstream("elsewhere.ini", std::ios::binary) << "[secrets]\r\nsequenza=xyz\r\n";
  ::chmod("elsewhere.ini", 0600);
  std::ofstream("ccli.dbf", std::ios::binary) << "patients";
  ::chmod("ccli.dbf", 0660);
  const struct {
    const char* what;
    std::function<void()> plant;
    const char* why;
  } cases[] = {
      {"a link to a readable file",
       [] { std::filesystem::create_symlink("elsewhere.ini", kSecretsFile); },
       "è un collegamento e non viene seguito"},
      {"a link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", kSecretsFile); },
       "è un collegamento e non viene seguito"},
      {"a FIFO", [] { ::mkfifo(kSecretsFile, 0660); }, "non è un file regolare ma una FIFO"},
      {"a second name for a table",
       [] { std::filesystem::create_hard_link("ccli.dbf", kSecretsFile); },
       "ha più di un nome (collegamento fisico)"},
      // A file cut short by a power cut: its secrets are lost, and the
      // defaults must not take their place in silence.
      {"an empty file", [] { std::ofstream(kSecretsFile, std::ios::binary); }, "il file è vuoto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    const auto start = std::chrono::steady_clock::now();
    expect_stop(c.why);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    struct stat st {};
    ASSERT_EQ(::stat("elsewhere.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat("ccli.dbf", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(std::filesystem::file_size("ccli.dbf"), 8u);
    ASSERT_EQ(::lstat(kSecretsFile, &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode) && st.st_size > 0 && st.st_nlink == 1);
    std::filesystem::remove(kSecretsFile);
  }
}

// A secrets file that cannot be written (here a folder where nothing can be
// made) is told at once, whichever secret is read first, and the shipped
// values stay in force: the maintenance password's is named, since nobody
// could read it in the file.
TEST_F(UnreadableSecrets, AFileThatCannotBeWrittenIsToldWithTheMaintenanceDefault) {
  std::filesystem::current_path("/proc");
  const int probe = ::open(".planzoti-probe", O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_LT(probe, 0);
  const std::vector<std::string> lines = {
      "ATTENZIONE: secrets.ini: " + std::string(std::strerror(errno)),
      "le password restano quelle di serie fino all'uscita",
      "password di manutenzione di serie: Kt9VandeL"};
  std::size_t width = 6;
  for (const std::string& l : lines) width = std::max(width, l.size());
  const int top = (25 - 4 - static_cast<int>(lines.size())) / 2;
  const int left = (80 - 4 - static_cast<int>(width)) / 2;
  const std::pair<const char*, const char*> firsts[] = {
      {secret::kHiddenKeys, "$lumi"},
      {secret::kArchivePassword, "abc"},
      {secret::kMaintenancePassword, "Kt9VandeL"}};
  for (const auto& [first, shipped] : firsts) {
    SCOPED_TRACE(first);
    // Told once a run: each in a run of its own.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      platform::console::HeadlessSession run;
      run.backend().on_mismatch = [](const std::string&) {};
      for (std::size_t i = 0; i < lines.size(); ++i)
        run.script().expect(platform::console::ScreenExpect{
            .text = lines[i],
            .top = top + 1 + static_cast<int>(i),
            .left = left + 2 + static_cast<int>((width - lines[i].size()) / 2),
            .width = static_cast<int>(lines[i].size())});
      run.script().key(platform::console::key::Enter);
      const bool in_force = SECRET(first, shipped) == shipped &&
                            SECRET(secret::kMaintenancePassword, "Kt9VandeL") == "Kt9VandeL";
      const bool shown =
          run.backend().finish(run.con().screen()).empty() && run.backend().mismatches().empty();
      ::_exit(in_force && shown ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

}  // namespace

#include "settings/secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/console/keys.h"
#include "platform/console/testing.h"
#include "platform/core/program_exit.h"

#include "platform/os/test_folder.h"

namespace {

TEST(Secret, DefaultIsStoredOwnerOnlyAndLaterValuesWin) {
  platform::os::testing::TestFolder folder;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());

  EXPECT_EQ(SECRET(secret::kHiddenKeys, "abc"), "abc");
  struct stat st {};
  ASSERT_EQ(::stat(kSecretsFile, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A value changed by the owner is the one in force; the default is not written again.
  std::ofstream(kSecretsFile, std::ios::binary) << "[secrets]\r\nsequenza=xyz\r\n";
  ::chmod(kSecretsFile, 0644);
  EXPECT_EQ(SECRET(secret::kHiddenKeys, "abc"), "xyz");
  ASSERT_EQ(::stat(kSecretsFile, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a readable secrets file is narrowed to its owner";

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

  // Asks for a secret expecting the alert and the end of the program.
  void expect_stop() {
    script()
        .expect(platform::console::ScreenExpect{
            .text = "│ Errore: non è possibile leggere il file secrets.ini │",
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
  expect_stop();
  EXPECT_TRUE(std::filesystem::is_directory(kSecretsFile));
  EXPECT_TRUE(std::filesystem::is_empty(kSecretsFile));
}

TEST_F(UnreadableSecrets, ALinkToNothingIsNotReplaced) {
  std::filesystem::create_symlink("gone.ini", kSecretsFile);
  expect_stop();
  EXPECT_TRUE(std::filesystem::is_symlink(kSecretsFile));
  EXPECT_FALSE(std::filesystem::exists("gone.ini"));
}

TEST_F(UnreadableSecrets, AFileWithoutReadRightKeepsItsSecrets) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads any file";
  const std::string kept = "[secrets]\r\nmanutenzione=mine\r\narchivio=other\r\n";
  std::ofstream(kSecretsFile, std::ios::binary) << kept;
  ::chmod(kSecretsFile, 0200);
  expect_stop();
  ::chmod(kSecretsFile, 0600);
  std::ifstream in(kSecretsFile, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept);
}

}  // namespace

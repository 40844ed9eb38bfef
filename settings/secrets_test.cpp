#include "settings/secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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

}  // namespace

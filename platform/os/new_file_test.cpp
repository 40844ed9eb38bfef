/*
 * Tests for creating, copying and removing files in a temporary folder, where a link, a second
 * case of a name or a failed copy must never touch anything but the named entry. Each test uses
 * the NewFile fixture. Results are checked through read for contents and mode_of for permissions.
 */
#include "platform/os/new_file.h"
#include "platform/os/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/os/test_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::os::CopyResult;
using platform::os::testing::TestFolder;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// lstat reports a link's own mode rather than its target's, and 0 stands for nothing under the
// name.
unsigned mode_of(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class NewFile : public ::testing::Test {
 protected:
  // With umask 0077 any group bits left by umask would be stripped, so a later 0660 shows that the
  // code sets the mode itself; the destructor restores the old umask.
  NewFile() { previous_umask_ = ::umask(0077); }
  ~NewFile() override { ::umask(previous_umask_); }
  TestFolder dir_;
  mode_t previous_umask_;
};

TEST_F(NewFile, CreatesOnlyWhereNothingStandsAndWithTheSharedMode) {
  auto f = platform::os::create_new_file(dir_ / "a.tmp");
  ASSERT_TRUE(f.is_open());
  EXPECT_EQ(mode_of(dir_ / "a.tmp"), 0660u);
  // Names are matched without regard to case, so "A.TMP" finds "a.tmp" and creation is refused.
  EXPECT_FALSE(platform::os::create_new_file(dir_ / "A.TMP").is_open());  // same file, other case
  // A dangling link is a name taken: nothing is created where it points.
  fs::create_symlink(dir_ / "target", dir_ / "link.tmp");
  auto g = platform::os::create_new_file(dir_ / "link.tmp");
  EXPECT_FALSE(g.is_open());
  EXPECT_EQ(g.error(), EEXIST);
  EXPECT_FALSE(fs::exists(dir_ / "target"));
}

TEST_F(NewFile, CopyToNewKeepsAnExistingCopyAndNeverWritesThroughALink) {
  dir_.write("src.dbf", "new bytes");
  dir_.write("kept.dbf", "old copy");
  EXPECT_EQ(platform::os::copy_to_new(dir_ / "src.dbf", dir_ / "kept.dbf"), CopyResult::exists);
  EXPECT_EQ(read(dir_ / "kept.dbf"), "old copy");

  dir_.write("victim", "precious");
  fs::create_symlink(dir_ / "victim", dir_ / "copy.dbf");
  // A link planted where a temporary name might be is never written through.
  fs::create_symlink(dir_ / "victim", dir_ / "copy.dbf.tmp");
  // A link under the destination name is not an existing copy: it is replaced by a plain file with
  // the source's bytes, mode 0660 and modification time.
  EXPECT_EQ(platform::os::copy_to_new(dir_ / "src.dbf", dir_ / "copy.dbf"), CopyResult::copied);
  EXPECT_EQ(read(dir_ / "victim"), "precious");
  EXPECT_FALSE(fs::is_symlink(dir_ / "copy.dbf"));
  EXPECT_EQ(read(dir_ / "copy.dbf"), "new bytes");
  EXPECT_EQ(mode_of(dir_ / "copy.dbf"), 0660u);
  EXPECT_EQ(fs::last_write_time(dir_ / "copy.dbf"), fs::last_write_time(dir_ / "src.dbf"));
}

TEST_F(NewFile, FailedCopiesLeaveNothingAndKeepTheOldFile) {
  int error = 0;
  EXPECT_EQ(platform::os::copy_to_new(dir_ / "missing", dir_ / "x.dbf", &error),
            CopyResult::failed);
  // The optional error pointer receives the errno of the failure, here the missing source.
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(fs::exists(dir_ / "x.dbf"));

  dir_.write("old.dbf", "old");
  fs::create_directory(dir_ / "sub");
  dir_.write("sub/old.dbf", "backup");
  // A copy that fails leaves the file already at the destination as it was.
  EXPECT_FALSE(platform::os::copy_whole_file(dir_ / "missing", dir_ / "sub/old.dbf").ok());
  EXPECT_EQ(read(dir_ / "sub/old.dbf"), "backup");
  EXPECT_TRUE(platform::os::copy_whole_file(dir_ / "old.dbf", dir_ / "sub/old.dbf").ok());
  EXPECT_EQ(read(dir_ / "sub/old.dbf"), "old");
  EXPECT_EQ(fs::directory_iterator(dir_ / "sub")->path().filename(), "old.dbf");
}

TEST_F(NewFile, RemoveEntryTakesTheLinkNotItsTarget) {
  dir_.write("victim", "precious");
  fs::create_symlink(dir_ / "victim", dir_ / "_R1D.DBF");
  // The lower-case name finds the upper-case link, and only the link goes.
  EXPECT_TRUE(platform::os::remove_entry(dir_ / "_r1d.dbf"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "_R1D.DBF")));
  EXPECT_EQ(read(dir_ / "victim"), "precious");
  // Removing a name where nothing stands still counts as success.
  EXPECT_TRUE(platform::os::remove_entry(dir_ / "nothing"));
}

}  // namespace

/*
 * Tests the folder routines inside temporary folders, with paths written the system's way, using
 * backslashes, a drive letter and mixed case. InFolder makes each test's folder the process's
 * current one, because the masks and paths tested are relative. Case tables check that testing a
 * folder never moves the current folder and that a failed change leaves it where it was. Other
 * cases check that walks come out in name order without regard to case.
 */
#include "lib/dir/dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os/test_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::os::testing::TestFolder;

// Runs a test inside its own folder and puts the current folder back.
class InFolder {
 public:
  // The current folder is shared by the whole process, so it is put back in the destructor.
  explicit InFolder(const fs::path& p) : old_(fs::current_path()) { fs::current_path(p); }
  ~InFolder() { fs::current_path(old_); }
  // Copies are deleted so the old folder is restored exactly once.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path old_;
};

TEST(Makesubdir, CreatesEveryLevelOfASystemPath) {
  TestFolder t;
  InFolder in(t.path());
  EXPECT_TRUE(MAKESUBDIR(".\\bck\\"));
  EXPECT_TRUE(fs::is_directory(t / "bck"));
  EXPECT_TRUE(MAKESUBDIR(".\\bck\\"));  // already there
  // The existing "bck" is matched whatever its case, and the check looks for the new levels in
  // lower case.
  EXPECT_TRUE(MAKESUBDIR("BCK\\Anno\\Mese"));
  EXPECT_TRUE(fs::is_directory(t / "bck/anno/mese"));
  EXPECT_TRUE(MAKESUBDIR(""));
  t.write("occupato", "x");
  // A file in the way of a level makes the creation fail.
  EXPECT_FALSE(MAKESUBDIR("occupato\\sotto"));
}

TEST(Makesubdir, DriveMeansTheHomeFolder) {
  TestFolder t;
  const char* old = std::getenv("HOME");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("HOME", t.path().c_str(), 1);
  EXPECT_TRUE(MAKESUBDIR("c:\\tmp\\backup\\"));
  EXPECT_TRUE(TESTSUBDIR("C:\\TMP\\Backup"));
  ::setenv("HOME", saved.c_str(), 1);
  EXPECT_TRUE(fs::is_directory(t / "tmp/backup"));
}

TEST(Changesubdir, EntersOnlyExistingFoldersAndTestLeavesTheCurrentOne) {
  TestFolder t;
  fs::create_directories(t / "Dati/Archivio");
  t.write("file", "x");
  InFolder in(t.path());
  const fs::path start = fs::current_path();
  const struct {
    const char* path;
    bool ok;
  } cases[] = {{"dati", true},    {"DATI\\archivio\\", true},
               {".\\Dati", true}, {"manca", false},
               {"file", false},   {"", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(TESTSUBDIR(c.path), c.ok) << c.path;
    EXPECT_EQ(fs::current_path(), start) << c.path;
  }
  EXPECT_FALSE(CHANGESUBDIR("manca"));
  EXPECT_EQ(fs::current_path(), start);
  EXPECT_TRUE(CHANGESUBDIR("DATI\\ARCHIVIO\\"));
  EXPECT_EQ(fs::current_path(), start / "Dati/Archivio");
  EXPECT_TRUE(CHANGESUBDIR(""));
  EXPECT_EQ(fs::current_path(), start / "Dati/Archivio");
}

TEST(Direval, VisitsMatchingFilesSortedWithoutRegardToCase) {
  TestFolder t;
  fs::create_directory(t / "Bck");
  for (const char* name : {"planzoti2.ZIP", "PLANZOTI1.zip", "altro.zip", "planzoti3.txt"}) {
    t.write(std::string("Bck/") + name, "x");
  }
  InFolder in(t.path());
  std::vector<std::string> seen;
  auto collect = [&](const platform::os::DirEntry& e) { seen.push_back(e.name); };
  // Two names match the mask, and they come in name order without regard to case, so
  // "PLANZOTI1.zip" comes before "planzoti2.ZIP".
  EXPECT_EQ(DIREVAL(".\\bck\\planzoti*.zip", collect), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"PLANZOTI1.zip", "planzoti2.ZIP"}));
  seen.clear();
  // A mask ending in a separator visits all four files, starting with "altro.zip".
  EXPECT_EQ(DIREVAL("BCK\\", collect), 4);
  EXPECT_EQ(seen.front(), "altro.zip");
  EXPECT_EQ(DIREVAL("manca\\*.*", collect), 0);
}

}  // namespace

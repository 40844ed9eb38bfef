/*
 * Tests the path helpers against real folders: translating text with backslashes and drive letters
 * into Linux paths, finding entries whatever their letter case, giving new names lower case,
 * matching wildcards, listing a folder, making folders, probing a folder for writing and naming
 * network file systems. Each test that touches disk builds its entries in its own TestFolder,
 * which is removed with everything in it when the test ends.
 */
#include "platform/os/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/test_folder.h"

namespace platform::os {
namespace {

using testing::TestFolder;

TEST(FromSystemPath, BackslashesAndDrivesBecomeLinuxPaths) {
  // A path with a drive letter and a root lands under the home folder, so "c:\\tmp\\" becomes home
  // + "/tmp/". A drive letter without a root is dropped and the rest stays relative ("d:dati"
  // gives "dati"). Linux paths and empty text pass unchanged.
  const std::string home = home_folder().string();
  const struct {
    const char* text;
    std::string path;
  } cases[] = {
      {".\\bck\\", "./bck/"},
      {"..\\dati\\ccli.dbf", "../dati/ccli.dbf"},
      {"xml\\", "xml/"},
      {"c:\\tmp\\", home + "/tmp/"},
      {"C:\\Tmp\\backup.zip", home + "/Tmp/backup.zip"},
      {"c:\\", home + "/"},
      {"\\archivio", home + "/archivio"},
      {"d:dati", "dati"},
      {"/var/tmp", "/var/tmp"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(from_system_path(c.text).string(), c.path) << c.text;
}

TEST(Resolver, FindsEntriesWhateverTheirCase) {
  TestFolder t;
  // The folder is spelt "Dati", so asks in every case must come back with that spelling.
  std::filesystem::create_directory(t / "Dati");
  t.write("Dati/CCLI.DBF", "x");
  t.write("Dati/ccli.ntx", "x");
  const struct {
    const char* asked;
    const char* found;  // nullptr: no such entry
  } cases[] = {
      {"Dati/CCLI.DBF", "Dati/CCLI.DBF"},
      {"dati/ccli.dbf", "Dati/CCLI.DBF"},
      {"DATI/Ccli.Dbf", "Dati/CCLI.DBF"},
      {"dati/CCLI.NTX", "Dati/ccli.ntx"},
      {"dati", "Dati"},
      {"dati/cint.dbf", nullptr},
      {"altro/ccli.dbf", nullptr},
  };
  for (const auto& c : cases) {
    // The optional is empty when any level is missing, the folder ("altro") as well as the file.
    const auto found = find_existing(t / c.asked);
    if (c.found == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.asked;
    } else {
      ASSERT_TRUE(found.has_value()) << c.asked;
      EXPECT_EQ(*found, t / c.found) << c.asked;
    }
  }
  // New names are lower case under the existing folders as they are spelt.
  EXPECT_EQ(resolve_path(t / "DATI/CINT.DBF"), t / "Dati/cint.dbf");
  // "Dati" exists and keeps its spelling; "Nuova" does not, so it and "X.TXT" are lowered to
  // "nuova/x.txt".
  EXPECT_EQ(resolve_path(t / "DATI/Nuova/X.TXT"), t / "Dati/nuova/x.txt");
  // An existing file keeps its real name even when the ask differs in case.
  EXPECT_EQ(resolve_path(t / "dati/ccli.DBF"), t / "Dati/CCLI.DBF");
}

TEST(Resolver, ExactNameWinsAmongSeveralCases) {
  TestFolder t;
  t.write("Movi.dbf", "a");
  t.write("MOVI.DBF", "b");
  EXPECT_EQ(*find_existing(t / "Movi.dbf"), t / "Movi.dbf");
  EXPECT_EQ(*find_existing(t / "MOVI.DBF"), t / "MOVI.DBF");
  // In byte order 'O' (0x4F) sorts before 'o' (0x6F), so "MOVI.DBF" comes before "Movi.dbf" and
  // wins.
  EXPECT_EQ(*find_existing(t / "movi.dbf"), t / "MOVI.DBF");  // first in name order
  // The same match within a folder already open.
  const int dir = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  EXPECT_EQ(find_in_folder(dir, "Movi.dbf"), "Movi.dbf");
  EXPECT_EQ(find_in_folder(dir, "movi.dbf"), "MOVI.DBF");
  EXPECT_EQ(find_in_folder(dir, "cint.dbf"), std::nullopt);
  EXPECT_EQ(find_in_folder(dir, "movi.dbf"), "MOVI.DBF");  // the descriptor is left usable
  ::close(dir);
}

// "*.*" also matches a name without a dot ("LEGGIMI"), '?' takes exactly one character (so
// "cli.ntx" fails), "*" matches an empty name and an empty mask matches nothing.
TEST(Wildcard, MatchesWithoutRegardToCase) {
  const struct {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.dbf", "CCLI.DBF", true},
      {"*.dbf", "ccli.dbt", false},
      {"*.*", "LEGGIMI", true},
      {"*.*", "a.b.c", true},
      {"c?li.*", "CCLI.ntx", true},
      {"c?li.*", "cli.ntx", false},
      {"*", "", true},
      {"PLANZOTI*.zip", "planzoti20240105.ZIP", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"", "x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcard_match(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

TEST(ListMatching, PlainFilesSortedWithoutRegardToCase) {
  TestFolder t;
  t.write("b.zip", "12345");
  t.write("A.ZIP", "1");
  t.write("c.Zip", "");
  t.write(".hidden.zip", "");
  t.write("d.txt", "");
  // A folder named to match, a hidden file and a file outside the mask are all left out.
  std::filesystem::create_directory(t / "e.zip");
  const auto entries = list_matching(t.path(), "*.zip");
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.ZIP", "b.zip", "c.Zip"}));
  // entries[1] is "b.zip", the one file written with 5 bytes; its time text is eight characters
  // long.
  EXPECT_EQ(entries[1].size, 5u);
  EXPECT_FALSE(entries[1].date.empty());
  EXPECT_EQ(entries[1].time.size(), 8u);
  // A missing folder gives an empty list rather than an error.
  EXPECT_TRUE(list_matching(t / "missing", "*.*").empty());
}

TEST(MakeFolders, CreatesMissingLevelsInLowerCase) {
  TestFolder t;
  std::filesystem::create_directory(t / "Bck");
  // "Bck" exists and is reused as spelt; "Mese" and "Giorno" are made lower case, and a trailing
  // slash is accepted.
  EXPECT_TRUE(make_folders(t / "BCK/Mese/Giorno/"));
  EXPECT_TRUE(std::filesystem::is_directory(t / "Bck/mese/giorno"));
  EXPECT_TRUE(make_folders(t / "bck"));  // already there
  t.write("file", "x");
  // A plain file in the way fails both as the folder itself and as a level above a new one.
  EXPECT_FALSE(make_folders(t / "file"));
  EXPECT_FALSE(make_folders(t / "file/sotto"));
  EXPECT_TRUE(is_enterable_folder(t / "Bck"));
  EXPECT_FALSE(is_enterable_folder(t / "file"));
  EXPECT_FALSE(is_enterable_folder(t / "none"));
}

TEST(FolderWriteError, TellsWhyNothingCanBeCreatedAndLeavesNoProbe) {
  TestFolder t;
  // Success is 0, and the probe written to test the folder is gone afterwards.
  EXPECT_EQ(folder_write_error(t.path()), 0);
  EXPECT_TRUE(std::filesystem::is_empty(t.path()));
  EXPECT_EQ(folder_write_error(t / "missing"), ENOENT);
  t.write("file", "x");
  EXPECT_EQ(folder_write_error(t / "file"), ENOTDIR);
  // Permission bits bind everybody but the superuser.
  if (::geteuid() != 0) {
    std::filesystem::create_directory(t / "ro");
    std::filesystem::permissions(
        t / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(folder_write_error(t / "ro"), EACCES);
    // Write permission is given back so the TestFolder can remove the folder.
    std::filesystem::permissions(t / "ro", std::filesystem::perms::owner_all);
  }
}

}  // namespace
// File systems several machines may mount are named; local ones are not.
TEST(NetworkFileSystem, SharesAndUserSpaceFileSystemsAreNamed) {
  const struct {
    unsigned long type;
    const char* name;
  } cases[] = {
      {0x6969, "NFS"},      {0xFF534D42, "SMB/CIFS"}, {0xFE534D42, "SMB/CIFS"},
      {0x517B, "SMB/CIFS"}, {0x65735546, "FUSE"},     {0x01021997, "9P"},
      {0xEF53, ""},         {0x01021994, ""},         {0x58465342, ""},
      {0x9123683E, ""},
  };
  // Each value maps to a name or to empty text; the type tags any failure.
  for (const auto& c : cases) EXPECT_EQ(network_file_system_name(c.type), c.name) << c.type;
  // A path on a local file system gives empty text.
  EXPECT_EQ(network_file_system("/proc"), "");
}

}  // namespace platform::os

/*
 * Checks the whole-file seam against a real temporary folder: the modes every kind of creation
 * must get under two umasks, update_file under concurrent writers, case-blind lookup of existing
 * names, appends that cut a trailing filler, copies, renames, unadopted temporary files, and
 * refusal of folder links inside the working folder. The helpers mode_of, bytes and names_in turn
 * results into plain values the expectations compare. The creations table drives the mode tests,
 * so a new way of making a file is covered by adding one entry there.
 */
#include "platform/os/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/new_file.h"
#include "platform/os/paths.h"
#include "platform/os/random_access_file.h"
#include "platform/os/test_folder.h"

namespace platform::os {
namespace {

namespace fs = std::filesystem;

// Keeps setuid, setgid and sticky bits (mask 07777) so a planted 06666 is seen whole; a failed
// stat gives 07777, which matches no expected mode, so a missing file fails the comparison.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// A failed read shows as its error number in angle brackets, so it can never equal an expected
// content.
std::string bytes(const fs::path& p) {
  auto r = read_file(p);
  return r.ok() ? r.value : "<" + std::to_string(r.error) + ">";
}

// Sorted in byte order so comparisons ignore directory order; upper case sorts first, e.g. "B.DBF"
// before "a.dbf" and "A.xml" before "a.XML".
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Every way the program makes a file or folder, with the mode it must get.
struct Creation {
  const char* what;
  std::function<bool(const testing::TestFolder&)> make;  // creates "made"
  mode_t mode;
  // When set, the mode expected after writing over an existing file is the one planted there, not
  // mode.
  bool in_place = false;  // an existing file is written, not replaced
};

// Built once; every make writes a file or folder called "made" in the folder it is given.
const std::vector<Creation>& creations() {
  static const std::vector<Creation> all = {
      {"whole file", [](const testing::TestFolder& t) { return write_file(t / "made", "x").ok(); },
       0660},
      {"secret file",
       [](const testing::TestFolder& t) {
         return write_file(t / "made", "x", {.kind = FileKind::secret}).ok();
       },
       0640},
      {"updated file",
       [](const testing::TestFolder& t) {
         return update_file(t / "made", [](const auto&) { return std::string("x"); }).ok();
       },
       0660},
      {"copy",
       [](const testing::TestFolder& t) {
         // The source gets 0644 so the expected 0660 shows that the copy takes the mode of its
         // kind, not the source's.
         t.write("source", "abc");
         ::chmod((t / "source").c_str(), 0644);
         return copy_whole_file(t / "source", t / "made").ok();
       },
       0660},
      {"appended line",
       [](const testing::TestFolder& t) { return append_to_file(t / "made", "x\r\n").ok(); }, 0660,
       true},
      {"library file",
       [](const testing::TestFolder& t) {
         TemporaryFile temp(t / "made");
         return temp.ok() && temp.adopt(t / "made").ok();
       },
       0660},
      {"text file", [](const testing::TestFolder& t) { return File::create(t / "made").is_open(); },
       0660, true},
      {"table",
       [](const testing::TestFolder& t) {
         return real_file_system().open((t / "made").string(), OpenMode::create).ok();
       },
       0660, true},
      {"folder", [](const testing::TestFolder& t) { return make_folders(t / "made" / "inner"); },
       0770},
  };
  return all;
}

class FileModes : public ::testing::TestWithParam<mode_t> {};

// A fresh folder for each creation, so no entry finds the file an earlier one made.
TEST_P(FileModes, NewFilesGetTheRuleWhateverTheUmask) {
  testing::ScopedUmask mask(GetParam());
  for (const Creation& c : creations()) {
    testing::TestFolder t;
    ASSERT_TRUE(c.make(t)) << c.what;
    EXPECT_EQ(mode_of(t / "made"), c.mode) << c.what;
    if (std::string(c.what) == "folder") {
      EXPECT_EQ(mode_of(t / "made" / "inner"), c.mode);
    }
  }
}

// A file replaced whole takes the mode of its kind whatever stood under the
// name (setuid and bits for everyone included); one written in place keeps
// its own.
TEST_P(FileModes, ReplacedFilesTakeTheModeOfTheirKindFilesWrittenInPlaceKeepTheirs) {
  testing::ScopedUmask mask(GetParam());
  // 0644 is an ordinary mode, 06666 adds setuid, setgid and write for everyone, 01600 is sticky
  // and owner-only; every replacing call must still end at c.mode.
  for (const mode_t planted : {mode_t{0644}, mode_t{06666}, mode_t{01600}}) {
    for (const Creation& c : creations()) {
      if (std::string(c.what) == "folder") continue;
      // A write in place may clear setuid itself, as the system does.
      if (c.in_place && planted != 0644) continue;
      SCOPED_TRACE(std::string(c.what) + " over " + std::to_string(planted));
      testing::TestFolder t;
      t.write("made", "old");
      ASSERT_EQ(::chmod((t / "made").c_str(), planted), 0);
      ASSERT_TRUE(c.make(t));
      EXPECT_EQ(mode_of(t / "made"), c.in_place ? planted : c.mode);
    }
  }
}

// In a folder of the practice's group with the setgid bit, folders the
// program makes keep the bit, so what goes into them takes the group too.
TEST_P(FileModes, FoldersMadeInASetgidFolderKeepTheBit) {
  testing::ScopedUmask mask(GetParam());
  testing::TestFolder t;
  // The setgid bit on the test folder is what make_folders is expected to carry down.
  ASSERT_EQ(::chmod(t.path().c_str(), 02770), 0);
  ASSERT_TRUE(make_folders(t / "xml" / "inner"));
  EXPECT_EQ(mode_of(t / "xml"), 02770u);
  EXPECT_EQ(mode_of(t / "xml" / "inner"), 02770u);
  const auto mine = private_folder(t / "jq");
  ASSERT_TRUE(mine);
  // The private folder keeps the setgid bit but drops the group's rights.
  EXPECT_EQ(mode_of(*mine), 02700u);
  // Without the bit, none is added.
  ASSERT_EQ(::chmod(t.path().c_str(), 0770), 0);
  ASSERT_TRUE(make_folders(t / "bck"));
  EXPECT_EQ(mode_of(t / "bck"), 0770u);
}

INSTANTIATE_TEST_SUITE_P(Umask, FileModes, ::testing::Values(mode_t{000}, mode_t{022}),
                         [](const auto& info) {
                           const mode_t m = info.param;
                           // Builds the test name from the two low octal digits: 022 gives
                           // "umask022", 000 gives "umask000".
                           return "umask0" + std::to_string(m >> 3 & 7) + std::to_string(m & 7);
                         });

TEST(UpdateFile, ChangesTheContentAsItStandsAndTellsTheNewVersion) {
  testing::TestFolder t;
  auto append = [](const std::string& more) {
    return [more](const std::optional<std::string>& now) { return now.value_or("") + more; };
  };
  // The file is missing, so change gets nothing and value_or makes the content "a".
  const auto made = update_file(t / "Main.ini", append("a"));
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made.value, stamp_of(t / "main.ini"));
  // The hand write changes the content from 1 byte to 16, so the stamp no longer matches the one
  // update_file returned.
  t.write("Main.ini", "changed by hand;");
  EXPECT_NE(stamp_of(t / "Main.ini"), made.value);
  const auto changed = update_file(t / "main.ini", append("b"));
  ASSERT_TRUE(changed.ok());
  // The change was given the hand-written content, not the "a" it wrote itself.
  EXPECT_EQ(bytes(t / "Main.ini"), "changed by hand;b");
  EXPECT_EQ(changed.value, stamp_of(t / "Main.ini"));
  // One name only: no temporary is left behind, and both updates landed on the one file whatever
  // case they were asked in.
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"Main.ini"});
  // Nothing to change leaves the file alone.
  ASSERT_TRUE(update_file(t / "main.ini", [](const auto&) { return std::nullopt; }).ok());
  EXPECT_EQ(stamp_of(t / "Main.ini"), changed.value);
  EXPECT_FALSE(stamp_of(t / "none").exists);
}

TEST(UpdateFile, ASecretIsNeverUpdatedThroughALink) {
  testing::TestFolder t;
  t.write("target", "kept");
  // The target's 0644 is checked again at the end, to show that neither call gave it the secret
  // mode through the link.
  ASSERT_EQ(::chmod((t / "target").c_str(), 0644), 0);
  fs::create_symlink("target", t / "secrets.ini");
  const auto r = update_file(t / "secrets.ini", [](const auto&) { return std::string("new"); },
                             {.kind = FileKind::secret});
  EXPECT_EQ(r.error, kLinkRefused);
  EXPECT_EQ(bytes(t / "target"), "kept");
  EXPECT_TRUE(fs::is_symlink(t / "secrets.ini"));
  EXPECT_FALSE(settle_secret_file(t / "secrets.ini").ok());
  EXPECT_EQ(mode_of(t / "target"), 0644u);
}

// Another workstation replaces the file between the open and the look at
// it (the old file then has no name left, which is no second name), or
// right after this update put its own in place. Every update lands, none
// is reported failed, and the file is settled as it now stands.
TEST(UpdateFile, ASecretReplacedMeanwhileIsTakenAgainNeverRefused) {
  testing::TestFolder t;
  // Two writers with 150 updates each of one mark; the final size of 300 bytes shows that every
  // update saw what the other had left.
  constexpr int kEach = 150;
  const auto adder = [&](char mark, std::vector<int>* errors) {
    return [=, &t] {
      for (int i = 0; i < kEach; ++i) {
        const auto r = update_file(
            t / "secrets.ini", [=](const auto& now) { return now.value_or("") + mark; },
            {.kind = FileKind::secret, .sync = false});
        if (!r.ok()) errors->push_back(r.error);
      }
    };
  };
  // One vector per thread, so no vector is written by two threads.
  std::vector<int> first, second, settling;
  // The file exists before the threads start, so the settling loop has a file from its first pass.
  ASSERT_TRUE(write_file(t / "secrets.ini", "", {.kind = FileKind::secret}).ok());
  std::thread a(adder('a', &first)), b(adder('b', &second));
  std::atomic<bool> done = false;
  std::thread settle([&] {
    while (!done)
      if (const int err = settle_secret_file(t / "secrets.ini").error; err != 0)
        settling.push_back(err);
  });
  // The comma operator joins both writers before the settling loop is stopped.
  a.join(), b.join();
  done = true;
  settle.join();
  EXPECT_EQ(first, std::vector<int>{});
  EXPECT_EQ(second, std::vector<int>{});
  EXPECT_EQ(settling, std::vector<int>{});
  EXPECT_EQ(bytes(t / "secrets.ini").size(), 2u * kEach);
}

TEST(WriteFile, ReplacesTheFileWholeUnderItsExistingNameAndLeavesNoTemporary) {
  testing::TestFolder t;
  t.write("MAIN.INI", "a much longer old content");
  // Asked in lower case, the existing MAIN.INI is replaced under its own name and its longer old
  // content is gone.
  ASSERT_TRUE(write_file(t / "main.ini", "new").ok());
  EXPECT_EQ(bytes(t / "MAIN.INI"), "new");
  ASSERT_TRUE(write_file(t / "Nuovo.TXT", "", {.sync = true}).ok());
  // The new file keeps the case it was asked in, and no temporary name remains.
  EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"MAIN.INI", "Nuovo.TXT"}));
}

TEST(WriteFile, WritesTheFileAndFolderThatStandInAnotherCase) {
  const struct {
    std::vector<std::string> before;  // files under "Dati"
    const char* asked;
    std::vector<std::string> after;  // the names in "Dati" afterwards
    const char* written;             // the one holding the new bytes
  } cases[] = {
      {{"FATT.XML"}, "dati/fatt.xml", {"FATT.XML"}, "FATT.XML"},
      {{}, "DATI/Nuova.xml", {"Nuova.xml"}, "Nuova.xml"},
      {{"a.XML", "A.xml"}, "dati/a.xml", {"A.xml", "a.XML"}, "A.xml"},
      {{"a.XML", "A.xml"}, "Dati/a.XML", {"A.xml", "a.XML"}, "a.XML"},
  };
  for (const auto& c : cases) {
    testing::TestFolder t;
    fs::create_directory(t / "Dati");
    for (const std::string& name : c.before) t.write("Dati/" + name, "old");
    ASSERT_TRUE(write_file(t / c.asked, "new").ok()) << c.asked;
    EXPECT_EQ(names_in(t / "Dati"), c.after) << c.asked;
    EXPECT_EQ(bytes(t / "Dati" / c.written), "new") << c.asked;
  }
}

TEST(WriteFile, AFailedWriteReportsAndLeavesNothing) {
  testing::TestFolder t;
  // The folder "manca" does not exist, so the temporary cannot be made; nothing is created, not
  // even the folder.
  const IoStatus s = write_file(t / "manca" / "main.ini", "x");
  EXPECT_EQ(s.error, ENOENT);
  EXPECT_TRUE(names_in(t.path()).empty());
}

TEST(ReadFile, ReadsWhateverTheCaseAndReportsAMissingFile) {
  testing::TestFolder t;
  // Five bytes with a NUL inside: the read is by length, not by C string.
  t.write("File.CHK", std::string("a\0b\r\n", 5));
  EXPECT_EQ(bytes(t / "file.chk"), std::string("a\0b\r\n", 5));
  EXPECT_EQ(read_file(t / "manca").error, ENOENT);
}

TEST(AppendToFile, AppendsAfterTheContentAndCutsOnlyTheFillerAsked) {
  testing::TestFolder t;
  t.write("ERROR", "a\r\n\x1a\x1a");
  // Both trailing Ctrl-Z bytes are cut before "b\r\n" is written.
  ASSERT_TRUE(append_to_file(t / "error", "b\r\n", {.trailing_filler = '\x1a'}).ok());
  EXPECT_EQ(bytes(t / "ERROR"), "a\r\nb\r\n");
  t.write("plain", "a\x1a");
  ASSERT_TRUE(append_to_file(t / "plain", "b").ok());
  // The literal is split so that 'b' is not read as part of the hex escape \x1a; with no filler
  // asked, the Ctrl-Z stays.
  EXPECT_EQ(bytes(t / "plain"),
            "a\x1a"
            "b");
  // A missing folder is not made for an append.
  EXPECT_EQ(append_to_file(t / "manca" / "x", "b").error, ENOENT);
}

TEST(AppendFile, MakesTheFileAtTheFirstLineAndFollowsOtherWriters) {
  testing::TestFolder t;
  { AppendFile unused(t / "none"); }
  EXPECT_FALSE(std::filesystem::exists(t / "none"));
  t.write("ERROR", "a\r\n\x1a");
  AppendFile log(t / "error", {.trailing_filler = '\x1a'});
  ASSERT_TRUE(log.append("b\r\n").ok());
  // Another workstation's line, and its filler, between two of ours.
  ASSERT_TRUE(append_to_file(t / "error", "c\r\n\x1a").ok());
  ASSERT_TRUE(log.append("d\r\n").ok());
  EXPECT_EQ(bytes(t / "ERROR"), "a\r\nb\r\nc\r\nd\r\n");
  // A missing folder shows as the error of the first append.
  EXPECT_EQ(AppendFile(t / "manca" / "x").append("b").error, ENOENT);
}

TEST(CopyFile, CopiesOntoAnExistingTargetWhateverItsCase) {
  testing::TestFolder t;
  // 200 KiB with a NUL at offset 12345 checks a binary copy across several reads.
  std::string big(200 * 1024, 'z');  // more than one chunk
  big[12345] = '\0';
  t.write("a.dbf", big);
  t.write("B.DBF", "old");
  ASSERT_TRUE(copy_whole_file(t / "A.DBF", t / "b.dbf").ok());
  EXPECT_EQ(bytes(t / "B.DBF"), big);
  EXPECT_EQ(copy_whole_file(t / "manca.dbf", t / "c.dbf").error, ENOENT);
  // The failed copy left neither c.dbf nor a temporary name.
  EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"B.DBF", "a.dbf"}));
}

TEST(RenameFile, FindsTheSourceWhateverItsCaseAndReplacesTheTarget) {
  testing::TestFolder t;
  t.write("WORK.DBF", "new");
  t.write("Ccli.dbf", "old");
  // The target keeps its existing name Ccli.dbf and the source name WORK.DBF is gone.
  ASSERT_TRUE(rename_file(t / "work.dbf", t / "ccli.dbf").ok());
  EXPECT_EQ(names_in(t.path()), std::vector<std::string>{"Ccli.dbf"});
  EXPECT_EQ(bytes(t / "Ccli.dbf"), "new");
  EXPECT_EQ(rename_file(t / "manca", t / "x").error, ENOENT);
  // remove_entry too finds the file whatever the case it is asked in.
  ASSERT_TRUE(remove_entry(t / "CCLI.DBF"));
  EXPECT_TRUE(names_in(t.path()).empty());
}

TEST(LibraryFile, StaysPrivateUntilAdoptedAndVanishesWhenDropped) {
  testing::TestFolder t;
  {
    TemporaryFile temp(t / "archivio.zip");
    ASSERT_TRUE(temp.ok());
    EXPECT_EQ(temp.name().parent_path(), t.path());
    // Until adopted the temporary is owner-only, whatever kind it will become.
    EXPECT_EQ(mode_of(temp.name()), 0600u);
    EXPECT_EQ(bytes(temp.name()), "");
  }
  // Dropped without adoption, the temporary file is removed.
  EXPECT_TRUE(names_in(t.path()).empty());
}

}  // namespace
}  // namespace platform::os

namespace platform::os {
namespace {

// A link another member put in place of a folder inside the working folder,
// at the first level or deeper: no call of the seam reads, lists, writes,
// makes or removes anything in the folder it leads to, by a relative name or
// an absolute one under the working folder; one outside the working folder
// (the user's own) is followed.
TEST(FolderLinks, NoCallGoesThroughALinkInPlaceOfAFolder) {
  namespace fs = std::filesystem;
  testing::TestFolder work, elsewhere;
  elsewhere.write("a.xml", "PRIVATE");
  fs::create_directory(elsewhere / "sub");
  elsewhere.write("sub/a.xml", "PRIVATE");
  const fs::path before = fs::current_path();
  // The working folder becomes work, so "xml" and "data/xml" are links inside it; the process-wide
  // current folder is restored at the end.
  fs::current_path(work.path());
  fs::create_directory("data");
  fs::create_directory_symlink(elsewhere.path(), "xml");
  fs::create_directory_symlink(elsewhere.path() / "sub", "data/xml");
  const std::function<int(const fs::path&)> calls[] = {
      [](const fs::path& f) { return read_file(f / "a.xml").error; },
      [](const fs::path& f) { return write_file(f / "b.xml", "x").error; },
      [](const fs::path& f) { return copy_whole_file("data/../keep", f / "c.xml").error; },
      [](const fs::path& f) {
        int error = 0;
        // Any name listed means the link was followed, reported as -1.
        return list_matching(f, "*.xml", &error).empty() ? error : -1;
      },
      [](const fs::path& f) {
        std::error_code ec;
        return make_folder(f / "new", ec) ? 0 : ec.value();
      },
      [](const fs::path& f) {
        int error = 0;
        return remove_entry(f / "a.xml", &error) ? 0 : error;
      },
      [](const fs::path& f) { return create_new_file(f / "d.xml").error_text().empty() ? 0 : -2; },
  };
  std::ofstream("keep") << "k";
  for (const fs::path& folder :
       {fs::path("xml"), fs::path("./xml/"), fs::path("data/xml"), work / "data" / "xml"}) {
    SCOPED_TRACE(folder);
    for (std::size_t i = 0; i < std::size(calls); ++i) {
      SCOPED_TRACE(i);
      const int error = calls[i](folder);
      EXPECT_NE(error, 0);
      if (i != 6) {
        EXPECT_EQ(error, kFolderLink);
      }
    }
    EXPECT_EQ(file_error_reason(kFolderLink).find("passa per la cartella "), 0u);
  }
  // The folders the links lead to still hold exactly what they held: nothing was written, made or
  // removed there.
  EXPECT_EQ(names_in(elsewhere.path()), (std::vector<std::string>{"a.xml", "sub"}));
  EXPECT_EQ(names_in(elsewhere / "sub"), std::vector<std::string>{"a.xml"});
  // Outside the working folder a link is the user's own choice.
  fs::current_path(elsewhere.path());
  EXPECT_EQ(bytes(work / "xml" / "a.xml"), "PRIVATE");
  fs::current_path(before);
}

}  // namespace
}  // namespace platform::os

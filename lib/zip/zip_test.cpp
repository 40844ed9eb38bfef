/*
 * Tests the ZIP writer, reader and extractor by round trips checked against the system's unzip,
 * zipinfo, 7z and zip tools and against archives built by Python's zipfile. Small helpers run
 * shell commands through popen with merged output, read files whole, set modification times and
 * run generated Python scripts. The tests cover what the writer leaves behind (dates, methods,
 * modes, encryption, comment, the old archive after a failure, a link swapped in for its temporary
 * file), what extraction writes or refuses, and the limits on total size and compression ratio,
 * some over archives edited byte by byte. Several tests lower a process limit or the umask only
 * around the call under test and restore it afterwards.
 */
#include "lib/zip/zip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>

#include "lib/zip/test_support.h"
#include "platform/os/file.h"
#include "platform/os/test_folder.h"

namespace fs = std::filesystem;
using lib::zip::ExtractOptions;
using lib::zip::Writer;
using platform::os::testing::TestFolder;

namespace {

// status is the wait status from pclose, or -1 when the pipe could not be opened; out holds stdout
// and stderr together.
struct Shell {
  int status = -1;
  std::string out;
};

// Runs a command line of fixed words and quoted test paths; stdout and stderr.
Shell run(const std::string& command) {
  Shell r;
  // Appending 2>&1 puts a failing command's messages into out, where the assertions print them.
  std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf{};
  // Reads 4096-byte chunks until fread returns 0 at the end of the output.
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
    r.out.append(buf.data(), n);
  // pclose gives the wait status, so 0 means the command exited with 0.
  r.status = ::pclose(p);
  return r;
}

std::string quoted(const fs::path& p) {
  // Single quotes keep a test path with spaces as one shell word.
  return "'" + p.string() + "'";
}

std::string slurp(const fs::path& p) {
  // Binary mode keeps the CRLF line ends of big_text unchanged, so the comparisons are byte for
  // byte.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sets a file's modification time to a local date and time.
void set_mtime(const fs::path& p, int y, int mo, int d, int h, int mi, int s) {
  // A fatal assertion here returns only from this helper, not from the test that called it.
  ASSERT_TRUE(ziptest::set_local_time(p, y, mo, d, h, mi, s)) << p;
}

// Runs a Python script that writes the archive named by its argument.
bool python_writes(const TestFolder& dir, const std::string& script, const fs::path& zip) {
  // The script is left in the folder as make.py, which the crafted-names test counts among its
  // files.
  dir.write("make.py", script);
  // Success means only that the interpreter the build names exited with 0; the archive itself is
  // checked by the caller.
  return run(std::string(PLANZOTI_PYTHON3) + " " + quoted(dir / "make.py") + " " + quoted(zip))
             .status == 0;
}

std::string big_text() {
  std::string s;
  // 2000 near-identical lines deflate well, which the check that the compressed size is below the
  // size relies on.
  for (int i = 0; i < 2000; ++i) s += "riga " + std::to_string(i) + " del paziente ROSSI MARIO\r\n";
  return s;
}

class ZipTest : public ::testing::Test {
 protected:
  // Both dates have even seconds, since an entry keeps its time only to the even second:
  // 2019-03-22 21:40:20 comes back from zipinfo -T as 20190322.214020.
  void SetUp() override {
    dir.write("ccli.dbf", big_text());
    dir.write("note.txt", "ciao");
    set_mtime(dir / "ccli.dbf", 2019, 3, 22, 21, 40, 20);
    set_mtime(dir / "note.txt", 2023, 12, 31, 8, 5, 6);
  }
  TestFolder dir;
};

TEST_F(ZipTest, ArchiveReadByUnzipZipinfoAnd7z) {
  const fs::path zip = dir / "Allinea-20240115_09-00-00.zip";
  Writer w;
  ASSERT_TRUE(w.open(zip));
  // Level 6 deflates (zipinfo shows defN, read_info method 8); level 0 stores (stor, method 0).
  ASSERT_TRUE(w.add_file(dir / "ccli.dbf", {.level = 6}));
  ASSERT_TRUE(w.add_file(dir / "note.txt", {.level = 0}));
  ASSERT_TRUE(w.close("Archivio di backup del:01/15/2024")) << w.error();

  struct stat st {};
  ASSERT_EQ(::stat(zip.c_str(), &st), 0);
  // The finished archive is expected at 0660, group readable and writable, although its temporary
  // file was readable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0660u);

  const Shell comment = run("unzip -z " + quoted(zip));
  EXPECT_NE(comment.out.find("Archivio di backup del:01/15/2024"), std::string::npos)
      << comment.out;
  // Bare names, method and the files' own dates and times.
  const Shell info = run("zipinfo -T " + quoted(zip));
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("defN 20190322.214020 ccli.dbf"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("stor 20231231.080506 note.txt"), std::string::npos) << info.out;
  // 7z t checks every entry's data; any damage gives a non-zero status.
  const Shell test7z = run("7z t " + quoted(zip));
  EXPECT_EQ(test7z.status, 0) << test7z.out;
  const Shell content = run("unzip -p " + quoted(zip) + " ccli.dbf");
  EXPECT_EQ(content.out, big_text());

  // The test expects the entries in the order they were added: ccli.dbf, then note.txt.
  auto read = lib::zip::read_info(zip);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->comment, "Archivio di backup del:01/15/2024");
  ASSERT_EQ(read->entries.size(), 2u);
  EXPECT_EQ(read->entries[0].method, 8);
  EXPECT_LT(read->entries[0].compressed_size, read->entries[0].size);
  EXPECT_EQ(read->entries[1].method, 0);
}

// A file opened for the archive and then removed, or replaced by another
// under its name: its entry holds the opened file, with its date.
TEST_F(ZipTest, AnEntryTakesItsDateAndBytesFromTheOpenFile) {
  // Each case changes the folder after the file has been opened and before add_file reads it.
  const struct {
    const char* what;
    std::function<void()> then;
  } cases[] = {
      {"removed", [&] { fs::remove(dir / "ccli.dbf"); }},
      {"replaced", [&] { fs::rename(dir / "note.txt", dir / "ccli.dbf"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs again so that every case starts from both files as first written, whatever the
    // previous case removed or renamed.
    SetUp();
    // The same name on each pass; the new writer replaces the previous archive when it closes.
    const fs::path zip = dir / "e.zip";
    Writer w;
    ASSERT_TRUE(w.open(zip));
    auto in = platform::os::File::open(dir / "ccli.dbf", platform::os::File::Mode::read);
    ASSERT_TRUE(in.is_open());
    // In the replaced case the name ccli.dbf now holds note.txt's four bytes, yet the entry must
    // still carry the big text and the 2019 date.
    c.then();
    ASSERT_TRUE(w.add_file(in)) << w.error();
    ASSERT_TRUE(w.close()) << w.error();
    EXPECT_NE(run("zipinfo -T " + quoted(zip)).out.find("defN 20190322.214020 ccli.dbf"),
              std::string::npos);
    EXPECT_EQ(run("unzip -p " + quoted(zip) + " ccli.dbf").out, big_text());
  }
}

TEST_F(ZipTest, EncryptedEntriesNeedThePassword) {
  const fs::path zip = dir / "b.zip";
  Writer w;
  ASSERT_TRUE(w.open(zip));
  // Level 9 with a password deflates and enciphers; 7z then passes its test with the right
  // password and fails with a wrong one.
  ASSERT_TRUE(w.add_file(dir / "ccli.dbf", {.level = 9, .password = "s3greto"}));
  ASSERT_TRUE(w.close());

  auto read = lib::zip::read_info(zip);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->entries.at(0).encrypted);
  EXPECT_EQ(run("unzip -P s3greto -p " + quoted(zip) + " ccli.dbf").out, big_text());
  EXPECT_EQ(run("7z t -ps3greto " + quoted(zip)).status, 0);
  EXPECT_NE(run("7z t -psbagliata " + quoted(zip)).status, 0);

  TestFolder out;
  // A wrong password stops the extraction before anything is renamed into place, and its temporary
  // file is removed, so out stays empty.
  auto bad = lib::zip::extract(zip, out.path(), {.password = "sbagliata"});
  EXPECT_FALSE(bad.ok);
  EXPECT_FALSE(fs::exists(out / "ccli.dbf"));
  EXPECT_TRUE(fs::is_empty(out.path())) << "no temporary file left";

  auto good = lib::zip::extract(zip, out.path(), {.password = "s3greto"});
  ASSERT_TRUE(good.ok) << good.error;
  EXPECT_EQ(slurp(out / "ccli.dbf"), big_text());
  struct stat st {};
  ASSERT_EQ(::stat((out / "ccli.dbf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);  // the mode of every file the program makes
  // The modification time is read in local time, as set_mtime wrote it, so the year 2019 and the
  // hour 21 come back from the entry.
  std::tm tm{};
  ::localtime_r(&st.st_mtime, &tm);
  EXPECT_EQ(tm.tm_year + 1900, 2019);
  EXPECT_EQ(tm.tm_hour, 21);
}

TEST_F(ZipTest, ExtractsOnlyTheChosenEntries) {
  const fs::path zip = dir / "c.zip";
  Writer w;
  ASSERT_TRUE(w.open(zip));
  ASSERT_TRUE(w.add_file(dir / "ccli.dbf"));
  // The name puts note.txt under a folder inside the archive, so the extraction has to make sub.
  ASSERT_TRUE(w.add_file(dir / "note.txt", {.name = "sub/note.txt"}));
  ASSERT_TRUE(w.close());
  TestFolder out;
  // A folder the extraction makes is shared through the group like any
  // other, whatever the umask says.
  const mode_t old_mask = ::umask(022);
  auto r = lib::zip::extract(zip, out.path(), {.only = {"sub/note.txt"}});
  ::umask(old_mask);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(slurp(out / "sub" / "note.txt"), "ciao");
  struct stat st {};
  ASSERT_EQ(::stat((out / "sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0770u);
  EXPECT_FALSE(fs::exists(out / "ccli.dbf"));
  auto missing = lib::zip::extract(zip, out.path(), {.only = {"assente.dbf"}});
  EXPECT_FALSE(missing.ok);
}

TEST_F(ZipTest, FailedWriteKeepsTheOldArchive) {
  const fs::path zip = dir / "d.zip";
  // An archive already under the wanted name, which a failed writer must leave as it is.
  dir.write("d.zip", "old archive");
  {
    Writer w;
    ASSERT_TRUE(w.open(zip));
    // The missing file fails add_file; the writer stays failed, so close answers false too and
    // renames nothing.
    EXPECT_FALSE(w.add_file(dir / "assente.dbf"));
    EXPECT_FALSE(w.error().empty());
    EXPECT_FALSE(w.close());
  }
  EXPECT_EQ(slurp(zip), "old archive");
  int files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++files;
  // ccli.dbf, note.txt and d.zip: a leftover temporary archive would make four.
  EXPECT_EQ(files, 3) << "no temporary archive left";

  // A new writer over the same name works normally after the failed one.
  Writer again;
  ASSERT_TRUE(again.open(zip));
  ASSERT_TRUE(again.add_file(dir / "note.txt"));
  ASSERT_TRUE(again.close());
  EXPECT_EQ(run("unzip -p " + quoted(zip) + " note.txt").out, "ciao");
}

// The archive's last bytes reach the file only at close: a file that cannot
// take them (here a size limit just short of the whole archive) still fails
// the job, keeps the old archive and leaves no temporary file.
TEST_F(ZipTest, AWriteRefusedAtCloseStillFailsTheJob) {
  std::string noise;
  // A linear congruential sequence gives 3000 bytes; the same data and dates go into both
  // archives, so the size measured first holds for the second.
  for (unsigned i = 0, x = 12345; i < 3000; ++i)
    noise += static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  struct Outcome {
    bool closed = false;
    std::string error;
  };
  const auto write = [&](const fs::path& zip) {
    Outcome o;
    Writer w;
    if (!w.open(zip)) return o;
    for (const char* name : {"a.bin", "b.bin"})
      (void)w.add_data(noise, {.name = name, .level = 0}, {2020, 1, 31, 10, 0, 0, 0});
    o.closed = w.close();
    o.error = w.error();
    return o;
  };
  TestFolder whole;
  // Written without any limit, this archive gives the full size to set the limit against.
  ASSERT_TRUE(write(whole / "d.zip").closed);
  const auto size = fs::file_size(whole / "d.zip");

  const fs::path zip = dir / "d.zip";
  dir.write("d.zip", "old archive");
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the test
  // process.
  const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  // Only the soft limit is changed; the saved value restores it right after the write.
  rlimit short_of = was;
  // With no archive comment the end record is the last 22 bytes, so size minus 10 falls within it.
  short_of.rlim_cur = size - 10;  // inside the end record
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &short_of), 0);
  const Outcome o = write(zip);
  ::setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, ignored);
  EXPECT_FALSE(o.closed);
  EXPECT_FALSE(o.error.empty());
  EXPECT_EQ(slurp(zip), "old archive");
  int files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 3) << "no temporary archive left";
}

// Someone who swaps a link in for the temporary archive while it is written
// (the folder is the practice's) gets nothing through it: neither the
// archive's bytes nor its mode reach the linked file, and the job fails.
TEST(ZipWriter, ALinkSwappedInForTheTemporaryArchiveIsNeverWrittenThrough) {
  TestFolder dir;
  dir.write("private", "PRIVATE");
  ::chmod((dir / "private").c_str(), 0600);
  const fs::path zip = dir / "2020-01.zip";
  Writer w;
  ASSERT_TRUE(w.open(zip));
  fs::path temp;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().starts_with(".2020-01.zip.")) temp = e.path();
  ASSERT_FALSE(temp.empty());
  // The real temporary file moves aside and a link to the private file takes its name, while the
  // writer still holds its descriptor on the moved file.
  fs::rename(temp, dir / "moved");
  fs::create_symlink(dir / "private", temp);
  // Adding still succeeds; the failure is expected at close, whose error text must contain the
  // word checked below.
  EXPECT_TRUE(w.add_data(std::string(100000, 'x'), {.name = "a.xml"}, {2020, 1, 31, 10, 0, 0, 0}));
  EXPECT_FALSE(w.close());
  EXPECT_NE(w.error().find("sostituito"), std::string::npos) << w.error();
  EXPECT_EQ(slurp(dir / "private"), "PRIVATE");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // symlink_status also finds a dangling link, so this proves nothing at all was put under the
  // archive's name.
  EXPECT_FALSE(fs::exists(fs::symlink_status(zip)));
}

// Entries wait under temporary names until every one has been read: more of
// them than the process may hold files open still extract.
TEST(ZipExtract, MoreEntriesThanOpenFilesAllowedStillExtract) {
  TestFolder dir;
  const fs::path zip = dir / "xml.zip";
  Writer w;
  ASSERT_TRUE(w.open(zip));
  // 300 entries, far more than the 128 open files allowed during the extraction below.
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(w.add_data("<f" + std::to_string(i) + "/>",
                           {.name = "xml/" + std::to_string(i) + ".xml"},
                           {2020, 1, 31, 9, 0, 0, 0}));
  ASSERT_TRUE(w.close());
  fs::create_directory(dir / "out");
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit low = old;
  // Only the soft limit drops, and the saved value is restored right after the call.
  low.rlim_cur = 128;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const auto r = lib::zip::extract(zip, dir / "out");
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.extracted.size(), 300u);
  EXPECT_EQ(slurp(dir / "out" / "xml" / "299.xml"), "<f299/>");
}

TEST(ZipNames, OnlyNamesInsideTheTarget) {
  struct Case {
    const char* name;
    bool safe;
  };
  // "sub/" names a folder; "a//b" has an empty component; "x..y" and "..." pass because only
  // components that are exactly "." or ".." are refused; backslashes and a drive prefix are
  // refused.
  const Case cases[] = {
      {"ccli.dbf", true},  {"sub/ccli.dbf", true}, {"sub/", true},
      {"../x", false},     {"a/../../x", false},   {"/etc/passwd", false},
      {"a\\..\\x", false}, {"c:/x", false},        {"./x", false},
      {"", false},         {"a//b", false},        {"..", false},
      {"x..y", true},      {"...", true},
  };
  for (const Case& c : cases) EXPECT_EQ(lib::zip::safe_entry_name(c.name), c.safe) << c.name;
}

TEST(ZipExtract, CraftedNamesWriteNothingOutsideTheTarget) {
  TestFolder dir;
  const fs::path zip = dir / "evil.zip";
  fs::create_directory(dir / "target");
  // Four backslashes in the C++ literal become two in the script, which Python reads as one: the
  // third entry is a\..\..\y.
  const std::string script =
      "import zipfile,sys\n"
      "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
      "  z.writestr('../x','out')\n"
      "  z.writestr('/tmp/abs_planzoti_x','out')\n"
      "  z.writestr('a\\\\..\\\\..\\\\y','out')\n"
      "  z.writestr('ok.txt','in')\n";
  ASSERT_TRUE(python_writes(dir, script, zip));
  auto r = lib::zip::extract(zip, dir / "target");
  EXPECT_FALSE(r.ok);
  // The three crafted names are refused and skipped; ok.txt is still extracted, yet the result is
  // not ok.
  EXPECT_EQ(r.refused.size(), 3u);
  EXPECT_EQ(r.extracted, std::vector<std::string>{"ok.txt"});
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_FALSE(fs::exists("/tmp/abs_planzoti_x"));
  int files = 0;
  for ([[maybe_unused]] auto& e : fs::recursive_directory_iterator(dir.path())) ++files;
  // The recursive count covers the whole test folder, so any stray file or folder made anywhere in
  // it shows.
  EXPECT_EQ(files, 4) << "evil.zip, make.py, target, target/ok.txt";
}

TEST(ZipExtract, LinkedFolderInTargetIsNotFollowed) {
  TestFolder dir;
  fs::create_directory(dir / "target");
  fs::create_directory(dir / "outside");
  // target/link leads to a folder outside the target.
  fs::create_directory_symlink(dir / "outside", dir / "target" / "link");
  dir.write("f.txt", "x");
  const fs::path zip = dir / "l.zip";
  Writer w;
  ASSERT_TRUE(w.open(zip));
  ASSERT_TRUE(w.add_file(dir / "f.txt", {.name = "link/f.txt"}));
  ASSERT_TRUE(w.add_file(dir / "f.txt", {.name = "link/sub/deeper/f.txt"}));
  // An empty entry whose name ends in "/" stands for a folder, here one that would be made through
  // the link.
  ASSERT_TRUE(w.add_data("", {.name = "link/made/"}, {2024, 1, 2, 3, 4, 5, 0}));
  ASSERT_TRUE(w.add_file(dir / "f.txt", {.name = "in/f.txt"}));
  ASSERT_TRUE(w.close());
  auto r = lib::zip::extract(zip, dir / "target");
  EXPECT_FALSE(r.ok);
  // Every name through the link is refused, in archive order, including the deeper one whose
  // folders would have to be made first.
  EXPECT_EQ(r.refused,
            (std::vector<std::string>{"link/f.txt", "link/sub/deeper/f.txt", "link/made/"}));
  EXPECT_EQ(r.extracted, std::vector<std::string>{"in/f.txt"});
  EXPECT_TRUE(fs::is_empty(dir / "outside")) << "no file and no folder made outside";
}

}  // namespace

namespace {

TEST_F(ZipTest, StoredEncryptedAndForeignEncryptedArchivesRoundTrip) {
  const fs::path ours = dir / "stored.zip";
  Writer w;
  ASSERT_TRUE(w.open(ours));
  // Level 0 with a password: the entry is stored and enciphered, not deflated.
  ASSERT_TRUE(w.add_data("dati in chiaro", {.name = "a.txt", .level = 0, .password = "pw"},
                         {2024, 2, 29, 12, 30, 44, 0}));
  ASSERT_TRUE(w.close());
  EXPECT_EQ(run("unzip -P pw -p " + quoted(ours) + " a.txt").out, "dati in chiaro");
  const Shell info = run("zipinfo -T " + quoted(ours));
  // 44 seconds is even, so the time comes back exactly.
  EXPECT_NE(info.out.find("stor 20240229.123044 a.txt"), std::string::npos) << info.out;

  // Info-ZIP's own encryption, read back by ours; piped input adds a data descriptor.
  const fs::path foreign = dir / "foreign.zip";
  // The second zip call reads stdin, names the entry "-" and, not knowing the size beforehand,
  // writes a data descriptor after the data.
  ASSERT_EQ(run("cd " + quoted(dir.path()) +
                " && zip -q -P pw foreign.zip ccli.dbf && printf ciao "
                "| zip -q -P pw foreign.zip -")
                .status,
            0);
  TestFolder out;
  auto r = lib::zip::extract(foreign, out.path(), {.password = "pw"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(slurp(out / "ccli.dbf"), big_text());
  EXPECT_EQ(slurp(out / "-"), "ciao");
}

}  // namespace

namespace {

TEST(ZipEmpty, AnArchiveWithoutEntriesKeepsItsComment) {
  TestFolder dir;
  Writer w;
  ASSERT_TRUE(w.open(dir / "e.zip"));
  // Opening and closing with no entry still writes an archive that carries the comment.
  ASSERT_TRUE(w.close("Archivio di backup del:01/15/2024"));
  auto info = lib::zip::read_info(dir / "e.zip");
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->entries.empty());
  EXPECT_EQ(info->comment, "Archivio di backup del:01/15/2024");
  // Extracting it into its own folder writes nothing and counts as ok.
  EXPECT_TRUE(lib::zip::extract(dir / "e.zip", dir.path()).ok);
  EXPECT_FALSE(lib::zip::read_info(dir / "missing.zip").has_value());
}

}  // namespace

namespace {

std::uint32_t get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  // Little-endian read: the bytes 50 4b 05 06 give 0x06054b50, the end-of-central-directory
  // signature.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
  // Writes v low byte first, the order ZIP header fields use.
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// Files and folders below a folder, as relative names.
std::vector<std::string> tree(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out.push_back(e.path().lexically_relative(folder).string());
  // Sorted so the comparison ignores directory order; folders appear under their own names, as
  // "sub" and "sub/deep".
  std::sort(out.begin(), out.end());
  return out;
}

// An enciphered entry whose headers declare 10 bytes while its data holds
// a megabyte: the extraction stops at the declared size and writes nothing.
TEST(ZipLimits, AnEncipheredEntryLyingAboutItsSizeStops) {
  // Both stored and deflated data must be caught.
  for (const int level : {0, 6}) {
    TestFolder dir;
    const fs::path zip = dir / "lie.zip";
    Writer w;
    ASSERT_TRUE(w.open(zip));
    ASSERT_TRUE(w.add_data("prima", {.name = "a.dbf", .password = "pw"}, {2024, 1, 2, 3, 4, 5, 0}));
    ASSERT_TRUE(w.add_data(std::string(1 << 20, 'A'),
                           {.name = "b.dbf", .level = level, .password = "pw"},
                           {2024, 1, 2, 3, 4, 5, 0}));
    ASSERT_TRUE(w.close());
    std::string bytes = slurp(zip);
    // The uncompressed size in the second local header and the second
    // central entry, found through the directory (a signature searched for
    // could turn up inside the enciphered bytes).
    auto get16 = [&](std::size_t at) { return get32(bytes, at) & 0xFFFF; };
    ASSERT_GE(bytes.size(), 22u);
    // With no archive comment the end record is the last 22 bytes; its offset 16 holds where the
    // central directory starts.
    const std::size_t end = bytes.size() - 22;
    ASSERT_EQ(get32(bytes, end), 0x06054b50u);
    const std::size_t first = get32(bytes, end + 16);
    // A central header is 46 bytes plus its name, extra field and comment, whose lengths sit at
    // offsets 28, 30 and 32: this steps from a.dbf's header to b.dbf's.
    const std::size_t central =
        first + 46 + get16(first + 28) + get16(first + 30) + get16(first + 32);
    ASSERT_EQ(get32(bytes, central), 0x02014b50u);
    // Offset 42 of a central header gives its local header's position; the uncompressed size sits
    // at 22 in a local header and at 24 in a central one.
    const std::size_t local = get32(bytes, central + 42);
    ASSERT_EQ(get32(bytes, local), 0x04034b50u);
    ASSERT_EQ(get32(bytes, local + 22), 1u << 20);
    ASSERT_EQ(get32(bytes, central + 24), 1u << 20);
    // Both copies become 10, so the headers agree and only the data shows the lie.
    put32(bytes, local + 22, 10);
    put32(bytes, central + 24, 10);
    dir.write("lie.zip", bytes);

    fs::create_directory(dir / "target");
    // A table already in place, which a.dbf from the archive must not replace since the extraction
    // stops.
    dir.write("target/a.dbf", "tabella di prima");
    const auto r = lib::zip::extract(zip, dir / "target", {.password = "pw"});
    EXPECT_FALSE(r.ok) << "level " << level;
    EXPECT_NE(r.error.find("b.dbf: dati oltre la dimensione dichiarata"), std::string::npos)
        << r.error;
    EXPECT_TRUE(r.extracted.empty());
    // Only the earlier file remains: no temporary file and no entry renamed into place.
    EXPECT_EQ(tree(dir / "target"), std::vector<std::string>{"a.dbf"});
    EXPECT_EQ(slurp(dir / "target" / "a.dbf"), "tabella di prima") << "nothing lost";
  }
}

// Python's zipfile writes one 8 MiB entry of zeros (8 KiB deflated); its
// central directory is then repeated under twenty names, all pointing at
// the same data: 160 MiB from an archive of a few kilobytes.
TEST(ZipLimits, AnOverlappingBombStopsAtTheRatioAndLeavesNothing) {
  TestFolder dir;
  const fs::path zip = dir / "bomb.zip";
  // The script writes one deflated entry, then repeats its central record twenty times as t00.dbf
  // to t19.dbf, all with the same local header offset, and ends with a record counting 20 entries.
  const std::string script =
      "import zipfile,struct,sys\n"
      "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
      "  z.writestr('t00.dbf', bytes(8<<20))\n"
      "data=open(sys.argv[1],'rb').read()\n"
      "cd=data.index(b'PK\\x01\\x02'); end=data.index(b'PK\\x05\\x06')\n"
      "entry=data[cd:end]\n"
      "out=data[:cd]\n"
      "for i in range(20): out+=entry.replace(b't00.dbf',b't%02d.dbf'%i)\n"
      "out+=b'PK\\x05\\x06'+struct.pack('<HHHHIIH',0,0,20,20,20*len(entry),cd,0)\n"
      "open(sys.argv[1],'wb').write(out)\n";
  ASSERT_TRUE(python_writes(dir, script, zip));
  // Under 16 KiB of archive while the entries declare 20 × 8 MiB.
  ASSERT_LT(fs::file_size(zip), 16u << 10);
  auto info = lib::zip::read_info(zip);
  ASSERT_TRUE(info.has_value());
  ASSERT_EQ(info->entries.size(), 20u);

  fs::create_directory(dir / "target");
  dir.write("target/t00.dbf", "tabella di prima");
  // Default limits: 160 MiB from under 16 KiB is far past 500 bytes per archive byte, and past the
  // 64 MiB that ratio_free lets through.
  const auto r = lib::zip::extract(zip, dir / "target");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("oltre il limite ammesso"), std::string::npos) << r.error;
  EXPECT_TRUE(r.extracted.empty());
  EXPECT_EQ(tree(dir / "target"), std::vector<std::string>{"t00.dbf"});
  // t00.dbf keeps its old content although the archive's first entry bears its name.
  EXPECT_EQ(slurp(dir / "target" / "t00.dbf"), "tabella di prima");
}

// Each limit on its own, with small figures, over an archive of a small
// entry, an entry in a folder and a megabyte of blanks.
TEST(ZipLimits, TheTotalAndTheRatioCapsStopBeforeWriting) {
  TestFolder dir;
  const fs::path zip = dir / "z.zip";
  Writer w;
  ASSERT_TRUE(w.open(zip));
  ASSERT_TRUE(w.add_data("ciao", {.name = "a.txt"}, {2024, 1, 2, 3, 4, 5, 0}));
  ASSERT_TRUE(w.add_data(std::string(1 << 20, ' '), {.name = "sub/deep/b.dbf", .level = 9},
                         {2024, 1, 2, 3, 4, 5, 0}));
  ASSERT_TRUE(w.close());
  // The ratio cases set max_ratio to 1048580 / size + 1, which leaves the written bytes below
  // max_ratio times size; 50 is far below what a megabyte of blanks deflated at level 9 reaches.
  const std::uint64_t size = fs::file_size(zip);
  // The two entries hold 4 + 1048576 = 1048580 bytes, so a total of (1 << 20) + 4 is just enough
  // and one byte less fails.
  struct Case {
    const char* what;
    ExtractOptions options;
    bool ok;
  } cases[] = {
      {"within every limit", {}, true},
      {"total just enough", {.max_total = (1 << 20) + 4}, true},
      {"total one byte short", {.max_total = (1 << 20) + 3}, false},
      {"ratio reached", {.max_ratio = ((1 << 20) + 4) / size + 1, .ratio_free = 0}, true},
      {"ratio passed", {.max_ratio = 50, .ratio_free = 0}, false},
      {"ratio passed, free bytes cover it", {.max_ratio = 50, .ratio_free = 1 << 20}, true},
  };
  for (const Case& c : cases) {
    TestFolder out;
    const auto r = lib::zip::extract(zip, out.path(), c.options);
    EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.error;
    if (c.ok) {
      EXPECT_EQ(tree(out.path()),
                (std::vector<std::string>{"a.txt", "sub", "sub/deep", "sub/deep/b.dbf"}))
          << c.what;
    } else {
      // The error names b.dbf, the entry whose bytes cross the limit; a.txt's four bytes stay
      // within every case's limits.
      EXPECT_NE(r.error.find("sub/deep/b.dbf: dimensione oltre il limite"), std::string::npos)
          << c.what << ": " << r.error;
      EXPECT_TRUE(fs::is_empty(out.path())) << c.what << ": the folders made are removed too";
    }
  }
}

}  // namespace

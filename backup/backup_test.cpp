#include "backup/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "backup/test_support.h"
#include "lib/db/test_peer.h"
#include "platform/console/keys.h"
#include "platform/console/screen_text.h"
#include "platform/core/cp437.h"
#include "platform/core/program_exit.h"
#include "platform/os/paths.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using backuptest::BackupTest;
using backuptest::sha256_of;
using backuptest::sha256_of_file;
using backuptest::zipcheck;
using dmtest::run;

using Backup = BackupTest;

std::string extract_name() {
  return "jq-" + std::to_string(::geteuid());
}

TEST_F(Backup, TheListHasItsFixedPartThenTheTestArchiveThenTheCashBookAgain) {
  const auto fixed = INIAR("", false, false);
  ASSERT_EQ(fixed.size(), 92u);
  EXPECT_EQ(fixed.front(), "main.ini");
  EXPECT_EQ(fixed.back(), "file.chk");
  EXPECT_EQ(std::count(fixed.begin(), fixed.end(), "pa.dbf"), 2);
  const auto all = INIAR("/d/");
  ASSERT_EQ(all.size(), 92u + 2 + 28);
  EXPECT_EQ(all[92], "/d/$000.mem");
  EXPECT_EQ(all[93], "/d/$000.swp");
  EXPECT_EQ(all.back(), "/d/dummy1.ntx");
  EXPECT_EQ(INIAR("", true, false).size(), 92u + 28);
}

TEST_F(Backup, TodaysNameAndTheFoldersAreResolvedAndMade) {
  EXPECT_EQ(INIFN(), "PLANZOTI20240115.zac");
  EXPECT_TRUE(INIZIP());
  EXPECT_EQ(BKUPDIR(), (folder_.path() / "bk").string() + "/");
  EXPECT_EQ(EXTRACTDIR(), (folder_.path() / "tmp" / extract_name()).string() + "/");
  EXPECT_EQ(TESTDIR(), (folder_.path() / "home" / "testjq").string() + "/");
  for (const std::string& f : {BKUPDIR(), TESTDIR()}) EXPECT_TRUE(fs::is_directory(f)) << f;
}

// The extraction folder is this user's alone: what another user (or a
// link) put under its name first is never used, nor does it stop the
// extraction: a new folder of this user's takes its place.
TEST_F(Backup, AnExtractionFolderThatIsNotThisUsersOwnGivesWayToANewOne) {
  write("ccli.dbf", "live patients");
  script().key(key::Enter);
  ASSERT_TRUE(CREAZIP());
  const fs::path jq = folder_.path() / "tmp" / extract_name();
  const fs::path planted = folder_.path() / "planted";
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      // A closed folder of this very user, as ~/.ssh is.
      {"a link to a closed folder of this user",
       [&] {
         fs::create_directories(planted), ::chmod(planted.c_str(), 0700);
         fs::create_directory_symlink(planted, jq);
       }},
      {"a folder open to others", [&] { fs::create_directory(jq), ::chmod(jq.c_str(), 02777); }},
      {"another user's folder",
       [&] {
         fs::create_directory(jq), ::chmod(jq.c_str(), 0700), ::chown(jq.c_str(), 4321, 4321);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's folder" && ::geteuid() != 0) continue;
    backup::reset_for_tests();
    c.plant();
    script().key(key::F10).key(key::Enter).key(key::Enter);
    EXPECT_TRUE(ESTRAIZIP());
    const fs::path used = fs::path(EXTRACTDIR()).parent_path();
    EXPECT_NE(used, jq);
    EXPECT_EQ(used.parent_path(), jq.parent_path());
    EXPECT_EQ(read(EXTRACTDIR() + "ccli.dbf"), "live patients");
    struct stat st {};
    ASSERT_EQ(::lstat(used.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(!fs::exists(planted) || fs::is_empty(planted));
    EXPECT_TRUE(fs::is_symlink(jq) || fs::is_empty(jq));
    fs::remove(jq);
    fs::remove_all(used);
  }
  // Missing, it is made for this user alone under its own name.
  backup::reset_for_tests();
  script().key(key::F10).key(key::Enter).key(key::Enter);
  EXPECT_TRUE(ESTRAIZIP());
  EXPECT_EQ(EXTRACTDIR(), jq.string() + "/");
  EXPECT_EQ(read(EXTRACTDIR() + "ccli.dbf"), "live patients");
  struct stat st {};
  ASSERT_EQ(::lstat(jq.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Every archive reader agrees on names, comment, method, level, encryption
// and dates; a wrong password reads nothing.
TEST_F(Backup, TheBackupOnDemandHoldsEveryListedFileWhateverItsCaseReadableByEveryTool) {
  // Names in upper, lower and mixed case, the xml folder, and files the
  // list does not name.
  write("Main.ini", main_ini());
  write("CCLI.DBF", "patients");
  write("ccli.dbt", "memos");
  write("Cfat.Dbf", "invoices");
  write("MOVI3.NTX", "index");
  write("xml/IT0001_a.xml", "<x/>");
  write("other.dbf", "not listed");
  write("xml/firmata.P7M", "signed");
  write("xml/note.txt", "not listed");
  write("xml/sub/deep.xml", "not listed");
  set_time("CCLI.DBF", 2023, 6, 30, 10, 20, 30);
  script().key(key::Enter);  // the OK alert
  ASSERT_TRUE(CREAZIP());
  EXPECT_EQ(spy().screens_with("OK: salvataggio giornaliero effettuato in"), 1);

  const fs::path archive = folder_.path() / "bk" / "planzoti20240115.zac";
  const std::string listing = zipcheck(archive, "gabrivelonquistede");
  EXPECT_NE(listing.find("comment=Archivio di backup del:15-01-2024\n"), std::string::npos)
      << listing;
  std::map<std::string, std::string> lines;
  for (std::size_t at = listing.find('\n') + 1; at < listing.size();) {
    const std::size_t end = listing.find('\n', at);
    const std::string line = listing.substr(at, end - at);
    lines[line.substr(0, line.find(' '))] = line;
    at = end + 1;
  }
  std::vector<std::string> names;
  for (const auto& [name, line] : lines) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"ccli.dbf", "ccli.dbt", "cfat.dbf", "main.ini",
                                             "movi3.ntx", "xml/IT0001_a.xml", "xml/firmata.P7M"}));
  for (const auto& [name, line] : lines) {
    EXPECT_NE(line.find("method=8 speed=normal encrypted=1"), std::string::npos) << line;
  }
  EXPECT_NE(lines["ccli.dbf"].find("date=2023-06-30 10:20:30 sha=" + sha256_of("patients")),
            std::string::npos)
      << lines["ccli.dbf"];

  EXPECT_NE(zipcheck(archive, "sbagliata").find("BADPASSWORD"), std::string::npos);
  // unzip with the right and a wrong password.
  EXPECT_EQ(run("unzip -p -P gabrivelonquistede '" + archive.string() + "' ccli.dbf"), "patients");
  // 82: no file extracted because of a wrong password.
  EXPECT_EQ(run("unzip -p -P sbagliata '" + archive.string() + "' ccli.dbf; echo rc=$?"),
            "rc=82\n");
  std::string zipinfo = run("zipinfo -v '" + archive.string() + "'");
  zipinfo.erase(std::unique(zipinfo.begin(), zipinfo.end(),
                            [](char a, char b) { return a == ' ' && b == ' '; }),
                zipinfo.end());
  // A name the list holds twice (movi3.ntx) is stored twice.
  EXPECT_EQ(backuptest::count(zipinfo, "compression sub-type (deflation): normal"), 8u) << zipinfo;
  EXPECT_EQ(backuptest::count(zipinfo, "file security status: encrypted"), 8u);
  const std::string seven = run("7z l -slt '" + archive.string() + "'");
  EXPECT_NE(seven.find("Comment = Archivio di backup del:15-01-2024"), std::string::npos) << seven;
  EXPECT_NE(seven.find("Path = xml/IT0001_a.xml"), std::string::npos);
  EXPECT_EQ(backuptest::count(seven, "Encrypted = +"), 8u) << seven;
  EXPECT_EQ(backuptest::count(seven, "Method = ZipCrypto Deflate"), 8u);
}

// Another workstation appends to a table all the while its backup is
// written: each entry is the table as it stood at one moment, its CRC right.
TEST_F(Backup, ATableAppendedToWhileItsBackupIsWrittenGivesAConsistentEntry) {
  ASSERT_TRUE(ws().create_table("ccli.dbf", {{"NOME", 'C', 200, 0}}).ok());
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + (folder_.path() / "ccli.dbf").string() + " CCLI"), "ok");
  constexpr int kAppends = 1500;
  for (int i = 0; i < kAppends; ++i) {
    peer.send("append");
    peer.send("unlock");
  }
  const fs::path archive = folder_.path() / "bk" / "planzoti20240115.zac";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    script().key(key::Enter);
    ASSERT_TRUE(CREAZIP());
    const std::string tested = run("unzip -t -P gabrivelonquistede '" + archive.string() + "'");
    EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
    const std::string table =
        run("unzip -p -P gabrivelonquistede '" + archive.string() + "' ccli.dbf");
    ASSERT_GT(table.size(), 32u);
    auto u = [&](std::size_t at, int bytes) {
      std::uint32_t v = 0;
      for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(table[at + i]);
      return v;
    };
    const std::uint64_t records_end = u(8, 2) + std::uint64_t{u(4, 4)} * u(10, 2);
    EXPECT_TRUE(table.size() == records_end || table.size() == records_end + 1)
        << table.size() << " bytes for " << u(4, 4) << " records";
  }
  int answered = 0;
  for (int i = 0; i < 2 * kAppends; ++i) answered += peer.receive() != "lost";
  EXPECT_EQ(answered, 2 * kAppends);
}

// One workstation keeps a patient's record locked all day, another writes
// records and their notes without pause: every backup is written, and each
// table in it reads whole in an independent reader (its header's count
// matching the records, no record half-written, every note in its memo).
TEST_F(Backup, ABackupIsWrittenWhileOthersHoldRecordLocksAndWriteAndHoldsWholeTables) {
  ASSERT_TRUE(ws().create_table("ccli.dbf", {{"NOME", 'C', 200, 0}, {"NOTE", 'M', 10, 0}}).ok());
  ASSERT_TRUE(ws().use("ccli.dbf", "CCLI").ok());
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(ws().current().append_blank().ok());
    ASSERT_TRUE(ws().current().put("NOME", std::string(200, 'A')).ok());
    ASSERT_TRUE(ws().current().commit().ok());
    ASSERT_TRUE(ws().current().unlock_all().ok());
  }
  ASSERT_TRUE(ws().close_all().ok());
  const std::string table = (folder_.path() / "ccli.dbf").string();
  dbtest::Peer holder, writer;
  ASSERT_EQ(holder.ask("open " + table + " CCLI"), "ok");
  ASSERT_EQ(holder.ask("rlock 1"), "ok");
  ASSERT_EQ(writer.ask("open " + table + " CCLI"), "ok");
  constexpr int kWrites = 3000;
  for (int i = 0; i < kWrites; ++i) {
    const std::string letters(i % 2 == 0 ? 200 : 900, static_cast<char>('B' + i % 20));
    writer.send("put " + std::to_string(2 + i % 29) + (i % 2 == 0 ? " NOME " : " NOTE ") + letters);
  }
  const fs::path archive = folder_.path() / "bk" / "planzoti20240115.zac";
  const fs::path out = folder_.path() / "out";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    script().key(key::Enter);
    ASSERT_TRUE(CREAZIP());
    EXPECT_EQ(spy().screens_with("in uso"), 0);
    fs::remove_all(out);
    run("unzip -q -P gabrivelonquistede -d '" + out.string() + "' '" + archive.string() + "'");
    const std::string read = run(backuptest::backup_oracle("tablecheck.py") + " '" +
                                 (out / "ccli.dbf").string() + "' 2>&1");
    int header = -1, records = -2, broken = -1;
    ASSERT_EQ(std::sscanf(read.c_str(), "header=%d read=%d broken=%d", &header, &records, &broken),
              3)
        << read;
    EXPECT_EQ(header, 30);
    EXPECT_EQ(records, header);
    EXPECT_EQ(broken, 0);
  }
  int written = 0;
  for (int i = 0; i < kWrites; ++i) written += writer.receive() == "ok";
  EXPECT_EQ(written, kWrites);
}

// A member plants swap.dbf beside swap.bat and keeps it open exclusively:
// a file that is no table of the practice guards nothing, and the backup
// is written with swap.bat in it, waiting for nobody.
TEST_F(Backup, APlantedTableBesideAListedFileGuardsNothing) {
  write("ccli.dbf", "patients");
  write("swap.bat", "echo");
  ASSERT_TRUE(ws().create_table("swap.dbf", {{"X", 'C', 5, 0}}).ok());
  dbtest::Peer member;
  ASSERT_EQ(member.ask("open " + (folder_.path() / "swap.dbf").string() + " SWAP 1"), "ok");
  script().key(key::Enter);
  ASSERT_TRUE(CREAZIP());
  EXPECT_EQ(spy().screens_with("OK: salvataggio giornaliero effettuato in"), 1);
  const fs::path archive = folder_.path() / "bk" / "planzoti20240115.zac";
  EXPECT_EQ(run("unzip -p -P gabrivelonquistede '" + archive.string() + "' swap.bat"), "echo");
}

// What another member of the group can put under a name the list holds
// (swap.bat and pdf.bat do not normally exist), or leave closed to the user:
// each backup leaves it out, names it and archives the rest, and nothing is
// read through a link.
TEST_F(Backup, ALinkOrNonFileUnderAListedNameIsLeftOutAndNamedAndTheRestArchived) {
  const fs::path private_file = folder_.path() / "home" / "private.txt";
  const struct {
    const char* what;
    const char* name;
    std::function<void(const fs::path&)> plant;
    const char* why;
    const char* archived = "ccli.dbf\nmain.ini\nxml/IT01.xml\n";
  } cases[] = {
      {"a link to a file", "swap.bat",
       [&](const fs::path& p) { fs::create_symlink(private_file, p); },
       "swap.bat: è un collegamento e non viene seguito"},
      {"a dangling link", "pdf.bat",
       [&](const fs::path& p) { fs::create_symlink(folder_.path() / "nowhere", p); },
       "pdf.bat: è un collegamento e non viene seguito"},
      {"a link under a table's name", "ccli.dbt",
       [&](const fs::path& p) { fs::create_symlink(private_file, p); },
       "ccli.dbt: è un collegamento e non viene seguito"},
      {"a FIFO", "swap.bat", [&](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0660), 0); },
       "swap.bat: non è un file regolare ma una FIFO"},
      {"a folder", "file.chk", [&](const fs::path& p) { fs::create_directories(p / "x"); },
       "file.chk: non è un file regolare ma una cartella"},
      {"a link in the xml folder", "xml/IT02.xml",
       [&](const fs::path& p) { fs::create_symlink(private_file, p); },
       "xml/IT02.xml: è un collegamento e non viene seguito"},
      {"a FIFO in the xml folder", "xml/IT02.xml",
       [&](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0660), 0); },
       "xml/IT02.xml: non è un file regolare ma una FIFO"},
      {"a file closed to the user", "swap.bat",
       [&](const fs::path& p) {
         std::ofstream(p) << "B";
         ASSERT_EQ(::chmod(p.c_str(), 0), 0);
       },
       "swap.bat: Permission denied"},
      // Every file in it is lost to the archive: the folder is named.
      {"the xml folder closed to the user", "xml",
       [&](const fs::path& p) { ASSERT_EQ(::chmod(p.c_str(), 0), 0); }, "xml: Permission denied",
       "ccli.dbf\nmain.ini\n"},
  };
  write(private_file.string(), "PRIVATE");
  write("ccli.dbf", "patients");
  write("xml/IT01.xml", "<x/>");
  const fs::path archive = folder_.path() / "bk" / "planzoti20240115.zac";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The superuser reads any file.
    if (std::string(c.what).find("closed to the user") != std::string::npos && ::geteuid() == 0)
      continue;
    const fs::path planted = folder_.path() / c.name;
    c.plant(planted);
    fs::remove(folder_.path() / "error");
    for (const bool daily : {false, true}) {
      SCOPED_TRACE(daily ? "daily" : "on demand");
      fs::remove(archive);
      spy().shown.clear();
      if (daily) {
        script().key(key::Enter);  // the window waits for Enter
        EXPECT_TRUE(CREAZIPOGGI());
        EXPECT_EQ(spy().screens_with("NON SALVATO: " + std::string(c.why)), 1);
        EXPECT_EQ(spy().screens_with("ERRORE"), 0);
        // Never a plain OK with files left out.
        EXPECT_EQ(spy().screens_with("ATTENZIONE: backup incompleto"), 1);
      } else {
        script().key(key::Enter).key(key::Enter);  // the warning, then the end
        EXPECT_TRUE(CREAZIP());
        EXPECT_EQ(spy().screens_with("ATTENZIONE: non salvato nel backup"), 1);
        EXPECT_EQ(spy().screens_with(c.why), 1);
        EXPECT_EQ(spy().screens_with("ATTENZIONE: backup incompleto in"), 1);
      }
      EXPECT_EQ(spy().screens_with("OK"), 0);
      EXPECT_EQ(run("unzip -Z1 '" + archive.string() + "' | sort"), c.archived);
      EXPECT_EQ(run("unzip -p -P gabrivelonquistede '" + archive.string() + "' ccli.dbf"),
                "patients");
      EXPECT_EQ(run("7z l -slt -pgabrivelonquistede '" + archive.string() + "' | grep -c PRIVATE"),
                "0\n");
    }
    // Each backup keeps it in the error log.
    EXPECT_EQ(
        backuptest::count(read("error"), "NON SALVATO: " + platform::core::utf8_to_cp437(c.why)),
        2u);
    ::chmod(planted.c_str(), 0700);
    fs::remove_all(planted);
  }
  EXPECT_EQ(read(private_file.string()), "PRIVATE");
}

// Many names left out: the daily window, like the alert, names the first
// eight and how many more; the error log keeps every one.
TEST_F(Backup, ManyNamesLeftOutAreShownEightAndLoggedAll) {
  write("ccli.dbf", "patients");
  // In the order of the list: the tables, the xml folder, the last names.
  const char* const planted[] = {"ccli.dbt", "info.dbf", "lett.dbf",  "prc.dbf",
                                 "pwd.dbf",  "text.dbf", "xml/a.xml", "xml/b.xml",
                                 "swap.bat", "pdf.bat",  "file.chk"};
  fs::create_directories(folder_.path() / "xml");
  std::vector<std::string> named;
  for (const char* name : planted) {
    ASSERT_EQ(::mkfifo((folder_.path() / name).c_str(), 0660), 0) << name;
    named.push_back(std::string(name) + ": non è un file regolare ma una FIFO");
  }
  const fs::path archive = folder_.path() / "bk" / "planzoti20240115.zac";
  for (const bool daily : {false, true}) {
    SCOPED_TRACE(daily ? "daily" : "on demand");
    fs::remove(archive);
    fs::remove(folder_.path() / "error");
    spy().shown.clear();
    const std::string prefix = daily ? "NON SALVATO: " : "";
    if (daily) {
      script().key(key::Enter);
      EXPECT_TRUE(CREAZIPOGGI());
    } else {
      script().key(key::Enter).key(key::Enter);
      EXPECT_TRUE(CREAZIP());
    }
    for (std::size_t i = 0; i < named.size(); ++i)
      EXPECT_EQ(spy().screens_with(prefix + named[i]) > 0, i < 8) << named[i];
    EXPECT_GT(spy().screens_with("... e altri 3"), 0);
    const std::string log = read("error");
    for (const std::string& why : named)
      EXPECT_EQ(backuptest::count(log, "NON SALVATO: " + platform::core::utf8_to_cp437(why)), 1u)
          << why;
    EXPECT_EQ(run("unzip -Z1 '" + archive.string() + "' | sort"), "ccli.dbf\nmain.ini\n");
  }
}

// A listed file that turns into a link or a non-file between the listing and
// its reading: the backups leave it out and name it; an archive that must
// be whole fails and leaves the one there as it was.
TEST_F(Backup, AFileThatBecomesALinkOrNonFileWhileTheArchiveIsWrittenIsLeftOutOrFailsIt) {
  write("ccli.dbf", "patients");
  write("xml/IT01.xml", "<x/>");
  write("elsewhere/IT01.xml", "<elsewhere/>");
  const struct {
    const char* what;
    const char* entry;
    std::function<void()> swap;
    std::string why;
  } cases[] = {
      {"a link", "swap.bat",
       [&] {
         fs::remove(folder_.path() / "swap.bat");
         fs::create_symlink(folder_.path() / "ccli.dbf", folder_.path() / "swap.bat");
       },
       "swap.bat: è un collegamento e non viene seguito"},
      {"a FIFO", "swap.bat",
       [&] {
         fs::remove(folder_.path() / "swap.bat");
         ASSERT_EQ(::mkfifo((folder_.path() / "swap.bat").c_str(), 0660), 0);
       },
       "swap.bat: non è un file regolare ma una FIFO"},
      {"a linked folder", "xml/IT01.xml",
       [&] {
         fs::rename(folder_.path() / "xml", folder_.path() / "xml.old");
         fs::create_directory_symlink(folder_.path() / "elsewhere", folder_.path() / "xml");
       },
       "xml/IT01.xml: passa per la cartella " + (folder_.path() / "xml").string() +
           ", che è un collegamento e non viene seguita"},
      {"removed", "swap.bat", [&] { fs::remove(folder_.path() / "swap.bat"); },
       "swap.bat: No such file or directory"},
  };
  const fs::path archive = folder_.path() / "bk" / "today.zac";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("swap.bat", "a script");
    std::vector<std::string> refused;
    const auto sources =
        backup::archive_sources(folder_.path(), {"ccli.dbf", "xml/*.xml", "swap.bat"}, &refused);
    EXPECT_TRUE(refused.empty());
    c.swap();
    for (const bool whole : {false, true}) {
      SCOPED_TRACE(whole ? "whole" : "leaving out");
      write("bk/today.zac", "the archive there");
      std::vector<std::string> left_out;
      std::string error;
      const bool ok = backup::write_archive(archive, sources, {6, "c"}, {}, &error,
                                            whole ? nullptr : &left_out);
      if (whole) {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.entry), std::string::npos) << error;
        EXPECT_EQ(read(archive.string()), "the archive there");
        continue;
      }
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(left_out, std::vector<std::string>{platform::core::utf8_to_cp437(c.why)});
      const std::string names = run("unzip -Z1 '" + archive.string() + "' | sort");
      EXPECT_EQ(names.find(c.entry), std::string::npos) << names;
      EXPECT_NE(names.find("ccli.dbf"), std::string::npos) << names;
      EXPECT_EQ(run("7z x -so -pgabrivelonquistede '" + archive.string() + "' 2>/dev/null"),
                "patients" + std::string(c.entry == std::string("swap.bat") ? "<x/>" : "a script"));
    }
    if (fs::is_symlink(folder_.path() / "xml")) {
      fs::remove(folder_.path() / "xml");
      fs::rename(folder_.path() / "xml.old", folder_.path() / "xml");
    }
    fs::remove(folder_.path() / "swap.bat");
  }
  EXPECT_EQ(read("elsewhere/IT01.xml"), "<elsewhere/>");
}

TEST_F(Backup, TheBackupOnDemandReplacesTodaysArchive) {
  write("ccli.dbf", "old");
  script().key(key::Enter);
  ASSERT_TRUE(CREAZIP());
  write("ccli.dbf", "new");
  write("cdat.dbf", "added");
  script().key(key::Enter);
  ASSERT_TRUE(CREAZIP());
  const std::string listing =
      zipcheck(folder_.path() / "bk" / "planzoti20240115.zac", "gabrivelonquistede");
  EXPECT_NE(listing.find("ccli.dbf method=8"), std::string::npos);
  EXPECT_NE(listing.find(sha256_of("new")), std::string::npos);
  EXPECT_EQ(listing.find(sha256_of("old")), std::string::npos);
  EXPECT_NE(listing.find("cdat.dbf"), std::string::npos);
  // Nothing half-written stays beside it.
  EXPECT_EQ(run("ls '" + (folder_.path() / "bk").string() + "'"), "planzoti20240115.zac\n");
}

// The progress row: a short name leaves nothing of a longer one, and after
// the job the last row is as it was.
TEST_F(Backup, ProgressLeavesNoNameBehind) {
  const auto last_row = [&] {
    return platform::console::screen_text(console_.screen(), {24, 0, 24, 79});
  };
  BARRA("movimenti.dbf", 35);
  BARRA("pa.dbf", 36);
  EXPECT_EQ(last_row(), " 36 pa.dbf");

  console_.say(24, 0, "Backup del giorno");
  write("ccli.dbf", "x");
  write("cdat.dbf", "y");
  script().key(key::Enter);
  ASSERT_TRUE(CREAZIP());
  EXPECT_EQ(last_row(), "Backup del giorno");
}

TEST_F(Backup, AFailedBackupOnDemandSaysSoAndNamesTheArchive) {
  write("ccli.dbf", "x");
  // Today's archive name is taken by a folder: the archive cannot go there.
  fs::create_directories(folder_.path() / "bk" / "planzoti20240115.zac" / "x");
  script().key(key::Enter);
  EXPECT_FALSE(CREAZIP());
  EXPECT_EQ(spy().screens_with("ERRORE: backup non riuscito in:" +
                               (folder_.path() / "bk" / "planzoti20240115.zac").string()),
            1);
}

TEST_F(Backup, TheDailyBackupRunsOnceADay) {
  write("ccli.dbf", "x");
  script().key(key::Enter);  // the window waits for Enter
  EXPECT_TRUE(CREAZIPOGGI());
  EXPECT_EQ(spy().screens_with("Backup Giornaliero in corso"), 1);
  EXPECT_GE(spy().screens_with("ccli.dbf"), 1);
  const fs::path archive = folder_.path() / "bk" / "planzoti20240115.zac";
  ASSERT_TRUE(fs::exists(archive));
  const auto written = fs::last_write_time(archive);
  const std::string sum = sha256_of_file(archive);

  write("ccli.dbf", "changed");
  const int before = spy().screens_with("Backup Giornaliero in corso");
  EXPECT_TRUE(CREAZIPOGGI());  // no key is waiting: a window would stop here
  EXPECT_EQ(spy().screens_with("Backup Giornaliero in corso"), before);
  EXPECT_EQ(fs::last_write_time(archive), written);
  EXPECT_EQ(sha256_of_file(archive), sum);
}

// A start that had none of the practice's tables yet (a newcomer's, before
// the tables are made) saves what there is, and the day's next start backs
// up the tables.
TEST_F(Backup, ADayArchiveWithoutTablesIsWrittenAgainByTheNextStart) {
  const fs::path archive = folder_.path() / "bk" / "planzoti20240115.zac";
  write("file.chk", "stamp");
  script().key(key::Enter);
  EXPECT_TRUE(CREAZIPOGGI());
  EXPECT_EQ(run("unzip -Z1 '" + archive.string() + "' | sort"), "file.chk\nmain.ini\n");

  write("ccli.dbf", "patients");
  script().key(key::Enter);
  EXPECT_TRUE(CREAZIPOGGI());
  EXPECT_EQ(run("unzip -Z1 '" + archive.string() + "' | sort"), "ccli.dbf\nfile.chk\nmain.ini\n");
  const std::string sum = sha256_of_file(archive);
  EXPECT_TRUE(CREAZIPOGGI());  // no key is waiting: a window would stop here
  EXPECT_EQ(sha256_of_file(archive), sum);
}

// Another member can put anything at today's name in a backup folder of
// his: it is no day's backup. The start says so, leaves it and writes the
// day's backup beside it, which later starts of the day take as done.
TEST_F(Backup, AFileAtTodaysNameThatIsNoArchiveGetsTheDaysBackupBesideIt) {
  const fs::path planted = folder_.path() / "bk" / "planzoti20240115.zac";
  const fs::path beside = folder_.path() / "bk" / "planzoti20240115_1.zac";
  write("ccli.dbf", "patients");
  write(planted.string(), "not an archive");
  script().key(key::Enter);
  EXPECT_TRUE(CREAZIPOGGI());
  EXPECT_EQ(spy().screens_with("PLANZOTI20240115.zac non "), 1);
  EXPECT_EQ(spy().screens_with("PLANZOTI20240115_1.zac"), 1);
  EXPECT_EQ(spy().screens_with("OK"), 1);
  EXPECT_EQ(read(planted.string()), "not an archive");
  EXPECT_EQ(run("unzip -p -P gabrivelonquistede '" + beside.string() + "' ccli.dbf"), "patients");
  EXPECT_NE(read("error").find("15-01-2024 PLANZOTI20240115.zac: non "), std::string::npos)
      << read("error");
  const std::string sum = sha256_of_file(beside);
  EXPECT_TRUE(CREAZIPOGGI());  // no key is waiting: a window would stop here
  EXPECT_EQ(sha256_of_file(beside), sum);
}

TEST_F(Backup, AFailedDailyBackupIsShownInRedAndTheStartGoesOn) {
  // The configured backup folder cannot be made: a file stands in its path.
  write("blocked", "a file");
  set_backup_folder((folder_.path() / "blocked" / "bk").string());
  write("ccli.dbf", "x");
  script().key(key::Enter);
  EXPECT_FALSE(CREAZIPOGGI());
  EXPECT_EQ(spy().screens_with("ERRORE: backup giornaliero fallito in:"), 1);
}

struct FolderCase {
  const char* what;
  bool google_drive;
  const char* backupdisk;  // nullptr: unset; "missing": a folder that does not exist
  const char* want;        // under the test folder; nullptr: the program ends
};

TEST_F(Backup, AnEmptyBackupFolderSettingFallsBackInOrderAndMainIniKeepsItEmpty) {
  const FolderCase cases[] = {
      {"google drive first", true, "disk", "home/documenti/google drive/backup/"},
      {"then BACKUPDISK", false, "disk", "disk/backup/"},
      {"then the fixed folder", false, nullptr, "home/tmp/planzoti/backup/"},
      {"a missing BACKUPDISK ends the program", false, "missing", nullptr},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_.path() / "home");
    fs::remove_all(folder_.path() / "disk");
    fs::create_directories(folder_.path() / "home");
    if (c.google_drive)
      fs::create_directories(folder_.path() / "home" / "Documenti" / "Google Drive");
    ::unsetenv("BACKUPDISK");
    if (c.backupdisk) {
      if (std::string(c.backupdisk) == "disk") fs::create_directories(folder_.path() / "disk");
      ::setenv("BACKUPDISK", (folder_.path() / c.backupdisk).c_str(), 1);
    }
    set_backup_folder("");
    backup::reset_for_tests();
    if (c.want == nullptr) {
      script().key(key::Enter);
      EXPECT_THROW(INIDIR(), platform::core::ProgramExit);
      EXPECT_EQ(spy().screens_with("definito dalla variabile di env:" +
                                   (folder_.path() / "missing").string()),
                1);
      continue;
    }
    INIDIR();
    std::string want = (folder_.path() / c.want).string();
    if (c.google_drive) want = (folder_.path() / "home/Documenti/Google Drive/backup/").string();
    EXPECT_EQ(BKUPDIR(), want);
    EXPECT_TRUE(fs::is_directory(BKUPDIR()));
    EXPECT_NE(read("main.ini").find("bkupdir=\r\n"), std::string::npos) << read("main.ini");
  }
  ::unsetenv("BACKUPDISK");
}

TEST_F(Backup, TheChooserListsTheArchivesAndF10ExtractsTheListedEntriesIntoTheExtractionFolder) {
  write("ccli.dbf", "live patients");
  write("xml/IT01.xml", "<live/>");
  script().key(key::Enter);
  ASSERT_TRUE(CREAZIP());
  write("bk/notes.txt", "not an archive");
  // The extraction folder's xml folder gets the xml files; the live ones stay.
  write("ccli.dbf", "changed since");
  write("xml/IT01.xml", "<changed/>");
  const std::string xml_sum = sha256_of_file(folder_.path() / "xml" / "IT01.xml");
  // Typing in the chooser changes nothing; F10 picks; two alerts.
  script().type("zz").key(key::F10).key(key::Enter).key(key::Enter);
  EXPECT_TRUE(ESTRAIZIP());
  EXPECT_EQ(spy().screens_with("Selezionato backup del:planzoti20240115.zac"), 1);
  EXPECT_EQ(spy().screens_with("File Estratti dal salvataggio giornaliero in"), 1);
  EXPECT_EQ(read(EXTRACTDIR() + "ccli.dbf"), "live patients");
  EXPECT_EQ(read(EXTRACTDIR() + "xml/IT01.xml"), "<live/>");
  EXPECT_EQ(sha256_of_file(folder_.path() / "xml" / "IT01.xml"), xml_sum);
  EXPECT_EQ(read("ccli.dbf"), "changed since");
}

TEST_F(Backup, EscOrAnEmptyFolderChoosesNothing) {
  EXPECT_EQ(extract_chosen_backup(), ExtractOutcome::none_chosen);  // empty: no list shown
  write("bk/a.zac", "x");
  script().key(key::Esc);
  EXPECT_EQ(extract_chosen_backup(), ExtractOutcome::none_chosen);
  EXPECT_EQ(spy().screens_with("Nome"), 1);
}

TEST_F(Backup, AnArchiveThatCannotBeReadOrAWrongPasswordIsAnExtractionError) {
  write("ccli.dbf", "x");
  script().key(key::Enter);
  ASSERT_TRUE(CREAZIP());
  write("bk/rotto.zac", "not a zip at all");
  const struct {
    const char* what;
    bool damaged;
  } cases[] = {{"damaged", true}, {"wrong password", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // "planzoti..." sorts before "rotto.zac", the damaged one.
    if (c.damaged) {
      script().key(key::Down);
    } else {
      set_archive_password("altra");
    }
    script().key(key::F10).key(key::Enter).key(key::Enter);
    EXPECT_EQ(extract_chosen_backup(), ExtractOutcome::failed);
  }
  EXPECT_EQ(spy().screens_with("Errore estrazione file in"), 2);
}

TEST_F(Backup, ACraftedArchiveExtractsNothingOutsideTheExtractionFolder) {
  write("main.ini", main_ini((folder_.path() / "bk").string() + "/"));
  const std::string sum = sha256_of_file(folder_.path() / "main.ini");
  // Names that climb out, absolute names and folders, beside one good name.
  fs::create_directories(folder_.path() / "bk");
  ASSERT_EQ(run(std::string(PLANZOTI_PYTHON3) +
                " -c \"import zipfile\n"
                "z = zipfile.ZipFile('" +
                (folder_.path() / "bk" / "crafted.zac").string() +
                "', 'w')\n"
                "for n in ['../main.ini', '../../main.ini', '/tmp/main.ini', 'sub/ccli.dbf',"
                " 'xml/../main.ini', 'xml/a/b.xml', 'CCLI.DBF']:\n"
                "    z.writestr(zipfile.ZipInfo(n), 'bad ' + n)\n"
                "z.close()\""),
            "");
  script().key(key::F10).key(key::Enter).key(key::Enter);
  EXPECT_TRUE(ESTRAIZIP());
  EXPECT_EQ(sha256_of_file(folder_.path() / "main.ini"), sum);
  // Only the good name reached the extraction folder; nothing landed beside it.
  EXPECT_EQ(run("cd '" + folder_.path().string() + "/tmp' && find . -type f | sort"),
            "./" + extract_name() + "/CCLI.DBF\n");
  EXPECT_EQ(read(EXTRACTDIR() + "CCLI.DBF"), "bad CCLI.DBF");
  EXPECT_FALSE(fs::exists("/tmp/main.ini") && read("/tmp/main.ini").rfind("bad", 0) == 0);
}

}  // namespace

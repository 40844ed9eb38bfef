#include "lib/station/localbackup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/db/test_support.h"
#include "platform/console/keys.h"
#include "platform/core/cp437.h"
#include "platform/os/paths.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using dbtest::Peer;

std::string bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// cmp(1) finds the two files equal.
bool same_bytes(const fs::path& a, const fs::path& b) {
  const std::string cmd = "cmp -s '" + a.string() + "' '" + b.string() + "'";
  return std::system(cmd.c_str()) == 0;
}

// A working folder with two tables (one with memos), the register, this
// workstation's work table, an index file and a text file; the manual clock
// shows today's real date, as the file dates do.
class LocalBackup : public dbtest::DbTest {
 public:
  LocalBackup() : previous_(fs::current_path()) {
    fs::current_path(folder_.path());
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    clock().set(
        {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0});
    EXPECT_TRUE(ws().create_table("ccli.dbf", {{"NOME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}).ok());
    make_table("tipi");
    EXPECT_TRUE(ws().use("tipi.dbf").ok());
    add(1, "uno");
    EXPECT_TRUE(ws().close().ok());
    make_table("inoutlog");
    make_table("_R001D");
    folder_.write("ccli1.ntx", "index");
    folder_.write("note.txt", "text");
  }
  ~LocalBackup() override {
    (void)ws().close_all();
    fs::current_path(previous_);
  }

  std::vector<std::string> backup_log() {
    std::ifstream in(folder_ / "bck" / "backup.log", std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
    }
    return out;
  }
  // The backup log after its two heading lines.
  std::vector<std::string> logged_files() {
    auto lines = backup_log();
    EXPECT_GE(lines.size(), 2u);
    return {lines.begin() + std::min<std::size_t>(2, lines.size()), lines.end()};
  }
  void age_log(int days) {
    fs::last_write_time(folder_ / "bck" / "backup.log",
                        fs::file_time_type::clock::now() - std::chrono::days(days));
  }

  fs::path previous_;
};

TEST_F(LocalBackup, WithoutALogTheBackupIsOfferedAndCopiesTablesAndMemosOnly) {
  fs::create_directory(folder_ / "bck");
  folder_.write("bck/old.ntx", "stale index");
  script()
      .expect(dbtest::anywhere("ATTENZIONE: su questa stazione di lavoro esiste un backup"))
      .key('B')
      .expect(dbtest::anywhere("Effettuato backup di  3 files"))
      .key(key::Enter);
  EXPECT_TRUE(TESTBACKUP("R001", "R001"));
  for (const char* name : {"ccli.dbf", "ccli.dbt", "tipi.dbf"})
    EXPECT_TRUE(same_bytes(folder_ / "bck" / name, folder_ / name)) << name;
  std::vector<std::string> listed;
  for (const auto& e : fs::directory_iterator(folder_ / "bck"))
    listed.push_back(e.path().filename().string());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"backup.log", "ccli.dbf", "ccli.dbt", "tipi.dbf"}));
  const auto log = backup_log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_TRUE(log[0].starts_with("Backup del giorno:")) << log[0];
  EXPECT_NE(log[0].find(" alle ore:"), std::string::npos);
  EXPECT_TRUE(log[1].starts_with("Backup sulla stazione:R001 di:R001 in data:")) << log[1];
  EXPECT_EQ(logged_files(),
            (std::vector<std::string>{"OK Copiato:.\\ccli.dbf", "OK Copiato:.\\ccli.dbt",
                                      "OK Copiato:.\\tipi.dbf"}));
  EXPECT_GT(spy().screens_with("...copia in corso:.\\tipi.dbf"), 0);
  EXPECT_GT(spy().screens_with("bck/old.ntx"), 0);
  EXPECT_EQ(spy().inner.tones().size(), 1u);

  // Not offered again within seven days (no key is left for a question),
  script().wait_ms(1);
  EXPECT_TRUE(TESTBACKUP("R001", "R001"));
  age_log(7);
  EXPECT_TRUE(TESTBACKUP("R001", "R001"));
  // but after them.
  age_log(8);
  script().expect(dbtest::anywhere("Si desidera effettuare un backup adesso ?")).key('A');
  EXPECT_TRUE(TESTBACKUP("R001", "R001"));
  EXPECT_EQ(logged_files().size(), 3u);  // declined: nothing copied, log kept
}

TEST_F(LocalBackup, ASecondBackupTheSameDayCopiesOnlyWhatChanged) {
  script().expect(dbtest::anywhere("Effettuato backup di  3 files")).key(key::Enter);
  STARTBACKUP("R001", "R001");
  ASSERT_TRUE(ws().use("tipi.dbf").ok());
  add(2, "due");
  ASSERT_TRUE(ws().close().ok());
  // A change within the same second still counts.
  fs::last_write_time(folder_ / "tipi.dbf",
                      fs::last_write_time(folder_ / "tipi.dbf") + std::chrono::seconds(1));
  script().expect(dbtest::anywhere("Effettuato backup di  1 files")).key(key::Enter);
  STARTBACKUP("R001", "R001");
  EXPECT_EQ(logged_files(),
            (std::vector<std::string>{"Non è servito copiare il file:ccli.dbf"_cp.str(),
                                      "Non è servito copiare il file:ccli.dbt"_cp.str(),
                                      "OK Copiato:.\\tipi.dbf"}));
  EXPECT_TRUE(same_bytes(folder_ / "bck" / "tipi.dbf", folder_ / "tipi.dbf"));
}

// Another workstation holds a table's file lock and a record of the other:
// both are copied as they stand, nothing waits for the locks.
TEST_F(LocalBackup, TablesLockedByAnotherWorkstationAreCopiedAsTheyStand) {
  Peer holder, other;
  ASSERT_EQ(holder.ask("open " + path("tipi.dbf") + " TIPI 0"), "ok");
  ASSERT_EQ(holder.ask("flock"), "ok");
  ASSERT_EQ(other.ask("open " + path("ccli.dbf") + " CCLI 0"), "ok");
  ASSERT_EQ(other.ask("append"), "ok");  // keeps the new record locked
  script().expect(dbtest::anywhere("Effettuato backup di  3 files")).key(key::Enter);
  STARTBACKUP("R001", "R001");
  EXPECT_EQ(logged_files(),
            (std::vector<std::string>{"OK Copiato:.\\ccli.dbf", "OK Copiato:.\\ccli.dbt",
                                      "OK Copiato:.\\tipi.dbf"}));
  for (const char* name : {"tipi.dbf", "ccli.dbf", "ccli.dbt"})
    EXPECT_TRUE(same_bytes(folder_ / "bck" / name, folder_ / name)) << name;
}

// A table in use elsewhere, and a copy that fails, leave the old copies;
// the backup ends in error and is offered again.
TEST_F(LocalBackup, FilesNotCopiedKeepTheirOldCopyAndTheBackupIsOfferedAgain) {
  script().expect(dbtest::anywhere("Effettuato backup di  3 files")).key(key::Enter);
  STARTBACKUP("R001", "R001");
  age_log(3);
  const std::string old_tipi = bytes(folder_ / "bck" / "tipi.dbf");
  ASSERT_TRUE(ws().use("tipi.dbf").ok());
  add(2, "due");
  ASSERT_TRUE(ws().close().ok());
  ASSERT_TRUE(ws().use("ccli.dbf").ok());
  ASSERT_TRUE(ws().current().append_blank().ok());
  ASSERT_TRUE(ws().current().put("NOTE", std::string("una nota")).ok());
  ASSERT_TRUE(ws().close().ok());
  for (const char* name : {"tipi.dbf", "ccli.dbf", "ccli.dbt"})
    fs::last_write_time(folder_ / name, fs::file_time_type::clock::now() + std::chrono::seconds(2));
  // The memo's copy cannot be replaced: a folder stands under its name.
  fs::remove(folder_ / "bck" / "ccli.dbt");
  fs::create_directory(folder_ / "bck" / "ccli.dbt");
  // Open exclusively elsewhere (pack, zap): waited for a while, then left.
  Peer peer;
  ASSERT_EQ(peer.ask("open " + path("tipi.dbf") + " TIPI 1"), "ok");

  script().expect(dbtest::anywhere("ATTENZIONE: il backup è terminato in errore")).key(key::Enter);
  STARTBACKUP("R001", "R001");
  EXPECT_EQ(logged_files(),
            (std::vector<std::string>{"OK Copiato:.\\ccli.dbf", "ERRORE in copia di:.\\ccli.dbt",
                                      "Non copiato (in uso):tipi.dbf"}));
  EXPECT_EQ(bytes(folder_ / "bck" / "tipi.dbf"), old_tipi);
  EXPECT_NE(old_tipi, bytes(folder_ / "tipi.dbf"));
  EXPECT_TRUE(same_bytes(folder_ / "bck" / "ccli.dbf", folder_ / "ccli.dbf"));
  EXPECT_TRUE(fs::is_directory(folder_ / "bck" / "ccli.dbt"));
  EXPECT_EQ(spy().screens_with("Effettuato backup di  1 files"), 0);
  // The log kept the date of the last complete backup.
  script().expect(dbtest::anywhere("Si desidera effettuare un backup adesso ?")).key('A');
  age_log(8);
  EXPECT_TRUE(TESTBACKUP("R001", "R001"));
}

TEST_F(LocalBackup, IndexFilesAreDeletedOnlyInTheBackupFolderItself) {
  fs::create_directory(folder_ / "elsewhere");
  folder_.write("elsewhere/keep.ntx", "in use");
  // Not the backup folder: nothing happens.
  DELINDICI(".");
  DELINDICI(folder_ / "elsewhere");
  EXPECT_TRUE(fs::exists(folder_ / "ccli1.ntx"));
  EXPECT_TRUE(fs::exists(folder_ / "elsewhere" / "keep.ntx"));
  // A backup folder that is a link leads elsewhere: left alone too.
  fs::create_directory_symlink(folder_ / "elsewhere", folder_ / "bck");
  DELINDICI("bck");
  EXPECT_TRUE(fs::exists(folder_ / "elsewhere" / "keep.ntx"));
  fs::remove(folder_ / "bck");
  fs::create_directory(folder_ / "bck");
  folder_.write("bck/a.ntx", "x");
  folder_.write("bck/B.NTX", "x");
  folder_.write("bck/c.dbf", "x");
  DELINDICI("bck");
  EXPECT_FALSE(fs::exists(folder_ / "bck" / "a.ntx"));
  EXPECT_FALSE(fs::exists(folder_ / "bck" / "B.NTX"));
  EXPECT_TRUE(fs::exists(folder_ / "bck" / "c.dbf"));
  EXPECT_GT(spy().screens_with("Attendere cancellazione indici:"), 0);
}

TEST_F(LocalBackup, AddSingleListsAnExistingFileByNameOnly) {
  auto list = ADDSINGLE({}, "note.txt");
  list = ADDSINGLE(std::move(list), "missing.txt");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "note.txt");
  EXPECT_EQ(list[0].size, 0u);
  EXPECT_TRUE(list[0].date.empty());
  EXPECT_EQ(DEFBCKPATH() / "backup.log", fs::path("bck/backup.log"));
}

}  // namespace

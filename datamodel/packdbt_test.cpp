/*
 * Tests PACKDBT on real table files in a test data folder. Alerts are answered with keys scripted
 * in advance, and results are checked through file hashes, table dumps from an external script and
 * the screens the spy records. The fixture builds a memo table with dead memo blocks and a deleted
 * record, and a plain table without a memo. FaultyRenames wraps the real file system so that
 * chosen renames fail, and a workspace built on it is installed with ScopedWorkspace for the
 * renames PACKDBT makes.
 */
#include "datamodel/packdbt.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "datamodel/test_folder.h"
#include "lib/db/db.h"
#include "platform/console/keys.h"
#include "platform/os/paths.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
namespace pd = platform::dbf;
namespace pos = platform::os;

using dmtest::run;

std::string sha256(const fs::path& p) {
  // cut keeps the 64 hex digits and drops the file name that sha256sum prints after them.
  return run("sha256sum '" + p.string() + "' | cut -c1-64");
}

// The real file system, with renames that fail on request.
class FaultyRenames final : public pos::FileSystem {
 public:
  // Decides for each rename whether it fails; when it is empty, no rename fails.
  std::function<bool(const std::string& from, const std::string& to)> fail;
  pos::IoResult<std::unique_ptr<pos::RandomAccessFile>> open(const std::string& path,
                                                             pos::OpenMode mode) override {
    return real().open(path, mode);
  }
  std::string resolve(const std::string& path) override { return real().resolve(path); }
  pos::IoStatus rename(const std::string& from, const std::string& to) override {
    // A failing rename returns EACCES without touching the file, which stays under its old name.
    if (fail && fail(from, to)) return {EACCES};
    return real().rename(from, to);
  }
  pos::IoStatus remove(const std::string& path) override { return real().remove(path); }

 private:
  static pos::FileSystem& real() { return pos::real_file_system(); }
};

bool named(const std::string& path, const std::string& name) {
  // Compares only the last path component, with exact case.
  return fs::path(path).filename().string() == name;
}

class Packdbt : public dmtest::DataFolderTest {
 public:
  // A table with a number, a text and a memo, whose memos are rewritten so
  // that the memo file holds dead blocks, and whose record 2 is deleted.
  void memo_table(const std::string& file) {
    ASSERT_TRUE(
        ws().create_table(file, {{"NUM", 'N', 6, 0}, {"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}})
            .ok());
    ws().select(1);
    ASSERT_TRUE(ws().use(file, "T", {.exclusive = true}).ok());
    auto& a = ws().current();
    for (int i = 1; i <= 4; ++i) {
      ASSERT_TRUE(a.append_blank().ok());
      ASSERT_TRUE(a.put("NUM", i).ok());
      ASSERT_TRUE(a.put("NAME", "nome " + std::to_string(i)).ok());
      for (int round = 0; round < 3; ++round)
        ASSERT_TRUE(a.put("NOTE", std::string(100 + 600 * round, static_cast<char>('a' + i))).ok());
      ASSERT_TRUE(a.commit().ok());
    }
    ASSERT_TRUE(a.go_to(2).ok());
    // Record 2 is deleted but still physically present, so reccount drops from 4 to 3 only after
    // compaction.
    ASSERT_TRUE(a.delete_record().ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(ws().close().ok());
  }
  void plain_table(const std::string& file) {
    ASSERT_TRUE(ws().create_table(file, {{"COD", 'C', 2, 0}}).ok());
    ws().select(1);
    ASSERT_TRUE(ws().use(file, "T", {.exclusive = true}).ok());
    for (const char* cod : {"AA", "BB", "CC"}) {
      ASSERT_TRUE(ws().current().append_blank().ok());
      ASSERT_TRUE(ws().current().put("COD", cod).ok());
    }
    ASSERT_TRUE(ws().current().go_to(1).ok());
    // Record 1, "AA", is the deleted one.
    ASSERT_TRUE(ws().current().delete_record().ok());
    ASSERT_TRUE(ws().current().commit().ok());
    ASSERT_TRUE(ws().close().ok());
  }
  // PACKDBT only looks at the names of index files, so any content will do.
  void touch(const std::string& name) { std::ofstream(folder_.path() / name) << "index"; }
  // Names are matched without regard to case, as the program does.
  fs::path file(const std::string& name) {
    // Falls back to the exact path when no file matches, so exists() is false for it.
    return pos::find_existing(folder_.path() / name).value_or(folder_.path() / name);
  }
  bool exists(const std::string& name) { return fs::exists(file(name)); }
  std::string dump(const std::string& names) {
    return run(dmtest::oracle("dump_tables.py") + " " + folder_.path().string() + " " + names);
  }
  std::uintmax_t size(const std::string& name) { return fs::file_size(file(name)); }
  // The confirmation of the compaction answered "Si".
  void confirm() { script().key(key::Right).key(key::Enter); }
};

TEST_F(Packdbt, CompactsEveryTableKeepingRecordsAndMemosAndTheOldFilesAsCopies) {
  memo_table("ccli.dbf");
  memo_table("cint.dbf");
  // A table named in upper case is treated alike.
  fs::rename(folder_ / "cint.dbf", folder_ / "CINT.DBF");
  fs::rename(folder_ / "cint.dbt", folder_ / "CINT.DBT");
  plain_table("cope.dbf");
  for (const char* ix : {"ccli1.ntx", "ccli2.ntx", "CINT1.NTX", "cope1.ntx", "other1.ntx"})
    touch(ix);
  const std::string tables = "ccli.dbf CINT.DBF cope.dbf";
  const std::string before = dump(tables);
  // Dumps already leave out deleted records, so the dumps before and after match, and the reccount
  // check below is what shows that the record was physically removed.
  ASSERT_NE(before.find("REC 3|nome 3|"), std::string::npos) << before;
  ASSERT_EQ(before.find("REC 2|"), std::string::npos) << before;
  const std::map<std::string, std::string> old = {{"ccli.dbf", sha256(file("ccli.dbf"))},
                                                  {"ccli.dbt", sha256(file("ccli.dbt"))},
                                                  {"CINT.DBF", sha256(file("CINT.DBF"))},
                                                  {"CINT.DBT", sha256(file("CINT.DBT"))},
                                                  {"cope.dbf", sha256(file("cope.dbf"))}};
  const auto old_memo = size("ccli.dbt");

  confirm();
  EXPECT_TRUE(PACKDBT());

  // The new files take lower-case names, like every file the program makes.
  std::string renamed = before;
  // 14 is the length of "TABLE CINT.DBF".
  renamed.replace(renamed.find("TABLE CINT.DBF"), 14, "TABLE cint.dbf");
  EXPECT_EQ(dump("ccli.dbf cint.dbf cope.dbf"), renamed);
  // The deleted record is gone, not only hidden.
  ASSERT_TRUE(ws().use("ccli", "CCLI").ok());
  EXPECT_EQ(ws().current().reccount().value(), 3u);
  ASSERT_TRUE(ws().close().ok());
  EXPECT_LT(size("ccli.dbt"), old_memo);
  // Both memo tables are built the same way, so the size of ccli's old memo file serves as the
  // bound for both.
  EXPECT_LT(size("CINT.DBT"), old_memo);
  EXPECT_EQ(sha256(file("ccli.bak")), old.at("ccli.dbf"));
  EXPECT_EQ(sha256(file("ccli.tbk")), old.at("ccli.dbt"));
  EXPECT_EQ(sha256(file("CINT.bak")), old.at("CINT.DBF"));
  EXPECT_EQ(sha256(file("CINT.tbk")), old.at("CINT.DBT"));
  EXPECT_EQ(sha256(file("cope.bak")), old.at("cope.dbf"));
  // No memo file: no copy of one and none made.
  EXPECT_FALSE(exists("cope.tbk"));
  EXPECT_FALSE(exists("cope.dbt"));
  // Index files of the compacted tables are gone; another's stays.
  for (const char* ix : {"ccli1.ntx", "ccli2.ntx", "CINT1.NTX", "cope1.ntx"})
    EXPECT_FALSE(exists(ix)) << ix;
  // "other1.ntx" starts with none of the table names, so it is kept.
  EXPECT_TRUE(exists("other1.ntx"));
  // Nothing temporary is left behind.
  for (const auto& e : pos::list_matching(folder_.path(), "_*.*")) ADD_FAILURE() << e.name;
}

TEST_F(Packdbt, ASecondRunAsksAboutTheOldCopiesAndNoStopsBeforeAnyChange) {
  memo_table("ccli.dbf");
  memo_table("lett.dbf");
  confirm();
  ASSERT_TRUE(PACKDBT());
  std::map<std::string, std::string> after_first;
  for (const auto& e : pos::list_matching(folder_.path(), "*.*"))
    after_first[e.name] = sha256(folder_ / e.name);

  confirm();
  // Enter picks the first button, "No". ccli comes first in the listing, so this ends the run
  // before lett is reached.
  script().key(key::Enter);  // "No" to deleting the copies of the first table
  EXPECT_TRUE(PACKDBT());
  EXPECT_EQ(spy().screens_with("ATTENZIONE esistono già i bak e tbk per ccli"), 1);
  EXPECT_EQ(spy().screens_with("per lett"), 0);
  // Every file from the first run still has the same hash: the refusal changed nothing.
  for (const auto& [name, sum] : after_first) EXPECT_EQ(sha256(file(name)), sum) << name;

  // "Si" deletes the old copies and compacts again.
  const std::string records = dump("ccli.dbf lett.dbf");
  confirm();
  // Two Right+Enter pairs answer "Si" for the copies of ccli and then of lett.
  script().key(key::Right).key(key::Enter).key(key::Right).key(key::Enter);
  EXPECT_TRUE(PACKDBT());
  EXPECT_EQ(dump("ccli.dbf lett.dbf"), records);
  // The new ".bak" holds the table as the first run left it, which shows that the earlier copy was
  // deleted and replaced.
  EXPECT_EQ(sha256(file("ccli.bak")), after_first.at("ccli.dbf"));
}

TEST_F(Packdbt, NoToTheFirstQuestionLeavesEveryFileAlone) {
  memo_table("ccli.dbf");
  touch("ccli1.ntx");
  const std::string sum = sha256(file("ccli.dbt"));
  bool ran = false;
  // Enter answers "No" to the first question; the action must run anyway.
  script().key(key::Enter);
  EXPECT_TRUE(PACKDBT([&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(exists("ccli1.ntx"));
  EXPECT_FALSE(exists("ccli.bak"));
  EXPECT_EQ(sha256(file("ccli.dbt")), sum);
}

struct RenameCase {
  const char* what;
  const char* from;  // the rename that fails: from a name beginning so
  const char* to;    // to this name
  const char* alert;
};

TEST_F(Packdbt, AFailedRenamePutsTheOriginalFilesBack) {
  // One case for each of the four renames that rename_into_place makes; "_" matches the temporary
  // files.
  const RenameCase cases[] = {
      {"table to copy", "ccli", "ccli.bak", "Errore in Rename di:ccli.DBF in .BAK"},
      {"memo to copy", "ccli", "ccli.tbk", "Errore in Rename di:ccli.DBT in .TBK"},
      {"new table", "_", "ccli.dbf", "Errore in Rename di TMP.DBF in ccli.DBF"},
      {"new memo", "_", "ccli.dbt", "Errore in Rename di TMP.DBT in ccli.DBT"},
  };
  for (const RenameCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied so that each case starts from a single fresh table.
    for (const auto& e : pos::list_matching(folder_.path(), "*.*")) fs::remove(folder_ / e.name);
    memo_table("ccli.dbf");
    const std::string records = dump("ccli.dbf");
    const std::string table = sha256(file("ccli.dbf"));
    const std::string memo = sha256(file("ccli.dbt"));

    FaultyRenames faulty;
    faulty.fail = [&](const std::string& from, const std::string& to) {
      // rfind with position 0 tests whether the source name starts with c.from.
      return fs::path(from).filename().string().rfind(c.from, 0) == 0 && named(to, c.to);
    };
    pd::Workspace faulty_ws(faulty);
    // Installs the faulty workspace for this iteration, so the renames PACKDBT makes go through
    // faulty.
    db::ScopedWorkspace scoped(faulty_ws);
    spy().shown.clear();
    confirm();
    script().key(key::Enter);  // the alert
    EXPECT_TRUE(PACKDBT());
    EXPECT_GT(spy().screens_with(c.alert), 0);
    // After the restore, the original files are byte for byte what they were, and no copies
    // remain.
    EXPECT_EQ(sha256(file("ccli.dbf")), table);
    EXPECT_EQ(sha256(file("ccli.dbt")), memo);
    EXPECT_EQ(dump("ccli.dbf"), records);
    EXPECT_FALSE(exists("ccli.bak"));
    EXPECT_FALSE(exists("ccli.tbk"));
    for (const auto& e : pos::list_matching(folder_.path(), "_*.*")) ADD_FAILURE() << e.name;
  }
}

TEST_F(Packdbt, WhenEvenPuttingBackFailsTheAlertSaysWhereTheFilesAre) {
  memo_table("ccli.dbf");
  const std::string table = sha256(file("ccli.dbf"));
  const std::string memo = sha256(file("ccli.dbt"));
  FaultyRenames faulty;
  // Every rename to "ccli.dbf" fails: first the new table's rename, then restore's attempt to put
  // the old table back. The memo still goes back, so only the ".BAK" is named.
  faulty.fail = [](const std::string&, const std::string& to) { return named(to, "ccli.dbf"); };
  pd::Workspace faulty_ws(faulty);
  db::ScopedWorkspace scoped(faulty_ws);
  confirm();
  script().key(key::Enter).key(key::Enter);  // the failed rename, the failed restore
  EXPECT_TRUE(PACKDBT());
  EXPECT_GT(spy().screens_with("restano in ccli.BAK"), 0);
  EXPECT_EQ(spy().screens_with("ccli.TBK"), 0);
  // The original table survives as ccli.bak, and the memo is back under its own name.
  EXPECT_EQ(sha256(file("ccli.bak")), table);
  EXPECT_EQ(sha256(file("ccli.dbt")), memo);
}

TEST_F(Packdbt, WorksInTheDataFolderAndSkipsTablesHeldElsewhereAndOtherWorkstationsWorkTables) {
  fs::create_directory(folder_.path() / "dati");
  memo_table("dati/ccli.dbf");
  memo_table("dati/cint.dbf");
  memo_table("dati/_R002D.dbf");
  memo_table("dati/_R001D.dbf");  // this workstation's own
  memo_table("pa.dbf");           // the working folder is not the data folder
  // Makes "dati/" the data folder, so pa.dbf in the working folder is outside the run.
  ASSERT_EQ(SETUPDIR("dati"), "dati/");
  const std::string other = sha256(file("dati/_R002D.dbt"));

  dbtest::Peer peer;
  // The peer process holds cint open, so PACKDBT's exclusive open fails as busy and the table is
  // listed as skipped.
  ASSERT_EQ(peer.ask("open " + path("dati/cint") + " CINT 0"), "ok");
  confirm();
  script().key(key::Enter);  // the list of skipped tables
  EXPECT_TRUE(PACKDBT());
  EXPECT_GT(spy().screens_with("Tabelle in uso su altre postazioni, non compattate:"), 0);
  EXPECT_TRUE(exists("dati/ccli.bak"));
  EXPECT_TRUE(exists("dati/_R001D.bak"));
  EXPECT_FALSE(exists("dati/cint.bak"));
  EXPECT_FALSE(exists("dati/_R002D.bak"));
  // Another workstation's work table is never opened, so its memo file is unchanged.
  EXPECT_EQ(sha256(file("dati/_R002D.dbt")), other);
  EXPECT_FALSE(exists("pa.bak"));
}

}  // namespace

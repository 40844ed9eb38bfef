#include "datamodel/setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "datamodel/newrec.h"
#include "datamodel/test_folder.h"
#include "lib/db/filter.h"
#include "lib/errorhdl/handler.h"
#include "lib/get/read.h"
#include "lib/station/inoutlog.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "platform/core/program_exit.h"
#include "platform/os/paths.h"
#include "settings/mainini.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
namespace pd = platform::dbf;
using dmtest::DataFolderTest;

constexpr int kRefusalMs = 5000;

const char* kPractice[] = {"PWD",  "PRC",  "CCLI", "SCAD", "CINT", "INFO", "LABO",   "CDAT", "CTAR",
                           "CTAC", "CONV", "COPE", "CFAT", "LETT", "TEXT", "CSETUP", "LCK",  "PA"};
const char* kCash[] = {"MOVI", "COSTI", "IRPEF", "TIPI", "CATE", "AMMO", "AMMC", "DUMMY", "STAT"};

class Setup : public DataFolderTest {
 public:
  bool open(const char* alias) { return ws().find(alias) != nullptr; }
  bool exists(const std::string& name) { return platform::os::find_existing(name).has_value(); }
};

TEST_F(Setup, WithoutTheCashBookOpensTheEighteenPracticeTables) {
  make_catalogue(false);
  // Whatever a routine left, the opening puts the run settings back.
  lib::get::read_settings().escape = false;
  lib::get::read_settings().bell = true;
  db::exact_comparison() = false;
  EXPECT_TRUE(SETUP(false, false));
  for (const char* alias : kPractice) EXPECT_TRUE(open(alias)) << alias;
  for (const char* alias : kCash) EXPECT_FALSE(open(alias)) << alias;
  EXPECT_FALSE(exists("_R001D.dbf"));
  EXPECT_EQ(ws().current_alias(), "PA");
  // Missing index files were built, once each.
  EXPECT_GT(spy().screens_with("CDAT3.ntx"), 0);
  EXPECT_TRUE(exists("pa2.ntx"));
  // The run settings hold from now on.
  EXPECT_EQ(platform::core::date_format(), "dd-mm-yyyy");
  EXPECT_EQ(platform::core::date_epoch(), 1940);
  EXPECT_TRUE(ws().settings().hide_deleted);
  EXPECT_TRUE(lib::get::read_settings().escape);
  EXPECT_FALSE(lib::get::read_settings().bell);
  EXPECT_TRUE(db::exact_comparison());
}

TEST_F(Setup, WithTheCashBookOpensEveryTableAndTheWorkTablesOfTheWorkstation) {
  make_catalogue(true);
  EXPECT_TRUE(SETUP(false, false));
  for (const char* alias : kPractice) EXPECT_TRUE(open(alias)) << alias;
  for (const char* alias : kCash) EXPECT_TRUE(open(alias)) << alias;
  EXPECT_TRUE(exists("_R001D.dbf"));
  EXPECT_TRUE(exists("_R001S.dbf"));
  EXPECT_TRUE(exists("_R001D.ntx"));
  EXPECT_TRUE(exists("_R001S.ntx"));
  auto* movi = ws().find("MOVI");
  EXPECT_EQ(movi->order_count(), 6);
  EXPECT_EQ(movi->order(), 1);
  EXPECT_TRUE(ws().find("STAT")->exclusive());
  EXPECT_FALSE(ws().find("CCLI")->exclusive());

  // An ordinary second start rebuilds nothing.
  spy().shown.clear();
  EXPECT_TRUE(SETUP(false, false));
  EXPECT_EQ(spy().screens_with("File indice (BAG)"), 0);
}

TEST_F(Setup, AMissingIndexFileIsBuiltWithTheProgressWindow) {
  make_catalogue(false);
  ASSERT_TRUE(SETUP(false, false));
  close_all_tables();
  fs::remove(*platform::os::find_existing("CDAT2.ntx"));
  spy().shown.clear();
  EXPECT_TRUE(SETUP(false, false));
  EXPECT_GT(spy().screens_with("CDAT2.ntx"), 0);
  EXPECT_EQ(spy().screens_with("CDAT1.ntx"), 0);
  EXPECT_EQ(spy().screens_with("CDAT3.ntx"), 0);
  EXPECT_EQ(spy().screens_with("CCLI1.ntx"), 0);
  EXPECT_EQ(ws().find("CDAT")->order_count(), 3);
}

TEST_F(Setup, WorkTablesAreMadeAfreshOnceARun) {
  make_catalogue(true);
  // A copy left by a crash, with an older structure.
  ASSERT_TRUE(ws().create_table("_R001D", {{"OLD", 'C', 3, 0}}).ok());
  ASSERT_TRUE(SETUP(false, false));
  EXPECT_EQ(catalogue_structure(ws().find("DUMMY")->structure()), DBFMAKE("dummy.DBF"));
  // Later in the run the copy stays: it holds this run's work.
  auto* dummy = ws().find("DUMMY");
  ASSERT_TRUE(dummy->append_blank().ok());
  ASSERT_TRUE(dummy->commit().ok());
  ASSERT_TRUE(SETUP(false, false));
  EXPECT_EQ(ws().find("DUMMY")->reccount().value(), 1u);

  close_all_tables();
  delete_work_tables();
  for (const char* f : {"_R001D.dbf", "_R001D.ntx", "_R001S.dbf", "_R001S.ntx"})
    EXPECT_FALSE(exists(f)) << f;
  EXPECT_TRUE(exists("dummy.dbf"));
}

// Another copy of the program started under the same identity holds the
// work tables: waiting cannot help, so the start says so at once and ends.
TEST_F(Setup, WorkTablesHeldByAnotherCopyOfThisIdentityEndTheStartAtOnce) {
  make_catalogue(true);
  ASSERT_TRUE(SETUP(false, false));
  close_all_tables();
  reset_setup_run_for_tests();
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + platform::os::find_existing("_R001D.dbf")->string() + " DUMMY 1"),
            "ok");
  script()
      .expect(dbtest::anywhere("ACCESSO NEGATO AL FILE:_R001D"))
      .key(key::Enter)
      .expect(dbtest::anywhere("Apertura del file non riuscita:_R001D"))
      .key(key::Enter);
  try {
    SETUP(false, false);
    ADD_FAILURE() << "the start should end";
  } catch (const platform::core::ProgramExit& e) {
    EXPECT_EQ(e.code(), 1);
  }
  EXPECT_LT(now_ms(), 1000);
  EXPECT_NE(error_log().find("ACCESSO NEGATO AL FILE:_R001D"), std::string::npos);
  // The other copy's tables are left as they are, and nothing stays open here.
  EXPECT_TRUE(exists("_R001D.dbf"));
  EXPECT_TRUE(exists("_R001S.dbf"));
  EXPECT_EQ(ws().find("CCLI"), nullptr);
}

// A link planted under the work table's name is not written through.
TEST_F(Setup, AWorkTableIsNeverCopiedThroughALink) {
  make_catalogue(true);
  std::ofstream("victim", std::ios::binary) << "precious";
  std::filesystem::create_symlink("victim", "_R001D.dbf");
  EXPECT_EQ(MYCREATMPFILE(1, "DUMMY"), "_R001D");
  std::ifstream in("victim", std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "precious");
  EXPECT_FALSE(std::filesystem::is_symlink("_R001D.dbf"));
  EXPECT_EQ(std::filesystem::file_size("_R001D.dbf"),
            std::filesystem::file_size(*platform::os::find_existing("dummy.dbf")));
}

// A rebuild or a compaction needs every table alone: with another
// workstation in the program it says so once and changes nothing, the send
// register included; tables a caller closed first open again as they were.
TEST_F(Setup, ARebuildWithAnotherWorkstationInTheProgramSaysSoOnceAndChangesNothing) {
  struct Case {
    const char* held;  // the table the other workstation has open
    bool pack;
    bool closed_first;  // as the memo compaction leaves them
  };
  const Case cases[] = {{"pa", false, false}, {"ccli", true, false}, {"ccli", false, true}};
  make_catalogue(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + (c.pack ? " pack" : " reindex") +
                 (c.closed_first ? " closed" : ""));
    ASSERT_TRUE(SETUP(false, false));
    const pd::DbfFile* const pa = ws().find("PA")->table();
    ws().select("CCLI");
    if (c.closed_first) close_all_tables();
    dbtest::Peer peer;
    ASSERT_EQ(peer.ask("open " + path(c.held) + " X 0"), "ok");
    const auto index_before = fs::last_write_time(*platform::os::find_existing("CCLI1.ntx"));
    spy().shown.clear();
    // One alert, and nothing waits on a refusal.
    const std::int64_t before = now_ms();
    script().key(key::Enter);
    EXPECT_TRUE(SETUP(true, c.pack));
    EXPECT_EQ(now_ms(), before);
    EXPECT_GT(spy().screens_with(c.pack ? "Compattamento non eseguito"
                                        : "Ricostruzione indici non eseguita"),
              0);
    EXPECT_GT(spy().screens_with("uscire dal programma sulle altre postazioni"), 0);
    EXPECT_EQ(spy().screens_with("File indice (BAG)"), 0);
    EXPECT_EQ(spy().screens_with("ACCESSO NEGATO"), 0);
    EXPECT_EQ(fs::last_write_time(*platform::os::find_existing("CCLI1.ntx")), index_before);
    for (const char* alias : kPractice) EXPECT_TRUE(ws().find(alias)->is_open()) << alias;
    for (const char* alias : kCash) EXPECT_TRUE(ws().find(alias)->is_open()) << alias;
    EXPECT_EQ(ws().find("CCLI")->order_count(), 3);
    EXPECT_EQ(ws().find("PA")->order_count(), 2);
    EXPECT_FALSE(ws().find("CCLI")->exclusive());
    // Left open, not opened again.
    if (!c.closed_first) {
      EXPECT_EQ(ws().find("PA")->table(), pa);
    }
    EXPECT_EQ(ws().current_alias(), "PA");
  }
  // Alone again, the rebuild goes through.
  spy().shown.clear();
  EXPECT_TRUE(SETUP(true, false));
  EXPECT_GT(spy().screens_with("CCLI1.ntx"), 0);
  EXPECT_GT(spy().screens_with("PA1.ntx"), 0);
  EXPECT_FALSE(ws().find("CCLI")->exclusive());
}

TEST_F(Setup, PackDropsDeletedRecords) {
  make_catalogue(false);
  ASSERT_TRUE(SETUP(false, false));
  auto* cope = ws().find("COPE");
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(cope->append_blank().ok());
    ASSERT_TRUE(cope->commit().ok());
  }
  ASSERT_TRUE(cope->go_to(1).ok());
  ASSERT_TRUE(cope->lock_record(1).ok());
  ASSERT_TRUE(cope->delete_record().ok());
  ASSERT_TRUE(cope->commit().ok());
  spy().shown.clear();
  EXPECT_TRUE(SETUP(true, true));
  EXPECT_EQ(ws().find("COPE")->reccount().value(), 1u);
  EXPECT_GT(spy().screens_with("Attendere compattamento dati:cope"), 0);
  EXPECT_GT(spy().screens_with("COPE1.ntx"), 0);
}

// The number question keeps its own area on CFAT between questions: a
// rebuild or a compaction still takes the table alone, and the questions
// after it read the table as it was made again.
TEST_F(Setup, ARebuildAfterANumberQuestionTakesTheInvoicesAlone) {
  make_catalogue(false);
  ASSERT_TRUE(SETUP(false, false));
  using platform::core::Number;
  const platform::core::Date day = platform::core::Date::from_ymd(2026, 2, 3);
  pd::WorkArea* cfat = ws().find("CFAT");
  for (int frif : {1, 2}) {
    ASSERT_TRUE(cfat->append_blank().ok());
    ASSERT_TRUE(cfat->put("FRIF", Number{double(frif), 6, 0}).ok());
    ASSERT_TRUE(cfat->put("NUMERO", Number{double(frif), 4, 0}).ok());
    ASSERT_TRUE(cfat->put("DEMISS", day).ok());
    ASSERT_TRUE(cfat->commit().ok());
  }
  ASSERT_TRUE(cfat->go_to(1).ok());
  ASSERT_TRUE(cfat->lock_record(1).ok());
  ASSERT_TRUE(cfat->delete_record().ok());
  ASSERT_TRUE(cfat->commit().ok());
  ASSERT_TRUE(cfat->unlock_all().ok());
  ASSERT_TRUE(number_holder("     ", 2, day, 0).has_value());
  for (const bool pack : {true, false}) {
    SCOPED_TRACE(pack ? "pack" : "reindex");
    spy().shown.clear();
    EXPECT_TRUE(SETUP(true, pack));
    EXPECT_EQ(spy().screens_with(pack ? "Compattamento non eseguito"
                                      : "Ricostruzione indici non eseguita"),
              0);
    EXPECT_EQ(spy().screens_with("ACCESSO NEGATO"), 0);
    EXPECT_EQ(ws().find("CFAT")->reccount().value(), 1u);
    const std::optional<NumberedInvoice> holder = number_holder("     ", 2, day, 0);
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->recno, 1u);
    EXPECT_FALSE(number_holder("     ", 1, day, 0).has_value());
  }
}

// The send register and the xml folder belong to the data: a sandbox never
// writes into the live ones.
TEST_F(Setup, ASwitchedDataFolderServesTheDataSendsAndXmlWhileWorkTablesStayHere) {
  make_catalogue(true);
  fs::create_directory("test");
  const fs::path here = fs::current_path();
  fs::current_path("test");
  make_catalogue(true);
  fs::current_path(here);
  EXPECT_EQ(MYXMLDIR(), "./xml/");

  EXPECT_EQ(SETUPDIR(std::string("nonesiste")), "");
  const std::string folder = SETUPDIR(std::string("test"));
  EXPECT_EQ(folder, "test/");
  script().key(key::Enter);  // "Uso archivio:"
  EXPECT_TRUE(SETUP(false, false));
  EXPECT_GT(spy().screens_with("Uso archivio:test/"), 0);
  EXPECT_EQ(ws().find("CCLI")->table()->path().rfind("test/", 0), 0u);
  EXPECT_EQ(ws().find("PA")->table()->path().rfind("test/", 0), 0u);
  EXPECT_EQ(MYXMLDIR(), "test/xml/");
  EXPECT_EQ(MYXMLDIR(true), (here / "test" / "xml").string() + "/");
  EXPECT_TRUE(exists("_R001D.dbf"));
  EXPECT_FALSE(exists("test/_R001D.dbf"));
}

TEST_F(Setup, ADataFolderThatCannotBeEnteredEndsTheProgramWithItsLogLine) {
  make_catalogue(false);
  fs::create_directory("gone");
  ASSERT_EQ(SETUPDIR(std::string("gone")), "gone/");
  fs::remove("gone");
  script().key(key::Enter);
  EXPECT_THROW(SETUP(false, false), platform::core::ProgramExit);
  EXPECT_NE(error_log().find("Errore: non \x8A possibile aprire i dati da:;gone/"),
            std::string::npos)
      << error_log();
}

TEST_F(Setup, SelectingATableThatIsNotOpenIsReportedNotACrash) {
  make_catalogue(false);
  ASSERT_TRUE(SETUP(false, false));
  int reported = 0;
  errorhdl::ScopedHandler handler(
      [&](const errorhdl::ErrorInfo&, const std::vector<errorhdl::CallSite>&) {
        ++reported;
        return errorhdl::Resolution{};
      });
  EXPECT_FALSE(SELECTTABLE("MOVI"));
  EXPECT_EQ(reported, 1);
  EXPECT_TRUE(SELECTTABLE("ccli"));
  EXPECT_EQ(ws().current_alias(), "CCLI");
}

// The line of the first source line of `file` that holds `text`, 0 when none.
int source_line(const std::string& file, const std::string& text) {
  std::ifstream in(std::string(PLANZOTI_SOURCE_DIR) + "/" + file);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (line.find(text) != std::string::npos) return n;
  }
  return 0;
}

TEST_F(Setup, AFatalErrorDeepInTheOpeningNamesTheRoutineAndLineWhereItArose) {
  make_catalogue(false);
  // A damaged table: the engine's open fails inside NET_USE, and the user
  // quits on the error (with no screen every question answers "Quit").
  std::filesystem::resize_file("ccli.dbf", 20);
  try {
    SETUP(false, false);
    FAIL() << "the error did not end the program";
  } catch (const platform::core::ProgramExit& e) {
    EXPECT_EQ(e.code(), 1);
  }
  const std::string log = error_log();
  const std::string want =
      "Called from NET_USE(" +
      std::to_string(source_line("lib/db/open.cpp", "db::report(s, Kind::kOpen, \"USE\")")) +
      ")\r\nCalled from USENET(" +
      std::to_string(source_line("lib/db/open.cpp", "ROUTINE(\"USENET\")")) +
      ")\r\nCalled from USEFILE(" +
      std::to_string(source_line("datamodel/setup.cpp", "ROUTINE(\"USEFILE\")")) +
      ")\r\nCalled from SETUP(" +
      std::to_string(source_line("datamodel/setup.cpp", "ROUTINE(\"SETUP\")")) + ")\r\n";
  EXPECT_NE(log.find("file shorter than a table header"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with(want)) << log;
}

TEST(WorkTableName, FollowsTheIdentity) {
  station::reset_for_tests();
  ::setenv("STAT_ID", "R001", 1);
  EXPECT_EQ(MYTMPFILENAME(1), "_R001D");
  EXPECT_EQ(STATID(), "R001");
  EXPECT_EQ(MYTMPFILENAME(2, ""), "_LS");
  EXPECT_EQ(MYTMPFILENAME(2, "../x"), "_LS");
  ::unsetenv("STAT_ID");
  station::reset_for_tests();
}

}  // namespace

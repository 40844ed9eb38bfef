#include "backup/testarchive.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backup/test_support.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "platform/console/keys.h"
#include "platform/console/screen_text.h"
#include "platform/core/program_exit.h"
#include "platform/os/paths.h"
#include "platform/os/test_folder.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
namespace pd = platform::dbf;
using backuptest::backup_oracle;
using backuptest::sha256_of_file;
using backuptest::zipcheck;
using dmtest::run;
namespace pos = platform::os;

using TestArchive = backuptest::BackupTest;

std::string bytes_of_length(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 1024) % 251);
  return s;
}

// The mirror against a reference written apart, for short, exact, long and
// empty files; mirroring twice gives the file back; in place the same.
TEST_F(TestArchive, MirroringReversesEveryBlockOf1024BytesAndUndoesItself) {
  for (std::size_t n : {0u, 1u, 452u, 1024u, 2048u, 2500u}) {
    SCOPED_TRACE(n);
    write("source", bytes_of_length(n));
    ASSERT_TRUE(RIBALTA(path("source"), path("mirrored")));
    ASSERT_EQ(
        run(backup_oracle("mirror.py") + " '" + path("source") + "' '" + path("reference") + "'"),
        "");
    EXPECT_EQ(read("mirrored"), read("reference"));
    if (n == 2500) {
      const std::string tail = read("source").substr(2048);
      EXPECT_EQ(read("mirrored").substr(2048), std::string(tail.rbegin(), tail.rend()));
    }
    ASSERT_TRUE(RIBALTA(path("mirrored"), path("back")));
    EXPECT_EQ(read("back"), read("source"));
    ASSERT_TRUE(FILEREWRITE(path("source")));
    EXPECT_EQ(read("source"), read("reference"));
  }
  EXPECT_TRUE(FILEREWRITE(path("missing")));
}

TEST_F(TestArchive, AMirrorThatCannotBeMadeIsReportedLoggedAndKeepsTheOldTarget) {
  write("target", "old");
  script().key(key::Enter);
  EXPECT_FALSE(RIBALTA(path("missing"), path("target")));
  EXPECT_EQ(spy().screens_with("Errore grave: chiamare l'assistenza"), 1);
  EXPECT_NE(read("stop").find("Impossibile aprire il file:" + path("missing")), std::string::npos);
  EXPECT_EQ(read("target"), "old");
}

// The live tables with a patient, a quote and a send, and a live xml file.
class TestArchiveRun : public backuptest::BackupTest {
 protected:
  // Whether a screen showed `text`, its words perhaps wrapped onto lines of
  // an alert box.
  bool shown_wrapped(const std::string& text) {
    const auto words = [](std::string s) {
      for (std::size_t at; (at = s.find("│")) != std::string::npos;) s.replace(at, 3, " ");
      std::string out;
      for (const char ch : s)
        if (!std::isspace(static_cast<unsigned char>(ch)) || (!out.empty() && out.back() != ' '))
          out += std::isspace(static_cast<unsigned char>(ch)) ? ' ' : ch;
      return out;
    };
    const std::string wanted = words(text);
    for (const std::string& screen : spy().shown)
      if (words(screen).find(wanted) != std::string::npos) return true;
    return false;
  }
  TestArchiveRun() {
    make_catalogue();
    for (const char* table : {"ccli.dbf", "cdat.dbf", "pa.dbf"}) {
      EXPECT_TRUE(ws().use(table, "T").ok());
      EXPECT_TRUE(ws().current().append_blank().ok());
      EXPECT_TRUE(ws().current().commit().ok());
      EXPECT_TRUE(ws().close_all().ok());
    }
    write("xml/IT01234567890_00001.xml", "<live/>");
    write("main.ini", main_ini((folder_.path() / "bk").string() + "/"));
  }
  std::string records(const fs::path& table) {
    return run(std::string(PLANZOTI_PYTHON3) +
               " -c \"import dbfread,sys; print(len(list("
               "dbfread.DBF(sys.argv[1]))))\" '" +
               table.string() + "'");
  }
  std::string live_sums() {
    return sha256_of_file(folder_.path() / "pa.dbf") +
           sha256_of_file(folder_.path() / "xml/IT01234567890_00001.xml") +
           sha256_of_file(folder_.path() / "ccli.dbf");
  }
  // The listed files, the semaphore and the leftovers in the test folder.
  std::string test_folder_files() { return run("cd '" + TESTDIR() + "' && find . -type f | sort"); }
};

TEST_F(TestArchiveRun, ANewArchiveKeepsPatientsEmptiesTreatmentsAndSendsAndIsStoredMirrored) {
  const std::string live = live_sums();
  // "Si" to making it, "Si" to packing it, then the closing alert.
  script().key(key::Right).key(key::Enter).key(key::Enter).key(key::Enter);
  try {
    (void)ESTRAITEST();
    ADD_FAILURE() << "the program should end";
  } catch (const platform::core::ProgramExit& e) {
    EXPECT_EQ(e.code(), 0);
  }
  EXPECT_EQ(spy().screens_with("OK: chiuso archivio $000.SWP"), 1);
  ASSERT_TRUE(fs::exists(folder_.path() / "$000.swp"));
  EXPECT_FALSE(pos::find_existing(folder_.path() / "$000.zip"));
  EXPECT_EQ(test_folder_files(), "");

  // The stored form is the mirrored ZIP: level 2, encrypted, its comment.
  const std::string listing = zipcheck(folder_.path() / "$000.swp", "gabrivelonquistede", true);
  EXPECT_EQ(listing.substr(0, listing.find('\n')), "comment=Archivio di TEST");
  EXPECT_NE(listing.find("ccli.dbf method=8 speed=fast encrypted=1"), std::string::npos) << listing;
  EXPECT_NE(listing.find("pa.dbf method=8 speed=fast encrypted=1"), std::string::npos);
  EXPECT_EQ(listing.find("main.ini"), std::string::npos);
  EXPECT_EQ(listing.find("xml/"), std::string::npos);

  // Opened: patients kept, quotes and sends emptied; the semaphore says so.
  EXPECT_TRUE(ESTRAITEST());
  EXPECT_EQ(records(TESTDIR() + "ccli.dbf"), "1\n");
  EXPECT_EQ(records(TESTDIR() + "cdat.dbf"), "0\n");
  EXPECT_EQ(records(TESTDIR() + "pa.dbf"), "0\n");
  EXPECT_NE(read(TESTDIR() + "semaforo.lck").find("inuso:"), std::string::npos);
  EXPECT_EQ(live_sums(), live);
}

TEST_F(TestArchiveRun, AChangeMadeInTheOpenArchiveIsThereAfterClosingAndOpeningAgain) {
  const std::string live = live_sums();
  script().key(key::Right).key(key::Enter).key(key::Enter).key(key::Enter);
  EXPECT_THROW(ESTRAITEST(), platform::core::ProgramExit);
  const std::string stored = read(folder_.path() / "$000.swp");

  ASSERT_TRUE(ESTRAITEST());
  // The extraction's progress is gone from the last row.
  EXPECT_EQ(platform::console::screen_text(console_.screen(), {24, 0, 24, 79}), "");
  write(TESTDIR() + "xml/IT01234567890_00009.xml", "<sandbox/>");
  write(TESTDIR() + "ccli.dbf", read(TESTDIR() + "ccli.dbf") + "changed");
  const std::string changed = sha256_of_file(TESTDIR() + "ccli.dbf");
  for (const char* leftover : {"ccli.bak", "ccli.tbk", "out1.prn", "fattura.pdf"})
    write(TESTDIR() + leftover, "x");
  // Typed again while open: a warning, and the test folder as it is.
  script().key(key::Enter);
  EXPECT_TRUE(ESTRAITEST());
  EXPECT_EQ(spy().screens_with("Impossibile avviarlo due VOLTE CONTEMPORANEAMENTE"), 1);
  EXPECT_EQ(sha256_of_file(TESTDIR() + "ccli.dbf"), changed);

  script().key(key::Enter);
  ASSERT_TRUE(CHIUDITEST());
  EXPECT_EQ(test_folder_files(), "");
  EXPECT_FALSE(pos::find_existing(folder_.path() / "$000.zip"));
  EXPECT_NE(read(folder_.path() / "$000.swp"), stored);

  ASSERT_TRUE(ESTRAITEST());
  EXPECT_EQ(sha256_of_file(TESTDIR() + "ccli.dbf"), changed);
  EXPECT_EQ(read(TESTDIR() + "xml/IT01234567890_00009.xml"), "<sandbox/>");
  EXPECT_EQ(live_sums(), live);
}

TEST_F(TestArchiveRun, AnArchiveThatCannotBeOpenedFailsAndLeavesNoSemaphore) {
  write("$000.swp", "not a mirrored zip");
  script().key(key::Enter);
  EXPECT_FALSE(ESTRAITEST());
  EXPECT_EQ(spy().screens_with("Errore estrazione file in"), 1);
  EXPECT_NE(error_log().find("Errore estrazione file in;" + TESTDIR()), std::string::npos)
      << error_log();
  EXPECT_FALSE(fs::exists(TESTDIR() + "semaforo.lck"));
}

TEST_F(TestArchiveRun, NoToMakingOneStillOffersToPackWhatTheTestFolderHolds) {
  write(TESTDIR() + "ccli.dbf", "kept from before");
  // "No" to making one, "Si" to packing, the closing alert.
  script().key(key::Enter).key(key::Enter).key(key::Enter);
  EXPECT_THROW(ESTRAITEST(), platform::core::ProgramExit);
  const std::string listing = zipcheck(folder_.path() / "$000.swp", "gabrivelonquistede", true);
  EXPECT_NE(listing.find("ccli.dbf method=8 speed=fast encrypted=1 date="), std::string::npos)
      << listing;
  EXPECT_EQ(backuptest::count(listing, "encrypted=1"), 1u);
}

// Making a new archive says what it did to the test folder, and the
// program never ends without a word: a test folder that is a link (it lies
// in the shared working folder here) or a link to nothing gets nothing and
// is named as the cause, once, a table that
// cannot be copied is named, a folder that holds them all already is said.
TEST_F(TestArchiveRun, MakingANewArchiveSaysWhatWasCopiedAndWhyNotAndNeverEndsWithoutAWord) {
  const fs::path home = folder_.path() / "home";
  const fs::path elsewhere = folder_.path() / "elsewhere";
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<void(platform::console::Script&)> keys;
    std::vector<std::string> said;
    int code;
    bool archive;
  };
  const auto link_test_folder = [&] {
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, home / "testjq");
  };
  // A home folder outside the working folder, whose links are followed.
  std::string away_name = (folder_.path().parent_path() / "planzoti-away-XXXXXX").string();
  ASSERT_NE(::mkdtemp(away_name.data()), nullptr);
  const fs::path away = away_name;
  const Case cases[] = {
      {"the test folder is a link; make one",
       link_test_folder,
       [](auto& s) { s.key(key::Right).key(key::Enter).key(key::Enter); },
       {"ERRORE: nessun Dbase copiato in:",
        "passa per la cartella " + (home / "testjq").string() + ", che è un collegamento",
        "Archivio di TEST non creato"},
       1,
       false},
      {"the test folder is a link to nothing; make one",
       [&] {
         ::setenv("HOME", away.c_str(), 1);
         fs::create_directory_symlink(away / "gone", away / "testjq");
       },
       [](auto& s) { s.key(key::Right).key(key::Enter).key(key::Enter); },
       {"ERRORE: nessun Dbase copiato in:",
        (away / "testjq").string() + ": è un collegamento a un percorso che non esiste",
        "Archivio di TEST non creato"},
       1,
       false},
      {"the test folder is a link; pack what it holds",
       [&] {
         link_test_folder();
         write((elsewhere / "ccli.dbf").string(), "someone's table");
       },
       [](auto& s) { s.key(key::Enter).key(key::Enter).key(key::Enter); },
       {"ERRORE: archivio di TEST non scritto", "collegamento", "i dati restano in:"},
       1,
       false},
      {"the test folder holds every table already",
       [&] {
         fs::create_directories(TESTDIR());
         for (const auto& e : fs::directory_iterator(folder_.path()))
           if (e.path().extension() == ".dbf" || e.path().extension() == ".dbt")
             fs::copy_file(e.path(), fs::path(TESTDIR()) / e.path().filename());
       },
       [](auto& s) { s.key(key::Right).key(key::Enter).key(key::Enter).key(key::Enter); },
       {"Nessun Dbase nuovo copiato, erano già in:", "OK: chiuso archivio $000.SWP"},
       0,
       true},
      {"no packing",
       [] {},
       [](auto& s) {
         s.key(key::Right).key(key::Enter).key(key::Right).key(key::Enter).key(key::Enter);
       },
       {"Nuovi Dbase copiati in:", "Archivio di TEST non creato", "il programma termina"},
       0,
       false},
      // Last: the live folder keeps the FIFO.
      {"a live table is a FIFO",
       [&] {
         fs::remove(folder_.path() / "lett.dbf");
         ASSERT_EQ(::mkfifo((folder_.path() / "lett.dbf").c_str(), 0660), 0);
       },
       [](auto& s) {
         s.key(key::Right).key(key::Enter).key(key::Enter).key(key::Enter).key(key::Enter);
       },
       {"ATTENZIONE: non copiati in:", "lett.dbf: non è un file regolare",
        "Nuovi Dbase copiati in:", "OK: chiuso archivio $000.SWP"},
       0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    backup::reset_for_tests();
    spy().shown.clear();
    c.keys(script());
    int code = -1;
    try {
      (void)ESTRAITEST();
      ADD_FAILURE() << "the program should end";
    } catch (const platform::core::ProgramExit& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.code);
    for (const std::string& text : c.said) EXPECT_TRUE(shown_wrapped(text)) << text;
    // No table is blamed for what its folder is.
    EXPECT_EQ(spy().screens_with("ccli.dbf:"), 0);
    EXPECT_EQ(fs::exists(folder_.path() / "$000.swp"), c.archive);
    // Nothing went into the folder the link leads to.
    if (fs::exists(elsewhere)) {
      EXPECT_EQ(run("cd '" + elsewhere.string() + "' && find . -type f | sort"),
                fs::exists(elsewhere / "ccli.dbf") ? "./ccli.dbf\n" : "");
    }
    fs::remove_all(home / "testjq");
    fs::remove(away / "testjq");
    ::setenv("HOME", home.c_str(), 1);
    fs::remove_all(elsewhere);
    fs::remove(folder_.path() / "$000.swp");
  }
  fs::remove_all(away);
}

}  // namespace

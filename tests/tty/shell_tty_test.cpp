// The main menu in a real terminal: a pull-down opened with its Alt key,
// closed with Esc, and the program ended with Alt+X.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console/screen_text.h"
#include "platform/dbf/dbf_format.h"
#include "platform/os/paths.h"
#include "platform/os/test_folder.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;
using platform::console::ScreenExpect;

constexpr const char* kBar = " Exit  paZienti  Primanota  Tabelle  Utilità  Backup  Help";

TEST(MainMenu, OpensUtilitaWithAltUClosesWithEscAndEndsWithAltX) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(t.wait_until([&] { return t.format("#{alternate_on}") == "1"; }, 30s));
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = kBar,
                                    .colors = "nhnnnnnnnhnnn",
                                    .legend = {{'n', "N/BG"}, {'h', "R/BG"}},
                                    .width = 13}),
            std::nullopt);

  t.send_keys({"M-u"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = R"(
 Exit  paZienti  Primanota  Tabelle  Utilità  Backup  Help
                                    ┌─────────────────────────────┐
                                    │ cRonometro                  │
                                    │ Informazioni                │)",
                                    .colors = R"(
.
....................................nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
....................................nrrrrrrrrrrrrrrrrrrrrrrrrrrrrrn)",
                                    .legend = {{'n', "N/BG"}, {'r', "W/R"}}}),
            std::nullopt);
  // The highlighted pull-down's caption, and the message line in red on black.
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = " Utilità ",
                                    .colors = "rrrrrrrrr",
                                    .legend = {{'r', "W/R"}},
                                    .left = 36,
                                    .width = 9}),
            std::nullopt);
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "cRonometro",
                                    .colors = std::string(80, 'm'),
                                    .legend = {{'m', "R/N"}},
                                    .top = 24}),
            std::nullopt);

  t.send_keys({"Escape"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = std::string(kBar) + "\n\n"}), std::nullopt);

  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  EXPECT_EQ(t.format("#{mouse_any_flag}#{mouse_sgr_flag}"), "00");
}

TEST(FirstStart, AnEmptyFolderGetsMainIniTheTablesAndTheMenu) {
  WorkingFolder work(/*with_main_ini=*/false);
  // A umask that would leave every file readable and writable by anyone.
  // The program started next inherits it.
  platform::os::testing::ScopedUmask open_mask(0);
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  EXPECT_EQ(
      t.wait_for(ScreenExpect{.text = "│ ATTENZIONE:Confermare il valore per:screen FontSize │",
                              .top = 11,
                              .left = 12}),
      std::nullopt);
  // Each of the eight keys: the alert, the box with the default, the last alert.
  for (int i = 0; i < 8 * 3; ++i) t.send_keys({"Enter"});

  // The alignment of an empty folder: the stamp file is created on request,
  EXPECT_TRUE(pane_shows(t, "confermi creazione?"));
  t.send_keys({"Right", "Enter"});
  EXPECT_TRUE(pane_shows(t, "Creato!"));
  t.send_keys({"Enter"});
  // every table is missing, so the maintenance password is asked, masked,
  // (the list is taller than the screen: its middle shows)
  EXPECT_TRUE(pane_shows(t, "Creare     --> ccli.dbf"));
  t.send_keys({"Enter"});
  EXPECT_TRUE(pane_shows(t, "Password:"));
  t.send_text("Kt9VandeL");
  // Typed, it shows masked.
  EXPECT_TRUE(pane_shows(t, "Password:  *********"));
  EXPECT_EQ(platform::console::screen_text(t.capture()).find("Kt9V"), std::string::npos);
  t.send_keys({"Enter"});
  // the structure check counts them, and after "Si" the tables are made.
  EXPECT_TRUE(pane_shows(t, "Ci sono:   28 cambi alle strutture dei file"));
  t.send_keys({"Enter"});
  EXPECT_TRUE(pane_shows(t, "Sei sicuro di volere allineare i DBF"));
  t.send_keys({"Right", "Enter"});
  EXPECT_TRUE(pane_shows(t, "OK: creato archivio:Allinea-"));
  t.send_keys({"Enter"});
  // The backup folder and the archives' prefix are asked like the other
  // keys, then the first backup of the day is made and waits for Enter.
  EXPECT_TRUE(pane_shows(t, "backup bkupdir"));
  for (int i = 0; i < 2 * 3; ++i) t.send_keys({"Enter"});
  EXPECT_TRUE(pane_shows(t, "Backup Giornaliero in corso"));
  EXPECT_TRUE(pane_shows(t, work.path() + "/tmp/planzoti"));
  t.send_keys({"Enter"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = kBar}, 30s), std::nullopt);
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);

  EXPECT_EQ(work.read("main.ini"),
            "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=53\r\nnCol=132\r\n"
            "[print]\r\noutdev=PDF\r\n"
            "[colors]\r\ncolbrowse=N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG\r\ncoldelete=R/N,R+/N\r\n"
            "[me]\r\ntipo=1\r\n[backup]\r\nbkupdir=c:\\tmp\\\r\nprefbkup=PLANZOTI\r\n");
  // "c:\" is the home folder, here the working folder.
  EXPECT_EQ(platform::os::list_matching(work.path() + "/tmp", "planzoti*.zac").size(), 1u);
  EXPECT_EQ(
      work.read("file.chk").rfind("planzoti,2026121420:00:00\r\nplanzoti,2026121420:00:00,", 0),
      0u);
  EXPECT_NE(work.read("ccli.dbf"), "");
  EXPECT_NE(work.read("CCLI1.ntx") + work.read("ccli1.ntx"), "");
  // Alt+X deleted this workstation's work tables; the secret never reached main.ini.
  EXPECT_EQ(work.read("_R001D.dbf") + work.read("_r001d.dbf"), "");
  EXPECT_NE(work.read("inoutlog.dbf"), "");
  EXPECT_EQ(work.read("main.ini").find("Kt9VandeL"), std::string::npos);

  // Every file is for the owner and the group of workstations only; the
  // secrets for the owner alone.
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(work.path())) {
    struct stat st {};
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    const std::string name = e.path().filename().string();
    const mode_t want = S_ISDIR(st.st_mode) ? 0770 : name == "secrets.ini" ? 0640 : 0660;
    EXPECT_EQ(st.st_mode & 07777, want) << name;
    ++files;
  }
  EXPECT_GT(files, 28);
}

// A working folder on a file system that takes no rename flags (NFS, many
// FUSE file systems), stood in for by a renameat2 preloaded into the
// program, one that refuses hard links too (some FUSE file systems), and
// one that refuses exclusive locks on read-only descriptors (the NFS
// client): the first start writes main.ini and secrets.ini all the same and
// reaches the menu.
TEST(FirstStart, WithoutRenameFlagsTheSettingsAreWrittenAndTheMenuReached) {
  for (const char* refusing : {"", "PLANZOTI_NO_HARD_LINKS=1 ", "PLANZOTI_NO_READ_ONLY_LOCKS=1 "}) {
    SCOPED_TRACE(refusing);
    WorkingFolder work(/*with_main_ini=*/false);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The sanitizers' runtime wants to be loaded first; the stand-in is.
    const std::string program = std::string("env LD_PRELOAD=") + PLANZOTI_NO_RENAME_FLAGS + " " +
                                refusing + "ASAN_OPTIONS=" + (asan ? std::string(asan) + ":" : "") +
                                "verify_asan_link_order=0 " + PLANZOTI_EXE;
    TmuxSession t(program, 25, 80, work.path());
    ASSERT_TRUE(pane_shows(t, "ATTENZIONE:Confermare il valore per:screen FontSize"));
    for (int i = 0; i < 8 * 3; ++i) t.send_keys({"Enter"});
    ASSERT_TRUE(pane_shows(t, "confermi creazione?"));
    t.send_keys({"Right", "Enter"});
    ASSERT_TRUE(pane_shows(t, "Creato!"));
    t.send_keys({"Enter"});
    ASSERT_TRUE(pane_shows(t, "Creare     --> ccli.dbf"));
    t.send_keys({"Enter"});
    ASSERT_TRUE(pane_shows(t, "Password:"));
    t.send_text("Kt9VandeL");
    t.send_keys({"Enter"});
    ASSERT_TRUE(pane_shows(t, "cambi alle strutture dei file"));
    t.send_keys({"Enter"});
    ASSERT_TRUE(pane_shows(t, "Sei sicuro di volere allineare i DBF"));
    t.send_keys({"Right", "Enter"});
    ASSERT_TRUE(pane_shows(t, "OK: creato archivio:Allinea-"));
    t.send_keys({"Enter"});
    ASSERT_TRUE(pane_shows(t, "backup bkupdir"));
    for (int i = 0; i < 2 * 3; ++i) t.send_keys({"Enter"});
    ASSERT_TRUE(pane_shows(t, "Backup Giornaliero in corso"));
    t.send_keys({"Enter"});
    EXPECT_EQ(t.wait_for(ScreenExpect{.text = kBar}, 30s), std::nullopt) << t.state();
    t.send_keys({"M-x"});
    EXPECT_EQ(t.wait_exit(), 0);

    EXPECT_NE(work.read("main.ini").find("[backup]\r\nbkupdir=c:\\tmp\\\r\nprefbkup=PLANZOTI\r\n"),
              std::string::npos)
        << work.read("main.ini");
    EXPECT_NE(work.read("secrets.ini").find("manutenzione="), std::string::npos);
    EXPECT_NE(work.read("inoutlog.dbf"), "");
    for (const auto& e : std::filesystem::directory_iterator(work.path())) {
      struct stat st {};
      ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
      // Every name taken through a link lost its temporary one.
      if (S_ISREG(st.st_mode)) {
        EXPECT_EQ(st.st_nlink, 1u) << e.path();
      }
      EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
    }
  }
}

TEST(MainMenu, RebuildingTheIndexesFromUtilitaMakesThemAnew) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = kBar}, 30s), std::nullopt);
  // The start-up built the indexes; the menu entry builds them again, the
  // send register's last (keys typed meanwhile would go to the job).
  const std::string first = work.path() + "/ccli2.ntx";
  const std::string last = work.path() + "/pa2.ntx";
  ASSERT_TRUE(std::filesystem::exists(first) && std::filesystem::exists(last));
  const auto first_before = std::filesystem::last_write_time(first);
  const auto last_before = std::filesystem::last_write_time(last);
  t.send_keys({"M-u"});
  EXPECT_TRUE(pane_shows(t, "Ricostruzione indici"));
  ASSERT_TRUE(choose_entry(t, "Ricostruzione indici"));
  EXPECT_TRUE(t.wait_until(
      [&] {
        return std::filesystem::last_write_time(first) != first_before &&
               std::filesystem::last_write_time(last) != last_before;
      },
      30s));
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = std::string(kBar) + "\n\n"}, 30s), std::nullopt);
  EXPECT_EQ(end_with_alt_x(t), 0);
}

TEST(MainMenu, PersonalizzazioneMakesTheSettingsRecordAndShowsItsPages) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = kBar}, 30s), std::nullopt);
  t.send_keys({"M-u"});
  EXPECT_TRUE(pane_shows(t, "Personalizzazione"));
  ASSERT_TRUE(choose_entry(t, "Personalizzazione"));
  EXPECT_TRUE(pane_shows(t, "SELEZIONA"));
  t.send_keys({"G"});
  EXPECT_TRUE(pane_shows(t, "BOLLO:     2.00"));
  t.send_keys({"Escape"});
  EXPECT_TRUE(pane_shows(t, "SELEZIONA"));
  t.send_keys({"Escape"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = std::string(kBar) + "\n\n"}, 30s), std::nullopt);
  EXPECT_EQ(end_with_alt_x(t), 0);
  EXPECT_NE(work.read("csetup.dbt"), "");
}

TEST(MainMenu, MemoCompactionAndTheNumberCheckRunFromUtilita) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = kBar}, 30s), std::nullopt);
  t.send_keys({"M-u"});
  ASSERT_TRUE(pane_shows(t, "Compattamento"));
  ASSERT_TRUE(choose_entry(t, "Compressione DBT"));
  EXPECT_TRUE(pane_shows(t, "Confermi compattamento"));
  t.send_keys({"Right", "Enter"});
  // Every table compacted, its old files kept, and all of them open again.
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = std::string(kBar) + "\n\n"}, 30s), std::nullopt);
  EXPECT_TRUE(t.wait_until([&] { return !work.read("csetup.tbk").empty(); }, 30s));
  EXPECT_TRUE(t.wait_until([&] { return !work.read("ccli1.ntx").empty(); }, 30s));

  // The watch after an action takes the first key: ask until the pull-down opens.
  bool open = false;
  for (int i = 0; i < 15 && !open; ++i) {
    t.send_keys({"M-u"});
    open = t.wait_until(
        [&] {
          return platform::console::screen_text(t.capture()).find("Compattamento") !=
                 std::string::npos;
        },
        1s);
  }
  ASSERT_TRUE(open);
  ASSERT_TRUE(choose_entry(t, "controllo Numeri fatture e ccli"));
  EXPECT_TRUE(pane_shows(t, "CONTROLLO NUMERI PROGRESSIVI"));
  EXPECT_TRUE(pane_shows(t, "Premi RETURN/INVIO"));
  t.send_keys({"Enter"});
  EXPECT_TRUE(pane_shows(t, "Errori registrati nel file:chk_full.log"));
  t.send_keys({"Enter"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = std::string(kBar) + "\n\n"}, 30s), std::nullopt);
  EXPECT_NE(work.read("chk_full.log").find("Data:"), std::string::npos);
  EXPECT_EQ(end_with_alt_x(t), 0);
}

// A secrets file in the way that cannot be read (here a folder) ends the
// start with an alert and exit status 1, and is never replaced.
TEST(Start, AnUnreadableSecretsFileStopsTheProgram) {
  WorkingFolder work;
  const std::filesystem::path secrets = work.path() + "/secrets.ini";
  std::filesystem::create_directory(secrets);
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  EXPECT_TRUE(pane_shows(t, "Errore: non è possibile leggere il file secrets.ini"));
  EXPECT_TRUE(pane_shows(t, "Il programma termina."));
  t.send_keys({"Enter"});
  EXPECT_EQ(t.wait_exit(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(secrets));
  EXPECT_TRUE(std::filesystem::is_empty(secrets));
}

// The text of the last row, without its trailing blanks.
std::string last_row(TmuxSession& t) {
  const std::string text = platform::console::screen_text(t.capture());
  std::string row = text.substr(text.rfind('\n', text.size() - 2) + 1);
  while (!row.empty() && (row.back() == ' ' || row.back() == '\n')) row.pop_back();
  return row;
}

// Moves down the open pull-down until the message line shows `message`.
bool highlight(TmuxSession& t, const std::string& message) {
  for (int i = 0; i < 40; ++i) {
    std::string shown;
    t.wait_until([&] { return !(shown = last_row(t)).empty(); }, 30s);
    if (shown == message) return true;
    t.send_keys({"Down"});
    t.wait_until([&] { return last_row(t) != shown; }, 30s);
  }
  return false;
}

TEST(MainMenu, OneAltXAfterAMenuActionEndsTheProgram) {
  // The hidden key watch after an action must neither swallow the key nor
  // keep it for six seconds: Alt+X is given back to the menu at once. The
  // entries are found by their message, whatever their place in "Utilità".
  struct Case {
    const char* message;
    std::vector<std::string> keys;  // choose the entry and leave the action
  } cases[] = {
      {"Compattamento", {"Enter"}},  {"Ricostruzione indici", {"Enter"}},
      {"Stampa su LPT1", {"1"}},  // by its letter: the watch then waits
      {"Stampa su File", {"Enter"}}, {"Dimensioni schermo", {"Enter", "Escape"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    WorkingFolder work;
    TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
    ASSERT_EQ(t.wait_for(ScreenExpect{.text = kBar}, 30s), std::nullopt);
    t.send_keys({"M-u"});
    ASSERT_TRUE(highlight(t, c.message));
    for (const std::string& k : c.keys) {
      if (k == "Escape") {
        EXPECT_TRUE(pane_shows(t, "Risoluzione monitor"));
      }
      t.send_keys({k});
    }
    // Back at the bar with nothing open: the action is over.
    ASSERT_EQ(t.wait_for(ScreenExpect{.text = std::string(kBar) + "\n\n"}, 30s), std::nullopt);
    t.send_keys({"M-x"});
    EXPECT_EQ(t.wait_exit(30s), 0);
  }
}

TEST(MainMenu, AfterAResizeTheMessageLineIsTheNewLastRow) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_EQ(t.wait_for(ScreenExpect{.text = kBar}, 30s), std::nullopt);
  t.send_keys({"M-u"});
  ASSERT_TRUE(highlight(t, "Compattamento"));
  t.resize(30, 90);
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "Compattamento",
                                    .colors = std::string(90, 'm'),
                                    .legend = {{'m', "R/N"}},
                                    .top = 29}),
            std::nullopt);
  // The old last row keeps no trace of the message (the status box is there).
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "", .top = 24, .width = 4}), std::nullopt);
  t.send_keys({"Escape"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "", .top = 29}), std::nullopt);
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(FailedStart, ADamagedPatientTableIsReportedOnceAndEndsWithCodeOne) {
  WorkingFolder work;
  std::ofstream(work.path() + "/ccli.dbf", std::ios::binary) << "not a table at all";
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  EXPECT_TRUE(pane_shows(t, "ERRORE: tabella danneggiata:"));
  EXPECT_TRUE(pane_shows(t, "ccli.dbf"));
  t.send_keys({"Enter"});
  EXPECT_EQ(t.wait_exit(), 1);
  EXPECT_EQ(work.read("ccli.dbf"), "not a table at all");
}

TEST(FailedStart, AFolderThatCannotBeWrittenIsReportedOnceAndEndsWithCodeOne) {
  // Permission bits do not bind the superuser: the program then runs as nobody.
  WorkingFolder work(/*with_main_ini=*/false);
  std::filesystem::permissions(
      work.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                       std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  const ProgramForOtherUsers copy;
  const std::string program =
      ::geteuid() == 0 ? as_user(65534, std::nullopt, copy.path()) : std::string(PLANZOTI_EXE);
  TmuxSession t(program, 25, 80, work.path());
  EXPECT_TRUE(pane_shows(t, "Impossibile scrivere nella cartella dei dati:"));
  EXPECT_TRUE(pane_shows(t, work.path()));
  EXPECT_TRUE(pane_shows(t, "accesso negato"));
  t.send_keys({"Enter"});
  EXPECT_EQ(t.wait_exit(), 1);
  std::filesystem::permissions(work.path(), std::filesystem::perms::owner_all);
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

TEST(FailedStart, NoToTheStampFileEndsWithOneLineSayingWhy) {
  WorkingFolder work(/*with_main_ini=*/false);
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  EXPECT_EQ(
      t.wait_for(ScreenExpect{.text = "│ ATTENZIONE:Confermare il valore per:screen FontSize │",
                              .top = 11,
                              .left = 12}),
      std::nullopt);
  for (int i = 0; i < 8 * 3; ++i) t.send_keys({"Enter"});
  EXPECT_TRUE(pane_shows(t, "confermi creazione?"));
  // "No", the highlighted button.
  t.send_keys({"Enter"});
  EXPECT_EQ(t.wait_exit(), 1);
  EXPECT_TRUE(t.wait_until(
      [&] {
        return t.scrollback().find(
                   "planzoti: file.chk non creato (risposta No): avvio interrotto\n") !=
               std::string::npos;
      },
      30s))
      << t.scrollback();
  EXPECT_EQ(work.read("file.chk"), "");
}

TEST(Terminal, ADumbTerminalIsRefusedWithOneLine) {
  WorkingFolder work;
  TmuxSession t(std::string("TERM=dumb ") + PLANZOTI_EXE, 25, 80, work.path());
  EXPECT_EQ(t.wait_exit(), 1);
  EXPECT_TRUE(t.wait_until(
      [&] {
        return t.scrollback().find(
                   "planzoti: terminal \"dumb\" cannot move the cursor; use one like xterm\n") !=
               std::string::npos;
      },
      30s))
      << t.scrollback();
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
}

TEST(DailyBackup, TheFirstStartOfTheDayWritesTheArchiveAndTheSecondShowsNothing) {
  WorkingFolder work;
  for (const auto& e : platform::os::list_matching(work.path() + "/bk", "*.zac"))
    std::filesystem::remove(work.path() + "/bk/" + e.name);
  {
    TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
    EXPECT_TRUE(pane_shows(t, "Backup Giornaliero in corso"));
    EXPECT_TRUE(pane_shows(t, work.path() + "/bk/planzoti"));
    t.send_keys({"Enter"});
    EXPECT_EQ(t.wait_for(ScreenExpect{.text = kBar}, 30s), std::nullopt);
    EXPECT_EQ(end_with_alt_x(t), 0);
  }
  const auto archives = platform::os::list_matching(work.path() + "/bk", "*.zac");
  ASSERT_EQ(archives.size(), 1u);
  const std::string archive = work.path() + "/bk/" + archives[0].name;
  const std::string bytes = file_bytes(archive);
  const auto written = std::filesystem::last_write_time(archive);
  {
    TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
    EXPECT_EQ(t.wait_for(ScreenExpect{.text = kBar}, 30s), std::nullopt);
    EXPECT_EQ(platform::console::screen_text(t.capture()).find("Giornaliero"), std::string::npos);
    EXPECT_EQ(end_with_alt_x(t), 0);
  }
  EXPECT_EQ(file_bytes(archive), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(archive), written);
}

// The hidden sequence after leaving the menu: the first time it makes the
// test archive and ends; then it opens it, and Exit packs it again.
TEST(TestArchive, TheHiddenSequenceMakesThenOpensTheSandboxAndExitPacksIt) {
  WorkingFolder work;
  // The live table before any start: neither start may change it, but for
  // the header's stamp, which notes the indexes the first start builds.
  auto without_stamp = [](std::string bytes) {
    const std::size_t at = platform::dbf::dbf_format::kUnindexedStampOffset;
    if (bytes.size() >= at + 4) bytes.replace(at, 4, 4, '\0');
    return bytes;
  };
  const std::string live_pa = without_stamp(file_bytes(work.path() + "/pa.dbf"));
  ASSERT_NE(live_pa, "");
  auto type_hidden_sequence = [](TmuxSession& t) {
    EXPECT_EQ(t.wait_for(ScreenExpect{.text = kBar}, 30s), std::nullopt);
    t.send_keys({"M-e"});
    EXPECT_TRUE(pane_shows(t, "eXit"));
    t.send_keys({"Escape"});
    EXPECT_TRUE(pane_gone(t, "eXit"));
    t.send_keys({"Escape"});
    past_lone_esc(t);
    t.send_text("$lumi");
  };
  {
    TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
    type_hidden_sequence(t);
    EXPECT_TRUE(pane_shows(t, "ne creo uno nuovo?"));
    t.send_keys({"Right", "Enter"});
    EXPECT_TRUE(pane_shows(t, "Creo e Chiudo archivio?"));
    t.send_keys({"Enter"});
    EXPECT_TRUE(pane_shows(t, "OK: chiuso archivio $000.SWP"));
    t.send_keys({"Enter"});
    EXPECT_EQ(t.wait_exit(), 0);
  }
  ASSERT_NE(file_bytes(work.path() + "/$000.swp"), "");
  {
    TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
    type_hidden_sequence(t);
    // The sandbox gets its own stamp, then becomes the data folder.
    EXPECT_TRUE(pane_shows(t, "confermi creazione?"));
    t.send_keys({"Right", "Enter"});
    EXPECT_TRUE(pane_shows(t, "Creato!"));
    t.send_keys({"Enter"});
    EXPECT_TRUE(pane_shows(t, "Uso archivio:" + work.path() + "/testjq/"));
    t.send_keys({"Enter"});
    EXPECT_EQ(t.wait_for(ScreenExpect{.text = kBar}, 30s), std::nullopt);
    EXPECT_NE(file_bytes(work.path() + "/testjq/semaforo.lck"), "");
    EXPECT_NE(file_bytes(work.path() + "/testjq/ccli.dbf"), "");
    t.send_keys({"M-x"});
    EXPECT_TRUE(pane_shows(t, "OK: chiuso archivio $000.SWP"));
    t.send_keys({"Enter"});
    EXPECT_EQ(t.wait_exit(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(work.path() + "/testjq/ccli.dbf"));
  EXPECT_FALSE(std::filesystem::exists(work.path() + "/testjq/semaforo.lck"));
  EXPECT_FALSE(std::filesystem::exists(work.path() + "/$000.zip"));
  EXPECT_EQ(without_stamp(file_bytes(work.path() + "/pa.dbf")), live_pa);
}

}  // namespace
}  // namespace planzoti_test

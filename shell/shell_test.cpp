#include "shell/shell.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "backup/backup.h"
#include "backup/testarchive.h"
#include "datamodel/setup.h"
#include "datamodel/testing.h"
#include "lib/db/db.h"
#include "lib/win/win.h"
#include "platform/console/testing.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/program_exit.h"
#include "platform/dbf/workspace.h"
#include "platform/os/paths.h"
#include "platform/os/test_folder.h"
#include "settings/mainini.h"
#include "shell/datafolder.h"
#include "shell/prc.h"
#include "shell/pwd.h"
#include "shell/secrets.h"

namespace {

using platform::console::ConsoleTest;
using platform::console::ScreenExpect;
namespace key = platform::console::key;

class Shell : public ConsoleTest {
 protected:
  // Each test runs in a working folder of its own whose main.ini already
  // holds the start-up keys, so the start asks nothing.
  // Today's backup is already made, and the user's folders lie inside it.
  Shell() : previous_(std::filesystem::current_path()) {
    folder_.write("main.ini",
                  "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n"
                  "[print]\r\noutdev=PDF\r\n[colors]\r\ncolbrowse=x\r\ncoldelete=y\r\n"
                  "[me]\r\ntipo=1\r\n[backup]\r\nbkupdir=" +
                      (folder_.path() / "bk").string() + "/\r\nprefbkup=PLANZOTI\r\n");
    EXPECT_TRUE(datamodel_testing::prepare_aligned_folder(folder_.path()));
    std::filesystem::create_directories(folder_.path() / "bk");
    EXPECT_TRUE(datamodel_testing::write_days_backup(
        folder_.path() / "bk" / ("planzoti" + platform::core::Date::today().key() + ".zac")));
    std::filesystem::current_path(folder_.path());
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", folder_.path().c_str(), 1);
    ::setenv("TMPDIR", folder_.path().c_str(), 1);
    backup::reset_for_tests();
    CHIUDICONZIP() = 0;
    // The settings as a start reads them, for tests that skip MAIN.
    INIREAD();
  }
  ~Shell() override {
    backup::reset_for_tests();
    CHIUDICONZIP() = 0;
    ::setenv("HOME", saved_home_.c_str(), 1);
    ::unsetenv("TMPDIR");
    reset_setup_run_for_tests();
    std::filesystem::current_path(previous_);
  }
  std::string saved_home_;

  platform::os::testing::TestFolder folder_;
  std::filesystem::path previous_;

  // The key that ended the last menu action.
  void after(int last) {
    con().put_key(last);
    con().read_key();
  }
  std::int64_t now() { return manual_clock().ticks_ms(); }
};

TEST_F(Shell, HiddenSequenceIgnoresDigitsAndBlanksAndEscStartsOver) {
  struct Case {
    std::string typed;
    bool opens;
  } cases[] = {
      {"$lumi", true}, {"$l1u m9i", true}, {"$lu\x1b$lumi", true}, {"$lux", false},
      {"lumi", false}, {"$$lumi", false},  {"$LUMI", false},
  };
  for (const Case& c : cases) {
    after(key::Esc);
    for (char ch : c.typed) script().key(static_cast<unsigned char>(ch));
    EXPECT_EQ(KEYMONITOR(), c.opens) << c.typed;
    // Whatever the watch read is gone; drop the rest of a failed attempt.
    while (backend().pending_steps() > 0) con().read_key();
  }
}

TEST_F(Shell, WatchGivesTheKeyThatEndsItBackToTheMenu) {
  // The part of the sequence and the ignored keys are consumed; the key that
  // ends the watch is the menu's, a mouse click with its place.
  struct Case {
    std::string typed;
    platform::console::KeyEvent ending;
  } cases[] = {
      {"$l7", {'x'}},
      {"", {key::AltX}},
      {"$lu", {key::LeftDown, 0, 12}},
  };
  for (const Case& c : cases) {
    after(key::Esc);
    script().type(c.typed);
    if (c.ending.row >= 0)
      script().mouse(c.ending.code, c.ending.row, c.ending.col);
    else
      script().key(c.ending.code);
    script().key('y');
    EXPECT_FALSE(KEYMONITOR()) << c.typed;
    EXPECT_EQ(con().read_key(), c.ending.code) << c.typed;
    EXPECT_EQ(con().last_event(), c.ending) << c.typed;
    EXPECT_EQ(con().read_key(), 'y') << c.typed;
  }
}

// A bar with the Exit entry and a long job that marks its start (as the
// rebuilds and prints do) and ends reading no key.
TopBar bar_with_long_job(int& runs) {
  TopBar bar(0);
  NEWPOPUP(bar, "&Exit", kMenuColours,
           {{.caption = "e&Xit",
             .action = [] { throw platform::core::ProgramExit{0}; },
             .shortcut = key::AltX,
             .id = 1}});
  NEWPOPUP(bar, "&Job", kMenuColours,
           {{.caption = "&Lungo",
             .action =
                 [&runs] {
                   start_long_job();
                   EXPECT_FALSE(INTERRUZIONE());
                   ++runs;
                 },
             .id = 5}});
  return bar;
}

TEST_F(Shell, OneAltXAfterALongJobEndsTheProgram) {
  // Chosen with Enter the watch ends at once; chosen by its letter the watch
  // waits, and Alt+X ends it and reaches the menu.
  for (const int choose : {int{key::Enter}, int{'l'}}) {
    int runs = 0;
    TopBar bar = bar_with_long_job(runs);
    script().keys({key::AltJ, choose}).wait_ms(300).key(key::AltX);
    const auto t0 = now();
    try {
      main_loop(bar);
    } catch (const platform::core::ProgramExit& e) {
      EXPECT_EQ(e.code(), 0);
    }
    EXPECT_EQ(runs, 1) << choose;
    EXPECT_EQ(now() - t0, 300) << choose;
    EXPECT_FALSE(con().keys_waiting()) << choose;
  }
}

TEST_F(Shell, HiddenSequenceTypedAfterALongJobTurnsTheBarRed) {
  int runs = 0;
  TopBar bar = bar_with_long_job(runs);
  script()
      .keys({key::AltJ, 'l'})
      .type("$lumi")
      .expect(ScreenExpect{.text = " Exit  Job ",
                           .colors = "rbrrrrrbrrr",
                           .legend = {{'r', "R/BG"}, {'b', "N/BG"}},
                           .width = 11})
      // The test archive opens: none yet, "No" and Esc end the program,
      // which says so.
      .keys({key::Enter, key::Esc, key::Enter});
  EXPECT_THROW(main_loop(bar), platform::core::ProgramExit);
  EXPECT_EQ(runs, 1);
}

TEST_F(Shell, WatchEndsAtOnceAfterEnterOrAnAltKeyAndWaitsSixSecondsOtherwise) {
  for (int last : {int{key::Enter}, int{key::AltX}, int{key::Down}}) {
    after(last);
    const auto t0 = now();
    script().key('a');
    EXPECT_FALSE(KEYMONITOR()) << last;
    EXPECT_EQ(now(), t0) << last;
    EXPECT_EQ(con().read_key(), 'a') << "a key typed later is left for the menu";
  }
  for (int last : {int{key::Esc}, int{key::F2}, int{'q'}}) {
    after(last);
    const auto t0 = now();
    EXPECT_FALSE(KEYMONITOR()) << last;
    EXPECT_EQ(now() - t0, 6000) << last;
  }
  // The six seconds run from the start of the watch, not from the last key.
  after(key::Esc);
  script().type("$lu").wait_ms(6500).type("mi");
  EXPECT_FALSE(KEYMONITOR());
  EXPECT_EQ(con().read_key(), 'm');  // typed too late: left for the menu
  EXPECT_EQ(con().read_key(), 'i');
}

TEST_F(Shell, TheHiddenSequenceComesFromTheSecretSetting) {
  const std::string saved = secret_settings().hidden_key_sequence;
  secret_settings().hidden_key_sequence = "$abcd";
  after(key::Esc);
  script().type("$abcd");
  EXPECT_TRUE(KEYMONITOR());
  secret_settings().hidden_key_sequence = saved;
}

TEST_F(Shell, MainMenuHasSevenPullDownsAndExitEndsTheProgram) {
  const TopBar bar = main_menu();
  std::vector<std::string> captions;
  for (const Popup& p : bar.popups()) {
    captions.push_back(p.caption);
    EXPECT_EQ(p.colours, "n/bg,w/r,r/bg,w/r,n+/bg,n/bg");
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"&Exit", "pa&Zienti", "&Primanota", "&Tabelle",
                                                "&Utilità"_cp, "&Backup", "&Help"}));

  script()
      .expect(ScreenExpect{.text = " Exit  paZienti  Primanota  Tabelle  Utilità  Backup  Help"})
      .keys({key::AltU})
      .expect(ScreenExpect{.text = R"(
┌─────────────────────────────┐
│ cRonometro                  │
│ Informazioni                │
│ Compattamento               │
│ Compressione DBT            │
│ Ricostruzione indici        │
├─────────────────────────────┤
│ Personalizzazione           │
├─────────────────────────────┤
│ controllo Numeri fatture    │
│ controllo Riferimenti persi │
│ cambio Utente               │
│ accesso Procedure           │
│ tabella passWord            │
├─────────────────────────────┤
│ stampa su File              │)",
                           .top = 1,
                           .left = 36,
                           .width = 31})
      .keys({key::Esc, key::AltX});
  try {
    MAIN();
  } catch (const platform::core::ProgramExit& e) {
    EXPECT_EQ(e.code(), 0);
  }
  EXPECT_EQ(con().cursor_shape(), platform::console::CursorShape::kUnderline);
  // The tables were opened, and the end deleted this workstation's work tables.
  EXPECT_TRUE(std::filesystem::exists("ccli1.ntx"));
  for (const char* f : {"_LD.dbf", "_LD.ntx", "_LS.dbf", "_LS.ntx", "_ld.dbf", "_ls.ntx"})
    EXPECT_FALSE(std::filesystem::exists(f)) << f;
  EXPECT_TRUE(std::filesystem::exists("dummy.dbf"));
}

// The message line shows an entry's text without the pull-down's hot-key
// marks.
TEST_F(Shell, MessageLineShowsNoHotKeyMarks) {
  script().key(key::AltT);
  for (int i = 0; i < 6; ++i) script().key(key::Down);
  script().expect(ScreenExpect{.text = "tabella Irpef     (primanota)", .top = 24});
  script().keys({key::Esc, key::AltP});
  for (int i = 0; i < 11; ++i) script().key(key::Down);
  script().expect(ScreenExpect{.text = "Stima irpef", .top = 24}).keys({key::Esc, key::AltX});
  EXPECT_THROW(MAIN(), platform::core::ProgramExit);
}

TEST_F(Shell, PatientsEntryOpensTheRegistry) {
  script()
      .key(key::AltZ)
      // The pull-down's width follows its longest entry: only the left
      // side is fixed.
      .expect(ScreenExpect{.text = " Exit  paZienti  Primanota  Tabelle  Utilità  Backup  Help"})
      .expect(ScreenExpect{.text = "┌──", .top = 1, .left = 6, .width = 3})
      .expect(ScreenExpect{.text = "│ Pazienti Alt+P", .top = 2, .left = 6, .width = 16})
      .key(key::Enter)
      .expect(ScreenExpect{.text = "┌─ANAGRAFICA PAZIENTI─", .top = 3, .width = 22})
      .key(key::F10)
      .wait_ms(6500)  // the key watch after the action
      .key(key::AltX);
  EXPECT_THROW(MAIN(), platform::core::ProgramExit);
}

TEST_F(Shell, HiddenSequenceTurnsTheBarRedAfterAnAction) {
  int status_box_draws = 0;
  main_loop_hooks().status_box = [&] { ++status_box_draws; };
  script()
      .key(key::AltE)
      .key(key::Esc)  // closes the pull-down
      .key(key::Esc)  // leaves the menu: the watch begins
      .type("$lumi")
      .expect(ScreenExpect{.text = " Exit  paZienti ",
                           .colors = "rbrrrrrrrbrrrrrr",
                           .legend = {{'r', "R/BG"}, {'b', "N/BG"}},
                           .width = 16})
      // No test archive yet: "No" to making one, Esc to packing it; the
      // program ends, which it says.
      .expect(ScreenExpect{.text = "ATTENZIONE: non esiste l'archivio, ne creo uno nuovo?",
                           .top = 11,
                           .left = 13,
                           .width = 53})
      .key(key::Enter)
      .key(key::Esc)
      .key(key::Enter);
  EXPECT_THROW(MAIN(), platform::core::ProgramExit);
  EXPECT_FALSE(std::filesystem::exists("$000.swp"));
  EXPECT_EQ(status_box_draws, 0);
  main_loop_hooks().status_box = nullptr;
}

TEST_F(Shell, AWorkingFolderThatCannotBeWrittenIsReportedOnceAndTheStartFails) {
  // A folder removed under the program refuses every new file, whoever runs it.
  const std::filesystem::path gone = folder_.path() / "rimossa";
  std::filesystem::create_directory(gone);
  std::filesystem::current_path(gone);
  std::filesystem::remove(gone);
  script()
      .expect(ScreenExpect{.text = R"(
│ Impossibile scrivere nella cartella dei dati: │
│                       .                       │
│               file inesistente                │)",
                           .top = 10,
                           .left = 15})
      .key(key::Enter);
  try {
    MAIN();
    ADD_FAILURE() << "the start went on";
  } catch (const platform::core::ProgramExit& e) {
    EXPECT_EQ(e.code(), 1);
  }
  std::filesystem::current_path(folder_.path());
}

// A working folder that other machines may mount: the user is told once
// what works there and what does not, and the start goes on to the menu.
TEST_F(Shell, AWorkingFolderOnANetworkShareIsToldOnceAndTheStartGoesOn) {
  std::filesystem::path asked;
  working_folder_file_system() = [&](const std::filesystem::path& folder) {
    asked = folder;
    return std::string("NFS");
  };
  script()
      .expect(ScreenExpect{.text = R"(
│  ATTENZIONE: la cartella di lavoro è su un file system NFS  │
│  i terminali di questa macchina possono lavorarci insieme,  │
│ ma più macchine che montano la cartella in rete non possono │
│  condividerne gli archivi: da altri PC aprire un terminale  │
│           sulla macchina che contiene la cartella           │)",
                           .top = 9,
                           .left = 8})
      .key(key::Enter)
      .expect(ScreenExpect{.text = " Exit  paZienti  Primanota  Tabelle  Utilità  Backup  Help"})
      .key(key::AltX);
  int code = -1;
  try {
    MAIN();
  } catch (const platform::core::ProgramExit& e) {
    code = e.code();
  }
  working_folder_file_system() = platform::os::network_file_system;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(asked, std::filesystem::current_path());
}

// A start whose settings record asks for the login.
class LoginAtStart : public Shell {
 protected:
  LoginAtStart() {
    add("csetup.dbf", {{"FLG_PWD", true}});
    add("pwd.dbf", {{"UTENTE", std::string("ROSSI")},
                    {"PASSWORD", std::string("segreto")},
                    {"LIVELLO", platform::core::Number{7, 1, 0}},
                    {"ENABLEEDIT", true}});
  }
  ~LoginAtStart() override {
    EDITABLE(true);
    PWDLEVEL(0);
    PWDEDITABLE(false);
    login_on(false);
  }
  void add(const std::string& table,
           const std::vector<std::pair<std::string, platform::core::Value>>& fields) {
    platform::dbf::Workspace ws;
    ASSERT_TRUE(ws.use(table, "T").ok());
    auto& a = ws.current();
    ASSERT_TRUE(a.append_blank().ok());
    for (const auto& [name, value] : fields) ASSERT_TRUE(a.put(name, value).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(ws.close_all().ok());
  }
  void attempt(const std::string& name, const std::string& password) {
    script()
        .key(key::CtrlY)
        .type(name)
        .key(key::Enter)
        .key(key::CtrlY)
        .type(password)
        .key(key::Enter);
  }
};

TEST_F(LoginAtStart, ThreeWrongAttemptsEndWithPasswordErrata) {
  for (int i = 0; i < 3; ++i) attempt("rossi", "no");
  script()
      .expect(ScreenExpect{.text = "PASSWORD ERRATA", .top = 11, .left = 32, .width = 15})
      .key(key::Enter);
  try {
    MAIN();
    ADD_FAILURE() << "MAIN returned";
  } catch (const platform::core::ProgramExit& e) {
    EXPECT_EQ(e.code(), 1);
  }
  expect_screen(ScreenExpect{.text = "Elaborazione terminata", .width = 22});
  EXPECT_EQ(PWDLEVEL(), 0);
}

TEST_F(LoginAtStart, ALevelSevenUserWorksWithoutTheEditRightUnderTheStatusBox) {
  attempt("rossi", "segreto");
  script()
      .expect(ScreenExpect{.text = "OUT: PDF", .top = 18, .left = 5, .width = 8})
      .expect(ScreenExpect{.text = "Con gestione primanota", .top = 22, .left = 5, .width = 22})
      .key(key::AltX);
  EXPECT_THROW(MAIN(), platform::core::ProgramExit);
  EXPECT_FALSE(EDITABLE());
  EXPECT_EQ(PWDLEVEL(), 7);
  EXPECT_TRUE(PWDEDITABLE());
  EXPECT_TRUE(login_on());
}

TEST_F(Shell, WithoutTheLoginSwitchTheEditFlagStaysOnAndNothingIsAsked) {
  script()
      .expect(ScreenExpect{.text = "OUT: PDF", .top = 18, .left = 5, .width = 8})
      .key(key::AltX);
  EXPECT_THROW(MAIN(), platform::core::ProgramExit);
  EXPECT_TRUE(EDITABLE());
  EXPECT_EQ(PWDLEVEL(), 0);
  EXPECT_FALSE(login_on());
}

TEST_F(Shell, F1OpensTheHelpBoxFromTheMenu) {
  script()
      .key(key::F1)
      .expect(
          ScreenExpect{.text = " Per attivare i comandi usare Alt+lettera evidenziata e frecce. ",
                       .top = 7,
                       .left = 9,
                       .width = 64})
      .key(key::Enter)
      .key(key::AltX);
  EXPECT_THROW(MAIN(), platform::core::ProgramExit);
}

TEST_F(Shell, PrimanotaOpensTheRegisterOfAssets) {
  script()
      .keys({key::AltP})
      .expect(ScreenExpect{.text = R"(
┌─────────────────────────────────────┐
│ Movimenti E/U                       │
│ Tabella movimenti giornalieri Alt+G │
├─────────────────────────────────────┤
│ Stampa movimenti E/U                │
│ Stampa riepilogo E/U                │
│ Stampa riepilogo per categoria E/U  │
│ Stampa lista movimenti (opz IRPEF)  │
│ Stampa Scadenziario                 │
├─────────────────────────────────────┤)",
                           .top = 1,
                           .left = 16,
                           .width = 39})
      .key('R')
      .expect(ScreenExpect{.text = "┌─REGISTRO AMMORTAMENTI─", .top = 2, .width = 24})
      .key(key::Esc)
      .wait_ms(6500)  // the hidden key watch after the action
      .keys({key::AltP, 'E'})
      .expect(ScreenExpect{.text = "┌─AMMORTAMENTI─", .top = 2, .width = 15})
      .key(key::Esc)
      .wait_ms(6500)
      .keys({key::AltX});
  EXPECT_THROW(MAIN(), platform::core::ProgramExit);
}

// The movements, the daily table, the prints, the register of assets, the
// instalments by year, the control statistics and the tax estimate.
TEST_F(Shell, WithoutTheCashBookThePrimanotaEntriesAnswerNonAttiva) {
  std::filesystem::remove("movi.dbf");
  const TopBar bar = main_menu();
  const Popup& primanota = bar.popups()[2];
  int actions = 0;
  for (const MenuEntry& e : primanota.entries) {
    if (!e.action) continue;
    script().expect(ScreenExpect{.text = "│ NON ATTIVA │", .top = 11, .left = 33}).key(key::Enter);
    e.action();
    ++actions;
  }
  EXPECT_EQ(actions, 14);
}

}  // namespace

namespace {

std::string file_sha(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return std::to_string(std::hash<std::string>{}(bytes)) + ":" + std::to_string(bytes.size());
}

std::size_t records(const std::string& table) {
  platform::dbf::Workspace ws;
  if (!ws.use(table, "R").ok()) return 9999;
  auto n = ws.current().reccount();
  return n.ok() ? n.value() : 9999;
}

}  // namespace

// The sandbox is the data folder while open: its own send register and xml
// folder; the Exit packs it, and the next opening finds the change.
TEST_F(Shell, TheTestArchiveIsTheDataWhileOpenAndExitPacksIt) {
  std::filesystem::create_directories(folder_.path() / "xml");
  folder_.write("xml/IT01.xml", "<live/>");
  const std::string live_pa = file_sha(folder_.path() / "pa.dbf");
  const std::string live_xml = file_sha(folder_.path() / "xml/IT01.xml");
  // The first time: "Si" to making it, "Si" to packing it, the closing alert.
  script().keys({key::Right, key::Enter, key::Enter, key::Enter});
  EXPECT_THROW(MYOPENTEST(), platform::core::ProgramExit);
  ASSERT_TRUE(std::filesystem::exists("$000.swp"));

  // Opened: the sandbox's stamp is made once, then its tables open there.
  script().keys({key::Right, key::Enter, key::Enter, key::Enter});
  MYOPENTEST();
  EXPECT_EQ(CHIUDICONZIP(), 1);
  EXPECT_EQ(SETUPDIR(), TESTDIR());
  EXPECT_EQ(MYXMLDIR(true), TESTDIR() + "xml/");
  ASSERT_TRUE(SELECTTABLE("PA"));
  ASSERT_TRUE(db::area().append_blank().ok());
  ASSERT_TRUE(db::area().commit().ok());
  EXPECT_EQ(file_sha(folder_.path() / "pa.dbf"), live_pa);

  script().key(key::Enter);  // "OK: chiuso archivio"
  EXPECT_THROW(BYE(), platform::core::ProgramExit);
  EXPECT_FALSE(std::filesystem::exists(TESTDIR() + "pa.dbf"));
  EXPECT_FALSE(std::filesystem::exists(TESTDIR() + "semaforo.lck"));
  EXPECT_EQ(file_sha(folder_.path() / "pa.dbf"), live_pa);
  EXPECT_EQ(file_sha(folder_.path() / "xml/IT01.xml"), live_xml);

  ASSERT_TRUE(ESTRAITEST());
  EXPECT_EQ(records(TESTDIR() + "pa.dbf"), 1u);
}

TEST_F(Shell, OpeningABackupTakesTheExtractedCopyAndEscKeepsTheDataInUse) {
  // Esc in the chooser: back on the working folder's tables.
  script().key(key::Esc);
  MYOPENZIP();
  EXPECT_EQ(SETUPDIR(), "");
  EXPECT_TRUE(SELECTTABLE("CCLI"));

  script().key(key::Enter);
  ASSERT_TRUE(CREAZIP());
  script().keys({key::F10, key::Enter, key::Enter, key::Enter});
  MYOPENZIP();
  EXPECT_EQ(SETUPDIR(), EXTRACTDIR());
  EXPECT_EQ(MYXMLDIR(true), EXTRACTDIR() + "xml/");
  EXPECT_EQ(CHIUDICONZIP(), 0);
}

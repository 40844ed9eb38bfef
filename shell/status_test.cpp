/*
 * Tests the status box, the help box, the editor command line and the edit of main.ini, each in a
 * working folder of its own that holds the main.ini of kMainIni. The Status fixture writes that
 * file, moves into the folder and reads it with INIREAD before each test, then resets setup state,
 * unsets the editor variables and returns to the old folder afterwards. Screen tests read rows and
 * attributes back from the console; dialog tests script the keys and the screens expected before
 * calling the function. Notepad puts a shell script in $EDITOR, so the edit really runs but gives
 * a known result.
 */
#include "shell/status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "datamodel/setup.h"
#include "platform/console/keys.h"
#include "platform/console/testing.h"
#include "platform/os/test_folder.h"
#include "settings/ini.h"
#include "settings/mainini.h"
#include "settings/screen.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using platform::console::ScreenExpect;

// CR LF line ends throughout; bkupdir is what row 19 shows, and outdev PDF is what SETDEV()
// returns once NOTEPAD has read main.ini again.
constexpr const char* kMainIni =
    "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n"
    "[print]\r\noutdev=PDF\r\n[colors]\r\ncolbrowse=x\r\ncoldelete=y\r\n"
    "[me]\r\ntipo=1\r\n[backup]\r\nbkupdir=/srv/copie/\r\n";

// Reads the file as raw bytes, so CR LF pairs compare exactly; a file that cannot be opened gives
// an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A working folder of its own with a complete main.ini, read in.
class Status : public platform::console::ConsoleTest {
 protected:
  // previous_ is taken before the change of folder so the destructor can go back there; setup
  // state is reset before INIREAD so each test starts from this main.ini alone.
  Status() : previous_(fs::current_path()) {
    folder_.write("main.ini", kMainIni);
    fs::current_path(folder_.path());
    reset_setup_run_for_tests();
    INIREAD();
  }
  // The editor variables are unset here because setenv outlives the test and a later test would
  // otherwise inherit them.
  ~Status() override {
    reset_setup_run_for_tests();
    ::unsetenv("VISUAL");
    ::unsetenv("EDITOR");
    fs::current_path(previous_);
  }
  // Text of screen row r over columns 0 to 79; once the help box is gone row 6 compares equal to
  // "", so a blank row reads as empty.
  std::string row(int r) { return platform::console::screen_text(con().screen(), {r, 0, r, 79}); }

  // The folder the test runs in; as a member it is destroyed only after the destructor body has
  // left it.
  platform::os::testing::TestFolder folder_;
  fs::path previous_;
};

// The frame glyphs take several bytes each in UTF-8, so std::string(n, c) cannot repeat them; this
// repeats a whole piece n times.
std::string line(const char* piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// The box fills rows 8 to 24 from column 4 and has 70 columns inside its frame. Example: "OUT:
// LPT2" is 9 characters, so 61 blanks pad it out to the right border.
TEST_F(Status, TheBoxShowsDeviceBackupAndTheWorkingFolderInBlue) {
  SETDEV("LPT2");
  COPYWRITE();
  EXPECT_EQ(row(8), "    ┌" + line("─", 70) + "┐");
  EXPECT_EQ(row(13), "    │    Regolamento Europeo (UE) n. 679/2016 e Fatture Elettroniche" +
                         std::string(7, ' ') + "│");
  EXPECT_EQ(row(17), "    ├" + line("─", 70) + "┤");
  EXPECT_EQ(row(18), "    │OUT: LPT2" + std::string(61, ' ') + "│");
  EXPECT_EQ(row(19), "    │BKUP:/srv/copie/" + std::string(54, ' ') + "│");
  const std::string here = fs::current_path().string();
  // The folder's length varies, so only the start is checked; the working folder shows with no
  // trailing slash.
  EXPECT_TRUE(row(20).starts_with("    │DATA:" + here + " ")) << row(20);
  EXPECT_EQ(row(22), "    │" + std::string(70, ' ') + "│");
  EXPECT_TRUE(row(23).starts_with("    │uso:  MAIN [prdev] ")) << row(23);
  EXPECT_EQ(row(24), "    └" + line("─", 70) + "┘");
  // The values in blue on white, the labels and frame black on white.
  auto attr = [&](int r, int c) { return con().screen().at(r, c).attr; };
  for (int r : {18, 19, 20}) {
    // Column 10 falls inside the value after "OUT: ", "BKUP:" or "DATA:", and column 5 holds the
    // first letter of the label.
    EXPECT_EQ(attr(r, 10), con().attr_of("B/W")) << r;
    EXPECT_EQ(attr(r, 5), con().attr_of("N/W")) << r;
  }
  EXPECT_EQ(con().color().substr(0, 7), "N/W,W/N");
}

// Another workstation changes the backup folder in main.ini: the next
// redraw shows it, without a restart.
TEST_F(Status, TheBackupFolderFollowsAnotherWorkstationsChange) {
  // Two draws in one process: the second can show the new folder only if COPYWRITE reads main.ini
  // again rather than keeping what INIREAD found.
  COPYWRITE();
  EXPECT_EQ(row(19), "    │BKUP:/srv/copie/" + std::string(54, ' ') + "│");
  std::string changed = kMainIni;
  // 11 is the length of "/srv/copie/"; the new path is 6 characters longer, so the padding drops
  // from 54 to 48.
  changed.replace(changed.find("/srv/copie/"), 11, "/srv/altro/copie/");
  folder_.write("main.ini", changed);
  COPYWRITE();
  EXPECT_EQ(row(19), "    │BKUP:/srv/altro/copie/" + std::string(48, ' ') + "│");
}

TEST_F(Status, AnotherDataFolderIsRedAndTheCashBookShowsInItsColour) {
  // A subfolder holding a MOVI.DBF: SETUPDIR must accept it (a non-empty answer), and the box then
  // shows the cash book line.
  const fs::path data = folder_.path() / "test";
  fs::create_directories(data);
  std::ofstream(data / "MOVI.DBF") << "x";
  ASSERT_FALSE(SETUPDIR(data.string()).empty());
  COPYWRITE();
  // This data folder shows with a trailing slash, unlike the working folder in the first test.
  EXPECT_TRUE(row(20).starts_with("    │DATA:" + data.string() + "/ ")) << row(20);
  EXPECT_TRUE(row(22).starts_with("    │Con gestione primanota ")) << row(22);
  auto attr = [&](int r, int c) { return con().screen().at(r, c).attr; };
  EXPECT_EQ(attr(20, 10), con().attr_of("R/W"));
  EXPECT_EQ(attr(22, 5), con().attr_of("R/W"));
  // The cash book removed: blanks at the next redraw.
  fs::remove(data / "MOVI.DBF");
  COPYWRITE();
  EXPECT_EQ(row(22), "    │" + std::string(70, ' ') + "│");
}

TEST_F(Status, ControlBytesOfAFolderNameShowAsBlanks) {
  // The folder name holds an escape byte; the box must show that byte as a blank and the rest as
  // it stands.
  const fs::path data = folder_.path() / "a\x1b[2Jb";
  fs::create_directories(data);
  ASSERT_FALSE(SETUPDIR(data.string()).empty());
  COPYWRITE();
  EXPECT_NE(row(20).find("a [2Jb/"), std::string::npos) << row(20);
}

TEST_F(Status, HelpWaitsForAKeyAndPutsTheScreenBack) {
  // Text placed where the help box will cover it, to check that the screen is restored.
  con().write(10, 20, "sotto", con().standard());
  // The help box is expected with its top at row 6 and its left at column 8, and any key, here
  // 'x', closes it.
  script()
      .expect(ScreenExpect{.text = R"(
┌────────────────────────────────────────────────────────────────┐
│ Per attivare i comandi usare Alt+lettera evidenziata e frecce. │
│                                                                │
│ In Compilazione lettere:                                       │
│       Enter     Consente di modificare un campo                │
│       Ctrl+Home Prima colonna della riga                       │
│       Ctrl+End  Ultima colonna della riga                      │
│       Home      Prima colonna dello schermo                    │
│       End       Ultima colonna dello schermo                   │
│                                                                │
│ uso:  MAIN [prdev]                                             │
│             prdev:  LPT1 LPT2 LPT3 OUT AUTO                    │
└────────────────────────────────────────────────────────────────┘)",
                           .top = 6,
                           .left = 8})
      .key('x');
  EXPECT_TRUE(HELP());
  EXPECT_EQ(row(10), std::string(20, ' ') + "sotto");
  // Row 6 was blank before the box covered it, so it reads empty once the screen is put back.
  EXPECT_EQ(row(6), "");
}

// With neither variable set, both candidates come back in order; EDITOR alone gives its words plus
// the file; VISUAL wins over EDITOR; a VISUAL of blanks counts as unset, and EDITOR is then split
// only at blanks, so the semicolon stays inside a word.
TEST(EditorCommand, VisualThenEditorSplitAtBlanksElseNanoOrVi) {
  struct Case {
    const char* visual;
    const char* editor;
    std::vector<std::vector<std::string>> want;
  } cases[] = {
      {nullptr, nullptr, {{"nano", "main.ini"}, {"vi", "main.ini"}}},
      {nullptr, "ed -s", {{"ed", "-s", "main.ini"}}},
      {"vim", "ed", {{"vim", "main.ini"}}},
      {"  ", "e;rm -rf x", {{"e;rm", "-rf", "x", "main.ini"}}},  // no shell reads it
  };
  for (const Case& c : cases) {
    // A null entry unsets the variable, so a value from the previous case cannot leak into this
    // one.
    c.visual ? ::setenv("VISUAL", c.visual, 1) : ::unsetenv("VISUAL");
    c.editor ? ::setenv("EDITOR", c.editor, 1) : ::unsetenv("EDITOR");
    EXPECT_EQ(editor_commands("main.ini"), c.want);
  }
  ::unsetenv("VISUAL");
  ::unsetenv("EDITOR");
}

// The editor: a script that appends a key to the file it is given.
class Notepad : public Status {
 protected:
  // The script appends a [nota] section to the file in its second argument, with its first
  // argument as the value; EDITOR supplies "valore" as that first word, so one run checks both the
  // split and the edit.
  Notepad() {
    folder_.write("editor.sh",
                  "#!/bin/sh\nprintf '[nota]\\r\\nchiave=%s\\r\\n' \"$1\" >> \"$2\"\n");
    // Owner read, write and execute, so the editor command can run the script directly.
    fs::permissions(folder_.path() / "editor.sh", fs::perms::owner_all);
    ::setenv("EDITOR", ((folder_.path() / "editor.sh").string() + " valore").c_str(), 1);
  }
};

TEST_F(Notepad, SavesADatedCopyRunsTheEditorAndReadsMainIniAgain) {
  SETDEV("LPT1");
  // The first Enter answers the warning at row 10, and a second Enter answers the prompt that
  // follows.
  script()
      .expect(ScreenExpect{.text = "ATENZIONE: si è richiesto di modificare main.ini",
                           .top = 10,
                           .left = 15,
                           .width = 48})
      .key(key::Enter)
      .key(key::Enter);
  EXPECT_TRUE(NOTEPAD());
  const std::string copy = main_ini_copy_name();
  // This is compared with a fixed string, so the test relies on the clock seen here being fixed.
  EXPECT_EQ(copy, "main.20240115-090000.ini");
  EXPECT_EQ(slurp(copy), kMainIni);
  // main.ini now ends with the editor's appended lines, so the edited copy was saved back over it.
  EXPECT_EQ(slurp("main.ini"), std::string(kMainIni) + "[nota]\r\nchiave=valore\r\n");
  // INIGET finds the new key, which shows that main.ini was read again after the save.
  EXPECT_EQ(INIGET(AINI(), IniRef(std::string("nota")), IniRef(std::string("chiave"))), "valore");
  // The device comes from main.ini again.
  EXPECT_EQ(SETDEV(), "PDF");

  // A second edit within the same second replaces the copy.
  script().key(key::Enter).key(key::Enter);
  // Within the same second the copy's name is the same, and it now holds main.ini as the first
  // edit left it, so it was overwritten.
  EXPECT_TRUE(NOTEPAD());
  EXPECT_EQ(slurp(copy), std::string(kMainIni) + "[nota]\r\nchiave=valore\r\n");
}

// What another member put at main.ini (a link to a file the group may not
// read, a FIFO): it is named, no copy is made from it and no editor starts,
// so nothing opens the link's target and nothing waits on the FIFO.
TEST_F(Notepad, NothingIsCopiedNorEditedThroughALinkOrAFifoAtMainIni) {
  // A file only its owner may read or write, which the planted link points to; its contents must
  // stay untouched.
  folder_.write("private.txt", "PRIVATE");
  fs::permissions(folder_.path() / "private.txt", fs::perms::owner_read | fs::perms::owner_write);
  // This editor only leaves a "started" marker beside itself, so the test can tell whether any
  // editor ran at all.
  folder_.write("editor.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
  fs::permissions(folder_.path() / "editor.sh", fs::perms::owner_all);
  ::setenv("EDITOR", (folder_.path() / "editor.sh").c_str(), 1);
  const struct {
    const char* what;
    std::function<void()> plant;
    const char* why;
    int left, width;  // where the alert, centred, shows it
  } cases[] = {
      {"link", [&] { fs::create_symlink(folder_.path() / "private.txt", "main.ini"); },
       "main.ini: è un collegamento e non viene seguito", 16, 47},
      {"FIFO", [] { ::mkfifo("main.ini", 0660); }, "main.ini: non è un file regolare ma una FIFO",
       17, 44},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no main.ini, because create_symlink and mkfifo fail when the name
    // already exists.
    fs::remove("main.ini");
    c.plant();
    // Enter answers the warning; then the alert giving the reason is expected at row 11, centred,
    // and Enter closes it.
    script()
        .key(key::Enter)
        .expect(ScreenExpect{.text = c.why, .top = 11, .left = c.left, .width = c.width})
        .key(key::Enter);
    EXPECT_TRUE(NOTEPAD());
    // Neither a dated copy nor the editor's marker exists, yet NOTEPAD still answers true.
    EXPECT_FALSE(fs::exists(main_ini_copy_name()));
    EXPECT_FALSE(fs::exists(folder_.path() / "started"));
    EXPECT_EQ(slurp(folder_.path() / "private.txt"), "PRIVATE");
  }
}

// An editor path that does not exist takes three Enter presses, one more than a good edit, and
// main.ini stays exactly as it was.
TEST_F(Notepad, AnEditorThatCannotStartIsReported) {
  ::setenv("EDITOR", "/nonexistent/editor", 1);
  script().key(key::Enter).key(key::Enter).key(key::Enter);
  EXPECT_TRUE(NOTEPAD());
  EXPECT_EQ(slurp("main.ini"), kMainIni);
}

}  // namespace

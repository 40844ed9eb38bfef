// The status box, the help box and the edit of main.ini in a real terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/console/screen_text.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;
using platform::console::ScreenExpect;

// Every box item is matched at its own row and column. The expected folder is the canonical form
// of the working path, as the DATA line must show it.
TEST(StatusBox, ShowsDeviceBackupDataFolderAndCashBookUnderTheMenu) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));
  const std::string folder = std::filesystem::canonical(work.path()).string();
  // The colour letters cover the eight cells one by one: "OUT: " in N/W and "PDF" in B/W, with the
  // legend mapping each letter to its pair.
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "OUT: PDF",
                                    .colors = "nnnnnbbb",
                                    .legend = {{'n', "N/W"}, {'b', "B/W"}},
                                    .top = 18,
                                    .left = 5,
                                    .width = 8}),
            std::nullopt);
  // The width is five for "DATA:" plus the folder length, so the whole path is compared; a
  // 20-character folder gives width 25.
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "DATA:" + folder,
                                    .top = 20,
                                    .left = 5,
                                    .width = static_cast<int>(5 + folder.size())}),
            std::nullopt);
  EXPECT_EQ(
      t.wait_for(ScreenExpect{.text = "Con gestione primanota", .top = 22, .left = 5, .width = 22}),
      std::nullopt);
  EXPECT_EQ(t.wait_for(ScreenExpect{
                .text = "Regolamento Europeo (UE) n. 679/2016", .top = 13, .left = 9, .width = 36}),
            std::nullopt);
  // The frame bar right before the label places BKUP at the left edge of the box.
  EXPECT_TRUE(pane_shows(t, "│BKUP:"));
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(HelpBox, F1ShowsItAndAKeyPutsTheScreenBack) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  // Waiting for the status box first makes sure F1 reaches a running program; the same text later
  // proves the screen came back.
  ASSERT_TRUE(pane_shows(t, "OUT: PDF"));
  t.send_keys({"F1"});
  ASSERT_TRUE(pane_shows(t, " Per attivare i comandi usare Alt+lettera evidenziata e frecce. "));
  EXPECT_TRUE(pane_shows(t, "prdev:  LPT1 LPT2 LPT3 OUT AUTO"));
  t.send_keys({"Enter"});
  // The test polls until the help text is gone, since the redraw follows the key some time later.
  EXPECT_TRUE(
      t.wait_until([&] { return pane_text(t).find("Per attivare") == std::string::npos; }, 30s));
  EXPECT_TRUE(pane_shows(t, "OUT: PDF"));
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
}

// The editor: a script that talks in the terminal, waits for Enter, then
// adds a key to the file and changes the output device.
TEST(Notepad, EditsMainIniInTheUsersEditorAndReadsItAgain) {
  WorkingFolder work;
  const std::string editor = work.path() + "/editor.sh";
  // The script prints the file it was given, then blocks on read until the test sends Enter. Only
  // then does it switch the device to OUT and append a CRLF-ended section.
  std::ofstream(editor) << "#!/bin/sh\n"
                           "printf 'EDITOR SU %s\\n' \"$1\"\n"
                           "read answer\n"
                           "sed -i 's/outdev=PDF/outdev=OUT/' \"$1\"\n"
                           "printf '[nota]\\r\\nchiave=uno\\r\\n' >> \"$1\"\n";
  // Owner read, write and execute, so the program can start the script as the editor.
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  // The file before the edit, to compare with the dated copy the program keeps.
  const std::string before = work.read("main.ini");
  // Tall enough for the whole "Utilità" pull-down.
  TmuxSession t("EDITOR=" + editor + " VISUAL= " + PLANZOTI_EXE, 30, 80, work.path());
  ASSERT_TRUE(pane_shows(t, "OUT: PDF"));

  t.send_keys({"M-u"});
  ASSERT_TRUE(pane_shows(t, "notepad main.ini"));
  auto last_line = [&] {
    const std::string s = pane_text(t);
    // The search starts at size() - 2, which skips a trailing newline, so the text after the
    // previous newline is the last line of the pane.
    return s.substr(s.rfind('\n', s.size() - 2) + 1);
  };
  // Up is pressed until the bottom line of the pane shows the notepad entry, at most 40 times; if
  // it never appears, the assert below fails.
  for (int i = 0; i < 40 && last_line().find("notepad") == std::string::npos; ++i) {
    keys_taken(t, {"Up"});
  }
  ASSERT_NE(last_line().find("notepad"), std::string::npos) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "ATENZIONE: si è richiesto di modificare main.ini"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "versione precedente salvata come:main."));
  t.send_keys({"Enter"});
  // The editor has the terminal, out of the program's screen.
  ASSERT_TRUE(pane_shows(t, "EDITOR SU main.ini"));
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  t.send_keys({"Enter"});
  // Back: the program's screen, and the device read again from main.ini.
  EXPECT_TRUE(pane_shows(t, "OUT: OUT"));
  EXPECT_TRUE(pane_shows(t, " Exit  paZienti"));
  EXPECT_EQ(t.format("#{alternate_on}"), "1");
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);

  EXPECT_NE(work.read("main.ini").find("[nota]\r\nchiave=uno\r\n"), std::string::npos);
  int copies = 0;
  for (const auto& e : std::filesystem::directory_iterator(work.path())) {
    const std::string name = e.path().filename().string();
    // Only names starting "main.2", meaning a year beginning with 2, and ending ".ini" count as
    // dated copies.
    if (!name.starts_with("main.2") || !name.ends_with(".ini")) continue;
    ++copies;
    // The copy's name has the same length as the date-time pattern.
    EXPECT_EQ(name.size(), std::string("main.yyyymmdd-hhmmss.ini").size()) << name;
    EXPECT_EQ(work.read(name), before);
  }
  // Exactly one copy is made for one edit, holding the file as it was before.
  EXPECT_EQ(copies, 1);
}

}  // namespace
}  // namespace planzoti_test

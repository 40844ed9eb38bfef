/*
 * Tests the text viewer on one file made by the fixture. The file has seven lines: CR LF and
 * LF-only ends, a 300-byte line, an ESC byte, an empty line and a last line with no end. Reads and
 * moves go through file_position and the line calls, and searches are checked against grep's hits.
 * The screen test drives TBFILEBROWSE with scripted keys and counts open descriptors around it.
 */
#include "lib/tb/filebrowse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/console/testing.h"
#include "platform/os/paths.h"
#include "platform/os/test_folder.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;

class FileBrowseTest : public platform::console::ConsoleTest {
 protected:
  FileBrowseTest() {
    std::string text = "Riga uno\r\n";
    // Bytes 0 to 299 cycle through a..z, so byte 290 is 'e' (290 % 26 = 4) and the last byte, 299,
    // is 'n' (299 % 26 = 13).
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    text += "\r\nsolo LF fattura\nESC\x1B(s10H stampa\r\nFATTURA n. 2\n\nultima fAtTuRa";
    folder_.write("stampa.prn", text);
    file_ = (folder_ / "stampa.prn").string();
  }
  int open_files() {
    int n = 0;
    // Each entry under /proc/self/fd is one descriptor this process holds, so the count stays
    // higher while a file is left open.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }
  platform::os::testing::TestFolder folder_;
  std::string file_;
};

TEST_F(FileBrowseTest, ReadsLongLinesAndLineFeedsWhole) {
  FilePos pos = file_position(file_);
  ASSERT_TRUE(pos.file);
  EXPECT_EQ(pos.file->count(), 7u);
  EXPECT_EQ(CURLINE(pos), "Riga uno");
  EXPECT_TRUE(LGONEXTLN(pos));
  EXPECT_EQ(CURLINE(pos).size(), 300u);
  EXPECT_TRUE(LGONEXTLN(pos));
  EXPECT_EQ(CURLINE(pos), "solo LF fattura");
  EXPECT_TRUE(LGOPREVLN(pos));
  EXPECT_EQ(CURLINE(pos).substr(290), "efghijklmn");  // no byte lost at any cut
}

TEST_F(FileBrowseTest, SearchHitsMatchGrep) {
  // grep's hits (line numbers), the first line counted when it matches.
  std::string expected;
  // In the C locale, -i and -F make grep match the word as plain bytes in any case, as the
  // upper-case search does; cut keeps only the line numbers.
  FILE* p = ::popen(("LC_ALL=C grep -n -i -F fattura " + file_ + " | cut -d: -f1").c_str(), "r");
  char buf[64];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) expected += buf;
  ::pclose(p);
  ASSERT_EQ(expected, "3\n5\n7\n");

  FilePos pos = file_position(file_);
  std::string forward;
  while (FRWDSRCH("FATTURA", pos)) forward += std::to_string(pos.index + 1) + "\n";
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(pos.index, 6u);  // a failed search leaves the position
  std::string backward;
  if (CURLINE(pos).find("fAtTuRa") != std::string::npos) backward = "7\n";
  while (BKWDSRCH("FATTURA", pos)) backward = std::to_string(pos.index + 1) + "\n" + backward;
  EXPECT_EQ(backward, expected);
}

TEST_F(FileBrowseTest, ShowsEscapeBytesAndScrollsSideways) {
  const int before = open_files();
  script()
      .expect(ScreenExpect{.text = "│Riga uno", .top = 2, .left = 1, .width = 9})
      .expect(ScreenExpect{.text = "│ESC←(s10H stampa", .top = 5, .left = 1, .width = 17})
      .keys({key::Down, key::End})
      // 300 characters in 77 columns: the last ones are shown from 224 on.
      .expect(ScreenExpect{.text = "│pqrstuvwxyzabcdefghijklmn", .top = 3, .left = 1, .width = 26})
      .keys({key::Home, key::Tab})
      .expect(ScreenExpect{.text = "│klmnop", .top = 3, .left = 1, .width = 7})
      .key(key::F2)
      .type("tura")
      .key(key::Enter)
      .keys({key::F2})
      .type("niente")
      .key(key::Enter)
      .expect(ScreenExpect{.text = "Non Trovato:NIENTE", .top = 11, .left = 24, .width = 18})
      .key(key::Enter)
      .key(key::Esc);
  TBFILEBROWSE(file_);
  // Equal counts show the file was closed when the view ended.
  EXPECT_EQ(open_files(), before);
  expect_screen("");
}

TEST_F(FileBrowseTest, LeggimiCreatesAMissingHelpFile) {
  const std::string help = (folder_ / "PRC.HLP").string();
  // New files are made in lower case; the name is found in any case.
  script()
      .expect(ScreenExpect{
          .text = "│" + help, .top = 2, .left = 1, .width = static_cast<int>(help.size()) + 1})
      .key(key::Esc);
  EXPECT_TRUE(LEGGIMI(help));
  // The file is read back under its lower-case name, where LEGGIMI made it.
  FilePos pos = file_position((folder_ / "prc.hlp").string());
  EXPECT_EQ(CURLINE(pos), help);
}

}  // namespace

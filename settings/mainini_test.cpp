#include "settings/mainini.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/console/keys.h"
#include "platform/console/testing.h"
#include "platform/core/cp437.h"
#include "platform/os/test_folder.h"
#include "platform/os/test_peer.h"
#include "settings/screen.h"

namespace {

constexpr const char* kPeerVariable = "PLANZOTI_MAININI_PEER";

// A second workstation: "start <folder>" reads main.ini there as a start
// does, "store <section> <key> <value>" saves one key, "get <section> <key>"
// reads one, "burst <prefix> <n>" stores n keys of section [burst].
std::string serve(const std::string& line) {
  std::istringstream in(line);
  std::string verb, a, b, c;
  in >> verb >> a >> b >> c;
  if (verb == "start") {
    std::filesystem::current_path(a);
    return INIREAD() ? "ok" : "failed";
  }
  if (verb == "store") return store_main_ini_key(a, b, c) ? "ok" : "failed";
  if (verb == "get") return main_ini_get(a, b).value_or("<none>");
  if (verb == "burst") {
    for (int i = 0; i < std::stoi(b); ++i)
      if (!store_main_ini_key("burst", a + std::to_string(i), "v")) return "failed";
    return "ok";
  }
  return "unknown";
}

const bool kPeerServed = platform::os::testing::serve_peer_requests(kPeerVariable, serve);

namespace con = platform::console;
using con::ScreenExpect;

// Runs each test in a fresh working folder.
class MainIni : public con::ConsoleTest {
 protected:
  MainIni() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.path());
    AINI().clear();  // no model left by an earlier test
  }
  ~MainIni() override { std::filesystem::current_path(previous_); }

  std::string read_main_ini() const {
    std::ifstream in(folder_ / kMainIni, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Confirms one new key: the alert, the input box as shown, the last alert.
  void confirm_default() { script().keys({con::key::Enter, con::key::Enter, con::key::Enter}); }

  platform::os::testing::TestFolder folder_;
  std::filesystem::path previous_;
};

constexpr char kFirstRun[] =
    "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=53\r\nnCol=132\r\n"
    "[print]\r\noutdev=PDF\r\n"
    "[colors]\r\ncolbrowse=N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG\r\ncoldelete=R/N,R+/N\r\n"
    "[me]\r\ntipo=1\r\n";

TEST_F(MainIni, FirstRunCreatesTheKeysInOrderAndASecondRunAsksNothing) {
  script().expect(ScreenExpect{
      .text = "│ ATTENZIONE:Confermare il valore per:screen FontSize │", .top = 11, .left = 12});
  for (int i = 0; i < 8; ++i) confirm_default();
  ASSERT_TRUE(INIREAD());
  EXPECT_EQ(read_main_ini(), kFirstRun);
  EXPECT_EQ(SETDEV(), "PDF");
  ASSERT_FALSE(backend().size_requests().empty());
  EXPECT_EQ(backend().size_requests().back(), std::make_pair(53, 132));

  // Nothing left in the script: a second start must not wait for any key.
  ASSERT_TRUE(INIREAD());
  EXPECT_EQ(read_main_ini(), kFirstRun);
}

// A link at main.ini to a file another user may not read: the user who
// starts is told, and none of the linked file reaches a file of the folder
// nor the settings in use.
TEST_F(MainIni, ALinkInItsPlaceIsNamedAndNeitherReadNorWrittenOver) {
  const std::string kept = "[print]\r\noutdev=PRIVATE\r\n";
  folder_.write("private.ini", kept);
  ::chmod((folder_ / "private.ini").c_str(), 0600);
  std::filesystem::create_symlink(folder_ / "private.ini", folder_ / kMainIni);
  script()
      .expect(ScreenExpect{.text = "│ ERRORE: main.ini: è un collegamento e non viene seguito │",
                           .top = 10,
                           .left = 10})
      .key(con::key::Enter);
  for (int i = 0; i < 8; ++i) confirm_default();
  (void)INIREAD();
  EXPECT_NE(SETDEV(), "PRIVATE");
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / kMainIni));
  EXPECT_EQ(read_main_ini(), kept);
  EXPECT_EQ(std::filesystem::status(folder_ / "private.ini").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  for (const auto& e : std::filesystem::directory_iterator(folder_.path())) {
    if (e.path().filename() == kMainIni || e.path().filename() == "private.ini") continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(text.find("PRIVATE"), std::string::npos) << e.path();
  }
}

// A link put at main.ini after it was read: the first key stored is
// refused and the user told which file and why; the next refused save says
// nothing more, and both values serve this run.
TEST_F(MainIni, ASaveRefusedByALinkIsToldOnce) {
  folder_.write(kMainIni, kFirstRun);
  ASSERT_TRUE(INIREAD());
  folder_.write("private.ini", "PRIVATE");
  ::chmod((folder_ / "private.ini").c_str(), 0600);
  std::filesystem::remove(folder_ / kMainIni);
  std::filesystem::create_symlink(folder_ / "private.ini", folder_ / kMainIni);
  confirm_default();
  script()
      .expect(ScreenExpect{.text = R"(
│        ERRORE: impostazioni non salvate         │
│ main.ini: è un collegamento e non viene seguito │
│   valgono solo fino all'uscita dal programma    │)",
                           .top = 24,
                           .left = 40})
      .key(con::key::Enter);
  confirm_default();
  EXPECT_EQ(INIPREFBKUP(), "PLANZOTI");
  EXPECT_EQ(INIPDFMAKE(), "");
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / kMainIni));
  EXPECT_EQ(read_main_ini(), "PRIVATE");
}

TEST_F(MainIni, AnotherAnswerInTheBoxIsStoredAndUsed) {
  for (int i = 0; i < 2; ++i) confirm_default();
  script().key(con::key::Enter).type("40").keys({con::key::Enter, con::key::Enter});
  for (int i = 0; i < 5; ++i) confirm_default();
  ASSERT_TRUE(INIREAD());
  EXPECT_NE(read_main_ini().find("nRow=40\r\n"), std::string::npos) << read_main_ini();
  EXPECT_EQ(backend().size_requests().back(), std::make_pair(40, 132));
}

TEST_F(MainIni, AHandEditedFileIsReadAsWrittenAndKept) {
  const std::string edited =
      "; written by hand\r\n[SCREEN]\r\nfontsize=14\r\nFontWidth = 9\r\nNROW=30\r\nncol=100\r\n"
      "\r\n[Print]\r\nOUTDEV=WIN\r\n[colors]\r\ncolbrowse=x\r\ncoldelete=y\r\n[me]\r\ntipo=2\r\n";
  folder_.write(kMainIni, edited);
  confirm_default();  // "FontWidth " is not FontWidth: the program's own key is created
  ASSERT_TRUE(INIREAD());
  EXPECT_EQ(read_main_ini(),
            "; written by hand\r\n[SCREEN]\r\nfontsize=14\r\nFontWidth = 9\r\nNROW=30\r\n"
            "ncol=100\r\n\r\nFontWidth=8\r\n[Print]\r\nOUTDEV=WIN\r\n[colors]\r\ncolbrowse=x\r\n"
            "coldelete=y\r\n[me]\r\ntipo=2\r\n");
  EXPECT_EQ(SETDEV(), "WIN");
  EXPECT_EQ(backend().size_requests().back(), std::make_pair(30, 100));
  EXPECT_EQ(INIDEF("screen", "FontSize", platform::core::Value(16), "N").as_double(), 14);
}

TEST_F(MainIni, AMissingKeyWithoutDefaultAsksForOne) {
  script().key(con::key::Enter).type("x").key(con::key::Enter);
  confirm_default();
  EXPECT_EQ(INIDEF("pdf", "pdfmake").as_text(), "x");
  EXPECT_EQ(read_main_ini(), "[pdf]\r\npdfmake=x\r\n");
}

// A file changed by another workstation while keys are read in one reading
// shows in the next reading, not halfway through this one.
TEST_F(MainIni, KeysReadInOneReadingComeFromOneVersionOfTheFile) {
  folder_.write(kMainIni, std::string(kFirstRun) + "[xml]\r\nversioneFPR=FPR12\r\n");
  ASSERT_TRUE(INIREAD());
  const std::string changed = std::string(kFirstRun) + "[xml]\r\nversioneFPR=FPA12\r\nxmlns-p=p\r\n";
  {
    const MainIniReading reading;
    EXPECT_EQ(main_ini_get("xml", "versioneFPR"), "FPR12");
    folder_.write(kMainIni, changed);
    EXPECT_EQ(main_ini_get("xml", "versioneFPR"), "FPR12");
    {
      const MainIniReading inner;
      EXPECT_EQ(main_ini_get("xml", "xmlns-p"), std::nullopt);
    }
    EXPECT_EQ(main_ini_get("xml", "xmlns-p"), std::nullopt);
  }
  {
    const MainIniReading reading;
    EXPECT_EQ(main_ini_get("xml", "versioneFPR"), "FPA12");
    EXPECT_EQ(main_ini_get("xml", "xmlns-p"), "p");
  }
  // Outside any reading, every key looks again.
  folder_.write(kMainIni, std::string(kFirstRun) + "[xml]\r\nversioneFPR=FPR12\r\n");
  EXPECT_EQ(main_ini_get("xml", "versioneFPR"), "FPR12");
}

TEST_F(MainIni, VersionChangedByHandIsReturnedAsWritten) {
  folder_.write(kMainIni, "[xml]\r\nversioneFPR=FPR12  \r\n");
  AINI() = INILOAD(kMainIni);
  EXPECT_EQ(FPR(), "FPR12  ");
}

TEST_F(MainIni, ANewScreenSizeIsAppliedAndStoredRightAligned) {
  folder_.write(kMainIni, "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n");
  AINI() = INILOAD(kMainIni);
  script()
      .expect(ScreenExpect{.text = "Risoluzione monitor", .top = 10, .left = 7, .width = 19})
      .type("9")
      .key(con::key::Enter)
      .type("100")
      .key(con::key::Enter);
  EXPECT_TRUE(SETSCREEN());
  EXPECT_EQ(con().rows(), 9);
  EXPECT_EQ(con().cols(), 100);
  EXPECT_EQ(read_main_ini(), "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow= 9\r\nnCol=100\r\n");
}

TEST_F(MainIni, ARefusedScreenSizeIsReportedAndNotStored) {
  folder_.write(kMainIni, "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n");
  AINI() = INILOAD(kMainIni);
  script()
      .type("0")
      .key(con::key::Enter)
      .key(con::key::Enter)
      .expect(ScreenExpect{.text = "Impossibile selezionare la risoluzione richiesta",
                           .top = 11,
                           .left = 16,
                           .width = 48})
      .key(con::key::Enter);
  EXPECT_TRUE(SETSCREENSIZE());
  EXPECT_EQ(con().rows(), 25);
  EXPECT_EQ(read_main_ini(), "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n");
}

// Two workstations on one folder, each started before the other saves: a
// save keeps what the other stored, and each sees the other's key at once.
// The lines of an alert box centred on the screen (25 x 80 unless given),
// one button; a line too wide is broken at its last blank within the box.
std::vector<ScreenExpect> alert_lines(const std::vector<std::string>& utf8_lines, int rows = 25,
                                      int cols = 80) {
  const auto kWidest = static_cast<std::size_t>(cols - 4);
  std::vector<std::string> lines;
  for (const std::string& l : utf8_lines) {
    std::string rest = platform::core::utf8_to_cp437(l);
    while (rest.size() > kWidest) {
      const std::size_t at = rest.rfind(' ', kWidest);
      lines.push_back(rest.substr(0, at));
      rest.erase(0, at + 1);
    }
    lines.push_back(rest);
  }
  std::size_t width = 6;
  for (const std::string& l : lines) width = std::max(width, l.size());
  const int n = static_cast<int>(lines.size());
  std::vector<ScreenExpect> out;
  for (int i = 0; i < n; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    out.push_back({.text = platform::core::cp437_to_utf8(line),
                   .top = (rows - 4 - n) / 2 + 1 + i,
                   .left = static_cast<int>((static_cast<std::size_t>(cols) - 4 - width) / 2 + 2 +
                                            (width - line.size()) / 2),
                   .width = static_cast<int>(line.size())});
  }
  return out;
}

// The keys that name a program to run or a device path to write, as the
// printing uses them: "pdfmake|lpt1", "-" for a key not used.
class TrustedKeys : public MainIni {
 protected:
  TrustedKeys() { ::setenv("XDG_CONFIG_HOME", (folder_ / "cfg").c_str(), 1); }
  ~TrustedKeys() override { ::unsetenv("XDG_CONFIG_HOME"); }

  static std::string used(const char* port = "lpt1") {
    const auto is_path = [](const std::string& v) { return v.starts_with("/"); };
    const std::string pdf = INIPDFMAKE();
    return (pdf.empty() ? "-" : pdf) + "|" + trusted_setting("print", port, is_path).value_or("-");
  }
  // A main.ini of `keys` that other users may write too.
  void open_to_others(const std::string& name, const std::string& keys) {
    folder_.write(name, kStart + keys);
    ASSERT_EQ(::chmod((folder_ / name).c_str(), 0666), 0);
  }
  void mine_alone(const std::string& name, const std::string& keys) {
    folder_.write(name, kStart + keys);
    ASSERT_EQ(::chmod((folder_ / name).c_str(), 0600), 0);
  }

  // What a start reads without asking, on a screen of 25 x 80, but for
  // the output device, which the keys give with their [print].
  const std::string kStart =
      "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n"
      "[colors]\r\ncolbrowse=x\r\ncoldelete=y\r\n[me]\r\ntipo=1\r\n";
  void expect_told(const std::string& key) {
    for (const auto& e : alert_lines({"ATTENZIONE: " + key + " di main.ini non viene usato",
                                      "main.ini può essere modificato da altri utenti",
                                      "per questo utente va impostato in",
                                      (folder_ / "cfg/planzoti/main.ini").string()}))
      script().expect(e);
    script().key(con::key::Enter);
  }
};

constexpr char kMembersKeys[] =
    "[pdf]\r\npdfmake=conv\r\n[print]\r\noutdev=PDF\r\nlpt1=/dev/null\r\n";

// Values read from a main.ini other users could write are never used,
// whatever becomes of the file after the read; a new read judges the
// values it reads by the file it reads them from.
TEST_F(TrustedKeys, AValueIsJudgedByTheFileItWasReadFromWhenItWasRead) {
  open_to_others(kMainIni, kMembersKeys);
  ASSERT_TRUE(INIREAD());
  expect_told("[pdf] pdfmake");
  expect_told("[print] lpt1");
  EXPECT_EQ(used(), "-|-");

  namespace fs = std::filesystem;
  const struct {
    const char* what;
    std::function<void()> then;
    const char* used;
  } cases[] = {
      {"left as it is", [] {}, "-|-"},
      {"removed", [] { fs::remove(kMainIni); }, "-|-"},
      {"renamed", [] { fs::rename(kMainIni, "main.old"); }, "-|-"},
      {"replaced by a link to nothing",
       [] {
         fs::remove(kMainIni);
         fs::create_symlink("gone.ini", kMainIni);
       },
       "-|-"},
      {"replaced by a link to a file of the user's alone",
       [this] {
         mine_alone("own.ini", kMembersKeys);
         fs::remove(kMainIni);
         fs::create_symlink("own.ini", kMainIni);
       },
       "-|-"},
      {"replaced by another file others may write",
       [this] {
         open_to_others("new.ini",
                        "[pdf]\r\npdfmake=conv2\r\n[print]\r\noutdev=PDF\r\nlpt1=/dev/zero\r\n");
         fs::rename("new.ini", kMainIni);
       },
       "-|-"},
      {"made the user's alone", [] { ::chmod(kMainIni, 0600); }, "-|-"},
      {"replaced by a file of the user's alone",
       [this] {
         mine_alone("new.ini",
                    "[pdf]\r\npdfmake=mine\r\n[print]\r\noutdev=PDF\r\nlpt1=/dev/zero\r\n");
         fs::rename("new.ini", kMainIni);
       },
       "mine|/dev/zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(kMainIni);
    open_to_others(kMainIni, kMembersKeys);
    ASSERT_TRUE(INIREAD());
    c.then();
    EXPECT_EQ(used(), c.used);
    EXPECT_EQ(used(), c.used);  // and again, once the change was seen
  }
}

// A main.ini of the user's alone gives the keys only from a folder no other
// user can write: where others may put files, a file of the user's may be
// one his own program rewrote from what another planted, renamed into place.
TEST_F(TrustedKeys, AFileOfTheUsersAloneIsUsedOnlyInAFolderNoOtherUserCanWrite) {
  // With the sticky bit others may still add a name, though not replace one.
  const struct {
    mode_t folder;
    const char* used;
  } cases[] = {
      {0777, "-|-"},
      {01777, "-|-"},
      {0703, "-|-"},
      {0700, "conv|/dev/null"},
      {0755, "conv|/dev/null"},
  };
  bool told = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_EQ(::chmod(folder_.path().c_str(), c.folder), 0);
    mine_alone(kMainIni, kMembersKeys);
    ASSERT_TRUE(INIREAD());
    if (std::string(c.used) == "-|-" && !told) {
      expect_told("[pdf] pdfmake");
      expect_told("[print] lpt1");
      told = true;
    }
    EXPECT_EQ(used(), c.used);
  }
  ::chmod(folder_.path().c_str(), 0700);
}

// Values read from a main.ini only the user could write then are used, and
// so is what this run stored, whoever may write the file; another user's
// value beside them, or in their place, is not.
TEST_F(TrustedKeys, AValueFromTheUsersOwnFileOrStoredInThisRunIsUsed) {
  mine_alone(kMainIni, "[pdf]\r\npdfmake=conv\r\n[print]\r\noutdev=PDF\r\nlpt2=/dev/null\r\n");
  ASSERT_TRUE(INIREAD());
  EXPECT_EQ(used("lpt2"), "conv|/dev/null");
  // Open to others from now on: what was read stays the user's.
  ASSERT_EQ(::chmod(kMainIni, 0666), 0);
  EXPECT_EQ(used("lpt2"), "conv|/dev/null");

  // The settings editor adds lpt3 to a file others may write; lpt4 was
  // there before and is left alone.
  const std::string keys = "[pdf]\r\npdfmake=\r\n[print]\r\noutdev=PDF\r\nlpt4=/dev/tty\r\n";
  open_to_others(kMainIni, keys);
  ASSERT_TRUE(INIREAD());
  const std::string before = kStart + keys;
  ASSERT_TRUE(store_main_ini_edit(before, before + "lpt3=/dev/zero\r\n"));
  EXPECT_EQ(used("lpt3"), "-|/dev/zero");
  expect_told("[print] lpt4");
  EXPECT_EQ(used("lpt4"), "-|-");
  // Read back after another user's change: the value stored is still the
  // user's, one put in its place is not.
  open_to_others(kMainIni, keys + "lpt3=/dev/zero\r\nx=1\r\n");
  EXPECT_EQ(used("lpt3"), "-|/dev/zero");
  open_to_others(kMainIni, keys + "lpt3=/dev/tty\r\n");
  expect_told("[print] lpt3");
  EXPECT_EQ(used("lpt3"), "-|-");
}

// A link in place of the user's own settings folder is told once, as a
// linked settings file is, and nothing is read through it. The alert names
// the file and the linked folder whole on a screen of 80 columns or of 132.
TEST_F(TrustedKeys, ALinkInPlaceOfTheUsersSettingsFolderIsToldOnce) {
  namespace fs = std::filesystem;
  fs::create_directories(folder_ / "elsewhere");
  ::chmod((folder_ / "elsewhere").c_str(), 0700);
  mine_alone("elsewhere/main.ini", "[pdf]\r\npdfmake=linked\r\n");
  for (const auto& [rows, cols] : {std::pair{25, 80}, std::pair{53, 132}}) {
    SCOPED_TRACE(cols);
    // A settings folder of its own for each screen: each is told once.
    const fs::path config = folder_ / ("cfg" + std::to_string(cols));
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    fs::create_directories(config);
    fs::create_directory_symlink(folder_ / "elsewhere", config / "planzoti");
    folder_.write(kMainIni, "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=" +
                                std::to_string(rows) + "\r\nnCol=" + std::to_string(cols) +
                                "\r\n[colors]\r\ncolbrowse=x\r\ncoldelete=y\r\n[me]\r\ntipo=1\r\n"
                                "[pdf]\r\npdfmake=conv\r\n[print]\r\noutdev=PDF\r\n");
    ASSERT_EQ(::chmod(kMainIni, 0600), 0);
    ASSERT_TRUE(INIREAD());
    for (const auto& e : alert_lines(
             {"ATTENZIONE: " + (config / "planzoti/main.ini").string(),
              "passa per la cartella " + (config / "planzoti").string() +
                  ", che è un collegamento e non viene seguita",
              "non viene letto: deve essere un file dell'utente", "modificabile solo da lui"},
             rows, cols))
      script().expect(e);
    script().key(con::key::Enter);
    EXPECT_EQ(INIPDFMAKE(), "conv");
    EXPECT_EQ(INIPDFMAKE(), "conv");
  }
}

TEST(SharedMainIni, TwoWorkstationsKeepAndSeeEachOthersKeysInEitherOrder) {
  ASSERT_FALSE(kPeerServed);
  for (const bool a_first : {true, false}) {
    SCOPED_TRACE(a_first ? "A saves first" : "B saves first");
    platform::os::testing::TestFolder folder;
    folder.write(kMainIni,
                 "; studio\r\n[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n"
                 "\r\n[print]\r\noutdev=PDF\r\n[colors]\r\ncolbrowse=N/W\r\ncoldelete=R/N\r\n"
                 "[me]\r\ntipo=1\r\n");
    platform::os::testing::PeerProcess a(kPeerVariable), b(kPeerVariable);
    ASSERT_EQ(a.ask("start " + folder.path().string()), "ok");
    ASSERT_EQ(b.ask("start " + folder.path().string()), "ok");
    if (a_first) {
      ASSERT_EQ(a.ask("store pdf pdfmake conv"), "ok");
    }
    ASSERT_EQ(b.ask("store FatturaElettronica mycf RSSMRA80A01F205X"), "ok");
    ASSERT_EQ(b.ask("store xml versioneFPR FPR12"), "ok");
    if (!a_first) {
      ASSERT_EQ(a.ask("store pdf pdfmake conv"), "ok");
    }

    EXPECT_EQ(a.ask("get FatturaElettronica mycf"), "RSSMRA80A01F205X");
    EXPECT_EQ(a.ask("get xml versioneFPR"), "FPR12");
    EXPECT_EQ(b.ask("get pdf pdfmake"), "conv");
    std::ifstream in(folder / kMainIni, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const char* kept : {"; studio\r\n[screen]", "nCol=80\r\n\r\n[print]", "pdfmake=conv\r\n",
                             "mycf=RSSMRA80A01F205X\r\n", "versioneFPR=FPR12\r\n"})
      EXPECT_NE(text.find(kept), std::string::npos) << kept << " missing in:\n" << text;
  }
}

TEST(SharedMainIni, SavesAtTheSameMomentLoseNoKey) {
  platform::os::testing::TestFolder folder;
  folder.write(kMainIni,
               "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n[print]\r\n"
               "outdev=PDF\r\n[colors]\r\ncolbrowse=N/W\r\ncoldelete=R/N\r\n[me]\r\ntipo=1\r\n");
  platform::os::testing::PeerProcess a(kPeerVariable), b(kPeerVariable);
  ASSERT_EQ(a.ask("start " + folder.path().string()), "ok");
  ASSERT_EQ(b.ask("start " + folder.path().string()), "ok");
  a.send("burst a 40");
  b.send("burst b 40");
  EXPECT_EQ(a.receive(), "ok");
  EXPECT_EQ(b.receive(), "ok");
  const IniModel m = INILOAD((folder / kMainIni).string());
  EXPECT_EQ(INICOUNT(m, IniRef(std::string("burst"))), 80);
  for (int i = 0; i < 40; ++i)
    for (const char* prefix : {"a", "b"})
      EXPECT_TRUE(INIEXISTS(m, std::string("burst"), IniRef(prefix + std::to_string(i))))
          << prefix << i;
}

TEST(BackupFolder, OneEnvironmentVariableIsExpanded) {
  ::setenv("HOME", "/home/dentist", 1);
  ::unsetenv("PLANZOTI_NO_SUCH_VARIABLE");
  EXPECT_EQ(expand_one_variable("xx%USERPROFILE%\\bck\\"), "/home/dentist\\bck\\");
  EXPECT_EQ(expand_one_variable("%PLANZOTI_NO_SUCH_VARIABLE%rest "), "rest");
  EXPECT_EQ(expand_one_variable(" c:\\tmp\\ "), "c:\\tmp\\");
}

TEST(OutputDevice, SetAndRead) {
  EXPECT_EQ(SETDEV("LPT2"), "LPT2");
  EXPECT_EQ(SETDEV(), "LPT2");
}

// The issuer's tax code is asked again while it is the shipped example or
// fails the tax-code check; Esc then leaves the key missing.
TEST_F(MainIni, TheIssuerPromptsRefuseTheShippedExamples) {
  script()
      .keys({con::key::Enter, con::key::Enter})  // the alert, the example as shown
      .key(con::key::Enter)                      // refused
      .type("RSSMRA70A01F205Z")
      .key(con::key::Enter)
      .key(con::key::Enter)  // refused: wrong check letter
      .key(con::key::CtrlY)
      .type("RSSMRA70A01F205V")
      .keys({con::key::Enter, con::key::Enter});
  EXPECT_EQ(MYCF(), "RSSMRA70A01F205V");
  EXPECT_EQ(read_main_ini(), "[FatturaElettronica]\r\nmycf=RSSMRA70A01F205V\r\n");

  script().keys({con::key::Enter, con::key::Enter, con::key::Enter, con::key::Esc});
  EXPECT_EQ(MYIBAN(), "");
  EXPECT_EQ(read_main_ini(), "[FatturaElettronica]\r\nmycf=RSSMRA70A01F205V\r\n");
}

TEST(IssuerValues, PlaceholdersTaxCodesAndIbans) {
  struct Case {
    const char* key;
    const char* value;
    bool good;
  } cases[] = {
      {"mycf", "RSSMRA70A01F205V", true},
      {"mycf", "rssmra70a01f205v", true},
      {"mycf", "RSSMRA70A01F205Z", false},
      {"mycf", "aaaaaa##a##a###a", false},
      {"mycf", "", false},
      {"mypiva", "01234567897", true},
      {"mypiva", "01234567890", false},
      {"mypiva", "###########", false},
      {"mynome", "  ILMIONOME ", false},
      {"mynome", "Mario", true},
      {"myccitestatoa", "Ing. Ermide Palvo Velcastro", false},
      {"mybanca", "Banca Popolare di Tessavino", false},
      {"myiban", "IT00X0000000000000000000000", false},
      {"myiban", "IT60X0542811101000000123456", true},
      {"myiban", "it60 x054 2811 1010 0000 0123 456", true},
      {"myiban", "IT60X0542811101000000123457", false},
      {"myiban", "IT60X054281110100000012345", false},  // short for Italy
      {"myiban", "GB82WEST12345698765432", true},
      {"myiban", "DE89370400440532013000", true},
      {"myiban", "DE89370400440532013001", false},
      {"myiban", "", true},  // optional
      {"mycap", "20100", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(issuer_value_problem(c.key, c.value).empty(), c.good) << c.key << "=" << c.value;
}

}  // namespace

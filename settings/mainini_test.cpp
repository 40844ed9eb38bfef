#include "settings/mainini.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/console/keys.h"
#include "platform/console/testing.h"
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

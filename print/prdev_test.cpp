/*
 * Tests the print-job bracket from the device menu to the hand-over. The PrDev fixture moves into
 * a fresh working folder and puts recording lp, xdg-open and stubconv scripts first on PATH, with
 * the workstation identity R001. Each test scripts the menu keys, runs test_report between PRDEV
 * "ON" and "OFF", and compares the print file or the handed-over file with a golden report. The
 * same binary, started with PLANZOTI_PRINT_PEER, acts as a second workstation. FakePrinter reads
 * back from a pseudo-terminal what a parallel port receives.
 */
#include "print/prdev.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "lib/station/inoutlog.h"
#include "platform/console/keys.h"
#include "platform/console/testing.h"
#include "platform/core/cp437.h"
#include "platform/os/paths.h"
#include "platform/os/test_folder.h"
#include "platform/os/test_peer.h"
#include "print/codes.h"
#include "print/frame.h"
#include "print/job.h"
#include "print/test_util.h"
#include "settings/mainini.h"
#include "settings/screen.h"

namespace {

namespace con = platform::console;
namespace fs = std::filesystem;
using print::testing::alert_line;
using print::testing::alert_lines;
using print::testing::read_file;
using print::testing::run_tool;
using print::testing::ScopedEnv;

// The ESC byte that opens the PCL prefix the report passes as its own text.
const std::string kEsc = "\x1b";

// The print file of the device "OUT" as this workstation wrote it.
std::string out_text() {
  // When no listing exists, a text naming the expected file is compared instead of an empty
  // string, so a failure shows which file was missing.
  const auto file = print::testing::out_listing();
  return file ? read_file(*file) : std::string("(no ") + print::out_file() + ")";
}

// A working folder with stub lp, xdg-open and converter programs on PATH
// that record their arguments (one per line) and what they were given.
class PrDev : public con::ConsoleTest {
 protected:
  // previous_ is taken here, before the body changes folder, and the destructor returns to it. By
  // this point member initialisation has already made the log folder through made_log_, so the
  // scripts can write there.
  PrDev() : previous_(fs::current_path()) {
    fs::current_path(folder_.path());
    fs::create_directory(bin_);
    // The script writes each argument on its own line. The empty loop leaves the last argument,
    // the job file, in $last, whose bytes are copied to lp.input. The exit status comes from
    // LP_STATUS, 0 when unset.
    stub("lp",
         "printf '%s\\n' \"$@\" > \"$STUB_LOG/lp.args\"\n"
         "for last; do :; done\n"
         "cat \"$last\" > \"$STUB_LOG/lp.input\"\n"
         "exit ${LP_STATUS:-0}\n");
    // The arguments are appended, not overwritten, so the number of lines shows how many times a
    // document was shown.
    stub("xdg-open", "printf '%s\\n' \"$@\" >> \"$STUB_LOG/xdg-open.args\"\n");
    stub("stubconv",
         "printf '%s\\n' \"$@\" > \"$STUB_LOG/stubconv.args\"\n"
         "exit ${CONV_STATUS:-0}\n");
    // Cleared so the identity is read afresh from STAT_ID for each test.
    station::reset_for_tests();
    AINI().clear();
    // An empty [pdf] pdfmake makes the program render the PDF itself; only the configured-command
    // tests set one.
    INIPUT(AINI(), std::string("pdf"), std::string("pdfmake"), "");
    SETDEV("OUT");
  }
  ~PrDev() override {
    // A test that stopped at an ASSERT may leave a job open. It is closed unhanded before leaving
    // the folder.
    print::discard();
    station::reset_for_tests();
    fs::current_path(previous_);
  }

  void stub(const std::string& name, const std::string& body) {
    // Made executable (0755) so the PATH lookup can run it.
    folder_.write("bin/" + name, "#!/bin/sh\n" + body);
    ::chmod((bin_ / name).c_str(), 0755);
  }
  std::string log(const std::string& name) const { return read_file(folder_ / "log" / name); }
  bool logged(const std::string& name) const { return fs::exists(folder_ / "log" / name); }

  // A file handed to a viewer or a command from the last line of `args`:
  // outside the shared working folder, in a folder of this user's alone,
  // holding the bytes of `document` there.
  void expect_handed_over(const std::string& args, const fs::path& document) const {
    ASSERT_TRUE(args.ends_with("\n"));
    // The recorded arguments end in a newline, which is dropped here. The text after the last
    // remaining newline is then the last argument. With a single line, rfind gives npos, and npos
    // + 1 wraps to 0, taking the whole text.
    const std::string lines = args.substr(0, args.size() - 1);
    const fs::path handed = lines.substr(lines.rfind('\n') + 1);
    EXPECT_TRUE(handed.is_absolute()) << handed;
    EXPECT_NE(handed.parent_path(), fs::absolute(folder_.path())) << handed;
    // lstat, not stat: a symlink in the folder's place fails S_ISDIR instead of being followed.
    // Mode & 0077 == 0 means no group or other bit is set.
    struct stat st {};
    ASSERT_EQ(::lstat(handed.parent_path().c_str(), &st), 0) << handed;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0077, 0u) << handed;
    EXPECT_EQ(read_file(handed), read_file(document));
  }

  // The report every device is tried with: codes by name, a framed page,
  // a value from a table holding ESC.
  bool test_report(WinRecord* window = nullptr) {
    // A failed "ON" is still closed with "OFF", as a report would do, and the report counts as
    // failed.
    if (!PRDEV("ON", SETDEV(), window)) {
      PRDEV("OFF", std::nullopt, window);
      return false;
    }
    // SETPRINT returns the text that undoes the codes it sent, and that text is written back after
    // the page. The PCL text is printed as report text, so it survives on devices without codes.
    const std::string undo = SETPRINT("RESET,BEGINCOMPR", kEsc + "(10U" + kEsc + "(s0T");
    // CP437 box-drawing bytes that frame the page; the footer marks the bottom edge.
    const std::string box(20, '\xC4');
    print::PageFrame frame({"\xDA" + box + "\xBF  Pag. ##"}, {"\xC0" + box + "\xD9"}, 57);
    // Each value goes through printable, which blanks control bytes. So the ESC inside "Bianchi"
    // reaches the file as a space, while the high byte 0x85 stays.
    for (const char* value : {"Rossi", "Bianchi\x1b(s3B", "Citt\x85"})
      frame.line(AUTOSTUFF("\xB3" + std::string(20, ' ') + "\xB3", 2, print::printable(value), 20));
    frame.finish();
    SETPRINT(undo);
    return PRDEV("OFF", std::nullopt, window);
  }
  std::string golden() const {
    return read_file(fs::path(PLANZOTI_SOURCE_DIR) / "print/testdata/report.golden");
  }
  // The same report on a device without printer codes: only the PCL prefix
  // the report passes as its own text.
  std::string golden_without_codes() const {
    std::string plain = golden();
    // The golden file opens with the printer codes up to its first CRLF. Cutting there removes
    // them, and the PCL text is put back in front.
    plain = plain.substr(plain.find("\r\n"));
    plain.pop_back();  // the undoing DC2
    return kEsc + "(10U" + kEsc + "(s0T" + plain;
  }

  platform::os::testing::TestFolder folder_;
  fs::path previous_;
  fs::path bin_ = folder_ / "bin";
  // The scripts' folder comes first so they shadow any real lp or xdg-open.
  ScopedEnv path_{"PATH", bin_.string() + ":" + std::getenv("PATH")};
  ScopedEnv log_{"STUB_LOG", (folder_ / "log").string()};
  // Every workstation has an identity by the time it prints.
  ScopedEnv station_{"STAT_ID", "R001"};
  // An X display is set and Wayland unset, so the viewer step runs.
  // WithoutADisplayTheViewerStepNamesTheFile removes DISPLAY.
  ScopedEnv display_{"DISPLAY", ":99"};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
  // The default queue the W entry of the menu names.
  ScopedEnv printer_{"PRINTER", "ufficio"};
  bool made_log_ = fs::create_directory(folder_ / "log");
};

TEST_F(PrDev, TheDeviceMenuOpensOnTheCurrentDevice) {
  // With PDF preselected, Enter takes the P entry.
  SETDEV("PDF");
  script()
      // The file devices name the files as they stand on disk, this
      // workstation's own.
      .expect(con::ScreenExpect{.text = "┌─SELEZIONE STAMPANTE─────────────┐\n"
                                        "│                                 │\n"
                                        "│ 1► Stampa su LPT1               │\n"
                                        "│ 2► Stampa su LPT2               │\n"
                                        "│ 3► Stampa su LPT3               │\n"
                                        "│ 4► Stampa su LPT4               │\n"
                                        "│ W► Stampa su ufficio            │\n"
                                        "│ O► Stampa su File out-r001.prn  │\n"
                                        "│ F► Stampa su File outxxx.prn    │\n"
                                        "│ P► GENERA pdf-r001.pdf          │\n"
                                        "│ ?► Chiede Nome File             │\n"
                                        "│                                 │\n"
                                        "└─Selezionare─────────────────────┘",
                                .top = 5,
                                .left = 24,
                                .width = 35})
      .key(con::key::Enter);  // the highlighted prompt
  ASSERT_TRUE(PRDEV("ON", SETDEV()));
  EXPECT_EQ(LASTPRDEV(), "PDF.PRN");
  print::discard();
}

TEST_F(PrDev, EveryDeviceTheMenusCanSetIsPreselected) {
  // Every port points at /dev/null so the LPT devices can open.
  for (int port = 1; port <= 4; ++port)
    INIPUT(AINI(), std::string("print"), "lpt" + std::to_string(port), "/dev/null");
  // Blanks and case are ignored (" pdf " -> PDF.PRN). XYZ falls back to OUT. AUTO in an empty
  // folder gets the first free numbered name, OUT.PRN.
  const std::pair<std::string, std::string> cases[] = {
      {"OUT", "OUT.PRN"},   {"LPT1", "LPT1"},   {"LPT2", "LPT2"},   {"LPT3", "LPT3"},
      {"LPT4", "LPT4"},     {"WIN", "WIN.PRN"}, {"PDF", "PDF.PRN"}, {"AUTO", "OUT.PRN"},
      {" pdf ", "PDF.PRN"}, {"XYZ", "OUT.PRN"}};
  for (const auto& [device, resolved] : cases) {
    SCOPED_TRACE(device);
    SETDEV(device);
    script().key(con::key::Enter);
    ASSERT_TRUE(PRDEV("ON", SETDEV()));
    EXPECT_EQ(LASTPRDEV(), resolved);
    // Closed unhanded so the next case opens a fresh job.
    print::discard();
  }
  script().key(con::key::Enter);
  ASSERT_TRUE(PRDEV("ON"));  // no device given: "OUT"
  EXPECT_EQ(LASTPRDEV(), "OUT.PRN");
}

TEST_F(PrDev, EscInTheMenuOpensNothing) {
  script().key(con::key::Esc).expect(alert_line("STAMPANTE NON DISPONIBILE")).key(con::key::Enter);
  EXPECT_FALSE(test_report());
  EXPECT_EQ(LASTPRDEV(), "");
  // Nothing was handed on: no script ran, so the log folder stays empty.
  EXPECT_TRUE(fs::is_empty(folder_ / "log"));
}

TEST_F(PrDev, AJobThatDoesNotOpenClosesItsWindowAndSaysSo) {
  WinRecord window = WINOPEN(2, 2, 6, 40, {.title = "Elenco"});
  script()
      .key(con::key::Esc)
      .expect(alert_line("STAMPANTE NON DISPONIBILE"))
      .key(con::key::Enter)
      .expect(alert_line("INTERRUZIONE"))
      .key(con::key::Enter);
  EXPECT_FALSE(print::open_job(window));
  // The window's top row is blank again: the window was closed after the two alerts.
  expect_screen(con::ScreenExpect{.text = std::string(25, ' '), .top = 2, .left = 2, .width = 25});
}

TEST_F(PrDev, AJobThatOpensKeepsItsWindow) {
  WinRecord window = WINOPEN(2, 2, 6, 40, {.title = "Elenco"});
  script().key('O');
  ASSERT_TRUE(print::open_job(window));
  EXPECT_EQ(LASTPRDEV(), "OUT.PRN");
  // The title shows the file on disk, lower case with the identity, while LASTPRDEV keeps the
  // device's name.
  expect_screen(
      con::ScreenExpect{.text = "┌─Stampa su:out-r001.prn─", .top = 2, .left = 2, .width = 25});
  print::discard(&window);
}

TEST_F(PrDev, OutLeavesThePrintFileInTheWorkingFolder) {
  WinRecord window = WINOPEN(2, 2, 6, 40, {.title = "Elenco"});
  script().key('O');
  // The window shows the destination while the report runs: the file of
  // this workstation, under the device's name.
  ASSERT_TRUE(PRDEV("ON", SETDEV(), &window));
  EXPECT_EQ(LASTPRDEV(), "OUT.PRN");
  expect_screen(
      con::ScreenExpect{.text = "┌─Stampa su:out-r001.prn─", .top = 2, .left = 2, .width = 25});
  print::discard(&window);
  // A second job, this time with the whole report.
  script().key('O');
  ASSERT_TRUE(test_report());
  // The printer codes come from the OUT device's code file.
  EXPECT_EQ(PRDRIVER(), "OUT.MEM");
  EXPECT_EQ(print::stream_path().filename(), "out-r001.prn");
  EXPECT_EQ(out_text(), golden());
  EXPECT_FALSE(platform::os::find_existing(folder_ / "OUT.PRN"));
  // The listing is readable and writable by owner and group only (0660).
  EXPECT_EQ(fs::status(print::stream_path()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write);
  // cmp compares the bytes without going through read_file.
  EXPECT_EQ(run_tool({"cmp", print::stream_path().string(),
                      PLANZOTI_SOURCE_DIR "/print/testdata/report.golden"})
                .status,
            0);
  EXPECT_TRUE(fs::is_empty(folder_ / "log"));
}

// A job of many blocks reaches the file whole and in order, the last bytes
// included, once it is handed on.
TEST_F(PrDev, ALongJobKeepsEveryByteInOrder) {
  script().key('O');
  ASSERT_TRUE(PRDEV("ON", SETDEV()));
  std::string want;
  // Line i carries i % 97 dots, and a form feed follows every 55th line. For example, i = 54 gives
  // "riga 54" plus 54 dots, then "\f". Each line is preceded by CRLF, as print::line writes it.
  for (int i = 0; i < 3000; ++i) {
    const std::string l =
        "riga " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), '.');
    print::line(l);
    want += "\r\n" + l;
    if (i % 55 == 54) {
      print::eject();
      want += "\f";
    }
  }
  // More than 150000 bytes, so the file is written in many blocks.
  ASSERT_GT(want.size(), 150000u);
  ASSERT_TRUE(PRDEV("OFF"));
  EXPECT_EQ(out_text(), want);
}

// A second workstation on the same working folder: this binary again.
constexpr const char* kPeerVariable = "PLANZOTI_PRINT_PEER";

// The lines a workstation prints in one round of the shared-folder test.
std::string round_of(const std::string& who, int round) {
  // Some 4000 lines of about twenty bytes each, about 80 kB per round.
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += "\r\n" + who + " giro " + std::to_string(round) + " riga " + std::to_string(i);
  return text;
}

// "open <folder> <identity>" starts a job on "OUT" there, "write <round>"
// prints a round of lines, "close" ends the job; each answers "ok".
const bool kPeerServed = [] {
  // This runs during static initialisation, before any test. Without the variable it does nothing;
  // with it, this process answers requests through the handler below.
  if (std::getenv(kPeerVariable) == nullptr) return false;
  // Statics, so the handler keeps them across requests. The identity given with "open" is needed
  // again by "write".
  static con::HeadlessSession session;
  static std::string identity;
  return platform::os::testing::serve_peer_requests(kPeerVariable, [](const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "open") {
      std::string folder;
      in >> folder >> identity;
      // The peer works in the same shared folder as the test.
      if (::chdir(folder.c_str()) != 0) return std::string("refused");
      ::setenv("STAT_ID", identity.c_str(), 1);
      station::reset_for_tests();
      session.script().key('O');
      return std::string(PRDEV("ON", std::string("OUT")) ? "ok" : "refused");
    }
    if (verb == "write") {
      int round = 0;
      in >> round;
      print::text(round_of(identity, round));
      return std::string("ok");
    }
    if (verb == "close") return std::string(PRDEV("OFF") ? "ok" : "refused");
    return std::string("unknown");
  });
}();

TEST_F(PrDev, TwoWorkstationsPrintingToOutAtOnceKeepTheirOwnFiles) {
  platform::os::testing::PeerProcess peer(kPeerVariable);
  // The peer opens its job first, so both jobs are open at the same time.
  ASSERT_EQ(peer.ask("open " + folder_.path().string() + " R002"), "ok");
  script().key('O');
  ASSERT_TRUE(PRDEV("ON", SETDEV()));
  // Both jobs open at once, their lines written in turns, each round larger
  // than one write block so it reaches the file while the other prints.
  std::string mine, theirs;
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(peer.ask("write " + std::to_string(round)), "ok");
    theirs += round_of("R002", round);
    print::text(round_of("R001", round));
    mine += round_of("R001", round);
  }
  ASSERT_EQ(peer.ask("close"), "ok");
  ASSERT_TRUE(PRDEV("OFF"));
  // The peer's file is found by its own name, OUT-R002.PRN.
  const auto other = platform::os::find_existing(folder_ / print::station_file("OUT.PRN", "R002"));
  ASSERT_TRUE(other);
  EXPECT_EQ(read_file(*other), theirs);
  EXPECT_EQ(out_text(), mine);
}

TEST_F(PrDev, AutoTakesTheFirstFreeNumberedFile) {
  // out1.prn is written in lower case. It still counts as taken for OUT1.PRN, so the next free
  // name is OUT2.PRN.
  folder_.write("OUT.PRN", "old");
  folder_.write("out1.prn", "old");
  script().key('F');
  ASSERT_TRUE(test_report());
  EXPECT_EQ(LASTPRDEV(), "OUT2.PRN");
  EXPECT_EQ(read_file(folder_ / "out2.prn"), golden());
  EXPECT_EQ(read_file(folder_ / "OUT.PRN"), "old");
}

TEST_F(PrDev, AutoOverwritesTheLastNumberWhenAllExist) {
  folder_.write("OUT.PRN", "old");
  for (int i = 1; i <= 99; ++i) folder_.write("OUT" + std::to_string(i) + ".PRN", "old");
  // All hundred names exist, so the last one is reused.
  EXPECT_EQ(print::next_auto_name(), "OUT99.PRN");
  script().key('F');
  ASSERT_TRUE(test_report());
  EXPECT_EQ(LASTPRDEV(), "OUT99.PRN");
  EXPECT_EQ(read_file(*platform::os::find_existing(folder_ / "OUT99.PRN")), golden());
  EXPECT_EQ(read_file(folder_ / "OUT98.PRN"), "old");
}

TEST_F(PrDev, AsciWritesPlainTextAndNamesTheFile) {
  // The typed name "asci9" resolves to ASCI.TXT. The file is made as asci.txt and named in full in
  // an alert.
  script()
      .key('?')
      .type("asci9")
      .key(con::key::Enter)
      .expect(alert_line("Stampato su " + (fs::current_path() / "asci.txt").string()))
      .key(con::key::Enter);
  ASSERT_TRUE(test_report());
  EXPECT_EQ(read_file(folder_ / "asci.txt"), golden_without_codes());
}

TEST_F(PrDev, ATypedNameNeverReplacesTheProgramsOwnFiles) {
  for (const char* name : {"MAIN.INI", "SECRETS.INI", "FILE.CHK", "CCLI.DBF", "CCLI.DBT",
                           "CCLI1.NTX", "SETPRINT.MEM", "2.MEM", "DATI/FAT.DBF"}) {
    SCOPED_TRACE(name);
    // Written again before each name, so any truncation by a refused name would show.
    folder_.write("main.ini", "[print]\r\n");
    script()
        .key('?')
        .type(name)
        .key(con::key::Enter)
        .expect(alert_line("Il file " + std::string(name) +
                           " e' un file del programma: scegliere un altro nome"))
        .key(con::key::Enter)
        .expect(alert_line("STAMPANTE NON DISPONIBILE"))
        .key(con::key::Enter);
    EXPECT_FALSE(test_report());
    EXPECT_EQ(read_file(folder_ / "main.ini"), "[print]\r\n");
  }
}

TEST_F(PrDev, AnExistingFileIsReplacedOnlyAfterConfirmation) {
  folder_.write("REPORT.TXT", "keep");
  const auto ask = alert_lines({"Il file REPORT.TXT esiste gia'", "Sostituirlo?"}, 12);
  // The question waits with "Si" highlighted; Right moves to "No".
  script().key('?').type("report.txt").key(con::key::Enter);
  for (const auto& e : ask) script().expect(e);
  script()
      .key(con::key::Right)
      .key(con::key::Enter)  // "No"
      .expect(alert_line("STAMPANTE NON DISPONIBILE"))
      .key(con::key::Enter);
  EXPECT_FALSE(test_report());
  EXPECT_EQ(read_file(folder_ / "REPORT.TXT"), "keep");

  // Enter alone takes "Si".
  script().key('?').type("report.txt").key(con::key::Enter).key(con::key::Enter);  // "Si"
  ASSERT_TRUE(test_report());
  // Made anew, under the lower-case name of every file the program makes.
  EXPECT_EQ(read_file(folder_ / "report.txt"), golden());
  EXPECT_FALSE(fs::exists(folder_ / "REPORT.TXT"));
}

TEST_F(PrDev, AnEmptyOrCancelledNameOrANetworkPathOpensNothing) {
  // Three cases, each refused: a network path, an empty name, and Esc while typing.
  script()
      .key('?')
      .type("\\\\SERVER\\HP")
      .key(con::key::Enter)
      .expect(alert_line("STAMPANTE NON DISPONIBILE"))
      .key(con::key::Enter)
      .key('?')
      .key(con::key::Enter)
      .expect(alert_line("STAMPANTE NON DISPONIBILE"))
      .key(con::key::Enter)
      .key('?')
      .type("ab")
      .key(con::key::Esc)
      .expect(alert_line("STAMPANTE NON DISPONIBILE"))
      .key(con::key::Enter);
  EXPECT_FALSE(test_report());
  EXPECT_FALSE(test_report());
  EXPECT_FALSE(test_report());
  EXPECT_EQ(LASTPRDEV(), "");
}

TEST_F(PrDev, PdfIsRenderedByTheProgramAndShownOnce) {
  script().key('P');
  ASSERT_TRUE(test_report());
  EXPECT_EQ(LASTPRDEV(), "PDF.PRN");
  // The workstation's own files; the printer codes still those of "PDF".
  EXPECT_EQ(read_file(folder_ / "pdf-r001.prn"), golden());
  EXPECT_EQ(PRDRIVER(), "PDF.MEM");
  const fs::path pdf = folder_ / "pdf-r001.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  // The viewer gets the document from a folder nobody else can write.
  const std::string shown = log("xdg-open.args");
  // The viewer ran once: one line of arguments.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
  expect_handed_over(shown, pdf);
  // One page for the one form feed, with the text of the print file in the
  // condensed pitch the report chose (10 * 12 / 7 characters per inch).
  EXPECT_NE(run_tool({"pdfinfo", pdf.string()}).output.find("Pages:           1\n"),
            std::string::npos);
  const std::string file = golden();
  // The text of page one runs from the first CRLF, after the codes, up to the first form feed.
  const std::string text = file.substr(file.find("\r\n"), file.find('\f') - file.find("\r\n"));
  // Width of one character in points. 72 * 7 / 120 = 4.2 pt, that is 120 / 7, about 17.1
  // characters per inch, which is 10 * 12 / 7.
  EXPECT_EQ(print::testing::pdf_page_text(pdf.string(), 1, 72.0 * 7 / 120),
            print::testing::page_lines(platform::core::cp437_to_utf8(text)));

  // A failed job after it neither converts nor shows the old document again.
  script().key(con::key::Esc).expect(alert_line("STAMPANTE NON DISPONIBILE")).key(con::key::Enter);
  EXPECT_FALSE(test_report());
  // The viewer log is unchanged, so the failed job showed nothing.
  EXPECT_EQ(log("xdg-open.args"), shown);
}

TEST_F(PrDev, AFailedConversionNeverShowsAnOlderDocument) {
  // A folder in the document's place: it can be neither removed nor written.
  fs::create_directories(folder_ / "pdf-r001.pdf" / "x");
  script().key('P');
  for (const auto& e : alert_lines({"Errore:pdf-r001.pdf non generato",
                                    "pdf-r001.pdf: non è un file regolare ma una cartella"}))
    script().expect(e);
  script().key(con::key::Enter);
  ASSERT_TRUE(test_report());
  // No viewer ran after the failed conversion.
  EXPECT_FALSE(logged("xdg-open.args"));
}

TEST_F(PrDev, WithoutADisplayTheViewerStepNamesTheFile) {
  ScopedEnv display("DISPLAY", std::nullopt);
  script().key('P');
  for (const auto& e : alert_lines(
           {"Impossibile mostrare il file " + (fs::current_path() / "pdf-r001.pdf").string(),
            "nessun display disponibile"}))
    script().expect(e);
  script().key(con::key::Enter);
  ASSERT_TRUE(test_report());
  // The document is still made in the working folder.
  EXPECT_TRUE(fs::exists(folder_ / "pdf-r001.pdf"));
  EXPECT_FALSE(logged("xdg-open.args"));
}

TEST_F(PrDev, AConfiguredPdfCommandRunsAsAnArgumentListAndShowsNothing) {
  // The command line is split into words and run without a shell. So "a;touch" stays one argument
  // and no file "hacked" is made.
  INIPUT(AINI(), std::string("pdf"), std::string("pdfmake"), "stubconv -q a;touch hacked");
  script().key('P');
  ASSERT_TRUE(test_report());
  const std::string args = log("stubconv.args");
  EXPECT_TRUE(args.starts_with("-q\na;touch\nhacked\n")) << args;
  // Four lines: the three configured words and the handed-over print file.
  EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), 4) << args;
  expect_handed_over(args, folder_ / "pdf-r001.prn");
  EXPECT_FALSE(fs::exists(folder_ / "hacked"));
  EXPECT_FALSE(logged("xdg-open.args"));
}

TEST_F(PrDev, AFailingPdfCommandIsReported) {
  // The converter exits with 3, which appears in the alert.
  ScopedEnv status("CONV_STATUS", "3");
  INIPUT(AINI(), std::string("pdf"), std::string("pdfmake"), "stubconv");
  script().key('P');
  for (const auto& e :
       alert_lines({"Errore: [pdf] pdfmake non ha generato il PDF", "stubconv: exit status 3"}))
    script().expect(e);
  script().key(con::key::Enter);
  ASSERT_TRUE(test_report());
}

TEST_F(PrDev, WinSendsARawJobToTheDefaultQueue) {
  script().key('W').expect(alert_line("Stampa inviata a ufficio")).key(con::key::Enter);
  ASSERT_TRUE(test_report());
  // The job is sent raw, under this workstation's file name, with no -d, so it goes to the default
  // queue.
  EXPECT_EQ(log("lp.args"), "-o\nraw\nwin-r001.prn\n");
  // The WIN device has no printer codes, so the queue gets only the report text.
  EXPECT_EQ(log("lp.input"), golden_without_codes());
}

TEST_F(PrDev, ARefusedRawJobSaysSoAndKeepsTheFile) {
  ScopedEnv status("LP_STATUS", "1");
  script().key('W').expect(alert_line("Stampa fallita")).key(con::key::Enter);
  ASSERT_TRUE(test_report());
  // The file stays in the folder after lp refuses it.
  EXPECT_EQ(read_file(folder_ / "win-r001.prn"), golden_without_codes());
}

// A printer device stood in for by a terminal device (a pseudo-terminal
// in raw mode): what the program writes to `path()` is read back from the
// other side.
class FakePrinter {
 public:
  FakePrinter() {
    // A new pseudo-terminal pair. On any failure path_ stays empty, which the tests assert
    // against.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    path_ = ::ptsname(master_);
    // Held open: the other side reads on after the program closes it.
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    if (slave_ < 0 || ::tcgetattr(slave_, &raw) != 0) return;
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    reader_ = std::thread([this] {
      char buf[4096];
      for (;;) {
        pollfd p{master_, POLLIN, 0};
        // The 50 ms timeout lets the thread notice stop_ even when no bytes come.
        if (::poll(&p, 1, 50) <= 0) {
          if (stop_) return;
          continue;
        }
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return;
        std::lock_guard lock(mutex_);
        got_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  ~FakePrinter() {
    // The reader is stopped and joined before its descriptors are closed.
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  const std::string& path() const { return path_; }
  // What reached the device, waiting a moment for `size` bytes.
  std::string printed(std::size_t size) {
    // Waits up to 200 * 10 ms = 2 s, then returns whatever arrived.
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard lock(mutex_);
        if (got_.size() >= size) return got_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(mutex_);
    return got_;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string got_;
};

TEST_F(PrDev, AParallelPortWritesToItsDevicePathAndNeverCreatesIt) {
  FakePrinter printer;
  ASSERT_FALSE(printer.path().empty());
  // LPT1 points at the pseudo-terminal; key '1' chooses it.
  INIPUT(AINI(), std::string("print"), std::string("lpt1"), printer.path());
  script().key('1');
  ASSERT_TRUE(test_report());
  EXPECT_EQ(printer.printed(golden().size()), golden());
  // LPT1 uses the code file 1.MEM.
  EXPECT_EQ(PRDRIVER(), "1.MEM");

  // A path that is no device: nothing is created, written or followed.
  folder_.write("lp-file", "mine");
  fs::create_symlink("/dev/null", folder_ / "lp-link");
  // A missing path, a regular file and a symlink to a device are each refused.
  for (const char* name : {"missing", "lp-file", "lp-link"}) {
    SCOPED_TRACE(name);
    INIPUT(AINI(), std::string("print"), std::string("lpt2"), (folder_ / name).string());
    script().key('2').expect(alert_line("STAMPANTE NON DISPONIBILE")).key(con::key::Enter);
    EXPECT_FALSE(test_report());
  }
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
  EXPECT_EQ(read_file(folder_ / "lp-file"), "mine");
}

// Another workstation points the port elsewhere in main.ini: the next job
// goes there, without a restart.
TEST_F(PrDev, AParallelPortFollowsAnotherWorkstationsChangeOfItsDevice) {
  FakePrinter one, other;
  // Stored through the program, then rewritten directly as another workstation would.
  ASSERT_TRUE(store_main_ini_key("print", "lpt1", one.path()));
  script().key('1');
  ASSERT_TRUE(test_report());
  EXPECT_EQ(one.printed(golden().size()), golden());

  // The next job reads the new path from main.ini.
  folder_.write("main.ini", "[print]\r\nlpt1=" + other.path() + "\r\n");
  script().key('1');
  ASSERT_TRUE(test_report());
  EXPECT_EQ(other.printed(golden().size()), golden());
}

TEST_F(PrDev, ADeviceThatRefusesTheLinesIsReportedAsAFailure) {
  // Writes to /dev/full fail with ENOSPC. The report still returns true after the alert.
  INIPUT(AINI(), std::string("print"), std::string("lpt4"), "/dev/full");
  script().key('4');
  for (const auto& e : alert_lines({"Stampa fallita", "/dev/full: No space left on device"}))
    script().expect(e);
  script().key(con::key::Enter);
  ASSERT_TRUE(test_report());
}

TEST_F(PrDev, AParallelPortSetToAQueueSendsARawJobThere) {
  // A port value that is not a path is taken as a queue name.
  INIPUT(AINI(), std::string("print"), std::string("lpt3"), "magazzino");
  script().key('3').expect(alert_line("Stampa inviata a magazzino")).key(con::key::Enter);
  ASSERT_TRUE(test_report());
  // -d names the queue; the file carries the port's name and the identity.
  EXPECT_EQ(log("lp.args"), "-d\nmagazzino\n-o\nraw\nlpt3-r001.prn\n");
  // Unlike WIN, the port keeps its printer codes, so lp gets the whole golden report.
  EXPECT_EQ(log("lp.input"), golden());
}

TEST_F(PrDev, ADiscardedJobLeavesNothingBehind) {
  for (int key : {'O', 'P', 'W'}) {
    SCOPED_TRACE(static_cast<char>(key));
    script().key(key);
    ASSERT_TRUE(PRDEV("ON", SETDEV()));
    // Printer codes reach the print file before it is discarded.
    SETPRINT("RESET");
    print::discard();
    PRDEV("OFF");  // a second close hands nothing on either
  }
  // The names are upper case while the files are made lower case. find_existing must still find
  // none.
  for (const char* name : {"OUT-R001.PRN", "PDF-R001.PRN", "PDF-R001.PDF", "WIN-R001.PRN"})
    EXPECT_FALSE(platform::os::find_existing(folder_ / name)) << name;
  EXPECT_TRUE(fs::is_empty(folder_ / "log"));
}

TEST(PrintNames, ResolvedNamesAndStationFiles) {
  const std::pair<std::string, std::string> names[] = {{"OUT", "OUT.PRN"},
                                                       {"PDF", "PDF.PRN"},
                                                       {"PDFXYZ", "PDF.PRN"},
                                                       {"WIN", "WIN.PRN"},
                                                       {"ASCI", "ASCI.TXT"},
                                                       {"ASCIIFILE.DOC", "ASCI.TXT"},
                                                       {"LISTA", "LISTA.PRN"},
                                                       {"LISTA.TXT", "LISTA.TXT"},
                                                       {"\\\\SERVER\\HP", "\\\\SERVER\\HP"},
                                                       {"C:\\TMP\\X", "C:\\TMP\\X.PRN"}};
  // Per the cases: a plain name gains .PRN; PDF... and ASCI... prefixes collapse to one name; a
  // UNC path stays as it is; C:\TMP\X gains .PRN.
  for (const auto& [typed, resolved] : names) EXPECT_EQ(print::resolve_name(typed), resolved);
  // The identity goes before the extension, keeping the case of both parts.
  EXPECT_EQ(print::station_file("PDF.PRN", "R001"), "PDF-R001.PRN");
  EXPECT_EQ(print::station_file("pdf.pdf", "R001"), "pdf-R001.pdf");
  EXPECT_EQ(print::station_file("PDF.PRN", ""), "PDF.PRN");
  // A workstation without an identity keeps the plain name.
  EXPECT_EQ(print::station_file("OUT.PRN", ""), "OUT.PRN");
  EXPECT_EQ(print::station_file("OUT.PRN", "R7"), "OUT-R7.PRN");
}

TEST(Printable, TableValuesNeverCarryControlBytes) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string out = print::printable(all);
  // The length is kept: each byte maps to exactly one byte.
  ASSERT_EQ(out.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    // Bytes below 0x20 and 0x7F become spaces; every other byte, 0x80 to 0xFF included, is kept.
    const bool control = b < 0x20 || b == 0x7F;
    EXPECT_EQ(out[static_cast<std::size_t>(b)], control ? ' ' : static_cast<char>(b)) << b;
  }
}

// Lines of printable bytes (high ones too) with one control byte at each
// place: it is blanked wherever it stands in the stretch cleaned, and left
// outside it.
TEST(Printable, OneControlByteAnywhereInALineIsBlankedWithinTheStretch) {
  // It opens with the edge bytes kept as they are (0x20, 0x7E, 0x80, 0xFF); 46 bytes in all.
  const std::string line =
      "\x20\x7E\x80\xFF"
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdef";
  const char controls[] = {'\x00', '\x1F', '\x7F'};
  for (char c : controls) {
    for (std::size_t at = 0; at < line.size(); ++at) {
      std::string text = line;
      text[at] = c;
      std::string whole = text;
      print::make_printable(whole, 0, whole.size());
      std::string want = line;
      want[at] = ' ';
      EXPECT_EQ(whole, want) << int(c) << " at " << at;
      // From column 3 for 20 bytes: a byte outside stays as it was.
      std::string part = text;
      // The stretch covers indexes 3 to 22.
      print::make_printable(part, 3, 20);
      EXPECT_EQ(part, at >= 3 && at < 23 ? want : text) << int(c) << " at " << at;
    }
  }
}

}  // namespace

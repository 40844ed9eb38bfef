/*
 * Tests the printer-code routines through a job file. The Codes fixture moves into a fresh folder,
 * opens a job on job.prn and selects "OUT.PRN"; no OUT.MEM is ever created, so the general file or
 * the built-in table applies. written() closes the stream to read the bytes back and then reopens
 * it. make_codes() builds code files with an external script, so the parser is checked against a
 * separate encoder. Alerts are answered by scripting the console before the call that raises them.
 */
#include "print/codes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/console/keys.h"
#include "platform/console/testing.h"
#include "platform/os/test_folder.h"
#include "print/job.h"
#include "print/test_util.h"

namespace {

namespace con = platform::console;
using platform::core::Value;
using print::testing::alert_line;
using print::testing::read_file;
using print::testing::run_tool;

const std::string kEsc = "\x1b";

// Each test runs in its own working folder with a job open on "job.prn".
class Codes : public con::ConsoleTest {
 protected:
  // The working folder is changed before the stream is opened, so the relative "job.prn" and the
  // relative code-file names all resolve inside the test folder; the destructor undoes both steps
  // in reverse order.
  Codes() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.path());
    print::open_stream("job.prn", false);
    PRDRIVER("OUT.PRN");
  }
  ~Codes() override {
    print::close_stream();
    std::filesystem::current_path(previous_);
  }
  // The bytes written into the job so far.
  std::string written() {
    // Closing first means the file is read back only after the stream is closed. The stream is
    // then opened again so that the destructor's close_stream still has a stream to close.
    print::close_stream();
    std::string bytes = read_file(folder_ / "job.prn");
    print::open_stream("job.prn", false);
    return bytes;
  }
  // A printer-code file written by the independent fixture script.
  void make_codes(const std::string& name, const std::vector<std::string>& entries) {
    std::vector<std::string> argv = {PLANZOTI_PYTHON3,
                                     PLANZOTI_SOURCE_DIR "/print/testdata/make_codes.py",
                                     (folder_ / name).string()};
    argv.insert(argv.end(), entries.begin(), entries.end());
    // ASSERT_EQ in a void helper returns only from the helper, so the test carries on with
    // whatever file exists.
    ASSERT_EQ(run_tool(argv).status, 0);
  }

  platform::os::testing::TestFolder folder_;
  std::filesystem::path previous_;
};

TEST_F(Codes, BuiltInSetWithoutAnyCodeFile) {
  // With the built-in table, RESET brings its bytes plus an empty RESET_ESC. The second call
  // passes the undo list back in and gets BEGINCOMPR as its own undo.
  EXPECT_EQ(SETPRINT("RESET,BEGINCOMPR", "<extra>"), ",ENDCOMPR");
  EXPECT_EQ(SETPRINT(",ENDCOMPR"), ",BEGINCOMPR");
  EXPECT_EQ(FORMFEED(), "\f");
  EXPECT_TRUE(EJECT());
  // The bytes follow the calls in order: the reset, the start of compression, the extra text, the
  // end of compression from the second SETPRINT, then the form feed from EJECT. FORMFEED() itself
  // writes nothing.
  EXPECT_EQ(written(), kEsc + "@\x0f<extra>\x12\f");
}

TEST_F(Codes, EachCommandWritesItsCodesAndNamesItsUndoing) {
  struct Case {
    std::string command;
    std::string bytes;
    std::string undo;
  };
  // Commands without built-in bytes and without an undo give empty results. Names are matched
  // exactly, so lower case or a leading blank finds nothing.
  const Case cases[] = {
      {"FORMFEED", "\f", ""},
      {"BEGINDOUBL", kEsc + "W\x01", ",ENDDOUBL"},
      {"ENDDOUBL", kEsc + "W" + std::string(1, '\0'), ",BEGINDOUBL"},
      {"BEGINESPON", kEsc + "S" + std::string(1, '\0'), ",ENDESPON"},
      {"BEGINDEPON", kEsc + "S\x01", ",ENDDEPON"},
      {"ENDDEPON", kEsc + "T", ",BEGINDEPON"},
      {"BEGINQUALI", kEsc + "x\x01", ",ENDQUALI"},
      {"BEGINMICRO", kEsc + "3\x0f" + kEsc + "S\x01" + kEsc + "M\x0f", ",ENDMICRO"},
      {"ENDMICRO", kEsc + "2" + kEsc + "T" + kEsc + "P\x12", ",BEGINMICRO"},
      {"INTERLINE8", kEsc + "0", ",INTERLINE6"},
      {"INTERLINE6", kEsc + "2", ",INTERLINE8"},
      {"LANDSCAPE,PORTRAIT", "", ""},
      {"RESET_ESC", "", ""},
      {"reset", "", ""},  // names are exact
      {" RESET", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(GETPRINT(c.command), c.bytes);
    // SETPRINT also writes the same bytes into the job, but only its returned undo list is checked
    // here.
    EXPECT_EQ(SETPRINT(c.command), c.undo);
  }
}

TEST_F(Codes, DevicesWithoutCodesGetOnlyTheExtraText) {
  // Both devices map to "none", so the codes are skipped while the undo list still comes back.
  for (const char* device : {"WIN.PRN", "ASCI.TXT"}) {
    SCOPED_TRACE(device);
    PRDRIVER(device);
    EXPECT_EQ(SETPRINT("RESET,BEGINCOMPR", "<x>"), ",ENDCOMPR");
  }
  EXPECT_EQ(written(), "<x><x>");
}

TEST_F(Codes, AnEmptyCommandListStillWritesTheExtraText) {
  EXPECT_EQ(SETPRINT("", "<x>"), "");
  EXPECT_EQ(written(), "<x>");
}

TEST(PrDriver, FileNamedAfterTheResolvedDevice) {
  // ".PRN" keeps its leading dot because the extension search starts at the second character, and
  // "ETICH.A.PRN" loses everything from its first dot onward.
  const std::pair<std::string, std::string> cases[] = {
      {"LPT1", "1.MEM"},      {"LPT2", "2.MEM"},          {"lpt3", "3.MEM"},
      {"WIN.PRN", "none"},    {"ASCI.TXT", "none"},       {"PDF.PRN", "PDF.MEM"},
      {"OUT.PRN", "OUT.MEM"}, {"OUT12.PRN", "OUT12.MEM"}, {"ETICH.A.PRN", "ETICH.MEM"},
      {".PRN", ".PRN.MEM"}};
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(PRDRIVER(name), file);
    // Called with no argument, PRDRIVER returns the stored selection, which shows that the call
    // with a name stored it.
    EXPECT_EQ(PRDRIVER(), file);
  }
}

TEST_F(Codes, TheDeviceFileComesBeforeTheGeneralFileWhichComesBeforeTheBuiltInSet) {
  // The fixture's device file OUT.MEM is absent, so setprint.mem applies.
  make_codes("setprint.mem", {"C:RESET=027069", "C:BEGINCOMPR=027038107050083"});
  EXPECT_EQ(GETPRINT("RESET,BEGINCOMPR"), kEsc + "E" + kEsc + "&k2S");
  // Found whatever the case of its name; undefined variables are empty.
  make_codes("pdf.mem", {"C:reset=027040115049054072", "C:RESET_ESC=027038108054068"});
  PRDRIVER("PDF.PRN");
  // BEGINCOMPR is not in pdf.mem, so it comes out empty even though setprint.mem defines it: a
  // device file that is found replaces the general file instead of being merged with it.
  EXPECT_EQ(GETPRINT("RESET,BEGINCOMPR"), kEsc + "(s16H" + kEsc + "&l6D");
  // Read again at every call.
  make_codes("pdf.mem", {"C:RESET=027064"});
  EXPECT_EQ(GETPRINT("RESET"), kEsc + "@");
}

TEST_F(Codes, AnEmptyResetWritesNoResetCodesAtAll) {
  make_codes("setprint.mem", {"C:RESET=", "C:RESET_ESC=027038108054068"});
  // RESET_ESC is defined but not written, because collect() adds it only after a non-empty RESET.
  EXPECT_EQ(GETPRINT("RESET"), "");
}

TEST_F(Codes, DamagedFilesGiveWhatWasReadBeforeTheDamage) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    std::string expected;
  };
  const std::string reset_e = "C:RESET=027069";
  // Each file is asked for FORMFEED and then RESET, so the expected bytes show which entries were
  // read before the reading stopped.
  const Case cases[] = {
      {"numbers and logicals are read past", {"N:WIDTH=80", "L:COLOR=1", reset_e}, kEsc + "E"},
      {"an unknown type stops the reading", {"C:FORMFEED=012", "X:ODD", reset_e}, "\f"},
      {"a length past the end stops it", {"C:FORMFEED=012", "LONG:RESET"}, "\f"},
      {"a header cut short", {"C:FORMFEED=012", reset_e, "--truncate", "60"}, "\f"},
      {"a value cut short", {"C:FORMFEED=012", reset_e, "--truncate", "72"}, "\f"},
      {"an empty file", {"--truncate", "0"}, ""},
      {"a name that only begins like a variable", {"C:FORMFEEDXXX=012"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_codes("setprint.mem", c.entries);
    EXPECT_EQ(GETPRINT("FORMFEED,RESET"), c.expected);
  }
}

TEST_F(Codes, ACodeOfTheWrongLengthAlertsAndGivesNothing) {
  // RESET has five digits, so ASCII2CHR alerts and gives empty bytes for it, while BEGINCOMPR and
  // the extra text are still written.
  make_codes("setprint.mem", {"C:RESET=02706", "C:BEGINCOMPR=015"});
  script().expect(alert_line("Non e' in formato corretto per ascii2chr")).key(con::key::Enter);
  EXPECT_EQ(SETPRINT("RESET,BEGINCOMPR", "x"), ",ENDCOMPR");
  EXPECT_EQ(written(), "\x0fx");
}

TEST_F(Codes, CodeTextsAndBytes) {
  EXPECT_EQ(ASCII2CHR("027   064"), kEsc + "@");
  // The group "0x1" holds a non-digit and gives byte 0, while "065" gives "A".
  EXPECT_EQ(ASCII2CHR("0x1065"), std::string(1, '\0') + "A");
  EXPECT_EQ(ASCII2CHR("300"), ",");  // only a byte's worth is kept
  EXPECT_EQ(CHR2ASCII(kEsc + "@\xff"), "027064255");
  EXPECT_EQ(ASCII2CHR(CHR2ASCII("\x01\x7f\x80")), "\x01\x7f\x80");
  EXPECT_TRUE(ISASCIFORMAT(""));
  EXPECT_TRUE(ISASCIFORMAT("027255000"));
  EXPECT_FALSE(ISASCIFORMAT("256"));
  EXPECT_FALSE(ISASCIFORMAT("02a"));
  // Two alerts are scripted, one for ISASCIFORMAT and one for ASCII2CHR, each called with the
  // four-character text.
  script()
      .expect(alert_line("Non e' in formato corretto per ascii2chr"))
      .key(con::key::Enter)
      .expect(alert_line("Non e' in formato corretto per ascii2chr"))
      .key(con::key::Enter);
  EXPECT_FALSE(ISASCIFORMAT("0270"));
  EXPECT_EQ(ASCII2CHR("0270"), "");
}

TEST(AutoStuff, ValuesAtFixedColumns) {
  struct Case {
    const char* what;
    std::string line;
    int column;
    Value value;
    std::optional<int> width;
    std::string expected;
  };
  const std::string line20(20, '.');
  // In the first case, 5 is right-aligned in three columns from column 10 and overwrites
  // characters 10 to 12. In the last, column 1 of an empty line appends, and width 2 pads "x" to
  // "x ".
  const Case cases[] = {
      {"number right-aligned", line20, 10, Value(5), -3, ".........  5........"},
      {"text cut to width", line20, 1, Value("abcdef"), 3, "abc................."},
      {"text padded to width", line20, 2, Value("ab"), 4, ".ab  ..............."},
      {"trimmed and cut on the left", line20, 1, Value("  12345 "), -3, "345................."},
      {"width 0 writes nothing", line20, 5, Value("abc"), 0, line20},
      {"whole text", line20, 19, Value("xyz"), std::nullopt, "..................xyz"},
      {"column past the end appends", "ab", 10, Value("c"), std::nullopt, "abc"},
      {"column 1 of an empty line", "", 1, Value("x"), 2, "x "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AUTOSTUFF(c.line, c.column, c.value, c.width), c.expected);
  }
}

}  // namespace

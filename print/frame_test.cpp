/*
 * Tests page framing against a job file in a fresh folder: the header placeholders, the lines and
 * counts written by the header and footer routines, and the PageFrame loop compared with a stored
 * golden print file. written() closes the stream so that the bytes read back are complete, and the
 * session clock is fixed so that dates are predictable.
 */
#include "print/frame.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/console/testing.h"
#include "platform/os/test_folder.h"
#include "print/job.h"
#include "print/test_util.h"

namespace {

namespace con = platform::console;
using print::testing::read_file;

// The manual clock of the session says 15-01-2024.
class Frame : public con::ConsoleTest {
 protected:
  Frame() { print::open_stream(folder_ / "job.prn", false); }
  ~Frame() override { print::close_stream(); }
  std::string written() {
    print::close_stream();
    return read_file(folder_ / "job.prn");
  }
  platform::os::testing::TestFolder folder_;
};

TEST_F(Frame, PageLoopMatchesTheGoldenPrintFile) {
  // Three header lines and a page length of 6 leave three report lines per page. Seven lines
  // therefore fill two pages and start a third, which finish() closes, giving three form feeds.
  print::PageFrame frame({"Elenco pazienti   Pag. ##", "Stampato il @@-@@-@@  .", "-----"},
                         {"-----", "Legge 196/03"}, 6);
  for (int i = 1; i <= 7; ++i) frame.line("riga " + std::to_string(i));
  frame.finish(true);
  const std::string golden =
      read_file(std::filesystem::path(PLANZOTI_SOURCE_DIR) / "print/testdata/frame.golden");
  const std::string got = written();
  EXPECT_EQ(got, golden);
  EXPECT_EQ(std::count(got.begin(), got.end(), '\f'), 3);
  std::filesystem::copy_file(
      std::filesystem::path(PLANZOTI_SOURCE_DIR) / "print/testdata/frame.golden",
      folder_ / "golden.prn");
  // Repeats the comparison with the system cmp tool on a copy of the golden file, so the check is
  // made outside the test's own string handling.
  EXPECT_EQ(print::testing::run_tool(
                {"cmp", (folder_ / "job.prn").string(), (folder_ / "golden.prn").string()})
                .status,
            0);
}

TEST_F(Frame, HeaderPlaceholders) {
  struct Case {
    std::string line;
    int page;
    std::string expected;
  };
  // Only the first "##" and the first date placeholder are replaced, and a three-digit page number
  // widens the line.
  const Case cases[] = {
      {"Pag. ##", 7, "Pag.  7"},
      {"Pag. ##", 42, "Pag. 42"},
      {"Pag. ##", 100, "Pag. 100"},  // never "**"
      {"Pag. ## di ##", 3, "Pag.  3 di ##"},
      {"Data @@-@@-@@", 1, "Data 15-01-24"},
      {"Data @@-@@-@@@@|", 1, "Data 15-01-2024|"},
      {"Data @@-@@-@@  pagina ##", 1, "Data 15-01-24  pagina  1"},
      {"nessun segnaposto", 9, "nessun segnaposto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(print::header_line(c.line, c.page), c.expected);
  }
}

TEST_F(Frame, HeaderAndFooterRoutinesWriteTheirLinesAndCounts) {
  EXPECT_EQ(PRTHEADER({"a ##", "b"}, 2), 2);
  EXPECT_EQ(PRTSKIPPG({}), 0);
  EXPECT_EQ(PRTSKIPPG({"f"}, true), 0);
  // Each line written starts with CR LF before its text, so the output begins with a line break
  // and a form feed follows straight after the last line of a page.
  EXPECT_EQ(written(), "\r\na  2\r\nb\f\r\nf\r\n* STAMPA INTERROTTA *\f");
}

TEST_F(Frame, AReportWithoutLinesPrintsNoPage) {
  print::PageFrame frame({"h"}, {"f"}, 10);
  // A frame that never wrote a line still has count 0, so finish() adds no footer, no interruption
  // notice and no eject.
  frame.finish(true);
  EXPECT_EQ(written(), "");
}

TEST_F(Frame, AForcedBreakStartsTheNextPageWithItsHeader) {
  print::PageFrame frame({"P##"}, {}, 50);
  frame.line("gennaio");
  frame.break_page();
  frame.break_page();  // an empty page is never ejected
  frame.line("febbraio");
  frame.finish();
  // The page number advanced only once, because the second break found a count of 0.
  EXPECT_EQ(frame.page(), 2);
  EXPECT_EQ(written(), "\r\nP 1\r\ngennaio\f\r\nP 2\r\nfebbraio\f");
}

}  // namespace

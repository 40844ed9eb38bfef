/*
 * Tests the layout of print files on byte strings: printer codes, column positions, page breaks,
 * cuts at the right edge and sequences cut off at the end. The RenderPdf fixture writes each print
 * file into a test folder and runs render_pdf on it. It then checks the document with outside
 * tools and compares the text they extract, page by page, with the lines that were printed.
 */
#include "print/render.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/core/cp437.h"
#include "platform/os/test_folder.h"
#include "print/test_util.h"

namespace {

using print::layout_print_file;
using print::testing::page_lines;
using print::testing::read_file;
using print::testing::run_tool;
using print::testing::split_pages;

// Kept as a std::string so that it joins string literals with + in the cases below.
const std::string kEsc = "\x1b";

// One input, and what the last run of its only page must hold.
struct LayoutCase {
  const char* what;
  std::string bytes;
  double pitch;
  double line_height;
  bool bold;
  std::string text;  // of the last run
};

TEST(Layout, PrinterCodesSetPitchWeightAndSpacingOfTheTextAfterThem) {
  // Worked values: "condensed on" gives 10 * 12 / 7 ≈ 17.14 because the base pitch is 10, not 12.
  // "&l8D" gives 72 / 8 = 9 points a line. "W\x01" halves 10 to 5. In "micro print", ESC 3 with 15
  // gives 15 * 72 / 216 = 5 points, and ESC M with condensed gives 20. "*b3W" skips exactly the
  // three bytes ABC.
  const LayoutCase cases[] = {
      {"plain", "abc", 10, 12, false, "abc"},
      {"reset after changes", kEsc + "(s15H" + kEsc + "(s3B" + kEsc + "@x", 10, 12, false, "x"},
      {"PCL pitch 9", kEsc + "(s9Hx", 9, 12, false, "x"},
      {"PCL pitch 11", kEsc + "(s11Hx", 11, 12, false, "x"},
      {"PCL pitch 13", kEsc + "(s13Hx", 13, 12, false, "x"},
      {"PCL pitch 15 with typeface", kEsc + "(s15h0Tx", 15, 12, false, "x"},
      {"PCL stroke weight above 0", kEsc + "(s3Bx", 10, 12, true, "x"},
      {"PCL stroke weight 0", kEsc + "(s3B" + kEsc + "(s0Bx", 10, 12, false, "x"},
      {"PCL 8 lines per inch", kEsc + "&l8Dx", 10, 9, false, "x"},
      {"symbol set and typeface print nothing", kEsc + "(10U" + kEsc + "(s0Tx", 10, 12, false, "x"},
      {"condensed on", "\x0fx", 10 * 12.0 / 7.0, 12, false, "x"},
      {"condensed off", "\x0f\x12x", 10, 12, false, "x"},
      {"ESC/P bold on", kEsc + "Ex", 10, 12, true, "x"},
      {"ESC/P bold off", kEsc + "E" + kEsc + "Fx", 10, 12, false, "x"},
      {"8 lines per inch as ESC 0", kEsc + "0x", 10, 9, false, "x"},
      {"8 lines per inch as ESC NUL", kEsc + std::string(1, '\0') + "x", 10, 9, false, "x"},
      {"6 lines per inch as ESC 2", kEsc + "0" + kEsc + "2x", 10, 12, false, "x"},
      {"6 lines per inch as ESC STX", kEsc + "0" + kEsc + "\x02x", 10, 12, false, "x"},
      {"double width on and off", kEsc + "W\x01" + "x", 5, 12, false, "x"},
      {"superscript and quality take their argument",
       kEsc + std::string("S\0", 2) + kEsc + "x\x01" + "x", 10, 12, false, "x"},
      {"micro print", kEsc + "3\x0f" + kEsc + "S\x01" + kEsc + "M\x0f" + "x", 20, 5, false, "x"},
      {"raster data is skipped with its length", kEsc + "*b3WABCx", 10, 12, false, "x"},
      {"unknown one-letter command", kEsc + "jx", 10, 12, false, "x"},
      {"DEL and other control bytes print nothing",
       "a\x7f\x01"
       "b",
       10, 12, false, "ab"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pages = layout_print_file(c.bytes);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_FALSE(pages[0].runs.empty());
    const print::TextRun& run = pages[0].runs.back();
    // A tolerance, because condensed pitches such as 120 / 7 are not exact in floating point.
    EXPECT_NEAR(run.pitch, c.pitch, 0.01);
    EXPECT_NEAR(run.line_height, c.line_height, 0.01);
    EXPECT_EQ(run.bold, c.bold);
    EXPECT_EQ(run.text, c.text);
  }
}

// At 15 per inch a glyph is 4.8 points wide, so a tab stop is 38.4. Because "cd" changes pitch it
// opens a new run, and "z" opens another: 38.4 is not where the run of "x" ends (43.2).
TEST(Layout, ColumnsKeepTheirPlacesAcrossPitchChanges) {
  // Carriage return goes back to the margin; a glyph is as wide as its pitch.
  const auto pages = layout_print_file("ab\r" + kEsc + "(s15H" + "cd\r\n" + "\tx\bz");
  ASSERT_EQ(pages.size(), 1u);
  const auto& runs = pages[0].runs;
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, "ab");
  EXPECT_DOUBLE_EQ(runs[1].x, 0);
  EXPECT_EQ(runs[1].text, "cd");
  EXPECT_DOUBLE_EQ(runs[2].y, 12);
  EXPECT_NEAR(runs[2].x, 8 * 72.0 / 15, 1e-9);  // the tab stop
  EXPECT_EQ(runs[2].text, "x");
  EXPECT_NEAR(runs[3].x, runs[2].x, 1e-9);  // backspace strikes over it
  EXPECT_EQ(runs[3].text, "z");
}

// A form feed that closes a page with text leaves an empty current page, and no page is added at
// the end. A form feed straight after another still pushes a page with no runs.
TEST(Layout, FormFeedsAndTheBottomOfThePageStartNewPages) {
  EXPECT_EQ(layout_print_file("").size(), 1u);
  EXPECT_EQ(layout_print_file("a\f").size(), 1u);
  EXPECT_EQ(layout_print_file("a\fb").size(), 2u);
  EXPECT_EQ(layout_print_file("a\f\fb\f").size(), 3u);  // the blank sheet counts

  // 66 lines at 6 per inch fill a page; the 67th starts the next one.
  std::string lines;
  // After L65 the feed leaves y at 780, and 780 + 12 still fits in 792. After L66, y is 792 and
  // the page ends, so L67 starts at y 0.
  for (int i = 1; i <= 67; ++i) lines += "L" + std::to_string(i) + "\r\n";
  auto pages = layout_print_file(lines);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].runs.back().text, "L66");
  EXPECT_EQ(pages[1].runs.front().text, "L67");
  EXPECT_DOUBLE_EQ(pages[1].runs.front().y, 0);

  // At 8 lines per inch the page holds 88.
  pages = layout_print_file(kEsc + "0" + lines + lines);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].runs.front().text, "L22");
}

TEST(Layout, ALineIsCutAtThePagesRightEdgeWholeCharactersAtATime) {
  struct Case {
    const char* what;
    std::string codes;
    std::size_t fit;  // whole characters between the left margin and the edge
  };
  // There are 577.276 points between the margin and the edge: 577.276 / 7.2 gives 80, / 4.2 gives
  // 137 and / 14.4 gives 40 whole characters.
  const Case cases[] = {
      {"10 per inch", "", 80}, {"condensed", "\x0f", 137}, {"double width", kEsc + "W\x01", 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Longer than one drawing call of the document format may hold.
    const auto pages = layout_print_file(c.codes + std::string(70000, 'x') + "\r\nfine");
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].runs.size(), 2u);
    const print::TextRun& cut = pages[0].runs[0];
    EXPECT_EQ(cut.text, std::string(c.fit, 'x'));
    EXPECT_LE(print::kLeftMargin + cut.x + 72.0 / cut.pitch * static_cast<double>(c.fit),
              print::kA4Width);
    EXPECT_EQ(pages[0].runs[1].text, "fine");
  }
  // Text after the edge on the same line is cut too; a carriage return
  // starts again at the margin.
  const auto pages = layout_print_file(std::string(100, 'a') + "b\rc");
  ASSERT_EQ(pages[0].runs.size(), 2u);
  EXPECT_EQ(pages[0].runs[0].text, std::string(80, 'a'));
  EXPECT_EQ(pages[0].runs[1].text, "c");
}

TEST(Layout, SequencesCutOffAtTheEndOfTheFileAreSkippedSafely) {
  // Each tail ends the loop without a glyph. "*b9999W" skips only the bytes left. "*\x01" is not
  // PCL, so it is read as an ESC/P bit image that is missing its count. "D" finds no NUL and
  // returns past the end.
  for (const std::string& tail :
       {kEsc, kEsc + "(", kEsc + "(s", kEsc + "(s1", kEsc + "*b9999W", kEsc + "K\x05",
        kEsc + "*\x01\x10", kEsc + "3", kEsc + "D\x01\x02"}) {
    SCOPED_TRACE(tail);
    const auto pages = layout_print_file("ok" + tail);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].runs.size(), 1u);
    EXPECT_EQ(pages[0].runs[0].text, "ok");
  }
}

class RenderPdf : public ::testing::Test {
 protected:
  // Renders `prn` and checks the document with the outside tools: its page
  // count (any when negative), its structure, its embedded font, and text
  // extraction that reads the fonts' text maps without a complaint.
  void render(const std::string& prn, int pages) {
    folder_.write("job.prn", prn);
    std::string error;
    ASSERT_TRUE(print::render_pdf((folder_ / "job.prn").string(), pdf(), &error)) << error;
    const auto info = run_tool({"pdfinfo", pdf()});
    // A negative count matches any page count.
    const std::string count = pages < 0 ? "[0-9]+" : std::to_string(pages);
    EXPECT_THAT(info.output, ::testing::ContainsRegex("Pages: +" + count + "\n"));
    EXPECT_EQ(run_tool({"qpdf", "--check", pdf()}).status, 0);
    const auto fonts = run_tool({"pdffonts", pdf()});
    EXPECT_THAT(fonts.output, ::testing::ContainsRegex("DejaVuSansMono[^\n]* yes yes"));
    EXPECT_EQ(print::testing::tool_errors({"pdftotext", pdf(), "-"}), "");
    EXPECT_EQ(print::testing::tool_errors({"pdftoppm", "-r", "10", "-f", "1", "-l", "1", pdf(),
                                           (folder_ / "page").string()}),
              "");
  }
  std::vector<std::string> page_text(int n, double width) {
    return print::testing::pdf_page_text(pdf(), n, width);
  }
  std::string pdf() const { return (folder_ / "job.pdf").string(); }

  platform::os::testing::TestFolder folder_;
};

std::vector<std::string> utf8_lines(const std::string& cp437_page) {
  return page_lines(platform::core::cp437_to_utf8(cp437_page));
}

TEST_F(RenderPdf, TextOfEveryPageComesBackWithItsColumnsAndBoxCharacters) {
  const std::string page1 =
      "\r\n"
      "┌──────────┬────────┐  Pag. 1\r\n"
      "│ Cognome  │ Città  │\r\n"
      "├──────────┼────────┤\r\n"
      "│ Rossi    │ Forlì  │  12,50\r\n"
      "└──────────┴────────┘\r\n"
      "    rientro   di  quattro\r\n"_cp;
  const std::string page2 = "\r\nSeconda pagina   à è ì ò ù  ░▒▓█\r\n"_cp;
  // Reset, symbol set and typeface: the two PCL codes are skipped and print nothing.
  const std::string codes = kEsc + "@" + kEsc + "(10U" + kEsc + "(s0T";
  render(codes + page1 + "\f" + page2 + "\f", 2);
  // 7.2 points is one character at 10 per inch, the pitch these pages are printed in.
  EXPECT_EQ(page_text(1, 7.2), utf8_lines(page1));
  EXPECT_EQ(page_text(2, 7.2), utf8_lines(page2));
}

TEST_F(RenderPdf, CompressedAndBoldTextStaysOnItsGrid) {
  const std::string text =
      "\r\nCodice  Descrizione            Importo\r\n"
      "A1      Visita               1.000,00\r\n";
  render("\x0f" + kEsc + "E" + text, 1);
  // 72 * 7 / 120 = 4.2 points, one character at the condensed pitch of 120 / 7 per inch.
  EXPECT_EQ(page_text(1, 72.0 * 7 / 120), page_lines(text));
}

// Both fonts on one page: each one's descendant names the character
// collection of glyph-index codes, which readers know.
TEST_F(RenderPdf, RegularAndBoldFontsNameAKnownCharacterCollection) {
  // The PCL stroke weight sends "Grassetto" to the bold font, so both fonts are used on the page;
  // the expected text has the codes removed.
  const std::string text =
      "\r\nNormale  " + kEsc + "(s3B" + "Grassetto" + kEsc + "(s0B" + "  di nuovo\r\n";
  render(text, 1);
  EXPECT_EQ(page_text(1, 7.2), page_lines("\r\nNormale  Grassetto  di nuovo\r\n"));
  const std::string plain = (folder_ / "plain.pdf").string();
  // Written in QDF form, without object streams, so the font dictionaries can be found by plain
  // text search.
  ASSERT_EQ(run_tool({"qpdf", "--qdf", "--object-streams=disable", pdf(), plain}).status, 0);
  const std::string objects = print::testing::read_file(plain);
  EXPECT_THAT(objects, ::testing::Not(::testing::HasSubstr("/Ordering (Identity-H)")));
  std::size_t named = 0;
  for (std::size_t at = 0; (at = objects.find("/Ordering (Identity)", at)) != std::string::npos;
       ++at)
    ++named;
  // One name for each of the two fonts' descendants.
  EXPECT_EQ(named, 2u);
}

TEST_F(RenderPdf, ALongFileWithoutFormFeedsBreaksAfter66Lines) {
  std::string lines;
  // At 66 lines a page, 140 lines fill pages of 1–66 and 67–132, and the third page begins at 133.
  for (int i = 1; i <= 140; ++i) lines += "riga " + std::to_string(i) + "\r\n";
  render(lines, 3);
  const auto first = page_text(3, 7.2);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), "riga 133");
}

TEST_F(RenderPdf, AbsurdCodesAndRandomBytesStillMakeAValidDocument) {
  // Each code is clamped: pitch 0.001 rises to 1 and 1000000 falls to 100. ESC 3 with 1 gives a
  // third of a point a line, and 0.0001 in "&l…C" gives 0.00015; both rise to 1.
  std::string bytes = kEsc + "(s0.001H" + "tiny pitch\r\n" + kEsc + "(s1000000H" + "huge\r\n" +
                      kEsc + "3\x01" + "flat lines\r\n" + kEsc + "&l0.0001C" + "x\r\n";
  std::uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    // A fixed linear congruential sequence, wrapping in 32 bits, so the same bytes come out on
    // every run.
    seed = seed * 1103515245 + 12345;
    bytes.push_back(static_cast<char>(seed >> 16));
  }
  // The byte count of W is clamped to the bytes left, so the sequence skips to the end of the
  // file.
  bytes += kEsc + "(s99999999999999999999999W";
  render(bytes, -1);
  const auto pages = layout_print_file(bytes);
  // Runs the layout again on the same bytes to check the clamped pitches and line heights that the
  // document was drawn with.
  for (const auto& page : pages)
    for (const auto& run : page.runs) {
      EXPECT_GE(run.pitch, 1);
      EXPECT_LE(run.pitch, 100);
      EXPECT_GE(run.line_height, 1);
    }
}

TEST_F(RenderPdf, AnyLineLengthRendersCutAtTheRightEdge) {
  std::string words;
  while (words.size() < 70000) words += "parola ";
  render("\r\n" + std::string(70000, 'x') + "\r\n" + words + "\r\nfine\r\n", 1);
  // A word across the edge keeps the characters before it.
  EXPECT_EQ(page_text(1, 7.2),
            (std::vector<std::string>{std::string(80, 'x'), words.substr(0, 80), "fine"}));
}

// The print file fails to open before any document is made, so nothing is created under the PDF
// path.
TEST_F(RenderPdf, AMissingPrintFileGivesNoDocument) {
  std::string error;
  EXPECT_FALSE(print::render_pdf((folder_ / "none.prn").string(), pdf(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(pdf()));
}

}  // namespace

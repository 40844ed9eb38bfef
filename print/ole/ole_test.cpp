/*
 * Tests the colour and address helpers, the viewer hand-off and the ODT writer. The hand-off is
 * checked with a script on PATH that records its arguments. The writer's output is checked by
 * unzipping it and querying content.xml with xmllint XPath expressions.
 */
#include "print/ole/ole.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/console/keys.h"
#include "platform/console/testing.h"
#include "platform/core/cp437.h"
#include "platform/os/paths.h"
#include "platform/os/test_folder.h"
#include "print/ole/odt.h"
#include "print/test_util.h"

namespace {

namespace con = platform::console;
namespace fs = std::filesystem;
using print::testing::alert_lines;
using print::testing::read_file;
using print::testing::run_tool;
using print::testing::ScopedEnv;

TEST(Rgb, RedGreenBlueAsOneNumber) {
  // 255 * 65536 = 16711680.
  EXPECT_EQ(RGB({255, 0, 0}), 16711680);
  EXPECT_EQ(RGB({0, 0, 255}), 255);
  EXPECT_EQ(RGB({1, 2, 3}), 65536 + 2 * 256 + 3);
  const OoProperty p = OOPROPERTY("FilterName", "calc_pdf_Export");
  EXPECT_EQ(p.Name, "FilterName");
  EXPECT_EQ(p.Value, platform::core::Value("calc_pdf_Export"));
}

TEST(ConvertToUrl, AbsoluteEscapedFileAddresses) {
  const std::string cwd = fs::current_path().string();
  const std::string home = platform::os::home_folder().string();
  struct Case {
    std::string path;
    std::string url;
  };
  // These cases cover a relative name made absolute, backslashes turned into slashes, "." and ".."
  // collapsed with "#" and "?" escaped, a non-ASCII letter as two escaped UTF-8 bytes, and a drive
  // path mapped under the home folder.
  const Case cases[] = {
      {"pdf.pdf", "file://" + cwd + "/pdf.pdf"},
      {".\\xml\\a.xml", "file://" + cwd + "/xml/a.xml"},
      {"/tmp/a b/c.pdf", "file:///tmp/a%20b/c.pdf"},
      {"/tmp/./x/../y#1?.pdf", "file:///tmp/y%231%3F.pdf"},
      {"/tmp/perché.pdf"_cp, "file:///tmp/perch%C3%A9.pdf"},
      {"c:\\tmp\\doc 1.odt", "file://" + home + "/tmp/doc%201.odt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CONVERTTOURL(c.path), c.url);
  }
  EXPECT_EQ(print::ole::path_of_url("file:///tmp/a%20b/perch%C3%A9.pdf"), "/tmp/a b/perché.pdf"_cp);
  // A named host is dropped and the path after it is kept.
  EXPECT_EQ(print::ole::path_of_url("file://localhost/tmp/x"), "/tmp/x");
  EXPECT_EQ(print::ole::path_of_url("rel/x.xlsx"), "rel/x.xlsx");
}

class Viewer : public con::ConsoleTest {
 protected:
  Viewer() {
    fs::create_directory(folder_ / "bin");
    // The script appends each argument on its own line to xdg.args, so the exact address handed
    // over can be compared.
    folder_.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" +
                                      (folder_ / "xdg.args").string() + "\"\n");
    ::chmod((folder_ / "bin/xdg-open").c_str(), 0755);
  }
  platform::os::testing::TestFolder folder_;
  // The test's bin folder goes first on PATH so that run_and_wait finds this script before any
  // real xdg-open.
  ScopedEnv path_{"PATH", (folder_ / "bin").string() + ":" + std::getenv("PATH")};
  // DISPLAY is set and WAYLAND_DISPLAY is removed, so the result does not depend on the session
  // the tests run in.
  ScopedEnv display_{"DISPLAY", ":99"};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
};

TEST_F(Viewer, TheBrowserGetsTheFilesAddress) {
  EXPECT_TRUE(OPENWITHIEXPLORER("/tmp/a b.pdf"));
  EXPECT_EQ(read_file(folder_ / "xdg.args"), "file:///tmp/a%20b.pdf\n");
}

TEST_F(Viewer, WithoutADisplayAnAlertSaysWhy) {
  // With both variables unset, open_with_viewer returns before running the script, so xdg.args is
  // never created.
  ScopedEnv display("DISPLAY", std::nullopt);
  for (const auto& e :
       alert_lines({"Error. IExplorer non e' disponibile.", "nessun display disponibile"}))
    script().expect(e);
  // Enter dismisses the alert so that OPENWITHIEXPLORER can return.
  script().key(con::key::Enter);
  EXPECT_FALSE(OPENWITHIEXPLORER("/tmp/a.pdf"));
  EXPECT_FALSE(fs::exists(folder_ / "xdg.args"));
}

TEST_F(Viewer, AMissingXdgOpenIsReported) {
  // PATH points at a folder that does not exist, so xdg-open cannot be started and the reason
  // begins "xdg-open: ".
  ScopedEnv path("PATH", (folder_ / "empty").string());
  const auto error = print::ole::open_with_viewer("/tmp/a.pdf");
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("xdg-open"), std::string::npos);
}

TEST(Odt, ParagraphsInAMonospacedFontWithPageBreaks) {
  platform::os::testing::TestFolder folder;
  print::ole::OdtWriter odt;
  odt.paragraph("   Cod.  OPERAZIONE        prezzo euro");
  odt.paragraph(std::string("── Città & <ditta> "_cp) + "\x1b(s3B fine");
  odt.page_break();
  odt.paragraph("Seconda pagina");
  const std::string file = (folder.path() / "conto.odt").string();
  ASSERT_TRUE(odt.save(file));

  // The media type is the first entry, stored, and exact.
  const auto list = run_tool({"unzip", "-Z1", file});
  // unzip -Z1 lists one name per line; the first line must be mimetype.
  EXPECT_EQ(list.output.substr(0, list.output.find('\n')), "mimetype");
  EXPECT_EQ(run_tool({"unzip", "-p", file, "mimetype"}).output,
            "application/vnd.oasis.opendocument.text");
  const auto verbose = run_tool({"unzip", "-v", file, "mimetype"});
  EXPECT_NE(verbose.output.find("Stored"), std::string::npos) << verbose.output;

  ASSERT_EQ(
      run_tool({"sh", "-c", "cd '" + folder.path().string() + "' && unzip -q conto.odt"}).status,
      0);
  for (const char* part : {"content.xml", "META-INF/manifest.xml"})
    EXPECT_EQ(run_tool({"xmllint", "--noout", (folder.path() / part).string()}).status, 0) << part;
  const std::string content = (folder.path() / "content.xml").string();
  const auto xpath = [&](const std::string& expr) {
    std::string out = run_tool({"xmllint", "--xpath", expr, content}).output;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  const std::string ns =
      "/*[local-name()='document-content']/*[local-name()='body']/*[local-name()='text']/"
      "*[local-name()='p']";
  // There are three paragraphs; the one after the page break gets style P2 instead of P1.
  EXPECT_EQ(xpath("count(" + ns + ")"), "3");
  EXPECT_EQ(xpath("string(" + ns + "[3]/@*[local-name()='style-name'])"), "P2");
  EXPECT_EQ(xpath("string(" + ns + "[1]/@*[local-name()='style-name'])"), "P1");
  // Runs of blanks are kept as space elements (the first blank of a run
  // stays a blank unless it starts the paragraph): 3 at the start, then 1
  // and 7 after a blank each.
  EXPECT_EQ(xpath("count(" + ns + "[1]/*[local-name()='s'])"), "3");
  // The sum is 10 although the runs are 3, 1 and 7: the space element for a single blank carries
  // no c attribute.
  EXPECT_EQ(xpath("sum(" + ns + "[1]/*[local-name()='s']/@*[local-name()='c'])"), "10");
  // ESC became a blank, the second of a run.
  EXPECT_EQ(xpath("string(" + ns + "[2])"), "── Città & <ditta> (s3B fine");
  EXPECT_EQ(xpath("count(" + ns + "[2]/*[local-name()='s'])"), "1");
  // Fixed pitch marks the monospaced font used without sans_bold.
  EXPECT_NE(read_file(content).find("style:font-pitch=\"fixed\""), std::string::npos);
}

TEST(Odt, TablesKeepAmountsAsNumbersAndDropControlBytes) {
  using platform::core::Money;
  // sans_bold is shown by the bold weight and the swiss font family checked below.
  print::ole::OdtWriter odt({.sans_bold = true});
  // Colour 0x0000FF (255) gives span style C255 and fo:color "#0000ff"; the backspace is left out.
  odt.lines({std::string("Citt\x85\x08 & Co"), "riga 2"}, 0x0000FF);
  odt.table({{{"Voce"}, {"Importo"}},
             {{std::string("Ponte\x1b fisso")}, {"", Money::from_cents(123456)}},
             {{"Reso"}, {"", Money::from_cents(-5)}},
             {{"Solo testo"}}});
  const std::string content = odt.content();
  // A table row shorter than the widest is filled with empty cells.
  EXPECT_NE(content.find(R"(<table:table-column table:number-columns-repeated="2"/>)"),
            std::string::npos);
  for (
      const char* part :
      {R"(office:value-type="float" office:value="1234.56"><text:p text:style-name="P1">1234,56<)",
       R"(office:value="-0.05"><text:p text:style-name="P1">-0,05<)",
       R"(<text:p text:style-name="P1">Ponte fisso</text:p>)",
       R"(<text:span text:style-name="C255">Città &amp; Co<text:line-break/>riga 2<text:line-break/></text:span>)",
       R"(fo:color="#0000ff")", R"(fo:font-weight="bold")", R"(style:font-family-generic="swiss")"})
    EXPECT_NE(content.find(part), std::string::npos) << part << "\n" << content;
  // No control byte may reach content.xml anywhere, not only in the cells checked above.
  EXPECT_EQ(content.find('\x1b'), std::string::npos);
  EXPECT_EQ(content.find('\x08'), std::string::npos);
}

}  // namespace

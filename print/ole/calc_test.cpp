/*
 * Tests TOLE_Calc against books that a Python helper script writes and reads back with openpyxl.
 * It also checks how template parts over a bound are refused and how a PDF copy goes through an
 * external converter. The Calc fixture builds each book in a temporary folder through run_tool,
 * opens it with OLE_CALC, changes it and saves it. It then parses the helper's dump into a map
 * from "kind place" keys to typed text for the checks. The replaced global operator new can fail
 * its n-th call, so one test tries every allocation of the reader in turn; the nothrow forms and
 * every delete go straight to malloc and free.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>

#include <sys/stat.h>

#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/os/test_folder.h"
#include "print/ole/ole.h"
#include "print/test_util.h"

// Operator new of this test binary, which can be made to fail: at the n-th
// call from when g_fail_at is set to n (0: never).
namespace {
// A countdown of the throwing allocations: while it is positive, the call that brings it to zero
// throws, and a caller that finds it at zero knows the failure was reached.
long g_fail_at = 0;
void* allocate(std::size_t n) {
  // Example: with g_fail_at = 3, the first two calls take it to 2 and 1 and succeed, and the third
  // takes it to 0 and throws; later calls succeed because the counter stays at 0.
  if (g_fail_at > 0 && --g_fail_at == 0) throw std::bad_alloc();
  // malloc(0) may return null, so a zero size asks for one byte, and a null result then only means
  // memory ran out.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) {
  return allocate(n);
}
void* operator new[](std::size_t n) {
  return allocate(n);
}
// The nothrow forms take no part in the countdown, so they can only fail when malloc does, and
// then they return null.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return std::malloc(n == 0 ? 1 : n);
}
// Every delete form goes to free, because every new form above takes its memory from malloc.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

namespace fs = std::filesystem;
using platform::core::Date;
using platform::core::Value;
using print::testing::run_tool;

const std::string kOracle = PLANZOTI_SOURCE_DIR "/print/ole/testdata/xlsx_oracle.py";

class Calc : public ::testing::Test {
 protected:
  // Every book, script and output file of a test lives inside the fixture's temporary folder.
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  void make(const std::string& mode, const std::string& name) {
    // The mode picks which book the helper writes. An ASSERT in a void helper returns only from
    // the helper, so the test goes on after a failed make and fails at its own checks.
    ASSERT_EQ(run_tool({PLANZOTI_PYTHON3, kOracle, mode, path(name)}).status, 0);
  }
  // What openpyxl reads: "cell Dati!A1" -> "str\tData", "fill Dati!E1" ->
  // "FFFF00", "merged Dati" -> "G1:H1", "sheets" -> "Dati,Altro".
  std::map<std::string, std::string> dump(const std::string& name) {
    const auto r = run_tool({PLANZOTI_PYTHON3, kOracle, "dump", path(name)});
    EXPECT_EQ(r.status, 0) << "openpyxl could not read " << name;
    std::map<std::string, std::string> facts;
    std::size_t start = 0;
    // Each line holds kind, place and value, separated by tabs, and the value may hold a tab
    // itself. Example: "cell\tDati!A1\tstr\tData" gives the key "cell Dati!A1" and the value
    // "str\tData". A "sheets" line has a single field after its tab, which is kept whole.
    while (start < r.output.size()) {
      const std::size_t end = r.output.find('\n', start);
      const std::string line = r.output.substr(start, end - start);
      const std::size_t t1 = line.find('\t');
      const std::size_t t2 = line.find('\t', t1 + 1);
      if (line.starts_with("sheets"))
        facts["sheets"] = line.substr(t1 + 1);
      else
        facts[line.substr(0, t1) + " " + line.substr(t1 + 1, t2 - t1 - 1)] = line.substr(t2 + 1);
      // A last line without a newline ends the loop here after it is stored; a final newline ends
      // the loop through the while condition instead.
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return facts;
  }

  // A copy of the book `from` whose entry `part` holds `xml`; with `twice`,
  // the entry is written a second time under the same name.
  void with_part(const std::string& from, const std::string& to, const std::string& part,
                 const std::string& xml, bool twice = false) {
    // The XML reaches the script as a file path, and the script reads it in binary, so its bytes
    // go into the archive unchanged.
    folder_.write("part.xml", xml);
    // The copy deflates every entry (method 8) and swaps in the new data under the same entry
    // name. With twice, a second entry with the same name is appended, and "-W ignore" silences
    // the warning zipfile gives for that duplicate.
    ASSERT_EQ(run_tool({PLANZOTI_PYTHON3, "-W", "ignore", "-c",
                        "import sys, zipfile\n"
                        "src, dst, part, xml, twice = sys.argv[1:]\n"
                        "data = open(xml, 'rb').read()\n"
                        "with zipfile.ZipFile(src) as a, zipfile.ZipFile(dst, 'w', 8) as b:\n"
                        "  for i in a.infolist():\n"
                        "    b.writestr(i.filename, data if i.filename == part else a.read(i))\n"
                        "  if twice == '1': b.writestr(part, data)",
                        path(from), path(to), part, path("part.xml"), twice ? "1" : "0"})
                  .status,
              0);
  }

  platform::os::testing::TestFolder folder_;
};

// A template from the shared folder with an entry name as long as a ZIP
// allows and more than any buffer would hold: read at its own length.
TEST_F(Calc, ATemplateWithLongEntryNamesOpens) {
  make("make", "template.xlsx");
  // The lengths sit on both sides of 1024 and go well past it; each copy must still open with both
  // of its sheets.
  for (const int length : {1023, 1024, 5000}) {
    SCOPED_TRACE(length);
    const std::string name = "long" + std::to_string(length) + ".xlsx";
    fs::copy_file(path("template.xlsx"), path(name));
    // Append mode adds one entry, whose name is `length` letters x, to an otherwise unchanged copy
    // of the template.
    ASSERT_EQ(run_tool({PLANZOTI_PYTHON3, "-c",
                        "import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
                        "  z.writestr('x' * int(sys.argv[2]), 'y')",
                        path(name), std::to_string(length)})
                  .status,
              0);
    TOLE_Calc calc = OLE_CALC(path(name));
    ASSERT_TRUE(calc.lOk);
    EXPECT_EQ(calc.SheetsCount(), 2);
  }
}

// A template is a file of the shared folder: a link put under its name is
// not followed, so no book of the user's is read through it.
TEST_F(Calc, ALinkInPlaceOfATemplateIsNotOpened) {
  make("make", "template.xlsx");
  // The link points at a book that opens, so its refusal can only come from its being a link.
  fs::create_symlink(path("template.xlsx"), path("link.xlsx"));
  EXPECT_FALSE(OLE_CALC(path("link.xlsx")).lOk);
  EXPECT_TRUE(OLE_CALC(path("template.xlsx")).lOk);
}

TEST_F(Calc, ATemplateFilledAndSavedKeepsWhatWasNotWritten) {
  make("make", "template.xlsx");
  TOLE_Calc calc = OLE_CALC(path("template.xlsx"));
  ASSERT_TRUE(calc.lOk);
  EXPECT_EQ(calc.SheetsCount(), 2);
  EXPECT_EQ(calc.SheetName(2), "Altro");
  ASSERT_TRUE(calc.SelSheet(1));
  EXPECT_EQ(calc.GetCell("D2"), Value("vecchio"));
  EXPECT_EQ(calc.GetCellRC(2, 3, "N").as_double(), 7.5);
  // Asking for a number from a text cell gives 0, not a failure.
  EXPECT_EQ(calc.GetCellRC(1, 1, "N").as_double(), 0);  // text
  // A cell beyond the written area reads as empty text.
  EXPECT_EQ(calc.GetCellRC(9, 9), Value(""));

  calc.PutCellRC(2, 1, Date::from_ymd(2024, 3, 5));
  // The blanks at both ends are dropped on writing, as the B2 check below shows.
  calc.PutCellRC(2, 2, "  RSSMRA80A01H501U  ");
  calc.PutCellRC(3, 3, Value(12.5));
  calc.PutCellRC(3, 4, std::string("Città & <co>"_cp));
  // Zero is written as the integer 0, not as an empty cell.
  calc.PutCellRC(2, 4, Value(0));
  // A default Date writes nothing and leaves A4 out of the dump; the call hands back the value it
  // was given.
  EXPECT_EQ(calc.PutCellRC(4, 1, Date()), Value(Date()));  // writes nothing
  EXPECT_TRUE(calc.PutCell("B3", "rosso", RgbColour{255, 0, 0}));
  EXPECT_TRUE(calc.PutCell("A6", "giallo come E1", RgbColour{255, 255, 0}));
  EXPECT_EQ(calc.GetCell("D3"), Value(std::string("Città & <co>"_cp)));
  // This save goes through CONVERTTOURL with a file name holding a blank; later tests pass plain
  // paths.
  ASSERT_TRUE(calc.SaveAsUrl(CONVERTTOURL(path("risultato 1.xlsx"))));

  auto facts = dump("risultato 1.xlsx");
  EXPECT_EQ(facts["sheets"], "Dati,Altro");
  // Row 1, column E and the other sheet as the template had them.
  EXPECT_EQ(facts["cell Dati!A1"], "str\tData");
  EXPECT_EQ(facts["cell Dati!E1"], "str\tFisso");
  EXPECT_EQ(facts["fill Dati!E1"], "FFFF00");
  for (int r = 2; r <= 5; ++r)
    EXPECT_EQ(facts["cell Dati!E" + std::to_string(r)], "str\tfisso " + std::to_string(r));
  EXPECT_EQ(facts["merged Dati"], "G1:H1");
  EXPECT_EQ(facts["cell Altro!A1"], "str\tsecondo foglio");
  // What was written.
  EXPECT_EQ(facts["cell Dati!A2"], "datetime\t2024-03-05");
  EXPECT_EQ(facts["cell Dati!B2"], "str\tRSSMRA80A01H501U");
  EXPECT_EQ(facts["cell Dati!C3"], "float\t12.5");
  EXPECT_EQ(facts["cell Dati!D3"], "str\tCittà & <co>");
  EXPECT_EQ(facts["cell Dati!D2"], "int\t0");
  EXPECT_EQ(facts.count("cell Dati!A4"), 0u);
  EXPECT_EQ(facts["fill Dati!B3"], "FF0000");
  EXPECT_EQ(facts["fill Dati!A6"], "FFFF00");
  // unzip -tq tests every entry's checksum, so the archive is sound as a ZIP, not only readable by
  // openpyxl.
  EXPECT_EQ(run_tool({"unzip", "-tq", path("risultato 1.xlsx")}).status, 0);
}

TEST_F(Calc, RowsAndColumnsAreInsertedAndRemovedAtTheGivenIndex) {
  make("make", "template.xlsx");
  TOLE_Calc calc = OLE_CALC(path("template.xlsx"));
  ASSERT_TRUE(calc.lOk);
  // Indexes here count from zero: (1, 2) puts two rows before row 2, so "fisso 2" moves from E2 to
  // E4.
  EXPECT_TRUE(calc.InserRowAtR(1, 2));  // two rows before the second
  EXPECT_EQ(calc.GetCell("E4"), Value("fisso 2"));
  // A column before A moves every cell one to the right, so "Data" goes from A1 to B1.
  EXPECT_TRUE(calc.InserColAtR(0, 1));   // a column before the first
  // Zero-based row 4 is row 5, where "fisso 3" sits after the two inserted rows. After the
  // removal, fisso 4 and 5 move up to E5 and E6, and E7 stays empty.
  EXPECT_TRUE(calc.RemoveRowAtR(4, 1));  // the row that held "fisso 3"
  // Removing zero-based column 3 (D) brings the columns right of it back where the template had
  // them, so "Fisso" is again in E1.
  EXPECT_TRUE(calc.RemoveColAtR(3, 1));  // the column "Importo" is now the fourth
  ASSERT_TRUE(calc.SaveAsUrl(path("righe.xlsx")));
  auto facts = dump("righe.xlsx");
  EXPECT_EQ(facts["cell Dati!B1"], "str\tData");
  EXPECT_EQ(facts["cell Dati!D1"], "str\tNote");
  EXPECT_EQ(facts["cell Dati!E1"], "str\tFisso");
  EXPECT_EQ(facts["cell Dati!D4"], "str\tvecchio");
  EXPECT_EQ(facts["cell Dati!E4"], "str\tfisso 2");
  EXPECT_EQ(facts["cell Dati!E5"], "str\tfisso 4");
  EXPECT_EQ(facts["cell Dati!E6"], "str\tfisso 5");
  EXPECT_EQ(facts.count("cell Dati!E7"), 0u);
  // The merge moved to H1:I1 with the inserted column and back to G1:H1 with the removed one.
  EXPECT_EQ(facts["merged Dati"], "G1:H1");  // one column in, one out
  EXPECT_EQ(facts["fill Dati!E1"], "FFFF00");
}

TEST_F(Calc, ANewBookHasOneSheet) {
  TOLE_Calc calc = OLE_CALC();
  ASSERT_TRUE(calc.lOk);
  EXPECT_EQ(calc.SheetsCount(), 1);
  calc.PutCellRC(1, 1, "Nome");
  // Column 28 is AB: A to Z cover 1 to 26, then AA is 27 and AB is 28.
  calc.PutCellRC(2, 28, Value(3));
  calc.PutCellRC(2, 1, true);
  ASSERT_TRUE(calc.SaveAsUrl(path("nuovo.xlsx")));
  auto facts = dump("nuovo.xlsx");
  EXPECT_EQ(facts["sheets"], "Foglio1");
  EXPECT_EQ(facts["cell Foglio1!A1"], "str\tNome");
  EXPECT_EQ(facts["cell Foglio1!AB2"], "int\t3");
  EXPECT_EQ(facts["cell Foglio1!A2"], "bool\tTrue");
  // Closing an open book answers true and leaves lOk false afterwards.
  EXPECT_TRUE(calc.CloseTable());
  EXPECT_FALSE(calc.lOk);
}

TEST_F(Calc, ControlBytesBecomeBlanksAndACellKeepsWhatSpreadsheetsHold) {
  TOLE_Calc calc = OLE_CALC();
  ASSERT_TRUE(calc.lOk);
  // The length 18 is given because the literal holds a \x00. Each control byte becomes a blank,
  // and the blanks at both ends are then dropped, which leaves "Rossi [1m Mario".
  calc.PutCellRC(1, 1, std::string("\x01Rossi\x1b[1m\x00Mario\x7f\x0c", 18));
  // The text is cut to 32767 characters, the most a spreadsheet cell holds.
  calc.PutCellRC(2, 1, std::string(40000, 'x'));
  ASSERT_TRUE(calc.SaveAsUrl(path("controlli.xlsx")));
  auto facts = dump("controlli.xlsx");
  EXPECT_EQ(facts["cell Foglio1!A1"], "str\tRossi [1m Mario");
  EXPECT_EQ(facts["cell Foglio1!A2"], "str\t" + std::string(32767, 'x'));
}

TEST_F(Calc, SharedAndRichStringsAreRead) {
  make("shared", "condivise.xlsx");
  TOLE_Calc calc = OLE_CALC(path("condivise.xlsx"));
  ASSERT_TRUE(calc.lOk);
  EXPECT_EQ(calc.SheetName(1), "Elenco");
  // Reading keeps the trailing blanks of a shared string, unlike writing.
  EXPECT_EQ(calc.GetCell("A1"), Value("Rossi  "));
  EXPECT_EQ(calc.GetCell("B1"), Value(std::string("Città & co"_cp)));
  // With "N" the text "42" reads as the number 42; without it, the same cell reads as text.
  EXPECT_EQ(calc.GetCell("C1", "N").as_double(), 42);
  EXPECT_EQ(calc.GetCell("C1"), Value("42"));
  EXPECT_EQ(calc.GetCell("D1"), Value(""));  // an index past the table
  EXPECT_TRUE(calc.SelSheetByName("Elenco"));
  EXPECT_FALSE(calc.SelSheetByName("Altro"));
}

// Parts any member of the practice could write: a depth a book may have is
// read whole (without recursion, whatever the depth), and what passes a
// bound of the reader is refused with the bound named.
TEST_F(Calc, ATemplatePartPastABoundIsRefusedNamingIt) {
  // The first string item is closed and a second one left open; nested() closes it, so its runs
  // "Ros" and "si  " join into "Rossi  ", the text A1 is checked for.
  const std::string sst = R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="urn:x">)"
                          R"(<si><t>Citt&#224; &amp; co</t></si><si>)";
  const auto nested = [&](int depth) {
    std::string runs;
    for (int i = 0; i < depth; ++i) runs += "<r>";
    runs += "<t>Ros</t>";
    for (int i = 0; i < depth; ++i) runs += "</r>";
    return sst + runs + "<r><t>si  </t></r></si></sst>";
  };
  // A single t element carries 5000 empty attributes, well over the bound of 100.
  std::string attributes = R"(<?xml version="1.0"?><sst xmlns="urn:x"><si><t)";
  for (int i = 0; i < 5000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
  attributes += ">x</t></si></sst>";
  struct Case {
    const char* name;
    std::string xml;
    bool twice;
    std::string refusal;  // empty: the book opens
  };
  // 90 levels stay under the bound of 100 and open; 70000 levels, the attributes and the
  // duplicated entry are each refused with their own message.
  const Case cases[] = {
      {"a rich string nested 90 deep", nested(90), false, ""},
      {"nested 70000 deep", nested(70000), false, "il modello annida oltre 100 livelli XML"},
      {"5000 attributes", attributes, false, "un elemento del modello ha oltre 100 attributi"},
      {"the entry twice", nested(1), true, "il modello nomina più volte una sua voce"_cp.str()},
  };
  make("shared", "condivise.xlsx");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rebuilds parte.xlsx from the same source, replacing only the strings part.
    with_part("condivise.xlsx", "parte.xlsx", "xl/strings.xml", c.xml, c.twice);
    TOLE_Calc calc = OLE_CALC(path("parte.xlsx"));
    // The error must equal the expected refusal exactly, and must be empty when the book opens.
    EXPECT_EQ(calc.Error(), c.refusal);
    EXPECT_EQ(calc.lOk, c.refusal.empty());
    if (calc.lOk) {
      EXPECT_EQ(calc.GetCell("A1"), Value("Rossi  "));
    }
  }
}

// Wherever an allocation fails while a template is read, the reading ends
// with a message and gives back what it took; the next one opens.
TEST_F(Calc, AFailedAllocationWhileReadingIsARefusalWithAMessage) {
  make("make", "template.xlsx");
  const std::string book = path("template.xlsx");
  int refused = 0;
  // Tries n = 1, 2, and so on. When New finishes without reaching the n-th allocation, every
  // allocation point has been failed once, and the loop ends on an open that succeeds.
  for (long n = 1;; ++n) {
    // The object is made before the countdown starts, so only the allocations inside New are
    // counted.
    TOLE_Calc calc;
    g_fail_at = n;
    calc.New(book);
    const bool failed = g_fail_at == 0;
    // The counter is reset before any check runs, so the test framework's own allocations cannot
    // fail.
    g_fail_at = 0;
    if (!failed) {
      EXPECT_TRUE(calc.lOk) << calc.Error();
      break;
    }
    EXPECT_FALSE(calc.lOk) << "allocation " << n;
    // Only the out-of-memory message is counted, but every failed read must still leave lOk false.
    if (calc.Error() == "memoria insufficiente per leggere il modello") ++refused;
  }
  EXPECT_GT(refused, 100);
}

TEST_F(Calc, ABookThatDidNotOpenAnswersFalseEverywhere) {
  // rotto starts with a ZIP entry signature followed by nothing valid, vuoto is empty, and manca
  // is never created.
  folder_.write("rotto.xlsx", "PK\x03\x04 not really a book");
  folder_.write("vuoto.xlsx", "");
  for (const char* name : {"manca.xlsx", "rotto.xlsx", "vuoto.xlsx"}) {
    SCOPED_TRACE(name);
    TOLE_Calc calc = OLE_CALC(path(name));
    EXPECT_FALSE(calc.lOk);
    EXPECT_EQ(calc.SheetsCount(), 0);
    EXPECT_FALSE(calc.SelSheet(1));
    EXPECT_EQ(calc.SheetName(1), "");
    EXPECT_FALSE(calc.PutCell("A1", "x"));
    EXPECT_EQ(calc.GetCellRC(1, 1, "N"), Value(0));
    EXPECT_FALSE(calc.InserRowAtR(0, 1));
    EXPECT_FALSE(calc.SaveAsUrl(path("salvato.xlsx")));
    EXPECT_FALSE(calc.SaveToPDF(path("salvato.pdf")));
    EXPECT_FALSE(calc.CloseTable());
  }
  // A failed save leaves no file behind.
  EXPECT_FALSE(fs::exists(folder_ / "salvato.xlsx"));
}

TEST_F(Calc, BadCellNamesAndIndexesChangeNothing) {
  TOLE_Calc calc = OLE_CALC();
  ASSERT_TRUE(calc.lOk);
  // Refused names: empty, digit first, row 0, no row, letters after the row, and signs only.
  for (const char* name : {"", "1A", "A0", "A", "A1B", "$$"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(calc.PutCell(name, "x"));
  }
  EXPECT_FALSE(calc.InserRowAtR(-1, 1));
  // A count of zero is refused as well.
  EXPECT_FALSE(calc.RemoveColAtR(0, 0));
  // Row 0 is out of range, so the saved book holds its one sheet and no cells.
  calc.PutCellRC(0, 1, "x");
  ASSERT_TRUE(calc.SaveAsUrl(path("vuoto.xlsx")));
  EXPECT_EQ(dump("vuoto.xlsx")["sheets"], "Foglio1");
}

}  // namespace

namespace {

TEST_F(Calc, APdfCopyNeedsTheSuitesConverter) {
  TOLE_Calc calc = OLE_CALC();
  ASSERT_TRUE(calc.lOk);
  calc.PutCellRC(1, 1, "x");
  {
    // PATH names a folder that does not exist, so no converter can be found.
    print::testing::ScopedEnv no_suite("PATH", (folder_ / "nowhere").string());
    EXPECT_FALSE(calc.SaveToPDF(CONVERTTOURL(path("copia.pdf"))));
  }
  // A stand-in converter that writes <outdir>/<name>.pdf from its input,
  // recording its arguments.
  fs::create_directory(folder_ / "bin");
  // The script writes its arguments one per line to soffice.args, takes its last argument as the
  // input, and copies it to $5/<name>.pdf. The fifth argument is the folder that follows --outdir
  // in the check below.
  folder_.write("bin/soffice",
                "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + path("soffice.args") +
                    "\"\nfor last; do :; done\n"
                    "name=$(basename \"$last\" .xlsx)\ncp \"$last\" \"$5/$name.pdf\"\n");
  ::chmod((folder_ / "bin/soffice").c_str(), 0755);
  // The script folder comes first in PATH, so it is found before any installed converter.
  print::testing::ScopedEnv with_stub("PATH",
                                      (folder_ / "bin").string() + ":" + std::getenv("PATH"));
  ASSERT_TRUE(calc.SaveToPDF(CONVERTTOURL(path("copia.pdf"))));
  EXPECT_TRUE(fs::exists(folder_ / "copia.pdf"));
  const std::string args = print::testing::read_file(folder_ / "soffice.args");
  // The first five arguments must ask for a headless conversion to pdf into the folder of the
  // requested PDF.
  EXPECT_TRUE(args.starts_with("--headless\n--convert-to\npdf\n--outdir\n" +
                               folder_.path().string() + "\n"))
      << args;
}

}  // namespace

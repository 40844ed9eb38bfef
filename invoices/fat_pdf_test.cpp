/*
 * Tests the invoice PDF from end to end. Each case adds rows to the practice tables, makes a CFAT
 * record current and scripts the console keys that answer FAT_PDF's questions, then checks the
 * saved file with pdftotext, pdfinfo, pdffonts and qpdf. words_of turns pdftotext's bounding-box
 * output into words placed from the bottom edge, so positions can be compared with the drawing
 * coordinates. The fixture puts a stub xdg-open first on PATH that logs its arguments, and sets
 * STAT_ID to R001 so the file is FATTURA-R001.PDF. Keys must be scripted before FAT_PDF runs, in
 * the order its questions come.
 */
#include "invoices/fat_pdf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "lib/db/db.h"
#include "lib/errorhdl/handler.h"
#include "lib/station/inoutlog.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "print/test_util.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;
using print::testing::run_tool;
using print::testing::ScopedEnv;

// The A4 height in points, as pdfinfo reports it in the first test; pdftotext measures y from the
// top, so words_of subtracts from this.
constexpr double kPageHeight = 841.89;

// A numeric field value of width w with d decimals; the defaults give a six-digit integer, as used
// for CRIF and RIF.
Value n(double v, int w = 6, int d = 0) {
  return Number{v, w, d};
}

// A word of the document as pdftotext places it; y from the bottom edge.
struct Word {
  // x and right are the left and right edges, y is the bottom of the word's box and height is the
  // box height, which grows with the font size.
  double x = 0, y = 0, height = 0, right = 0;
  std::string text;
  // Counts from 1, because the first page tag is passed before any word is taken.
  int page = 0;
};

// Walks the bbox output one element at a time rather than with one regex over it, so each word
// gets the page whose tag came last before it.
std::vector<Word> words_of(const std::string& pdf) {
  const auto out = run_tool({"pdftotext", "-bbox", pdf, "-"});
  std::vector<Word> words;
  int page = 0;
  const std::regex word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::size_t pos = 0;
  for (;;) {
    // Whichever tag comes first decides: a page tag before the next word raises the page number,
    // and the search moves one character past it so the same tag is not found again.
    const std::size_t next_page = out.output.find("<page ", pos);
    const std::size_t next_word = out.output.find("<word ", pos);
    if (next_word == std::string::npos) break;
    if (next_page != std::string::npos && next_page < next_word) {
      ++page;
      pos = next_page + 1;
      continue;
    }
    const std::size_t end = out.output.find("</word>", next_word);
    std::smatch m;
    // 7 is the length of "</word>", so the slice holds exactly one element, which regex_match must
    // match whole.
    const std::string one = out.output.substr(next_word, end + 7 - next_word);
    // A word whose element does not match exactly is skipped instead of ending the parse.
    if (std::regex_match(one, m, word))
      words.push_back({std::stod(m[1]), kPageHeight - std::stod(m[4]),
                       std::stod(m[4]) - std::stod(m[2]), std::stod(m[3]), m[5], page});
    // The next search starts at this word's closing tag, so the same word is not read twice.
    pos = end;
  }
  return words;
}

// The first word `text` (after `after` words of that text), or nothing.
const Word* find(const std::vector<Word>& words, const std::string& text, int after = 0) {
  // after is counted down only on matching words, thanks to the short-circuit, so after = 1 gives
  // the second occurrence.
  for (const Word& w : words)
    if (w.text == text && after-- == 0) return &w;
  return nullptr;
}

int count(const std::vector<Word>& words, const std::string& text) {
  int c = 0;
  // Only exact whole-word matches count, so "TOTALE" inside a longer word is not counted.
  for (const Word& w : words) c += w.text == text;
  return c;
}

std::string plain_text(const std::string& pdf) {
  // -layout keeps each printed line together with its words in order, so tests can search for
  // phrases and whole rows.
  return run_tool({"pdftotext", "-layout", pdf, "-"}).output;
}

// The fixture fills in the sender lines M1, M2, M5, M6 and M7, leaving M3 and M4 empty. It also
// adds tariff A01, patient 1 and quote 5 with a billing identity and tax code. The environment
// members are built before SetUp runs.
class InvoicePdf : public dmtest::PracticeTables {
 protected:
  void SetUp() override {
    PracticeTables::SetUp();
    fs::create_directory(bin_);
    // The stub appends each argument on its own line to $STUB_LOG, so the log exists only if
    // FAT_PDF started the viewer.
    const fs::path stub = bin_ / "xdg-open";
    ASSERT_TRUE(
        platform::os::write_file(stub, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$STUB_LOG\"\n").ok());
    fs::permissions(stub, fs::perms::owner_all);
    // Station state is reset before and after each test, so no test sees what another left behind.
    station::reset_for_tests();
    add("CSETUP", {{"M1", Value("Studio Dentistico Bianchi")},
                   {"M2", Value("Via Po 2")},
                   {"M5", Value("01234567890")},
                   {"M6", Value("BNCLRA70A01H501X")},
                   {"M7", Value("Tel 06 1234")}});
    add("CTAR", {{"COD", Value("A01")}, {"DESCR", Value("Otturazione")}});
    patient_ = add("CCLI", {{"CRIF", n(1)}, {"COGNOME", Value("ROSSI")}, {"NOME", Value("MARIO")}});
    add("CINT", {{"CRIF", n(1)},
                 {"RIF", n(5)},
                 {"COGNOME", Value("ROSSI")},
                 {"NOME", Value("MARIO")},
                 {"INDIRIZZO", Value("VIA ROMA 1")},
                 {"CAP", Value("00100")},
                 {"CITTA", Value("ROMA")},
                 {"SP", Value("RM")},
                 {"CF", Value("RSSMRA85T10H501O")}});
    // FAT_PDF draws for the current patient, so the CCLI record must be positioned before any test
    // runs.
    ASSERT_TRUE(table("CCLI").go_to(patient_).ok());
  }
  void TearDown() override { station::reset_for_tests(); }

  // The defaults describe an "S" invoice numbered 12, dated 15-03-2020, for 100,00 on quote 5. It
  // has zero IVA, RA, discount and stamp, a subject carrying the @01 mark, and a blank 730 flag
  // and series. Tests override single fields with designated initialisers.
  struct InvoiceFields {
    long frif = 1;
    const char* tipo = "S";
    long numero = 12;
    const char* date = "15-03-2020";
    double importo = 100;
    double iva = 0, ra = 0, sconto = 0, bollo = 0;
    std::string subject = "@01Cure odontoiatriche";
    const char* no730 = "";
    long rif = 5;
    const char* series = "";
  };
  // Adds the row with the field widths shown (NUMERO 4 digits, IMPORTO 11.2, IVA 5.2) and returns
  // its record number without making it current.
  std::uint32_t invoice(const InvoiceFields& f) {
    return add("CFAT", {{"FRIF", n(f.frif)},
                        {"RIF", n(f.rif)},
                        {"TIPO", Value(f.tipo)},
                        {"NUMERO", n(f.numero, 4)},
                        {"DEMISS", Value(Date::from_text(f.date))},
                        {"IMPORTO", n(f.importo, 11, 2)},
                        {"SCONTO", n(f.sconto, 11, 2)},
                        {"IVA", n(f.iva, 5, 2)},
                        {"RA", n(f.ra, 5, 2)},
                        {"BOLLO", n(f.bollo, 7, 2)},
                        {"OGGETTO", Value(f.subject)},
                        {"FLG_NO730", Value(f.no730)},
                        {"VERSIONEPA", Value(f.series)}});
  }
  // go_to positions the record and select makes CFAT the current area; FAT_PDF needs both.
  void current(std::uint32_t recno) {
    ASSERT_TRUE(table("CFAT").go_to(recno).ok());
    ASSERT_TRUE(db::workspace().select("CFAT"));
  }
  // An item of quote 5 for tariff A01 in slot idx; state is stored in STATO and price in PREZZO.
  void item(long idx, const char* state, double price, long numero = 0) {
    add("CDAT", {{"RIF", n(5)},
                 {"IDX", n(idx, 3)},
                 {"COD_TAR", Value("A01")},
                 {"STATO", Value(state)},
                 {"PREZZO", n(price, 11, 2)},
                 {"NUMERO", n(numero, 2)}});
  }
  // Answers: the layout (1 to 3; 0 for Esc), the wording when items are
  // asked, the 730 question (1 to 3, 0 for Esc, -1 when not asked).
  bool make(int layout, int no730_answer = 1, bool tariff = true) {
    // choose(k) presses Right k - 1 times and then Enter, so choose(3) sends Right, Right, Enter;
    // k = 0 sends Esc alone.
    const auto choose = [&](int k) {
      if (k == 0) {
        script().key(key::Esc);
        return;
      }
      for (int i = 1; i < k; ++i) script().key(key::Right);
      script().key(key::Enter);
    };
    choose(layout);
    // Only the item layouts 2 and 3 ask for the wording, so layout 1 scripts nothing for it.
    if (layout >= 2) choose(tariff ? 1 : 2);
    // A negative answer scripts no key; tests pass it when FLG_NO730 already holds "S" or "N", or
    // after Esc at the layout.
    if (no730_answer >= 0) choose(no730_answer);
    return FAT_PDF();
  }
  // Both files are named from the R001 station identity and sit in the test's own folder.
  std::string document() const { return (folder_.path() / "FATTURA-R001.PDF").string(); }
  std::string debug_document() const {
    return (folder_.path() / "FATTURA-R001-DEBUG.PDF").string();
  }

  fs::path bin_ = folder_.path() / "bin";
  // bin_ goes first, so the stub is found before any installed viewer.
  ScopedEnv path_{"PATH", bin_.string() + ":" + std::getenv("PATH")};
  ScopedEnv log_{"STUB_LOG", (folder_.path() / "viewer.log").string()};
  ScopedEnv station_{"STAT_ID", "R001"};
  ScopedEnv display_{"DISPLAY", ":99"};
  // The viewer's private folder in this test's own, never one that tests
  // running beside it share.
  ScopedEnv temp_{"TEMP", folder_.path().string()};
  std::uint32_t patient_ = 0;
};

TEST_F(InvoicePdf, SubjectOnlyInvoiceIsAnA4DocumentWithCompressedStreamsShownInTheViewer) {
  current(invoice({}));
  ASSERT_TRUE(make(1));
  ASSERT_TRUE(fs::exists(document()));
  // qpdf exits with 0 only when the file's structure raises neither errors nor warnings.
  EXPECT_EQ(run_tool({"qpdf", "--check", document()}).status, 0);
  const std::string info = run_tool({"pdfinfo", document()}).output;
  EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+1\n)"))) << info;
  const std::string fonts = run_tool({"pdffonts", document()}).output;
  EXPECT_NE(fonts.find("Helvetica"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("WinAnsi"), std::string::npos) << fonts;
  // Every stream compressed: the uncompressed rewrite shows each stream's
  // original filter as a comment-free dictionary entry.
  const std::string raw = print::testing::read_file(document());
  std::size_t streams = 0, pos = 0;
  while ((pos = raw.find("\nstream", pos)) != std::string::npos) ++streams, ++pos;
  std::size_t flate = 0;
  pos = 0;
  while ((pos = raw.find("/FlateDecode", pos)) != std::string::npos) ++flate, ++pos;
  EXPECT_GT(streams, 0u);
  // Equal counts tie every stream to a /FlateDecode filter, not merely one of them.
  EXPECT_EQ(flate, streams);
  // The viewer gets the document from a folder of this user's alone, never
  // the shared folder's name, which anyone of the group could replace.
  const std::string shown = print::testing::read_file(folder_.path() / "viewer.log");
  ASSERT_TRUE(shown.ends_with("\n"));
  // A single argument is expected; a second line would leave a newline inside handed and fail the
  // filename check.
  const fs::path handed = shown.substr(0, shown.size() - 1);
  EXPECT_TRUE(handed.is_absolute()) << handed;
  EXPECT_EQ(handed.filename(), "FATTURA-R001.PDF");
  struct stat held {};
  // lstat looks at the folder entry itself, so a symbolic link in its place would show up as a
  // link rather than be followed.
  ASSERT_EQ(::lstat(handed.parent_path().c_str(), &held), 0);
  EXPECT_EQ(held.st_uid, ::geteuid());
  // 0077 masks the group and other permission bits, and all of them must be clear.
  EXPECT_EQ(held.st_mode & 0077, 0u);
  EXPECT_EQ(print::testing::read_file(handed), raw);
  // The saved document is readable and writable by owner and group only, with no execute bits.
  EXPECT_EQ((fs::status(document()).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write);

  const auto words = words_of(document());
  const Word* title = find(words, "FATTURA");
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(title->x, 30, 1);
  EXPECT_NEAR(title->y, 575, 3);
  // The number reads as NUMERO/year: 12 and the year of the 15-03-2020 emission date.
  EXPECT_NE(find(words, "12/2020"), nullptr);
  EXPECT_NE(plain_text(document()).find("del 15-03-2020"), std::string::npos);
  EXPECT_NE(plain_text(document()).find("OGGETTO: Cure odontoiatriche"), std::string::npos);
  // Only the amount due, no other total lines.
  EXPECT_NE(find(words, "AVERE:"), nullptr);
  EXPECT_EQ(find(words, "RIMANENZA"), nullptr);
  EXPECT_EQ(count(words, "TOTALE"), 1);
  EXPECT_EQ(find(words, "POS"), nullptr);
  // Sender, recipient, tax code.
  EXPECT_NEAR(find(words, "Studio")->y, 784, 3);
  EXPECT_NEAR(find(words, "P.Iva:01234567890")->y, 744, 3);
  EXPECT_NEAR(find(words, "ROSSI")->y, 680, 3);
  EXPECT_NEAR(find(words, "VIA")->y, 670, 3);
  EXPECT_NEAR(find(words, "00100")->y, 656, 3);
  EXPECT_NEAR(find(words, "C.F.:RSSMRA85T10H501O")->y, 550, 3);

  // The copy with the measuring grid.
  ASSERT_TRUE(fs::exists(debug_document()));
  EXPECT_EQ(run_tool({"qpdf", "--check", debug_document()}).status, 0);
  const auto grid = words_of(debug_document());
  // The grid labels every 25 points, so 800 and 575 (23 × 25) are both labels.
  EXPECT_NE(find(grid, "800"), nullptr);
  EXPECT_NE(find(grid, "575"), nullptr);
}

// Two invoices of a year with one number in two series: each title gives
// the number as its XML file does (00001/FPR/20 and 00001/20).
TEST_F(InvoicePdf, TheTitleCarriesTheSeriesAsTheXmlFileNumbers) {
  struct Case {
    const char* series;
    const char* title;
  } cases[] = {{"FPR12", "FATTURA N. 1/FPR/2020"}, {"     ", "FATTURA N. 1/2020"}};
  long frif = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.series);
    // Each case needs its own FRIF but keeps number 1, so only the series tells the two apart.
    const std::uint32_t recno = invoice({.frif = ++frif, .numero = 1});
    platform::dbf::WorkArea& a = table("CFAT");
    ASSERT_TRUE(a.go_to(recno).ok());
    ASSERT_TRUE(a.lock_record(recno).ok());
    ASSERT_TRUE(a.put("VERSIONEPA", Value(c.series)).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
    current(recno);
    ASSERT_TRUE(make(1));
    const std::string text = plain_text(document());
    // The newline after the title means it must end there, so a longer number with the same start
    // cannot pass.
    EXPECT_NE(text.find(std::string(c.title) + "\n"), std::string::npos) << text;
  }
}

TEST_F(InvoicePdf, FooterLinesDependOnVat) {
  struct Case {
    double iva;
    double privacy_y;
    bool exemption;
  };
  // With zero VAT the exemption line appears at y 38 and the privacy line drops to 28. With 22%
  // the exemption line is gone, the privacy line rises to 35, and a line of the form "IVA.:22%
  // su:" appears.
  for (const Case& c : {Case{0, 28, true}, Case{22, 35, false}}) {
    current(invoice({.iva = c.iva}));
    ASSERT_TRUE(make(1));
    const auto words = words_of(document());
    const Word* privacy = find(words, "Documento");
    ASSERT_NE(privacy, nullptr);
    EXPECT_NEAR(privacy->x, 28, 1);
    EXPECT_NEAR(privacy->y, c.privacy_y, 2.5);
    const Word* exemption = find(words, "Esente");
    EXPECT_EQ(exemption != nullptr, c.exemption);
    if (exemption) {
      EXPECT_NEAR(exemption->y, 38, 2.5);
    }
    const std::string text = plain_text(document());
    EXPECT_EQ(text.find("IVA.:22% su:") != std::string::npos, c.iva != 0) << text;
  }
}

TEST_F(InvoicePdf, TheRed730BoxStandsLowOrAtTheTopRight) {
  struct Case {
    const char* name;
    const char* no730;
    int layout;
    std::size_t subject_length;
    double x, y;
    const char* first_words;
  };
  item(1, "F", 50);
  // Each row gives the stored flag, the layout, the subject length and the box's top left corner.
  // A short subject on layout 1 puts the box low at (50, 200), while items or a long subject put
  // it top right at (275, 800). A blank flag answered 1 gives no box.
  const Case cases[] = {
      {"short subject", "N", 1, 20, 50, 200, "Fattura NON TRASMESSA"},
      {"items", "N", 2, 20, 275, 800, "Fattura NON TRASMESSA"},
      {"long subject", "S", 1, 220, 275, 800, "Fattura TRASMESSA"},
      {"none", " ", 1, 20, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "@01" is followed by subject_length characters, with the first four 'x' replaced by "Cura",
    // so 20 or 220 characters are printed.
    current(invoice({.subject = "@01" + std::string(c.subject_length, 'x').replace(0, 4, "Cura"),
                     .no730 = c.no730}));
    // A stored flag means no 730 question is asked; the blank one is answered with 1.
    ASSERT_TRUE(make(c.layout, c.first_words == nullptr ? 1 : -1));
    const auto words = words_of(document());
    const Word* signature = find(words, "visione");
    if (c.first_words == nullptr) {
      EXPECT_EQ(signature, nullptr);
      continue;
    }
    EXPECT_NE(plain_text(document()).find(c.first_words), std::string::npos);
    const Word* first = find(words, "Fattura");
    ASSERT_NE(first, nullptr);
    // The first word is expected 4 points in from the box's left edge and 14 (4 + 10) below its
    // top.
    EXPECT_NEAR(first->x, c.x + 4, 1.5);
    EXPECT_NEAR(first->y, c.y - 4 - 10, 4);
    ASSERT_NE(signature, nullptr);
    // The signature word "visione" must sit less than 75 points below the box top.
    EXPECT_GT(signature->y, c.y - 75);
  }
}

TEST_F(InvoicePdf, The730QuestionIsStoredAndEscLeavesItBlank) {
  struct Case {
    int answer;
    const char* stored;
  };
  // Answer 2 stores "S", answer 3 stores "N" and Esc stores a blank; only the first two draw the
  // box.
  for (const Case& c : {Case{2, "S"}, Case{3, "N"}, Case{0, " "}}) {
    const std::uint32_t r = invoice({});
    current(r);
    ASSERT_TRUE(make(1, c.answer));
    ASSERT_TRUE(table("CFAT").go_to(r).ok());
    EXPECT_EQ(text("CFAT", "FLG_NO730"), c.stored);
    EXPECT_EQ(find(words_of(document()), "visione") != nullptr, c.answer >= 2);
  }
}

// An answer that cannot be saved (the invoice table replaced under the
// workstation) is told in the error box; the table keeps no answer.
TEST_F(InvoicePdf, A730AnswerThatCannotBeSavedIsTold) {
  const std::uint32_t r = invoice({});
  current(r);
  // Renaming a copy onto cfat.dbf leaves a different file under the same name.
  fs::copy_file(path("cfat.dbf"), path("copy.dbf"));
  fs::rename(path("copy.dbf"), path("cfat.dbf"));
  std::vector<errorhdl::ErrorInfo> told;
  // The handler records each report and returns a default Resolution; exactly one report, marked
  // as given up, is expected.
  errorhdl::ScopedHandler handler(
      [&](const errorhdl::ErrorInfo& e, const std::vector<errorhdl::CallSite>&) {
        told.push_back(e);
        return errorhdl::Resolution{};
      });
  (void)make(1, 2);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].given_up);
  EXPECT_NE(told[0].description.find("not saved"), std::string::npos) << told[0].description;
  ASSERT_TRUE(table("CFAT").go_to(r).ok());
  EXPECT_EQ(text("CFAT", "FLG_NO730"), " ");
}

TEST_F(InvoicePdf, LongSenderLinesAreShrunkUntilTheyFit) {
  ASSERT_TRUE(table("CSETUP").go_to(1).ok());
  ASSERT_TRUE(table("CSETUP").lock_record(1).ok());
  ASSERT_TRUE(table("CSETUP")
                  .put("M2", Value("Via Lunghissima dei Campi Elisi " + std::string(30, 'W')))
                  .ok());
  // M3 was empty after SetUp; here it gets 65 of the widest letter.
  ASSERT_TRUE(table("CSETUP").put("M3", Value(std::string(65, 'W'))).ok());
  ASSERT_TRUE(table("CSETUP").commit().ok());
  ASSERT_TRUE(table("CSETUP").unlock_all().ok());
  current(invoice({}));
  ASSERT_TRUE(make(1));
  const auto words = words_of(document());
  const Word* shrunk = find(words, std::string(30, 'W'));
  ASSERT_NE(shrunk, nullptr);
  // The shrunk word must end before 228, which is x 28 plus the 200-point sender width.
  EXPECT_LT(shrunk->right, 28 + 200);
  // A lower box than the unshrunk "Tel" line shows a smaller font size.
  EXPECT_LT(shrunk->height, find(words, "Tel")->height);
  // 65 of the widest letters (0.944 em) first fit at size 3.
  const Word* smallest = find(words, std::string(65, 'W'));
  ASSERT_NE(smallest, nullptr);
  // At size 3, 65 × 0.944 × 3 ≈ 184.1 points, within 2.
  EXPECT_NEAR(smallest->right - smallest->x, 65 * 0.944 * 3, 2);
}

// The other invoices carry their series as the printout gives them: one
// number in two series reads as two invoices.
TEST_F(InvoicePdf, OtherInvoicesOfTheQuoteLeadToTheRemainder) {
  struct Case {
    const char* name;
    const char* second_type;
    double second_amount;
    std::vector<const char*> lines;
  };
  // In the first case the total is 600 = 200 + 300 + 100, and the remainder is 600 − 200 − 300 =
  // 100. In the second the credit note counts against the total, 200 − 50 + 100 = 250, and is
  // added back: 250 − 200 + 50 = 100. The first invoice has no series, hence "FATT.Nr: / 1".
  const Case cases[] = {
      {"two advances",
       "A",
       300,
       {R"(TOTALE\s+600,00 = euro)", R"(ACCONTO DEL 10-01-2020 FATT\.Nr: / 1\s+200,00 - euro)",
        R"(ACCONTO DEL 10-02-2020 FATT\.Nr:FPR/ 1\s+300,00 - euro)", R"(RIMANENZA\s+100,00 = euro)",
        R"(TOTALE AVERE:\s+100,00 = euro)"}},
      // A credit note is added back.
      {"advance and credit note",
       "N",
       50,
       {R"(TOTALE\s+250,00 = euro)", R"(ACCONTO DEL 10-01-2020 FATT\.Nr: / 1\s+200,00 - euro)",
        R"(ACCONTO DEL 10-02-2020 FATT\.Nr:FPR/ 1\s+50,00 \+ euro)", R"(RIMANENZA\s+100,00 = euro)",
        R"(TOTALE AVERE:\s+100,00 = euro)"}},
  };
  long frif = 0;
  long rif = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on a quote of its own.
    if (++rif > 5)
      add("CINT", {{"CRIF", n(1)}, {"RIF", n(rif)}, {"CF", Value("RSSMRA85T10H501O")}});
    invoice({.frif = ++frif,
             .tipo = "A",
             .numero = 1,
             .date = "10-01-2020",
             .importo = 200,
             .rif = rif});
    invoice({.frif = ++frif,
             .tipo = c.second_type,
             .numero = 1,
             .date = "10-02-2020",
             .importo = c.second_amount,
             .rif = rif,
             .series = "FPR12"});
    // The current invoice is the third of its quote; the other two are the ones ACCONTI gives.
    current(invoice({.frif = ++frif, .tipo = "S", .numero = 12, .importo = 100, .rif = rif}));
    ASSERT_TRUE(make(1));
    const std::string text = plain_text(document());
    // The text extraction gives a run of blanks as one.
    for (const char* line : c.lines)
      EXPECT_TRUE(std::regex_search(text, std::regex(line))) << line << "\n" << text;
  }
}

TEST_F(InvoicePdf, ADocumentThatCannotBeSavedIsReportedAndNotShown) {
  // A folder in the document's place can be neither replaced nor written.
  fs::create_directories(fs::path(document()) / "x");
  current(invoice({}));
  // Three Enters are scripted for the questions and the error message.
  script().keys({key::Enter, key::Enter, key::Enter});
  EXPECT_FALSE(FAT_PDF());
  EXPECT_GE(spy().screens_with("Errore:FATTURA-R001.PDF non generato"), 1);
  // No log means the stub viewer was never started.
  EXPECT_FALSE(fs::exists(folder_.path() / "viewer.log"));
}

TEST_F(InvoicePdf, ItemsLeaveOutThoseToDoAndRunOverTwoPages) {
  item(1, "N", 999);  // to do: left out
  // Slots cycle from 257 to 272 (i % 16); the 60 done items at 10,00 to 69,00 add up to 60 × 79 /
  // 2 = 2370, the invoice amount.
  for (int i = 0; i < 60; ++i) item(257 + (i % 16) + 0 * i, "F", 10 + i, 1);
  current(invoice({.importo = 2370}));
  // Layout 3 with the tariff's wording, and the 730 question answered 1.
  ASSERT_TRUE(make(3));
  const std::string info = run_tool({"pdfinfo", document()}).output;
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+2\n)"))) << info;
  const std::string text = plain_text(document());
  EXPECT_EQ(text.find("999,00"), std::string::npos);
  for (int i = 0; i < 60; ++i) {
    const std::string amount = std::to_string(10 + i) + ",00";
    EXPECT_NE(text.find(amount), std::string::npos) << amount;
  }
  const auto words = words_of(document());
  // The heading and the footer repeat on each page, and the totals come after the last item, on
  // page 2.
  EXPECT_EQ(count(words, "IMPORTO"), 2);    // the heading on each page
  EXPECT_EQ(count(words, "Documento"), 2);  // the footer on each page
  EXPECT_EQ(find(words, "AVERE:")->page, 2);
}

TEST_F(InvoicePdf, ItemsAskedForAnAdvanceGiveTheSubjectOnly) {
  item(1, "F", 50);
  current(invoice({.tipo = "A"}));
  // "Con Dettaglio Voci", "Tariffario", the alert, "Nessuna dicitura".
  script().keys({key::Right, key::Enter, key::Enter, key::Enter, key::Enter});
  ASSERT_TRUE(FAT_PDF());
  EXPECT_GE(spy().screens_with("Impossibile stampare il dettaglio voci"), 1);
  // No "POS" word is found, as in the subject-only layout.
  EXPECT_EQ(find(words_of(document()), "POS"), nullptr);
}

// A damaged amount of the invoice, or of an item or another invoice of the
// quote, makes no document: the damaged-field error, never a 0,00.
TEST_F(InvoicePdf, ADamagedAmountMakesNoDocument) {
  struct Case {
    const char* alias;
    const char* field;
    const char* bytes;
    int layout;
  } cases[] = {{"CFAT", "IMPORTO", "nan", 1},
               {"CFAT", "RA", "inf", 1},
               {"CDAT", "PREZZO", "4O,00", 3},
               {"CFAT", "IMPORTO", "1e300", 1}};
  // The invoice's 730 flag is stored as "S", so no 730 question is scripted.
  const std::uint32_t own = invoice({.tipo = "S", .no730 = "S"});
  item(1, "F", 100);
  // Right after add, recno is the item row just written.
  const std::uint32_t item_row = table("CDAT").recno();
  for (const Case& c : cases) {
    const std::uint32_t damaged = std::string(c.alias) == "CFAT" ? own : item_row;
    platform::dbf::DbfFile& t = *table(c.alias).table();
    const int i = t.field_index(c.field);
    const auto width = static_cast<std::size_t>(t.fields()[static_cast<std::size_t>(i)].length);
    std::string whole;
    ASSERT_TRUE(t.read_record(damaged, whole).ok());
    std::string record = whole;
    // The field is found by its offset in the raw record; the whole record is kept and written
    // back at the end of each case, so later cases start from good data.
    record.replace(t.offsets()[static_cast<std::size_t>(i)], width,
                   std::string(width - std::string(c.bytes).size(), ' ') + c.bytes);
    ASSERT_TRUE(t.write_record(damaged, record).ok());
    ASSERT_TRUE(table(c.alias).go_to(damaged).ok());
    // CFAT is made current again after positioning the damaged table.
    current(own);
    spy().shown.clear();
    for (int k = 1; k < c.layout; ++k) script().key(key::Right);
    script().key(key::Enter);                     // the layout
    if (c.layout >= 2) script().key(key::Enter);  // the tariff's wording
    script().key(key::Enter);                     // the damaged-field alert
    EXPECT_FALSE(FAT_PDF()) << c.bytes;
    EXPECT_GT(spy().screens_with("ERRORE: campo danneggiato, PDF non creato"), 0) << c.bytes;
    EXPECT_GT(spy().screens_with("field " + std::string(c.field)), 0) << c.bytes;
    EXPECT_FALSE(fs::exists(document())) << c.bytes;
    // No scripted keys may be left over, so every expected prompt appeared and no other key was
    // consumed.
    EXPECT_EQ(spy().inner.pending_steps(), 0u) << c.bytes;
    ASSERT_TRUE(t.write_record(damaged, whole).ok());
  }
}

TEST_F(InvoicePdf, EscAtTheLayoutMakesNoDocument) {
  current(invoice({}));
  // Esc at the layout question; -1 scripts no 730 answer, because none is asked.
  EXPECT_FALSE(make(0, -1));
  EXPECT_FALSE(fs::exists(document()));
}

TEST_F(InvoicePdf, AccentedLettersAndBoxRulesReachTheDocument) {
  current(invoice({.subject = "@01Attivit\x85 \xC4\xC4\xB3\xC5"}));
  ASSERT_TRUE(make(1));
  // The stored code page 437 subject must arrive in the text as to_winansi maps it: the accented
  // letter kept and the box rules turned into -, | and +.
  EXPECT_NE(plain_text(document()).find("OGGETTO: Attività --|+"), std::string::npos)
      << plain_text(document());
}

TEST_F(InvoicePdf, OnlyASubjectThatCarriesTheMarkLosesItsFirstThreeCharacters) {
  const struct {
    const char* stored;
    const char* printed;
  } cases[] = {
      {"@01Cure odontoiatriche", "OGGETTO: Cure odontoiatriche"},
      {"Acconto per protesi", "OGGETTO: Acconto per protesi"},
      {"@X", "OGGETTO: @X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    current(invoice({.subject = c.stored}));
    ASSERT_TRUE(make(1));
    EXPECT_NE(plain_text(document()).find(c.printed), std::string::npos) << plain_text(document());
  }
}

}  // namespace

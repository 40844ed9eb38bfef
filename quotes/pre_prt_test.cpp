/*
 * Drives PRE_PRT, the printout of the current quote, by scripting the answers to its device menu
 * and questions, then splits the print file into lines and compares them with lines built column
 * by column. The fixture fills the practice tables with a practice setup, three tariff codes and a
 * convention with alternative codes, and each test adds one patient, one quote (RIF 5) and its
 * chart items. Other tests check the failure paths: a damaged price, a refused job, and a printing
 * date that is locked or cannot be saved. One test renders a long quote as a PDF and counts its
 * pages.
 */
#include "quotes/pre_prt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "lib/db/db.h"
#include "lib/db/test_peer.h"
#include "lib/errorhdl/handler.h"
#include "lib/station/inoutlog.h"
#include "platform/console/keys.h"
#include "platform/core/cp437.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/mainini.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

// Matched verbatim in the print file: the title line switches from P10 to P15 and back, every
// chart grid line starts with P10, and the closing block lines start with P15.
const std::string P10 = "\x1b(s10h10B";
const std::string P15 = "\x1b(s15h10B";

// A numeric field value of width w with d decimals; the defaults suit six-digit keys such as CRIF
// and RIF, and prices use n(price, 11, 2).
Value n(double v, int w = 6, int d = 0) {
  return Number{v, w, d};
}

// A run of count blanks, used to pad expected lines to the widths the printout gives them.
std::string b(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

// `text` at 1-based `column` of a line of `width` blanks.
std::string at(std::string line, int column, const std::string& text) {
  // Grows the line with blanks when the text would run past its end, so a field can be placed
  // beyond the current length: at("A01", 5, "Otturazione") pads "A01" to 15 characters and writes
  // from index 4, giving "A01 Otturazione".
  if (line.size() < static_cast<std::size_t>(column - 1) + text.size())
    line.resize(static_cast<std::size_t>(column - 1) + text.size(), ' ');
  line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return line;
}

// These map to the three questions PRE_PRT asks after the device. Wording::none scripts no key for
// the wording question, and the tests use it only for a patient with ARIF 0; the other three
// wordings answer it for the convention patient.
enum class Paper { letterhead, plain };
enum class Amounts { each, total_only };
enum class Wording { none, tariff, convention, esc };

// Besides the practice setup, convention 7 has a 10.00 discount and alternative codes for B02
// (with its own description) and A01 (code only). G01 has no row.
class QuotePrint : public dmtest::PracticeTables {
 protected:
  void SetUp() override {
    PracticeTables::SetUp();
    // Selects the OUT device before each test; TearDown discards whatever print job the test
    // leaves behind.
    SETDEV("OUT");
    // CC1 and CC8 become the "SUP" and "OTT" labels of the chart grid, M2 and M7 head the
    // plain-paper letterhead, and each CRLF-separated line of PSPREV becomes its own closing block
    // line.
    add("CSETUP", {{"M1", Value("Studio Dentistico Bianchi")},
                   {"M2", Value("Via Po 2")},
                   {"M7", Value("Tel 06 1234")},
                   {"CC1", Value("SUP")},
                   {"CC8", Value("OTT")},
                   {"PSPREV", Value("Validita' 60 giorni\r\nPagamento a rate\r\nGrazie")}});
    add("CTAR", {{"COD", Value("A01")}, {"DESCR", Value("Otturazione")}});
    add("CTAR", {{"COD", Value("B02")}, {"DESCR", Value("Corona")}});
    add("CTAR", {{"COD", Value("G01")}, {"DESCR", Value("Igiene")}});
    add("CONV", {{"ARIF", n(7)}, {"DESCR", Value("CASSA MUTUA")}, {"SCONTO", n(10, 5, 2)}});
    add("CTAC", {{"ARIF", n(7)},
                 {"COD_CTAR", Value("B02")},
                 {"ALT_COD", Value("C9")},
                 {"ALT_DESCR", Value("Corona convenzionata")}});
    // With no ALT_DESCR here, the wording of an A01 item comes from the item's own description or
    // from the tariff.
    add("CTAC", {{"ARIF", n(7)}, {"COD_CTAR", Value("A01")}, {"ALT_COD", Value("C1")}});
  }
  void TearDown() override { print::discard(); }

  // Patient CRIF 1 with the given convention (0 for none), made the current CCLI record; the
  // ASSERT returns only from this helper.
  void patient(long arif) {
    const std::uint32_t r = add("CCLI", {{"CRIF", n(1)},
                                         {"TITOLO", Value("Sig.")},
                                         {"COGNOME", Value("ROSSI")},
                                         {"NOME", Value("MARIO")},
                                         {"ARIF", n(arif)}});
    ASSERT_TRUE(table("CCLI").go_to(r).ok());
  }
  // Quote RIF 5 of patient 1, made the current and selected CINT record, since PRE_PRT prints the
  // current quote. Each call adds a new record, so a loop that calls it again prints the newest
  // quote.
  std::uint32_t quote(const char* date, const char* printed = "", const char* notes = "") {
    const std::uint32_t r = add("CINT", {{"CRIF", n(1)},
                                         {"RIF", n(5)},
                                         {"DPREVE", Value(Date::from_text(date))},
                                         {"DSTAMPA", Value(Date::from_text(printed))},
                                         {"MEMO", Value(std::string(notes))}});
    EXPECT_TRUE(table("CINT").go_to(r).ok());
    EXPECT_TRUE(db::workspace().select("CINT"));
    return r;
  }
  // An item of quote 5. Per the grid test's comments, idx = 16 × (column − 1) + row, so 18 is
  // column 2, row 2 and 257 is column 17, row 1. state F, N and S are finished, to do and
  // suspended, and numero is the quantity.
  void item(long idx, const char* code, const char* state, double price, long numero = 0,
            const char* alt_descr = "") {
    add("CDAT", {{"RIF", n(5)},
                 {"IDX", n(idx, 3)},
                 {"COD_TAR", Value(code)},
                 {"STATO", Value(state)},
                 {"PREZZO", n(price, 11, 2)},
                 {"NUMERO", n(numero, 2)},
                 {"ALT_DESCR", Value(alt_descr)}});
  }

  // Runs PRE_PRT with the answers and gives the lines of the print file.
  std::vector<std::string> print(Paper paper, Amounts amounts, Wording wording) {
    // 'O' picks the device from the menu; each question is then answered with Enter, after one
    // Right where the second choice is wanted.
    script().key('O');
    if (paper == Paper::plain) script().key(key::Right);
    script().key(key::Enter);
    if (amounts == Amounts::total_only) script().key(key::Right);
    script().key(key::Enter);
    // For the wording question the tariff is the first choice and the convention the second; Esc
    // leaves that question unanswered.
    if (wording == Wording::tariff) script().key(key::Enter);
    if (wording == Wording::convention) script().keys({key::Right, key::Enter});
    if (wording == Wording::esc) script().key(key::Esc);
    // A completed printout returns false; the refused-job test expects true.
    EXPECT_FALSE(PRE_PRT());
    const std::string file = print::testing::read_file(print::stream_path());
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits on CRLF; the piece after the last CRLF is kept, so a file ending in CRLF yields a
    // final empty line.
    for (;;) {
      const std::size_t end = file.find("\r\n", start);
      lines.push_back(file.substr(start, end == std::string::npos ? end : end - start));
      if (end == std::string::npos) break;
      start = end + 2;
    }
    return lines;
  }
  // Returns the first line that starts with prefix, or nullptr. The pointer aims into lines, so it
  // is valid only while that vector lives.
  static const std::string* line_starting(const std::vector<std::string>& lines,
                                          const std::string& prefix) {
    for (const std::string& l : lines)
      if (l.starts_with(prefix)) return &l;
    return nullptr;
  }
  // True when a line of the print file is `line`; else false, the file's
  // lines in the failure message.
  static ::testing::AssertionResult has(const std::vector<std::string>& lines,
                                        const std::string& line) {
    for (const std::string& l : lines)
      if (l == line) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "no line [" << line << "] in:\n";
    for (const std::string& l : lines) failure << "[" << l << "]\n";
    return failure;
  }
};

// An item whose price is damaged stops the printout with the damaged-field
// error: no listing, never a blank or 0,00 price.
TEST_F(QuotePrint, ADamagedPriceStopsThePrintout) {
  patient(0);
  quote("15-01-2024");
  item(3, "A01", "F", 15.5);
  // Goes under the table layer to write raw bytes into the PREZZO field of record 1, the only
  // item.
  platform::dbf::DbfFile& cdat = *table("CDAT").table();
  const std::size_t at_price = cdat.offsets()[static_cast<std::size_t>(cdat.field_index("PREZZO"))];
  std::string whole;
  ASSERT_TRUE(cdat.read_record(1, whole).ok());
  // Each damaged content is 11 bytes, the full width of PREZZO, so it replaces the whole field
  // without shifting the rest of the record.
  for (const char* bytes : {"        nan", "       -inf", "      1e300", "      12A,4"}) {
    std::string record = whole;
    record.replace(at_price, 11, bytes);
    ASSERT_TRUE(cdat.write_record(1, record).ok());
    spy().shown.clear();
    // pending_steps 0 checks that PRE_PRT read every scripted key, so the damage is found only
    // after the device and the questions were answered.
    script().keys({'O', key::Enter, key::Enter, key::Enter});
    EXPECT_FALSE(PRE_PRT()) << bytes;
    EXPECT_EQ(spy().inner.pending_steps(), 0u) << bytes;
    EXPECT_GT(spy().screens_with("ERRORE: campo danneggiato, stampa non eseguita"), 0) << bytes;
    EXPECT_GT(spy().screens_with("record 1, field PREZZO"), 0) << bytes;
    // The failure must leave no print stream open and nothing in the listing.
    EXPECT_FALSE(print::stream_open()) << bytes;
    EXPECT_FALSE(print::testing::out_listing()) << bytes;
  }
}

TEST_F(QuotePrint, GeneralItemWithAndWithoutAmounts) {
  struct Case {
    Amounts amounts;
    std::string item_line;
  };
  // Every item line starts with one blank, then the code at column 1 and the description at column
  // 5 of 77 blanks.
  const std::string text = " " + at(at(b(77), 1, "G01"), 5, "Igiene");
  // With amounts, the line carries the unit price at 56, the quantity at 67 and the line total at
  // 70 (40 × 3 = 120,00). Without amounts, it keeps only the code and the description.
  const Case cases[] = {
      {Amounts::each, at(at(at(text, 56, "    40,00"), 67, " 3"), 70, "   120,00")},
      {Amounts::total_only, text},
  };
  patient(0);
  quote("15-01-2024");
  // Column 17 is the general (EXTRAD) column. This item has a quantity, while the tooth item below
  // has none.
  item(257, "G01", "N", 40, 3);
  item(3, "A01", "F", 15.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amounts == Amounts::each ? "amounts" : "total only");
    const auto lines = print(Paper::letterhead, c.amounts, Wording::none);
    EXPECT_TRUE(has(lines, c.item_line));
    // The tooth item: its price alone, at column 69.
    const std::string tooth = " " + at(at(b(77), 1, "A01"), 5, "Otturazione");
    EXPECT_TRUE(has(lines, c.amounts == Amounts::each ? at(tooth, 70, "    15,50") : tooth));
    // The total, 120,00 + 15,50 = 135,50, is printed whether or not the item amounts are.
    EXPECT_TRUE(has(lines, " " + at(at(b(77), 1, "Totale in EURO"), 69, "   135,50")));
    // A patient without a convention gets no convention line.
    EXPECT_EQ(line_starting(lines, " CONVENZIONE:"), nullptr);
    EXPECT_NE(line_starting(lines, c.amounts == Amounts::each ? " cod operazione     "
                                                              : " cod operazione     "),
              nullptr);
    const std::string* heading = line_starting(lines, " cod operazione");
    ASSERT_NE(heading, nullptr);
    // The heading keeps its width of 111 in both cases; only its unit-price label depends on the
    // amounts answer.
    EXPECT_EQ(heading->size(), 111u);
    EXPECT_EQ(heading->find("impo. unit.") != std::string::npos, c.amounts == Amounts::each);
  }
}

TEST_F(QuotePrint, ConventionWordingFallsBackFromItemToConventionToTariff) {
  struct Case {
    Wording wording;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      // Own description; the convention row's; the tariff's (no row). Codes and
      // descriptions keep the width of their fields.
      {Wording::convention,
       {"A01:C1    Mia otturazione", "B02:C9    Corona convenzionata", "G01:G01 Igiene"}},
      {Wording::esc, {"A01:C1    Mia otturazione", "B02:C9    Corona convenzionata"}},
      {Wording::tariff, {at("A01", 5, "Otturazione"), at("B02", 5, "Corona")}},
  };
  // Item 1 has its own description, item 2 takes the convention row's, and item 257 (G01) has no
  // convention row, so its tariff code stands in for the alternative code, as in "G01:G01".
  patient(7);
  quote("15-01-2024");
  item(1, "A01", "N", 10, 0, "Mia otturazione");
  item(2, "B02", "N", 20);
  item(257, "G01", "N", 5, 1);
  for (const Case& c : cases) {
    const auto lines = print(Paper::letterhead, Amounts::total_only, c.wording);
    for (const std::string& t : c.texts) EXPECT_TRUE(has(lines, " " + at(b(77), 1, t))) << t;
    const std::string* conv = line_starting(lines, " CONVENZIONE:");
    ASSERT_NE(conv, nullptr);
    // The 11-character convention description is padded to 40, then the discount follows with its
    // two decimals.
    EXPECT_EQ(*conv, " CONVENZIONE:CASSA MUTUA" + b(40 - 11) + "  SCONTO:10.00 %");
  }
}

TEST_F(QuotePrint, TitleLineSaysUpdatedWhenPrintedOnALaterDay) {
  struct Case {
    const char* date;
    std::string suffix;
  };
  // The first quote is dated the printing day and gets no suffix; the second is dated earlier, so
  // the title adds " aggiornato:" and the printing day.
  const Case cases[] = {{"15-01-2024", ""}, {"10-01-2024", " aggiornato:15-01-2024"}};
  patient(0);
  for (const Case& c : cases) {
    quote(c.date);
    const auto lines = print(Paper::letterhead, Amounts::each, Wording::none);
    EXPECT_TRUE(has(lines, " " + P10 + "Sig. ROSSI MARIO" + P15 + "  preventivo del:" + c.date +
                               c.suffix + P10));
    // After each print DSTAMPA holds the printing day.
    EXPECT_EQ(field("CINT", "DSTAMPA").as_date(), Date::from_text("15-01-2024"));
  }
}

TEST_F(QuotePrint, LockedQuoteIsPrintedWithItsOldPrintingDate) {
  patient(0);
  const std::uint32_t r = quote("10-01-2024", "12-01-2024");
  dbtest::Peer peer;
  // A second process opens CINT and locks the quote's record. The print still runs, but the new
  // printing date is not written, so both the title and DSTAMPA keep the old one.
  ASSERT_EQ(peer.ask("open " + path("cint.dbf") + " CINT 0"), "ok");
  ASSERT_EQ(peer.ask("rlock " + std::to_string(r)), "ok");
  const auto lines = print(Paper::letterhead, Amounts::each, Wording::none);
  ASSERT_EQ(peer.ask("unlock"), "ok");
  EXPECT_TRUE(has(lines, " " + P10 + "Sig. ROSSI MARIO" + P15 +
                             "  preventivo del:10-01-2024 aggiornato:12-01-2024" + P10));
  ASSERT_TRUE(table("CINT").go_to(r).ok());
  EXPECT_EQ(field("CINT", "DSTAMPA").as_date(), Date::from_text("12-01-2024"));
}

// A printing date that cannot be saved (the quotes table replaced under the
// workstation) is told, and the title shows the date the table keeps.
TEST_F(QuotePrint, APrintingDateThatCannotBeSavedIsTold) {
  patient(0);
  const std::uint32_t r = quote("10-01-2024", "12-01-2024");
  // Replaces cint.dbf with a copy while the table is open, so writing the printing date fails.
  std::filesystem::copy_file(path("cint.dbf"), path("copy.dbf"));
  std::filesystem::rename(path("copy.dbf"), path("cint.dbf"));
  std::vector<errorhdl::ErrorInfo> told;
  // Collects every reported error; the default Resolution lets the printout go on.
  errorhdl::ScopedHandler handler(
      [&](const errorhdl::ErrorInfo& e, const std::vector<errorhdl::CallSite>&) {
        told.push_back(e);
        return errorhdl::Resolution{};
      });
  const auto lines = print(Paper::letterhead, Amounts::each, Wording::none);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].given_up);
  EXPECT_NE(told[0].description.find("not saved"), std::string::npos) << told[0].description;
  EXPECT_TRUE(has(lines, " " + P10 + "Sig. ROSSI MARIO" + P15 +
                             "  preventivo del:10-01-2024 aggiornato:12-01-2024" + P10));
  ASSERT_TRUE(table("CINT").go_to(r).ok());
  EXPECT_EQ(field("CINT", "DSTAMPA").as_date(), Date::from_text("12-01-2024"));
}

TEST_F(QuotePrint, ClosingBlockWithNotesPostscriptAndConsent) {
  struct Case {
    const char* notes;
    bool note_block;
  };
  const Case cases[] = {{"", false}, {"Prima seduta a marzo", true}};
  patient(0);
  for (const Case& c : cases) {
    quote("15-01-2024", "", c.notes);
    const auto lines = print(Paper::plain, Amounts::each, Wording::none);
    // A closing block line is P15, one blank, then the text padded to 120 characters.
    const auto block = [&](const std::string& t) { return P15 + " " + t + b(120 - int(t.size())); };
    // The notes heading and the note appear only when MEMO is not empty.
    EXPECT_EQ(has(lines, block("-- Note --")), c.note_block);
    EXPECT_EQ(has(lines, block("Prima seduta a marzo")), c.note_block);
    for (const char* ps : {"Validita' 60 giorni", "Pagamento a rate", "Grazie", "-- Privacy --"})
      EXPECT_TRUE(has(lines, block(ps))) << ps;
    EXPECT_TRUE(has(lines, block("alle terapie e al programma per il mantenimento dei risultati "
                                 "terapeutici conseguiti concordato con l'odontoiatra.")));
    // The signature line switches back to P10 after the blank.
    const std::string* signature = line_starting(lines, P15 + " " + P10 + "data ");
    ASSERT_NE(signature, nullptr);
    EXPECT_TRUE(signature->starts_with(
        P15 + " " + P10 +
        "data ______________  firma per accettazione ______________________________"));
    // The letterhead of plain paper.
    const std::string* first = line_starting(lines, " Via Po 2");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(has(lines, " " + std::string("Tel 06 1234") + b(65 - 11)));
  }
}

TEST_F(QuotePrint, ChartGridShowsCodesStatesAndQuantities) {
  patient(0);
  quote("15-01-2024");
  item(1, "a01", "F", 10);       // column 1, row 1: finished
  item(18, "B02", "N", 10);      // column 2, row 2: to do
  item(32, "A01", "S", 10);      // column 2, row 16: suspended
  item(257, "G01", "N", 5, 12);  // column 17, row 1
  const auto lines = print(Paper::letterhead, Amounts::each, Wording::none);
  // The grid follows the title line.
  std::vector<std::string> grid;
  // Takes the 23 lines after the title line and strips the P10 each must start with.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("preventivo del:") != std::string::npos)
      for (std::size_t g = i + 1; g < lines.size() && g <= i + 23; ++g) {
        ASSERT_TRUE(lines[g].starts_with(P10)) << g;
        grid.push_back(lines[g].substr(P10.size()));
      }
  ASSERT_EQ(grid.size(), 23u);
  // The empty grid row. The _cp literal from the cp437 header gives the box characters as the
  // print file holds them.
  const std::string cell =
      "    │ . │ . │ . │ . │ . │ . │ . │ . ║ . │ . │ . │ . │ . │ . │ . │ . ║ .  *   │"_cp;
  // Row 1 carries the CC1 label. The finished item in column 1 shows the mark and upper case, even
  // though it was stored as "a01". The to-do item of column 17 shows in lower case, with its
  // quantity 12 at 76.
  std::string row1 = at(at(at(at(cell, 1, "SUP"), 5, "■A01"_cp), 70, "g01"), 76, "12");
  EXPECT_EQ(grid[1], row1);
  EXPECT_EQ(grid[2], at(cell, 10, "b02"));
  EXPECT_EQ(grid[8], at(cell, 1, "OTT"));
  EXPECT_EQ(grid[14], at(cell, 1, "OTT"));
  EXPECT_EQ(grid[21], at(at(cell, 1, "SUP"), 10, "a01"));
  EXPECT_EQ(
      grid[11],
      std::string(
          "    │ 8 │ 7 │ 6 │ 5 │ 4 │ 3 │ 2 │ 1 ║ 1 │ 2 │ 3 │ 4 │ 5 │ 6 │ 7 │ 8 ║ EXTRAD │"_cp));
}

TEST_F(QuotePrint, RefusedJobPrintsNothingAndKeepsThePrintingDate) {
  patient(0);
  quote("10-01-2024", "12-01-2024");
  // Esc at the device menu refuses the job; the two Enters are for the alerts that follow.
  script().key(key::Esc).key(key::Enter).key(key::Enter);
  EXPECT_TRUE(PRE_PRT());
  EXPECT_GE(spy().screens_with("INTERRUZIONE"), 1);
  EXPECT_EQ(field("CINT", "DSTAMPA").as_date(), Date::from_text("12-01-2024"));
}

TEST_F(QuotePrint, LongQuoteRunsOverPagesOnThePdfDevice) {
  // The station id names the PDF file in lower case as "pdf-r001.pdf"; reset_for_tests drops the
  // cached id before and after the run.
  print::testing::ScopedEnv station("STAT_ID", "R001");
  // With no display variables set, no viewer can start, so an alert takes the last scripted Enter.
  print::testing::ScopedEnv display("DISPLAY", std::nullopt);
  print::testing::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  station::reset_for_tests();
  AINI().clear();
  INIPUT(AINI(), std::string("pdf"), std::string("pdfmake"), "");
  patient(0);
  quote("15-01-2024");
  // Prices 1 to 150 with quantity 1 each sum to 150 × 151 / 2 = 11.325,00.
  for (int i = 0; i < 150; ++i) item(300 + i, "A01", "N", 1 + i, 1);
  // The device menu, the three questions, the viewer's alert.
  script().keys({'P', key::Enter, key::Enter, key::Enter});
  EXPECT_FALSE(PRE_PRT());
  station::reset_for_tests();
  const std::string pdf = "pdf-r001.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // 23 grid lines, 150 items and about 30 more lines pass two page ends.
  const std::string info = print::testing::run_tool({"pdfinfo", pdf}).output;
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  const std::string text = print::testing::run_tool({"pdftotext", "-layout", pdf, "-"}).output;
  for (const char* amount : {"1,00", "75,00", "150,00", "11.325,00"})
    EXPECT_NE(text.find(amount), std::string::npos) << amount;
}

}  // namespace

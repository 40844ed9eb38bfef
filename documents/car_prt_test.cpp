/*
 * Tests CAR_PRT through the QuoteDocuments fixture. Each case records a quote with its items and
 * invoices, queues the keys that answer the questions, runs the print and reads back the print
 * file. The checks compare the whole output with a golden file, build single item lines column by
 * column, and cover the figures for an open and a settled account, the closing block and a refused
 * job.
 */
#include "documents/car_prt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "documents/quote_documents_test.h"
#include "platform/console/keys.h"
#include "platform/core/cp437.h"

namespace {

namespace key = platform::console::key;
using namespace doctest;

const std::string P15 = "\x1b(s15h10B";

class ClinicalRecord : public QuoteDocuments {
 protected:
  enum class Paper { letterhead, plain };
  // Runs CAR_PRT on the paper and gives the print file.
  std::string print(Paper paper) {
    script().key('O');
    if (paper == Paper::plain) script().key(key::Right);
    script().key(key::Enter);
    EXPECT_FALSE(CAR_PRT());
    return print::testing::read_file(print::stream_path());
  }
  // Matches a whole line exactly; on failure the message lists every line in brackets, so spaces
  // at either end stay visible.
  static ::testing::AssertionResult has(const std::vector<std::string>& lines,
                                        const std::string& line) {
    for (const std::string& l : lines)
      if (l == line) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "no line [" << line << "] in:\n";
    for (const std::string& l : lines) failure << "[" << l << "]\n";
    return failure;
  }
  // Used for lines whose end varies, such as the last closing line, which is followed by the
  // printer's undo codes.
  static bool has_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
      if (l.starts_with(prefix)) return true;
    return false;
  }
};

// The whole printout of a record on plain paper: tooth numbers, states and
// their case, a long annotation under the price, a general item, an item
// of the next quote left out, the figures of this quote only.
TEST_F(ClinicalRecord, PrintoutMatchesTheGoldenFile) {
  // The item and the settlement invoice carrying rif 6 belong to another quote, so neither may
  // reach the item list or the figures.
  quote(kRif, "10-01-2024", "15-01-2024");
  item(
      {.idx = 3, .code = "B02", .state = "S", .price = 12345.67, .done = "11-01-2024", .op = "D1"});
  item({.idx = 20, .code = "A01", .state = "X", .price = 7});
  item({.idx = 44,
        .code = "A01",
        .state = "F",
        .price = 15.5,
        .done = "12-01-2024",
        .op = "D2",
        .note = "Controllo a sei mesi dalla fine della terapia canal"});
  item({.idx = 257, .code = "G01", .state = "N", .price = 40, .numero = 3});
  item({.idx = 1, .code = "A01", .state = "F", .price = 99, .rif = 6});
  invoice("A", 100, 0, "11-01-2024");
  invoice("S", 50, 0, "20-01-2024", 6);
  const std::string printed = print(Paper::plain);
  const std::string golden =
      std::string(PLANZOTI_SOURCE_DIR) + "/documents/testdata/car_prt.golden";
  EXPECT_EQ(printed, print::testing::read_file(golden));
  // A second, byte-for-byte check of the file itself with cmp, passing on exit status 0.
  EXPECT_EQ(print::testing::run_tool({"cmp", print::stream_path().string(), golden}).status, 0);
}

TEST_F(ClinicalRecord, ItemLinesPutTheToothNumberAndCaseByState) {
  struct Case {
    Item item;
    std::string expected;
  };
  const std::string none(125, ' ');
  // Builds the expected line as item_line lays it out: values at columns 1, 5, 9, 41 and 51 (an
  // empty date's text), then 73, 109 and 122, with the leading space added last; the operator
  // column stays blank.
  const auto line = [&](const char* tooth, const char* code, const char* descr, const char* state,
                        const char* note, const char* price, const char* quantity) {
    std::string l =
        at(at(at(at(at(none, 1, tooth), 5, code), 9, descr), 41, state), 51, Date().text());
    return " " + at(at(at(l, 73, note), 109, price), 122, quantity);
  };
  const Case cases[] = {
      // Column 3, row 12: tooth 46; a finished item in upper case.
      {{.idx = 44, .code = "A01", .state = "F", .price = 15.5, .note = "rx ok"},
       line("46", "A01", "OTTURAZIONE IN COMPOSITO", "FINITO", "RX OK", "       15,50", " 1")},
      // A general item: tooth 0, its quantity; other states in lower case.
      {{.idx = 257, .code = "G01", .state = "N", .price = 40, .numero = 3},
       line(" 0", "g01", "igiene orale professionale com", "", "", "       40,00", " 3")},
      {{.idx = 1, .code = "B02", .state = "S", .note = "Da rivedere"},
       line("18", "b02", "corona", "Sospeso", "da rivedere", "", " 1")},
      // A code missing from the tariff list, a state of no meaning.
      {{.idx = 32, .code = "ZZZ", .state = "?"}, line("47", "zzz", "", "ERRORE", "", "", " 1")},
  };
  // Each case prints its own quote, numbered 11 upwards, so earlier items do not show in a later
  // printout.
  long rif = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.code);
    quote(++rif, "15-01-2024");
    Item i = c.item;
    i.rif = rif;
    item(i);
    EXPECT_TRUE(has(crlf_lines(print(Paper::letterhead)), c.expected));
  }
}

TEST_F(ClinicalRecord, FiguresOfThePrintedQuoteAndItsSettlement) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> invoices;  // type, amount
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // The items give 500 finished, 100 suspended and 40 × 5 = 200 general, a quote total of 800. An
  // advance of 100 leaves 500 + 100 − 100 = 500 open; adding a 500 settlement raises the advances
  // to 600 and drops the open line.
  const Case cases[] = {
      {"advance",
       {{"A", 100}},
       {"           ANTICIPI RICEVUTI:      100,00", " FINITI+SOSPESI-ANTICIPI:          500,00",
        " CARTELLA CONTABILE APERTA:"},
       {" EMESSA FATTURA"}},
      {"settled",
       {{"A", 100}, {"S", 500}},
       {"           ANTICIPI RICEVUTI:      600,00", " EMESSA FATTURA A SALDO IN DATA: 20-01-2024"},
       {" FINITI+SOSPESI-ANTICIPI:", " CARTELLA CONTABILE APERTA:"}},
  };
  long rif = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quote(++rif, "15-01-2024");
    item({.idx = 44, .state = "F", .price = 500, .rif = rif});
    item({.idx = 45, .state = "S", .price = 100, .rif = rif});
    item({.idx = 257, .code = "G01", .state = "N", .price = 40, .numero = 5, .rif = rif});
    for (const auto& [type, amount] : c.invoices) invoice(type, amount, 0, "20-01-2024", rif);
    const auto lines = crlf_lines(print(Paper::letterhead));
    EXPECT_TRUE(has(lines, " IMPORTO TOTALE PREVENTIVO:        800,00"));
    EXPECT_TRUE(has(lines, " AMMONTARE LAVORI FINITI:          500,00"));
    EXPECT_TRUE(has(lines, "           LAVORI SOSPESI:         100,00"));
    for (const std::string& l : c.present) EXPECT_TRUE(has(lines, l));
    for (const std::string& l : c.absent) EXPECT_FALSE(has_prefix(lines, l)) << l;
  }
}

TEST_F(ClinicalRecord, ClosingBlockHasNotesAndConsentButNoPostscript) {
  struct Case {
    const char* notes;
    bool note_block;
  };
  const Case cases[] = {{"", false}, {"Paziente ansioso", true}};
  long rif = 30;
  for (const Case& c : cases) {
    quote(++rif, "15-01-2024", "", c.notes);
    const auto lines = crlf_lines(print(Paper::letterhead));
    // An expected closing-block line: P15, a space, the text, then b of 120 minus the text's
    // length.
    const auto block = [](const std::string& t) { return P15 + " " + t + b(120 - int(t.size())); };
    EXPECT_EQ(has(lines, block("-- Note --")), c.note_block);
    EXPECT_EQ(has(lines, block("Paziente ansioso")), c.note_block);
    EXPECT_TRUE(has(lines, block("-- Privacy --")));
    // The last line ends with the printer's undo codes.
    EXPECT_TRUE(has_prefix(lines, block("alle terapie che mi sono state illustrate e spiegate.")));
    // The validity line and the line starting with the date belong to the postscript, which
    // CAR_PRT turns off.
    EXPECT_FALSE(has(lines, block("Validita' 60 giorni")));
    EXPECT_FALSE(has_prefix(lines, P15 + " " + "\x1b(s10h10B" + "data "));
    // No letterhead on letterhead paper.
    EXPECT_FALSE(has_prefix(lines, " Via Po 2"));
  }
}

TEST_F(ClinicalRecord, RefusedJobPrintsNothing) {
  quote(kRif, "15-01-2024");
  // Esc refuses the job question; the two Enters are queued for the prompts that follow, and
  // CAR_PRT must report that nothing started.
  script().key(key::Esc).key(key::Enter).key(key::Enter);
  EXPECT_TRUE(CAR_PRT());
  EXPECT_GE(spy().screens_with("INTERRUZIONE"), 1);
}

}  // namespace

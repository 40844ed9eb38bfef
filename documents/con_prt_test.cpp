/*
 * Tests the statement of a quote in three forms: the CRLF text that statement_text builds for each
 * StatementList, the letters CON_PRT and EST_PRT add to the LETT table, and the word-processor
 * document CON_PRT writes and hands to a viewer. The Statements fixture seeds one quote with a
 * finished, a suspended and a to-do item, plus an invoice. It reads LETT back through a Python
 * script and renders today's date and texts the way that script prints them. StatementDocument
 * puts a stub xdg-open first on PATH that appends its arguments to a file, so tests can see which
 * file the viewer received. Tests queue their keystrokes before the call whose menus consume them.
 */
#include "documents/con_prt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "documents/quote_documents_test.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using namespace doctest;
using documents::StatementList;

// Bank value passed to the statements and stored in the IBAN setting; the expected lines find it
// again after the "Banca:" prefix.
const char* kIban = "IT60X0542811101000000123456";

// 50 columns: tooth number, code, description and, with prices, the amount.
std::string item_line(const char* tooth, const char* code, const char* descr,
                      const char* price = "") {
  std::string l = at(at(at(b(50), 1, tooth), 4, code), 8, descr);
  // Only a non-empty price is placed, so the lists without prices compare against the same 50
  // columns with the price area left blank.
  return *price ? at(l, 40, price) : l;
}

class Statements : public QuoteDocuments {
 protected:
  // The statement examples: 500.00 finished (tooth 46), 100.00 suspended
  // (tooth 16), 5 x 40.00 to do (a general item); invoiced `invoiced` net
  // of `discount`.
  void owing_quote(double invoiced, double discount = 50) {
    quote(kRif, "15-01-2024");
    // The item index is not the tooth number: in the expected lines below, index 36 prints as
    // tooth 16, 44 as 46 and 257, the general item, as 0.
    item({.idx = 36, .code = "B02", .state = "S", .price = 100});
    item({.idx = 44, .code = "A01", .state = "F", .price = 500});
    // Five at 40.00 make the 200,00 still to do, so the quote totals 100 + 500 + 200 = 800.
    item({.idx = 257, .code = "G01", .state = "N", .price = 40, .numero = 5});
    // invoice takes the gross amount and the discount: owing_quote(450) records 500 with 50 off,
    // which the statements show as 450 received and 50 of discounts.
    invoice("A", invoiced + discount, discount, "01-02-2024");
  }
  // The LETT records as dbfread reads them, one line each.
  std::vector<std::string> letters() {
    // The script prints one LETT record per line; its output is captured whole and split below.
    const std::string out = dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                                        "/documents/oracle/lett.py " + path("lett.dbf"));
    std::vector<std::string> records;
    std::size_t start = 0;
    // Only text ended by a newline becomes a record, so empty output yields no records and an
    // unterminated trailing piece is dropped.
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
      records.push_back(out.substr(start, end - start));
    return records;
  }
  static std::string today() {
    // The key is read as eight digits, year, month and day, and rewritten with dashes (YYYYMMDD
    // becomes YYYY-MM-DD), the form the LETT records show.
    const std::string k = Date::today().key();
    return k.substr(0, 4) + "-" + k.substr(4, 2) + "-" + k.substr(6, 2);
  }
  // Quotes a text as the script prints a letter's body: only carriage return, line feed and the
  // double quote are escaped, and every other byte is copied as it is.
  static std::string json(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
      if (ch == '\r')
        out += "\\r";
      else if (ch == '\n')
        out += "\\n";
      else if (ch == '"')
        out += "\\\"";
      else
        out.push_back(ch);
    }
    return out + "\"";
  }
};

TEST_F(Statements, TextStatementForEachList) {
  struct Case {
    StatementList list;
    std::vector<std::string> head;
  };
  // The double rule surrounds the heading; the single rule closes the item list.
  const std::string eq(50, '='), rule(50, '-');
  const Case cases[] = {
      {StatementList::with_prices,
       {eq, "   Cod.  OPERAZIONE                    prezzo euro", eq,
        item_line("16", "b02", "corona", "     100,00"),
        item_line("46", "A01", "OTTURAZIONE IN COMPOSITO", "     500,00"),
        item_line(" 0", "g01", "igiene orale professionale com", "     200,00"), rule}},
      {StatementList::items,
       {eq, "   Cod.  OPERAZIONE", eq, item_line("16", "b02", "corona"),
        item_line("46", "A01", "OTTURAZIONE IN COMPOSITO"),
        item_line(" 0", "g01", "igiene orale professionale com"), rule}},
      // Esc on the question: the items without heading.
      {StatementList::none,
       {item_line("16", "b02", "corona"), item_line("46", "A01", "OTTURAZIONE IN COMPOSITO"),
        item_line(" 0", "g01", "igiene orale professionale com"), rule}},
      // Totals only: no item, no rule.
      {StatementList::totals, {}},
  };
  // Finished 500 + suspended 100 - invoiced 450 - discounts 50 = 100 due.
  owing_quote(450);
  // Every list ends with the same totals block; only the part before it changes from case to case.
  for (const Case& c : cases) {
    // Failures are tagged with the enum's numeric value, the only label the trace gets.
    SCOPED_TRACE(static_cast<int>(c.list));
    std::vector<std::string> expected = c.head;
    // Three blank lines, then the totals: 800 total, 500 finished, 100 suspended, 450 received, 50
    // of discounts and 100 due, followed by a blank, the bank text and a final blank.
    expected.insert(expected.end(), {"", "", "", "IMPORTO TOTALE PREVENTIVO:       800,00 euro",
                                     "AMMONTARE LAVORI FINITI:         500,00 euro",
                                     "          LAVORI SOSPESI:        100,00 euro",
                                     "          ANTICIPI RICEVUTI:     450,00 euro",
                                     "          SCONTI EFFETTUATI:      50,00 euro",
                                     "                               ==============",
                                     "IMPORTO A VOSTRO DEBITO:         100,00 euro", "",
                                     std::string("Banca:") + kIban, ""});
    // The bank text is passed in whole and comes back on a line of its own.
    EXPECT_EQ(crlf_lines(documents::statement_text(kRif, c.list, std::string("Banca:") + kIban)),
              expected);
  }
}

TEST_F(Statements, NothingDueAndNoDiscountLeaveTheirLinesOut) {
  struct Case {
    double invoiced, discount;
    bool due_line, discount_line;
  };
  // With 500 finished and 100 suspended: invoiced 600 with 50 off leaves -50, so there is no due
  // line but there is a discount line; 450 with no discount leaves 150 due and no discount line;
  // no invoice leaves all 600 due.
  const Case cases[] = {{600, 50, false, true}, {450, 0, true, false}, {0, 0, true, false}};
  // Each case opens a quote under a number of its own, so earlier items and invoices do not count.
  long rif = kRif;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.invoiced);
    quote(++rif, "15-01-2024");
    item({.idx = 44, .state = "F", .price = 500, .rif = rif});
    item({.idx = 36, .state = "S", .price = 100, .rif = rif});
    // With nothing invoiced no invoice record is written at all, which is the point of the third
    // case.
    if (c.invoiced != 0) invoice("A", c.invoiced + c.discount, c.discount, "01-02-2024", rif);
    const std::string text = documents::statement_text(rif, StatementList::with_prices, "");
    EXPECT_EQ(text.find("IMPORTO A VOSTRO DEBITO:") != std::string::npos, c.due_line) << text;
    // The double rule above the due line comes and goes with it.
    EXPECT_EQ(text.find(" ==============\r\n") != std::string::npos, c.due_line) << text;
    EXPECT_EQ(text.find("SCONTI EFFETTUATI:") != std::string::npos, c.discount_line) << text;
    // An empty bank text prints no bank line.
    EXPECT_EQ(text.find("Banca:"), std::string::npos);
  }
}

TEST_F(Statements, ControlBytesOfTariffTextsBecomeBlanks) {
  // The literal is split so that the hex escape ends after 1b and does not absorb the E3 that
  // follows.
  add("CTAR", {{"COD", Value("C03")},
               {"DESCR", Value(std::string("Ponte\x1b"
                                           "E3 fisso"))}});
  quote(kRif, "15-01-2024");
  item({.idx = 44, .code = "C03", .state = "F", .price = 10});
  const auto lines = crlf_lines(documents::statement_text(kRif, StatementList::items, ""));
  ASSERT_GE(lines.size(), 4u);
  // Index 3 is the first item, after the two rules and the heading; the description comes out
  // upper-cased, with the control byte turned into a blank.
  EXPECT_EQ(lines[3], item_line("46", "C03", "PONTE E3 FISSO"));
}

TEST_F(Statements, StatementGoesToTheCorrespondence) {
  owing_quote(450);
  settings({{"IBAN", Value(std::string(kIban))}});
  const std::string text =
      documents::statement_text(kRif, StatementList::totals, std::string("Banca:") + kIban);
  // The letter is compared with the totals text built above, so these keys must reach the totals
  // list and the correspondence.
  script().keys({key::Right, key::Right, key::Enter, key::Enter});
  EXPECT_FALSE(CON_PRT());
  // A single LETT record whose text field holds the whole statement, dated today.
  EXPECT_EQ(letters(), std::vector<std::string>{"5||" + today() + "|Conto|" + json(text)});
}

TEST_F(Statements, WithoutTheEditRightNothingIsAdded) {
  owing_quote(450);
  // Without the edit right, neither call may leave a record in LETT.
  EDITABLE(false);
  script().keys({key::Enter, key::Enter});
  EXPECT_FALSE(CON_PRT());
  EXPECT_FALSE(EST_PRT());
  EDITABLE(true);
  EXPECT_TRUE(letters().empty());
  // Two tones are heard over the two refused calls.
  EXPECT_EQ(spy().inner.tones().size(), 2u);
}

TEST_F(Statements, StatementLetterReplacesEveryHashByTheAmountDue) {
  struct Case {
    const char* iban;
    std::string bank;
  };
  const std::string privacy =
      "\r\nL'emissione di questo documento dettagliato e' stata richiesta dal Paziente e tale "
      "documento e' stato compilato nel rispetto dell'art.20 comma 1 lett.A del Dlg 196/03\r\n";
  // First without an IBAN, so there is no bank block; then with one, which adds its own line
  // between CRLFs.
  const Case cases[] = {{"", ""}, {kIban, std::string("\r\nBanca: ") + kIban + "\r\n"}};
  owing_quote(450);
  for (const Case& c : cases) {
    // Every # in the setting's text becomes the amount due, here 100,00 twice.
    settings({{"IBAN", Value(std::string(c.iban))},
              {"TXTESTRATT", Value(std::string("Vi dobbiamo # euro (#).\r\nSaluti"))}});
    EXPECT_FALSE(EST_PRT());
    // Letters accumulate across cases, so the latest record is the one checked.
    const auto all = letters();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(),
              "5||" + today() + "|Estratto Conto|" +
                  json("Vi dobbiamo 100,00 euro (100,00).\r\nSaluti" + c.bank + privacy));
  }
}

TEST_F(Statements, NoStatementLetterWhenNothingIsDue) {
  // Invoiced 600 with 50 off against 600 of work leaves -50, so nothing is due.
  owing_quote(600);
  script().key(key::Enter);
  EXPECT_FALSE(EST_PRT());
  EXPECT_GE(spy().screens_with("Il paziente non risulta scoperto contabilmente"), 1);
  EXPECT_GE(spy().screens_with("non viene inviato l'Estratto Conto"), 1);
  EXPECT_TRUE(letters().empty());
}

// The word-processor statement: written in the working folder and handed
// to a stub xdg-open that records its arguments.
class StatementDocument : public Statements {
 protected:
  void SetUp() override {
    Statements::SetUp();
    fs::create_directory(bin_);
    // The stub prints each argument on its own line and appends it to xdg-open.args, so one call
    // with one file leaves one line.
    std::ofstream(bin_ / "xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + path("xdg-open.args") + "\"\n";
    // owner_all makes the stub executable for the test user.
    fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
  }
  std::string tool(const std::vector<std::string>& argv) {
    return print::testing::run_tool(argv).output;
  }
  fs::path bin_ = fs::path(path("bin"));
  // The stub's folder goes first on PATH, so it is found before any real viewer.
  print::testing::ScopedEnv path_{"PATH", path("bin") + ":" + std::getenv("PATH")};
  // A display is set so that CON_PRT goes on to open the document.
  print::testing::ScopedEnv display_{"DISPLAY", ":0"};
  // The viewer's private folder in this test's own, never one that tests
  // running beside it share.
  print::testing::ScopedEnv temp_{"TEMP", path(".")};
};

TEST_F(StatementDocument, HoldsTheLetterheadPatientTablesAndBlueBankLine) {
  owing_quote(450);
  settings({{"M4", Value("Partita IVA 01234567890")}, {"IBAN", Value(std::string(kIban))}});
  // With prices, then the document.
  script().keys({key::Enter, key::Right, key::Enter});
  EXPECT_FALSE(CON_PRT());
  const std::string file = documents::statement_file();
  // The document's name is built from the workstation id.
  EXPECT_EQ(file, "CONTO-" + print::station_id() + ".odt");
  ASSERT_TRUE(fs::exists(file));
  // The viewer opens a copy in a folder of this user's alone, never the
  // shared folder's name, which anyone of the group could replace.
  const std::string args = print::testing::read_file(path("xdg-open.args"));
  // Exactly one argument is expected; the trailing newline is the stub's.
  ASSERT_TRUE(args.ends_with("\n"));
  const fs::path handed = args.substr(0, args.size() - 1);
  EXPECT_TRUE(handed.is_absolute()) << handed;
  EXPECT_EQ(handed.filename(), file);
  struct stat held {};
  // lstat reports a symbolic link standing in place of the folder as a link, without following it.
  ASSERT_EQ(::lstat(handed.parent_path().c_str(), &held), 0);
  EXPECT_EQ(held.st_uid, ::geteuid());
  // The folder has no group or other permission bits.
  EXPECT_EQ(held.st_mode & 0077, 0u);
  EXPECT_EQ(print::testing::read_file(handed), print::testing::read_file(file));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The document in the working folder is readable and writable by owner and group only.
  EXPECT_EQ(st.st_mode & 0777, 0660u);

  // The media type first and stored; content.xml well formed.
  const std::string list = tool({"unzip", "-Z1", file});
  // ODF requires the mimetype entry to come first in the archive and to be stored uncompressed.
  EXPECT_EQ(list.substr(0, list.find('\n')), "mimetype");
  EXPECT_NE(tool({"unzip", "-v", file, "mimetype"}).find("Stored"), std::string::npos);
  // content.xml is extracted into the working folder for xmllint, whose --noout reports only
  // errors.
  ASSERT_EQ(print::testing::run_tool({"unzip", "-o", "-q", file, "content.xml"}).status, 0);
  EXPECT_EQ(print::testing::run_tool({"xmllint", "--noout", "content.xml"}).status, 0);

  // The script prints styles, table rows and paragraphs one per line; in ROW lines T marks a text
  // cell and N a number, and a paragraph's lines are joined with '/'.
  const std::string odf =
      tool({PLANZOTI_PYTHON3, PLANZOTI_SOURCE_DIR "/documents/oracle/odt_statement.py", file});
  for (const char* line : {
           "STYLE P1 color=None weight=bold font=DejaVu Sans size=10pt",
           "STYLE C255 color=#0000ff weight=None font=None size=None",
           "ROW T|TOpe|TDescrizione|TPrezzo",
           "ROW T16|Tb02|Tcorona|N100.00",
           "ROW T46|TA01|TOTTURAZIONE IN COMPOSITO|N500.00",
           "ROW T0|Tg01|Tigiene orale professionale completa|N200.00",
           "ROW TIMPORTO TOTALE PREVENTIVO:|N800.00",
           "ROW TAMMONTARE LAVORI FINITI:|N500.00",
           "ROW TLAVORI SOSPESI:|N100.00",
           "ROW TANTICIPI RICEVUTI:|N450.00",
           "ROW TSCONTI EFFETTUATI:|N50.00",
           "ROW TIMPORTO A VOSTRO DEBITO:|N100.00",
           "P Via Po 2/00100 Roma/Partita IVA 01234567890///",
           "P Sig./ROSSI MARIO/Via Roma 1/00184 ROMA RM/mario@example.org/",
       })
    EXPECT_NE(odf.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << odf;
  // The bank line is a span in the blue style C255 checked above.
  EXPECT_NE(odf.find(std::string("SPAN C255 Banca:") + kIban + "\n"), std::string::npos) << odf;
}

TEST_F(StatementDocument, DebtRowStaysAtZeroOrLessAndDiscountRowGoesWithoutDiscounts) {
  struct Case {
    double invoiced, discount;
    const char* due;
    bool discount_row;
  };
  // With 600 of finished work and 600 invoiced: no discount gives 0.00 and no discount row; 50 off
  // gives -50.00 and the row appears.
  const Case cases[] = {{600, 0, "N0.00", false}, {600, 50, "N-50.00", true}};
  long rif = kRif;
  for (const Case& c : cases) {
    quote(++rif, "15-01-2024");
    item({.idx = 44, .state = "F", .price = 600, .rif = rif});
    invoice("A", c.invoiced + c.discount, c.discount, "01-02-2024", rif);
    script().keys({key::Enter, key::Esc});
    EXPECT_FALSE(CON_PRT());
    // Each case writes over the same document, which is read right after its call.
    const std::string odf =
        tool({PLANZOTI_PYTHON3, PLANZOTI_SOURCE_DIR "/documents/oracle/odt_statement.py",
              documents::statement_file()});
    EXPECT_NE(odf.find(std::string("ROW TIMPORTO A VOSTRO DEBITO:|") + c.due + "\n"),
              std::string::npos)
        << odf;
    EXPECT_EQ(odf.find("SCONTI EFFETTUATI") != std::string::npos, c.discount_row);
    // No bank line: the blue paragraph is empty.
    EXPECT_EQ(odf.find("Banca:"), std::string::npos);
  }
}

TEST_F(StatementDocument, WithoutADisplayTheAlertNamesTheFile) {
  // With neither an X nor a Wayland display, the viewer must not be run.
  print::testing::ScopedEnv no_display("DISPLAY", std::nullopt);
  print::testing::ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
  owing_quote(450);
  script().keys({key::Enter, key::Right, key::Enter, key::Enter});
  EXPECT_FALSE(CON_PRT());
  EXPECT_TRUE(fs::exists(documents::statement_file()));
  EXPECT_GE(spy().screens_with(documents::statement_file()), 1);
  // No args file means the stub was never called.
  EXPECT_FALSE(fs::exists(path("xdg-open.args")));
}

TEST_F(StatementDocument, UnwritableFolderSaysTheDocumentIsNotAvailable) {
  owing_quote(450);
  // A folder under the document's name makes writing the file fail.
  fs::create_directory(documents::statement_file());
  script().keys({key::Enter, key::Right, key::Enter, key::Enter});
  EXPECT_FALSE(CON_PRT());
  EXPECT_GE(spy().screens_with("Errore: documento di testo non disponibile."), 1);
  EXPECT_FALSE(fs::exists(path("xdg-open.args")));
}

}  // namespace

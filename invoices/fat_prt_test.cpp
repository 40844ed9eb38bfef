/*
 * Tests the invoice printout end to end. InvoicePrint builds a practice folder with settings, a
 * tariff, a patient and a quote made current. invoice() adds invoices, and print() runs FAT_PRT
 * with scripted keys and returns the print file split into lines; since l[0] holds the printer
 * set-up, line n of the first page is l[n]. Expectations compare whole lines built independently,
 * ordered runs of lines, and table rows read back by an external reader. PrintOracle runs a
 * parameterised set of cases against a rebuild by an external Python script, and further tests
 * cover the word wrap, the total line, damaged fields, locks, the 730 question and PDF output.
 */
#include "invoices/fat_prt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "datamodel/test_folder.h"
#include "einvoice/issuer_test.h"
#include "invoices/readback_test.h"
#include "lib/db/db.h"
#include "lib/db/test_peer.h"
#include "platform/console/keys.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/ini.h"
#include "settings/mainini.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using platform::core::Date;
using platform::core::Memo;
using platform::core::Number;
using platform::core::Value;

// Numeric field value; width 6 with no decimals suits the key fields, while amounts pass 11, 2.
Value n(double v, int w = 6, int d = 0) {
  return Number{v, w, d};
}

std::string b(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

// Copied here so expectations do not depend on the header's constant.
const std::string kBody = "\x1b(s9h6B";

// A total line as a reader of the printed page sees it: label from column 6
// (after the five blanks), amount and suffix from column 46.
std::string total(const std::string& label, const std::string& amount) {
  // Built apart from total_line: five margin blanks, the template, then label over offset 5 and
  // amount over offset 45. For example, "BOLLO" leaves "BOLLO." as the template's dot shows
  // through.
  std::string line = "     " + "░....."_cp.str() + b(34) + "░░░░,░░░.░░"_cp.str() + b(10);
  line.replace(5, label.size(), label);
  line.replace(45, amount.size(), amount);
  return line;
}

class InvoicePrint : public dmtest::PracticeTables {
 protected:
  void SetUp() override {
    PracticeTables::SetUp();
    // Written before INILOAD reads it, so each test starts from the same main configuration.
    std::ofstream("main.ini", std::ios::binary) << einvoice_test::kMainIni;
    AINI() = INILOAD("main.ini");
    SETDEV("OUT");
    // The settings record gives two sender lines, the place, and one copy.
    add("CSETUP", {{"M1", Value("Studio Dentistico Bianchi")},
                   {"M2", Value("Via Po 2")},
                   {"D1", Value("Milano")},
                   {"NCF", n(1, 1)}});
    add("CTAR", {{"COD", Value("A01")}, {"DESCR", Value("Otturazione")}});
    const std::uint32_t p = add("CCLI", {{"CRIF", n(1)},
                                         {"COGNOME", Value("BIANCHI")},
                                         {"NOME", Value("ANNA")},
                                         {"CF", Value("BNCNNA80A41F205U")},
                                         {"INDIRIZZO", Value("Via Verdi 3")},
                                         {"CAP", Value("20100")},
                                         {"CITTA", Value("Milano")},
                                         {"SP", Value("MI")},
                                         {"CODUFFPA", Value("0000000")}});
    // The patient and the quote are made current because the header, the wording question and the
    // item table read CCLI and CINT's current records.
    EXPECT_TRUE(table("CCLI").go_to(p).ok());
    const std::uint32_t q = add("CINT", {{"CRIF", n(1)},
                                         {"RIF", n(5)},
                                         {"TITOLO", Value("Sig.ra")},
                                         {"COGNOME", Value("ROSSI")},
                                         {"NOME", Value("MARIA")},
                                         {"INDIRIZZO", Value("Via Verdi 3")},
                                         {"CAP", Value("20100")},
                                         {"CITTA", Value("Milano")},
                                         {"SP", Value("MI")},
                                         {"CF", Value("RSSMRA80A41F205Y")}});
    EXPECT_TRUE(table("CINT").go_to(q).ok());
  }
  void TearDown() override { print::discard(); }

  // The single settings record is locked, changed, committed and unlocked; each ASSERT stops the
  // test at the first failing step.
  void settings(const char* name, const Value& v) {
    platform::dbf::WorkArea& a = table("CSETUP");
    ASSERT_TRUE(a.go_top().ok());
    ASSERT_TRUE(a.lock_record(a.recno()).ok());
    ASSERT_TRUE(a.put(name, v).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }
  // An invoice of the quote; the last one added is current.
  std::uint32_t invoice(long frif, const char* tipo, long numero, const char* series,
                        double importo, const char* date, const dmtest::Fields& extra = {}) {
    // Extra fields follow these defaults. The tests rely on an extra OGGETTO or MPAG taking
    // effect, as long_subject and the payment-mode cases show.
    dmtest::Fields f = {{"FRIF", n(frif)},
                        {"RIF", n(5)},
                        {"TIPO", Value(tipo)},
                        {"NUMERO", n(numero, 4)},
                        {"VERSIONEPA", Value(series)},
                        {"IMPORTO", n(importo, 11, 2)},
                        {"DEMISS", Value(Date::from_text(date))},
                        {"MPAG", Value("MP01")},
                        {"OGGETTO", Value(Memo{"Cure odontoiatriche"})}};
    f.insert(f.end(), extra.begin(), extra.end());
    const std::uint32_t r = add("CFAT", f);
    EXPECT_TRUE(table("CFAT").go_to(r).ok());
    // CFAT is selected because FAT_PRT prints the current invoice of the selected table.
    EXPECT_TRUE(db::workspace().select("CFAT"));
    return r;
  }
  // Prints with the answers after the device menu and the XML file's alert;
  // the lines of the print file (the first holds the printer set-up).
  std::vector<std::string> print(int mode, const std::vector<int>& answers = {}) {
    // The device menu is answered with 'O' and Enter. On an exception every screen shown is
    // reported before rethrowing, so the failing question is visible.
    spy().shown.clear();
    script().key('O').key(key::Enter);
    for (int k : answers) script().key(k);
    try {
      FAT_PRT(mode);
    } catch (...) {
      for (const auto& sc : spy().shown) ADD_FAILURE() << sc;
      throw;
    }
    // Every scripted key must be used; a leftover key means a question expected by the test was
    // never asked.
    EXPECT_EQ(spy().inner.pending_steps(), 0u);
    const std::string file = print::testing::read_file(print::stream_path());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = file.find("\r\n", start);
      // The text after the last CRLF is kept as the final element. That is where the eject's form
      // feed ends up, with no line break after it.
      lines.push_back(file.substr(start, end == std::string::npos ? end : end - start));
      if (end == std::string::npos) break;
      start = end + 2;
    }
    return lines;
  }
  // The live rows of a table as dbfread reads them: the named fields, "|"
  // between them.
  std::vector<std::string> rows(const char* file, const std::string& fields) {
    (void)ws().commit_all();
    // Commits all pending writes first so the external reader sees what printing stored.
    return invtest::dbf_rows(path(file), fields);
  }
  // Counts lines containing text anywhere, whereas has() needs an exact whole line.
  static int count_of(const std::vector<std::string>& lines, const std::string& text) {
    int c = 0;
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) ++c;
    return c;
  }
  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
};

// Cases cover an empty text giving one empty line, a double blank collapsing, an over-long word
// alone on its line, and an exact fit at width 7.
TEST(Str2Ar, GathersWordsIntoLinesOfTheWidth) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 10, {""}},
      {"uno due tre", 7, {"uno due", "tre"}},
      {"uno  due", 20, {"uno due"}},
      {"brevissimo lunghissimaparola x", 8, {"brevissimo", "lunghissimaparola", "x"}},
      {"abc def", 7, {"abc def"}},
  };
  for (const Case& c : cases) {
    // Starting from "before" checks that lines are appended, not replacing the list.
    std::vector<std::string> list = {"before"};
    STR2AR(c.text, c.width, list);
    std::vector<std::string> expected = {"before"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(list, expected) << c.text;
  }
}

TEST(TotalLine, LabelAndAmountOverTheTemplate) {
  // "BOLLO" leaves the template's sixth character, a dot.
  const std::string line = invoices::total_line("BOLLO", "       2,00 +  euro");
  EXPECT_EQ(line.substr(0, 6), "BOLLO.");
  EXPECT_EQ(line.substr(40), "       2,00 +  euro  ");
  // 6 label characters, 34 blanks, 11 amount characters and 10 blanks make 61.
  EXPECT_EQ(line.size(), 61u);
}

// A damaged amount stops the printout with the damaged-field error before
// anything is printed or counted: never a 0,00 in its place.
TEST_F(InvoicePrint, ADamagedAmountPrintsNothing) {
  // Raw bytes that no amount field can read as a value, written over the field's stored text.
  struct Case {
    const char* field;
    const char* bytes;
  } cases[] = {{"IMPORTO", "        nan"},
               {"IMPORTO", "       -inf"},
               {"IMPORTO", "      1e300"},
               {"SCONTO", "      12A,4"},
               {"BOLLO", "  1.2.3"}};
  const std::uint32_t r = invoice(1, "A", 12, "     ", 500, "10-03-2020");
  platform::dbf::DbfFile& cfat = *table("CFAT").table();
  std::string whole;
  ASSERT_TRUE(cfat.read_record(r, whole).ok());
  for (const Case& c : cases) {
    std::string record = whole;
    // The raw bytes are written at the field's offset in the record, bypassing the field's own
    // checks.
    record.replace(cfat.offsets()[static_cast<std::size_t>(cfat.field_index(c.field))],
                   std::string(c.bytes).size(), c.bytes);
    ASSERT_TRUE(cfat.write_record(r, record).ok());
    ASSERT_TRUE(table("CFAT").go_to(r).ok());
    // Both modes must stop with the error naming the record and the field, open no print stream,
    // leave no listing, count no copy and write no XML file.
    for (int mode : {0, 1}) {
      spy().shown.clear();
      script().key('O').key(key::Enter);
      FAT_PRT(mode);
      EXPECT_EQ(spy().inner.pending_steps(), 0u) << c.bytes;
      EXPECT_GT(spy().screens_with("ERRORE: campo danneggiato, stampa non eseguita"), 0) << c.bytes;
      EXPECT_GT(spy().screens_with("record " + std::to_string(r) + ", field " + c.field), 0)
          << c.bytes;
      EXPECT_FALSE(print::stream_open());
      EXPECT_FALSE(print::testing::out_listing()) << c.bytes;
    }
    EXPECT_EQ(number("CFAT", "COPIE"), 0) << c.bytes;
    EXPECT_FALSE(std::filesystem::exists(path("xml/20-0012.xml"))) << c.bytes;
  }
  // The same invoice whole prints.
  ASSERT_TRUE(cfat.write_record(r, whole).ok());
  ASSERT_TRUE(table("CFAT").go_to(r).ok());
  EXPECT_TRUE(has(print(0), total("IN ACCONTO  ", "     500,00 =  euro")));
  print::discard();

  // A settlement whose item table meets a damaged price: nothing printed,
  // no copy counted, no printing date set.
  const std::uint32_t item = add("CDAT", {{"RIF", n(5)},
                                          {"IDX", n(1, 3)},
                                          {"COD_TAR", Value("A01")},
                                          {"STATO", Value("F")},
                                          {"PREZZO", n(10, 11, 2)}});
  platform::dbf::DbfFile& cdat = *table("CDAT").table();
  ASSERT_TRUE(cdat.read_record(item, whole).ok());
  whole.replace(cdat.offsets()[static_cast<std::size_t>(cdat.field_index("PREZZO"))], 11,
                "      1O,00");
  ASSERT_TRUE(cdat.write_record(item, whole).ok());
  const std::uint32_t settlement = invoice(2, "S", 13, "     ", 10, "10-03-2020");
  spy().shown.clear();
  // The third Enter answers the XML file's warning about this settlement's items before printing
  // reaches the table.
  script().key('O').key(key::Enter).key(key::Enter);  // the device, the XML alert, this one
  FAT_PRT(1);
  EXPECT_EQ(spy().inner.pending_steps(), 0u);
  EXPECT_GT(spy().screens_with("ERRORE: campo danneggiato, stampa non eseguita"), 0);
  EXPECT_GT(spy().screens_with("field PREZZO"), 0);
  EXPECT_FALSE(print::testing::out_listing());
  // The current record is set again because the failed print may leave CFAT elsewhere, and neither
  // COPIE nor DATASTAMPA may have changed.
  ASSERT_TRUE(table("CFAT").go_to(settlement).ok());
  EXPECT_EQ(number("CFAT", "COPIE"), 0);
  EXPECT_TRUE(field("CFAT", "DATASTAMPA").as_date().empty());
}

TEST_F(InvoicePrint, AdvancePrintsOnlyTheAmountDueAndTheFixedLayout) {
  invoice(1, "A", 12, "     ", 500, "10-03-2020");
  const std::vector<std::string> l = print(0);
  EXPECT_TRUE(l[0].ends_with("\x1b(10U\x1b(s0T")) << l[0];
  // The letterhead keeps the sender field's trailing blanks.
  EXPECT_EQ(l[1],
            "\x1b(s10h9B"
            "Studio Dentistico Bianchi" +
                b(40));
  // Recipient lines start at index 10 after seven sender lines and two blanks. The empty NOTA is
  // omitted, so the address takes index 12 and postcode and city index 13.
  EXPECT_EQ(l[10], kBody + b(35) + "Sig.ra");
  EXPECT_EQ(l[11], kBody + b(35) + "ROSSI MARIA");
  EXPECT_EQ(l[13], kBody + b(35) + "20100 Milano (MI)");
  // The quote's 16-character fiscal code is labelled "C.F.:", after the seven-line address block.
  EXPECT_EQ(l[17], b(35) + "C.F.:RSSMRA80A41F205Y");
  EXPECT_EQ(l[19], "     Milano, li 10-03-2020");
  EXPECT_EQ(l[21], "     FATTURA N. 12/2020  ");
  EXPECT_TRUE(has(l, total("IN ACCONTO  ", "     500,00 =  euro")));
  // An advance with no adjustments prints only "IN ACCONTO", never a TOTALE line.
  EXPECT_EQ(count_of(l, "TOTALE"), 0);
  // The payment line is the 54th printed line, the footer from the 59th.
  EXPECT_EQ(l[54],
            "     \x1b(s11h9B"
            "MP01 Contanti: \x1b(s15h6B"
            "Indetraibile ai sensi dell'art.85 della Legge di Bilancio 2020");
  EXPECT_EQ(l[59], kBody + "     \x1b(s15h6B" +
                       "Esente da IVA ai sensi degli articoli 10 e 18 del D.P.R. 633/72 e "
                       "successive modificazioni.");
  EXPECT_TRUE(l[60].starts_with(kBody + "     \x1b(s15h6B" + "Documento stilato")) << l[60];
  // 61 lines in all: the set-up line, 57 counted lines, the uncounted payment line and two footer
  // lines.
  EXPECT_EQ(l.size(), 61u);
  // The page ejected after the last line.
  EXPECT_NE(l[60].find("679/2016.\f"), std::string::npos);
  // One copy is counted and the first print date set to today.
  EXPECT_EQ(number("CFAT", "COPIE"), 1);
  EXPECT_EQ(field("CFAT", "DATASTAMPA").as_date(), Date::today());
}

// Two invoices of a year with one number in two series print the number
// their XML files give them.
TEST_F(InvoicePrint, TheTitleCarriesTheSeriesAsTheXmlFileNumbers) {
  struct Case {
    const char* series;
    // Sequence number, series and two-digit year as the XML file writes them.
    const char* numero;  // in the XML file
    const char* title;
  } cases[] = {
      {"FPR12", "00001/FPR/20", "     FATTURA N. 1/FPR/2020  "},
      {"     ", "00001/20", "     FATTURA N. 1/2020  "},
  };
  long frif = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.series);
    invoice(++frif, "A", 1, c.series, 500, "10-03-2020");
    const std::vector<std::string> l = print(0);
    print::discard();
    ASSERT_GT(l.size(), 21u);
    EXPECT_EQ(l[21], c.title);
    // The clipboard holds the XML file's path, which read_file opens.
    const std::string xml = print::testing::read_file(spy().inner.clipboard());
    EXPECT_THAT(xml, ::testing::HasSubstr(std::string("<Numero>") + c.numero + "</Numero>"));
  }
}

// Each case lists lines that must appear in this order, each searched for after the one before.
TEST_F(InvoicePrint, TotalsBlocksByType) {
  struct Case {
    const char* tipo;
    double importo;
    dmtest::Fields extra;
    std::vector<std::string> lines;
  } cases[] = {
      {"T",
       500,
       {{"BOLLO", n(2, 7, 2)}},
       {total("TOTALE", "     500,00    euro"), total("BOLLO", "       2,00 +  euro"),
        "     " + b(39) + std::string(13, '\xC4'), total("TOTALE AVERE", "     502,00 =  euro")}},
      {"A",
       1000,
       {{"SCONTO", n(100, 11, 2)}, {"IVA", n(22, 5, 2)}, {"RA", n(20, 5, 2)}},
       {total("TOTALE", "   1.000,00    euro"), total("SCONTO", "     100,00 -  euro"),
        total("IVA:22% su:     900,00", "     198,00 +  euro"),
        total("RIT.ACC.:20% su:     900,00", "     180,00 -  euro"),
        total("IN ACCONTO  ", "     918,00 =  euro")}},
  };
  long frif = 0;
  for (const Case& c : cases) {
    invoice(++frif, c.tipo, 3, "     ", c.importo, "10-03-2020", c.extra);
    const std::vector<std::string> l = print(0);
    std::size_t at = 0;
    for (const std::string& want : c.lines) {
      while (at < l.size() && l[at] != want) ++at;
      EXPECT_LT(at, l.size()) << c.tipo << ": " << want;
    }
    print::discard();
  }
}

TEST_F(InvoicePrint, SettlementSubtractsAdvancesAndAddsBackACreditNote) {
  // An advance, a credit note and the settlement of one quote; the settlement is printed since it
  // is added last.
  invoice(1, "A", 7, "FPR12", 300, "10-01-2020");
  invoice(2, "N", 8, "     ", 50, "11-01-2020");
  invoice(3, "S", 9, "     ", 750, "12-01-2020");
  // The XML file's warning about a quote without items.
  const std::vector<std::string> l = print(0, {key::Enter});
  const std::vector<std::string> want = {
      total("TOTALE", "   1.000,00 =  euro"),
      total("ACCONTO DEL 10-01-2020 FATT.Nr:FPR/   7", "     300,00 -  euro"),
      total("ACCONTO DEL 11-01-2020 FATT.Nr:   /   8", "      50,00 +  euro"),
      "     " + b(39) + std::string(13, '\xC4'),
      total("TOTALE AVERE A SALDO:", "     750,00 =  euro")};
  std::size_t at = 0;
  for (const std::string& w : want) {
    while (at < l.size() && l[at] != w) ++at;
    EXPECT_LT(at, l.size()) << w;
  }
}

TEST_F(InvoicePrint, LetterReprintAndCopies) {
  // Letter A goes into the number, as in "12/A/". With NCF 2, one print makes two copies and
  // counts both.
  settings("L1", Value("A"));
  settings("NCF", n(2, 1));
  invoice(1, "A", 12, "     ", 500, "10-03-2020");
  std::vector<std::string> l = print(0);
  EXPECT_EQ(count_of(l, "FATTURA N. 12/A/2020  "), 2);
  EXPECT_EQ(number("CFAT", "COPIE"), 2);
  print::discard();

  // A reprint: one copy and the question; "Copia conforme" in the title.
  l = print(0, {key::Enter});
  EXPECT_EQ(spy().screens_with("Ristampa Fattura"), 1);
  EXPECT_EQ(count_of(l, "FATTURA N. 12/A/2020  COPIA CONFORME ALL'ORIGINALE"), 1);
  EXPECT_EQ(number("CFAT", "COPIE"), 3);
}

TEST_F(InvoicePrint, AnotherWorkstationHoldingTheInvoicePrintsUncounted) {
  const std::uint32_t r = invoice(1, "A", 12, "     ", 500, "10-03-2020");
  // A second process holds the invoice's record lock, so every counting attempt is refused.
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cfat.dbf") + " CFAT 0"), "ok");
  ASSERT_EQ(peer.ask("rlock " + std::to_string(r)), "ok");
  // The invoice is still printed once, but nothing is counted or dated, as the reader of the file
  // confirms with empty fields.
  const std::vector<std::string> l = print(0);
  EXPECT_EQ(count_of(l, "FATTURA N. 12/2020"), 1);
  ASSERT_EQ(peer.ask("unlock"), "ok");
  ASSERT_TRUE(table("CFAT").go_to(r).ok());
  EXPECT_EQ(number("CFAT", "COPIE"), 0);
  EXPECT_TRUE(field("CFAT", "DATASTAMPA").as_date().empty());
  EXPECT_EQ(rows("cfat.dbf", "COPIE,DATASTAMPA"), std::vector<std::string>{"|"});
}

TEST_F(InvoicePrint, The730QuestionAndItsWording) {
  settings("FLG_730", Value(true));
  struct Case {
    std::vector<int> keys;
    const char* stored;
    const char* verb;
  } cases[] = {
      {{key::Esc}, " ", nullptr},
      {{key::Enter}, " ", nullptr},
      {{key::Right, key::Enter}, "S", "AUTORIZZO "},
      {{key::Right, key::Right, key::Enter}, "N", "NON AUTORIZZO "},
  };
  long frif = 0;
  for (const Case& c : cases) {
    invoice(++frif, "A", 12, "     ", 500, "10-03-2020");
    const std::vector<std::string> l = print(0, c.keys);
    EXPECT_EQ(text("CFAT", "FLG_NO730"), c.stored);
    if (c.verb != nullptr) {
      // With the payment line at 54, the 730 lines take indexes 55 to 57, the verb on the last.
      EXPECT_EQ(l[57], kBody + "     \x1b(s11h9B" + c.verb + "\x1b(s15h6B" +
                           " alla trasmissione telematica dei dati.");
    } else {
      EXPECT_EQ(count_of(l, "AUTORIZZO"), 0);
    }
    // The footer starts at the 59th line either way.
    EXPECT_NE(l[59].find("Esente da IVA"), std::string::npos) << c.stored;
    print::discard();
  }
}

TEST_F(InvoicePrint, ItemTableBreaksPagesAndAnAdvanceRefusesIt) {
  // 70 items, the first in state N to show that N is printed too.
  for (int i = 0; i < 70; ++i)
    add("CDAT", {{"RIF", n(5)},
                 {"IDX", n(i + 1, 3)},
                 {"COD_TAR", Value("A01")},
                 {"STATO", Value(i == 0 ? "N" : "F")},
                 {"PREZZO", n(10, 11, 2)}});
  invoice(1, "S", 4, "     ", 700, "10-03-2020");
  std::vector<std::string> l = print(1);
  // After 62 lines within the table, and after a table that leaves no room
  // for the totals.
  EXPECT_EQ(count_of(l, "* segue *"), 2);
  EXPECT_EQ(count_of(l, "FATTURA N. 4/2020  " + "PAGINA N° 2"_cp.str()), 1);
  EXPECT_EQ(count_of(l, "FATTURA N. 4/2020  " + "PAGINA N° 3"_cp.str()), 1);
  // Items in state N are printed too; slot 1 is tooth 18.
  std::string first_item;
  for (const std::string& line : l)
    if (first_item.empty() && line.find("Otturazione") != std::string::npos) first_item = line;
  // The tooth position, code and description print, then blanks where the quantity would go, since
  // tooth items show none, then the price.
  EXPECT_EQ(first_item, b(5) + " 18 A01   Otturazione" + b(28) + b(5) + "    10,00");
  print::discard();

  invoice(2, "A", 5, "     ", 100, "10-03-2020");
  // Mode 1 on an advance alerts and prints the plain layout without the table.
  l = print(1, {key::Enter});
  EXPECT_EQ(spy().screens_with("SOLO per le fatture a SALDO"), 1);
  EXPECT_EQ(count_of(l, "DENTE COD"), 0);
}

TEST_F(InvoicePrint, LongSubjectContinuesWithAHeaderBeforeTheTotals) {
  std::string subject;
  // 70 subject lines overflow the first page, and the remainder leaves the second too full for the
  // totals.
  for (int i = 0; i < 70; ++i) subject += "riga " + std::to_string(i) + "\r\n";
  invoice(1, "A", 12, "     ", 500, "10-03-2020", {{"OGGETTO", Value(Memo{subject})}});
  const std::vector<std::string> l = print(0);
  EXPECT_GE(count_of(l, "PAGINA N° 2"_cp.str()), 1);
  // The payment line follows a page that has a header.
  int last_header = -1, payment = -1;
  for (int i = 0; i < static_cast<int>(l.size()); ++i) {
    if (l[i].find("FATTURA N. 12/2020") != std::string::npos) last_header = i;
    if (l[i].find("MP01 Contanti") != std::string::npos) payment = i;
  }
  ASSERT_GT(payment, last_header);
  // The payment line lies within one page of the last header, so the totals never run on without a
  // header.
  EXPECT_LE(payment - last_header, 60);
}

// The print file read by an independent reader: it rebuilds every line of
// every page from the tables with its own arithmetic and compares them with
// the printer sequences taken out (and their selections line by line).
class PrintOracle;
// One printout as the external script checks it: prepare adds the data, with the printed invoice
// last.
struct OracleCase {
  const char* name;
  std::function<void(PrintOracle&)> prepare;  // the printed invoice added last
  int mode = 0;
  std::vector<int> answers = {};
  // The oracle's expected page total is pages times copies.
  int copies = 1;
  bool conforme = false;
  int pages = 1;
  // A settlement: TOTALE less the invoices before, as read on the page.
  const char* balance = nullptr;
};

// Names the parameter by its case in gtest's output.
void PrintTo(const OracleCase& c, std::ostream* os) {
  *os << c.name;
}

// The using-declarations make the fixture's protected helpers callable from the case lambdas.
class PrintOracle : public InvoicePrint, public ::testing::WithParamInterface<OracleCase> {
 public:
  // Public for the cases' set-up.
  using InvoicePrint::add;
  using InvoicePrint::invoice;
  using InvoicePrint::print;
  using InvoicePrint::settings;
};

std::string rebuilt(InvoicePrint& t, long frif, const OracleCase& c) {
  // The script reads the folder's tables and the print file and rebuilds every page. It answers
  // "ok" with the page count, plus a "balance" line for settlements.
  return dmtest::run(
      std::string(PLANZOTI_PYTHON3) + " " PLANZOTI_SOURCE_DIR "/invoices/oracle/printout.py " +
      t.dir() + " " + print::stream_path().string() + " " + std::to_string(frif) + " " +
      std::to_string(c.mode) + " " + std::to_string(c.copies) + (c.conforme ? " conforme" : ""));
}

void items(PrintOracle& t, int count, const char* state_of_first) {
  // The last item takes slot 260 with quantity 3, making it a general item; the others are tooth
  // slots 1 onward with quantity 1. Prices rise by one from 10.
  for (int i = 0; i < count; ++i)
    t.add("CDAT", {{"RIF", n(5)},
                   {"IDX", n(i == count - 1 ? 260 : i + 1, 3)},
                   {"COD_TAR", Value("A01")},
                   {"STATO", Value(i == 0 ? state_of_first : "F")},
                   {"NUMERO", n(i == count - 1 ? 3 : 1, 2)},
                   {"PREZZO", n(10 + i, 11, 2)}});
}

const OracleCase kOracleCases[] = {
    {.name = "advance",
     .prepare = [](PrintOracle& t) { t.invoice(1, "A", 12, "     ", 500, "10-03-2020"); }},
    {.name = "electronic_series",
     .prepare =
         [](PrintOracle& t) {
           t.settings("L1", Value("A"));
           t.invoice(1, "A", 12, "FPR12", 500, "10-03-2020");
         }},
    {.name = "stamp",
     .prepare =
         [](PrintOracle& t) {
           t.invoice(1, "T", 3, "     ", 500, "10-03-2020", {{"BOLLO", n(2, 7, 2)}});
         }},
    {.name = "settlement",
     .prepare =
         [](PrintOracle& t) {
           t.invoice(1, "A", 7, "FPR12", 300, "10-01-2020");
           t.invoice(2, "S", 8, "     ", 700, "12-01-2020");
         },
     // The XML file's warning about a quote without items.
     .answers = {key::Enter},
     .balance = "700.00"},
    {.name = "every_detail_and_a_postscript",
     .prepare =
         [](PrintOracle& t) {
           t.settings("L1", Value("A"));
           t.settings("PSFATT", Value(Memo{"Operazione soggetta a imposta di bollo assolta in "
                                           "modo virtuale come da autorizzazione dell'ufficio "
                                           "delle entrate di Milano.\r\nGrazie."}));
           platform::dbf::WorkArea& q = t.table("CINT");
           ASSERT_TRUE(q.lock_record(q.recno()).ok());
           // An 11-digit code is labelled "Iva:" instead of "C.F.:".
           ASSERT_TRUE(q.put("CF", Value("01234567890")).ok());
           // A control byte in the data never reaches the printer as one.
           ASSERT_TRUE(q.put("NOTA", Value("c/o Studio \x1b(s3B Legale")).ok());
           ASSERT_TRUE(q.commit().ok());
           ASSERT_TRUE(q.unlock_all().ok());
           t.invoice(1, "A", 12, "     ", 1000.05, "10-03-2020",
                     {{"SCONTO", n(100, 11, 2)},
                      {"IVA", n(22, 5, 2)},
                      {"RA", n(20, 5, 2)},
                      {"BOLLO", n(2, 7, 2)},
                      {"MPAG", Value("MP05")},
                      {"FLG_NO730", Value("S")}});
         }},
    {.name = "settlement_with_a_credit_note",
     .prepare =
         [](PrintOracle& t) {
           t.invoice(1, "A", 7, "FPR12", 300, "10-01-2020");
           t.invoice(2, "N", 8, "     ", 50, "11-01-2020");
           t.invoice(3, "S", 9, "     ", 750, "12-01-2020",
                     {{"SCONTO", n(50, 11, 2)}, {"IVA", n(10, 5, 2)}, {"MPAG", Value("MP12")}});
         },
     .answers = {key::Enter},
     .balance = "750.00"},
    {.name = "credit_note",
     .prepare =
         [](PrintOracle& t) {
           t.invoice(1, "N", 4, "     ", 80, "10-03-2020", {{"MPAG", Value("MP08")}});
         }},
    {.name = "items_asked_of_an_advance",
     .prepare =
         [](PrintOracle& t) {
           items(t, 3, "F");
           t.invoice(1, "A", 5, "     ", 100, "10-03-2020");
         },
     .mode = 1,
     .answers = {key::Enter}},
    {.name = "items_over_three_pages",
     .prepare =
         [](PrintOracle& t) {
           items(t, 70, "N");
           t.invoice(1, "S", 4, "     ", 700, "10-03-2020");
         },
     .mode = 1,
     // The XML file's warning: the items no longer match the settlement.
     .answers = {key::Enter},
     .pages = 3,
     .balance = "700.00"},
    {.name = "items_and_a_postscript_leave_no_room_for_the_totals",
     .prepare =
         [](PrintOracle& t) {
           t.settings("PSFATT",
                      Value(Memo{"Pagamento da effettuarsi entro trenta giorni dalla data della "
                                 "fattura mediante bonifico bancario sul conto indicato; in caso "
                                 "di ritardo saranno applicati gli interessi di legge previsti."}));
           // The first item, in a state of its own, is left out.
           items(t, 16, "x");
           t.invoice(1, "S", 4, "     ", 700, "10-03-2020");
         },
     .mode = 1,
     .answers = {key::Enter},
     .pages = 2,
     .balance = "700.00"},
    {.name = "settlement_without_items",
     .prepare =
         [](PrintOracle& t) {
           t.invoice(1, "A", 7, "     ", 300, "10-01-2020");
           t.invoice(2, "Z", 8, "     ", 400, "12-01-2020",
                     {{"IVA", n(22, 5, 2)}, {"RA", n(20, 5, 2)}, {"MPAG", Value("MP02")}});
         }},
    {.name = "long_recipient_and_a_marked_subject",
     .prepare =
         [](PrintOracle& t) {
           platform::dbf::WorkArea& q = t.table("CINT");
           ASSERT_TRUE(q.lock_record(q.recno()).ok());
           // Note and address longer than 35 columns wrap into extra recipient pieces, of which
           // only seven lines print.
           ASSERT_TRUE(q.put("NOTA", Value("presso lo Studio Legale Associato Bianchi Verdi e "
                                           "Neri, ufficio amministrazione, secondo piano"))
                           .ok());
           ASSERT_TRUE(
               q.put("INDIRIZZO", Value("Via del Lungotevere dei Vallati Sinistro 12 scala B"))
                   .ok());
           ASSERT_TRUE(q.commit().ok());
           ASSERT_TRUE(q.unlock_all().ok());
           t.invoice(1, "A", 12, "     ", 500, "10-03-2020",
                     {{"OGGETTO", Value(Memo{"@01Cure odontoiatriche"})}});
         }},
    {.name = "long_subject",
     .prepare =
         [](PrintOracle& t) {
           std::string subject =
               "Cure odontoiatriche\teseguite nel corso dell'anno presso lo studio come da "
               "preventivo accettato\r\n";
           // A tab in the first subject line and 70 further lines push the totals to a third page.
           for (int i = 0; i < 70; ++i) subject += "riga " + std::to_string(i) + "\r\n";
           t.invoice(1, "A", 12, "     ", 500, "10-03-2020", {{"OGGETTO", Value(Memo{subject})}});
         },
     .pages = 3},
    {.name = "two_copies",
     .prepare =
         [](PrintOracle& t) {
           t.settings("NCF", n(2, 1));
           t.invoice(1, "A", 12, "     ", 500, "10-03-2020");
         },
     .copies = 2},
    {.name = "reprint",
     .prepare =
         [](PrintOracle& t) {
           t.settings("NCF", n(2, 1));
           t.invoice(1, "A", 12, "     ", 500, "10-03-2020");
           // The first print counts two copies, so the case's own print is a reprint and Enter
           // chooses the conforming copy.
           t.print(0);
           print::discard();
         },
     .answers = {key::Enter},
     .conforme = true},
    {.name = "opposition_to_730",
     .prepare =
         [](PrintOracle& t) {
           t.settings("FLG_730", Value(true));
           t.invoice(1, "A", 12, "     ", 500, "10-03-2020");
         },
     .answers = {key::Right, key::Right, key::Enter}},
};

TEST_P(PrintOracle, EveryLineAsTheTablesMakeIt) {
  const OracleCase& c = GetParam();
  c.prepare(*this);
  // A failed ASSERT inside prepare returns only from the lambda, so the test stops here instead of
  // printing half-built data.
  if (HasFatalFailure()) return;
  // The number is read before printing, while the printed invoice is still current.
  const long frif = number("CFAT", "FRIF");
  (void)print(c.mode, c.answers);
  // With a balance, the script also reports the amount due read off the settlement's page.
  std::string want = "ok " + std::to_string(c.pages * c.copies) + "\n";
  if (c.balance != nullptr) want += std::string("balance ") + c.balance + "\n";
  EXPECT_EQ(rebuilt(*this, frif, c), want);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintOracle, ::testing::ValuesIn(kOracleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What printing stores, read back by dbfread: copies counted up to 99, the
// first print date kept, the 730 answer.
TEST_F(InvoicePrint, PrintingStoresCopiesDateAndThe730Answer) {
  settings("NCF", n(2, 1));
  settings("FLG_730", Value(true));
  const std::string today = Date::today().format("dd-mm-yyyy");
  struct Case {
    dmtest::Fields before;
    std::vector<int> answers;
    const char* stored;
  } cases[] = {
      {{}, {key::Right, key::Right, key::Enter}, "2|$|N"},
      {{{"FLG_NO730", Value("S")}}, {}, "2|$|S"},
      // A reprint: the question "Ristampa Fattura", one copy, 99 the most.
      {{{"COPIE", n(99, 2)}, {"DATASTAMPA", Value(Date::from_text("02-01-2021"))}},
       {key::Enter, key::Enter},
       "99|02-01-2021|"},
      {{{"COPIE", n(4, 2)}}, {key::Enter, key::Esc}, "5|$|"},
  };
  long frif = 0;
  std::vector<std::string> want;
  for (const Case& c : cases) {
    ++frif;
    invoice(frif, "A", frif, "     ", 500, "10-03-2020", c.before);
    (void)print(0, c.answers);
    print::discard();
    std::string w = std::to_string(frif) + "|" + c.stored;
    if (const auto at = w.find('$'); at != std::string::npos) w.replace(at, 1, today);
    want.push_back(w);
  }
  // Rows come back in record order, one per case.
  EXPECT_EQ(rows("cfat.dbf", "FRIF,COPIE,DATASTAMPA,FLG_NO730"), want);
}

// The PDF device: one copy whatever NCF says, a document of one page with
// the invoice's lines; the XML file written first is valid.
TEST_F(InvoicePrint, ThePdfDeviceMakesOneCopyAndTheXmlFileIsValid) {
  // With no display the viewer cannot start, which takes the last scripted Enter.
  print::testing::ScopedEnv display{"DISPLAY", std::nullopt};
  print::testing::ScopedEnv wayland{"WAYLAND_DISPLAY", std::nullopt};
  // The program's own renderer.
  INIPUT(AINI(), std::string("pdf"), std::string("pdfmake"), "");
  settings("NCF", n(2, 1));
  invoice(1, "A", 12, "     ", 500, "10-03-2020",
          {{"IVA", n(22, 5, 2)}, {"BOLLO", n(2, 7, 2)}, {"FLG_NO730", Value("N")}});
  spy().shown.clear();
  // The device menu, the XML file's alert, the viewer missing on a test run.
  script().key('P').key(key::Enter).key(key::Enter);
  FAT_PRT(0);
  EXPECT_EQ(spy().inner.pending_steps(), 0u);
  EXPECT_EQ(LASTPRDEV(), "PDF.PRN");
  // One copy counted despite NCF 2, since the device name starts with PDF.
  EXPECT_EQ(rows("cfat.dbf", "COPIE"), std::vector<std::string>{"1"});
  EXPECT_EQ(rebuilt(*this, 1, {.name = "pdf", .prepare = {}}), "ok 1\n");

  const std::string pdf = path("pdf-r001.pdf");
  EXPECT_THAT(print::testing::run_tool({"pdfinfo", pdf}).output,
              ::testing::HasSubstr("Pages:           1\n"));
  const std::string text = print::testing::run_tool({"pdftotext", pdf, "-"}).output;
  for (const char* line :
       {"Studio Dentistico Bianchi", "ROSSI MARIA", "Milano, li 10-03-2020", "FATTURA N. 12/2020",
        "IVA:22% su:", "612,00 =", "S.E. & O.", "MP01 Contanti:", "NON AUTORIZZO", "n. 679/2016."})
    EXPECT_THAT(text, ::testing::HasSubstr(line)) << text;
  // Each word in the pitch its line selected: characters per inch 10 for
  // the letterhead, 9 for the body, 11 for the payment mode, 15 for the
  // small print.
  const std::string boxes = print::testing::run_tool({"pdftotext", "-bbox", pdf, "-"}).output;
  const auto pitch = [&](const std::string& word) {
    const std::regex box(
        "xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\" "
        "yMax=\"[\\d.]+\">" +
        word + "<");
    std::smatch m;
    if (!std::regex_search(boxes, m, box)) return 0.0;
    // Characters per inch: 72 points per inch times the word's length, divided by its box width in
    // points.
    return 72.0 * static_cast<double>(word.size()) / (std::stod(m[2]) - std::stod(m[1]));
  };
  EXPECT_NEAR(pitch("Studio"), 10, 0.2);
  EXPECT_NEAR(pitch("OGGETTO:"), 9, 0.2);
  EXPECT_NEAR(pitch("Contanti:"), 11, 0.2);
  EXPECT_NEAR(pitch("Indetraibile"), 15, 0.3);

  const std::string xml = spy().inner.clipboard();
  ASSERT_FALSE(xml.empty());
  // The XML file named by the clipboard must validate against the FatturaPA schema, offline.
  EXPECT_THAT(dmtest::run("xmllint --nonet --noout --schema " PLANZOTI_FATTURAPA_XSD " '" + xml +
                          "' && echo VALID"),
              ::testing::HasSubstr("VALID"));
}

}  // namespace

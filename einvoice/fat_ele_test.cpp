/*
 * Tests FAT_ELE against seeded CCLI, CINT and CFAT rows. patient(), quote() and invoice() add rows
 * with rising CRIF and RIF numbers, and practice() builds a set with every awkward case. run()
 * queues the answers to the period, 730 and device dialogs before calling FAT_ELE. The printed
 * stream is then checked directly or passed to the Python oracle in einvoice/oracle/fat_ele.py
 * together with the table directory, the period and the choice. DISPLAY and WAYLAND_DISPLAY are
 * unset for each test by the fixture's ScopedEnv members.
 */
#include "einvoice/fat_ele.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "platform/core/value.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/mainini.h"
#include "settings/screen.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using dmtest::num;
using platform::core::Date;
using print::testing::ScopedEnv;

class InvoiceList : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    PracticeTables::SetUp();
    INIPUT(AINI(), std::string("pdf"), std::string("pdfmake"), "");
    year_ = Date::today().year();
  }
  void TearDown() override {
    finish_screens();
    print::discard();
  }

  long patient(const std::string& cognome, const std::string& nome) {
    // CRIF starts at 1 and rises with each patient, and the new number is returned for quote().
    add("CCLI", {{"CRIF", num(++crif_, 6)}, {"COGNOME", cognome}, {"NOME", nome}});
    return crif_;
  }
  long quote(long crif, const std::string& cognome, const std::string& nome) {
    add("CINT", {{"CRIF", num(crif, 6)},
                 {"RIF", num(++rif_, 6)},
                 {"COGNOME", cognome},
                 {"NOME", nome},
                 {"INDIRIZZO", "VIA DEI MILLE 1000"},
                 {"CITTA", "SAN GIOVANNI IN PERSICETO"}});
    // The returned RIF is what invoice() stores to tie an invoice to this quote.
    return rif_;
  }
  // By default an invoice has no discount, is flagged "S" for the 730 and is paid "CONT".
  void invoice(long rif, const char* series, Date when, int numero, const char* tipo,
               double importo, double sconto = 0, const char* flag = "S",
               const char* mpag = "CONT") {
    add("CFAT", {{"RIF", num(rif, 6)},
                 {"VERSIONEPA", series},
                 {"DEMISS", when},
                 {"NUMERO", num(numero, 4)},
                 {"TIPO", tipo},
                 {"IMPORTO", num(importo, 11, 2)},
                 {"SCONTO", num(sconto, 11, 2)},
                 {"FLG_NO730", flag},
                 {"MPAG", mpag}});
  }
  Date day(int month, int d, int years_back = 0) {
    return Date::from_ymd(year_ - years_back, month, d);
  }

  // Invoices of every series out of order, a credit note, 730 flags "S",
  // "s", "N" and blank, one of last year, one on a quote billed to a parent,
  // one of a lost quote (RIF -1) and one of a quote whose patient is gone.
  void practice() {
    const long rossi = patient("ROSSI", "LUCA");
    const long q1 = quote(rossi, "ROSSI", "LUCA");
    const long q2 = quote(rossi, "ROSSI", "MARIO DETTO IL PADRE DI LUCA");
    // CRIF 99 belongs to no patient, so the invoice on this quote prints as an error row.
    const long gone = quote(99, "NESSUNO", "X");
    // The name carries an ESC sequence, which the test of the year checks never reaches the
    // printed file.
    const long bianchi = patient("BIANCHI", "ANNA\x1b(s3B");
    const long q4 = quote(bianchi, "BIANCHI", "ANNA\x1b(s3B");
    invoice(q1, "FPR", day(3, 1), 7, "A", 123456.78, 10, "S", "ASS");
    invoice(q1, "", day(2, 1), 3, "S", 500, 0, "N");
    invoice(q2, "EST", day(1, 15), 1, "T", 80, 5, "");
    invoice(q4, "FPA", day(5, 1), 2, "N", 50, 0, "s");
    invoice(q4, "", day(2, 1), 2, "A", 150.5);
    invoice(q4, "", day(12, 1, 1), 9, "A", 999);
    // RIF -1 matches no quote, so this invoice prints as an error row.
    invoice(-1, "FPR", day(4, 1), 8, "A", 10);
    invoice(gone, "", day(6, 1), 4, "A", 20);
  }

  // The dialog: the period (each bound kept, or typed, or emptied), the 730
  // choice, the PDF device, and the alert naming the document.
  void run(const std::string& from, const std::string& to, bool only_730) {
    for (const std::string& bound : {from, to}) {
      // "-" empties the field with Ctrl-Y, an empty string keeps the default, and anything else is
      // typed in.
      if (bound == "-")
        script().key(key::CtrlY);
      else if (!bound.empty())
        script().type(bound);
      script().key(key::Enter);
    }
    // Enter takes the first choice, the 730-only list. Right then Enter takes "Tutte le fatture".
    script().key(only_730 ? key::Enter : key::Right);
    if (!only_730) script().key(key::Enter);
    script().key(key::Enter).key(key::Enter);
    FAT_ELE();
  }
  // A date as the field takes it typed.
  std::string typed(Date d) {
    std::string digits;
    // Only the digits of the date's text are kept, since that is how the date field takes it
    // typed.
    for (char c : d.text())
      if (c >= '0' && c <= '9') digits += c;
    return digits;
  }
  std::string oracle(const std::string& from, const std::string& to, const char* which) {
    return dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                       "/einvoice/oracle/fat_ele.py " + dir() + " " +
                       print::stream_path().string() + " " + from + " " + to + " " + which);
  }
  std::string year_bounds(int month_from, int month_to) {
    return day(month_from, 1).format("dd-mm-yyyy") + " " +
           platform::core::Date::from_ymd(year_, month_to, 31).format("dd-mm-yyyy");
  }
  std::string printed() { return print::testing::read_file(print::stream_path()); }

  ScopedEnv display_{"DISPLAY", std::nullopt};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
  int year_ = 0;
  long crif_ = 0, rif_ = 0;
};

TEST_F(InvoiceList, TheYearOfAllInvoicesBySeriesDateAndNumber) {
  practice();
  saw({"inserire periodo", "Inserisco nell'elenco", "Skip:"});
  run("", "", false);
  EXPECT_EQ(oracle(day(1, 1).format("dd-mm-yyyy"), day(12, 31).format("dd-mm-yyyy"), "all"),
            "ok 1\n");
  const std::string file = printed();
  // Blank series first; credit notes add as they stand; error rows add nothing.
  EXPECT_LT(file.find("   2 01-02"), file.find("   1 15-01"));
  // 123,456.78 + 500 + 80 + 50 + 150.50 = 124,237.28, and the discounts are 10 + 5 = 15. Last
  // year's 999 and the error rows of 10 and 20 are not counted.
  EXPECT_NE(file.find("A RIPORTARE / TOTALI     124.237,28\xB3     15,00\xB3"), std::string::npos);
  // Records 7 and 8 are the invoices on the lost quote and on the quote whose patient is gone.
  EXPECT_NE(file.find("* ERRORE cfat->recno()   7 *"), std::string::npos);
  EXPECT_NE(file.find("* ERRORE cfat->recno()   8 *"), std::string::npos);
  EXPECT_NE(file.find("ROSSI MARIO DETTO IL PADRE DI "), std::string::npos);
  EXPECT_EQ(file.find("999,00"), std::string::npos);
  EXPECT_EQ(file.find('\x1b' + std::string("(s3B")), std::string::npos);
  EXPECT_TRUE(fs::exists(fs::path(print::stream_path()).replace_extension(".pdf")));
}

struct Period {
  const char* what;
  int from_month;  // 0: emptied
  int to_month;
  bool only_730;
};

class Periods : public InvoiceList, public ::testing::WithParamInterface<Period> {};

TEST_P(Periods, MatchTheOracle) {
  const Period& c = GetParam();
  practice();
  const Date from = c.from_month ? day(c.from_month, 1) : Date{};
  // February ends on the 28th and every other month on the 30th. A month of 0 empties that bound
  // with Ctrl-Y.
  const Date to =
      c.to_month ? Date::from_ymd(year_, c.to_month, c.to_month == 2 ? 28 : 30) : Date{};
  run(c.from_month ? typed(from) : "-", c.to_month ? typed(to) : "-", c.only_730);
  EXPECT_EQ(oracle(from.empty() ? "-" : from.format("dd-mm-yyyy"),
                   to.empty() ? "-" : to.format("dd-mm-yyyy"), c.only_730 ? "730" : "all"),
            "ok 1\n");
}

INSTANTIATE_TEST_SUITE_P(FatEle, Periods,
                         ::testing::Values(Period{"Only730", 1, 12 - 6, true},
                                           Period{"FebruaryToApril", 2, 4, false},
                                           Period{"OpenStart", 0, 4, false},
                                           Period{"BothOpen", 0, 0, false},
                                           Period{"BothOpenOnly730", 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// Carried totals and the page breaks against MAXLINE, with one page ending
// on an invoice of two rows.
TEST_F(InvoiceList, PagesCarryTheTotalsOfEveryRowSoFar) {
  const long p = patient("ROSSI", "LUCA");
  const long own = quote(p, "ROSSI", "LUCA");
  const long parent = quote(p, "ROSSI", "MARIO");
  for (int i = 1; i <= 110; ++i)
    invoice(i == 50 || i == 101 ? parent : own, "", day(1 + i % 12, 1), i, "A", i * 10.25, 1);
  run("", "", false);
  EXPECT_EQ(oracle(day(1, 1).format("dd-mm-yyyy"), day(12, 31).format("dd-mm-yyyy"), "all"),
            "ok 3\n");
  const auto pages = print::testing::split_pages(printed());
  const auto rows = [](const std::string& page) {
    // The seven header lines and the seven footer lines are taken off each page's line count.
    return std::count(page.begin(), page.end(), '\n') - 7 - 7;
  };
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(rows(pages[0]), 51);
}

// The break test comes before each invoice: an Esc waiting when the walk
// begins stops it before the first row, and no page is started.
TEST_F(InvoiceList, EscStopsTheWalk) {
  practice();
  // Answers the period with both defaults, then takes "Tutte le fatture". The type-ahead Enter and
  // Esc are left waiting for the walk.
  script().key(key::Enter).key(key::Enter).key(key::Right).key(key::Enter);
  script().type_ahead({key::Enter, key::Esc});
  saw({"INTERRUZIONE"});
  script().key(key::Enter).key(key::Enter);
  FAT_ELE();
  const std::string file = printed();
  EXPECT_EQ(std::count(file.begin(), file.end(), '\f'), 0);
  EXPECT_EQ(file.find("STAMPA ELENCO FATTURE"), std::string::npos);
}

TEST_F(InvoiceList, AnEmptyTableGivesAnEmptyJob) {
  saw({"OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE"});
  // Acknowledges the empty-table alert. run() then answers the rest of the dialog as usual.
  script().key(key::Enter);
  run("", "", false);
  EXPECT_EQ(printed().find("STAMPA ELENCO FATTURE"), std::string::npos);
}

TEST_F(InvoiceList, TablesAreLeftAsTheyWere) {
  practice();
  // Orders and records unlike those FAT_ELE sets, with CDAT selected, so that any leftover change
  // would show.
  ASSERT_TRUE(table("CFAT").set_order(1).ok());
  ASSERT_TRUE(table("CFAT").go_to(4).ok());
  ASSERT_TRUE(table("CINT").set_order(2).ok());
  ASSERT_TRUE(table("CINT").go_to(2).ok());
  ASSERT_TRUE(table("CCLI").set_order(2).ok());
  ASSERT_TRUE(table("CCLI").go_to(2).ok());
  ASSERT_TRUE(ws().select("CDAT"));
  run("", "", false);
  EXPECT_EQ(ws().current_alias(), "CDAT");
  EXPECT_EQ(table("CFAT").recno(), 4u);
  EXPECT_EQ(table("CFAT").order(), 1);
  EXPECT_EQ(table("CINT").recno(), 2u);
  EXPECT_EQ(table("CINT").order(), 2);
  EXPECT_EQ(table("CCLI").recno(), 2u);
  EXPECT_EQ(table("CCLI").order(), 2);
}

TEST_F(InvoiceList, ThePdfShowsThePrintedLines) {
  practice();
  run("", "", false);
  const fs::path pdf = fs::path(print::stream_path()).replace_extension(".pdf");
  // pdfinfo and pdftotext must be on the path. The amounts appear in the PDF in the form
  // "123.456,78".
  const auto info = print::testing::run_tool({"pdfinfo", pdf.string()});
  ASSERT_EQ(info.status, 0);
  EXPECT_NE(info.output.find("Pages:           1\n"), std::string::npos) << info.output;
  const auto text = print::testing::run_tool({"pdftotext", "-layout", pdf.string(), "-"});
  ASSERT_EQ(text.status, 0);
  for (const char* s : {"STAMPA ELENCO FATTURE", "123.456,78", "ERRORE cfat->recno()",
                        "A RIPORTARE / TOTALI", "LEGENDA"})
    EXPECT_NE(text.output.find(s), std::string::npos) << s;
}

}  // namespace

/*
 * Tests the 730 export by running it against a small practice of fixture rows and reading the
 * spreadsheet it writes back through a Python script that prints each row as "row: cell|cell|...",
 * each cell with its type prefix ("i:", "f:", "s:", "d:") or "-" when empty. The Export730 fixture
 * makes templates, decodes those lines into rows or single columns, and queues one Enter per alert
 * the export is expected to show. Z_Sistemi adds a fake viewer on PATH that records its arguments
 * and a fixed clock, so the whole dialog can be driven by keys. Each test opens the practice
 * first, then queues keys and expected screens, then calls the code, which takes the queued keys
 * as its alerts and fields come up.
 */
#include "einvoice/z_sistemi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/chk_test_support.h"
#include "platform/console/keys.h"
#include "platform/core/cp437.h"
#include "print/test_util.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using einvoice::Export730Request;
using platform::core::Date;
using print::testing::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Invoices of four series over three years, flagged in every way, with a
// settlement with a discount, a credit note and a quote billed to a parent.
const dmtest::Rows kPractice = {
    {"ccli.dbf", "CRIF=1;COGNOME=Rossi;NOME=Mario;CF=RSSMRA80A01H501U"},
    {"ccli.dbf", "CRIF=2;COGNOME=Bianchi;NOME=Luca;CF=BNCLCU10A01H501X"},
    {"cint.dbf", "RIF=10;CRIF=1;COGNOME=Rossi;NOME=Mario;CF=RSSMRA80A01H501U"},
    // The child's quote billed to the father.
    {"cint.dbf", "RIF=11;CRIF=2;COGNOME=Bianchi;NOME=Giorgio;CF=BNCGRG70A01H501Z"},
    {"cint.dbf", "RIF=12;CRIF=1;COGNOME=Nicolà;NOME=  Ugo  ;CF=NCLGUO60A01H501K"},
    {"cfat.dbf", "FRIF=1;RIF=10;NUMERO=40;DEMISS=2019-12-31;IMPORTO=50.00;FLG_NO730=S"},
    {"cfat.dbf", "FRIF=2;RIF=10;NUMERO=2;DEMISS=2020-02-10;IMPORTO=200.50;FLG_NO730=S"},
    {"cfat.dbf", "FRIF=3;RIF=11;NUMERO=1;DEMISS=2020-01-10;IMPORTO=100.00;FLG_NO730=s"},
    {"cfat.dbf", "FRIF=4;RIF=10;NUMERO=3;DEMISS=2020-02-10;IMPORTO=300.00;FLG_NO730=N"},
    {"cfat.dbf",
     "FRIF=5;RIF=10;NUMERO=1;VERSIONEPA=FPR12;DEMISS=2020-03-01;IMPORTO=1000.00;SCONTO=150.00;"
     "TIPO=S;FLG_NO730=S"},
    {"cfat.dbf", "FRIF=6;RIF=12;NUMERO=1;VERSIONEPA=EST;DEMISS=2020-06-30;IMPORTO=80.00"},
    {"cfat.dbf",
     "FRIF=7;RIF=10;NUMERO=1;VERSIONEPA=FPA12;DEMISS=2020-12-31;IMPORTO=70.00;TIPO=N;"
     "FLG_NO730=S"},
    {"cfat.dbf", "FRIF=8;RIF=11;NUMERO=1;VERSIONEPA=FPR12;DEMISS=2021-01-01;IMPORTO=90.00"},
    {"csetup.dbf", "M6=PRCSTD70A01H501W"},
};

class Export730 : public dmtest::CheckFolder {
 public:
  // The result's cells as openpyxl reads them, one line a row.
  std::vector<std::string> cells(const fs::path& book, int columns = 26) {
    // The script's output has one line per spreadsheet row, row 1 (the titles) first, so lines[0]
    // is always the title row.
    const std::string out = dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                                        "/einvoice/oracle/read_xlsx.py '" + book.string() + "' " +
                                        std::to_string(columns));
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // One column of every row after the titles.
  std::vector<std::string> column_of(const fs::path& book, int column) {
    std::vector<std::string> out;
    const auto lines = cells(book);
    // Starts at 1 to skip the title row. Each line is "N: c1|c2|...", so after dropping "N: ",
    // column 12 is reached by cutting off the 11 fields before it.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::string rest = lines[i].substr(lines[i].find(": ") + 2);
      for (int c = 1; c < column; ++c) rest = rest.substr(rest.find('|') + 1);
      out.push_back(rest.substr(0, rest.find('|')));
    }
    return out;
  }
  // Writes a template of `rows` rows under the template's name in the working folder. As test 239
  // reads it back, each cell holds "tR.C", for example "t5.22" for row 5, column 22.
  void make_template(int rows) {
    const std::string cmd = std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                            "/einvoice/oracle/make_template.py " +
                            (folder_.path() / einvoice::kTemplate730).string() + " " +
                            std::to_string(rows);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // Answers every alert of the export with Enter.
  std::string run_export(const Export730Request& request, int alerts = 2) {
    for (int i = 0; i < alerts; ++i) script().key(key::Enter);
    return einvoice::export_730(request);
  }
  // The tax code is the one in the CSETUP record M6 of kPractice, which is also what the dialog
  // proposes.
  static Export730Request year_2020(bool only_flagged) {
    return {only_flagged, Date::from_ymd(2020, 1, 1), Date::from_ymd(2020, 12, 31),
            "PRCSTD70A01H501W"};
  }
};

// One export to run, the file name it must produce and the rows it must write.
struct PeriodCase {
  const char* name;
  Export730Request request;
  const char* file;
  // Series (column 17 is constant, so the year and number tell the rows
  // apart): "year/number".
  std::vector<std::string> rows;
};

// In 2020 the blank series holds FRIF 3 (01-10, n.1), FRIF 2 (02-10, n.2) and FRIF 4 (02-10, n.3),
// in that order. EST (FRIF 6), FPA12 (FRIF 7) and FPR12 (FRIF 5) follow, which gives the numbers
// 1,2,3,1,1,1. With only flagged invoices, FRIF 4 ("N") and FRIF 6 (blank) drop out, leaving
// 1,2,1,1.
TEST_F(Export730, EachPeriodAndChoiceTakesItsInvoicesInSeriesDateAndNumberOrder) {
  const PeriodCase cases[] = {
      {"all of 2020",
       year_2020(false),
       "TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx",
       {"i:2020/i:1", "i:2020/i:2", "i:2020/i:3", "i:2020/i:1", "i:2020/i:1", "i:2020/i:1"}},
      {"only flagged: N and blank left out, s kept",
       year_2020(true),
       "TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx",
       {"i:2020/i:1", "i:2020/i:2", "i:2020/i:1", "i:2020/i:1"}},
      {"both ends of the period included, across a year",
       {false, Date::from_ymd(2019, 12, 31), Date::from_ymd(2020, 1, 10), "X"},
       "TPS_DOCUMENTI_FISCALI-20191231-20200110.xlsx",
       {"i:2019/i:40", "i:2020/i:1"}},
      {"a period without invoices",
       {false, Date::from_ymd(2022, 1, 1), Date::from_ymd(2022, 12, 31), "X"},
       "TPS_DOCUMENTI_FISCALI-20220101-20221231.xlsx",
       {}},
  };
  // No template is written here, so each run below gets both alerts that run_export answers by
  // default.
  open_with(kPractice);
  for (const PeriodCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string result = run_export(c.request);
    ASSERT_EQ(result, (folder_.path() / c.file).string());
    // Column 1 is the year and column 12 the document number: "i:2020" and "i:1" become
    // "i:2020/i:1".
    const auto years = column_of(result, 1);
    const auto numbers = column_of(result, 12);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < years.size(); ++i) rows.push_back(years[i] + "/" + numbers[i]);
    EXPECT_THAT(rows, ElementsAreArray(c.rows));
    // The first two cases write the same file name, so each file is removed once it has been
    // checked.
    fs::remove(result);
  }
  // The blank series by date and number, then EST, FPA, FPR (the amounts
  // tell the invoices apart).
  const std::string result = run_export(year_2020(false));
  // Column 16 is the amount. Whole amounts come back as integers ("i:") and 200.50 as a float
  // ("f:200.5").
  EXPECT_THAT(column_of(result, 16),
              ElementsAre("i:100", "f:200.5", "i:300", "i:80", "i:70", "i:1000"));
}

TEST_F(Export730, ARowHoldsTheBillingIdentityAndTypedValues) {
  open_with(kPractice);
  // A control byte in a name must not reach the cell.
  auto& quotes = *ws().find("CINT");
  ASSERT_TRUE(quotes.go_to(1).ok());
  ASSERT_TRUE(quotes.lock_record(1).ok());
  ASSERT_TRUE(quotes.put("NOME", std::string("Ma\x01rio")).ok());
  ASSERT_TRUE(quotes.commit().ok());
  ASSERT_TRUE(quotes.unlock_all().ok());

  const std::string result = run_export(year_2020(false));
  const auto lines = cells(result);
  // Seven lines: the title row plus the six invoices of 2020.
  ASSERT_EQ(lines.size(), 7u);
  // The parent's identity on the child's invoice.
  EXPECT_EQ(lines[1],
            "2: i:2020|s:PRCSTD70A01H501W|s:BNCGRG70A01H501Z|s:Bianchi|s:Giorgio|s:I|-|-|-|-|-|"
            "i:1|d:2020-01-10|d:2020-01-10|i:0|i:100|s:PI|i:1|-|-|-|-|-|-|-|-");
  EXPECT_EQ(lines[2],
            "3: i:2020|s:PRCSTD70A01H501W|s:RSSMRA80A01H501U|s:Rossi|s:Ma rio|s:I|-|-|-|-|-|"
            "i:2|d:2020-02-10|d:2020-02-10|i:0|f:200.5|s:PI|i:1|-|-|-|-|-|-|-|-");
  // The byte 0x85 is "à"; texts are trimmed.
  EXPECT_THAT(lines[4], ::testing::StartsWith(
                            "5: i:2020|s:PRCSTD70A01H501W|s:NCLGUO60A01H501K|s:Nicolà|s:Ugo|s:I|"));
  // The credit note with its positive amount; the settlement with its
  // amount before the discount.
  EXPECT_THAT(column_of(result, 16)[4], "i:70");
  // Index 4 is FRIF 7 (FPA12, TIPO=N) and index 5 is FRIF 5 (FPR12, IMPORTO 1000 with SCONTO 150).
  EXPECT_THAT(column_of(result, 16)[5], "i:1000");
}

// With no template, the export announces it is making an empty book and writes the 26 titles into
// row 1 itself.
TEST_F(Export730, AMissingTemplateIsReportedAndTheNewBookGetsTheTitles) {
  open_with(kPractice);
  script().expect(dbtest::anywhere("Non esiste il file:TPS_DOCUMENTI_FISCALI.xlsx lo creo vuoto"));
  // Two Enters: one for the missing-template notice, one for the "Creato il file" alert.
  const std::string result = run_export(year_2020(false), 2);
  EXPECT_GT(spy().screens_with("Creato il file:TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx"), 0);
  const auto lines = cells(result);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "1: s:Anno di riferimento prestazioni sanitarie|"
            "s:Codice fiscale emittente documento fiscale|s:CF Assistito|s:Cognome|s:Nome|"
            "s:Tipo Operazione|s:Numero Attivita'|s:Tipo Registro|s:Numero Registro|"
            "s:Numero Documento|s:Appendice del Documento|s:Numero Documento da trasmettere|"
            "s:Data Documento|s:Data Pagamento|s:Pagamento anticipato|s:Importo|s:Tipo Spesa|"
            "s:Numero dispositivo|s:Numero Documento di origine da trasmettere|"
            "s:Data Documento di origine|s:Numero dispositivo documento di origine|"
            "s:Numero Attivita' documento di origine|s:Tipo Registro documento di origine|"
            "s:Numero Registro documento di origine|s:Numero Documento di origine|"
            "s:Appendice del Documento di origine");
}

// Only flagged invoices of 2020 fill rows 2 to 5 of a 30-row template. Row 1 and rows 6 to 30 must
// stay exactly as the template had them.
TEST_F(Export730, AFilledTemplateKeepsItsTitlesColumn22AndTheRowsPastTheLast) {
  open_with(kPractice);
  make_template(30);
  // One alert only, because the template exists.
  const std::string result = run_export(year_2020(true), 1);
  const auto lines = cells(result);
  // The book keeps all 30 template rows; the export adds none.
  ASSERT_EQ(lines.size(), 30u);
  const auto template_row = [](int r) {
    std::string line = std::to_string(r) + ": ";
    for (int c = 1; c <= 26; ++c)
      line += "s:t" + std::to_string(r) + "." + std::to_string(c) + (c < 26 ? "|" : "");
    return line;
  };
  EXPECT_EQ(lines[0], template_row(1));
  // Four invoices in rows 2 to 5: the empty texts emptied, column 22 kept.
  EXPECT_EQ(lines[4],
            "5: i:2020|s:PRCSTD70A01H501W|s:RSSMRA80A01H501U|s:Rossi|s:Mario|s:I|-|-|-|-|-|"
            "i:1|d:2020-03-01|d:2020-03-01|i:0|i:1000|s:PI|i:1|-|-|-|s:t5.22|-|-|-|-");
  for (int r = 2; r <= 5; ++r)
    EXPECT_EQ(column_of(result, 22)[r - 2], "s:t" + std::to_string(r) + ".22");
  for (int r = 6; r <= 30; ++r) EXPECT_EQ(lines[r - 1], template_row(r));
  // A template that is present never brings up the missing-template notice.
  EXPECT_EQ(spy().screens_with("lo creo vuoto"), 0);
}

// A template that is present but is no spreadsheet stops the export: an empty result, no file
// written and no "Creato il file".
TEST_F(Export730, ATemplateThatIsNoSpreadsheetStopsTheExport) {
  open_with(kPractice);
  folder_.write(einvoice::kTemplate730, "Anno;Codice fiscale\r\n");
  script().expect(
      dbtest::anywhere("ERRORE: impossibile aprire il file:TPS_DOCUMENTI_FISCALI.xlsx"));
  // One Enter, for the "impossibile aprire" alert.
  EXPECT_EQ(run_export(year_2020(false), 1), "");
  EXPECT_FALSE(fs::exists(folder_.path() / "TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx"));
  EXPECT_EQ(spy().screens_with("Creato il file"), 0);
}

// The resident size of this process, in KiB.
long resident_kib() {
  // The value after "VmRSS:" is in kB; std::atol skips the blanks before it and stops at " kB". 0
  // if the line is absent.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  return 0;
}

// Templates a member of the practice could put in the shared folder, each
// a few kilobytes that would take the reader far past any memory a template
// needs (tests/fuzz/make_xlsx_regressions.py makes them). Each export runs
// in a child of its own, so its peak memory is its own to measure.
TEST_F(Export730, AHostileTemplateIsRefusedNamingTheBoundInBoundedMemory) {
  struct Case {
    const char* file;
    const char* bound;  // as the alert shows it
  };
  // Each file is paired with the wording of the limit that its refusal alert must show.
  const Case cases[] = {
      {"rejected-deep-shared-strings.xlsx", "il modello annida oltre 100 livelli XML"},
      {"rejected-inflates-past-bound.xlsx", "il modello supera 32 MiB di dati"},
      {"rejected-repeated-entry.xlsx", "il modello nomina più volte una sua voce"},
      {"rejected-many-elements.xlsx", "il modello ha oltre 1000000 elementi XML"},
  };
  // A few times the 32 MiB a template may inflate to; each of these would
  // take from hundreds of MiB to GiB.
  constexpr long kPeakKib = 256 << 10;
  // The template is swapped on each pass, but the tables stay open from here on.
  open_with(kPractice);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::copy_file(fs::path(PLANZOTI_SOURCE_DIR) / "tests/fuzz/regressions/xlsx" / c.file,
                  folder_.path() / einvoice::kTemplate730, fs::copy_options::overwrite_existing);
    // The child starts as a copy of this process, so its peak resident size begins at about this
    // value. Subtracting it leaves what the export itself added, which must stay under kPeakKib
    // (256 << 10 = 262144 KiB, that is 256 MiB).
    const long before = resident_kib();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child checks every sign of a refusal and reports through its exit status. _exit leaves
    // without running exit handlers, so the child does not run this process's shutdown code.
    if (pid == 0) {
      const bool refused =
          run_export(year_2020(false), 1).empty() &&
          spy().screens_with("impossibile aprire il file:TPS_DOCUMENTI") > 0 &&
          spy().screens_with(c.bound) > 0 &&
          !fs::exists(folder_.path() / "TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx");
      ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns this child's own resource usage; on Linux, ru_maxrss is in kilobytes.
    ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_LT(usage.ru_maxrss - before, kPeakKib);
  }
  // This process read them too, and goes on to an export on a good template.
  for (const Case& c : cases) {
    fs::copy_file(fs::path(PLANZOTI_SOURCE_DIR) / "tests/fuzz/regressions/xlsx" / c.file,
                  folder_.path() / einvoice::kTemplate730, fs::copy_options::overwrite_existing);
    EXPECT_EQ(run_export(year_2020(false), 1), "");
  }
  make_template(3);
  EXPECT_NE(run_export(year_2020(false), 1), "");
  // Seven rows: the titles and the six invoices, written over the template's rows 2 and 3 and
  // below them.
  EXPECT_EQ(cells(folder_.path() / "TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx").size(), 7u);
}

// A directory under the result's name makes the save fail. The export must show the error and
// return an empty path, and it must never show "Creato il file".
TEST_F(Export730, AFailedSaveIsReportedNeverAsCreated) {
  open_with(kPractice);
  // A folder stands under the result's name.
  fs::create_directory(folder_.path() / "TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx");
  script()
      .expect(dbtest::anywhere("Non esiste il file:TPS_DOCUMENTI_FISCALI.xlsx lo creo vuoto"))
      .key(key::Enter)
      // The alert wraps the long message over two lines.
      .expect(dbtest::anywhere("ERRORE: impossibile salvare il"))
      .expect(dbtest::anywhere("file:TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx"));
  // The one Enter answers the save error; the missing-template notice was already answered in the
  // script above.
  EXPECT_EQ(run_export(year_2020(false), 1), "");
  EXPECT_EQ(spy().screens_with("Creato il file"), 0);
}

// The real file in the working folder holds known text. After the archive is set as data folder,
// the export must write into the archive, read the template from the working folder (hence "t1.1"
// in row 1) and leave the real file untouched.
TEST_F(Export730, TheResultGoesToTheDataFolderInUseAndTheTemplateIsTheWorkingFolders) {
  open_with(kPractice);
  make_template(3);
  const fs::path real = folder_.path() / "TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx";
  folder_.write(real.filename().string(), "the real export");
  // The test archive: a copy of the tables in a folder of its own.
  const fs::path archive = folder_.path() / "archivio";
  fs::create_directory(archive);
  for (const auto& e : fs::directory_iterator(folder_.path()))
    if (e.path().extension() == ".dbf" || e.path().extension() == ".dbt")
      fs::copy_file(e.path(), archive / e.path().filename());
  (void)ws().close_all();
  // Answers the "Uso archivio:" alert that SETUPDIR shows.
  script().key(key::Enter);  // "Uso archivio:"
  ASSERT_EQ(SETUPDIR(archive.string() + "/"), archive.string() + "/");
  ASSERT_TRUE(SETUP(false, false));
  // One alert: the template from the working folder is found.
  const std::string result = run_export(year_2020(false), 1);
  EXPECT_EQ(result, (archive / real.filename()).string());
  EXPECT_EQ(cells(result)[0].substr(0, 12), "1: s:t1.1|s:");
  EXPECT_EQ(read(real.filename().string()), "the real export");
  // Clears the data folder set above.
  SETUPDIR("");
}

// The whole dialog, as the menu entry runs it.
class Z_Sistemi : public Export730 {
 protected:
  // The fake xdg-open appends its arguments to xdg.args in the test folder, so the tests can see
  // which file was shown. The path_ and display_ members are set before this body runs. The clock
  // is fixed in 2020, so the dialog proposes 01-01-2020 to 31-12-2020.
  Z_Sistemi() {
    fs::create_directory(folder_.path() / "bin");
    folder_.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" +
                                      (folder_.path() / "xdg.args").string() + "\"\n");
    ::chmod((folder_.path() / "bin/xdg-open").c_str(), 0755);
    clock().set({2020, 5, 4, 10, 0, 0, 0});
  }
  ScopedEnv path_{"PATH", (folder_.path() / "bin").string() + ":" + std::getenv("PATH")};
  ScopedEnv display_{"DISPLAY", ":99"};
};

// Esc on the list choice takes every invoice, F10 confirms the proposed period, and Enter the
// proposed tax code. The last two Enters answer the missing-template notice and the "Creato il
// file" alert.
TEST_F(Z_Sistemi, TheProposedYearAndTaxCodeConfirmedExportAllAndShowTheFile) {
  open_with(kPractice);
  script()
      .expect(dbtest::anywhere("Inserisco nell'elenco"))
      .key(key::Esc)  // Esc takes every invoice
      .expect(dbtest::anywhere("inserire periodo"))
      .expect(dbtest::anywhere("01-01-2020"))
      .expect(dbtest::anywhere("31-12-2020"))
      .key(key::F10)
      .expect(dbtest::anywhere("Inserire SOLO il C.F. senza spazi"))
      .expect(dbtest::anywhere("PRCSTD70A01H501W"))
      .key(key::Enter)
      .key(key::Enter)   // the missing template
      .key(key::Enter);  // the file made
  EXPECT_TRUE(Z_SISTEMI());
  const fs::path result = folder_.path() / "TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx";
  EXPECT_EQ(column_of(result, 2).size(), 6u);
  EXPECT_EQ(read("xdg.args"), "file://" + result.string() + "\n");
}

// Enter picks only flagged invoices. CtrlY empties the proposed tax code before the new one is
// typed. In January 2020 only FRIF 3 ("s") is flagged, billed to Giorgio Bianchi.
TEST_F(Z_Sistemi, OnlyFlaggedWithATypedPeriodAndTaxCode) {
  open_with(kPractice);
  script()
      .key(key::Enter)  // "Solo le fatture da Comunicare per il 730"
      .type("01012020")
      .key(key::Enter)
      .type("31012020")
      .key(key::F10)
      .key(key::CtrlY)
      .type("DCTMRA60A01H501Q")
      .key(key::Enter)
      .key(key::Enter)
      .key(key::Enter);
  EXPECT_TRUE(Z_SISTEMI());
  const fs::path result = folder_.path() / "TPS_DOCUMENTI_FISCALI-20200101-20200131.xlsx";
  EXPECT_THAT(column_of(result, 2), ElementsAre("s:DCTMRA60A01H501Q"));
  EXPECT_THAT(column_of(result, 4), ElementsAre("s:Bianchi"));
}

// Without DISPLAY no viewer is started. Instead an alert names the file, and one more Enter is
// queued for it.
TEST_F(Z_Sistemi, WithoutAViewerTheAlertNamesTheFile) {
  open_with(kPractice);
  ScopedEnv no_display("DISPLAY", std::nullopt);
  script().key(key::Esc).key(key::F10).key(key::Enter).key(key::Enter).key(key::Enter);
  script().expect(dbtest::anywhere("TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx")).key(key::Enter);
  EXPECT_TRUE(Z_SISTEMI());
  EXPECT_GT(spy().screens_with("IExplorer non e' disponibile"), 0);
  EXPECT_FALSE(fs::exists(folder_.path() / "xdg.args"));
}

// Emptying the first date and pressing F10 brings the period box back with the proposed date
// filled in again.
TEST_F(Z_Sistemi, AnEmptiedDateIsAskedAgainWithTheProposedOne) {
  open_with(kPractice);
  script()
      .key(key::Esc)
      .key(key::CtrlY)  // the first date emptied
      .key(key::F10)
      .expect(dbtest::anywhere("inserire periodo"))
      .expect(dbtest::anywhere("01-01-2020"))
      .key(key::F10)
      .key(key::Enter)
      .key(key::Enter)
      .key(key::Enter);
  EXPECT_TRUE(Z_SISTEMI());
  EXPECT_TRUE(fs::exists(folder_.path() / "TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx"));
}

}  // namespace

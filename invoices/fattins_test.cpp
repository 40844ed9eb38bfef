#include "invoices/fattins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "einvoice/issuer_test.h"
#include "invoices/readback_test.h"
#include "lib/db/test_peer.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "settings/ini.h"
#include "settings/mainini.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::console::Tone;
using platform::core::Date;
using platform::core::Money;
using platform::core::Value;
using ::testing::Contains;
using ::testing::HasSubstr;

constexpr long kQuote = 10;
constexpr long kPatient = 1;

Money euros(const char* text) {
  return *Money::parse(text);
}

// Whether a screen showed the label's row holding `value`.
bool row_shown(const std::vector<std::string>& screens, const std::string& label,
               const std::string& value) {
  for (const std::string& screen : screens) {
    std::istringstream lines(screen);
    for (std::string l; std::getline(lines, l);)
      if (l.find(label) != std::string::npos && l.find(value) != std::string::npos) return true;
  }
  return false;
}

// A practice written by an independent dBASE writer before the program opens
// it: the patient, the quote of 1,000.00 (400.00 of it done) and the
// settings; the tests add the invoices they need.
class InvoiceForm : public dmtest::DataFolderTest {
 protected:
  void SetUp() override {
    make_catalogue(true);
    std::ofstream("main.ini", std::ios::binary) << einvoice_test::kMainIni;
    AINI() = INILOAD("main.ini");
  }
  void TearDown() override {
    EDITABLE(true);
    // Every scripted key was read where the test meant it.
    EXPECT_EQ(spy().inner.pending_steps(), 0u);
  }

  // Appends rows with python3-dbf; FIELD=VALUE pairs separated by ";".
  void write(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string command = dmtest::oracle("add_records.py") + " " + dir();
    for (const auto& [table, row] : rows) command += " " + table + " '" + row + "'";
    const std::string out = dmtest::run(command);
    ASSERT_EQ(out, "") << command;
  }
  // The standard practice, then the extra rows, then the tables opened as
  // the program opens them, CINT on the quote and CCLI on its patient.
  static constexpr const char* kSetup =
      "BOLLO=2.00;TXTOGGETTO=Cure odontoiatriche;MOVI_CRIF=5;MOVI_FLGCB=B";
  void open(const std::vector<std::pair<std::string, std::string>>& extra = {},
            const std::string& patient_extra = "CODUFFPA=0000000",
            const std::string& setup = kSetup) {
    std::vector<std::pair<std::string, std::string>> rows = {
        {"ccli.dbf",
         "CRIF=1;COGNOME=Bianchi;NOME=Anna;CF=BNCNNA80A41F205U;INDIRIZZO=Via Verdi "
         "3;CITTA=Milano;CAP=20100;SP=MI;" +
             patient_extra},
        {"cint.dbf", "CRIF=1;RIF=10;COD_OPE=AB;COGNOME=ROSSI;NOME=MARIO;SCONTO=0"},
        {"cdat.dbf", "RIF=10;IDX=1;PREZZO=600.00;STATO=N;COD_TAR=A01"},
        {"cdat.dbf", "RIF=10;IDX=2;PREZZO=400.00;STATO=F;COD_TAR=A02"},
        {"csetup.dbf", setup},
    };
    rows.insert(rows.end(), extra.begin(), extra.end());
    write(rows);
    ASSERT_TRUE(SETUP(false, false));
    spy().shown.clear();
    ASSERT_TRUE(table("CCLI").go_top().ok());
    ASSERT_TRUE(table("CINT").go_top().ok());
    ws().select(std::string_view("CINT"));
  }
  static std::string invoice(long frif, const char* tipo, long numero, const char* series,
                             const char* importo, const char* demiss, const char* sconto = "0") {
    std::ostringstream s;
    s << "FRIF=" << frif << ";RIF=10;TIPO=" << tipo << ";NUMERO=" << numero
      << ";VERSIONEPA=" << series << ";IMPORTO=" << importo << ";SCONTO=" << sconto
      << ";DEMISS=" << demiss << ";MPAG=MP01";
    return s.str();
  }
  void close_movements() {
    ASSERT_TRUE(ws().select(std::string_view("MOVI")));
    ASSERT_TRUE(ws().close().ok());
    ws().select(std::string_view("CINT"));
  }

  platform::dbf::WorkArea& table(const char* alias) { return *ws().find(alias); }
  // The live rows of a table as dbfread reads them: the named fields of
  // each, "|" between them.
  std::vector<std::string> rows(const char* file, const std::string& fields) {
    (void)ws().commit_all();
    return invtest::dbf_rows(path(file), fields);
  }
  // Selects CFAT on the invoice.
  void on_invoice(long frif) {
    platform::dbf::WorkArea& a = table("CFAT");
    for (auto s = a.go_top(); s.ok() && !a.eof(); s = a.skip(1))
      if (static_cast<long>(a.get("FRIF").value().as_double()) == frif) break;
    ASSERT_FALSE(a.eof()) << frif;
    ws().select(std::string_view("CFAT"));
  }
  InvoiceFigures figures(long own_cents = 0) {
    InvoiceFigures f;
    f.quote_total = CDATINFO(kQuote).quote_total;
    f.executed = CDATINFO(kQuote).finished;
    f.invoiced = CFATINFO(kQuote);
    f.own = Money::from_cents(own_cents);
    return f;
  }
  std::string cfat(const char* name) { return table("CFAT").get(name).value().as_text(); }
  Money cfat_money(const char* name) {
    return Money::from_double(table("CFAT").get(name).value().as_double());
  }
  int shown(const std::string& text) { return spy().screens_with(text); }
  // The alert of the stored pair, the series, and the payment menu's MP08.
  void issue_keys(int series_button = 2) {
    script().key(key::Enter);
    for (int i = 1; i < series_button; ++i) script().key(key::Right);
    script().key(key::Enter);
  }
};

TEST_F(InvoiceForm, RecipientCodeRulesFirstMatchingRowWins) {
  struct Case {
    const char* code;
    const char* pec;
    const char* nation;
    bool good;
    const char* message;
  } cases[] = {
      {"       ", "", "", false, "ATTENZIONE: mancano Codice Ufficio o Pec"},
      {"0000000", "", "", true, nullptr},
      {"XXXXXXX", "", "IT", false, "riservato ai soggetti stranieri"},
      {"XXXXXXX", "a@pec.it", "FR", false, "non deve essere indicata la PEC"},
      {"XXXXXXX", "", "FR", true, nullptr},
      {"", "a@pec.it", "", false, "il Codice Ufficio deve essere = 0000000"},
      {"ABC1234", "a@pec.it", "", true, nullptr},
      {"0000000", "a@pec.it", "", true, nullptr},
      {"XXXXXXX", "", "DE", true, nullptr},
      // A patient without a nation is Italian.
      {"XXXXXXX", "", "", false, "riservato ai soggetti stranieri"},
  };
  for (const Case& c : cases) {
    spy().shown.clear();
    PatientRecord p;
    p.nazione = c.nation;
    if (!c.good) script().key(key::Enter);
    EXPECT_EQ(TESTCODUFFPEC(c.code, c.pec, p), c.good) << c.code << "/" << c.pec;
    if (c.message != nullptr) {
      EXPECT_GT(shown(c.message), 0) << c.code << "/" << c.pec;
    }
  }
}

TEST_F(InvoiceForm, AGoodTypedRecipientPairIsStoredAndABadOneStopsTheForm) {
  open({}, "CODUFFPA= ;PEC= ");
  // The stored pair, its rule's message, then the box: the code and Enter
  // through the PEC.
  script().key(key::Enter).key(key::Enter).type("abcdefg").key(key::Enter).key(key::Enter);
  EXPECT_TRUE(CONTROLLADATI());
  EXPECT_GT(shown("dati recapito fattura"), 0);
  EXPECT_THAT(rows("ccli.dbf", "CRIF,CODUFFPA"), ::testing::ElementsAre("1|ABCDEFG"));

  // "XXXXXXX" for an Italian patient: the rule, then the refusal.
  ASSERT_TRUE(table("CCLI").go_top().ok());
  ASSERT_TRUE(table("CCLI").lock_record(1).ok());
  ASSERT_TRUE(table("CCLI").put("CODUFFPA", Value("       ")).ok());
  ASSERT_TRUE(table("CCLI").commit().ok());
  ASSERT_TRUE(table("CCLI").unlock_all().ok());
  spy().shown.clear();
  script().key(key::Enter).key(key::Enter).type("XXXXXXX").key(key::Enter).key(key::Enter);
  script().key(key::Enter).key(key::Enter);
  EXPECT_FALSE(CONTROLLADATI());
  EXPECT_GT(shown("riservato ai soggetti stranieri"), 0);
  EXPECT_GT(shown("ERRORE nei campi codice ufficio e/o pec: operazione annullata"), 0);
  EXPECT_THAT(rows("ccli.dbf", "CRIF,CODUFFPA"), ::testing::ElementsAre("1|"));
}

// The type rules on a new or edited invoice; figures Q 1,000.00, F 400.00.
TEST_F(InvoiceForm, TypeRulesSetTheAmountAndDiscountInOrder) {
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "300.00", "2024-01-02")},
        {"cfat.dbf", invoice(2, "N", 2, "     ", "50.00", "2024-01-03")},
        {"cfat.dbf", invoice(3, "A", 3, "     ", "0", "2024-01-04")}});
  struct Case {
    const char* tipo;
    const char* importo;
    const char* sconto;
    bool new_invoice;
    bool accepted;
    const char* importo_after;
    const char* sconto_after;
    const char* alert;
  } cases[] = {
      // Advances 300.00 and a credit note of 50.00 leave 750.00 open.
      {"S", "0", "0", true, true, "750.00", "0.00", nullptr},
      {"Z", "0", "25.00", true, true, "750.00", "25.00", nullptr},
      {"Z", "120.00", "0", true, true, "120.00", "0.00", nullptr},
      {"S", "500.00", "10.00", true, true, "750.00", "10.00", "l'importo deve essere quello"},
      // F (400) above N (250): the advance proposed is F - G = 150.00.
      {"A", "0", "0", true, true, "150.00", "0.00", nullptr},
      {"T", "80.00", "0", true, true, "80.00", "0.00", "Acconto con dicitura TOTALE AVERE"},
      {"T", "80.00", "0", false, true, "80.00", "0.00", nullptr},
      {"N", "30.00", "0", true, true, "30.00", "0.00",
       "inserita in primanota con importi NEGATIVI"},
      {"A", "80.00", "10.00", true, true, "80.00", "0.00", "non ci possono essere sconti"},
      {"N", "30.00", "10.00", false, true, "30.00", "0.00", "non ci possono essere sconti"},
      {"Q", "80.00", "0", true, false, "80.00", "0.00", nullptr},
      {" ", "80.00", "0", true, false, "80.00", "0.00", nullptr},
  };
  // Read once when the form opens; the new invoice 3 adds nothing yet.
  const InvoiceFigures others = figures();
  on_invoice(3);
  platform::dbf::WorkArea& a = table("CFAT");
  ASSERT_TRUE(a.lock_record(a.recno()).ok());
  for (const Case& c : cases) {
    spy().shown.clear();
    ASSERT_TRUE(a.put("TIPO", Value(c.tipo)).ok());
    ASSERT_TRUE(a.put("IMPORTO", Value(euros(c.importo))).ok());
    ASSERT_TRUE(a.put("SCONTO", Value(euros(c.sconto))).ok());
    ASSERT_TRUE(a.commit().ok());
    InvoiceFigures f = others;
    if (c.alert != nullptr) script().key(key::Enter);
    EXPECT_EQ(FATTINSVAL(3, c.new_invoice, f), c.accepted) << c.tipo << " " << c.importo;
    EXPECT_EQ(cfat_money("IMPORTO"), euros(c.importo_after)) << c.tipo << " " << c.importo;
    EXPECT_EQ(cfat_money("SCONTO"), euros(c.sconto_after)) << c.tipo << " " << c.importo;
    if (c.alert != nullptr) {
      EXPECT_GT(shown(c.alert), 0) << c.tipo;
    }
    if (c.alert == nullptr) {
      EXPECT_EQ(shown("ATTENZIONE"), 0) << c.tipo;
    }
  }
}

TEST_F(InvoiceForm, EditingACorrectSettlementKeepsItsAmount) {
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "300.00", "2024-01-02")},
        {"cfat.dbf", invoice(2, "S", 2, "     ", "700.00", "2024-01-05")}});
  on_invoice(2);
  // As the form reads them: G holds the settlement's own 700.00.
  const InvoiceFigures f = figures(70000);
  EXPECT_EQ(f.open_amount(), euros("700.00"));
  EXPECT_TRUE(FATTINSVAL(3, false, f));
  EXPECT_EQ(cfat_money("IMPORTO"), euros("700.00"));
  EXPECT_EQ(shown("ATTENZIONE"), 0);
}

TEST_F(InvoiceForm, AnAmountBeyondTheQuoteKeepsTheField) {
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "300.00", "2024-01-02")},
        {"cfat.dbf", invoice(2, "A", 2, "     ", "200.00", "2024-01-03")}});
  struct Case {
    const char* tipo;
    const char* importo;
    bool new_invoice;
    bool accepted;
  } cases[] = {
      {"A", "500.00", true, true},
      {"A", "500.01", true, false},
      {"N", "900.00", true, true},
      {"Z", "999999.99", true, false},
      // The edited advance of 200.00 may grow to 700.00, not beyond.
      {"A", "700.00", false, true},
      {"A", "700.01", false, false},
  };
  // Read once, as the form reads them: G holds the edited advance's 200.00.
  const InvoiceFigures stored = figures(20000);
  on_invoice(2);
  platform::dbf::WorkArea& a = table("CFAT");
  ASSERT_TRUE(a.lock_record(a.recno()).ok());
  for (const Case& c : cases) {
    spy().shown.clear();
    ASSERT_TRUE(a.put("TIPO", Value(c.tipo)).ok());
    ASSERT_TRUE(a.put("IMPORTO", Value(euros(c.importo))).ok());
    InvoiceFigures f = stored;
    // A new invoice: both stored invoices are others, 500.00 stays open.
    if (c.new_invoice) f.own = Money();
    if (!c.accepted) script().key(key::Esc);
    EXPECT_EQ(FATTINSVAL(4, c.new_invoice, f), c.accepted) << c.tipo << " " << c.importo;
    EXPECT_EQ(shown("Si tenta di emettere una fattura che supera") > 0, !c.accepted) << c.importo;
  }
  EXPECT_GT(shown("SALDO                   500,00"), 0);
}

TEST_F(InvoiceForm, NumberAndDateChecksWarnOrRefuseADuplicate) {
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "10.00", "2024-01-02")},
        {"cfat.dbf", invoice(2, "A", 2, "     ", "10.00", "2024-01-10")},
        {"cfat.dbf", invoice(3, "A", 2, "FPR12", "10.00", "2024-01-03")},
        {"cfat.dbf", invoice(4, "A", 2, "     ", "10.00", "2023-05-10")},
        {"cfat.dbf", invoice(5, "A", 0, "     ", "10.00", "2024-01-12")}});
  struct Case {
    int check;
    long numero;
    const char* demiss;
    bool accepted;
    int windows;  // anomaly and year windows shown
    const char* text;
  } cases[] = {
      // Number 2 of 2024 is taken in the blank series, not in FPR: refused
      // naming the invoice that holds it.
      {1, 2, "12-01-2024", false, 1, "dalla fattura 2/2024 del 10-01-2024"},
      // A date that moves the number into a year that holds it.
      {2, 2, "30-12-2023", false, 1, "dalla fattura 2/2023 del 10-05-2023"},
      {1, 3, "12-01-2024", true, 0, nullptr},
      // Dated before number 2 with a higher number: a warning only.
      {1, 3, "05-01-2024", true, 1, "anomala. Controllare la numerazione."},
      {2, 3, "12-01-2024", true, 0, nullptr},
      // Later than every lower number, in another year than the clock's.
      {2, 3, "05-01-2025", true, 1, "diverso dall'anno dell'orologio del calcolatore."},
      // In 2023, after its number 2 of 10-05-2023: only the year warns.
      {2, 3, "30-12-2023", true, 1, "diverso dall'anno dell'orologio del calcolatore."},
      // Earlier than number 2 of 10-05-2023: the date and the year warn.
      {2, 3, "01-05-2023", true, 2, "anomala. Controllare la data di emissione."},
      // No date: the field cannot be left, quietly.
      {2, 3, "", false, 0, nullptr},
  };
  on_invoice(5);
  platform::dbf::WorkArea& a = table("CFAT");
  ASSERT_TRUE(a.lock_record(a.recno()).ok());
  for (const Case& c : cases) {
    spy().shown.clear();
    ASSERT_TRUE(a.put("NUMERO", Value(platform::core::Number::integer(c.numero))).ok());
    ASSERT_TRUE(a.put("DEMISS", Value(Date::from_text(c.demiss))).ok());
    ASSERT_TRUE(a.commit().ok());
    for (int i = 0; i < c.windows; ++i) script().key(key::Esc);
    EXPECT_EQ(FATTINSVAL(c.check, true, figures()), c.accepted) << c.numero << " " << c.demiss;
    if (c.text != nullptr) {
      EXPECT_GT(shown(c.text), 0) << c.numero << " " << c.demiss;
    }
    if (c.windows == 0) {
      EXPECT_EQ(shown("Controllare"), 0) << c.numero << " " << c.demiss;
    }
  }
}

// Another workstation's form not saved yet (its invoice marked as being
// made in LCK) is no neighbour: its date makes no other invoice's anomalous.
TEST_F(InvoiceForm, AnotherWorkstationsUnsavedFormIsNoNeighbour) {
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "10.00", "2024-01-02")},
        {"cfat.dbf", invoice(2, "A", 2, "     ", "10.00", "2024-01-10")},
        {"cfat.dbf", invoice(3, "A", 3, "     ", "0", "2024-01-05")},
        {"lck.dbf", "DBF=CFAT+001;N=3"},
        {"lck.dbf", "DBF=CFAT=001;N=3"}});
  on_invoice(2);
  EXPECT_TRUE(FATTINSVAL(2, false, figures()));
  EXPECT_TRUE(FATTINSVAL(1, false, figures()));
  EXPECT_EQ(shown("anomala."), 0);
  // Saved, it is one.
  ASSERT_TRUE(table("LCK").go_top().ok());
  ASSERT_TRUE(table("LCK").lock_record(1).ok());
  ASSERT_TRUE(table("LCK").put("N", Value(platform::core::Number::integer(0))).ok());
  ASSERT_TRUE(table("LCK").commit().ok());
  ASSERT_TRUE(table("LCK").unlock_all().ok());
  on_invoice(2);
  script().key(key::Esc);
  EXPECT_TRUE(FATTINSVAL(2, false, figures()));
  EXPECT_GT(shown("anomala. Controllare la data di emissione."), 0);
}

TEST_F(InvoiceForm, TheAnomalyWindowShowsTheNeighbours) {
  open({{"cfat.dbf", invoice(1, "A", 4, "FPR12", "10.00", "2024-01-02")},
        {"cfat.dbf", invoice(2, "A", 5, "FPR12", "10.00", "2024-01-10")},
        {"cfat.dbf", invoice(3, "A", 9, "FPR12", "10.00", "2024-01-05")}});
  on_invoice(3);
  script().key(key::Esc);
  EXPECT_TRUE(FATTINSVAL(1, true, figures()));
  EXPECT_GT(shown("Precedente fattura FPR12 numero:   4"), 0);
  EXPECT_GT(shown("FATTURA            FPR12 numero:   9"), 0);
  EXPECT_GT(shown("Prossima   fattura FPR12 numero:   5"), 0);
  EXPECT_GT(shown("                         data:10-01-2024"), 0);
}

// The date is weighed against the invoices numbered just before and just
// after, whatever their dates: an invoice dated before its previous number
// or after its next one opens the date window when the form opens it.
TEST_F(InvoiceForm, ADateOutOfItsNumbersSequenceOpensTheDateWindow) {
  struct Case {
    const char* what;
    const char* demiss;  // of number 2, between 1 of 05-01 and 3 of 20-01
    bool warned;
  } cases[] = {
      {"backdated", "02-01-2024", true},
      {"forward-dated", "25-01-2024", true},
      {"in sequence", "10-01-2024", false},
  };
  open({{"cfat.dbf", invoice(1, "A", 1, "FPR12", "10.00", "2024-01-05")},
        {"cfat.dbf", invoice(2, "A", 2, "FPR12", "10.00", "2024-01-10")},
        {"cfat.dbf", invoice(3, "A", 3, "FPR12", "10.00", "2024-01-20")}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    on_invoice(2);
    platform::dbf::WorkArea& a = table("CFAT");
    ASSERT_TRUE(a.lock_record(a.recno()).ok());
    ASSERT_TRUE(a.put("DEMISS", Value(Date::from_text(c.demiss))).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
    spy().shown.clear();
    // The stored pair. Out of sequence, the number window comes first and
    // takes the Enter the form placed for the date: Enter on the date, then
    // a key for the date window. Esc leaves the form on its type field.
    script().key(key::Enter);
    if (c.warned) script().key(key::Enter).key(key::Esc);
    script().key(key::Esc);
    EXPECT_TRUE(FATTINS(false));
    EXPECT_EQ(shown("anomala. Controllare la data di emissione.") > 0, c.warned);
    if (c.warned) {
      EXPECT_GT(shown("Precedente fattura FPR12 numero:   1"), 0);
      EXPECT_GT(shown("Prossima   fattura FPR12 numero:   3"), 0);
    } else {
      EXPECT_EQ(shown("anomala."), 0);
    }
    EXPECT_GT(shown("EDITING FATTURA"), 0);
  }
}

// Numbers start again each year: the date is weighed only against the
// invoices of its own year in the series, so a new year's invoice in
// sequence opens no window, whatever last year's numbers and dates were.
TEST_F(InvoiceForm, TheDateCheckWeighsOnlyTheInvoicesOfItsYear) {
  struct Case {
    const char* what;
    const char* demiss;  // of number 2 of 2024, between 1 of 03-01 and 3 of 15-01
    bool warned;
  } cases[] = {
      {"in sequence", "08-01-2024", false},
      {"the first day after its previous", "03-01-2024", false},
      {"before its previous", "02-01-2024", true},
      {"after its next", "16-01-2024", true},
  };
  open({{"cfat.dbf", invoice(1, "A", 1, "FPR12", "10.00", "2023-01-05")},
        {"cfat.dbf", invoice(2, "A", 2, "FPR12", "10.00", "2023-01-10")},
        {"cfat.dbf", invoice(3, "A", 3, "FPR12", "10.00", "2023-01-20")},
        {"cfat.dbf", invoice(4, "A", 4, "FPR12", "10.00", "2023-12-20")},
        {"cfat.dbf", invoice(5, "A", 1, "FPR12", "10.00", "2024-01-03")},
        {"cfat.dbf", invoice(6, "A", 2, "FPR12", "10.00", "2024-01-08")},
        {"cfat.dbf", invoice(7, "A", 3, "FPR12", "10.00", "2024-01-15")}});
  on_invoice(6);
  platform::dbf::WorkArea& a = table("CFAT");
  ASSERT_TRUE(a.lock_record(a.recno()).ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(a.put("DEMISS", Value(Date::from_text(c.demiss))).ok());
    ASSERT_TRUE(a.commit().ok());
    spy().shown.clear();
    if (c.warned) script().key(key::Esc);
    EXPECT_TRUE(FATTINSVAL(2, false, figures()));
    EXPECT_EQ(shown("anomala. Controllare la data di emissione.") > 0, c.warned);
    if (c.warned) {
      EXPECT_GT(shown("Precedente fattura FPR12 numero:   1"), 0);
      EXPECT_GT(shown("                         data:03-01-2024"), 0);
      EXPECT_GT(shown("Prossima   fattura FPR12 numero:   3"), 0);
      EXPECT_GT(shown("                         data:15-01-2024"), 0);
    }
  }
}

// Numbers start again each year: the number is weighed, in date order,
// only against the invoices of its series and of its date's year.
TEST_F(InvoiceForm, TheNumberCheckWeighsOnlyTheInvoicesOfItsSeriesAndYear) {
  struct Case {
    const char* what;
    long frif;             // the invoice checked
    long numero;           // given it first, unless 0
    const char* demiss;    // given it first with the number
    const char* previous;  // the window's previous invoice, when it opens
  } cases[] = {
      {"the first of its year after last year's", 4, 0, "", nullptr},
      {"the last of a series before its next year", 10, 0, "", nullptr},
      {"the first of a series' year", 11, 0, "", nullptr},
      {"after the last of its year", 12, 6, "25-01-2026", nullptr},
      {"in a gap of its year", 12, 7, "26-01-2026", nullptr},
      {"below an earlier one of its year", 12, 7, "30-01-2026", "numero:   8"},
      {"above a later one of its year", 12, 6, "12-01-2026", "numero:   3"},
  };
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "10.00", "2025-01-05")},
        {"cfat.dbf", invoice(2, "A", 2, "     ", "10.00", "2025-06-10")},
        {"cfat.dbf", invoice(3, "A", 3, "     ", "10.00", "2025-12-20")},
        {"cfat.dbf", invoice(4, "A", 1, "     ", "10.00", "2026-01-03")},
        {"cfat.dbf", invoice(5, "A", 2, "     ", "10.00", "2026-01-05")},
        {"cfat.dbf", invoice(6, "A", 3, "     ", "10.00", "2026-01-10")},
        {"cfat.dbf", invoice(7, "A", 4, "     ", "10.00", "2026-01-15")},
        {"cfat.dbf", invoice(8, "A", 5, "     ", "10.00", "2026-01-20")},
        {"cfat.dbf", invoice(9, "A", 8, "     ", "10.00", "2026-01-28")},
        {"cfat.dbf", invoice(10, "A", 2, "FPR12", "10.00", "2025-12-28")},
        {"cfat.dbf", invoice(11, "A", 1, "FPR12", "10.00", "2026-01-05")},
        {"cfat.dbf", invoice(12, "A", 8, "     ", "10.00", "")}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    on_invoice(c.frif);
    platform::dbf::WorkArea& a = table("CFAT");
    ASSERT_TRUE(a.lock_record(a.recno()).ok());
    if (c.numero != 0) {
      ASSERT_TRUE(a.put("NUMERO", Value(platform::core::Number::integer(c.numero))).ok());
      ASSERT_TRUE(a.put("DEMISS", Value(Date::from_text(c.demiss))).ok());
      ASSERT_TRUE(a.commit().ok());
    }
    spy().shown.clear();
    if (c.previous != nullptr) script().key(key::Esc);
    EXPECT_TRUE(FATTINSVAL(1, false, figures()));
    EXPECT_EQ(shown("anomala. Controllare la numerazione.") > 0, c.previous != nullptr);
    if (c.previous != nullptr) {
      EXPECT_GT(shown(std::string("Precedente fattura       ") + c.previous), 0);
    }
    ASSERT_TRUE(a.unlock_all().ok());
  }
}

// Last year's invoices are no neighbours of this year's first: typed over
// the proposal, number 1 with a date of the new year opens no window, and
// the form shows it with its date's year.
TEST_F(InvoiceForm, ANewYearsFirstInvoiceOpensNoWindowAndShowsItsYear) {
  clock().set({2026, 1, 3, 9, 0, 0, 0});
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "10.00", "2025-01-05")},
        {"cfat.dbf", invoice(2, "A", 2, "     ", "10.00", "2025-06-10")},
        {"cfat.dbf", invoice(3, "A", 3, "     ", "10.00", "2025-12-20")}});
  close_movements();
  issue_keys();
  script().key(key::Enter);  // MP08
  // The proposal 4 of 20-12-2025; the date first, then back to the number.
  script().key(key::Enter).type("03012026").key(key::Enter).key(key::Up).key(key::Up);
  script().type("1").key(key::Enter).key(key::Enter).key(key::Enter);
  for (int i = 0; i < 5; ++i) script().key(key::Enter);  // amount to payment: saved
  script().key(key::Enter);                              // the XML file's alert
  EXPECT_TRUE(FATTINS(true));
  EXPECT_TRUE(row_shown(spy().shown, "NUMERO FATTURA:", "   4/2025"));
  EXPECT_TRUE(row_shown(spy().shown, "NUMERO FATTURA:", "   4/2026"));
  EXPECT_TRUE(row_shown(spy().shown, "NUMERO FATTURA:", "   1/2026"));
  EXPECT_FALSE(row_shown(spy().shown, "NUMERO FATTURA:", "   1/2025"));
  EXPECT_EQ(shown("ERRORE"), 0);
  EXPECT_EQ(shown("AVVISO"), 0);
  EXPECT_THAT(
      rows("cfat.dbf", "NUMERO,DEMISS"),
      ::testing::ElementsAre("1|05-01-2025", "2|10-06-2025", "3|20-12-2025", "1|03-01-2026"));
}

// The XML files of stored invoices, each holding what no writer makes, so
// that any write over one shows.
class IssuedFiles {
 public:
  explicit IssuedFiles(std::vector<std::string> names) : names_(std::move(names)) {
    std::filesystem::create_directories("xml");
    for (const std::string& name : names_)
      std::ofstream("xml/" + name, std::ios::binary) << "issued as " << name;
  }
  void expect_unchanged() const {
    for (const std::string& name : names_) {
      std::ifstream in("xml/" + name, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      EXPECT_EQ(bytes.str(), "issued as " + name);
    }
  }
  // The files the folder holds besides these.
  std::vector<std::string> others() const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator("xml")) {
      const std::string name = e.path().filename().string();
      if (std::find(names_.begin(), names_.end(), name) == names_.end()) found.push_back(name);
    }
    return found;
  }

 private:
  std::vector<std::string> names_;
};

// The late-December invoice entered in January keeps the proposed number,
// which last year already holds: the date is refused naming that invoice;
// Up goes back to the number, and with the next free one it is saved.
TEST_F(InvoiceForm, ANewInvoiceDatedIntoAYearHoldingItsNumberIsRefusedUntilRenumbered) {
  clock().set({2026, 1, 3, 9, 0, 0, 0});
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "10.00", "2025-03-20")},
        {"cfat.dbf", invoice(2, "A", 2, "     ", "10.00", "2025-12-20")},
        {"cfat.dbf", invoice(3, "A", 1, "     ", "10.00", "2026-01-02")}});
  const IssuedFiles issued({"25-0001.xml", "25-0002.xml", "26-0001.xml"});
  close_movements();
  issue_keys();
  script().key(key::Enter);  // MP08
  // 2 of 2026 kept, dated 31-12-2025: refused; Up tells it again and goes
  // to the number, 3 there; the date again, then the year's window.
  script().key(key::Enter).type("31122025").key(key::Enter).key(key::Enter);
  script().key(key::Up).key(key::Enter).type("3").key(key::Enter);
  script().key(key::Enter).key(key::Enter);
  // Type, amount, R.A., IVA, stamp duty, payment: saved; the file's alert.
  for (int i = 0; i < 6 + 1; ++i) script().key(key::Enter);
  EXPECT_TRUE(FATTINS(true));
  EXPECT_TRUE(row_shown(spy().shown, "NUMERO FATTURA:", "   2/2026"));
  EXPECT_GT(shown("dalla fattura 2/2025 del 20-12-2025"), 0);
  EXPECT_THAT(
      rows("cfat.dbf", "NUMERO,DEMISS"),
      ::testing::ElementsAre("1|20-03-2025", "2|20-12-2025", "1|02-01-2026", "3|31-12-2025"));
  issued.expect_unchanged();
  EXPECT_THAT(issued.others(), ::testing::ElementsAre("25-0003.xml"));
}

// The same in FPR, left with Esc after the refusal: nothing is saved, no
// movement, no send and no file.
TEST_F(InvoiceForm, ANewFprInvoiceDatedIntoAYearHoldingItsNumberIsNeverSaved) {
  clock().set({2026, 1, 3, 9, 0, 0, 0});
  open({{"cfat.dbf", invoice(1, "A", 1, "FPR12", "10.00", "2025-03-20")},
        {"cfat.dbf", invoice(2, "A", 2, "FPR12", "10.00", "2025-12-28")},
        {"cfat.dbf", invoice(3, "A", 1, "FPR12", "10.00", "2026-01-02")}});
  const IssuedFiles issued({"FPR1225-0001.xml", "FPR1225-0002.xml", "FPR1226-0001.xml"});
  issue_keys(3);
  script().key(key::Enter);  // MP08
  // 2 kept, dated 28-12-2025: refused, again at F10; then Esc.
  script().key(key::Enter).type("28122025").key(key::Enter).key(key::Enter);
  script().key(key::F10).key(key::Enter);
  script().key(key::Esc).key(key::Enter);
  EXPECT_TRUE(FATTINS(true));
  EXPECT_GT(shown("dalla fattura 2/FPR/2025 del 28-12-2025"), 0);
  EXPECT_GT(shown("OPERAZIONE INTERROTTA. FATTURA NON INSERITA"), 0);
  EXPECT_THAT(rows("cfat.dbf", "NUMERO,DEMISS"),
              ::testing::ElementsAre("1|20-03-2025", "2|28-12-2025", "1|02-01-2026"));
  EXPECT_TRUE(rows("movi.dbf", "IMPORTO").empty());
  EXPECT_TRUE(rows("pa.dbf", "FRIF").empty());
  issued.expect_unchanged();
  EXPECT_TRUE(issued.others().empty());
}

// A stored invoice re-dated into a year holding its number: the date is
// refused when left, by Up as by F10, and Esc puts the invoice back.
TEST_F(InvoiceForm, AStoredInvoiceReDatedIntoAYearHoldingItsNumberIsNeverSaved) {
  clock().set({2026, 1, 3, 9, 0, 0, 0});
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "10.00", "2025-03-20")},
        {"cfat.dbf", invoice(2, "A", 1, "     ", "10.00", "2026-01-02")}});
  const IssuedFiles issued({"25-0001.xml", "26-0001.xml"});
  on_invoice(2);
  script().key(key::Enter);  // the stored pair
  // From the type up to the date, 15-03-2025: refused; again on Up and on
  // F10; Esc.
  script().key(key::Up).type("15032025").key(key::Enter).key(key::Enter);
  script().key(key::Up).key(key::Enter).key(key::F10).key(key::Enter).key(key::Esc);
  EXPECT_TRUE(FATTINS(false));
  EXPECT_GT(shown("dalla fattura 1/2025 del 20-03-2025"), 0);
  EXPECT_THAT(rows("cfat.dbf", "NUMERO,DEMISS"),
              ::testing::ElementsAre("1|20-03-2025", "1|02-01-2026"));
  EXPECT_TRUE(rows("movi.dbf", "IMPORTO").empty());
  issued.expect_unchanged();
  EXPECT_TRUE(issued.others().empty());
  EXPECT_TRUE(table("CFAT").locked_records().empty());
}

// What an edit form holds stays in the form: while the alert refusing a
// number or date waits, the file (read by another process) holds the
// invoice as stored, and so it does once the form is left.
TEST_F(InvoiceForm, NothingRefusedStandsInTheFileWhileItsAlertWaits) {
  clock().set({2026, 1, 3, 9, 0, 0, 0});
  const char* const stored[] = {"1|20-03-2025", "1|02-01-2026", "2|03-01-2026"};
  struct Case {
    const char* what;
    std::vector<int> up;  // from the type field to the field typed
    const char* typed;
  } cases[] = {{"a date into 2025", {key::Up}, "15032025"},
               {"a number its year holds", {key::Up, key::Up}, "2"}};
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "10.00", "2025-03-20")},
        {"cfat.dbf", invoice(2, "A", 1, "     ", "10.00", "2026-01-02")},
        {"cfat.dbf", invoice(3, "A", 2, "     ", "10.00", "2026-01-03")}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<std::string>> at_alert;
    spy().on_wait = [&](const std::string& screen) {
      if (screen.find("numero fattura gia' usato") != std::string::npos)
        at_alert.push_back(invtest::dbf_rows(path("cfat.dbf"), "NUMERO,DEMISS"));
    };
    on_invoice(2);
    script().key(key::Enter);  // the stored pair
    for (int k : c.up) script().key(k);
    script().type(c.typed).key(key::Enter).key(key::Enter).key(key::Esc);
    EXPECT_TRUE(FATTINS(false));
    spy().on_wait = nullptr;
    ASSERT_EQ(at_alert.size(), 1u);
    EXPECT_THAT(at_alert[0], ::testing::ElementsAreArray(stored));
    EXPECT_THAT(rows("cfat.dbf", "NUMERO,DEMISS"), ::testing::ElementsAreArray(stored));
    EXPECT_TRUE(table("CFAT").locked_records().empty());
  }
}

// A workstation that ends while the alert waits (killed: no table closed,
// nothing written on the way out) leaves the invoice as it was stored.
TEST_F(InvoiceForm, TheProgramKilledAtTheAlertLeavesTheInvoiceAsStored) {
  clock().set({2026, 1, 3, 9, 0, 0, 0});
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "10.00", "2025-03-20")},
        {"cfat.dbf", invoice(2, "A", 1, "     ", "10.00", "2026-01-02")}});
  on_invoice(2);
  script().key(key::Enter);  // the stored pair
  // A new amount confirmed first, then the date into 2025.
  script().key(key::Enter).type("50").key(key::Enter);
  script().key(key::Up).key(key::Up).key(key::Up).type("15032025").key(key::Enter);
  script().key(key::Enter).key(key::Esc);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    spy().on_wait = [](const std::string& screen) {
      if (screen.find("numero fattura gia' usato") != std::string::npos)
        ::kill(::getpid(), SIGKILL);
    };
    (void)FATTINS(false);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  EXPECT_THAT(rows("cfat.dbf", "NUMERO,DEMISS,IMPORTO"),
              ::testing::ElementsAre("1|20-03-2025|10.00", "1|02-01-2026|10.00"));
  // The script was the child's.
  spy().inner.script().steps().clear();
}

// B edits the stored 2/2026 and types 3, not saved: the file still says 2,
// so no other workstation weighs the 3. Another workstation then stores
// its invoice as 3; B's Esc keeps the confirmed amount but not the number
// 3, which is another invoice's now: no two invoices 3/2026.
TEST_F(InvoiceForm, AnEditsUnsavedNumberIsNoNeighbourAndEscWritesNoDuplicate) {
  clock().set({2026, 1, 25, 9, 0, 0, 0});
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "10.00", "2026-01-05")},
        {"cfat.dbf", invoice(2, "A", 2, "     ", "10.00", "2026-01-10")},
        {"cfat.dbf", invoice(3, "A", 4, "     ", "10.00", "2026-01-20")}});
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cfat.dbf") + " CFAT 0"), "ok");
  for (const char* order :
       {"cfat1.ntx cfat->frif", "cfat2.ntx cfat->rif",
        "cfat3.ntx left(cfat->versionepa,3)+dtos(cfat->demiss)+str(cfat->numero,4)",
        "cfat4.ntx left(cfat->versionepa,3)+left(dtos(cfat->demiss),4)+str(cfat->numero,4)"})
    ASSERT_EQ(peer.ask(std::string("index ") + dir() + order), "ok") << order;
  std::vector<std::string> while_typed;
  // Once the number is confirmed and the amount typed, before the Esc.
  spy().on_wait = [&](const std::string& screen) {
    if (!while_typed.empty() || !row_shown({screen}, "NUMERO FATTURA:", "3/2026") ||
        !row_shown({screen}, "IMPORTO FATTURA:", "60"))
      return;
    while_typed = invtest::dbf_rows(path("cfat.dbf"), "NUMERO");
    EXPECT_EQ(peer.ask("put 3 NUMERO 3"), "ok");
  };
  on_invoice(2);
  script().key(key::Enter);  // the stored pair
  // From the type field up to the number: 3; the date; a new amount; Esc,
  // then the alert naming the invoice that holds 3 now.
  script().key(key::Up).key(key::Up).type("3").key(key::Enter).key(key::Enter);
  script().key(key::Enter).type("60").key(key::Enter).key(key::Esc).key(key::Enter);
  EXPECT_TRUE(FATTINS(false));
  spy().on_wait = nullptr;
  EXPECT_THAT(while_typed, ::testing::ElementsAre("1", "2", "4"));
  EXPECT_GT(shown("dalla fattura 3/2026 del 20-01-2026"), 0);
  EXPECT_THAT(rows("cfat.dbf", "NUMERO,IMPORTO"),
              ::testing::ElementsAre("1|10.00", "2|60.00", "3|10.00"));
  EXPECT_TRUE(table("CFAT").locked_records().empty());
}

TEST_F(InvoiceForm, TheMovementOfACreditNoteIsNegativeAndNamesItsSeries) {
  open({{"cfat.dbf", invoice(1, "N", 15, "FPR12", "120.00", "2020-03-04")},
        {"cfat.dbf", invoice(2, "N", 15, "     ", "120.00", "2020-03-04")},
        {"cfat.dbf", invoice(3, "S", 16, "EST  ", "300.00", "2020-03-05", "20.00")}});
  for (long frif : {1, 2, 3}) {
    on_invoice(frif);
    script().key(key::Enter);
    EXPECT_TRUE(invoice_movement("ROSSI MARIO"));
  }
  EXPECT_GT(shown("Movimento trasferito in primanota."), 0);
  const std::string today = Date::today().format("dd-mm-yyyy");
  EXPECT_THAT(
      rows("movi.dbf", "CRIF,DESCRIZION,ESTREMI,DATA_INS,DATA,FLG_CB,IMPORTO"),
      ::testing::ElementsAre("5|FPR/  15/20 ROSSI MARIO|MP01|" + today + "|04-03-2020|B|-120.00",
                             "5|  15/20 ROSSI MARIO|MP01|" + today + "|04-03-2020|B|-120.00",
                             "5|EST/  16/20 ROSSI MARIO|MP01|" + today + "|05-03-2020|B|280.00"));
}

TEST_F(InvoiceForm, ARefusedMovementKeepsTheInvoice) {
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "120.00", "2024-01-04")}});
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("movi.dbf") + " MOVI 0"), "ok");
  ASSERT_EQ(peer.ask("flock"), "ok");
  on_invoice(1);
  // The lock wait passes, then the alert.
  script().wait_ms(1500).key(key::Enter);
  EXPECT_FALSE(invoice_movement("ROSSI MARIO"));
  EXPECT_GT(shown("Impossibile trasferire il movimento in primanota"), 0);
  ASSERT_EQ(peer.ask("unlock"), "ok");
  EXPECT_TRUE(rows("movi.dbf", "IMPORTO").empty());
  EXPECT_EQ(rows("cfat.dbf", "FRIF").size(), 1u);
}

TEST_F(InvoiceForm, NewInvoiceFollowsItsSeriesAndIsSavedWithMovementAndXml) {
  open({{"cfat.dbf", invoice(1, "A", 7, "     ", "100.00", "2023-12-30")}});
  issue_keys();
  script().key(key::Enter);  // MP08, preselected
  // Number; date of last year, then its warning; type A proposes F - G.
  script().key(key::Enter).key(key::Enter).key(key::Enter).key(key::Enter);
  // Amount, R.A., IVA, stamp duty, payment: the read ends and saves.
  script().key(key::Enter).key(key::Enter).key(key::Enter).key(key::Enter).key(key::Enter);
  script().key(key::Enter);  // the movement's alert
  script().key(key::Enter);  // the XML file's alert
  EXPECT_TRUE(FATTINS(true));

  EXPECT_TRUE(row_shown(spy().shown, "NUMERO FATTURA:", "   8/2023"));
  EXPECT_GT(shown("diverso dall'anno dell'orologio del calcolatore."), 0);
  EXPECT_GT(shown("Anno fattura: 2023"), 0);
  EXPECT_THAT(
      rows("cfat.dbf",
           "FRIF,RIF,TIPO,NUMERO,VERSIONEPA,IMPORTO,SCONTO,DEMISS,MPAG,BOLLO,"
           "COD_OPE,OGGETTO"),
      ::testing::ElementsAre("1|10|A|7||100.00|0.00|30-12-2023|MP01|||",
                             "2|10|A|8||300.00|0.00|30-12-2023|MP08|2.00|AB|Cure odontoiatriche"));
  const std::string today = Date::today().format("dd-mm-yyyy");
  EXPECT_THAT(
      rows("movi.dbf", "CRIF,DESCRIZION,ESTREMI,DATA_INS,DATA,FLG_CB,IMPORTO"),
      ::testing::ElementsAre("5|   8/23 ROSSI MARIO|MP08|" + today + "|30-12-2023|B|300.00"));
  // The file named in the alert is valid against the official schema.
  const std::string file = spy().inner.clipboard();
  ASSERT_FALSE(file.empty());
  EXPECT_GT(shown("Creato il file xml"), 0);
  EXPECT_THAT(dmtest::run("xmllint --nonet --noout --schema " PLANZOTI_FATTURAPA_XSD " '" + file +
                          "' && echo VALID"),
              HasSubstr("VALID"));
  EXPECT_TRUE(table("CFAT").locked_records().empty());
}

// The invoice is kept when its file cannot be written, and the save says
// so with the reason.
TEST_F(InvoiceForm, AnInvoiceWhoseXmlFileCannotBeWrittenIsSavedAndSaysWhy) {
  open({{"cfat.dbf", invoice(1, "A", 7, "     ", "100.00", "2023-12-30")}});
  folder_.write("xml", "a file where the folder should be");
  issue_keys();
  script().key(key::Enter);  // MP08
  // The fields as a new invoice is saved, the movement's alert, the
  // writer's and the save's.
  for (int i = 0; i < 4 + 5 + 3; ++i) script().key(key::Enter);
  EXPECT_TRUE(FATTINS(true));
  EXPECT_GT(shown("ERRORE nel salvataggio del file:"), 0);
  const std::string why = std::strerror(ENOTDIR);
  EXPECT_GT(shown("fattura registrata, file XML non scritto: " + why), 0);
  EXPECT_THAT(rows("cfat.dbf", "FRIF,NUMERO,IMPORTO"),
              ::testing::ElementsAre("1|7|100.00", "2|8|300.00"));
}

TEST_F(InvoiceForm, EscOnANewInvoiceRemovesItAndItsNumberIsGivenAgain) {
  open({{"cfat.dbf", invoice(1, "A", 7, "FPR12", "100.00", "2024-01-02")}});
  close_movements();
  // Number 8 is typed over with 12 before Esc: 8 is the number given up.
  issue_keys(3);             // "Fattura Elettronica"
  script().key(key::Enter);  // MP08
  script().type("12").key(key::Enter).key(key::Esc).key(key::Enter);
  EXPECT_TRUE(FATTINS(true));
  EXPECT_TRUE(row_shown(spy().shown, "NUMERO FATTURA:", "   8/2024"));
  EXPECT_GT(shown("OPERAZIONE INTERROTTA. FATTURA NON INSERITA"), 0);
  EXPECT_THAT(rows("cfat.dbf", "FRIF,NUMERO"), ::testing::ElementsAre("1|7"));

  // Another workstation kept number 9 meanwhile: 8 comes first, dated no
  // later than 9.
  platform::dbf::WorkArea& cfat = table("CFAT");
  ASSERT_TRUE(cfat.append_blank().ok());
  for (const auto& [name, value] :
       {std::pair<const char*, Value>{"FRIF", platform::core::Number::integer(5)},
        {"RIF", platform::core::Number::integer(kQuote)},
        {"NUMERO", platform::core::Number::integer(9)},
        {"VERSIONEPA", Value("FPR12")},
        {"DEMISS", Value(Date::from_ymd(2024, 1, 5))}})
    ASSERT_TRUE(cfat.put(name, value).ok());
  ASSERT_TRUE(cfat.commit().ok());
  ASSERT_TRUE(cfat.unlock_all().ok());
  ws().select(std::string_view("CINT"));
  spy().shown.clear();
  issue_keys(3);
  script().key(key::Enter);
  script().key(key::Esc).key(key::Enter);
  EXPECT_TRUE(FATTINS(true));
  EXPECT_TRUE(row_shown(spy().shown, "NUMERO FATTURA:", "   8/2024"));
  EXPECT_TRUE(row_shown(spy().shown, "DATA FATTURA:", "05-01-2024"));
  EXPECT_THAT(rows("cfat.dbf", "FRIF,NUMERO,DEMISS"),
              ::testing::ElementsAre("1|7|02-01-2024", "5|9|05-01-2024"));
}

TEST_F(InvoiceForm, EscInTheSeriesOrPaymentQuestionAddsNothing) {
  open();
  struct Case {
    std::vector<int> keys;
  } cases[] = {{{key::Enter, key::Esc}},
               {{key::Enter, key::Enter}},  // the "Esc" button
               {{key::Enter, key::Right, key::Enter, key::Esc}}};
  for (const Case& c : cases) {
    for (int k : c.keys) script().key(k);
    EXPECT_TRUE(FATTINS(true));
    EXPECT_TRUE(rows("cfat.dbf", "FRIF").empty());
  }
}

TEST_F(InvoiceForm, ASettledQuoteTakesNoNewInvoiceButItsSettlementStaysEditable) {
  open({{"cfat.dbf", invoice(1, "S", 1, "     ", "1000.00", "2024-01-05")}});
  issue_keys();
  script().key(key::Enter);
  EXPECT_TRUE(FATTINS(true));
  EXPECT_GT(shown("Impossibile emettere nuova fattura. Gi"), 0);
  EXPECT_EQ(rows("cfat.dbf", "FRIF").size(), 1u);

  // F2: the number and date checks run at once and the cursor waits on the
  // type; leaving it keeps the settlement's amount.
  on_invoice(1);
  spy().shown.clear();
  script().key(key::Enter).key(key::Enter).key(key::Esc);
  EXPECT_TRUE(FATTINS(false));
  EXPECT_GT(shown("EDITING FATTURA"), 0);
  EXPECT_EQ(shown("ATTENZIONE"), 0);
  EXPECT_THAT(rows("cfat.dbf", "TIPO,IMPORTO"), ::testing::ElementsAre("S|1000.00"));
}

TEST_F(InvoiceForm, TheConventionProposesItsPercentageOfTheOpenAmount) {
  open({{"conv.dbf", "ARIF=7;DESCR=CONVENZIONE ALFA;SCONTO=10"},
        {"cfat.dbf", invoice(1, "A", 1, "     ", "200.00", "2024-01-05")}},
       "CODUFFPA=0000000;ARIF=7");
  close_movements();
  issue_keys();
  script().key(key::Enter);  // the convention's alert
  script().key(key::Enter);  // MP08
  // Number, date, then the type A resets the proposed discount.
  script().key(key::Enter).key(key::Enter).key(key::Enter).key(key::Enter);
  script().key(key::Esc).key(key::Enter);
  EXPECT_TRUE(FATTINS(true));
  EXPECT_GT(shown("prevede uno sconto del 10.00 %"), 0);
  // 10 % of the 800.00 still open.
  EXPECT_TRUE(row_shown(spy().shown, "SCONTO:", "80.00"));
  EXPECT_GT(shown("ATTENZIONE: se non e' un saldo non ci possono essere sconti!"), 0);
  EXPECT_TRUE(row_shown(spy().shown, "SCONTO:", " 0.00"));
}

// Esc on an edit keeps the fields already confirmed; a field refused is
// none of them.
TEST_F(InvoiceForm, EscOnAnEditKeepsTheConfirmedFieldsAndAnUnknownPaymentCodeIsRefused) {
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "100.00", "2024-01-05")}});
  on_invoice(1);
  script().key(key::Enter);  // the stored pair
  // Type, a new amount, R.A., IVA, stamp duty; "XX01" cannot be left.
  script().key(key::Enter).type("250").key(key::Enter).key(key::Enter).key(key::Enter);
  script().key(key::Enter).type("XX01").key(key::Enter).key(key::Esc);
  EXPECT_TRUE(FATTINS(false));
  EXPECT_THAT(rows("cfat.dbf", "IMPORTO,MPAG"), ::testing::ElementsAre("250.00|MP01"));
  EXPECT_TRUE(table("CFAT").locked_records().empty());
}

TEST_F(InvoiceForm, AnInvoiceHeldByAnotherWorkstationIsNotOpened) {
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "100.00", "2024-01-05")}});
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cfat.dbf") + " CFAT 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 1"), "ok");
  on_invoice(1);
  script().key(key::Enter).wait_ms(1500).key(key::Enter);
  EXPECT_TRUE(FATTINS(false));
  EXPECT_GT(shown("Fattura in USO da altro utente. Operazione Interrotta"), 0);
  EXPECT_EQ(shown("EDITING FATTURA"), 0);
  ASSERT_EQ(peer.ask("unlock"), "ok");
}

TEST_F(InvoiceForm, WithoutTheEditRightNothingIsIssuedAndAnInvoiceIsOnlyShown) {
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "100.00", "2024-01-05")}});
  EDITABLE(false);
  EXPECT_TRUE(FATTINS(true));
  EXPECT_THAT(spy().inner.tones(), Contains(Tone{1400, 1}));
  EXPECT_EQ(rows("cfat.dbf", "FRIF").size(), 1u);
  on_invoice(1);
  script().type("9");
  EXPECT_TRUE(FATTINS(false));
  EXPECT_GT(shown("EDITING FATTURA"), 0);
  EXPECT_THAT(rows("cfat.dbf", "TIPO,IMPORTO"), ::testing::ElementsAre("A|100.00"));
}

TEST_F(InvoiceForm, TheFormShowsItsRowsInPlace) {
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "200.00", "2024-01-05", "0")},
        {"cfat.dbf", invoice(2, "Z", 2, "     ", "700.00", "2024-01-06", "40.00")}});
  on_invoice(2);
  EDITABLE(false);
  script()
      .expect(
          ScreenExpect{.text = R"(┌─EDITING FATTURA────────────────────────────────────────────────┐
│ NUMERO FATTURA:              2/2024                            │
│ DATA FATTURA:             06-01-2024                           │
│ TIPO FATTURA:             Z           A> acconto T> acconto    │
│                                       S> saldo   Z> saldo      │
│                                       N> nota credito          │
│ INTESTAZIONE FATTURA:     ROSSI MARIO                          │
│ IMPORTO FATTURA:              700.00                           │
│ SCONTO:                        40.00                           │
│ R.A.:                           0.00                           │
│ IVA:                            0.00                           │
│ BOLLO:                          0.00                           │
│ MODALITA' DI PAGAMENTO:   MP01                                 │
│                                                                │
│ TOTALE PREVENTIVO:          1.000,00                           │
│        DI CUI EFFETTUATI:     400,00                           │
│ TOTALE ACCONTI RICEVUTI:      860,00                           │
│ TOTALE SCONTI EFFETTUATI:      40,00                           │
│                           ----------                           │
│ RIMANENZA:                    100,00                           │
│                                                                │
└─F1=Help F10=termina Esc=interrompe─────────────────────────────┘)",
                       .top = 2,
                       .left = 5,
                       .width = 66})
      .expect(ScreenExpect{.text = "IMPORTO FATTURA:\nSCONTO:",
                           .colors = "yyyyyyyyyyyyyyyy\nyyyyyyynnnnnnnnn",
                           .legend = {{'y', "GR+/W"}, {'n', "N/W"}},
                           .top = 9,
                           .left = 7,
                           .width = 16})
      .expect(ScreenExpect{.text = "  1.000,00",
                           .colors = "rrrrrrrrrr",
                           .legend = {{'r', "R/W"}},
                           .top = 16,
                           .left = 33,
                           .width = 10})
      .key(key::Esc);
  EXPECT_TRUE(FATTINS(false));
}

TEST_F(InvoiceForm, AForeignRecipientsOrdinaryInvoiceTakesTheForeignSeries) {
  open({{"cfat.dbf", invoice(1, "A", 4, "EST  ", "100.00", "2024-01-02")},
        {"cfat.dbf", invoice(2, "A", 9, "     ", "100.00", "2024-01-02")}},
       "CODUFFPA=XXXXXXX;NAZI=FR");
  close_movements();
  issue_keys();
  script().key(key::Enter);  // "STRANIERO"
  script().key(key::Enter);  // MP08
  script().key(key::Esc).key(key::Enter);
  EXPECT_TRUE(FATTINS(true));
  EXPECT_TRUE(row_shown(spy().shown, "NUMERO FATTURA:", "   5/2024"));
}

TEST_F(InvoiceForm, ASavedElectronicInvoiceIsRecordedInTheSendRegister) {
  open({{"cfat.dbf", invoice(1, "A", 3, "     ", "100.00", "2024-01-02")}});
  close_movements();
  issue_keys(3);
  script().key(key::Enter);  // MP08
  // Number, date, type (A takes F - G = 300.00), amount, R.A., IVA, stamp
  // duty, payment: saved.
  for (int i = 0; i < 8; ++i) script().key(key::Enter);
  // The register of the invoice's sends, then its question.
  script().key(key::Esc).key(key::Esc);
  EXPECT_TRUE(FATTINS(true));
  EXPECT_THAT(rows("pa.dbf", "FRIF"), ::testing::ElementsAre("2"));
  EXPECT_THAT(rows("cfat.dbf", "FRIF,VERSIONEPA,NUMERO,IMPORTO"),
              ::testing::ElementsAre("1||3|100.00", "2|FPR12|1|300.00"));
}

TEST_F(InvoiceForm, TheStampDutyIsProposedOnlyOnAnExemptInvoiceAbove7747) {
  const Money setting = euros("2.00");
  struct Case {
    const char* importo;
    const char* sconto;
    double iva;
    const char* proposal;
  } cases[] = {{"50.00", "0", 0, "0.00"},      {"77.47", "0", 0, "0.00"},
               {"77.48", "0", 0, "2.00"},      {"100.00", "0", 22, "0.00"},
               {"100.00", "22.53", 0, "0.00"}, {"100.00", "22.52", 0, "2.00"}};
  for (const Case& c : cases)
    EXPECT_EQ(STAMP_DUTY_PROPOSAL(euros(c.importo), euros(c.sconto), c.iva, setting),
              euros(c.proposal))
        << c.importo << " - " << c.sconto << " at " << c.iva;
}

TEST_F(InvoiceForm, TheFormFollowsTheStampDutyProposalUntilOneIsTyped) {
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "100.00", "2024-01-02")}});
  close_movements();
  struct Case {
    const char* amount;
    const char* iva;
    const char* stamp;  // typed, or nothing
    const char* stored;
  } cases[] = {{"50", "", "", "0.00"},
               {"100", "", "", "2.00"},
               {"100", "22", "", "0.00"},
               {"50", "", "3", "3.00"}};
  for (const Case& c : cases) {
    issue_keys();
    script().key(key::Enter);                                  // MP08
    script().key(key::Enter).key(key::Enter).key(key::Enter);  // number, date, type
    script().type(c.amount).key(key::Enter).key(key::Enter);   // amount, R.A.
    script().type(c.iva).key(key::Enter).type(c.stamp).key(key::Enter).key(key::Enter);
    script().key(key::Enter);  // the XML file's alert
    EXPECT_TRUE(FATTINS(true));
    const std::vector<std::string> stored = rows("cfat.dbf", "BOLLO");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back(), c.stored) << c.amount << " " << c.iva << " " << c.stamp;
  }
}

// What the invoice's XML needs is checked before the invoice takes a number:
// nothing is added, no movement written, and the alert names where the
// value is kept.
TEST_F(InvoiceForm, AnInvoiceWhoseXmlWouldBeRefusedTakesNoNumber) {
  struct Case {
    const char* name;
    std::string patient;
    std::pair<const char*, const char*> ini;
    int series_button;
    bool bank_transfer;
    const char* named;
    const char* setup = kSetup;
  } cases[] = {
      {"Italian buyer without identifiers",
       "CODUFFPA=0000000;CF=",
       {},
       2,
       false,
       "paziente CF o PIVA"},
      {"no office code for a public body", "CODUFFPA=0000000", {}, 4, false, "paziente CODUFFPA"},
      {"shipped issuer tax code",
       "CODUFFPA=0000000",
       {"mycf=RSSMRA70A01F205V", "mycf=aaaaaa##a##a###a"},
       2,
       false,
       "main.ini mycf"},
      {"shipped IBAN for a bank transfer",
       "CODUFFPA=0000000",
       {"myiban=IT60X0542811101000000123456", "myiban=IT00X0000000000000000000000"},
       3,
       true,
       "main.ini myiban"},
      {"no invoice subject in the settings",
       "CODUFFPA=0000000",
       {},
       2,
       false,
       "Setup TESTO OGGETTO FATTURE",
       "BOLLO=2.00;MOVI_CRIF=5;MOVI_FLGCB=B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.ini.first != nullptr) {
      std::string ini = einvoice_test::kMainIni;
      ini.replace(ini.find(c.ini.first), std::string(c.ini.first).size(), c.ini.second);
      std::ofstream("main.ini", std::ios::binary) << ini;
      AINI() = INILOAD("main.ini");
    }
    open({}, c.patient, c.setup);
    issue_keys(c.series_button);
    if (c.bank_transfer) script().key(key::Up).key(key::Enter);  // MP05
    script().key(key::Enter);                                    // the alert
    EXPECT_TRUE(FATTINS(true));
    EXPECT_GT(shown(c.named), 0);
    EXPECT_TRUE(rows("cfat.dbf", "FRIF").empty());
    EXPECT_TRUE(rows("movi.dbf", "FRIF").empty());
  }
}

// The bank data a transfer needs are asked for before the invoice takes a
// number: leaving the questions gives no number away and makes no invoice.
TEST_F(InvoiceForm, TheBankQuestionsComeBeforeTheNumber) {
  std::string ini = einvoice_test::kMainIni;
  for (const char* key : {"mybanca=", "myiban=", "myccitestatoa="}) {
    const std::size_t at = ini.find(key);
    ini.erase(at, ini.find("\r\n", at) + 2 - at);
  }
  std::ofstream("main.ini", std::ios::binary) << ini;
  AINI() = INILOAD("main.ini");
  open();
  issue_keys();
  script().key(key::Up).key(key::Enter);  // MP05
  // Each key: the confirmation, its proposal kept, the sample refused, Esc.
  for (int i = 0; i < 3; ++i)
    script().key(key::Enter).key(key::Enter).key(key::Enter).key(key::Esc);
  script().key(key::Enter);  // what is missing
  EXPECT_TRUE(FATTINS(true));
  EXPECT_GT(shown("Confermare il valore per:FatturaElettronica myiban"), 0);
  EXPECT_GT(shown("main.ini myiban: manca"), 0);
  EXPECT_TRUE(rows("cfat.dbf", "FRIF").empty());
  EXPECT_TRUE(rows("lck.dbf", "DBF").empty()) << "no number was given";
}

// An invoice whose file would be refused is not saved: the form stays open
// until it is put right or abandoned.
TEST_F(InvoiceForm, ASettlementWhoseDiscountPassesItsAmountIsNotSaved) {
  open({{"cfat.dbf", invoice(1, "A", 1, "     ", "300.00", "2024-01-02")},
        {"cfat.dbf", invoice(2, "Z", 2, "     ", "100.00", "2024-01-05", "150.00")}});
  on_invoice(2);
  script().key(key::Enter);  // the stored pair
  script().key(key::F10).key(key::Enter).key(key::Esc);
  EXPECT_TRUE(FATTINS(false));
  EXPECT_GT(shown("fattura SCONTO: supera l'importo"), 0);
  EXPECT_FALSE(std::filesystem::exists(path("xml/20-0002.xml")));
  EXPECT_THAT(rows("cfat.dbf", "FRIF,SCONTO"), ::testing::ElementsAre("1|0.00", "2|150.00"));
  EXPECT_TRUE(table("CFAT").locked_records().empty());
}

}  // namespace

/*
 * Tests of the invoice file writer. The fixture builds practice tables, loads the issuer's
 * settings and adds patient 1 with quote 10, and its helpers add patient, quote, invoice, item and
 * tariff rows. Each test then calls MAKEXMLPA or the pre-checks and judges the result in up to
 * three ways: the file's bytes, the official schema through xmllint, and a separate Python script
 * that re-adds the totals. Alerts are read back through spy(), and the keys that dismiss them are
 * queued beforehand with script(). The tooth numbering and the text, date and amount formats are
 * tested on their own at the end.
 */
#include "einvoice/fatturapa.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "datamodel/practice_tables_test.h"
#include "einvoice/issuer_test.h"
#include "einvoice/pa.h"
#include "platform/core/cp437.h"
#include "print/test_util.h"
#include "settings/ini.h"
#include "settings/mainini.h"

namespace {

namespace key = platform::console::key;
using platform::core::Date;
using platform::core::Memo;
using platform::core::Value;
using print::testing::read_file;

using einvoice_test::kMainIni;
using einvoice_test::load_settings;
using einvoice_test::n;
using einvoice_test::t;

// The base tables are set up first and the settings loaded before any writer call. Patient 1 and
// quote 10 exist in every test, so a default Invoice (RIF 10) always has a buyer.
class FatturaPA : public dmtest::PracticeTables {
 protected:
  void SetUp() override {
    PracticeTables::SetUp();
    // Tests that need other settings reload an edited copy of kMainIni; this call restores the
    // standard settings for each test.
    load_settings(kMainIni);
    patient(1, "Bianchi", "Anna", "BNCNNA80A41F205U");
    quote(10, 1);
  }

  // The defaults give an Italian private buyer with only a tax code and postcode 20100. Every
  // address contains "&", so every file written here also exercises escaping, and the schema check
  // would fail on a raw ampersand.
  void patient(long crif, const char* cognome, const char* nome, const char* cf,
               const char* piva = "", const char* nazi = "", const char* coduffpa = "",
               const char* pec = "", const char* cap = "20100") {
    add("CCLI", {{"CRIF", n(crif, 6)},
                 {"COGNOME", t(cognome)},
                 {"NOME", t(nome)},
                 {"CF", t(cf)},
                 {"PIVA", t(piva)},
                 {"NAZI", t(nazi)},
                 {"CODUFFPA", t(coduffpa)},
                 {"PEC", t(pec)},
                 {"INDIRIZZO", t("Via Verdi 3 & C.")},
                 {"CITTA", t("Milano")},
                 {"CAP", t(cap)},
                 {"SP", t("mi")}});
  }
  // The writer reaches the buyer only through the quote: the invoice's RIF picks the CINT row, and
  // that row's CRIF picks the patient.
  void quote(long rif, long crif) { add("CINT", {{"RIF", n(rif, 6)}, {"CRIF", n(crif, 6)}}); }
  // With these defaults a file is named 20-0012.xml. The blank series adds nothing, 2020 gives
  // "20", and 12 is padded to "0012".
  struct Invoice {
    long frif = 1;
    long rif = 10;
    const char* tipo = "A";
    long numero = 12;
    // The series is stored in CFAT's VERSIONEPA field (see invoice()). Five blanks is the ordinary
    // series, whose number carries no letters.
    const char* series = "     ";
    double importo = 100;
    double sconto = 0;
    const char* demiss = "15-06-2020";
    const char* mpag = "MP01";
    std::string oggetto = "Prestazioni odontoiatriche";
    double ra = 0;
    double iva = 0;
    double bollo = 0;
  };
  // The widths passed to n() follow the CFAT field sizes. IMPORTO is 11 wide, which
  // ADamagedAmountWritesNoFile relies on when it overwrites the raw bytes.
  void invoice(const Invoice& i) {
    add("CFAT", {{"FRIF", n(i.frif, 6)},
                 {"RIF", n(i.rif, 6)},
                 {"TIPO", t(i.tipo)},
                 {"NUMERO", n(i.numero, 4)},
                 {"VERSIONEPA", t(i.series)},
                 {"IMPORTO", n(i.importo, 11, 2)},
                 {"SCONTO", n(i.sconto, 11, 2)},
                 {"DEMISS", Value(Date::from_text(i.demiss))},
                 {"MPAG", t(i.mpag)},
                 {"OGGETTO", Value(Memo{i.oggetto})},
                 {"RA", n(i.ra, 5, 2)},
                 {"IVA", n(i.iva, 5, 2)},
                 {"BOLLO", n(i.bollo, 7, 2)}});
  }
  // PREZZO is the unit price. NUMERO defaults to 0, which the item view reads as a quantity of 1.
  void item(long rif, long idx, double prezzo, const char* cod, long numero = 0) {
    add("CDAT", {{"RIF", n(rif, 6)},
                 {"IDX", n(idx, 3)},
                 {"PREZZO", n(prezzo, 11, 2)},
                 {"COD_TAR", t(cod)},
                 {"NUMERO", n(numero, 2)},
                 {"STATO", t("F")}});
  }
  void tariff(const char* cod, const char* descr) {
    add("CTAR", {{"COD", t(cod)}, {"DESCR", t(descr)}});
  }

  // "2>&1" merges the tool's error stream into its output, so the validator's verdict is captured
  // whichever stream it uses. A nonzero exit status is prefixed with "FAILED(status)", so a
  // failing run cannot equal "ok\n" by accident.
  std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    char buf[512];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    const int status = p != nullptr ? ::pclose(p) : -1;
    return status == 0 ? out : "FAILED(" + std::to_string(status) + "): " + out;
  }

  // The official schema accepts the file.
  std::string schema_check(const std::string& file) {
    // "--nonet" stops xmllint from fetching anything over the network, so the schema and what it
    // imports must come from the testdata folder. The macro is a string literal, so it joins the
    // path at compile time.
    return run("xmllint --nonet --noout --schema " PLANZOTI_SOURCE_DIR
               "/einvoice/testdata/Schema_del_file_xml_FatturaPA_versione_1.2.1a.xsd " +
               file);
  }

  // An independent reading of the file: the lines add up to the summary,
  // and the totals, the payment and the due date follow from it.
  std::string oracle(const std::string& file) {
    // The script prints "ok\n" when the file adds up. Any words after the file name (see the
    // settlement test) are extra figures for it to compare.
    return run(std::string(PLANZOTI_PYTHON3) +
               " " PLANZOTI_SOURCE_DIR "/einvoice/testdata/check_totals.py " + file);
  }
};

// The default invoice is blank-series and exempt, and its file must equal the reference file byte
// for byte.
TEST_F(FatturaPA, BlankSeriesExemptInvoiceMatchesTheGoldenFile) {
  invoice({});
  script();
  // no_pause is set, so no closing message waits for a key. view is false, so the path still goes
  // to the clipboard.
  const auto file = MAKEXMLPA(1, false, std::nullopt, true);
  ASSERT_TRUE(file.has_value());
  // The path is rooted in the xml folder of the data in use, as path() builds it.
  EXPECT_EQ(*file, path("xml/20-0012.xml"));
  const std::string bytes = read_file(*file);
  EXPECT_EQ(bytes, read_file(PLANZOTI_SOURCE_DIR "/einvoice/testdata/20-0012.xml"));
  EXPECT_THAT(schema_check(*file), ::testing::HasSubstr("validates"));
  EXPECT_EQ(oracle(*file), "ok\n");
  EXPECT_EQ(spy().clipboard(), *file);
}

// Each scenario writes one invoice; the file must pass the schema and add
// up, and holds (or lacks) the given pieces.
TEST_F(FatturaPA, ScenariosPassTheSchemaAndAddUp) {
  // A company buyer: its surname becomes Denominazione, and its seven-character office code
  // becomes CodiceDestinatario with no PEC element.
  patient(2, "Dental Srl", "", "01234567897", "01234567897", "", "ABC1234", "", "20100");
  // Added directly because the patient() helper has no CODEORI field.
  add("CCLI", {{"CRIF", n(3, 6)},
               {"COGNOME", t("Bianchi")},
               {"NOME", t("Anna")},
               {"CODEORI", t("IT01234567890123")},
               {"PIVA", t("09876543217")},
               {"CF", t("09876543217")},
               {"INDIRIZZO", t("Via Po 1")},
               {"CITTA", t("Torino")},
               {"CAP", t("10100")},
               {"SP", t("TO")}});
  // No office code but a PEC: the file carries the all-zero recipient code together with
  // PECDestinatario.
  patient(4, "Rossi", "Luca", "RSSLCU80A01F205N", "", "", "", "luca@pec.example.it");
  // A French buyer with no tax number and a postcode that is not five digits. The file gives CAP
  // 00000 and IdCodice 99999999999.
  patient(5, "Dupont", "Jean", "", "", "FR", "XXXXXXX", "", "SW1A");
  // Quotes 12 to 15 belong to patients 2 to 5 (RIF = 10 + CRIF). The scenarios pick their buyer
  // through these RIFs.
  for (long crif = 2; crif <= 5; ++crif) quote(10 + crif, crif);
  // Quote 20's items sit in slots 1 (column 1, row 1, tooth 18), 130 (column 9, row 2, tooth 21)
  // and 257 (column 17, a general item, tooth 0). The last item has NUMERO 3 at 40, so its line
  // total is 120.
  quote(20, 1);
  tariff("OTT", "Otturazione");
  tariff("IGI", "Igiene orale");
  item(20, 1, 600, "OTT");
  item(20, 130, 400, "OTT");
  item(20, 257, 40, "IGI", 3);
  // The advance (frif 20, 300) and the credit note (frif 21, 20) of quote 20 reappear in
  // settlement 22. The advance comes back as a -300 deduction line and the credit note as a +20
  // line.
  invoice({.frif = 20, .rif = 20, .tipo = "A", .numero = 20, .importo = 300});
  invoice({.frif = 21, .rif = 20, .tipo = "N", .numero = 21, .importo = 20});
  // Settlements deducting an advance of another VAT rate, and one of the
  // same withholding rate.
  for (long rif : {30, 31, 32}) {
    quote(rif, 1);
    item(rif, 1, 600, "OTT");
    item(rif, 2, 400, "OTT");
  }
  invoice({.frif = 30, .rif = 30, .numero = 30, .importo = 300});
  invoice({.frif = 31, .rif = 31, .numero = 31, .importo = 300, .iva = 22});
  invoice({.frif = 32, .rif = 32, .numero = 32, .importo = 300, .ra = 20});
  // Foreign buyers: a private person with the tax number of the country,
  // one without any, a company with its VAT number.
  add("CCLI", {{"CRIF", n(6, 6)},
               {"COGNOME", Value("Müller"_cp.str())},
               {"NOME", Value("Hans Jürgen"_cp.str())},
               {"CF", t("65929970489")},
               {"NAZI", t("DE")},
               {"CODUFFPA", t("XXXXXXX")},
               {"INDIRIZZO", Value("Leopoldstraße 5"_cp.str())},
               {"CITTA", Value("München"_cp.str())},
               {"CAP", t("80802")},
               {"SP", t("BY")}});
  // No tax number for a British buyer either, so the file gives IdCodice 99999999999 as for
  // patient 5.
  patient(7, "Smith", "John", "", "", "GB", "XXXXXXX", "", "SW1A 1AA");
  // The VAT number carries its country prefix. The file's IdCodice drops it ("123456789") and
  // takes IdPaese from NAZI.
  patient(8, "Zahnlabor GmbH", "", "", "DE123456789", "DE", "XXXXXXX", "", "10115");
  // A public body with a six-character office code. It is billed only in the FPA12 series, which
  // that code requires.
  patient(9, "Comune di Milano", "", "01199250158", "01199250158", "", "UFABCD");
  for (long crif = 6; crif <= 9; ++crif) quote(10 + crif, crif);
  // A foreign buyer with an e-mail but no office code: the file gives XXXXXXX and still writes no
  // PECDestinatario.
  patient(10, "Martin", "Claire", "", "", "FR", "", "claire@example.fr", "75001");
  quote(21, 10);

  // The expected pieces include "\r\n" and tabs, so line ends and indentation are checked as well
  // as values. A piece listed under `absent` must not occur anywhere in the file.
  struct Scenario {
    const char* name;
    Invoice invoice;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } scenarios[] = {
      {"stamp duty",
       {.frif = 2, .numero = 2, .bollo = 2},
       {"<BolloVirtuale>SI</BolloVirtuale>", "<ImportoBollo>2.00</ImportoBollo>",
        "<Descrizione>SPESE BOLLI</Descrizione>", "<Natura>N1</Natura>",
        "<ImportoTotaleDocumento>102.00</ImportoTotaleDocumento>",
        "<ImponibileImporto>2.00</ImponibileImporto>"},
       {}},
      {"withholding",
       {.frif = 3, .numero = 3, .ra = 20},
       {"<ImportoRitenuta>20.00</ImportoRitenuta>", "<AliquotaRitenuta>20.00</AliquotaRitenuta>",
        "<Ritenuta>SI</Ritenuta>", "<ImportoPagamento>80.00</ImportoPagamento>",
        "<ImportoTotaleDocumento>100.00</ImportoTotaleDocumento>"},
       {}},
      {"vat rounds half away",
       {.frif = 4, .numero = 4, .importo = 10.25, .iva = 22},
       {"<Imposta>2.26</Imposta>", "<AliquotaIVA>22.00</AliquotaIVA>",
        "<ImportoTotaleDocumento>12.51</ImportoTotaleDocumento>"},
       {"<Natura>"}},
      {"company buyer",
       {.frif = 5, .rif = 12, .numero = 5},
       {"<IdCodice>01234567897</IdCodice>\r\n\t\t\t\t\t</IdFiscaleIVA>\r\n\t\t\t\t\t<CodiceFiscale>"
        "01234567897</CodiceFiscale>",
        "<Denominazione>DENTAL SRL</Denominazione>",
        "<CodiceDestinatario>ABC1234</CodiceDestinatario>"},
       {"<PECDestinatario>"}},
      {"buyer with CodEORI",
       {.frif = 6, .rif = 13, .numero = 6},
       {"<Denominazione>BIANCHI "
        "ANNA</Denominazione>\r\n\t\t\t\t\t\t<CodEORI>IT01234567890123</CodEORI>"},
       {}},
      {"no code with a PEC",
       {.frif = 7, .rif = 14, .numero = 7},
       {"<CodiceDestinatario>0000000</CodiceDestinatario>",
        "<PECDestinatario>luca@pec.example.it</PECDestinatario>"},
       {}},
      {"foreign buyer",
       {.frif = 9, .rif = 15, .numero = 9},
       {"<CAP>00000</CAP>", "<Nazione>FR</Nazione>",
        "<CodiceDestinatario>XXXXXXX</CodiceDestinatario>",
        "<IdPaese>FR</IdPaese>\r\n\t\t\t\t\t\t<IdCodice>99999999999</IdCodice>\r\n"
        "\t\t\t\t\t</IdFiscaleIVA>\r\n\t\t\t\t\t<Anagrafica>"},
       {}},
      {"credit note",
       {.frif = 10, .tipo = "N", .numero = 10, .importo = 120},
       {"<TipoDocumento>TD04</TipoDocumento>", "<PrezzoTotale>120.00</PrezzoTotale>",
        "<ImportoTotaleDocumento>120.00</ImportoTotaleDocumento>"},
       {"-120"}},
      {"settlement with detail",
       {.frif = 22, .rif = 20, .tipo = "S", .numero = 22, .importo = 840, .sconto = 50},
       {"<PrezzoTotale>600.00</PrezzoTotale>", "<Descrizione>OTTURAZIONE</Descrizione>",
        "<Quantita>3.00</Quantita>\r\n\t\t\t\t\t<PrezzoUnitario>40.00</PrezzoUnitario>",
        "<PrezzoTotale>120.00</PrezzoTotale>", "<PrezzoTotale>-300.00</PrezzoTotale>",
        "<Descrizione>DEOTTO ACCONTO DEL 15-06-2020 FATT.NR:00020</Descrizione>",
        "<PrezzoTotale>20.00</PrezzoTotale>",
        "<Descrizione>SCONTO</Descrizione>\r\n\t\t\t\t\t<PrezzoUnitario>0.00</PrezzoUnitario>\r\n"
        "\t\t\t\t\t<ScontoMaggiorazione>\r\n\t\t\t\t\t\t<Tipo>SC</Tipo>\r\n"
        "\t\t\t\t\t\t<Importo>-50.00</Importo>",
        "<ImponibileImporto>790.00</ImponibileImporto>"},
       {}},
      {"settlement without discount detail",
       {.frif = 11, .tipo = "Z", .numero = 11, .importo = 500, .sconto = 50},
       {"<PrezzoUnitario>500.00</PrezzoUnitario>", "<Importo>-50.00</Importo>",
        "<PrezzoTotale>450.00</PrezzoTotale>", "<ImponibileImporto>450.00</ImponibileImporto>"},
       {}},
      {"bank transfer across the year end",
       {.frif = 12, .numero = 13, .demiss = "15-12-2020", .mpag = "MP05"},
       {"<Beneficiario>Mario Rossi</Beneficiario>\r\n\t\t\t\t\t<ModalitaPagamento>MP05",
        "<DataScadenzaPagamento>2021-01-14</DataScadenzaPagamento>",
        "<IstitutoFinanziario>Banca di Prova</IstitutoFinanziario>",
        "<IBAN>IT60X0542811101000000123456</IBAN>"},
       {}},
      {"settlement at 22% deducting an exempt advance",
       {.frif = 33, .rif = 30, .tipo = "S", .numero = 33, .importo = 700, .iva = 22},
       {"<PrezzoTotale>-300.00</PrezzoTotale>\r\n\t\t\t\t\t<AliquotaIVA>22.00</AliquotaIVA>",
        "<AliquotaIVA>22.00</AliquotaIVA>\r\n\t\t\t\t\t<ImponibileImporto>700.00</"
        "ImponibileImporto>"
        "\r\n\t\t\t\t\t<Imposta>154.00</Imposta>",
        "<ImportoTotaleDocumento>854.00</ImportoTotaleDocumento>"},
       {"<Natura>"}},
      {"exempt settlement deducting an advance at 22%",
       {.frif = 34, .rif = 31, .tipo = "S", .numero = 34, .importo = 700},
       {"<Natura>N4</Natura>\r\n\t\t\t\t\t<ImponibileImporto>700.00</ImponibileImporto>"},
       {"<AliquotaIVA>22.00", "<Imposta>-"}},
      {"settlement deducting an advance of its withholding rate",
       {.frif = 35, .rif = 32, .tipo = "S", .numero = 35, .importo = 700, .ra = 20},
       {"<ImportoRitenuta>140.00</ImportoRitenuta>",
        "<PrezzoTotale>-300.00</PrezzoTotale>\r\n"
        "\t\t\t\t\t<AliquotaIVA>0.00</AliquotaIVA>\r\n\t\t\t\t\t<Ritenuta>SI</Ritenuta>",
        "<ImportoPagamento>560.00</ImportoPagamento>"},
       {}},
      {"German private buyer",
       {.frif = 36, .rif = 16, .numero = 36},
       {"<IdFiscaleIVA>\r\n\t\t\t\t\t\t<IdPaese>DE</IdPaese>\r\n\t\t\t\t\t\t<IdCodice>65929970489"
        "</IdCodice>",
        "<Nome>HANS J\xC3\x9CRGEN</Nome>", "<Cognome>M\xC3\x9CLLER</Cognome>",
        "<Indirizzo>LEOPOLDSTRA\xC3\x9F"
        "E 5</Indirizzo>",
        "<Comune>M\xC3\x9CNCHEN</Comune>", "<CAP>00000</CAP>"},
       {"<CodiceFiscale>65929970489", "<Provincia>BY"}},
      {"British private buyer without a tax number",
       {.frif = 37, .rif = 17, .numero = 37},
       {"<IdPaese>GB</IdPaese>\r\n\t\t\t\t\t\t<IdCodice>99999999999</IdCodice>",
        "<Nome>JOHN</Nome>", "<CAP>00000</CAP>", "<Nazione>GB</Nazione>"},
       {}},
      {"foreign company",
       {.frif = 38, .rif = 18, .numero = 38},
       {"<IdPaese>DE</IdPaese>\r\n\t\t\t\t\t\t<IdCodice>123456789</IdCodice>\r\n"
        "\t\t\t\t\t</IdFiscaleIVA>\r\n\t\t\t\t\t<Anagrafica>",
        "<Denominazione>ZAHNLABOR GMBH</Denominazione>"},
       {}},
      {"public body with its office code",
       {.frif = 39, .rif = 19, .numero = 39, .series = "FPA12"},
       {"<CodiceDestinatario>UFABCD</CodiceDestinatario>", "versione=\"FPA12\""},
       {}},
      {"own series in the number",
       {.frif = 13, .numero = 14, .series = "EST  "},
       {"<Numero>00014/EST/20</Numero>", "<FormatoTrasmissione>FPR12</FormatoTrasmissione>"},
       {}},
      // Number 1 of the ordinary and of the electronic series of one year.
      {"ordinary series' number", {.frif = 40, .numero = 1}, {"<Numero>00001/20</Numero>"}, {}},
      {"electronic series' number",
       {.frif = 41, .numero = 1, .series = "FPR12"},
       {"<Numero>00001/FPR/20</Numero>"},
       {}},
      {"foreign buyer without a recipient code",
       {.frif = 42, .rif = 21, .numero = 42},
       {"<CodiceDestinatario>XXXXXXX</CodiceDestinatario>"},
       {"<PECDestinatario>"}},
  };
  // Every scenario invoice is added only here, with a distinct FRIF that also differs from rows
  // 20-22 and 30-32 added above. Settlement 22, for example, bills 600 + 400 + 120 - 300 + 20 =
  // 840, and its 50 discount leaves a taxable of 790.
  for (const Scenario& sc : scenarios) {
    invoice(sc.invoice);
    // Worked figures: VAT of 22% on 10.25 is 2.255, which rounds to 2.26 (total 12.51).
    // Withholding of 20% on 100 leaves a payment of 80 while the total stays 100. Stamp duty of 2
    // adds an N1 line and makes the total 102.
    const auto file = MAKEXMLPA(sc.invoice.frif, false, std::nullopt, true);
    // The last screen shown is normally the alert that refused the file, so a failure names its
    // reason.
    ASSERT_TRUE(file.has_value()) << sc.name << "\n" << spy().shown.back();
    EXPECT_THAT(schema_check(*file), ::testing::HasSubstr("validates")) << sc.name;
    // The bank-transfer case dated 15-12-2020 falls due on 2021-01-14, 30 days later; the totals
    // script checks that payment due date.
    EXPECT_EQ(oracle(*file), "ok\n") << sc.name;
    const std::string bytes = read_file(*file);
    // In the own-series case, Numero takes the series' first three letters ("00014/EST/20") while
    // FormatoTrasmissione stays FPR12. In the FPR12 series, "FPR" enters the number.
    for (const std::string& piece : sc.present)
      EXPECT_THAT(bytes, ::testing::HasSubstr(piece)) << sc.name;
    // For the credit note "-120" must be absent: TD04 carries its amounts as positive figures.
    for (const std::string& piece : sc.absent)
      EXPECT_THAT(bytes, ::testing::Not(::testing::HasSubstr(piece))) << sc.name;
  }
  // The file name takes the trimmed series before yy and the number: "EST  " with 2020 and 14
  // gives EST20-0014.xml.
  EXPECT_TRUE(std::filesystem::exists(path("xml/EST20-0014.xml")));
}

// A settlement tells in its file the figures of the printed invoice,
// whatever rates its quote's other invoices carried: deductions go at the
// settlement's own rate and nature. The printed figures are worked by hand.
TEST_F(FatturaPA, SettlementsTellThePrintedAmountsWhateverTheAdvancesRates) {
  tariff("OTT", "Otturazione");
  // The type, amount, VAT rate and withholding rate of an invoice issued on the quote before the
  // settlement.
  struct Earlier {
    const char* tipo;
    double importo, iva, ra;
  };
  struct Case {
    const char* name;
    std::vector<Earlier> earlier;
    Invoice settlement;
    // Worked example, the withholding case: 700 - 29 = 671 taxable, 22% VAT is 147.62, the total
    // is 818.62, 20% withholding is 134.20, and 818.62 - 134.20 leaves a payment of 684.42.
    const char* printed;  // taxable, VAT, total, payment
  } cases[] = {
      {"exempt advance, settlement at 22%",
       {{"A", 300, 0, 0}},
       {.importo = 700, .iva = 22},
       "700.00 154.00 854.00 854.00"},
      {"advance at 22%, exempt settlement", {{"A", 300, 22, 0}}, {.importo = 700}, "700 0 700 700"},
      {"advances at 22%, 10% and exempt, discounted settlement at 10%",
       {{"A", 100, 22, 0}, {"A", 100, 10, 0}, {"T", 100, 0, 0}},
       {.importo = 700, .sconto = 50, .iva = 10},
       "650 65 715 715"},
      {"same advances the other way, settlement at 22% with withholding",
       {{"A", 100, 0, 0}, {"A", 100, 10, 20}, {"A", 100, 22, 0}},
       {.importo = 700, .sconto = 29, .ra = 20, .iva = 22},
       "671 147.62 818.62 684.42"},
      {"exempt advance withheld, exempt settlement without",
       {{"A", 300, 0, 20}},
       {.importo = 700},
       "700 0 700 700"},
      {"credit note at 22% and advance at 10%, settlement at 22% with stamp duty",
       {{"A", 300, 10, 0}, {"N", 20, 22, 0}},
       {.importo = 720, .iva = 22, .bollo = 2},
       "720 158.40 880.40 880.40"},
  };
  // Both counters are pre-incremented, so each case gets a fresh quote and fresh invoices. Every
  // invoice's number equals its FRIF, so no two share a file name.
  long rif = 100, frif = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++rif;
    quote(rif, 1);
    // The quote's items come to 1000 and the earlier invoices to 300. A 700 settlement therefore
    // balances, and with the +20 credit note the settlement bills 720.
    item(rif, 1, 600, "OTT");
    item(rif, 2, 400, "OTT");
    for (const Earlier& e : c.earlier)
      invoice({.frif = ++frif,
               .rif = rif,
               .tipo = e.tipo,
               .numero = frif,
               .importo = e.importo,
               .ra = e.ra,
               .iva = e.iva});
    // The case's figures are kept, and only the identity fields are forced, so that a case cannot
    // accidentally describe anything but a settlement.
    Invoice settlement = c.settlement;
    settlement.frif = ++frif;
    settlement.rif = rif;
    settlement.tipo = "S";
    settlement.numero = frif;
    invoice(settlement);
    const auto file = MAKEXMLPA(frif, false, std::nullopt, true);
    ASSERT_TRUE(file.has_value()) << spy().shown.back();
    EXPECT_THAT(schema_check(*file), ::testing::HasSubstr("validates"));
    // The printed figures are appended to the command after the file name. For the credit-note
    // case: 720 at 22% gives 158.40, and with the 2 of stamp duty the total is 880.40.
    EXPECT_EQ(oracle(*file + " " + c.printed), "ok\n");
    // The quote's item lines must still appear, with the tariff's description upper-cased,
    // whatever rates the earlier invoices used.
    EXPECT_THAT(read_file(*file), ::testing::HasSubstr("<Descrizione>OTTURAZIONE</Descrizione>"))
        << "the detail of the quote";
  }
}

// One set of checks decides whether an invoice has its file: what the form
// checks before the number, what the send register checks before its row
// and what the writer checks agree, each patient field named.
TEST_F(FatturaPA, TheChecksBeforeTheNumberAreTheWritersChecks) {
  struct Case {
    const char* name;
    const char* cf;
    const char* piva;
    const char* nazi;
    // The patient field the alert must name, e.g. "paziente PIVA". The field is counted in screens
    // only when the file is refused.
    const char* named;  // null: a file is written
  } cases[] = {
      {"foreign buyer without a tax number", "", "", "GB", nullptr},
      {"tax code with a wrong check letter", "BNCNNA80A41F205A", "", "", "paziente CF"},
      {"omocode", "BNCNNA80A41F20RP", "", "", nullptr},
      {"VAT number with a wrong check digit", "", "03123450012", "", "paziente PIVA"},
      {"VAT number", "", "03123450011", "", nullptr},
      {"Italian buyer without either", "", "", "", "paziente CF o PIVA"},
  };
  long crif = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++crif;
    // A buyer with a VAT number is named as a company, so the VAT-number cases test a company and
    // the others a person.
    patient(crif, c.piva[0] != '\0' ? "Studio Srl" : "Bianchi", "Anna", c.cf, c.piva, c.nazi, "",
            "", "20100");
    quote(100 + crif, crif);
    invoice({.frif = crif, .rif = 100 + crif, .numero = crif, .series = "FPR12"});
    // The independent verdict on the code agrees with the expectation.
    const std::string code = c.cf[0] != '\0' ? c.cf : c.piva;
    // Only Italian buyers with a code are checked. The expected verdict is confirmed by the Python
    // stdnum library, applied to whichever code the case has, so the test's own expectation is not
    // the only judge.
    if (!code.empty() && std::string(c.nazi).empty()) {
      EXPECT_EQ(run(std::string(PLANZOTI_PYTHON3) +
                    " -c \"import sys; from stdnum.it import codicefiscale as c; "
                    "print(c.is_valid(sys.argv[1]))\" " +
                    code),
                c.named == nullptr ? "True\n" : "False\n");
    }
    const bool good = c.named == nullptr;
    // Screens are counted before the calls, so the comparison after them sees only these three
    // calls' alerts.
    const int refusals = spy().screens_with("ERRORE: dati non validi per il file XML:");
    // One Enter is queued for each of the three calls that must show a refusal and wait.
    if (!good) script().keys({key::Enter, key::Enter, key::Enter});
    // The form's pre-check, the send register's check and the writer itself must all give the same
    // verdict on the same patient.
    EXPECT_EQ(XMLPA_PRECHECK("FPR12", crif), good);
    EXPECT_EQ(XML_PRECHK(crif), good);
    EXPECT_EQ(MAKEXMLPA(crif, false, std::nullopt, true).has_value(), good);
    // Exactly one refusal alert per call when the patient is bad, and none when a file is written.
    EXPECT_EQ(spy().screens_with("ERRORE: dati non validi per il file XML:"),
              refusals + (good ? 0 : 3));
    if (!good) {
      EXPECT_GT(spy().screens_with(c.named), 0);
    }
  }
}

TEST_F(FatturaPA, TextBecomesUtf8WithoutControlBytesAndIsCut) {
  // The leading "@01" mark is removed as CLEARMEMO removes it. The 1200 added characters push the
  // text past the cut.
  std::string subject = "@01Cura \x85 & < \xC4\xC4 \xB3 fine\x1B";
  subject += std::string(1200, 'x');
  invoice({.oggetto = subject});
  const auto file = MAKEXMLPA(1, false, std::nullopt, true);
  ASSERT_TRUE(file.has_value());
  EXPECT_THAT(schema_check(*file), ::testing::HasSubstr("validates"));
  const std::string bytes = read_file(*file);
  // The mark goes, "à" becomes "À" in UTF-8, rules become plain, the
  // escape byte is dropped, the text is cut to 1000 characters.
  const std::string expected = "<Descrizione>CURA \xC3\x80 &amp; &lt; -- | FINE" +
                               std::string(1000 - 21, 'X') + "</Descrizione>";
  EXPECT_THAT(bytes, ::testing::HasSubstr(expected));
  // The escape byte must be absent from the whole file, not only from the description.
  EXPECT_EQ(bytes.find('\x1B'), std::string::npos);
}

// What the exchange system would refuse writes no file; the alert names
// where the value is kept.
TEST_F(FatturaPA, WhatTheFormatRefusesWritesNoFileAndNamesThePlace) {
  // Patients 2 to 6 carry one fault each: no tax code or VAT number, a six-character office code,
  // no office code at all, a wrong check letter, and a wrong check digit. Their quotes are 12 to
  // 16.
  patient(2, "Verdi", "Carla", "");
  patient(3, "Neri", "Ugo", "NREGUO80A01F205V", "", "", "ABC123");
  patient(4, "Gialli", "Eva", "GLLEVA80A41F205N");
  patient(5, "Bianchi", "Anna", "BNCNNA80A41F205A");
  patient(6, "Studio Srl", "", "", "03123450012");
  for (long crif = 2; crif <= 6; ++crif) quote(10 + crif, crif);
  struct Case {
    const char* name;
    Invoice invoice;
    // Each pair replaces the first occurrence of `from` in kMainIni. Pairs starting with "=" match
    // on the value alone, without the key's name.
    std::vector<std::pair<const char*, const char*>> ini;  // key=value lines replaced
    const char* named;
  } cases[] = {
      {"Italian buyer without tax code or VAT number", {.rif = 12}, {}, "paziente CF o PIVA"},
      {"six characters on an FPR12 file", {.rif = 13}, {}, "paziente CODUFFPA"},
      {"no office code on an FPA12 file", {.rif = 14, .series = "FPA12"}, {}, "paziente CODUFFPA"},
      {"buyer's tax code with a wrong check letter", {.rif = 15}, {}, "paziente CF"},
      {"buyer's VAT number with a wrong check digit", {.rif = 16}, {}, "paziente PIVA"},
      {"discount beyond the amount",
       {.tipo = "Z", .importo = 100, .sconto = 150},
       {},
       "fattura SCONTO"},
      {"tax code with a wrong check letter",
       {},
       {{"mycf=RSSMRA70A01F205V", "mycf=RSSMRA70A01F205Z"}},
       "mycf"},
      {"VAT number with a wrong check digit",
       {},
       {{"mypiva=01234567897", "mypiva=01234567890"}},
       "mypiva"},
      {"shipped tax code", {}, {{"mycf=RSSMRA70A01F205V", "mycf=aaaaaa##a##a###a"}}, "mycf"},
      {"shipped title", {}, {{"mytitolo=Dott.", "mytitolo=ilmiotitolo"}}, "mytitolo"},
      {"shipped name", {}, {{"mynome=Mario", "mynome=ilmionome"}}, "mynome"},
      {"shipped postcode", {}, {{"mycap=20100", "mycap=#####"}}, "mycap"},
      {"shipped IBAN",
       {.mpag = "MP05"},
       {{"myiban=IT60X0542811101000000123456", "myiban=IT00X0000000000000000000000"}},
       "myiban"},
      {"IBAN with wrong check digits",
       {.mpag = "MP05"},
       {{"myiban=IT60X0542811101000000123456", "myiban=IT61X0542811101000000123456"}},
       "myiban"},
      {"shipped account holder",
       {.mpag = "MP05"},
       {{"myccitestatoa=Mario Rossi", "myccitestatoa=Ing. Ermide Palvo Velcastro"}},
       "myccitestatoa"},
      {"shipped bank",
       {.mpag = "MP05"},
       {{"mybanca=Banca di Prova", "mybanca=Banca Popolare di Tessavino"}},
       "mybanca"},
      {"country of one letter and a digit", {}, {{"mynazione=IT", "mynazione=I1"}}, "mynazione"},
      {"postcode of four digits", {}, {{"mycap=20100", "mycap=2010"}}, "mycap"},
      {"postcode with a letter", {}, {{"mycap=20100", "mycap=2010A"}}, "mycap"},
      {"tax regime past the list", {}, {{"=RF01", "=RF20"}}, "myregimefiscale"},
      {"tax regime no longer in use", {}, {{"=RF01", "=RF03"}}, "myregimefiscale"},
      {"e-mail without a point after the at", {}, {{"=studio@example.it", "=studio@exampleit"}},
       "myemail"},
      {"e-mail ending in its point", {}, {{"=studio@example.it", "=studio@example."}}, "myemail"},
      {"e-mail with nothing before the at", {}, {{"=studio@example.it", "=@example.it"}},
       "myemail"},
      {"payment method past the list", {.mpag = "MP24"}, {}, "fattura MPAG"},
      {"payment method without its number", {.mpag = "MP"}, {}, "fattura MPAG"},
  };
  long frif = 100;
  for (const Case& c : cases) {
    std::string ini = kMainIni;
    // Every `from` must occur in kMainIni. Otherwise find gives npos, and replace throws
    // std::out_of_range.
    for (const auto& [from, to] : c.ini) ini.replace(ini.find(from), std::string(from).size(), to);
    load_settings(ini);
    Invoice i = c.invoice;
    // A fresh FRIF and number per case, so no case meets another's file name.
    i.frif = ++frif;
    i.numero = frif;
    invoice(i);
    // One Enter is queued per case, and the count must rise by exactly one. Any check that does
    // not refuse, or refuses twice, shows up here.
    const int before = spy().screens_with("ERRORE: dati non validi per il file XML:");
    script().key(key::Enter);
    EXPECT_FALSE(MAKEXMLPA(frif, false, std::nullopt, true).has_value()) << c.name;
    EXPECT_EQ(spy().screens_with("ERRORE: dati non validi per il file XML:"), before + 1) << c.name;
    EXPECT_GT(spy().screens_with(c.named), 0) << c.name;
  }
  // Every case is refused before anything touches the disk, so not even the xml folder exists
  // afterwards.
  EXPECT_FALSE(std::filesystem::exists(path("xml"))) << "no file at all";
}

TEST_F(FatturaPA, AMissingDateOrInvoiceWritesNoFile) {
  // An empty DEMISS stops the file before its name can be built from the year.
  invoice({.frif = 2, .numero = 2, .demiss = ""});
  script().key(key::Enter);
  EXPECT_FALSE(MAKEXMLPA(2, false, std::nullopt, true).has_value());
  EXPECT_GT(spy().screens_with("ATTENZIONE: la data Fattura e'nulla!"), 0);

  script().key(key::Enter);
  // FRIF 99 matches no CFAT row.
  EXPECT_FALSE(MAKEXMLPA(99, false, std::nullopt, true).has_value());
  EXPECT_GT(spy().screens_with("ERRORE: impossibile generare il file XML per frif:99"), 0);
  EXPECT_FALSE(std::filesystem::exists(path("xml/20-0002.xml")));
}

// Two stored invoices with one number in one series and year (kept before
// numbers were checked) would share a file: the other's stays as issued,
// and the refusal names it. Another series or year has a file of its own.
TEST_F(FatturaPA, AFileNamedAfterAnotherStoredInvoiceIsNotWrittenOver) {
  // Invoices 1 and 2 share number 2, the ordinary series and the year 2025, so both map to
  // 25-0002.xml. Invoices 3 and 4 differ by series or by year.
  invoice({.frif = 1, .numero = 2, .demiss = "20-12-2025"});
  invoice({.frif = 2, .numero = 2, .importo = 444, .demiss = "31-12-2025"});
  invoice({.frif = 3, .numero = 2, .series = "FPR12", .demiss = "31-12-2025"});
  invoice({.frif = 4, .numero = 2, .demiss = "31-12-2024"});
  std::filesystem::create_directories(path("xml"));
  // The existing file stands for invoice 1's issued file and must survive byte for byte.
  std::ofstream(path("xml/25-0002.xml"), std::ios::binary) << "issued";
  script().key(key::Enter);
  EXPECT_FALSE(MAKEXMLPA(2, false, std::nullopt, true).has_value());
  // The alert identifies the file's other invoice by number, year and date: 20-12-2025 is invoice
  // 1's date, not that of invoice 2 being written.
  EXPECT_GT(spy().screens_with("ERRORE: il file XML 25-0002.xml e' della fattura 2/2025 del "
                               "20-12-2025"),
            0);
  EXPECT_FALSE(xml_not_written().empty());
  EXPECT_EQ(read_file(path("xml/25-0002.xml")), "issued");
  // The series' whole trimmed name enters the file name ("FPR12" + "25"), unlike the number, which
  // takes its first three characters.
  EXPECT_EQ(MAKEXMLPA(3, false, std::nullopt, true), path("xml/FPR1225-0002.xml"));
  EXPECT_EQ(MAKEXMLPA(4, false, std::nullopt, true), path("xml/24-0002.xml"));
}

// The checks that need no invoice, as the invoice form runs them before a
// number is taken.
TEST_F(FatturaPA, ThePreChecksNeedNoInvoice) {
  // Patient 2 has no tax code or VAT number. Patient 3 is a body with a six-character office code,
  // as FPA12 requires.
  patient(2, "Verdi", "Carla", "");
  patient(3, "Ente", "", "01199250158", "01199250158", "", "UFABCD");
  struct Case {
    const char* series;
    long crif;
    const char* mpag;
    const char* iban;
    bool good;
  } cases[] = {
      {"     ", 1, "", "IT60X0542811101000000123456", true},
      {"FPR12", 2, "", "IT60X0542811101000000123456", false},
      {"FPA12", 1, "", "IT60X0542811101000000123456", false},
      {"FPA12", 3, "", "IT60X0542811101000000123456", true},
      {"FPR12", 1, "MP05", "IT00X0000000000000000000000", false},
      {"FPR12", 1, "MP01", "IT00X0000000000000000000000", true},
      {"FPR12", 1, "MP05", "IT60X0542811101000000123456", true},
  };
  // The IBAN is swapped in a fresh copy each time. Only MP05 reads it, so the all-zero IBAN fails
  // with MP05 and passes with MP01.
  for (const Case& c : cases) {
    std::string ini = kMainIni;
    // 27 is the length of the IBAN searched for, so the replacement is exact.
    ini.replace(ini.find("IT60X0542811101000000123456"), 27, c.iban);
    load_settings(ini);
    if (!c.good) script().key(key::Enter);
    EXPECT_EQ(XMLPA_PRECHECK(c.series, c.crif, c.mpag), c.good) << c.series << c.crif << c.mpag;
  }
  EXPECT_GT(spy().screens_with("paziente CF o PIVA"), 0);
  EXPECT_GT(spy().screens_with("FPA12 vuole il codice ufficio di 6 caratteri"), 0);
  EXPECT_GT(spy().screens_with("main.ini myiban"), 0);
}

// The issuer's codes at the edges of what the format accepts, and a key
// main.ini lacks, named as missing.
TEST_F(FatturaPA, TheIssuerChecksTakeTheEdgesOfTheCodesAndNameAMissingKey) {
  // RF19 and a lower-case code pass while RF00 fails. The e-mail check accepts doubled points and
  // a second "@" after the first, but refuses an address with no point after the "@".
  const struct {
    const char* from;
    const char* to;
    bool good;
  } cases[] = {
      {"=RF01", "=RF19", true},
      {"=RF01", "=RF00", false},
      {"=RF01", "=rf02", true},
      {"=studio@example.it", "=st@ex..it", true},
      {"=studio@example.it", "=a@b.cde", true},
      {"=studio@example.it", "=a@b.c@d", true},
      {"=studio@example.it", "=ab.cd@ef", false},
      {"mycap=20100\r\n", "", false},
  };
  for (const auto& c : cases) {
    std::string ini = kMainIni;
    ini.replace(ini.find(c.from), std::string(c.from).size(), c.to);
    load_settings(ini);
    if (!c.good) script().key(key::Enter);
    EXPECT_EQ(XMLPA_PRECHECK("     ", 1), c.good) << c.to;
  }
  EXPECT_GT(spy().screens_with("main.ini mycap"), 0);
  EXPECT_GT(spy().screens_with("manca"), 0);
}

TEST_F(FatturaPA, ADescriptionCutOnABlankEndsWithoutIt) {
  // The text is 1004 characters long and its 1000th character is the blank. The cut falls just
  // after it, and the trailing blank is dropped, leaving 999 characters.
  invoice({.oggetto = std::string(999, 'x') + " tail"});
  const auto file = MAKEXMLPA(1, false, std::nullopt, true);
  ASSERT_TRUE(file.has_value());
  EXPECT_THAT(read_file(*file), ::testing::HasSubstr(std::string(999, 'X') + "</Descrizione>"));
  EXPECT_THAT(schema_check(*file), ::testing::HasSubstr("validates"));
}

// An amount field whose bytes are no number stops the file, naming the
// table, the record and the field; nothing is written from a made-up value.
TEST_F(FatturaPA, ADamagedAmountWritesNoFile) {
  invoice({});
  platform::dbf::DbfFile& cfat = *table("CFAT").table();
  const int importo = cfat.field_index("IMPORTO");
  // Each value fills the 11-byte IMPORTO field exactly. They cover not-a-number, infinity, and
  // magnitudes beyond any amount, positive and negative.
  for (const char* bytes : {"        nan", "        inf", "      1e300", "     -1e300"}) {
    std::string record;
    ASSERT_TRUE(cfat.read_record(1, record).ok());
    // The raw record is overwritten at the field's byte offset, which bypasses any check that an
    // ordinary field write would apply.
    record.replace(cfat.offsets()[static_cast<std::size_t>(importo)], 11, bytes);
    ASSERT_TRUE(cfat.write_record(1, record).ok());
    // The recorded screens are cleared before each attempt, so exactly one damaged-field alert is
    // expected per attempt.
    spy().shown.clear();
    script().key(key::Enter);
    EXPECT_FALSE(MAKEXMLPA(1, false, std::nullopt, true).has_value()) << bytes;
    EXPECT_EQ(spy().screens_with("ERRORE: campo danneggiato, file XML non creato"), 1) << bytes;
    EXPECT_GT(spy().screens_with("cfat.dbf"), 0) << bytes;
    EXPECT_GT(spy().screens_with("record 1, field IMPORTO"), 0) << bytes;
    EXPECT_FALSE(std::filesystem::exists(path("xml/20-0012.xml"))) << bytes;
  }
}

TEST_F(FatturaPA, ASendRowNamesTheFileAndAPathInItsNameIsRefused) {
  invoice({.series = "FPR12"});
  // The send row's record number is what MAKEXMLPA receives. Its NOMEFILEPA and NPROGINVIO then
  // override the name built from the series and number.
  const auto row =
      add("PA", {{"FRIF", n(1, 6)},
                 {"NPROGINVIO", n(7, 5)},
                 {"VERSIONEPA", t("FPR12")},
                 {"NOMEFILEPA", t("IT01234567890_00007.xml")},
                 {"XMLNS_DS", t("http://www.w3.org/2000/09/xmldsig#")},
                 {"XMLNS_P", t("http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2")},
                 {"XMLNS_XSI", t("http://www.w3.org/2001/XMLSchema-instance")}});
  const auto file = MAKEXMLPA(1, false, row, true);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(*file, path("xml/IT01234567890_00007.xml"));
  // NPROGINVIO 7 is written with five digits.
  EXPECT_THAT(read_file(*file), ::testing::HasSubstr("<ProgressivoInvio>00007</ProgressivoInvio>"));
  EXPECT_THAT(schema_check(*file), ::testing::HasSubstr("validates"));

  // A name that leads out of the xml folder is refused before anything is written, both inside and
  // beside the folder.
  const auto bad = add("PA", {{"FRIF", n(1, 6)}, {"NOMEFILEPA", t("../x.xml")}});
  script().key(key::Enter);
  EXPECT_FALSE(MAKEXMLPA(1, false, bad, true).has_value());
  EXPECT_GT(spy().screens_with("ERRORE: non e' assegnato il nome del file XML"), 0);
  EXPECT_FALSE(std::filesystem::exists(path("x.xml")));
}

TEST_F(FatturaPA, TheViewQuestionOrTheClipboardAndTheClosingMessage) {
  invoice({});
  // The Enter answers the view question; with view set, no clipboard step or closing message
  // follows.
  script().key(key::Enter);  // "No"
  const auto file = MAKEXMLPA(1, true);
  ASSERT_TRUE(file.has_value());
  EXPECT_GT(spy().screens_with("Visualizzare il file generato con browser"), 0);

  // Without no_pause the closing "Creato il file xml" message waits for a key; this Enter
  // dismisses it.
  script().key(key::Enter);
  ASSERT_TRUE(MAKEXMLPA(1).has_value());
  EXPECT_EQ(spy().clipboard(), *file);
  EXPECT_GT(spy().screens_with("Creato il file xml"), 0);
}

TEST_F(FatturaPA, TheInvoicePositionIsPutBack) {
  invoice({});
  invoice({.frif = 2, .numero = 2});
  platform::dbf::WorkArea& cfat = table("CFAT");
  // CFAT stands on record 2 and CCLI is the selected table. Writing invoice 1 moves through the
  // tables, and both must be put back afterwards.
  ASSERT_TRUE(cfat.go_to(2).ok());
  ASSERT_TRUE(ws().select("CCLI"));
  ASSERT_TRUE(MAKEXMLPA(1, false, std::nullopt, true).has_value());
  EXPECT_EQ(cfat.recno(), 2u);
  EXPECT_EQ(ws().current_alias(), "CCLI");
}

TEST(Tooth, EverySlotAgainstTheFdiChart) {
  // The chart as a dentist reads it: upper jaw on rows 1-8, lower on 9-16,
  // the patient's right on columns 1-8.
  const int upper[16] = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
  const int lower[16] = {48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
  for (int column = 1; column <= 17; ++column)
    for (int row = 1; row <= 16; ++row) {
      // Slots run down each column's 16 rows: slot 130 is column 9, row 2, which gives upper[8] =
      // 21. Slot 257 opens column 17 and gives 0. Slot 272 is the last one.
      const long slot = 16 * (column - 1) + row;
      // Rows 1 to 8 are the upper jaw and rows 9 to 16 the lower, and both take their tooth from
      // the column alone.
      const int expected = column == 17 ? 0 : row <= 8 ? upper[column - 1] : lower[column - 1];
      EXPECT_EQ(POSIZIONEDENTE(slot), expected) << slot;
    }
  // 0 and 273 fall just outside the 1 to 272 range, and both must give 0.
  EXPECT_EQ(POSIZIONEDENTE(0), 0);
  EXPECT_EQ(POSIZIONEDENTE(273), 0);
}

TEST(Formats, AmountsDatesAndTexts) {
  using platform::core::Money;
  EXPECT_EQ(PAIMPO(Money::from_cents(123450)), "1234.50");
  EXPECT_EQ(PAIMPO(Money::from_cents(-5000)), "-50.00");
  // Less than a unit keeps its sign and leading zero.
  EXPECT_EQ(PAIMPO(Money::from_cents(-5)), "-0.05");
  // The amount has no width limit: twelve digits of cents print in full.
  EXPECT_EQ(PAIMPO(Money::from_cents(123456789012)), "1234567890.12");
  EXPECT_EQ(PADATA(Date::from_ymd(2020, 2, 29)), "2020-02-29");
  // Blanks are trimmed at both ends, an inner blank is kept, and a byte outside a-z passes
  // unchanged.
  EXPECT_EQ(PATXT("  \x85"
                  "bc d  "),
            "\x85"
            "BC D")
      << "only a-z change";
  EXPECT_EQ(PATXT("abcdef", 3), "ABC");
  EXPECT_EQ(CLEARMEMO("@01testo"), "testo");
  // A text shorter than the three-character mark is left unchanged.
  EXPECT_EQ(CLEARMEMO("@1"), "@1");
}

}  // namespace

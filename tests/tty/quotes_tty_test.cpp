// A patient's quotes in a real terminal: from the registry with Alt+F10, a
// first quote created, its billing form and the quote menu's account card,
// then back out and the program ended; the quote read back by an
// independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "einvoice/issuer_test.h"
#include "platform/console/screen_text.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;
using platform::console::ScreenExpect;

// The fields of every quote (or of every record of `table`) as dbfread
// prints them.
std::string quotes_read_back(const std::string& folder,
                             const std::string& fields =
                                 "r['CRIF'], r['RIF'], r['COGNOME'], "
                                 "r['CITTA']",
                             const std::string& table = "cint") {
  return dbf_print(folder + "/" + table + ".dbf", fields);
}

// From the main menu to the quote browse of a new patient "Verdi" with a
// first quote.
// With `billable` the patient gets what an invoice needs (tax code and
// address), typed into the registry's cells.
void open_first_quote(TmuxSession& t, bool billable = false) {
  auto shows = [&](const std::string& text) { return pane_shows(t, text); };
  ASSERT_TRUE(registry_with_new_patient(t, "Verdi"));
  if (billable) {
    // Enter moves to the next cell, and so does a cell typed full: name,
    // then privacy; Right to the tax code, to the address, then town and
    // postcode.
    t.send_text("Mario");
    t.send_keys({"Enter", "Right", "Right", "Right", "Right", "Right"});
    t.send_text("RSSMRA85T10H501O");
    // The VAT number's cell, cut by the browse's right edge, is edited
    // within what shows: the frame stays whole (Esc leaves it blank).
    t.send_text("0");
    EXPECT_TRUE(t.wait_until(
        [&] {
          std::istringstream lines(pane_text(t));
          for (std::string l; std::getline(lines, l);)
            if (l.find("RSSMRA85T10H501O│0") != std::string::npos)
              return l.size() >= 3 && l.compare(l.size() - 3, 3, "│") == 0;
          return false;
        },
        10s))
        << pane_text(t);
    t.send_keys({"Escape", "Right", "Right", "Right"});
    t.send_text("Via Roma 1");
    t.send_keys({"Enter"});
    t.send_text("Roma");
    t.send_keys({"Enter"});
    t.send_text("00100");
    ASSERT_TRUE(shows("00100")) << pane_text(t);
  }

  // The patient has no quote: one is offered before the browse shows.
  t.send_keys({"M-F10"});
  ASSERT_TRUE(shows("Creo nuova cartelle clinica"));
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(shows("NUOVA CARTELLA CREATA"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows("PREVENTIVI PAZIENTE"));
  ASSERT_TRUE(shows("PAZIENTE: Verdi"));
}

// The print file of the file device "OUT".
std::string printed_file(const WorkingFolder& work) {
  const std::string name = out_file(work.path());
  return name.empty() ? std::string() : work.read(name);
}

TEST(PatientQuotes, FirstQuoteBillingFormAndAccountCard) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  auto shows = [&](const std::string& text) { return pane_shows(t, text); };
  ASSERT_NO_FATAL_FAILURE(open_first_quote(t));

  // The billing form: the city typed and kept with F10.
  t.send_keys({"M-F5"});
  ASSERT_TRUE(shows("FATTURARE A:"));
  for (int i = 0; i < 4; ++i) t.send_keys({"Enter"});
  t.send_text("roma");
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "FATTURARE A:"));

  // The quote menu and its account card.
  t.send_keys({"M-F10"});
  ASSERT_TRUE(shows("OPZIONI"));
  t.send_keys({"1"});
  ASSERT_TRUE(shows("SCHEDA CONTABILE"));
  ASSERT_TRUE(shows("NON SONO STATI EMESSI SOLLECITI"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows("OPZIONI"));
  t.send_keys({"Escape"});
  t.send_keys({"Escape"});
  EXPECT_EQ(registry_left_and_ended(t), "");
  EXPECT_EQ(quotes_read_back(work.path()), "1 1 Verdi ROMA\n");
}

// The billing form writes each field as it is left: with the table cut
// short under it (a copy of it being written over it), the user is told
// that the title could not be saved, and nothing of it reaches the file
// once the table is whole again.
TEST(PatientQuotes, ABillingFieldThatCannotBeSavedIsTold) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_NO_FATAL_FAILURE(open_first_quote(t));
  t.send_keys({"M-F5"});
  ASSERT_TRUE(pane_shows(t, "FATTURARE A:"));
  const std::string table = work.path() + "/" + file_named(work.path(), "cint.dbf");
  const std::string whole = file_bytes(table);
  ASSERT_FALSE(whole.empty());
  std::filesystem::resize_file(table, whole.size() - 5);
  t.send_text("DOTT");
  t.send_keys({"Enter"});
  std::optional<ModalBox> box;
  ASSERT_TRUE(t.wait_while_running([&] { return (box = modal_box(t.capture())).has_value(); }, 30s))
      << t.state();
  // The error box of a refused save, which offers to try again.
  EXPECT_NE(std::find(box->buttons.begin(), box->buttons.end(), "Retry"), box->buttons.end())
      << box->describe();
  // Quit, as the user who cannot wait for the copy to end.
  t.send_keys({"Enter"});
  for (int i = 0; i < 10 && !t.wait_exit(1s); ++i) t.send_keys({"Escape"});
  ASSERT_TRUE(t.wait_exit().has_value());
  std::ofstream(table, std::ios::binary | std::ios::in | std::ios::out)
      .write(whole.data(), static_cast<std::streamsize>(whole.size()));
  EXPECT_EQ(quotes_read_back(work.path(), "repr(r['TITOLO'].strip()), r['COGNOME']"), "'' Verdi\n");
}

// Alt+F6 in the quote browse prints the quote to the file device; the
// printing date is stored.
TEST(PatientQuotes, QuotePrintedToAFileFromTheBrowse) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  auto shows = [&](const std::string& text) { return pane_shows(t, text); };
  ASSERT_NO_FATAL_FAILURE(open_first_quote(t));
  t.send_keys({"M-F6"});
  ASSERT_TRUE(shows("SELEZIONE STAMPANTE"));
  t.send_keys({"o"});
  ASSERT_TRUE(shows("Stampo su:"));
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(shows("Stampa preventivo"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows("PREVENTIVI PAZIENTE"));
  t.send_keys({"Escape"});
  EXPECT_EQ(registry_left_and_ended(t), "");
  const std::string printed = printed_file(work);
  EXPECT_NE(printed.find("Verdi"), std::string::npos);
  EXPECT_NE(printed.find("  preventivo del:"), std::string::npos);
  EXPECT_NE(printed.find("data ______________  firma per accettazione"), std::string::npos);
  EXPECT_NE(printed.find("-- Privacy --"), std::string::npos);
  EXPECT_EQ(
      quotes_read_back(work.path(), "r['DSTAMPA'] == r['DPREVE'] and r['DSTAMPA'] is not None"),
      "True\n");
}

// The quote menu's printouts: the clinical record to the file device, the
// statement of account into the quote's correspondence, and the statement
// letter refused for a quote that owes nothing.
TEST(PatientQuotes, ClinicalRecordAndStatementFromTheQuoteMenu) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  auto shows = [&](const std::string& text) { return pane_shows(t, text); };
  ASSERT_NO_FATAL_FAILURE(open_first_quote(t));
  t.send_keys({"M-F10"});
  ASSERT_TRUE(shows("6> STAMPA CARTELLA"));
  t.send_keys({"6"});
  ASSERT_TRUE(shows("SELEZIONE STAMPANTE"));
  t.send_keys({"o"});
  ASSERT_TRUE(shows("Stampo su:"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows("OPZIONI"));
  t.send_keys({"7"});
  ASSERT_TRUE(shows("STAMPA CONTO CON"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows("Genero un documento in"));
  ASSERT_TRUE(shows("Documento di testo"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows("OPZIONI"));
  t.send_keys({"8"});
  ASSERT_TRUE(shows("Il paziente non risulta scoperto contabilmente"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows("OPZIONI"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(shows("PREVENTIVI PAZIENTE"));
  t.send_keys({"Escape"});
  EXPECT_EQ(registry_left_and_ended(t), "");
  const std::string printed = printed_file(work);
  EXPECT_NE(printed.find(" CARTELLA CLINICA DI  Verdi"), std::string::npos) << printed;
  EXPECT_NE(printed.find(" CARTELLA CONTABILE APERTA:"), std::string::npos);
  EXPECT_NE(printed.find("alle terapie che mi sono state illustrate e spiegate."),
            std::string::npos);
  EXPECT_EQ(quotes_read_back(work.path(),
                             "r['RIF'], r['OGGETTO'], 'IMPORTO TOTALE PREVENTIVO:' in r['TESTO']",
                             "lett"),
            "1 Conto True\n");
}

// The road from a quote to its invoice: the quote menu's invoicing entry, a
// new invoice through its form, printed to the file device, its XML file
// (F11), the 730 flag set in place (the row turns red) and its PDF document
// (Shift+F6), shown by the system's viewer.
TEST(PatientQuotes, InvoiceIssuedAndPrintedFromTheQuoteMenu) {
  WorkingFolder work;
  // The issuer's settings the XML file needs; PDF documents made by the
  // program's own renderer.
  std::ofstream(work.path() + "/main.ini", std::ios::app | std::ios::binary)
      << einvoice_test::kMainIni << "[pdf]\r\npdfmake=\r\n";
  // The subject every new invoice starts with, from the settings.
  ASSERT_EQ(add_records(work, "csetup.dbf 'TXTOGGETTO=Cure odontoiatriche'"), "");
  // The viewer: a stand-in that notes what it was asked to show.
  TmuxSession t(with_viewer_stub(work, PLANZOTI_EXE), 25, 80, work.path());
  auto shows = [&](const std::string& text) { return pane_shows(t, text); };
  ASSERT_NO_FATAL_FAILURE(open_first_quote(t, true));
  t.send_keys({"M-F10"});
  ASSERT_TRUE(shows("OPZIONI"));
  t.send_keys({"3"});
  ASSERT_TRUE(shows("F11=FattElettr/XML"));

  // A new invoice: the recipient code asked first, then series and payment.
  t.send_keys({"M-F2"});
  ASSERT_TRUE(shows("In anagrafica cliente ho trovato"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows("mancano Codice Ufficio o Pec"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows("dati recapito fattura"));
  t.send_text("0000000");
  t.send_keys({"Enter", "Enter"});
  ASSERT_TRUE(shows("Tipo Fattura"));
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(shows("MODALITA' PAGAMENTO")) << pane_text(t);
  // The long PEC field of the box before stayed inside it: the panel rule
  // beside the box still ends on the frame.
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "──│", .top = 13, .left = 77, .width = 3}),
            std::nullopt);
  t.send_keys({"Enter"});
  // The invoice archive is brought up to date at its first use.
  ASSERT_TRUE(alerts_answered(t,
                              {"ATTENZIONE: devo aggiornare l'archivio fatture",
                               "Archivio fatture aggiornato correttamente!"},
                              "EDITING FATTURA"));
  t.send_keys({"F10"});
  ASSERT_TRUE(alerts_answered(t, {"Movimento trasferito in primanota.", "Creato il file xml"},
                              "FATTURA N:   1"));

  // Printed to the file of "OUT".
  t.send_keys({"M-F6"});
  ASSERT_TRUE(shows("SELEZIONE STAMPANTE"));
  t.send_keys({"o"});
  ASSERT_TRUE(pane_gone(t, "SELEZIONE STAMPANTE"));
  ASSERT_TRUE(alerts_answered(t, {"Creato il file xml"}, "AF2=Ins"));
  ASSERT_TRUE(pane_gone(t, "Stampa su:"));
  const std::string printed = printed_file(work);
  EXPECT_NE(printed.find("FATTURA N. 1/"), std::string::npos);
  EXPECT_NE(printed.find("IN ACCONTO"), std::string::npos);

  // Printed again, to the PDF device: a reprint, the certified copy.
  t.send_keys({"M-F6"});
  ASSERT_TRUE(shows("SELEZIONE STAMPANTE"));
  t.send_keys({"p"});
  ASSERT_TRUE(shows("Creato il file xml")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows("Ristampa Fattura")) << pane_text(t);
  t.send_keys({"Enter"});
  // The viewer's file, the n-th it was asked to show.
  auto shown_pdf = [&](std::size_t n) {
    std::vector<std::string> names;
    t.wait_until(
        [&] {
          names.clear();
          std::istringstream lines(work.read("xdg.args"));
          for (std::string l; std::getline(lines, l);) names.push_back(l);
          return names.size() >= n;
        },
        20s);
    if (names.size() < n || names[n - 1].empty()) return std::string();
    const std::string& pdf = names[n - 1];
    return pdf.front() == '/' ? pdf : work.path() + "/" + pdf;
  };
  const std::string print_pdf = shown_pdf(1);
  ASSERT_FALSE(print_pdf.empty()) << pane_text(t);
  EXPECT_NE(run_command("pdfinfo '" + print_pdf + "'").find("Pages:           1\n"),
            std::string::npos);
  EXPECT_NE(run_command("pdftotext '" + print_pdf + "' -").find("COPIA CONFORME ALL'ORIGINALE"),
            std::string::npos);

  // F11: the invoice's XML file made again, not shown.
  const std::string xml_folder = work.path() + "/xml";
  for (const std::filesystem::path& f : std::filesystem::directory_iterator(xml_folder))
    std::filesystem::remove(f);
  t.send_keys({"F11"});
  ASSERT_TRUE(shows("Visualizzare il file generato")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_gone(t, "Visualizzare il file generato"));
  std::vector<std::string> made;
  for (const std::filesystem::path& f : std::filesystem::directory_iterator(xml_folder))
    made.push_back(f.string());
  ASSERT_EQ(made.size(), 1u);
  std::ostringstream xml;
  xml << std::ifstream(made[0]).rdbuf();
  EXPECT_NE(xml.str().find("<CodiceFiscale>RSSMRA85T10H501O</CodiceFiscale>"), std::string::npos);

  // "S" typed in the cell "FLG;730": the invoice is drawn in red.
  t.send_keys({"Right", "Right", "Right", "Right", "Right"});
  t.send_text("S");
  t.send_keys({"Enter", "Home"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "   1   │A",
                                    .colors = "hhhhhhhnr",
                                    .legend = {{'h', "R/BG"}, {'n', "N/W"}, {'r', "R/W"}},
                                    .top = 17,
                                    .left = 1,
                                    .width = 9}),
            std::nullopt);

  // Shift+F6: the PDF document of the subject only, handed to the viewer.
  t.send_keys({"S-F6"});
  ASSERT_TRUE(shows("Solo Oggetto")) << pane_text(t);
  t.send_keys({"Enter"});
  const std::string pdf = shown_pdf(2);
  ASSERT_FALSE(pdf.empty()) << pane_text(t);
  EXPECT_NE(run_command("pdfinfo '" + pdf + "'").find("Pages:           1\n"), std::string::npos);
  const std::string document = run_command("pdftotext '" + pdf + "' -");
  EXPECT_NE(document.find("Verdi"), std::string::npos) << document;
  EXPECT_NE(document.find("730 precompilato"), std::string::npos) << document;
  // Back out to the main menu and end.
  for (int i = 0; i < 4 && pane_text(t).find("ANAGRAFICA PAZIENTI") == std::string::npos; ++i) {
    t.send_keys({"Escape"});
    t.wait_until([&] { return pane_text(t).find("ANAGRAFICA PAZIENTI") != std::string::npos; }, 2s);
  }
  EXPECT_EQ(registry_left_and_ended(t), "");
}

}  // namespace
}  // namespace planzoti_test

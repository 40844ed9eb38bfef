// The printed lists in a real terminal, as a new user meets them: the
// patients as A4 labels to a file, and the invoice list to a PDF document
// that is then shown; both read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

TEST(ListsTty, PatientLabelsToAFileAndTheInvoiceListAsAPdf) {
  WorkingFolder work;
  // The first start makes the tables.
  ASSERT_EQ(tables_made(work), "");
  ASSERT_EQ(add_records(work,
                        "ccli.dbf 'CRIF=1;TITOLO=Sig.;COGNOME=Verdi;NOME=Anna;INDIRIZZO=Via Po 3;"
                        "CITTA=Torino;CAP=10100;SP=TO'"
                        " ccli.dbf 'CRIF=2;COGNOME=Bianchi;NOME=Luca;INDIRIZZO=Via Roma 1;"
                        "CITTA=Roma;CAP=00100;SP=RM'"
                        " cint.dbf 'RIF=10;CRIF=1;COGNOME=Verdi;NOME=Anna'"
                        " cfat.dbf 'FRIF=1;RIF=10;NUMERO=7;TIPO=S;DEMISS=" +
                            std::to_string(1900 +
                                           [] {
                                             const std::time_t now = std::time(nullptr);
                                             return std::localtime(&now)->tm_year;
                                           }()) +
                            "-03-05;IMPORTO=1250.50;MPAG=CONT'"),
            "");
  // The PDF documents are made by the program's own renderer.
  std::ofstream(work.path() + "/main.ini", std::ios::app | std::ios::binary)
      << "[pdf]\r\npdfmake=\r\n";

  TmuxSession t(with_viewer_stub(work, PLANZOTI_EXE), 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));

  // The patients as A4 labels, to a file.
  t.send_keys({"M-z"});
  ASSERT_TRUE(pane_shows(t, "elenco paZienti"));
  ASSERT_TRUE(choose_entry(t, "Stampa Elenco Pazienti")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE")) << pane_text(t);
  t.send_text("O");
  ASSERT_TRUE(pane_shows(t, "Stampa come:")) << pane_text(t);
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(pane_gone(t, "STAMPA ELENCO PAZIENTI")) << pane_text(t);
  const std::string labels = work.read(out_file(work.path()));
  const std::size_t bianchi = labels.find("     Luca Bianchi ");
  ASSERT_NE(bianchi, std::string::npos) << labels;
  // Bianchi comes first; Verdi's label stands beside it, from column 48.
  EXPECT_EQ(labels.substr(bianchi + 5 + 42, 11), "Anna Verdi ");
  EXPECT_NE(labels.find("00100 Roma RM "), std::string::npos);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), '\f'), 1);

  // The invoice list of this year, proposed on the PDF device.
  t.send_keys({"M-z"});
  ASSERT_TRUE(pane_shows(t, "elenco Fatture"));
  ASSERT_TRUE(choose_entry(t, "Stampa Elenco Fatture")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "inserire periodo")) << pane_text(t);
  t.send_keys({"Enter"});
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "Inserisco nell'elenco")) << pane_text(t);
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_until([&] { return !work.read("xdg.args").empty(); }, 20s)) << pane_text(t);
  const std::string shown = work.read("xdg.args");
  ASSERT_NE(shown.find(".pdf"), std::string::npos) << shown;
  std::string pdf = shown.substr(0, shown.find('\n'));
  if (pdf.rfind("file://", 0) == 0) pdf.erase(0, 7);
  if (pdf.front() != '/') pdf = work.path() + "/" + pdf;
  const std::string text = run_command("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("STAMPA ELENCO FATTURE"), std::string::npos) << text;
  EXPECT_NE(text.find("Verdi Anna"), std::string::npos) << text;
  EXPECT_NE(text.find("1.250,50"), std::string::npos) << text;

  EXPECT_EQ(end_with_alt_x(t), 0);
}

}  // namespace
}  // namespace planzoti_test

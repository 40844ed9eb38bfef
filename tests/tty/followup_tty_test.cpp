// The reminders and recalls in a real terminal, as a new user meets them:
// the four entries of "paZienti" printed to a file and read back, the
// reminder counter read back with an independent reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

// Reads back the print file that out_file finds in the working folder. When it names none, the
// text is empty, so the EXPECTs below fail and show an empty output instead of reading a file with
// no name.
std::string out_prn(WorkingFolder& work) {
  const std::string name = out_file(work.path());
  return name.empty() ? std::string() : work.read(name);
}

TEST(FollowupTty, RemindersAndRecallsToAFile) {
  WorkingFolder work;
  // The first start makes the tables.
  ASSERT_EQ(tables_made(work), "");
  // One patient on a monthly recall without a start (due every month) and
  // one quote whose finished work has waited unpaid for years.
  ASSERT_EQ(add_records(work,
                        "ccli.dbf 'CRIF=1;TITOLO=Sig.;COGNOME=Verdi;NOME=Anna;INDIRIZZO=Via Po 3;"
                        "CITTA=Torino;CAP=10100;SP=TO;TELEFONO=011 123456;PRICHIAMO=1'"
                        " cint.dbf 'RIF=10;CRIF=1;COGNOME=Verdi;NOME=Anna;INDIRIZZO=Via Po 3;"
                        "CITTA=Torino;CAP=10100;SP=TO'"
                        " cdat.dbf 'RIF=10;IDX=1;STATO=F;DESEGUITO=2020-01-10;PREZZO=250.00'"),
            "");
  // A 25-row, 80-column terminal started in the folder that already holds the fixture's records.
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));

  // Opens "paZienti" with Alt+Z, picks the entry whose text is `message` and answers the device
  // menu with "O". An ASSERT failing inside this lambda returns only from the lambda, so the test
  // itself goes on to the next step.
  const auto entry = [&](const std::string& message) {
    t.send_keys({"M-z"});
    ASSERT_TRUE(pane_shows(t, "elenco paZienti"));
    ASSERT_TRUE(choose_entry(t, message)) << pane_text(t);
    ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE")) << pane_text(t);
    t.send_text("O");
  };

  entry("Stampa Elenco Solventi");
  ASSERT_TRUE(pane_shows(t, "CONDIZIONE DI MOROSITA'")) << pane_text(t);
  t.send_keys({"Enter"});
  // The print file is read only after the title leaves the screen, so the read sees the finished
  // output.
  ASSERT_TRUE(pane_gone(t, "STAMPA ELENCO SOLVENTI")) << pane_text(t);
  std::string out = out_prn(work);
  // The fixture's 250,00 of finished, unpaid work is above the 5 Euro floor in this heading, so
  // Verdi is listed.
  EXPECT_NE(out.find("ELENCO SOLLECITI (con debito di almeno 5 Euro)"), std::string::npos) << out;
  EXPECT_NE(out.find("\xB3 Verdi Anna"), std::string::npos) << out;
  EXPECT_NE(out.find("Tel:011 123456"), std::string::npos) << out;

  entry("Gestione Lettere di Sollecito");
  ASSERT_TRUE(pane_shows(t, "CONDIZIONE DI MOROSITA'")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "Comfermi STAMPA SOLLECITO")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "IMPORTO NON CORRISPOSTO")) << pane_text(t);
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(pane_gone(t, "STAMPA ELENCO SOLVENTI")) << pane_text(t);
  out = out_prn(work);
  EXPECT_NE(out.find("ESTRATTO CONTO"), std::string::npos) << out;
  // In the letter the patient's name is indented by 48 spaces.
  EXPECT_NE(out.find(std::string(48, ' ') + "Verdi Anna"), std::string::npos) << out;
  const std::string counts =
      run_command(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                  "/followup/oracle/reminder_counts.py " + work.path() + "/cint.dbf");
  // The first five characters should be the fixture's RIF 10 followed by a count of 1, after the
  // single reminder letter printed.
  EXPECT_EQ(counts.substr(0, 5), "10 1 ") << counts;

  // PRICHIAMO=1 with no start date puts Verdi on the recall list for the date the prompt proposes,
  // which Enter accepts.
  entry("Stampa Lettere di Richiamo");
  ASSERT_TRUE(pane_shows(t, "RICHIAMO PER LA DATA:")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_gone(t, "Stampa RICHIAMI")) << pane_text(t);
  out = out_prn(work);
  EXPECT_NE(out.find("ELENCO RICHIAMI IN DATA:"), std::string::npos) << out;
  EXPECT_NE(out.find("\xB3 Verdi Anna"), std::string::npos) << out;

  entry("Gestione Lettere di Richiamo");
  ASSERT_TRUE(pane_shows(t, "RICHIAMO PER LA DATA:")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_gone(t, "Stampa RICHIAMI")) << pane_text(t);
  out = out_prn(work);
  EXPECT_NE(out.find(std::string(48, ' ') + "Verdi Anna"), std::string::npos) << out;
  // The management entry prints only the letters, so the list heading of the previous entry must
  // not appear.
  EXPECT_EQ(out.find("ELENCO RICHIAMI"), std::string::npos) << out;

  EXPECT_EQ(end_with_alt_x(t), 0);
}

}  // namespace
}  // namespace planzoti_test

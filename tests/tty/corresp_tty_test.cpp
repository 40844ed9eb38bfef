// The correspondence of a quote in a real terminal, as a new user meets it:
// the quote menu, a letter created, written and printed to a file, then the
// laboratory prescription printed from the same menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/files.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

TEST(CorrespondenceTty, ALetterAndAPrescriptionFromTheQuoteMenu) {
  WorkingFolder work;
  ASSERT_TRUE(
      platform::os::write_file(work.path() + "/Prescriz.mlg", "LAB $PAZI consegna $DATA: $NOTE1\f")
          .ok());
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(registry_with_new_patient(t, "Verdi")) << pane_text(t);
  t.send_keys({"M-F10"});
  ASSERT_TRUE(pane_shows(t, "Creo nuova cartelle clinica"));
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(pane_shows(t, "NUOVA CARTELLA CREATA"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "PREVENTIVI PAZIENTE"));

  // Entry 9: a new letter, its text, its print.
  t.send_keys({"M-F10"});
  ASSERT_TRUE(pane_shows(t, "9> GESTIONE CORRISPONDENZA"));
  t.send_keys({"9"});
  ASSERT_TRUE(pane_shows(t, "GESTIONE CORRISPONDENZA"));
  ASSERT_TRUE(pane_shows(t, "F10=Exit F2=Ins F3=Can F6=Stampa F7=Testo"));
  t.send_keys({"F2"});
  ASSERT_TRUE(pane_shows(t, "Seleziono da un testo pre-definito"));
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(pane_shows(t, "Tipo di documento da creare"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_gone(t, "Tipo di documento da creare"));
  t.send_keys({"F7"});
  ASSERT_TRUE(pane_shows(t, "TESTO ESTESO"));
  t.send_text("Gentile $cognome");
  t.send_keys({"C-w"});
  ASSERT_TRUE(pane_gone(t, "TESTO ESTESO"));
  ASSERT_TRUE(pane_shows(t, "TESTO: Gentile $cognome"));
  t.send_keys({"F6"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE"));
  t.send_keys({"O"});
  ASSERT_TRUE(pane_gone(t, "SELEZIONE STAMPANTE"));
  EXPECT_TRUE(t.wait_until(
      [&] { return print_files(work).find("Gentile Verdi") != std::string::npos; }, 30s))
      << print_files(work);
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "F6=Stampa F7=Testo"));

  // Entry X: the prescription with values asked on the spot.
  ASSERT_TRUE(pane_shows(t, "X> solo stampa Modulo per LABORATORIO"));
  t.send_keys({"X"});
  ASSERT_TRUE(pane_shows(t, "Stampi modulo con"));
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(pane_shows(t, "DATA:"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "NUMERO:"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "NOTE"));
  t.send_text("Gancio");
  t.send_keys({"C-w"});
  ASSERT_TRUE(pane_shows(t, "LEGA:"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE"));
  t.send_keys({"O"});
  ASSERT_TRUE(pane_gone(t, "SELEZIONE STAMPANTE"));
  EXPECT_TRUE(t.wait_until(
      [&] { return print_files(work).find("LAB Verdi consegna ") != std::string::npos; }, 30s))
      << print_files(work);
  EXPECT_NE(print_files(work).find(": Gancio\f"), std::string::npos) << print_files(work);
}

}  // namespace
}  // namespace planzoti_test

// The laboratory forms and the privacy consent in a real terminal, as a new
// user meets them: the consent of a new patient printed to a file and
// marked, the patient's forms with a new form, its notes and its
// prescription, then every patient's forms from the menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/files.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

TEST(LabFormsTty, ConsentAndALaboratoryFormFromTheRegistry) {
  WorkingFolder work;
  ASSERT_TRUE(
      platform::os::write_file(work.path() + "/privacy.mlg", "Io sottoscritto @COGNOME @NOME\r\n")
          .ok());
  ASSERT_TRUE(platform::os::write_file(work.path() + "/PRESCRIZ.MLG", "LAB $PAZI: $NOTE1\f").ok());
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(registry_with_new_patient(t, "Verdi")) << pane_text(t);

  // F8: the consent to a file, marked.
  t.send_keys({"F8"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE"));
  t.send_keys({"O"});
  ASSERT_TRUE(pane_shows(t, "Segnalo stampa modulo richiesta dati Dlg 196/2003"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_gone(t, "Segnalo stampa"));
  EXPECT_TRUE(t.wait_until(
      [&] { return print_files(work).find("Io sottoscritto Verdi") != std::string::npos; }, 30s))
      << print_files(work);

  // Alt+F8: a new form, its notes, its prescription.
  t.send_keys({"M-F8"});
  ASSERT_TRUE(pane_shows(t, "MODULI LABORATORIO PAZIENTE"));
  ASSERT_TRUE(pane_shows(t, "PAZIENTE: Verdi"));
  ASSERT_TRUE(pane_shows(t, "F10=Exit F2=Inserisce F3=Cancella F6=Stampa AF7=Note"));
  t.send_keys({"F2"});
  ASSERT_TRUE(pane_shows(t, "Confermi aggiunta scheda laboratorio"));
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(pane_shows(t, "Del_parola"));
  t.send_text("Corona 36");
  t.send_keys({"C-w"});
  ASSERT_TRUE(pane_gone(t, "Del_parola"));
  ASSERT_TRUE(pane_shows(t, "Corona 36"));
  if (const std::string old = out_file(work.path()); !old.empty())
    std::filesystem::remove(work.path() + "/" + old);
  t.send_keys({"F6"});
  ASSERT_TRUE(pane_shows(t, "Stampi modulo con"));
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE"));
  t.send_keys({"O"});
  ASSERT_TRUE(pane_gone(t, "SELEZIONE STAMPANTE"));
  EXPECT_TRUE(t.wait_until(
      [&] { return print_files(work).find("LAB Verdi: Corona 36\f") != std::string::npos; }, 30s))
      << print_files(work);
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "MODULI LABORATORIO PAZIENTE"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "ANAGRAFICA PAZIENTI"));

  // The menu: every patient's forms.
  t.send_keys({"M-t"});
  ASSERT_TRUE(pane_shows(t, "Moduli laboratorio"));
  ASSERT_TRUE(choose_entry(t, "Tabella moduli òaboratorio"));
  ASSERT_TRUE(pane_shows(t, "MODULI LABORATORIO PAZIENTE"));
  ASSERT_TRUE(pane_shows(t, "PAZIENTE: Verdi"));
  EXPECT_NE(pane_text(t).find("Corona 36"), std::string::npos) << pane_text(t);
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "MODULI LABORATORIO PAZIENTE"));
}

}  // namespace
}  // namespace planzoti_test

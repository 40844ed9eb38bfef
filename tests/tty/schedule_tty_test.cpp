// The payment schedule in a real terminal, as a new user meets it: a patient
// added in the registry, an instalment plan added from F9, the patient's
// list printed to a file, then the whole schedule from the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

TEST(ScheduleTty, APlanFromTheRegistryPrintedAndSeenFromTheMenu) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(registry_with_new_patient(t, "Verdi")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "│ COGNOME      Verdi"));

  // F9: the patient's due dates; F2 adds a plan of three monthly instalments.
  t.send_keys({"F9"});
  ASSERT_TRUE(pane_shows(t, "SCADENZIARTIO"));
  ASSERT_TRUE(pane_shows(t, "F10=Exit F2=Inserisce F3=Cancella F8=Stampa"));
  t.send_keys({"F2"});
  ASSERT_TRUE(pane_shows(t, "Confermi aggiunta nuova SCADENZA"));
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(pane_shows(t, "Piano_di_pagamento"));
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(pane_shows(t, "Piano Pagamento"));
  t.send_text("cura");
  t.send_keys({"Enter"});
  t.send_text("1000");
  t.send_keys({"Enter"});
  t.send_text("3");
  t.send_keys({"Enter"});
  t.send_text("1");
  t.send_keys({"Enter", "Enter"});
  ASSERT_TRUE(pane_shows(t, "Ok"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "3º rata:CURA")) << pane_text(t);

  // F8: the patient's list to a file.
  t.send_keys({"F8"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE")) << pane_text(t);
  t.send_text("O");
  ASSERT_TRUE(pane_gone(t, "SELEZIONE STAMPANTE")) << pane_text(t);
  ASSERT_TRUE(t.wait_until([&] { return !out_file(work.path()).empty(); }, 20s));
  ASSERT_TRUE(t.wait_until(
      [&] { return work.read(out_file(work.path())).find("Dlg 196/2003") != std::string::npos; },
      20s));
  const std::string list = work.read(out_file(work.path()));
  EXPECT_EQ(std::count(list.begin(), list.end(), '\f'), 1);
  std::size_t rows = 0;
  for (std::size_t at = 0; (at = list.find("333,33", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, 3u) << list;
  EXPECT_NE(list.find("Verdi"), std::string::npos);

  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "SCADENZIARTIO"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "ANAGRAFICA PAZIENTI"));

  // The whole schedule from "Tabelle".
  t.send_keys({"M-t"});
  ASSERT_TRUE(pane_shows(t, "Scadenziario pagamenti"));
  ASSERT_TRUE(choose_entry(t, "Tabella Scadenziario Pagamenti")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "SCADENZIARTIO"));
  ASSERT_TRUE(pane_shows(t, "1º rata:CURA"));
  t.send_keys({"F2"});
  ASSERT_TRUE(pane_shows(t, "ATTENZIONE: aggiungere le scadenze solo dall'anagrafica PAZIENTI"));
  t.send_keys({"Enter"});
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "SCADENZIARTIO"));
}

}  // namespace
}  // namespace planzoti_test

// The practice statistics in a real terminal, as a new user finds them in
// "paZienti": the two printed reports, the two viewed in the text viewer
// and the annual mask.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

// Opens "paZienti" and chooses the nth entry with the message (the printed
// and the viewed report share theirs).
bool choose_patients_entry(TmuxSession& t, const std::string& message, int nth) {
  t.send_keys({"M-z"});
  return pane_shows(t, "Pazienti Alt+P") && choose_entry(t, message, nth);
}

TEST(StatsTty, TheFiveEntriesPrintViewAndShowTheYear) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));

  // The printed list: filter, notes question, device menu, then the file of "OUT".
  ASSERT_TRUE(choose_patients_entry(t, "Elenco Operazioni", 1));
  ASSERT_TRUE(pane_shows(t, "FILTRO DATE")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "ALLA  DATA ESEGUITO:"));
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_shows(t, "Note_preventivo")) << pane_text(t);
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE"));
  t.send_text("O");
  ASSERT_TRUE(pane_gone(t, "SELEZIONE STAMPANTE"));
  // Empty tables: nothing but the printer's set-up goes into the file,
  // made in lower case as every new file.
  ASSERT_TRUE(t.wait_until([&] { return !out_file(work.path()).empty(); }, 30s)) << pane_text(t);

  // The printed count.
  ASSERT_TRUE(choose_patients_entry(t, "Conteggio Sintetico", 1));
  ASSERT_TRUE(pane_shows(t, "FILTRO DATE"));
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE"));
  t.send_text("O");
  ASSERT_TRUE(pane_gone(t, "SELEZIONE STAMPANTE"));

  // The viewed list and count open the viewer on that file, named as the
  // program names it.
  ASSERT_TRUE(choose_patients_entry(t, "Elenco Operazioni", 2));
  ASSERT_TRUE(pane_shows(t, "FILTRO DATE"));
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_shows(t, "Note_preventivo"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE"));
  t.send_keys({"Enter"});
  // The name as it stands on disk.
  ASSERT_TRUE(pane_shows(t, "/" + out_file(work.path()))) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "F2=Cerca avanti"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "F2=Cerca avanti"));

  ASSERT_TRUE(choose_patients_entry(t, "Conteggio Sintetico", 2));
  ASSERT_TRUE(pane_shows(t, "FILTRO DATE"));
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "F2=Cerca avanti"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "F2=Cerca avanti"));

  // The annual mask: the year box, the figures, the wait for a key.
  ASSERT_TRUE(choose_patients_entry(t, "Statistica Annuale", 1));
  ASSERT_TRUE(pane_shows(t, "STATISTICA ANNUALE OPERAZIONI PER OPERATORE"));
  ASSERT_TRUE(pane_shows(t, "GENNAIO"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "PREMERE")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "preventivi NON INIZIATI"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_gone(t, "PREMERE"));
  EXPECT_TRUE(pane_shows(t, " Exit  paZienti"));
}

}  // namespace
}  // namespace planzoti_test

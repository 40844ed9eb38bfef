// The standard texts in a real terminal, as a new user meets them: the menu
// entry, a new letter, its body with a placeholder, and the immediate print
// to a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/console/screen_text.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

TEST(LettersTty, ANewTextIsWrittenAndPrintedForARecipient) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));

  t.send_keys({"M-t"});
  ASSERT_TRUE(pane_shows(t, "Testi standard"));
  // Several entries share the hot key T: each press moves to the next one.
  t.send_keys({"t"});
  ASSERT_TRUE(pane_shows(t, "Tabella utenti"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "GESTIONE TESTI STANDARD"));
  ASSERT_TRUE(pane_shows(t, "F10=Exit F2=Ins F3=Can F6=Stampa immediata F7=Testo"));

  t.send_keys({"F2"});
  ASSERT_TRUE(pane_shows(t, "Tipo di documento da creare"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "oggetto"));
  t.send_text("Auguri");
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "│L      │Auguri"));

  t.send_keys({"F7"});
  ASSERT_TRUE(pane_shows(t, "TESTO ESTESO"));
  t.send_text("Gentile $cognome");
  t.send_keys({"C-w"});
  ASSERT_TRUE(pane_gone(t, "TESTO ESTESO"));
  ASSERT_TRUE(pane_shows(t, "Gentile $cognome"));
  ASSERT_TRUE(pane_shows(t, "│Si   │"));

  t.send_keys({"F6"});
  ASSERT_TRUE(pane_shows(t, "DESTINATARIO"));
  // Attention, date, five recipient lines, title and name: then the surname.
  for (int i = 0; i < 9; ++i) t.send_keys({"Enter"});
  t.send_text("Rossi");
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE"));
  t.send_keys({"O"});
  ASSERT_TRUE(pane_gone(t, "SELEZIONE STAMPANTE"));
  ASSERT_TRUE(pane_shows(t, "GESTIONE TESTI STANDARD"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "GESTIONE TESTI STANDARD"));
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);

  std::string printed;
  for (const auto& e : std::filesystem::directory_iterator(work.path()))
    if (e.path().extension() == ".prn") printed = work.read(e.path().filename().string());
  EXPECT_NE(printed.find("Gentile Rossi"), std::string::npos) << printed;
  EXPECT_NE(printed.find("OGGETTO: Auguri"), std::string::npos) << printed;
}

}  // namespace
}  // namespace planzoti_test

// The tariff list in a real terminal: a row added and typed in place, its
// convention prices with a convention chosen from the conventions screen,
// and the list printed to a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/console/screen_text.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

// Types key by key, as a person does: the browse drops keys typed ahead of
// a cell edit it has not begun.
void type(TmuxSession& t, const std::string& keys) {
  for (char c : keys) text_taken(t, std::string(1, c));
}

TEST(TariffsTty, ARowTypedInPlaceGetsAConventionPriceAndIsPrinted) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));

  t.send_keys({"M-t"});
  ASSERT_TRUE(pane_shows(t, "cOnvenzioni"));
  ASSERT_TRUE(pane_shows(t, "Tabella Tariffario"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "MODIFICA TARIFFARIO"));
  ASSERT_TRUE(pane_shows(t, "F10=Exit F2=Ins F3=Can F8=Stampa CtrlF1=Convenzioni"));

  t.send_keys({"F2"});
  ASSERT_TRUE(pane_shows(t, "Confermi aggiunta nuova voce in TARIFFARIO"));
  t.send_text("S");
  ASSERT_TRUE(
      t.wait_until([&] { return pane_text(t).find("Confermi") == std::string::npos; }, 30s));
  // Each cell ends with Enter and the edit moves on to the next.
  type(t, "A01");
  keys_taken(t, {"Enter"});
  ASSERT_TRUE(pane_shows(t, "A01")) << pane_text(t);
  type(t, "VISITA");
  keys_taken(t, {"Enter"});
  ASSERT_TRUE(pane_shows(t, "VISITA")) << pane_text(t);
  type(t, "80");
  keys_taken(t, {"Enter"});
  ASSERT_TRUE(pane_shows(t, "80.00")) << pane_text(t);

  t.send_keys({"C-F1"});
  ASSERT_TRUE(pane_shows(t, "MODIFICA TARIFFARIO CONVENZIONATO"));
  t.send_keys({"F2"});
  ASSERT_TRUE(pane_shows(t, "Confermi Aggiunta nuova voce"));
  t.send_text("S");
  ASSERT_TRUE(pane_shows(t, "CONVENZIONI"));
  t.send_keys({"F2"});
  ASSERT_TRUE(pane_shows(t, "Confermi aggiunta nuova CONVENZIONE"));
  t.send_text("S");
  ASSERT_TRUE(
      t.wait_until([&] { return pane_text(t).find("Confermi") == std::string::npos; }, 30s));
  type(t, "CRAL");
  keys_taken(t, {"Enter"});
  ASSERT_TRUE(pane_shows(t, "CRAL"));
  t.send_keys({"F10"});
  // Back in the prices: the new row at the list price, the panel naming
  // the convention.
  ASSERT_TRUE(t.wait_until(
      [&] {
        const std::string s = pane_text(t);
        return s.find("CONVENZIONI") == std::string::npos &&
               s.find("A01 VISITA") != std::string::npos && s.find("80,00") != std::string::npos &&
               s.find("CRAL") != std::string::npos;
      },
      30s))
      << pane_text(t);
  EXPECT_EQ(dbf_rows(work.path() + "/" + file_named(work.path(), "ctac.dbf"),
                     "['COD_CTAR','ARIF','PREZZO']"),
            "A01|1|80.0\n");
  t.send_keys({"F10"});
  ASSERT_TRUE(
      t.wait_until([&] { return pane_text(t).find("CONVENZIONATO") == std::string::npos; }, 30s));

  t.send_keys({"F8"});
  ASSERT_TRUE(pane_shows(t, "Stampo"));
  t.send_text("S");
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE"));
  t.send_text("O");
  ASSERT_TRUE(t.wait_until([&] { return !out_file(work.path()).empty(); }, 30s));
  ASSERT_TRUE(
      t.wait_until([&] { return pane_text(t).find("STAMPA TABELLA") == std::string::npos; }, 30s));
  const std::string printed =
      work.read(std::filesystem::path(out_file(work.path())).filename().string());
  EXPECT_NE(printed.find("TABELLA TARIFFARIO"), std::string::npos);
  EXPECT_NE(printed.find("A01"), std::string::npos);
  EXPECT_NE(printed.find("VISITA"), std::string::npos);
  EXPECT_NE(printed.find("80,00"), std::string::npos);

  t.send_keys({"F10"});
  ASSERT_TRUE(
      t.wait_until([&] { return pane_text(t).find("TARIFFARIO") == std::string::npos; }, 30s));
  EXPECT_EQ(
      dbf_rows(work.path() + "/" + file_named(work.path(), "ctar.dbf"), "['COD','DESCR','PREZZO']"),
      "A01|VISITA|80.0\n");
  EXPECT_EQ(end_with_alt_x(t), 0);
}

}  // namespace
}  // namespace planzoti_test

// The dental chart in a real terminal: from the registry to a patient's
// quotes, Shift+F10 on the quote, an item entered in a cell of the lower
// jaw, a finished item refused by Del, the notes opened and closed, then
// back out and the program ended; the items read back by an independent
// reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

TEST(ChartTty, AnItemEnteredOnTheChartOfAQuote) {
  WorkingFolder work;
  // The first start makes the tables.
  ASSERT_EQ(tables_made(work), "");
  ASSERT_EQ(
      add_records(work,
                  "ccli.dbf 'CRIF=1;COGNOME=Verdi;NOME=Anna'"
                  " cint.dbf 'CRIF=1;RIF=1;COD_OPE=AB;DPREVE=2024-02-01'"
                  " cope.dbf 'COD=AB;DESCR=DOTT. ALFA'"
                  " ctar.dbf 'COD=A01;DESCR=OTTURAZIONE;PREZZO=80.00'"
                  " cdat.dbf 'RIF=1;IDX=1;COD_TAR=A01;STATO=F;PREZZO=80.00;TARIFFARIO=80.00'"),
      "");

  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(registry_opened(t)) << pane_text(t);
  t.send_keys({"M-F10"});
  ASSERT_TRUE(pane_shows(t, "PREVENTIVI PAZIENTE"));
  t.send_keys({"S-F10"});
  ASSERT_TRUE(pane_shows(t, "GESTIONE PREVENTIVO/CARTELLA"));
  ASSERT_TRUE(pane_shows(t, "Verdi Anna"));
  ASSERT_TRUE(pane_shows(t, "OPERATORE:DOTT. ALFA"));
  // The finished item in bright red, the legend in the state colours.
  const platform::console::Screen shown = t.capture();
  EXPECT_EQ(shown.at(4, 6).ch, 'A');
  EXPECT_EQ(shown.at(4, 6).attr.fg(), platform::console::kLightRed);
  EXPECT_EQ(shown.at(24, 4).attr.fg(), platform::console::kLightCyan);
  EXPECT_EQ(shown.at(24, 11).attr.fg(), platform::console::kYellow);

  // A cell is chosen when it shows on a coloured background; each key waits
  // for the one before, so every step is seen on the screen.
  auto chosen = [&](int row) {
    return t.wait_until(
        [&] { return t.capture().at(row, 6).attr.bg() != platform::console::kBlack; }, 30s);
  };
  // Down opens row 9 of the first column; Enter the form, F10 keeps it.
  t.send_keys({"Down"});
  ASSERT_TRUE(chosen(15));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "OPERAZIONE:"));
  t.send_text("A01");
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "OTTURAZIONE"));
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "OPERAZIONE:"));
  ASSERT_TRUE(t.wait_until([&] { return t.capture().at(15, 6).ch == 'A'; }, 30s));

  // Up eight times to row 1, whose finished item Del refuses.
  for (int row = 8; row >= 1; --row) {
    t.send_keys({"Up"});
    ASSERT_TRUE(chosen(row + 3)) << row;
  }
  t.send_keys({"DC"});
  ASSERT_TRUE(pane_shows(t, "ERRORE Cancellabile solo se stato=N"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_gone(t, "ERRORE Cancellabile"));

  t.send_keys({"M-F7"});
  ASSERT_TRUE(pane_shows(t, "NOTE"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_gone(t, "NOTE"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_shows(t, "PREVENTIVI PAZIENTE"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_shows(t, "ANAGRAFICA PAZIENTI"));
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti  Primanota"));
  EXPECT_EQ(end_with_alt_x(t), 0);
  EXPECT_EQ(run_command(std::string(PLANZOTI_PYTHON3) +
                        " -c \"import dbfread\nfor r in dbfread.DBF('" + work.path() +
                        "/cdat.dbf'): print(r['IDX'], r['COD_TAR'], r['STATO'], r['PREZZO'], "
                        "r['COD_OPE'])\""),
            "1 A01 F 80.0 \n9 A01 N 80.0 AB\n");
}

}  // namespace
}  // namespace planzoti_test

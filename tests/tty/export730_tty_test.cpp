// The health-expense export in a real terminal, as a new user meets it: the
// menu entry, "Tutte le fatture", a period typed, the proposed tax code
// confirmed; the spreadsheet read back by an independent reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

TEST(Export730Tty, AllInvoicesOfATypedYearGoIntoTheSpreadsheetThatIsThenShown) {
  WorkingFolder work;
  // The first start makes the tables.
  ASSERT_EQ(tables_made(work), "");
  ASSERT_EQ(add_records(work,
                        "cint.dbf 'RIF=10;CRIF=1;COGNOME=Rossi;NOME=Mario;CF=RSSMRA80A01H501U'"
                        " cfat.dbf 'FRIF=1;RIF=10;NUMERO=7;DEMISS=2020-03-05;IMPORTO=120.50'"
                        " cfat.dbf 'FRIF=2;RIF=10;NUMERO=8;DEMISS=2021-01-05;IMPORTO=99.00'"
                        " csetup.dbf 'M6=PRCSTD70A01H501W'"),
            "");

  TmuxSession t(with_viewer_stub(work, PLANZOTI_EXE), 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));
  ASSERT_TRUE(choose_utility(t, "z_Sistemi")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "Inserisco nell'elenco"));
  ASSERT_TRUE(pane_shows(t, "Tutte le fatture"));
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(pane_shows(t, "inserire periodo"));
  ASSERT_TRUE(pane_shows(t, "Dalla data"));
  t.send_keys({"0", "1", "0", "1", "2", "0", "2", "0", "Enter"});
  t.send_keys({"3", "1", "1", "2", "2", "0", "2", "0", "Enter"});
  ASSERT_TRUE(pane_shows(t, "Inserire SOLO il C.F. senza spazi"));
  ASSERT_TRUE(pane_shows(t, "PRCSTD70A01H501W"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "Non esiste il file:TPS_DOCUMENTI_FISCALI.xlsx lo creo vuoto"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "Creato il file:TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx"));
  t.send_keys({"Enter"});
  const std::string result = work.path() + "/TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx";
  ASSERT_TRUE(t.wait_until([&] { return !work.read("xdg.args").empty(); }, 30s));
  EXPECT_EQ(work.read("xdg.args"), "file://" + result + "\n");
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);

  EXPECT_EQ(
      run_command(std::string(PLANZOTI_PYTHON3) +
                  " -c \"import openpyxl; s = openpyxl.load_workbook('" + result +
                  "').active; print([[c.value for c in r][:5] + [str(r[12].value), r[15].value] "
                  "for r in s.iter_rows(min_row=2)])\""),
      "[[2020, 'PRCSTD70A01H501W', 'RSSMRA80A01H501U', 'Rossi', 'Mario', "
      "'2020-03-05 00:00:00', 120.5]]\n");
}

}  // namespace
}  // namespace planzoti_test

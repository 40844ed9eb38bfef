// The health-expense export in a real terminal, as a new user meets it: the
// menu entry, "Tutte le fatture", a period typed, the proposed tax code
// confirmed; the spreadsheet read back by an independent reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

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

// The peak resident size of process `pid`, in KiB.
long peak_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  return -1;
}

// Templates a member of the practice could put in the shared folder, a few
// kilobytes each (tests/fuzz/make_xlsx_regressions.py makes them): each is
// refused with the bound it passes, the program's memory stays a small
// multiple of what a template may inflate to, and it goes on to an export.
TEST(Export730Tty, AHostileTemplateIsRefusedNamingItsBoundAndTheProgramGoesOn) {
  WorkingFolder work;
  ASSERT_EQ(tables_made(work), "");
  ASSERT_EQ(add_records(work,
                        "cint.dbf 'RIF=10;CRIF=1;COGNOME=Rossi;NOME=Mario;CF=RSSMRA80A01H501U'"
                        " cfat.dbf 'FRIF=1;RIF=10;NUMERO=7;DEMISS=2020-03-05;IMPORTO=120.50'"),
            "");
  TmuxSession t(with_viewer_stub(work, PLANZOTI_EXE), 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));
  const auto export_all_of_2020 = [&] {
    ASSERT_TRUE(choose_utility(t, "z_Sistemi")) << pane_text(t);
    ASSERT_TRUE(pane_shows(t, "Tutte le fatture"));
    t.send_keys({"Right", "Enter"});
    ASSERT_TRUE(pane_shows(t, "Dalla data"));
    t.send_keys({"0", "1", "0", "1", "2", "0", "2", "0", "Enter"});
    t.send_keys({"3", "1", "1", "2", "2", "0", "2", "0", "Enter"});
    ASSERT_TRUE(pane_shows(t, "Inserire SOLO il C.F. senza spazi"));
    t.send_keys({"Enter"});
  };
  const std::pair<const char*, const char*> cases[] = {
      {"rejected-deep-shared-strings.xlsx", "il modello annida oltre 100 livelli XML"},
      {"rejected-inflates-past-bound.xlsx", "il modello supera 32 MiB di dati"},
      {"rejected-repeated-entry.xlsx", "il modello nomina più volte una sua voce"},
      {"rejected-many-elements.xlsx", "il modello ha oltre 1000000 elementi XML"},
  };
  for (const auto& [file, bound] : cases) {
    SCOPED_TRACE(file);
    std::filesystem::copy_file(
        std::filesystem::path(PLANZOTI_SOURCE_DIR) / "tests/fuzz/regressions/xlsx" / file,
        std::filesystem::path(work.path()) / "TPS_DOCUMENTI_FISCALI.xlsx",
        std::filesystem::copy_options::overwrite_existing);
    export_all_of_2020();
    ASSERT_TRUE(pane_shows(t, "ERRORE: impossibile aprire il file:TPS_DOCUMENTI_FISCALI.xlsx"));
    ASSERT_TRUE(pane_shows(t, bound));
    t.send_keys({"Enter"});
    ASSERT_TRUE(pane_gone(t, bound));
  }
  // Each of them would take from hundreds of MiB to GiB.
  EXPECT_LT(peak_kib(t.pid()), 384 << 10);
  std::filesystem::remove(std::filesystem::path(work.path()) / "TPS_DOCUMENTI_FISCALI.xlsx");
  export_all_of_2020();
  ASSERT_TRUE(pane_shows(t, "Non esiste il file:TPS_DOCUMENTI_FISCALI.xlsx lo creo vuoto"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "Creato il file:TPS_DOCUMENTI_FISCALI-20200101-20201231.xlsx"));
  t.send_keys({"Enter"});
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace planzoti_test

// The movement print and the movement list in a real terminal, as a new
// user finds them in "Primanota": each printed to a file for January 2024.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

// A question before the print job and the key that answers it.
struct Answer {
  std::string question, key;
};

// Chooses the entry of "Primanota", answers the questions before the job,
// prints to a file from 1 January 2024; the text of the print file once it
// holds `mark`.
std::string print_to_file(TmuxSession& t, const WorkingFolder& work, const std::string& entry,
                          const std::vector<Answer>& answers, const std::string& mark) {
  t.send_keys({"M-p"});
  if (!choose_entry(t, entry)) return "no entry: " + pane_text(t);
  for (const Answer& a : answers) {
    if (!pane_shows(t, a.question)) return "no question " + a.question + ": " + pane_text(t);
    t.send_keys({a.key});
  }
  if (!pane_shows(t, "SELEZIONE STAMPANTE")) return "no device menu: " + pane_text(t);
  t.send_text("O");
  if (!pane_shows(t, "FILTRO PER STAMPE")) return "no filter: " + pane_text(t);
  // Category and type left empty; the from-date typed.
  t.send_keys({"Enter", "Enter"});
  t.send_text("01012024");
  t.send_keys({"F10"});
  if (!pane_gone(t, "FILTRO PER STAMPE")) return "filter stays: " + pane_text(t);
  if (mark == "-- movi_prt --") {
    if (!pane_shows(t, "Stampo in ordine di DATA")) return "no order question: " + pane_text(t);
    t.send_text("D");
  }
  t.wait_until([&] { return print_files(work).find(mark) != std::string::npos; }, 30s);
  return print_files(work);
}

TEST(CashPrintTty, BothMovementPrintsToAFile) {
  WorkingFolder work;
  ASSERT_EQ(tables_made_then(work, PLANZOTI_EXE, movi_fixture(work)), "");
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(indexes_rebuilt(t)) << pane_text(t);

  const std::string printed = print_to_file(t, work, "Stampa movimenti E/U",
                                            {{"Stampo i movimenti di:", "T"}}, "-- movi_prt --");
  for (const char* s : {"ELENCO MOVIMENTI  ENTRATA, USCITA e GIRICONTODAL:01-01-2024",
                        "ORDINE DI DATA DOCUMENTO", "10-01-2024 VISITA ROSSI", "   100,00",
                        "10-01-2024 AFFITTO GENNAIO", "  -800,00", "Gennaio", "Riporto:"})
    EXPECT_NE(printed.find(s), std::string::npos) << s << "\n" << printed;
  ASSERT_TRUE(pane_gone(t, "STAMPA RIEPILOGO MOVIMENTI")) << pane_text(t);

  const std::string listed = print_to_file(
      t, work, "Stampa lista movimenti(opz IRPEF)",
      {{"Stampo i movimenti di:", "T"}, {"Includo i movimenti:", "Enter"}}, "-- MOVI_LIS --");
  for (const char* s : {"TUTTI I MOVIMENTI DAL:01-01-2024", "Imponibili e NON",
                        "10-01-24 VISITA ROSSI", "Banca", "Cassa", "-800,00", "Riporto:"})
    EXPECT_NE(listed.find(s), std::string::npos) << s << "\n" << listed;
  ASSERT_TRUE(pane_gone(t, "STAMPA LISTA MOVIMENTI")) << pane_text(t);
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace planzoti_test

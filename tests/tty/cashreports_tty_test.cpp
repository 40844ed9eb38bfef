// The cash-book summaries and the schedule in a real terminal, as a new user
// meets them: the entries of the Primanota menu printed to a file.
#include <gtest/gtest.h>

#include <string>

#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

// The folder's tables made by a first start, then the cash book's fixture
// written into them; "" when both went well.
std::string with_cash_fixture(const WorkingFolder& work) {
  return tables_made_then(work, PLANZOTI_EXE, movi_fixture(work));
}

// The bank and cash summary from 15 January 2024: the movements of 10
// January carried (the one without a category alerted), the one of the 15th
// printed, and the balances.
TEST(CashReportsTty, BankAndCashSummaryToAFile) {
  WorkingFolder work;
  ASSERT_EQ(with_cash_fixture(work), "");

  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  // The indexes follow the records the fixture appended.
  ASSERT_TRUE(indexes_rebuilt(t)) << pane_text(t);

  t.send_keys({"M-p"});
  ASSERT_TRUE(choose_entry(t, "Stampa riepilogo E/U")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE")) << pane_text(t);
  t.send_text("O");
  ASSERT_TRUE(pane_shows(t, "FILTRO PER STAMPE")) << pane_text(t);
  // Past the category and the type to the from-date.
  t.send_keys({"Enter", "Enter"});
  t.send_text("15012024");
  ASSERT_TRUE(pane_shows(t, "15-01-2024")) << pane_text(t);
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_shows(t, "Stampa in ordine di data")) << pane_text(t);
  t.send_text("M");
  ASSERT_TRUE(pane_shows(t, "Errore movi->importo:")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_until([&] { return print_files(work).find('\f') != std::string::npos; }, 30s))
      << pane_text(t);
  ASSERT_TRUE(pane_gone(t, "STAMPA RIEPILOGO MOVIMENTI")) << pane_text(t);
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);

  const std::string printed = print_files(work);
  EXPECT_NE(printed.find("-- MOVI_RIE --"), std::string::npos) << printed;
  EXPECT_NE(printed.find("TUTTI I MOVIMENTI DAL:15-01-2024"), std::string::npos) << printed;
  // Carried from the 10th: 100 into the bank, 800 out of the cash.
  EXPECT_NE(printed.find("Riporto:      100,00" + std::string(30, ' ') + "800,00"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("15-01-24 VISITA BIANCHI"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("VISITA ROSSI"), std::string::npos) << printed;
  // The balances: 170 in the bank, 800 short in the cash.
  EXPECT_NE(printed.find("170,00" + std::string(30, ' ') + "800,00\f"), std::string::npos)
      << printed;
}

// The schedule of everything unpaid and the summary by category, both
// printed to a file.
TEST(CashReportsTty, ScheduleAndSummaryToAFile) {
  WorkingFolder work;
  ASSERT_EQ(with_cash_fixture(work), "");

  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  // The indexes follow the records the fixture appended.
  ASSERT_TRUE(indexes_rebuilt(t)) << pane_text(t);

  // The schedule of everything unpaid: the filter is shown and kept.
  t.send_keys({"M-p"});
  ASSERT_TRUE(choose_entry(t, "Stampa Scadenziario")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "Stampo i movimenti di:")) << pane_text(t);
  t.send_text("D");
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE")) << pane_text(t);
  t.send_text("O");
  ASSERT_TRUE(pane_shows(t, "FILTRO PER STAMPE")) << pane_text(t);
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "FILTRO PER STAMPE")) << pane_text(t);
  ASSERT_TRUE(t.wait_until(
      [&] { return print_files(work).find("-- MOVI_SCA --") != std::string::npos; }, 30s))
      << pane_text(t);
  const std::string schedule = print_files(work);
  EXPECT_NE(schedule.find("MOVIMENTO ENTRATE/USCITE DA PAGARE"), std::string::npos) << schedule;
  EXPECT_NE(schedule.find("VISITA ROSSI"), std::string::npos) << schedule;
  EXPECT_NE(schedule.find("VISITA BIANCHI"), std::string::npos) << schedule;
  EXPECT_EQ(schedule.find("AFFITTO GENNAIO"), std::string::npos) << "paid: not printed";

  // The summary by category, every category listed.
  t.send_keys({"M-p"});
  ASSERT_TRUE(choose_entry(t, "Stampa riepilogo per categoria")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE")) << pane_text(t);
  t.send_text("O");
  ASSERT_TRUE(pane_shows(t, "FILTRO PER STAMPE")) << pane_text(t);
  t.send_keys({"F10"});
  ASSERT_TRUE(t.wait_until(
      [&] { return print_files(work).find("-- MOVI_CAT --") != std::string::npos; }, 30s))
      << pane_text(t);
  const std::string summary = print_files(work);
  EXPECT_NE(summary.find("visite"), std::string::npos) << summary;
  EXPECT_NE(summary.find("affitto"), std::string::npos) << summary;
  EXPECT_NE(summary.find("ONORARI"), std::string::npos) << summary;
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace planzoti_test

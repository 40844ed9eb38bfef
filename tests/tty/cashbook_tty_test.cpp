// The cash book in a real terminal, as a new user finds it: a type typed
// in, its categories, a new category picked by type, its account, the
// categories printed to a file, a movement, and the daily table.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/console/screen_text.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

// From the menu: the income type "ONORARI" typed in, then from its
// categories a new one with the account given; the categories screen stays
// open.
void type_with_category(TmuxSession& t, const std::string& account, const std::string& shown) {
  t.send_keys({"M-t"});
  ASSERT_TRUE(choose_entry(t, "Tipi      (primanota)")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "TABELLA TIPI DI MOVIMENTI"));
  t.send_keys({"F2"});
  // The new type's row: description, sign and taxable flag typed in place.
  t.send_text("onorari");
  t.send_keys({"Enter"});
  t.send_text("e");
  t.send_keys({"Enter"});
  t.send_text("s");
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "│E    │S ")) << pane_text(t);

  // Its categories: none yet; a new one asks first, then the type.
  t.send_keys({"C-F1"});
  ASSERT_TRUE(pane_shows(t, "TABELLA CATEGORIE")) << pane_text(t);
  t.send_keys({"F2"});
  ASSERT_TRUE(pane_shows(t, "Siete sicuri di volere inserire una nuova categoria?"));
  t.send_text("S");
  ASSERT_TRUE(pane_shows(t, "TABELLA TIPI DI MOVIMENTI"));
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_shows(t, "PAGATA PER: ERRORE")) << pane_text(t);
  t.send_keys({"S-F2"});
  ASSERT_TRUE(pane_shows(t, "Movimento di:")) << pane_text(t);
  t.send_text(account);
  ASSERT_TRUE(pane_shows(t, "PAGATA PER: " + shown)) << pane_text(t);
}

TEST(CashBookTty, TypesCategoriesAndTheirPrint) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));

  ASSERT_NO_FATAL_FAILURE(type_with_category(t, "C", "CASSA"));
  ASSERT_TRUE(pane_shows(t, "ENTRATE")) << pane_text(t);

  // Printed to a file.
  t.send_keys({"F6"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE")) << pane_text(t);
  t.send_text("O");
  ASSERT_TRUE(t.wait_until([&] { return !out_file(work.path()).empty(); }, 30s)) << [&] {
    std::string names;
    for (const auto& e : std::filesystem::directory_iterator(work.path()))
      names += e.path().filename().string() + " ";
    return names;
  }();
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_shows(t, "TABELLA TIPI DI MOVIMENTI"));
  t.send_keys({"Escape"});
  t.wait_until([&] { return pane_text(t).find("TABELLA TIPI") == std::string::npos; }, 30s);
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);

  EXPECT_EQ(dbf_rows(work.path() + "/tipi.dbf", "['TRIF', 'DESC', 'SEGNO', 'FLGIMPO']"),
            "1|ONORARI|E|S\n");
  EXPECT_EQ(dbf_rows(work.path() + "/cate.dbf", "['CRIF', 'TRIF', 'FLG_CB']"), "1|1|C\n");
  const std::string printed = work.read(out_file(work.path()));
  EXPECT_NE(printed.find(" TABELLA CATEGORIE"), std::string::npos) << printed;
  EXPECT_NE(printed.find("    1          "), std::string::npos) << printed;
}

// Today as typed in a date field (ddmmyyyy).
std::string today_typed() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%d%m%Y", &tm);
  return buf;
}

TEST(CashBookTty, AMovementEnteredFrozenAndFound) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));

  // A type and one category of it first.
  ASSERT_NO_FATAL_FAILURE(type_with_category(t, "B", "BANCA"));
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "TABELLA CATEGORIE"));
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "TABELLA TIPI"));

  // The movement: the category picked, an amount, then a statement date.
  t.send_keys({"M-p"});
  ASSERT_TRUE(choose_entry(t, "Movimenti E/U")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "MOVIMENTI")) << pane_text(t);
  // With every later screen joined the key labels take two footer lines,
  // both above the browse.
  ASSERT_TRUE(pane_shows(t, "AltF6=Saldi F6=Controllo F8=Irpef")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "F10=Exit F2=Ins")) << pane_text(t);
  t.send_keys({"F2"});
  ASSERT_TRUE(pane_shows(t, "TABELLA CATEGORIE")) << pane_text(t);
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_shows(t, "ENTRATE BANCA")) << pane_text(t);
  t.send_keys({"Right", "Right", "Right", "Enter"});
  t.send_text("120");
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "120.00")) << pane_text(t);
  EXPECT_EQ(t.capture().at(13, 1).attr.fg(), 1) << "blue while open";
  // From the share (column 5) to the statement date: past the four further
  // amounts when they are shown.
  const bool all = dbf_rows(work.path() + "/csetup.dbf", "['DISPALL']") == "S\n" ||
                   dbf_rows(work.path() + "/csetup.dbf", "['DISPALL']") == "s\n";
  for (int i = 0; i < (all ? 8 : 4); ++i) t.send_keys({"Right"});
  t.send_keys({"Enter"});
  t.send_text(today_typed());
  // Without a payment date the 60-day warning comes.
  ASSERT_TRUE(pane_shows(t, "DATA di estratto conto superiore a 60 gg")) << pane_text(t);
  t.send_keys({"Enter"});
  // Frozen: black.
  ASSERT_TRUE(t.wait_until([&] { return t.capture().at(13, 1).attr.fg() == 0; }, 30s))
      << pane_text(t);

  // F4 by document date.
  t.send_keys({"F4"});
  ASSERT_TRUE(pane_shows(t, "ORDINE")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "F10=Exit Esc=Interrompe")) << pane_text(t);
  t.send_text(today_typed());
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "Interrompe"));
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "┌─MOVIMENTI"));

  // The category's movements from its table.
  t.send_keys({"M-t"});
  ASSERT_TRUE(choose_entry(t, "Categorie (primanota)")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "TABELLA CATEGORIE")) << pane_text(t);
  t.send_keys({"C-F1"});
  ASSERT_TRUE(pane_shows(t, "VISUALIZZO MOVIMENTI DELLA CATEGORIA:")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "120.00")) << pane_text(t);
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "┌─MOVIMENTI"));
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "TABELLA CATEGORIE"));
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);

  std::string today = today_typed();
  today = today.substr(4, 4) + "-" + today.substr(2, 2) + "-" + today.substr(0, 2);
  EXPECT_EQ(dbf_rows(work.path() + "/movi.dbf", "['CRIF', 'IMPORTO', 'DATA_EST']"),
            "1|120.0|" + today + "\n");
}

// The daily table from the menu: F2 adds today's row and opens its
// movements, where Alt+F6 shows the balances.
TEST(CashBookTty, DailyTableTodayAndTheBalances) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));

  t.send_keys({"M-p"});
  ASSERT_TRUE(choose_entry(t, "Tabella movimenti giornalieri")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "TABELLA GIORNI")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "F2=Ins F3=Can F4=Cer")) << pane_text(t);
  t.send_keys({"F2"});
  std::string today = today_typed();
  const std::string shown = today.substr(0, 2) + "-" + today.substr(2, 2) + "-" + today.substr(4);
  ASSERT_TRUE(pane_shows(t, "VISUALIZZO MOVIMENTI IN DATA " + shown)) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "┌─MOVIMENTI IN DATA " + shown)) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "Lordo")) << pane_text(t);

  t.send_keys({"M-F6"});
  ASSERT_TRUE(pane_shows(t, "FILTRO PER STAMPE")) << pane_text(t);
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_shows(t, "Saldo in ordine di data")) << pane_text(t);
  t.send_text("M");
  ASSERT_TRUE(pane_shows(t, "T O T A L E  BANCA")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "CALCOLO SALDI BANCA/CASSA")) << pane_text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_gone(t, "CALCOLO SALDI")) << pane_text(t);
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "┌─MOVIMENTI")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, shown + "│  0│  0│")) << pane_text(t);
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "TABELLA GIORNI"));
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);

  today = today.substr(4, 4) + "-" + today.substr(2, 2) + "-" + today.substr(0, 2);
  EXPECT_EQ(dbf_rows(work.path() + "/costi.dbf", "['RIF', 'DATA', 'DATA_INS']"),
            "1|" + today + "|" + today + "\n");
}

}  // namespace
}  // namespace planzoti_test

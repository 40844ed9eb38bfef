// The movement types and categories in a real terminal, as a new user finds
// them: a type typed in, its categories, a new category picked by type, its
// account, and the categories printed to a file.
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

std::string text(TmuxSession& t) {
  return platform::console::screen_text(t.capture());
}

bool shows(TmuxSession& t, const std::string& s) {
  return t.wait_until([&] { return text(t).find(s) != std::string::npos; }, 30s);
}

// Opens a pull-down ("M-t" Tabelle) and moves down until the message line
// names the entry.
void choose(TmuxSession& t, const std::string& message, const std::string& pull_down = "M-t") {
  t.send_keys({pull_down});
  auto last_line = [&] {
    const std::string s = text(t);
    return s.substr(s.rfind('\n', s.size() - 2) + 1);
  };
  for (int i = 0; i < 30 && last_line().find(message) == std::string::npos; ++i) {
    t.send_keys({"Down"});
    t.wait_until([] { return false; }, 100ms);
  }
  ASSERT_NE(last_line().find(message), std::string::npos) << text(t);
  t.send_keys({"Enter"});
}

std::string dbfread(const std::string& file, const std::string& fields) {
  const std::string command = std::string(PLANZOTI_PYTHON3) +
                              " -c \"import dbfread,sys\nfor r in dbfread.DBF(sys.argv[1]):\n"
                              "  print('|'.join(str(r[f]).strip() for f in " +
                              fields + "))\" " + file;
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[512];
  for (std::size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (p) ::pclose(p);
  return out;
}

// The print file the job wrote ("out.prn", with the workstation's name in it
// when it has one).
std::string print_file(const WorkingFolder& work) {
  for (const auto& e : std::filesystem::directory_iterator(work.path())) {
    const std::string name = e.path().filename().string();
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.rfind("OUT", 0) == 0 && upper.size() > 4 && upper.substr(upper.size() - 4) == ".PRN")
      return name;
  }
  return {};
}

// From the menu: the income type "ONORARI" typed in, then from its
// categories a new one with the account given; the categories screen stays
// open.
void type_with_category(TmuxSession& t, const std::string& account, const std::string& shown) {
  choose(t, "Tipi      (primanota)");
  ASSERT_TRUE(shows(t, "TABELLA TIPI DI MOVIMENTI"));
  t.send_keys({"F2"});
  // The new type's row: description, sign and taxable flag typed in place.
  t.send_text("onorari");
  t.send_keys({"Enter"});
  t.send_text("e");
  t.send_keys({"Enter"});
  t.send_text("s");
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows(t, "│E    │S ")) << text(t);

  // Its categories: none yet; a new one asks first, then the type.
  t.send_keys({"C-F1"});
  ASSERT_TRUE(shows(t, "TABELLA CATEGORIE")) << text(t);
  t.send_keys({"F2"});
  ASSERT_TRUE(shows(t, "Siete sicuri di volere inserire una nuova categoria?"));
  t.send_text("S");
  ASSERT_TRUE(shows(t, "TABELLA TIPI DI MOVIMENTI"));
  t.send_keys({"F10"});
  ASSERT_TRUE(shows(t, "PAGATA PER: ERRORE")) << text(t);
  t.send_keys({"S-F2"});
  ASSERT_TRUE(shows(t, "Movimento di:")) << text(t);
  t.send_text(account);
  ASSERT_TRUE(shows(t, "PAGATA PER: " + shown)) << text(t);
}

TEST(CashBookTty, TypesCategoriesAndTheirPrint) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(shows(t, " Exit  paZienti"));

  ASSERT_NO_FATAL_FAILURE(type_with_category(t, "C", "CASSA"));
  ASSERT_TRUE(shows(t, "ENTRATE")) << text(t);

  // Printed to a file.
  t.send_keys({"F6"});
  ASSERT_TRUE(shows(t, "SELEZIONE STAMPANTE")) << text(t);
  t.send_text("O");
  ASSERT_TRUE(t.wait_until([&] { return !print_file(work).empty(); }, 30s)) << [&] {
    std::string names;
    for (const auto& e : std::filesystem::directory_iterator(work.path()))
      names += e.path().filename().string() + " ";
    return names;
  }();
  t.send_keys({"Escape"});
  ASSERT_TRUE(shows(t, "TABELLA TIPI DI MOVIMENTI"));
  t.send_keys({"Escape"});
  t.wait_until([&] { return text(t).find("TABELLA TIPI") == std::string::npos; }, 10s);
  t.wait_until([] { return false; }, 6500ms);
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);

  EXPECT_EQ(dbfread(work.path() + "/tipi.dbf", "['TRIF', 'DESC', 'SEGNO', 'FLGIMPO']"),
            "1|ONORARI|E|S\n");
  EXPECT_EQ(dbfread(work.path() + "/cate.dbf", "['CRIF', 'TRIF', 'FLG_CB']"), "1|1|C\n");
  const std::string printed = work.read(print_file(work));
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
  ASSERT_TRUE(shows(t, " Exit  paZienti"));

  // A type and one category of it first.
  ASSERT_NO_FATAL_FAILURE(type_with_category(t, "B", "BANCA"));
  t.send_keys({"F10"});
  t.wait_until([&] { return text(t).find("TABELLA CATEGORIE") == std::string::npos; }, 10s);
  t.send_keys({"F10"});
  t.wait_until([&] { return text(t).find("TABELLA TIPI") == std::string::npos; }, 10s);

  // The movement: the category picked, an amount, then a statement date.
  choose(t, "Movimenti E/U", "M-p");
  ASSERT_TRUE(shows(t, "MOVIMENTI")) << text(t);
  ASSERT_TRUE(shows(t, "F2=Ins AF2=Categoria")) << text(t);
  t.send_keys({"F2"});
  ASSERT_TRUE(shows(t, "TABELLA CATEGORIE")) << text(t);
  t.send_keys({"F10"});
  ASSERT_TRUE(shows(t, "ENTRATE BANCA")) << text(t);
  t.send_keys({"Right", "Right", "Right", "Enter"});
  t.send_text("120");
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows(t, "120.00")) << text(t);
  EXPECT_EQ(t.capture().at(13, 1).attr.fg(), 1) << "blue while open";
  // From the share (column 5) to the statement date: past the four further
  // amounts when they are shown.
  const bool all = dbfread(work.path() + "/csetup.dbf", "['DISPALL']") == "S\n" ||
                   dbfread(work.path() + "/csetup.dbf", "['DISPALL']") == "s\n";
  for (int i = 0; i < (all ? 8 : 4); ++i) t.send_keys({"Right"});
  t.send_keys({"Enter"});
  t.send_text(today_typed());
  // Without a payment date the 60-day warning comes.
  ASSERT_TRUE(shows(t, "DATA di estratto conto superiore a 60 gg")) << text(t);
  t.send_keys({"Enter"});
  // Frozen: black.
  ASSERT_TRUE(t.wait_until([&] { return t.capture().at(13, 1).attr.fg() == 0; }, 10s)) << text(t);

  // F4 by document date.
  t.send_keys({"F4"});
  ASSERT_TRUE(shows(t, "ORDINE")) << text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows(t, "F10=Exit Esc=Interrompe")) << text(t);
  t.send_text(today_typed());
  t.send_keys({"F10"});
  ASSERT_TRUE(t.wait_until([&] { return text(t).find("Interrompe") == std::string::npos; }, 10s));
  t.send_keys({"F10"});
  t.wait_until([&] { return text(t).find("┌─MOVIMENTI") == std::string::npos; }, 10s);

  // The category's movements from its table.
  choose(t, "Categorie (primanota)");
  ASSERT_TRUE(shows(t, "TABELLA CATEGORIE")) << text(t);
  t.send_keys({"C-F1"});
  ASSERT_TRUE(shows(t, "VISUALIZZO MOVIMENTI DELLA CATEGORIA:")) << text(t);
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows(t, "120.00")) << text(t);
  t.send_keys({"F10"});
  t.wait_until([&] { return text(t).find("┌─MOVIMENTI") == std::string::npos; }, 10s);
  t.send_keys({"F10"});
  t.wait_until([&] { return text(t).find("TABELLA CATEGORIE") == std::string::npos; }, 10s);
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);

  std::string today = today_typed();
  today = today.substr(4, 4) + "-" + today.substr(2, 2) + "-" + today.substr(0, 2);
  EXPECT_EQ(dbfread(work.path() + "/movi.dbf", "['CRIF', 'IMPORTO', 'DATA_EST']"),
            "1|120.0|" + today + "\n");
}

}  // namespace
}  // namespace planzoti_test

// The movement types and categories in a real terminal, as a new user finds
// them: a type typed in, its categories, a new category picked by type, its
// account, and the categories printed to a file.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/console/screen_text.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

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

TEST(CashBookTty, TypesCategoriesAndTheirPrint) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  ASSERT_TRUE(pane_shows(t, " Exit  paZienti"));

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
  t.send_text("C");
  ASSERT_TRUE(pane_shows(t, "PAGATA PER: CASSA")) << pane_text(t);
  ASSERT_TRUE(pane_shows(t, "ENTRATE")) << pane_text(t);

  // Printed to a file.
  t.send_keys({"F6"});
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE")) << pane_text(t);
  t.send_text("O");
  ASSERT_TRUE(t.wait_until([&] { return !print_file(work).empty(); }, 30s)) << [&] {
    std::string names;
    for (const auto& e : std::filesystem::directory_iterator(work.path()))
      names += e.path().filename().string() + " ";
    return names;
  }();
  t.send_keys({"Escape"});
  ASSERT_TRUE(pane_shows(t, "TABELLA TIPI DI MOVIMENTI"));
  t.send_keys({"Escape"});
  t.wait_until([&] { return pane_text(t).find("TABELLA TIPI") == std::string::npos; }, 10s);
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

}  // namespace
}  // namespace planzoti_test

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
  for (char c : keys) {
    t.send_text(std::string(1, c));
    t.wait_until([] { return false; }, 150ms);
  }
}

// The rows of a table as dbfread reads them, fields joined by "|".
std::string table_rows(const std::string& file, const std::string& fields) {
  const std::string cmd = std::string(PLANZOTI_PYTHON3) +
                          " -c \"import dbfread; [print('|'.join(str(r[f]).strip() for f in " +
                          fields + ")) for r in dbfread.DBF('" + file + "', encoding='cp437')]\"";
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  return out;
}

std::string file_named(const std::string& folder, const std::string& lower_name) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string have = e.path().filename().string();
    for (char& c : have) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (have == lower_name) return e.path().string();
  }
  return {};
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
      t.wait_until([&] { return pane_text(t).find("Confermi") == std::string::npos; }, 10s));
  // Each cell ends with Enter and the edit moves on to the next.
  type(t, "A01");
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "A01")) << pane_text(t);
  t.wait_until([] { return false; }, 300ms);
  type(t, "VISITA");
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "VISITA")) << pane_text(t);
  type(t, "80");
  t.send_keys({"Enter"});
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
      t.wait_until([&] { return pane_text(t).find("Confermi") == std::string::npos; }, 10s));
  type(t, "CRAL");
  t.send_keys({"Enter"});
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
      10s))
      << pane_text(t);
  EXPECT_EQ(table_rows(file_named(work.path(), "ctac.dbf"), "['COD_CTAR','ARIF','PREZZO']"),
            "A01|1|80.0\n");
  t.send_keys({"F10"});
  ASSERT_TRUE(
      t.wait_until([&] { return pane_text(t).find("CONVENZIONATO") == std::string::npos; }, 10s));

  t.send_keys({"F8"});
  ASSERT_TRUE(pane_shows(t, "Stampo"));
  t.send_text("S");
  ASSERT_TRUE(pane_shows(t, "SELEZIONE STAMPANTE"));
  t.send_text("O");
  ASSERT_TRUE(t.wait_until([&] { return !out_file(work.path()).empty(); }, 10s));
  ASSERT_TRUE(
      t.wait_until([&] { return pane_text(t).find("STAMPA TABELLA") == std::string::npos; }, 10s));
  const std::string printed =
      work.read(std::filesystem::path(out_file(work.path())).filename().string());
  EXPECT_NE(printed.find("TABELLA TARIFFARIO"), std::string::npos);
  EXPECT_NE(printed.find("A01"), std::string::npos);
  EXPECT_NE(printed.find("VISITA"), std::string::npos);
  EXPECT_NE(printed.find("80,00"), std::string::npos);

  t.send_keys({"F10"});
  ASSERT_TRUE(
      t.wait_until([&] { return pane_text(t).find("TARIFFARIO") == std::string::npos; }, 10s));
  EXPECT_EQ(table_rows(file_named(work.path(), "ctar.dbf"), "['COD','DESCR','PREZZO']"),
            "A01|VISITA|80.0\n");
  // A key right after an action may still be watched by the menu.
  t.wait_until([] { return false; }, 6500ms);
  std::optional<int> code;
  for (int i = 0; i < 30 && !code; ++i) {
    t.send_keys({"M-x"});
    code = t.wait_exit(1s);
  }
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace planzoti_test

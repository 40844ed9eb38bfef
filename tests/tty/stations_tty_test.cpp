// Several copies of the program on one working folder, each in a terminal
// of its own: every terminal is a workstation with its own identity from
// the register, and one identity started twice is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/screen_text.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

constexpr const char* kBar = " Exit  paZienti  Primanota  Tabelle  Utilità  Backup  Help";

bool exists_any_case(const std::string& folder, const std::string& name) {
  std::string want = name;
  for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string have = e.path().filename().string();
    for (char& c : have) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (have == want) return true;
  }
  return false;
}

// The register's rows as dbfread reads them: "ID|STAT|HOSTNAME".
std::vector<std::string> register_rows(const std::string& folder) {
  const std::string cmd = std::string(PLANZOTI_PYTHON3) +
                          " -c \"import dbfread; [print(r['ID'] + '|' + r['STAT'] + '|' + "
                          "r['HOSTNAME']) for r in dbfread.DBF('" +
                          folder + "/inoutlog.dbf', encoding='cp437')]\"";
  std::vector<std::string> rows;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return rows;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string line = buf;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    rows.push_back(line);
  }
  ::pclose(p);
  return rows;
}

// Neither an identity nor a computer name from the test's environment.
std::string plain_program() {
  return std::string("env -u STAT_ID -u COMPUTERNAME ") + PLANZOTI_EXE;
}

TEST(Workstations, TwoThenThreeCopiesEachInItsTerminalRunSideBySide) {
  WorkingFolder work;
  // The first start builds the index files, which needs the tables alone.
  std::vector<std::unique_ptr<TmuxSession>> copies;
  copies.push_back(std::make_unique<TmuxSession>(plain_program(), 25, 80, work.path()));
  ASSERT_TRUE(pane_shows(*copies.back(), kBar));
  // Then two more start at the same moment, while the first runs.
  for (int i = 0; i < 2; ++i)
    copies.push_back(std::make_unique<TmuxSession>(plain_program(), 25, 80, work.path()));
  for (auto& t : copies)
    EXPECT_TRUE(pane_shows(*t, kBar)) << platform::console::screen_text(t->capture());

  // Each terminal got a row of its own, and its own work tables.
  const std::vector<std::string> rows = register_rows(work.path());
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::string> terminals;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string id = "R00" + std::to_string(i + 1);
    EXPECT_EQ(rows[i].rfind(id + "|N|", 0), 0u) << rows[i];
    EXPECT_NE(rows[i].find(":PTS/"), std::string::npos) << rows[i];
    terminals.push_back(rows[i].substr(rows[i].rfind('|') + 1));
    EXPECT_TRUE(exists_any_case(work.path(), "_" + id + "D.dbf")) << id;
    EXPECT_TRUE(exists_any_case(work.path(), "_" + id + "S.dbf")) << id;
  }
  EXPECT_NE(terminals[0], terminals[1]);
  EXPECT_NE(terminals[1], terminals[2]);
  EXPECT_FALSE(exists_any_case(work.path(), "_LD.dbf"));

  for (auto& t : copies) {
    t->send_keys({"M-x"});
    EXPECT_EQ(t->wait_exit(), 0);
  }
  for (const char* id : {"R001", "R002", "R003"})
    EXPECT_FALSE(exists_any_case(work.path(), std::string("_") + id + "D.dbf")) << id;
  // The rows stay for the next start of each terminal.
  EXPECT_EQ(register_rows(work.path()).size(), 3u);
}

TEST(Workstations, OneIdentityStartedTwiceIsRefusedNamingItsWorkTable) {
  const struct {
    const char* environment;
    const char* table;
  } cases[] = {
      {"STAT_ID=r7", "_R7D"},
      {"COMPUTERNAME=studio1", "_R001D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    WorkingFolder work;
    const std::string program =
        std::string("env -u STAT_ID -u COMPUTERNAME ") + c.environment + " " + PLANZOTI_EXE;
    TmuxSession first(program, 25, 80, work.path());
    ASSERT_TRUE(pane_shows(first, kBar));
    TmuxSession second(program, 25, 80, work.path());
    // That the refusal comes without the wait of a refused open is held by
    // the start's own test on a clock of its own: a wall clock here counts
    // the start-up of the whole program on a busy machine as well.
    EXPECT_TRUE(pane_shows(second, std::string("ACCESSO NEGATO AL FILE:") + c.table));
    second.send_keys({"Enter"});
    EXPECT_TRUE(pane_shows(second, std::string("Apertura del file non riuscita:") + c.table));
    second.send_keys({"Enter"});
    EXPECT_EQ(second.wait_exit(), 1);
    EXPECT_NE(work.read("error").find(std::string("ACCESSO NEGATO AL FILE:") + c.table),
              std::string::npos);

    // The first copy goes on with its work tables, and ends in order.
    EXPECT_TRUE(exists_any_case(work.path(), std::string(c.table) + ".dbf"));
    first.send_keys({"M-u"});
    EXPECT_TRUE(pane_shows(first, "Compattamento"));
    first.send_keys({"Escape", "M-x"});
    EXPECT_EQ(first.wait_exit(), 0);
    EXPECT_FALSE(exists_any_case(work.path(), std::string(c.table) + ".dbf"));
  }
}

// The shared folder as the README sets it up: the installation of one user,
// the folder given to the practice's group with 2770, and two users of
// that group (each with a primary group of his own) working side by side.
TEST(Workstations, TwoUsersOfThePracticesGroupBothStartOnItsFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "other user ids need root";
  WorkingFolder work;
  constexpr int kGroup = 4400, kAnna = 4401, kMarco = 4402;
  int status = -1;
  run_command("chown -R " + std::to_string(kAnna) + ":" + std::to_string(kGroup) + " " +
                  work.path() + " && chmod 2770 " + work.path(),
              &status);
  ASSERT_EQ(status, 0);
  const ProgramForOtherUsers program;
  auto member = [&](int uid, const std::string& identity) {
    return as_user(uid, kGroup, "env -u COMPUTERNAME STAT_ID=" + identity + " " + program.path());
  };
  TmuxSession anna(member(kAnna, "ANNA"), 25, 80, work.path());
  ASSERT_TRUE(pane_shows(anna, kBar));
  TmuxSession marco(member(kMarco, "MARCO"), 25, 80, work.path());
  ASSERT_TRUE(pane_shows(marco, kBar));
  for (TmuxSession* t : {&anna, &marco}) {
    t->send_keys({"M-x"});
    EXPECT_EQ(t->wait_exit(), 0);
  }
  struct stat st {};
  ASSERT_EQ(::lstat((work.path() + "/secrets.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_gid, static_cast<gid_t>(kGroup));
  // Marco starts again after Anna's secrets file stands.
  TmuxSession again(member(kMarco, "MARCO"), 25, 80, work.path());
  ASSERT_TRUE(pane_shows(again, kBar));
  again.send_keys({"M-x"});
  EXPECT_EQ(again.wait_exit(), 0);
}

// The longest identity names the work tables; a longer one is refused like
// any unsafe value, and the register gives the identity instead.
TEST(Workstations, ALongIdentityIsUsedUpToItsLimitAndALongerOneFallsBack) {
  const struct {
    std::string stat_id;
    const char* table;
  } cases[] = {{"AMBULATORIO1", "_AMBULATORIO1D.dbf"}, {std::string(300, 'A'), "_R001D.dbf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stat_id.size());
    WorkingFolder work;
    TmuxSession t("env -u COMPUTERNAME STAT_ID=" + c.stat_id + " " + PLANZOTI_EXE, 25, 80,
                  work.path());
    ASSERT_TRUE(pane_shows(t, kBar)) << pane_text(t);
    EXPECT_TRUE(exists_any_case(work.path(), c.table));
    t.send_keys({"M-x"});
    EXPECT_EQ(t.wait_exit(), 0);
  }
}

}  // namespace
}  // namespace planzoti_test

// Workstations sharing the index files of one folder: two first starts at
// once both build what is missing and reach the menu; after rounds of
// writers killed in the middle of their work, a new copy starts while
// another runs and a third workstation holds a record lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "datamodel/tabledefs.h"
#include "platform/console/screen_text.h"
#include "platform/dbf/workspace.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;
namespace pd = platform::dbf;

constexpr const char* kBar = " Exit  paZienti  Primanota  Tabelle  Utilità  Backup  Help";

std::string plain_program() {
  return std::string("env -u STAT_ID -u COMPUTERNAME ") + PLANZOTI_EXE;
}

int index_files(const std::string& folder) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    n += ext == ".ntx";
  }
  return n;
}

void end_copy(TmuxSession& t) {
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0) << platform::console::screen_text(t.capture());
}

TEST(SharedIndexes, TwoFirstStartsAtOnceOnAFolderWithoutIndexesBothReachTheMenu) {
  WorkingFolder work;
  ASSERT_EQ(index_files(work.path()), 0);
  TmuxSession a(plain_program(), 25, 80, work.path());
  TmuxSession b(plain_program(), 25, 80, work.path());
  EXPECT_TRUE(pane_shows(a, kBar)) << platform::console::screen_text(a.capture());
  EXPECT_TRUE(pane_shows(b, kBar)) << platform::console::screen_text(b.capture());
  EXPECT_GT(index_files(work.path()), 0);
  end_copy(a);
  end_copy(b);
}

// A shared data table of several indexes, as the program opens it.
::DataTableDef churned_table() {
  for (const auto& def : table_definitions("R009"))
    if (def.indexes.size() >= 2 && def.folder == TableFolder::kData && def.work_table == 0 &&
        !def.cash_book && def.mode == OpenMode::kShared)
      return def;
  return {};
}

// A writer of its own process: appends and random changes of every text
// and number field, through every index, until killed.
[[noreturn]] void churn(const std::string& folder, const ::DataTableDef& def, int who) {
  pd::Workspace ws;
  if (!ws.use(folder + "/" + def.file, def.alias).ok()) std::_Exit(2);
  pd::WorkArea& a = ws.current();
  for (const auto& ix : def.indexes)
    if (!a.add_order(folder + "/" + ix.bag, ix.key).ok()) std::_Exit(3);
  std::ofstream(folder + "/ready" + std::to_string(who)) << "x";
  std::mt19937 rng(static_cast<unsigned>(::getpid()));
  for (;;) {
    if (rng() % 4 == 0) {
      if (!a.append_blank().ok()) std::_Exit(4);
    } else {
      const auto n = a.reccount().value();
      if (n == 0 || !a.go_to(1 + rng() % n).ok() || !a.lock_record(0).ok()) continue;
    }
    const auto& fields = a.structure();
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const int i = static_cast<int>(f);
      if (fields[f].type == 'C')
        (void)a.put(i, std::string(1, static_cast<char>('A' + rng() % 26)));
      else if (fields[f].type == 'N')
        (void)a.put(i, platform::core::Number{static_cast<double>(rng() % 10), fields[f].length,
                                              fields[f].decimals});
    }
    (void)a.unlock_all();
  }
}

TEST(SharedIndexes, AfterWritersKilledMidWorkANewCopyStartsWhileOthersRunAndHoldALock) {
  WorkingFolder work;
  const ::DataTableDef def = churned_table();
  ASSERT_FALSE(def.file.empty());
  TmuxSession first(plain_program(), 25, 80, work.path());
  ASSERT_TRUE(pane_shows(first, kBar)) << platform::console::screen_text(first.capture());
  std::mt19937 rng(static_cast<unsigned>(::getpid()));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<pid_t> writers;
    for (int who = 0; who < 3; ++who) {
      std::filesystem::remove(work.path() + "/ready" + std::to_string(who));
      const pid_t pid = ::fork();
      if (pid == 0) churn(work.path(), def, who);
      writers.push_back(pid);
    }
    for (int who = 0; who < 3; ++who) {
      const std::string ready = work.path() + "/ready" + std::to_string(who);
      ASSERT_TRUE(first.wait_until([&] { return std::filesystem::exists(ready); }, 30s))
          << "writer " << who << " never got ready";
    }
    // The writers are killed at a moment of their work chosen at random: the
    // pause is the point, not a wait for something.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng() % 300));
    for (pid_t p : writers) ::kill(p, SIGKILL);
    for (pid_t p : writers) ::waitpid(p, nullptr, 0);

    // A workstation holding a record of that table while the new copy starts.
    pd::Workspace holder;
    ASSERT_TRUE(holder.use(work.path() + "/" + def.file, def.alias).ok());
    ASSERT_TRUE(holder.current().lock_record(1).ok());
    TmuxSession next(plain_program(), 25, 80, work.path());
    EXPECT_TRUE(pane_shows(next, kBar)) << platform::console::screen_text(next.capture());
    end_copy(next);
    ASSERT_TRUE(holder.close_all().ok());
  }
  end_copy(first);
}

}  // namespace
}  // namespace planzoti_test

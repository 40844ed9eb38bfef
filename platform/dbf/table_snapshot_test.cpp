#include "platform/dbf/table_snapshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/dbf/lock_map.h"
#include "platform/dbf/test_util.h"
#include "platform/dbf/workspace.h"
#include "platform/os/test_folder.h"

namespace platform::dbf {
namespace {

using core::Memo;
using core::Number;
namespace fs = std::filesystem;

constexpr int kNameWidth = 250;
// Records of 519 bytes: some cross a page boundary.
const Structure kTable = {{"NOME", 'C', kNameWidth, 0},
                          {"ALTRO", 'C', kNameWidth, 0},
                          {"GEN", 'N', 8, 0},
                          {"NOTE", 'M', 10, 0}};

// The text every field of record `recno` holds at generation `gen`: a
// record read half-way through its write mixes two of them.
std::string letters(int gen) {
  return std::string(kNameWidth, static_cast<char>('A' + gen % 26));
}
std::string note(std::uint32_t recno, int gen) {
  return "R" + std::to_string(recno) + "G" + std::to_string(gen) + std::string(700, 'n');
}

Status write_record(WorkArea& a, std::uint32_t recno, int gen) {
  Status s = a.put("NOME", letters(gen));
  if (s.ok()) s = a.put("ALTRO", letters(gen));
  if (s.ok()) s = a.put("GEN", Number{static_cast<double>(gen), 8, 0});
  if (s.ok()) s = a.put("NOTE", Memo{note(recno, gen)});
  return s.ok() ? a.commit() : s;
}

// Another workstation in a process of its own, doing `work` until killed.
class OtherWorkstation {
 public:
  explicit OtherWorkstation(const std::function<void()>& work) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      work_ready_ = ready[1];
      current_ = this;
      work();
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    // Bounded by the child: it says it is ready or ends.
    ok_ = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~OtherWorkstation() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return ok_; }
  // Called in the child once what it holds is held.
  static void ready() {
    const char c = 'r';
    (void)::write(current_->work_ready_, &c, 1);
  }

 private:
  static inline OtherWorkstation* current_ = nullptr;
  pid_t pid_ = -1;
  int work_ready_ = -1;
  bool ok_ = false;
};

class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_OK(ws.create_table(path("t.dbf"), kTable));
    ASSERT_OK(ws.use(path("t.dbf"), "T"));
    for (std::uint32_t r = 1; r <= 40; ++r) {
      ASSERT_OK(ws.current().append_blank());
      ASSERT_OK(write_record(ws.current(), r, 0));
      ASSERT_OK(ws.current().unlock_all());
    }
    ASSERT_OK(ws.close_all());
  }
  std::string path(const std::string& name) const { return (folder / name).string(); }
  Result<TableSnapshot> take(std::chrono::milliseconds wait = std::chrono::milliseconds(10'000)) {
    const int t = ::open(path("t.dbf").c_str(), O_RDONLY | O_CLOEXEC);
    const int m = ::open(path("t.dbt").c_str(), O_RDONLY | O_CLOEXEC);
    auto snap = snapshot_table(t, m, "t.dbf", {wait});
    ::close(t), ::close(m);
    return snap;
  }

  os::testing::TestFolder folder;
  Workspace ws;
};

// What a copy must be: a table the engine opens, each record whole (one
// generation in every field) and its note the one that record wrote.
void expect_whole(const TableSnapshot& snap, const fs::path& where) {
  std::ofstream(where / "copy.dbf", std::ios::binary) << snap.table;
  std::ofstream(where / "copy.dbt", std::ios::binary) << snap.memo;
  Workspace reader;
  ASSERT_OK(reader.use((where / "copy.dbf").string(), "C"));
  WorkArea& a = reader.current();
  auto count = a.reccount();
  ASSERT_TRUE(count.ok());
  EXPECT_GE(count.value(), 40u);
  for (std::uint32_t r = 1; r <= count.value(); ++r) {
    ASSERT_OK(a.go_to(r));
    auto gen = a.get("GEN");
    auto name = a.get("NOME");
    auto other = a.get("ALTRO");
    auto text = a.get("NOTE");
    ASSERT_TRUE(gen.ok() && name.ok() && other.ok() && text.ok()) << r;
    if (r > 40 && name.value().as_text().find_first_not_of(' ') == std::string::npos) continue;
    const int g = static_cast<int>(gen.value().as_double());
    EXPECT_EQ(name.value().as_text(), letters(g)) << "record " << r;
    EXPECT_EQ(other.value().as_text(), letters(g)) << "record " << r;
    EXPECT_EQ(text.value().as_text(), note(r, g)) << "record " << r;
  }
  ASSERT_OK(reader.close_all());
}

// Another workstation keeps record 1 locked and rewrites the others (with
// their notes) and appends, without pause, while copies are taken: every
// copy is whole, none waits for the lock.
TEST_F(Snapshot, ACopyTakenWhileAnotherWorkstationWritesIsWholeAndNeverWaitsForItsLocks) {
  const std::string table = path("t.dbf");
  OtherWorkstation other([&] {
    Workspace mine;
    if (!mine.use(table, "T").ok() || !mine.current().lock_record(1).ok()) return;
    OtherWorkstation::ready();
    WorkArea& a = mine.current();
    for (int gen = 1;; ++gen) {
      for (std::uint32_t r = 2; r <= 40; ++r) {
        (void)a.go_to(r);
        if (!a.lock_record(r).ok()) continue;
        (void)write_record(a, r, gen);
        (void)a.unlock_record(r);
      }
      if (gen % 5 == 0 && a.append_blank().ok()) {
        auto n = a.reccount();
        (void)write_record(a, n.ok() ? n.value() : 0, gen);
        (void)a.unlock_record(n.ok() ? n.value() : 0);
      }
    }
  });
  ASSERT_TRUE(other.ok());
  int gens_seen = 0;
  std::string last;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    auto snap = take();
    ASSERT_TRUE(snap.ok()) << snap.status().text();
    expect_whole(snap.value(), folder.path());
    gens_seen += snap.value().table != last;
    last = snap.value().table;
  }
  // The other workstation did write meanwhile.
  EXPECT_GT(gens_seen, 1);
}

// What another workstation holds: record and file locks never stop a copy;
// an exclusive open (pack, zap) or an append that goes on past the wait
// does, and is said.
TEST_F(Snapshot, OnlyAnExclusiveOpenOrAnEndlessAppendStopsACopy) {
  const std::string table = path("t.dbf");
  const struct {
    const char* what;
    std::function<bool(Workspace&, int)> hold;
    bool copied;
  } cases[] = {
      {"a record lock", [](Workspace& w, int) { return w.current().lock_record(3).ok(); }, true},
      {"the file lock", [](Workspace& w, int) { return w.current().lock_file().ok(); }, true},
      {"an exclusive open", nullptr, false},
      {"the append byte",
       [](Workspace&, int fd) {
         struct flock fl {};
         fl.l_type = F_WRLCK, fl.l_whence = SEEK_SET;
         fl.l_start = static_cast<off_t>(lock_map::kAppendByte), fl.l_len = 1;
         return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OtherWorkstation other([&] {
      Workspace mine;
      if (!mine.use(table, "T", {.exclusive = c.hold == nullptr}).ok()) return;
      const int fd = ::open(table.c_str(), O_RDWR | O_CLOEXEC);
      if (c.hold && !c.hold(mine, fd)) return;
      OtherWorkstation::ready();
      for (;;) ::pause();
    });
    ASSERT_TRUE(other.ok());
    auto snap = take(std::chrono::milliseconds(300));
    if (c.copied) {
      ASSERT_TRUE(snap.ok()) << snap.status().text();
      expect_whole(snap.value(), folder.path());
    } else {
      EXPECT_EQ(snap.status().code(), Code::lock_busy) << snap.status().text();
    }
  }
}

// Files that are no sound table are answered so, never copied as one.
TEST_F(Snapshot, AFileThatIsNoTableOrHoldsFewerRecordsThanItCountsIsSaidToBeSo) {
  const std::string whole = [&] {
    std::ifstream in(path("t.dbf"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"text", "live patients"},
      {"cut inside the last record", whole.substr(0, whole.size() - 20)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.write("t.dbf", c.bytes);
    EXPECT_EQ(take().status().code(), Code::corruption);
  }
}

}  // namespace
}  // namespace platform::dbf

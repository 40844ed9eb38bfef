// Locks between work areas and between processes. Process tests start this
// test binary again as a child (filter ChildProcess.Run, role in the
// environment) that works on the same folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/dbf/guarded_copy.h"
#include "platform/dbf/lock_map.h"
#include "platform/dbf/ntx_format.h"
#include "platform/dbf/test_util.h"
#include "platform/dbf/workspace.h"
#include "platform/os/mem_file_system.h"

extern char** environ;

namespace platform::dbf {
namespace {

using core::Number;
using core::Value;
using namespace std::chrono_literals;

const Structure kItems = {{"WHO", 'N', 3, 0}, {"SEQ", 'N', 6, 0}, {"COD", 'C', 8, 0}};
const char* kKey1 = "str(items->who,3)+str(items->seq,6)";
const char* kKey2 = "items->cod";

bool exists(const std::string& p) {
  return std::filesystem::exists(p);
}
void touch(const std::string& p) {
  std::ofstream(p) << "x";
}

// --- Child side ---------------------------------------------------------

void open_items(Workspace& ws, const std::string& dir, bool exclusive = false) {
  ASSERT_OK(ws.use(dir + "/items.dbf", "ITEMS", {.exclusive = exclusive}));
  ASSERT_OK(ws.current().add_order(dir + "/items1", kKey1));
  ASSERT_OK(ws.current().add_order(dir + "/items2", kKey2));
}

// A file system that kills its process right after the first write of a
// record (past the header) to a table: a workstation that dies between a
// record and its keys.
class DieAfterRecordWrite : public stand_in::PassOnFileSystem {
 public:
  DieAfterRecordWrite() : PassOnFileSystem(os::real_file_system()) {}

 private:
  std::unique_ptr<os::RandomAccessFile> wrap(const std::string& path,
                                             std::unique_ptr<os::RandomAccessFile> f) override {
    if (!path.ends_with(".dbf")) return f;
    return std::make_unique<File>(std::move(f));
  }
  struct File : stand_in::PassOnFile {
    using PassOnFile::PassOnFile;
    os::IoStatus write_at(std::uint64_t o, const void* d, std::size_t n) override {
      auto w = inner_->write_at(o, d, n);
      if (o >= 32 + 3 * 32 + 1) ::raise(SIGKILL);
      return w;
    }
  };
};

void wait_release(const std::string& dir, const char* name = "release") {
  for (int i = 0; i < 1000 && !exists(dir + "/" + name); ++i) std::this_thread::sleep_for(10ms);
}

const Structure kNotes = {{"ID", 'N', 3, 0}, {"NOTE", 'M', 10, 0}};
const char* kNotesKey = "str(notes->id,3)";
const char* kOriginalNote = "ORIGINAL NOTE: allergic to penicillin, check before any treatment";

void open_notes(Workspace& ws, const std::string& dir) {
  ASSERT_OK(ws.use(dir + "/notes.dbf", "NOTES"));
  ASSERT_OK(ws.current().add_order(dir + "/notes1", kNotesKey));
}

bool says_not_saved(const Status& s) {
  return s.message().find("not saved") != std::string::npos;
}

// Every order walks each record once in key order, and a seek of each
// record's code lands on a record holding it.
void check_orders(Workspace& ws) {
  WorkArea& a = ws.current();
  const auto count = a.reccount().value();
  for (int order = 1; order <= 2; ++order) {
    ASSERT_OK(a.set_order(order));
    std::vector<std::pair<std::string, std::uint32_t>> seen;
    ASSERT_OK(a.go_top());
    const KeyExpr key = KeyExpr::compile(a.order_key(), a.structure()).take();
    while (!a.eof()) {
      std::string rec;
      ASSERT_OK(a.table()->read_record(a.recno(), rec));
      seen.emplace_back(key.key(*a.table(), rec), a.recno());
      ASSERT_OK(a.skip());
    }
    ASSERT_EQ(seen.size(), count) << "order " << order;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "order " << order;
    std::vector<bool> once(count + 1, false);
    for (auto& [k, r] : seen) {
      EXPECT_FALSE(once[r]) << "record " << r << " twice in order " << order;
      once[r] = true;
    }
  }
  ASSERT_OK(a.set_order(2));
  for (std::uint32_t r = 1; r <= count; ++r) {
    ASSERT_OK(a.go_to(r));
    const std::string cod = a.get("COD").value().as_text();
    ASSERT_OK(a.seek(cod));
    EXPECT_TRUE(a.found()) << cod;
    EXPECT_EQ(a.get("COD").value().as_text(), cod);
  }
}

// Files whose first wait for a lock at `offset` in a file named `suffix`
// runs `hook` first (another workstation acting just then).
class BeforeWait final : public stand_in::PassOnFileSystem {
 public:
  BeforeWait(std::string suffix, std::uint64_t offset)
      : PassOnFileSystem(os::real_file_system()), suffix_(std::move(suffix)), offset_(offset) {}
  std::function<void()> hook;

 private:
  std::unique_ptr<os::RandomAccessFile> wrap(const std::string& path,
                                             std::unique_ptr<os::RandomAccessFile> f) override {
    return std::make_unique<File>(std::move(f), path.ends_with(suffix_) ? this : nullptr);
  }
  class File final : public stand_in::PassOnFile {
   public:
    File(std::unique_ptr<os::RandomAccessFile> inner, BeforeWait* fs)
        : PassOnFile(std::move(inner)), fs_(fs) {}
    os::IoResult<os::FileState> state() override { return inner_->state(); }
    os::IoStatus wait_lock(std::uint64_t o, std::uint64_t l, os::LockKind k) override {
      if (fs_ != nullptr && o == fs_->offset_ && fs_->hook) std::exchange(fs_->hook, nullptr)();
      return inner_->wait_lock(o, l, k);
    }

   private:
    BeforeWait* fs_;
  };
  std::string suffix_;
  std::uint64_t offset_;
};

// A commits; just before A waits for its lock, B commits in a thread of its
// own, and A waits until B gets as far as waiting for `b_waits_for`. Both
// must end, saved.
void commit_crossing(WorkArea& a, BeforeWait& a_files, WorkArea& b, BeforeWait& b_files,
                     const char* b_waits_for) {
  std::atomic<bool> b_waits{false};
  b_files.hook = [&] { b_waits = true; };
  Status b_said(Code::not_found, "", "B never committed");
  std::thread b_thread;
  a_files.hook = [&] {
    b_thread = std::thread([&] { b_said = b.commit(); });
    for (int i = 0; i < 3000 && !b_waits; ++i) std::this_thread::sleep_for(10ms);
  };
  const Status a_said = a.commit();
  if (b_thread.joinable()) b_thread.join();
  EXPECT_OK(a_said);
  EXPECT_OK(b_said);
  EXPECT_TRUE(b_waits) << "B never waited for " << b_waits_for;
  ASSERT_OK(a.unlock_all());
  ASSERT_OK(b.unlock_all());
}

// Two note commits in areas without orders while the table's first index
// is built: area A last read the table as never indexed, area B after the
// build. B commits just as A is about to wait for the append byte, and
// gets as far as waiting for the memo file's lock.
void crossing_notes(const std::string& dir) {
  BeforeWait a_files(".dbf", lock_map::kAppendByte);
  BeforeWait b_files(".dbt", lock_map::kUpdateByte);
  Workspace wa(a_files), wb(b_files), builder;
  ASSERT_OK(wa.use(dir + "/notes.dbf", "NOTES"));
  WorkArea& a = wa.current();
  ASSERT_OK(a.go_to(1));
  ASSERT_OK(a.lock_record(1));
  ASSERT_OK(a.put("NOTE", core::Memo{"note of A"}));
  ASSERT_OK(builder.use(dir + "/notes.dbf", "NOTES"));
  ASSERT_OK(builder.current().create_index(dir + "/notes1", kNotesKey, false));
  ASSERT_OK(wb.use(dir + "/notes.dbf", "NOTES"));
  WorkArea& b = wb.current();
  ASSERT_OK(b.go_to(2));
  ASSERT_OK(b.lock_record(2));
  ASSERT_OK(b.put("NOTE", core::Memo{"note of B"}));
  commit_crossing(a, a_files, b, b_files, "the memo file");
}

// Two key changes committed in areas whose order lists name the table's
// two indexes in turn: B commits just as A, holding the first index's
// update lock, is about to wait for the second's, and gets as far as
// waiting for an update lock.
void crossing_keys(const std::string& dir) {
  BeforeWait a_files("items2.ntx", lock_map::kUpdateByte);
  BeforeWait b_files("items1.ntx", lock_map::kUpdateByte);
  Workspace wa(a_files), wb(b_files);
  ASSERT_OK(wa.use(dir + "/items.dbf", "ITEMS"));
  ASSERT_OK(wb.use(dir + "/items.dbf", "ITEMS"));
  WorkArea& a = wa.current();
  WorkArea& b = wb.current();
  ASSERT_OK(a.add_order(dir + "/items1", kKey1));
  ASSERT_OK(a.add_order(dir + "/items2", kKey2));
  ASSERT_OK(b.add_order(dir + "/items2", kKey2));
  ASSERT_OK(b.add_order(dir + "/items1", kKey1));
  for (auto [area, recno] : {std::pair{&a, 1u}, std::pair{&b, 2u}}) {
    ASSERT_OK(area->set_order(0));
    ASSERT_OK(area->go_to(recno));
    ASSERT_OK(area->lock_record(recno));
    ASSERT_OK(area->put("WHO", Number{static_cast<double>(recno), 3, 0}));
    ASSERT_OK(area->put("COD", "CROSS" + std::to_string(recno)));
  }
  commit_crossing(a, a_files, b, b_files, "an update lock");
}

TEST(ChildProcess, Run) {
  const char* role_env = std::getenv("DBF_ROLE");
  if (role_env == nullptr) GTEST_SKIP() << "runs only as a child of the process tests";
  const std::string role = role_env;
  const std::string dir = std::getenv("DBF_DIR");
  const int who = std::atoi(std::getenv("DBF_WHO"));
  Workspace ws;
  if (role == "hold_record") {
    open_items(ws, dir);
    ASSERT_OK(ws.current().lock_record(2));
    touch(dir + "/ready");
    wait_release(dir);
  } else if (role == "hold_shared" || role == "hold_exclusive") {
    open_items(ws, dir, role == "hold_exclusive");
    touch(dir + "/ready");
    wait_release(dir);
  } else if (role == "append") {
    open_items(ws, dir);
    WorkArea& a = ws.current();
    for (int i = 1; i <= 200; ++i) {
      ASSERT_OK(a.append_blank());
      ASSERT_OK(a.put("WHO", Number{static_cast<double>(who), 3, 0}));
      ASSERT_OK(a.put("SEQ", Number{static_cast<double>(i), 6, 0}));
      ASSERT_OK(a.put("COD", "C" + std::to_string(who * 1000 + i)));
      ASSERT_OK(a.unlock_all());
    }
  } else if (role == "hold_then_check") {
    // Holds the table (and record `who` locked, when not 0) while the others
    // work, then checks what it reads through the files it held.
    open_items(ws, dir);
    if (who != 0) ASSERT_OK(ws.current().lock_record(static_cast<std::uint32_t>(who)));
    touch(dir + "/held" + std::to_string(who));
    wait_release(dir);
    check_orders(ws);
  } else if (role == "bare_writes") {
    // Another program on the shared folder, no index attached: appends
    // BARE and moves record 1 to KEYNEW, or (who 2) moves record 2 to KEY2.
    ASSERT_OK(ws.use(dir + "/items.dbf", "ITEMS"));
    WorkArea& a = ws.current();
    if (who != 2) {
      ASSERT_OK(a.append_blank());
      ASSERT_OK(a.put("COD", std::string("BARE")));
    }
    const auto recno = static_cast<std::uint32_t>(who == 2 ? 2 : 1);
    ASSERT_OK(a.go_to(recno));
    ASSERT_OK(a.lock_record(recno));
    ASSERT_OK(a.put("COD", std::string(who == 2 ? "KEY2" : "KEYNEW")));
    ASSERT_OK(a.unlock_all());
  } else if (role == "die_mid_update") {
    DieAfterRecordWrite dying;
    Workspace dws(dying);
    open_items(dws, dir);
    WorkArea& a = dws.current();
    const auto recno = static_cast<std::uint32_t>(who != 0 ? who : 2);
    ASSERT_OK(a.go_to(recno));
    ASSERT_OK(a.lock_record(recno));
    ASSERT_OK(a.put("COD", std::string("MOVED")));
    ASSERT_OK(a.commit());  // never returns
  } else if (role == "update") {
    open_items(ws, dir);
    WorkArea& a = ws.current();
    ASSERT_OK(a.go_to(1));
    ASSERT_OK(a.lock_record(1));
    ASSERT_OK(a.put("COD", std::string("ZZZ")));
    ASSERT_OK(a.unlock_all());
  } else if (role == "cut_short") {
    // Holds the table, its indexes and another table, read through their
    // mappings, while the parent cuts a file short (who: 3 and 4 the index).
    open_items(ws, dir);
    WorkArea& a = ws.current();
    ASSERT_OK(a.set_order(2));
    ASSERT_OK(a.seek(std::string("A1")));
    ASSERT_OK(a.set_order(0));
    ASSERT_OK(a.go_top());
    while (!a.eof()) ASSERT_OK(a.skip());
    ws.select(0);
    ASSERT_OK(ws.use(dir + "/other.dbf", "OTHER"));
    touch(dir + "/ready");
    wait_release(dir);
    // Every call answers, right or with the error of a file cut short.
    std::vector<Status> said;
    // A writer reads the same headers through the same mappings (who 4:
    // before any read has met the cut).
    auto append = [&] {
      said.push_back(a.append_blank());
      if (!said.back().ok()) return;
      said.push_back(a.put("COD", std::string("F9999")));
      said.push_back(a.commit());
    };
    if (who == 4) append();
    for (int order : {2, 0, 1}) {
      said.push_back(a.set_order(order));
      Status s = a.go_top();
      for (int steps = 0; s.ok() && !a.eof() && steps < 5000; ++steps) s = a.skip();
      said.push_back(s);
      said.push_back(a.go_to(1500));
    }
    said.push_back(a.set_order(2));
    said.push_back(a.seek(std::string("F1500")));
    if (who != 4) append();
    for (const Status& s : said) {
      std::cout << "after the cut: " << (s.ok() ? "ok" : s.text()) << "\n";
      if (who >= 3) {
        EXPECT_OK(s);
      } else {
        EXPECT_TRUE(s.ok() || s.code() == Code::corruption) << s.text();
      }
    }
    ws.select("ITEMS");
    if (who >= 3) check_orders(ws);
    WorkArea& other = *ws.find("OTHER");
    ASSERT_OK(other.go_to(2));
    EXPECT_EQ(other.get("COD").value().as_text(), "O2      ");
    ASSERT_OK(ws.close_all());
    return;
  } else if (role == "bare_append_rounds") {
    // Another program, no index attached: appends R<n>, commits and tells
    // the parent, who seeks it at once, then waits to be told to go on.
    std::ifstream go(dir + "/go");
    std::ofstream done(dir + "/done");
    ASSERT_OK(ws.use(dir + "/items.dbf", "ITEMS"));
    WorkArea& a = ws.current();
    for (char c = 0; go.get(c);) {
      ASSERT_OK(a.append_blank());
      ASSERT_OK(a.put("COD", "R" + std::to_string(a.recno())));
      ASSERT_OK(a.unlock_all());
      done << a.recno() << std::endl;
    }
  } else if (role == "walk") {
    // A second reader: walks the ordered index until told to stop.
    open_items(ws, dir);
    WorkArea& a = ws.current();
    ASSERT_OK(a.set_order(2));
    touch(dir + "/walking");
    int walks = 0;
    do {
      std::string last;
      Status s = a.go_top();
      for (; s.ok() && !a.eof(); s = a.skip()) {
        const std::string cod = a.get("COD").value().as_text();
        ASSERT_LE(last, cod) << "walk " << walks;
        last = cod;
      }
      ASSERT_OK(s);
      ++walks;
    } while (!exists(dir + "/release"));
    std::cout << walks << " walks\n";
  } else if (role == "hold_for_restore") {
    // Holds the table in two workstations' areas, one with an edit of
    // record 20 pending, while another process restores it by hand (case
    // `who`); then commits the edit (twice), appends in the other area and
    // goes to record 90 there.
    open_items(ws, dir);
    WorkArea& a = ws.current();
    Workspace other;
    open_items(other, dir);
    WorkArea& b = other.current();
    for (WorkArea* w : {&a, &b}) {
      ASSERT_OK(w->set_order(0));
      ASSERT_OK(w->go_to(90));
      ASSERT_EQ(w->get("COD").value().as_text(), "R90     ");
      ASSERT_EQ(w->table()->has_view(), std::getenv(os::kNoMappingsVariable) == nullptr);
    }
    ASSERT_OK(a.go_to(20));
    ASSERT_OK(a.lock_record(20));
    ASSERT_OK(a.put("COD", std::string("EDITED")));
    touch(dir + "/ready");
    wait_release(dir);
    const Status edit = a.commit();
    const Status again = a.commit();
    const Status append = b.append_blank();
    const Status go_to = b.go_to(90);
    for (const Status* s : {&edit, &again, &append, &go_to})
      std::cout << "after the restore: " << (s->ok() ? "ok" : s->text()) << "\n";
    switch (who) {
      case 0:  // cut to its header
      case 1:  // cut in the middle of record 51
        for (const Status* s : {&edit, &again, &append, &go_to}) {
          EXPECT_EQ(s->code(), Code::corruption);
          EXPECT_NE(s->message().find(s == &go_to ? "record 90 cut short" : "shorter than its 100"),
                    std::string::npos)
              << s->text();
        }
        break;
      case 2:  // an older copy renamed over it
        // The edit is dropped (nothing left for the second commit), and the
        // other area's next move finds the copy's 50 records.
        for (const Status* s : {&edit, &append}) {
          EXPECT_EQ(s->code(), Code::replaced) << s->text();
          EXPECT_NE(s->text().find("items.dbf: "), std::string::npos) << s->text();
        }
        EXPECT_TRUE(says_not_saved(edit)) << edit.text();
        EXPECT_OK(again);
        EXPECT_OK(go_to);
        EXPECT_TRUE(b.eof());
        EXPECT_EQ(b.reccount().value(), 50u);
        break;
      default:  // an older copy written over it in place: the same file
        EXPECT_OK(edit);
        EXPECT_OK(again);
        EXPECT_OK(append);
        EXPECT_OK(go_to);
        EXPECT_TRUE(b.eof());
        break;
    }
    (void)other.close_all();
    (void)ws.close_all();
    return;
  } else if (role == "commit_in_cut") {
    // An edit of record 20 pending while the table is cut short (record 51
    // on): the commit fails, the unlock lets the change go; a lock in the
    // cut tail is let go too. After the restore another workstation edits
    // record 20; here the area moves on and reads that edit.
    open_items(ws, dir);
    WorkArea& a = ws.current();
    Workspace other;
    open_items(other, dir);
    WorkArea& tail = other.current();
    ASSERT_OK(tail.set_order(0));
    ASSERT_OK(tail.go_to(90));
    ASSERT_OK(a.set_order(0));
    ASSERT_OK(a.go_to(20));
    ASSERT_OK(a.lock_record(20));
    ASSERT_OK(a.put("COD", std::string("A-EDIT")));
    touch(dir + "/ready");
    wait_release(dir);
    const Status commit = a.commit();
    EXPECT_EQ(commit.code(), Code::corruption) << commit.text();
    const Status unlock = a.unlock_all();
    EXPECT_EQ(unlock.code(), Code::corruption) << unlock.text();
    EXPECT_TRUE(says_not_saved(unlock)) << unlock.text();
    EXPECT_FALSE(a.is_locked(20));
    const Status reload = tail.lock_record(0);
    EXPECT_EQ(reload.code(), Code::corruption) << reload.text();
    EXPECT_NE(reload.message().find("record 90 cut short"), std::string::npos) << reload.text();
    EXPECT_FALSE(tail.is_locked(90));
    touch(dir + "/unlocked");
    wait_release(dir, "restored");
    EXPECT_OK(a.skip(1));
    EXPECT_EQ(a.recno(), 21u);
    ASSERT_OK(a.go_to(20));
    EXPECT_EQ(a.get("COD").value().as_text(), "B-EDIT  ");
    ASSERT_OK(a.lock_record(20));
    EXPECT_EQ(a.get("COD").value().as_text(), "B-EDIT  ");
    EXPECT_OK(a.unlock_all());
  } else if (role == "commit_after_wait") {
    // An edit of record 20's key, committed while another process holds the
    // index's update byte (and renames a backup over the table meanwhile):
    // the answer goes to the file "said".
    open_items(ws, dir);
    WorkArea& a = ws.current();
    ASSERT_OK(a.set_order(0));
    ASSERT_OK(a.go_to(20));
    ASSERT_OK(a.lock_record(20));
    ASSERT_OK(a.put("COD", std::string("EDITED")));
    touch(dir + "/ready");
    wait_release(dir);
    touch(dir + "/committing");
    const Status commit = a.commit();
    std::ofstream(dir + "/said") << (commit.ok() ? "ok" : code_name(commit.code())) << "\n"
                                 << commit.text() << "\n";
    (void)a.unlock_all();
  } else if (role == "note_edit") {
    // A note changed while the table is cut short (who 0) or an older copy
    // renamed over it (who 1): the save is refused; on the copy the area
    // then works on the table under the name and saves another note there.
    open_notes(ws, dir);
    WorkArea& a = ws.current();
    ASSERT_OK(a.go_to(1));
    ASSERT_OK(a.lock_record(1));
    ASSERT_OK(a.put("NOTE", core::Memo{"CHANGED NOTE"}));
    EXPECT_EQ(a.get("NOTE").value().as_text(), "CHANGED NOTE");
    touch(dir + "/ready");
    wait_release(dir);
    const Status commit = a.commit();
    const Status unlock = a.unlock_all();
    std::cout << "commit: " << commit.text() << "\nunlock: " << unlock.text() << "\n";
    if (who == 0) {
      EXPECT_EQ(commit.code(), Code::corruption) << commit.text();
      EXPECT_EQ(unlock.code(), Code::corruption) << unlock.text();
      EXPECT_TRUE(says_not_saved(unlock)) << unlock.text();
    } else {
      EXPECT_EQ(commit.code(), Code::replaced) << commit.text();
      EXPECT_TRUE(says_not_saved(commit)) << commit.text();
      EXPECT_OK(unlock);
      // The area goes on, on the table now under the name.
      ASSERT_OK(a.go_top());
      int walked = 0;
      for (; !a.eof() && walked < 10; ++walked) ASSERT_OK(a.skip(1));
      EXPECT_EQ(walked, 2);
      ASSERT_OK(a.seek(std::string("  2")));
      ASSERT_TRUE(a.found());
      ASSERT_OK(a.lock_record(0));
      ASSERT_OK(a.put("NOTE", core::Memo{"SECOND"}));
      EXPECT_OK(a.commit());
      EXPECT_OK(a.unlock_all());
    }
  } else if (role == "move_keys") {
    // Key changes of the first 50 records until out of time.
    open_items(ws, dir);
    WorkArea& a = ws.current();
    std::mt19937 rng(static_cast<unsigned>(who * 7919 + ::getpid()));
    touch(dir + "/ready" + std::to_string(who));
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(std::atoi(std::getenv("DBF_MS")));
    while (std::chrono::steady_clock::now() < end) {
      ASSERT_OK(a.go_to(1 + static_cast<std::uint32_t>(rng() % 50)));
      if (!a.lock_record(0).ok()) continue;
      ASSERT_OK(a.put("COD", "K" + std::to_string(rng() % 1000)));
      ASSERT_OK(a.unlock_all());
    }
  } else if (role == "bus_error") {
    // A SIGBUS another process sends, SIGBUS being left to its default
    // (who 0), ignored (1) or handled by the program (2) before the first
    // guarded copy.
    static std::atomic<int> handled{0};
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = who == 0 ? SIG_DFL : who == 1 ? SIG_IGN : +[](int) { ++handled; };
    ::sigaction(SIGBUS, &sa, nullptr);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // A mapping of a file then cut to nothing.
    const std::string path = dir + "/mapped";
    { std::ofstream(path) << std::string(8192, 'x'); }
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    void* map = ::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    char buf[16];
    const char* past = static_cast<const char*>(map) + 4096;
    EXPECT_FALSE(guarded_copy(buf, past, sizeof buf));
    ::kill(::getpid(), SIGBUS);
    touch(dir + "/went_on");
    EXPECT_FALSE(guarded_copy(buf, past, sizeof buf));
    EXPECT_EQ(handled, who == 2 ? 1 : 0);
  } else if (role == "crossing_notes") {
    crossing_notes(dir);
  } else if (role == "crossing_keys") {
    crossing_keys(dir);
  } else if (role == "append_loop" || role == "rewrite_last") {
    // Beside each other on loop.dbf until told to stop, with its order by
    // WHO and SEQ attached or none (who bit 0): appends WHO 9 with SEQ 1,
    // 2, ..., blank or from a table whose COD another program padded with
    // NULs (bit 1), writing how many to "appended"; or rewrites the last
    // record's COD, the last field, ending it in NUL bytes every other time.
    ASSERT_OK(ws.use(dir + "/loop.dbf", "ITEMS"));
    if ((who & 1) != 0) ASSERT_OK(ws.current().add_order(dir + "/loop1"));
    WorkArea& a = ws.current();
    int n = 0;
    touch(dir + "/" + role);
    while (!exists(dir + "/release")) {
      ++n;
      if (role == "rewrite_last") {
        ASSERT_OK(a.go_to(static_cast<std::uint32_t>(a.reccount().value())));
        if (!a.lock_record(0).ok()) continue;
        ASSERT_OK(
            a.put("COD", n % 2 != 0 ? std::string("L\0\0\0\0\0\0\0", 8) : std::string("LLLLLLLL")));
        ASSERT_OK(a.unlock_all());
        continue;
      }
      if ((who & 2) != 0) {
        ASSERT_OK(a.append_from(dir + "/nul_padded.dbf"));
        ASSERT_OK(a.lock_record(0));
      } else {
        ASSERT_OK(a.append_blank());
        ASSERT_OK(a.put("WHO", Number{9, 3, 0}));
      }
      ASSERT_OK(a.put("SEQ", Number{static_cast<double>(n), 6, 0}));
      ASSERT_OK(a.unlock_all());
      std::ofstream(dir + "/appended") << n;
    }
  } else if (role == "churn") {
    // Random key changes, appends and deletions until killed or out of time.
    open_items(ws, dir);
    WorkArea& a = ws.current();
    std::mt19937 rng(static_cast<unsigned>(who * 7919 + ::getpid()));
    touch(dir + "/ready" + std::to_string(who));
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(std::atoi(std::getenv("DBF_MS")));
    int seq = 0;
    while (std::chrono::steady_clock::now() < end) {
      const int op = static_cast<int>(rng() % 10);
      if (op < 3) {
        ASSERT_OK(a.append_blank());
        ASSERT_OK(a.put("WHO", Number{static_cast<double>(who), 3, 0}));
        ASSERT_OK(a.put("SEQ", Number{static_cast<double>(++seq), 6, 0}));
        ASSERT_OK(a.put("COD", "N" + std::to_string(rng() % 1000)));
      } else {
        const auto n = a.reccount().value();
        if (n == 0) continue;
        ASSERT_OK(a.go_to(1 + rng() % n));
        if (!a.lock_record(0).ok()) continue;
        if (op < 9)
          ASSERT_OK(a.put("COD", "U" + std::to_string(rng() % 1000)));
        else
          ASSERT_OK(a.delete_record());
      }
      ASSERT_OK(a.unlock_all());
    }
  }
  ASSERT_OK(ws.close_all());
}

// --- Parent side --------------------------------------------------------

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = (std::filesystem::temp_directory_path() /
            ("dbf_lock_" + std::to_string(::getpid()) + "_" + name))
               .string();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Workspace ws;
    ASSERT_OK(ws.create_table(dir_ + "/items.dbf", kItems));
    ASSERT_OK(ws.use(dir_ + "/items.dbf", "ITEMS", {.exclusive = true}));
    WorkArea& a = ws.current();
    for (int i = 1; i <= 3; ++i) {
      ASSERT_OK(a.append_blank());
      ASSERT_OK(a.put("SEQ", Number{static_cast<double>(i), 6, 0}));
      ASSERT_OK(a.put("COD", "A" + std::to_string(i)));
    }
    ASSERT_OK(a.create_index(dir_ + "/items2", kKey2, false));
    ASSERT_OK(a.create_index(dir_ + "/items1", kKey1, false));
  }
  void TearDown() override {
    for (pid_t p : children_) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
    if (HasFailure()) {
      std::ifstream in(dir_ + "/child.log");
      std::stringstream ss;
      ss << in.rdbuf();
      std::cout << "child output:\n" << ss.str();
    }
    std::filesystem::remove_all(dir_);
  }
  pid_t spawn(const std::string& role, int who = 0, int ms = 0) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
    env_strings.push_back("DBF_ROLE=" + role);
    env_strings.push_back("DBF_DIR=" + dir_);
    env_strings.push_back("DBF_WHO=" + std::to_string(who));
    env_strings.push_back("DBF_MS=" + std::to_string(ms));
    std::vector<char*> env;
    for (auto& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ChildProcess.Run";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = dir_ + "/child.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    EXPECT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    children_.push_back(pid);
    return pid;
  }
  int wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    children_.erase(std::find(children_.begin(), children_.end(), pid));
    return status;
  }
  // The child's wait status once it ended, or nothing when it did not end
  // within `bound` (it is killed in TearDown).
  std::optional<int> ended(pid_t pid, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        children_.erase(std::find(children_.begin(), children_.end(), pid));
        return status;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  void wait_for(const std::string& file) {
    for (int i = 0; i < 1000 && !exists(dir_ + "/" + file); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(exists(dir_ + "/" + file)) << "the child never got ready";
  }
  // The lines of /proc/locks on the table file, read again until `want`
  // holds of them (for at most a minute): one read of the list may miss a
  // line while other processes take and let go locks.
  std::string proc_locks_until(const std::function<bool(const std::string&)>& want) {
    struct stat st {};
    ::stat((dir_ + "/items.dbf").c_str(), &st);
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::string all;
    for (int i = 0; i < 3000; ++i) {
      all.clear();
      std::ifstream in("/proc/locks");
      for (std::string line; std::getline(in, line);)
        if (line.find(inode) != std::string::npos) all += line + "\n";
      if (want(all)) break;
      std::this_thread::sleep_for(20ms);
    }
    return all;
  }
  // Every index walk holds each record once, in key order.
  void check_invariants(Workspace& ws) {
    const auto count = ws.current().reccount().value();
    check_orders(ws);
    const std::string cmd =
        std::string(PLANZOTI_PYTHON3) + " -c \"import dbfread,sys; t=dbfread.DBF('" + dir_ +
        "/items.dbf'); t.load(); sys.exit(0 if len(t.records)+len(t.deleted)==" +
        std::to_string(count) + " else 1)\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string dir_;
  std::vector<pid_t> children_;
};

// The process tests that hold on both paths of the engine: files read
// through their mappings, and read with calls as where the file system
// gives no mapping.
class BothPaths : public ProcessTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) ::setenv(os::kNoMappingsVariable, "1", 1);
    ProcessTest::SetUp();
  }
  void TearDown() override {
    ProcessTest::TearDown();
    ::unsetenv(os::kNoMappingsVariable);
  }
};
INSTANTIATE_TEST_SUITE_P(Paths, BothPaths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithoutMappings" : "Mapped";
                         });

TEST_F(ProcessTest, RecordLockHeldByAnotherProcessIsRefusedAndShowsInProcLocks) {
  pid_t child = spawn("hold_record");
  wait_for("ready");
  Workspace ws;
  open_items(ws, dir_);
  WorkArea& a = ws.current();
  EXPECT_EQ(a.lock_record(2).code(), Code::lock_busy);
  EXPECT_EQ(a.lock_file().code(), Code::lock_busy);
  EXPECT_OK(a.lock_record(3));
  ASSERT_OK(a.go_to(2));
  EXPECT_EQ(a.put("COD", std::string("X")).code(), Code::not_locked);
  const std::vector<std::string> held = {
      "OFDLCK ADVISORY  WRITE -1",
      " 1000000002 1000000002",  // the child's record 2
      " 1000000003 1000000003",  // our record 3
      "READ -1",                 // shared opens
  };
  auto holds_all = [&](const std::string& lines) {
    return std::all_of(held.begin(), held.end(),
                       [&](const std::string& h) { return lines.find(h) != std::string::npos; });
  };
  std::string all = proc_locks_until(holds_all);
  for (const std::string& h : held) EXPECT_NE(all.find(h), std::string::npos) << h << "\n" << all;
  touch(dir_ + "/release");
  EXPECT_EQ(wait(child), 0);
  EXPECT_OK(a.lock_record(2));
  EXPECT_OK(a.lock_file());
  auto file_lock = [](const std::string& lines) {
    return lines.find(" 1000000001 2000000000") != std::string::npos;
  };
  all = proc_locks_until(file_lock);
  EXPECT_TRUE(file_lock(all)) << all;
  ASSERT_OK(ws.close_all());
  all = proc_locks_until([](const std::string& lines) { return lines.empty(); });
  EXPECT_TRUE(all.empty()) << all;
}

TEST_F(ProcessTest, ExclusiveOpenRefusedWhileAnotherHasTheTableAndTheReverse) {
  for (const char* role : {"hold_shared", "hold_exclusive"}) {
    std::filesystem::remove(dir_ + "/ready");
    std::filesystem::remove(dir_ + "/release");
    pid_t child = spawn(role);
    wait_for("ready");
    Workspace ws;
    const bool other_exclusive = std::string(role) == "hold_exclusive";
    EXPECT_EQ(ws.use(dir_ + "/items", "", {.exclusive = true}).code(), Code::lock_busy) << role;
    EXPECT_TRUE(ws.net_error());
    Status shared = ws.use(dir_ + "/items");
    EXPECT_EQ(shared.code(), other_exclusive ? Code::lock_busy : Code::ok) << role;
    EXPECT_EQ(ws.net_error(), other_exclusive);
    ASSERT_OK(ws.close_all());
    touch(dir_ + "/release");
    EXPECT_EQ(wait(child), 0);
  }
}

TEST_P(BothPaths, ConcurrentAppendersLoseAndDuplicateNothing) {
  std::vector<pid_t> kids = {spawn("append", 1), spawn("append", 2), spawn("append", 3)};
  for (pid_t k : kids) EXPECT_EQ(wait(k), 0);
  Workspace ws;
  open_items(ws, dir_);
  WorkArea& a = ws.current();
  EXPECT_EQ(a.reccount().value(), 3u + 600u);
  std::map<std::pair<int, int>, int> seen;
  ASSERT_OK(a.set_order(0));
  ASSERT_OK(a.go_top());
  while (!a.eof()) {
    seen[{static_cast<int>(a.get("WHO").value().as_double()),
          static_cast<int>(a.get("SEQ").value().as_double())}]++;
    ASSERT_OK(a.skip());
  }
  for (int who = 1; who <= 3; ++who)
    for (int i = 1; i <= 200; ++i) EXPECT_EQ((seen[{who, i}]), 1) << who << "/" << i;
  check_invariants(ws);
}

TEST_F(ProcessTest, AnUpdateByOneProcessIsSeenByTheOthersNextSeekAndWalk) {
  Workspace ws;
  open_items(ws, dir_);
  WorkArea& a = ws.current();
  ASSERT_OK(a.set_order(2));
  ASSERT_OK(a.seek(std::string("A1")));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(wait(spawn("update")), 0);
  ASSERT_OK(a.seek(std::string("A1")));
  EXPECT_FALSE(a.found());
  ASSERT_OK(a.seek(std::string("ZZZ")));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 1u);
  std::vector<std::uint32_t> walk;
  ASSERT_OK(a.go_top());
  while (!a.eof()) {
    walk.push_back(a.recno());
    ASSERT_OK(a.skip());
  }
  EXPECT_EQ(walk, (std::vector<std::uint32_t>{2, 3, 1}));
}

// Records are read through a shared mapping of the table: what another
// process writes or appends shows in it.
TEST_F(ProcessTest, ARecordWrittenOrAppendedByAnotherProcessIsReadThroughTheMapping) {
  Workspace ws;
  open_items(ws, dir_);
  WorkArea& a = ws.current();
  ASSERT_OK(a.set_order(0));
  ASSERT_OK(a.go_to(1));
  EXPECT_EQ(a.get("COD").value().as_text(), "A1      ");
  ASSERT_TRUE(a.table()->has_view());
  EXPECT_EQ(wait(spawn("update")), 0);  // record 1 becomes ZZZ under its lock
  ASSERT_OK(a.lock_record(1));
  EXPECT_EQ(a.get("COD").value().as_text(), "ZZZ     ");
  ASSERT_OK(a.unlock_all());
  EXPECT_EQ(wait(spawn("append", 7)), 0);  // 200 records past the end
  ASSERT_OK(a.go_to(203));
  EXPECT_EQ(a.get("COD").value().as_text(), "C7200   ");
  ASSERT_OK(a.set_order(2));
  ASSERT_OK(a.seek(std::string("C7100")));
  ASSERT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 103u);
  EXPECT_EQ(a.get("SEQ").value().as_double(), 100);
  EXPECT_TRUE(a.table()->has_view());
}

TEST_F(ProcessTest, KilledWriterLeavesATableThatOpensAndIndexesRightOrToRebuild) {
  for (int round = 0; round < 3; ++round) {
    std::filesystem::remove(dir_ + "/ready1");
    pid_t child = spawn("churn", 1, 5000);
    wait_for("ready1");
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + 70 * round));
    ::kill(child, SIGKILL);
    wait(child);
    Workspace ws;
    ASSERT_OK(ws.use(dir_ + "/items", "ITEMS"));
    WorkArea& a = ws.current();
    bool rebuilt = false;
    for (auto [file, key] : {std::pair{"items1", kKey1}, std::pair{"items2", kKey2}}) {
      Status s = a.add_order(dir_ + "/" + file, key);
      if (s.code() == Code::index_stale) {
        rebuilt = true;
        continue;
      }
      ASSERT_OK(s);
    }
    if (rebuilt) {
      // What the table layer does: rebuild every order exclusively.
      ASSERT_OK(ws.use(dir_ + "/items", "ITEMS", {.exclusive = true}));
      ASSERT_OK(ws.current().create_index(dir_ + "/items2", kKey2, false));
      ASSERT_OK(ws.current().create_index(dir_ + "/items1", kKey1, false));
      ASSERT_OK(ws.close_all());
      open_items(ws, dir_);
    }
    check_invariants(ws);
  }
}

// A process that keeps the indexes open (pages cached, counter known) while
// another dies between writing a record and its keys: every later answer
// is right, the dirty mark it left sending the index to a rebuild.
TEST_F(ProcessTest, AReaderWithCachedPagesAnswersRightAfterAWriterDiesMidUpdate) {
  Workspace ws;
  open_items(ws, dir_);
  WorkArea& a = ws.current();
  ASSERT_OK(a.set_order(2));
  ASSERT_OK(a.seek(std::string("A2")));
  ASSERT_TRUE(a.found());
  const int status = wait(spawn("die_mid_update"));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  ASSERT_OK(a.seek(std::string("MOVED")));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 2u);
  ASSERT_OK(a.seek(std::string("A2")));
  EXPECT_FALSE(a.found());
  std::vector<std::uint32_t> walk;
  ASSERT_OK(a.go_top());
  while (!a.eof()) {
    walk.push_back(a.recno());
    ASSERT_OK(a.skip());
  }
  EXPECT_EQ(walk, (std::vector<std::uint32_t>{1, 3, 2}));
  check_invariants(ws);
}

// Another program appends and moves a key without the indexes; then this
// process, holding the indexes since before, appends through them. Nothing
// is hidden: not from it, not from a fresh open, not from a seek or the
// ordered walk; and a key moved later without the indexes is found under
// its new key by the process that holds them.
TEST_F(ProcessTest, ChangesMadeWithoutTheIndexesAreNeverHiddenByALaterIndexedAppend) {
  Workspace ws;
  open_items(ws, dir_);
  WorkArea& a = ws.current();
  ASSERT_OK(a.set_order(2));
  ASSERT_OK(a.seek(std::string("A1")));
  ASSERT_TRUE(a.found());
  EXPECT_EQ(wait(spawn("bare_writes")), 0);
  ASSERT_OK(a.append_blank());
  ASSERT_OK(a.put("COD", std::string("LATER")));
  ASSERT_OK(a.unlock_all());
  Workspace fresh;
  open_items(fresh, dir_);
  const std::pair<const char*, std::uint32_t> expected[] = {
      {"BARE", 4}, {"KEYNEW", 1}, {"LATER", 5}, {"A2", 2}, {"A3", 3}};
  for (Workspace* w : {&ws, &fresh}) {
    WorkArea& b = w->current();
    ASSERT_OK(b.set_order(2));
    for (auto [cod, recno] : expected) {
      ASSERT_OK(b.seek(std::string(cod)));
      EXPECT_TRUE(b.found()) << cod;
      EXPECT_EQ(b.recno(), recno) << cod;
    }
    ASSERT_OK(b.seek(std::string("A1")));
    EXPECT_FALSE(b.found());
  }
  check_invariants(fresh);
  EXPECT_EQ(wait(spawn("bare_writes", 2)), 0);
  ASSERT_OK(a.set_order(2));
  ASSERT_OK(a.seek(std::string("KEY2")));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 2u);
  check_invariants(ws);
}

// A writer dies in the middle of an index update while one process keeps
// the table open idle and another holds a record lock: a new process
// attaches (the index is rebuilt beside them) and seeks right at once, and
// both holders read right afterwards through the files they held.
TEST_F(ProcessTest, AnIndexLeftHalfUpdatedIsRebuiltWhileOthersHoldTheTableAndARecordLock) {
  const pid_t idle = spawn("hold_then_check", 0);
  const pid_t locker = spawn("hold_then_check", 1);
  wait_for("held0");
  wait_for("held1");
  const int status = wait(spawn("die_mid_update", 3));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  {
    Workspace probe;
    ASSERT_OK(probe.use(dir_ + "/items", "ITEMS"));
    WorkArea& p = probe.current();
    EXPECT_EQ(IndexFile::open(os::real_file_system(), dir_ + "/items2.ntx", p.structure(), kKey2,
                              true, p.table())
                  .status()
                  .code(),
              Code::index_stale);
  }
  const auto start = std::chrono::steady_clock::now();
  Workspace ws;
  open_items(ws, dir_);
  WorkArea& a = ws.current();
  ASSERT_OK(a.set_order(2));
  ASSERT_OK(a.seek(std::string("MOVED")));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 3u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(a.lock_record(1).code(), Code::lock_busy);  // the holder kept its lock
  touch(dir_ + "/release");
  EXPECT_EQ(wait(idle), 0);
  EXPECT_EQ(wait(locker), 0);
  check_invariants(ws);
}

// A byte copy of an older state of the index (same table, same count) put
// back under its name while another process holds a record lock: it opens
// as sound, the first seek that lands on a record holding another key
// rebuilds it, and every seek after is right.
TEST_F(ProcessTest, AnOlderCopyOfTheIndexIsRebuiltByTheFirstSeekThatLandsWrong) {
  const std::string older = dir_ + "/older.bin";
  std::filesystem::copy_file(dir_ + "/items2.ntx", older);
  EXPECT_EQ(wait(spawn("update")), 0);  // record 1: A1 -> ZZZ through the indexes
  std::filesystem::copy_file(older, dir_ + "/items2.ntx",
                             std::filesystem::copy_options::overwrite_existing);
  const pid_t locker = spawn("hold_then_check", 2);
  wait_for("held2");
  Workspace ws;
  open_items(ws, dir_);
  WorkArea& a = ws.current();
  ASSERT_OK(a.set_order(2));
  ASSERT_OK(a.seek(std::string("A1")));  // lands on record 1, which holds ZZZ
  EXPECT_FALSE(a.found());
  const std::pair<const char*, std::uint32_t> expected[] = {{"ZZZ", 1}, {"A2", 2}, {"A3", 3}};
  for (auto [cod, recno] : expected) {
    ASSERT_OK(a.seek(std::string(cod)));
    EXPECT_TRUE(a.found()) << cod;
    EXPECT_EQ(a.recno(), recno) << cod;
  }
  touch(dir_ + "/release");
  EXPECT_EQ(wait(locker), 0);
  check_invariants(ws);
}

// Rounds of three writers killed at a random moment: after each, a new
// process attaches every order and reads right while another holds the
// table open with a record locked, and that one reads right after.
TEST_F(ProcessTest, AfterKilledWritersANewProcessAttachesWhileAnotherHoldsARecordLock) {
  std::mt19937 rng(static_cast<unsigned>(::getpid()));
  for (int round = 0; round < 4; ++round) {
    for (const char* f : {"ready1", "ready2", "ready3", "held2", "release"})
      std::filesystem::remove(dir_ + "/" + f);
    const pid_t holder = spawn("hold_then_check", 2);
    wait_for("held2");
    std::vector<pid_t> kids;
    for (int who = 1; who <= 3; ++who) kids.push_back(spawn("churn", who, 5000));
    for (int who = 1; who <= 3; ++who) wait_for("ready" + std::to_string(who));
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + rng() % 300));
    for (pid_t k : kids) ::kill(k, SIGKILL);
    for (pid_t k : kids) wait(k);
    Workspace ws;
    open_items(ws, dir_);
    check_invariants(ws);
    EXPECT_EQ(ws.current().lock_record(2).code(), Code::lock_busy) << "round " << round;
    touch(dir_ + "/release");
    EXPECT_EQ(wait(holder), 0) << "round " << round;
    if (HasFailure()) return;
  }
}

// A file cut short in place while another process reads and then writes it
// through its mappings (an older copy put over it, a restore by hand): that
// process gets the error of a file cut short, or for an index the right
// answer from a rebuilt one, and goes on with its other tables; no signal
// ends it.
TEST_P(BothPaths, AFileCutShortUnderAReaderGivesAnErrorOrTheRightAnswerNeverASignal) {
  {
    Workspace ws;
    ASSERT_OK(ws.create_table(dir_ + "/other.dbf", kItems));
    ASSERT_OK(ws.use(dir_ + "/other.dbf", "OTHER"));
    for (int i = 1; i <= 2; ++i) {
      ASSERT_OK(ws.current().append_blank());
      ASSERT_OK(ws.current().put("COD", "O" + std::to_string(i)));
    }
    open_items(ws, dir_);
    for (int i = 4; i <= 2000; ++i) {  // records over many pages
      ASSERT_OK(ws.current().append_blank());
      ASSERT_OK(ws.current().put("COD", "F" + std::to_string(i)));
    }
    ASSERT_OK(ws.close_all());
  }
  const std::string saved = dir_ + "/saved";
  std::filesystem::create_directories(saved);
  for (const char* f : {"items.dbf", "items1.ntx", "items2.ntx"})
    std::filesystem::copy_file(dir_ + "/" + f, saved + "/" + f);
  const struct {
    const char* file;
    std::uintmax_t size;
  } cuts[] = {{"items.dbf", 3000}, {"items.dbf", 0}, {"items2.ntx", 0}, {"items2.ntx", 0}};
  for (std::size_t c = 0; c < std::size(cuts); ++c) {
    for (const char* f : {"items.dbf", "items1.ntx", "items2.ntx"})
      std::filesystem::copy_file(saved + "/" + f, dir_ + "/" + f,
                                 std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(dir_ + "/ready");
    std::filesystem::remove(dir_ + "/release");
    const pid_t reader = spawn("cut_short", static_cast<int>(c + 1));
    wait_for("ready");
    std::filesystem::resize_file(dir_ + "/" + cuts[c].file, cuts[c].size);
    touch(dir_ + "/release");
    const int status = wait(reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << cuts[c].file << " cut to " << cuts[c].size << ": status " << status;
  }
}

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A table restored by hand (cut short, an older copy renamed over it or
// written over it in place) while two workstations hold it, one with an
// edit of record 20 pending: the commit (tried twice) and the other's
// append are refused and nothing is written, or, for the copy written in
// place, both go into the table under the name; a go-to into a cut tail is
// "cut short", never the zeros past the end (the child checks what each
// call answered).
TEST_P(BothPaths, ATableRestoredByHandUnderAHolderIsRefusedOrWrittenUnderItsName) {
  const std::string saved = dir_ + "/saved";
  std::filesystem::create_directories(saved);
  {
    Workspace ws;
    open_items(ws, dir_);
    for (int i = 4; i <= 100; ++i) {
      if (i == 51) {
        ASSERT_OK(ws.close_all());
        std::filesystem::copy_file(dir_ + "/items.dbf", saved + "/older.dbf");
        open_items(ws, dir_);
      }
      ASSERT_OK(ws.current().append_blank());
      ASSERT_OK(ws.current().put("COD", "R" + std::to_string(i)));
    }
    ASSERT_OK(ws.close_all());
  }
  const char* const kFiles[] = {"items.dbf", "items1.ntx", "items2.ntx"};
  for (const char* f : kFiles) std::filesystem::copy_file(dir_ + "/" + f, saved + "/" + f);
  constexpr std::uintmax_t kHeader = 32 + 3 * 32 + 1, kRecord = 18;
  enum How { cut, rename_over, write_over };
  const struct {
    How how;
    std::uintmax_t size;
  } cases[] = {{cut, kHeader},
               {cut, kHeader + 50 * kRecord + kRecord / 2},
               {rename_over, 0},
               {write_over, 0}};
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    for (const char* f : kFiles)
      std::filesystem::copy_file(saved + "/" + f, dir_ + "/" + f,
                                 std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(dir_ + "/ready");
    std::filesystem::remove(dir_ + "/release");
    const pid_t holder = spawn("hold_for_restore", static_cast<int>(c));
    wait_for("ready");
    const std::string table = dir_ + "/items.dbf";
    struct stat before {};
    ASSERT_EQ(::stat(table.c_str(), &before), 0);
    switch (cases[c].how) {
      case cut:
        std::filesystem::resize_file(table, cases[c].size);
        break;
      case rename_over:
        std::filesystem::copy_file(saved + "/older.dbf", dir_ + "/older.dbf");
        std::filesystem::rename(dir_ + "/older.dbf", table);
        break;
      case write_over: {
        std::filesystem::copy_file(saved + "/older.dbf", table,
                                   std::filesystem::copy_options::overwrite_existing);
        struct stat after {};
        ASSERT_EQ(::stat(table.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino) << "not written in place";
        break;
      }
    }
    std::vector<std::string> left;
    for (const char* f : kFiles) left.push_back(bytes_of(dir_ + "/" + f));
    touch(dir_ + "/release");
    const int status = wait(holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "case " << c;
    if (cases[c].how != write_over) {
      // The indexes no longer tied to the copy put in are rebuilt for it.
      for (std::size_t f = 0; f < (cases[c].how == rename_over ? 1 : std::size(kFiles)); ++f)
        EXPECT_TRUE(bytes_of(dir_ + "/" + kFiles[f]) == left[f])
            << "case " << c << ": " << kFiles[f] << " written";
      continue;
    }
    Workspace ws;
    open_items(ws, dir_);
    WorkArea& a = ws.current();
    EXPECT_EQ(a.reccount().value(), 51u);
    ASSERT_OK(a.go_to(20));
    EXPECT_EQ(a.get("COD").value().as_text(), "EDITED  ");
    check_invariants(ws);
  }
}

// Records 4 to 100 added to the items, R<n> each; `older`, when given, gets
// a copy of the table as it was at 50 records.
void fill_to_100(const std::string& dir, const std::string& older = {}) {
  Workspace ws;
  open_items(ws, dir);
  for (int i = 4; i <= 100; ++i) {
    if (i == 51 && !older.empty()) {
      ASSERT_OK(ws.close_all());
      std::filesystem::copy_file(dir + "/items.dbf", older);
      open_items(ws, dir);
    }
    ASSERT_OK(ws.current().append_blank());
    ASSERT_OK(ws.current().put("COD", "R" + std::to_string(i)));
  }
  ASSERT_OK(ws.close_all());
}

// A commit that fails while the table is cut short, then the unlock: the
// change goes with the lock. Another workstation edits the record after the
// restore; the first area moves on and never writes its old change over
// that edit. A lock taken in the cut tail was let go, so the other
// workstation locks that record after the restore.
TEST_P(BothPaths, AChangeThatFailedDuringACutNeverOutlivesItsLock) {
  fill_to_100(dir_);
  const std::string table = dir_ + "/items.dbf";
  const std::string saved = dir_ + "/saved.dbf";
  std::filesystem::copy_file(table, saved);
  const pid_t a = spawn("commit_in_cut");
  wait_for("ready");
  constexpr std::uintmax_t kHeader = 32 + 3 * 32 + 1, kRecord = 18;
  std::filesystem::resize_file(table, kHeader + 50 * kRecord + kRecord / 2);
  touch(dir_ + "/release");
  wait_for("unlocked");
  std::filesystem::copy_file(saved, table, std::filesystem::copy_options::overwrite_existing);
  {
    Workspace ws;
    open_items(ws, dir_);
    WorkArea& b = ws.current();
    ASSERT_OK(b.set_order(0));
    EXPECT_OK(b.lock_record(90));
    ASSERT_OK(b.go_to(20));
    ASSERT_OK(b.lock_record(20));
    ASSERT_OK(b.put("COD", std::string("B-EDIT")));
    ASSERT_OK(b.commit());
    ASSERT_OK(b.unlock_all());
  }
  touch(dir_ + "/restored");
  const int status = wait(a);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  Workspace ws;
  open_items(ws, dir_);
  ASSERT_OK(ws.current().set_order(0));
  ASSERT_OK(ws.current().go_to(20));
  EXPECT_EQ(ws.current().get("COD").value().as_text(), "B-EDIT  ");
  check_invariants(ws);
}

// A backup renamed over the table while another process holds the update
// byte of the index the commit must change: the commit waits, and then it
// is refused, or its edit is in the table under the name; never answered
// done while the edit went into the file put aside.
TEST_P(BothPaths, ACommitThatWaitedIsCheckedAfterTheWait) {
  const std::string older = dir_ + "/older.dbf";
  fill_to_100(dir_, older);
  auto index = os::real_file_system().open(dir_ + "/items2.ntx", os::OpenMode::existing);
  ASSERT_TRUE(index.ok());
  const pid_t a = spawn("commit_after_wait");
  wait_for("ready");
  ASSERT_TRUE(index.value->wait_lock(lock_map::kUpdateByte, 1, os::LockKind::exclusive).ok());
  touch(dir_ + "/release");
  wait_for("committing");
  std::this_thread::sleep_for(300ms);
  std::filesystem::rename(older, dir_ + "/items.dbf");
  ASSERT_TRUE(index.value->unlock(lock_map::kUpdateByte, 1).ok());
  const int status = wait(a);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream said_in(dir_ + "/said");
  std::string said, text;
  std::getline(said_in, said);
  std::getline(said_in, text);
  Workspace ws;
  ASSERT_OK(ws.use(dir_ + "/items.dbf", "ITEMS"));
  ASSERT_OK(ws.current().go_to(20));
  const std::string cod = ws.current().get("COD").value().as_text();
  if (said == "ok")
    EXPECT_EQ(cod, "EDITED  ") << "answered ok, but the table under the name holds " << cod;
  else
    EXPECT_EQ(said, "table replaced") << text;
}

// A note changed while the table is cut short or replaced by an older copy:
// the save is refused, and the memo file still holds the note as it was
// (the record, restored, reads it); on the copy the area works on after
// the error, another note is saved.
TEST_P(BothPaths, ARefusedSaveLeavesTheStoredNoteAsItWas) {
  const std::string saved = dir_ + "/saved";
  std::filesystem::create_directories(saved);
  {
    Workspace ws;
    ASSERT_OK(ws.create_table(dir_ + "/notes.dbf", kNotes));
    ASSERT_OK(ws.use(dir_ + "/notes.dbf", "NOTES", {.exclusive = true}));
    ASSERT_OK(ws.current().create_index(dir_ + "/notes1", kNotesKey, false));
    for (int i = 1; i <= 3; ++i) {
      if (i == 3) {
        ASSERT_OK(ws.close_all());
        std::filesystem::copy_file(dir_ + "/notes.dbf", saved + "/older.dbf");
        ASSERT_OK(ws.use(dir_ + "/notes.dbf", "NOTES", {.exclusive = true}));
        ASSERT_OK(ws.current().add_order(dir_ + "/notes1", kNotesKey));
      }
      ASSERT_OK(ws.current().append_blank());
      ASSERT_OK(ws.current().put("ID", Number{static_cast<double>(i), 3, 0}));
      if (i == 1) ASSERT_OK(ws.current().put("NOTE", core::Memo{kOriginalNote}));
      ASSERT_OK(ws.current().commit());
    }
    ASSERT_OK(ws.close_all());
  }
  const char* const kFiles[] = {"notes.dbf", "notes.dbt", "notes1.ntx"};
  for (const char* f : kFiles) std::filesystem::copy_file(dir_ + "/" + f, saved + "/" + f);
  const std::string memo_before = bytes_of(saved + "/notes.dbt");
  const std::string table = dir_ + "/notes.dbf";
  for (int c = 0; c < 2; ++c) {
    for (const char* f : kFiles)
      std::filesystem::copy_file(saved + "/" + f, dir_ + "/" + f,
                                 std::filesystem::copy_options::overwrite_existing);
    for (const char* f : {"ready", "release"}) std::filesystem::remove(dir_ + "/" + f);
    const pid_t a = spawn("note_edit", c);
    wait_for("ready");
    if (c == 0) {
      std::filesystem::resize_file(table, 32 + 2 * 32 + 1);
    } else {
      std::filesystem::copy_file(saved + "/older.dbf", dir_ + "/older.dbf");
      std::filesystem::rename(dir_ + "/older.dbf", table);
    }
    touch(dir_ + "/release");
    const int status = wait(a);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "case " << c;
    // The notes stored before are where they were, byte for byte (past the
    // header block, whose next free block moved on).
    EXPECT_TRUE(bytes_of(dir_ + "/notes.dbt").substr(512).starts_with(memo_before.substr(512)))
        << "case " << c;
    if (c == 0)
      std::filesystem::copy_file(saved + "/notes.dbf", table,
                                 std::filesystem::copy_options::overwrite_existing);
    Workspace ws;
    open_notes(ws, dir_);
    WorkArea& n = ws.current();
    ASSERT_OK(n.go_top());
    EXPECT_EQ(n.get("NOTE").value().as_text(), kOriginalNote) << "case " << c;
    if (c == 1) {
      ASSERT_OK(n.skip(1));
      EXPECT_EQ(n.get("NOTE").value().as_text(), "SECOND");
    }
  }
}

// A table moved away under an area with an edit pending: the commit drops
// the edit; while no table is under the name every move fails at the end
// of the table (a walk that goes on ends), and once a copy is put back the
// area works on it with its orders.
TEST_P(BothPaths, AnAreaWhoseTableWentAwayEndsItsWalksAndTakesTheTableBack) {
  Workspace ws;
  open_items(ws, dir_);
  WorkArea& a = ws.current();
  ASSERT_OK(a.go_to(2));
  ASSERT_OK(a.lock_record(2));
  ASSERT_OK(a.put("COD", std::string("GONE")));
  const std::string table = dir_ + "/items.dbf";
  std::filesystem::rename(table, dir_ + "/moved.dbf");
  const Status commit = a.commit();
  EXPECT_EQ(commit.code(), Code::replaced) << commit.text();
  EXPECT_TRUE(says_not_saved(commit)) << commit.text();
  int steps = 0;
  for (Status s; !a.eof() && steps < 10; ++steps) {
    s = a.skip(1);
    EXPECT_EQ(s.code(), Code::not_found) << s.text();
  }
  EXPECT_EQ(steps, 1);
  std::filesystem::copy_file(dir_ + "/moved.dbf", table);
  ASSERT_OK(a.set_order(2));
  ASSERT_OK(a.go_top());
  std::vector<std::string> walked;
  while (!a.eof() && walked.size() < 10) {
    walked.push_back(a.get("COD").value().as_text());
    ASSERT_OK(a.skip(1));
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"A1      ", "A2      ", "A3      "}));
  EXPECT_OK(a.lock_record(2));
  EXPECT_OK(a.unlock_all());
}

// Another program appends with no index attached and says so; this
// process seeks the new key at once and finds it, every round.
TEST_P(BothPaths, ASeekFindsWhatAnotherProcessAppendedWithoutTheIndexJustBefore) {
  ASSERT_EQ(::mkfifo((dir_ + "/go").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir_ + "/done").c_str(), 0600), 0);
  const pid_t appender = spawn("bare_append_rounds");
  Workspace ws;
  open_items(ws, dir_);
  WorkArea& a = ws.current();
  ASSERT_OK(a.set_order(2));
  std::ofstream go(dir_ + "/go");
  std::ifstream done(dir_ + "/done");
  int missed = 0;
  for (int round = 0; round < 1000; ++round) {
    go << 'x' << std::flush;
    std::string recno;
    ASSERT_TRUE(std::getline(done, recno)) << "round " << round;
    ASSERT_OK(a.seek("R" + recno));
    if (!a.found() || std::to_string(a.recno()) != recno) ++missed;
  }
  go.close();
  EXPECT_EQ(wait(appender), 0);
  EXPECT_EQ(missed, 0);
}

// Walks of the ordered index by two processes beside others that change
// keys or append: every walk ends well, shows keys in order, the index is
// never taken for damaged (no rebuild replaces the file), and no writer
// ends on a lock another holds for a moment.
TEST_P(BothPaths, AWalkBesideWritersShowsKeysInOrderAndNeverCallsTheIndexDamaged) {
  const struct {
    const char* role;
    int processes;
    int ms;
  } cases[] = {{"move_keys", 2, 10000}, {"append", 4, 0}};
  {
    Workspace ws;
    open_items(ws, dir_);
    for (int i = 4; i <= 50; ++i) {
      ASSERT_OK(ws.current().append_blank());
      ASSERT_OK(ws.current().put("COD", "K" + std::to_string(i)));
    }
    ASSERT_OK(ws.close_all());
  }
  for (const auto& c : cases) {
    struct stat before {};
    ASSERT_EQ(::stat((dir_ + "/items2.ntx").c_str(), &before), 0);
    std::filesystem::remove(dir_ + "/walking");
    std::filesystem::remove(dir_ + "/release");
    Workspace ws;
    open_items(ws, dir_);
    WorkArea& a = ws.current();
    ASSERT_OK(a.set_order(2));
    const pid_t walker = spawn("walk");
    wait_for("walking");
    std::vector<pid_t> kids;
    for (int who = 1; who <= c.processes; ++who) kids.push_back(spawn(c.role, who, c.ms));
    int walks = 0;
    std::map<pid_t, int> ended;
    auto running = [&] {
      bool any = false;
      for (pid_t k : kids) {
        int status = 0;
        if (ended.count(k) == 0 && ::waitpid(k, &status, WNOHANG) == k) {
          ended[k] = status;
          children_.erase(std::find(children_.begin(), children_.end(), k));
        }
        any = any || ended.count(k) == 0;
      }
      return any;
    };
    while (running()) {
      std::string last;
      Status s = a.go_top();
      for (; s.ok() && !a.eof(); s = a.skip()) {
        const std::string cod = a.get("COD").value().as_text();
        ASSERT_LE(last, cod) << c.role << ", walk " << walks;
        last = cod;
      }
      ASSERT_OK(s);
      ++walks;
    }
    EXPECT_EQ(a.table()->has_view(), !GetParam());
    touch(dir_ + "/release");
    EXPECT_EQ(wait(walker), 0) << c.role << ": the other reader";
    for (pid_t k : kids) EXPECT_EQ(ended[k], 0) << c.role;
    struct stat after {};
    ASSERT_EQ(::stat((dir_ + "/items2.ntx").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.role << ": the index was rebuilt";
    EXPECT_GT(walks, 0);
    check_invariants(ws);
  }
}

TEST_P(BothPaths, StressOfThreeProcessesKeepsEveryInvariant) {
  std::vector<pid_t> kids = {spawn("churn", 1, 1500), spawn("churn", 2, 1500),
                             spawn("churn", 3, 1500)};
  for (pid_t k : kids) EXPECT_EQ(wait(k), 0);
  Workspace ws;
  open_items(ws, dir_);
  check_invariants(ws);
}

// Another process that cuts the table short right after the writer's last
// look: on the mapped path at the look of the check (the store follows
// with no call), without mappings as the write call begins; or right after
// a write call has returned.
class CutAfterTheLook : public stand_in::PassOnFileSystem {
 public:
  enum class When { at_look, at_write, after_write };
  CutAfterTheLook() : PassOnFileSystem(os::real_file_system()) {}
  // Armed once: the table is cut to `size` at the next such moment.
  void arm(std::uint64_t size, When when) {
    cut_to_ = size;
    when_ = when;
  }

 private:
  std::unique_ptr<os::RandomAccessFile> wrap(const std::string& path,
                                             std::unique_ptr<os::RandomAccessFile> f) override {
    if (!path.ends_with(".dbf")) return f;
    return std::make_unique<File>(std::move(f), *this, path);
  }
  void cut(const std::string& path, When now) {
    if (cut_to_ && now == when_) {
      std::filesystem::resize_file(path, *cut_to_);
      cut_to_.reset();
    }
  }
  struct File : stand_in::PassOnFile {
    File(std::unique_ptr<os::RandomAccessFile> f, CutAfterTheLook& fs, std::string path)
        : PassOnFile(std::move(f)), fs_(fs), path_(std::move(path)) {}
    os::IoStatus write_at(std::uint64_t o, const void* d, std::size_t n) override {
      fs_.cut(path_, When::at_write);
      auto w = inner_->write_at(o, d, n);
      fs_.cut(path_, When::after_write);
      return w;
    }
    os::IoResult<os::FileState> state() override {
      auto s = inner_->state();
      fs_.cut(path_, When::at_look);
      return s;
    }
    std::unique_ptr<os::MappedView> map_view(std::uint64_t l) override {
      return inner_->map_view(l);
    }
    std::unique_ptr<os::MappedView> map_writable_view(std::uint64_t l) override {
      return inner_->map_writable_view(l);
    }
    CutAfterTheLook& fs_;
    std::string path_;
  };
  std::optional<std::uint64_t> cut_to_;
  When when_ = When::at_look;
};

// Records of the items table in its file whose deletion flag is neither
// blank nor '*' (zeros a cut and a write past it would leave).
std::vector<std::uint32_t> records_of_zeros(const std::string& bytes) {
  constexpr std::size_t kHeader = 32 + 3 * 32 + 1, kRecord = 18;
  std::vector<std::uint32_t> bad;
  for (std::size_t at = kHeader, r = 1; at + kRecord <= bytes.size(); at += kRecord, ++r)
    if (bytes[at] != ' ' && bytes[at] != '*' && !(bytes[at] == 0x1A && at + 1 == bytes.size()))
      bad.push_back(static_cast<std::uint32_t>(r));
  return bad;
}

// The table cut short right after the writer's last look, in the page of
// the record written and wholly before it, while an edit of record 300 is
// committed or a record appended, and right after an append's write:
// nothing is answered saved that the table does not hold, and no record of
// zeros appears in the file: every record the file holds whole is the one
// it held before (or the record written). Cut inside the record below past
// its flag right before the write (which grows it back with zeros):
// refused, the zeros cut away again, and the change not written later at
// the unlock; the same on both paths.
TEST_P(BothPaths, ACutRightAfterTheLastLookIsNeverAnsweredSavedNorGrownBackWithZeros) {
  fill_to_100(dir_);
  {
    Workspace ws;
    open_items(ws, dir_);
    for (int i = 101; i <= 300; ++i) {
      ASSERT_OK(ws.current().append_blank());
      ASSERT_OK(ws.current().put("COD", "R" + std::to_string(i)));
    }
    ASSERT_OK(ws.close_all());
  }
  const char* const kFiles[] = {"items.dbf", "items1.ntx", "items2.ntx"};
  const std::string saved = dir_ + "/saved";
  std::filesystem::create_directories(saved);
  for (const char* f : kFiles) std::filesystem::copy_file(dir_ + "/" + f, saved + "/" + f);
  const std::string saved_bytes = bytes_of(saved + "/items.dbf");
  constexpr std::uint64_t kHeader = 32 + 3 * 32 + 1, kRecord = 18;
  static_assert(kHeader + 299 * kRecord > 4096, "record 300 lies in the second page");
  using When = CutAfterTheLook::When;
  const When last_look = GetParam() ? When::at_write : When::at_look;
  // What is written: an append (record 301), an edit of record 300, or an
  // edit of record 301 appended just before (the count is 301 then).
  enum What { append, edit_300, edit_301 };
  const struct {
    What what;
    When when;
    std::uint64_t cut;
    bool nul_end = false;  // record 300 ends in a NUL byte, as another program may leave it
    const char* refused = nullptr;  // refused, saying this
  } cases[] = {
      {edit_300, last_look, 4096 + 904},  // in record 300's page
      {edit_300, last_look, 3000},        // before it
      {append, last_look, 4096 + 904},
      {append, last_look, 3000},
      {append, When::after_write, kHeader + 300 * kRecord + 10},  // inside record 301
      {append, When::after_write, 3000},
      {append, last_look, 4096 + 904, true},
      {append, last_look, 3000, true},
      {append, When::after_write, kHeader + 300 * kRecord},  // at record 300's end
      {append, When::after_write, kHeader + 300 * kRecord, true},
      {append, When::at_look, kHeader + 299 * kRecord + 10, false, "not saved"},  // inside 300
      {append, When::at_write, kHeader + 299 * kRecord + 10, false, "not saved"},
      {append, When::at_write, kHeader + 299 * kRecord + 10, true, "not saved"},
      // The record below keeps only its flag, or more of itself (refused,
      // in words of each path).
      {edit_301, last_look, kHeader + 299 * kRecord + 1, false, ""},
      {edit_301, last_look, kHeader + 299 * kRecord + 10, false, ""},
      {edit_301, last_look, kHeader + 299 * kRecord + 10, true, ""},
      {edit_300, last_look, kHeader + 298 * kRecord + 1, false, ""},
      {edit_300, last_look, kHeader + 298 * kRecord + 17, false, ""},
      {edit_300, last_look, kHeader + 299 * kRecord, false, ""},  // at record 300
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.what == append     ? "append"
                                          : c.what == edit_300 ? "edit of 300"
                                                               : "edit of 301") +
                             (c.when == When::after_write ? ", after its write"
                              : c.when == When::at_write  ? ", at its write"
                                                          : "") +
                             ", cut to " + std::to_string(c.cut) +
                             (c.nul_end ? ", record 300 ending in NUL" : "");
    for (const char* f : kFiles)
      std::filesystem::copy_file(saved + "/" + f, dir_ + "/" + f,
                                 std::filesystem::copy_options::overwrite_existing);
    std::string before = saved_bytes;
    if (c.nul_end) {
      std::fstream t(dir_ + "/items.dbf", std::ios::in | std::ios::out | std::ios::binary);
      t.seekp(static_cast<std::streamoff>(kHeader + 300 * kRecord - 1));
      t.put('\0');
      before[kHeader + 300 * kRecord - 1] = '\0';
    }
    const std::uint32_t written = c.what == edit_300 ? 300 : 301;
    const std::uint32_t count_before = c.what == edit_301 ? 301 : 300;
    CutAfterTheLook fs;
    Status said;
    {
      Workspace ws(fs);
      open_items(ws, dir_);
      WorkArea& a = ws.current();
      ASSERT_OK(a.set_order(0));
      ASSERT_OK(a.go_to(1));
      ASSERT_EQ(a.table()->has_view(), !GetParam());
      if (c.what == append) {
        fs.arm(c.cut, c.when);
        said = a.append_blank();
      } else {
        if (c.what == edit_301) {
          ASSERT_OK(a.append_blank());
        } else {
          ASSERT_OK(a.go_to(300));
        }
        ASSERT_OK(a.lock_record(written));
        ASSERT_OK(a.put("COD", std::string("EDITED")));
        fs.arm(c.cut, c.when);
        said = a.commit();
        (void)a.unlock_all();
      }
      (void)ws.close_all();
    }
    std::cout << what << ": " << (said.ok() ? "ok" : said.text()) << "\n";
    const std::string bytes = bytes_of(dir_ + "/items.dbf");
    EXPECT_EQ(records_of_zeros(bytes), std::vector<std::uint32_t>{}) << what;
    // Every record the file holds whole is as it was, or the one written.
    for (std::uint32_t r = 1; kHeader + r * kRecord <= bytes.size(); ++r) {
      const auto at = static_cast<std::size_t>(kHeader + (r - 1) * kRecord);
      const std::string now = bytes.substr(at, kRecord);
      if (r == written) {
        EXPECT_EQ(now[0], ' ') << what << ", record " << r;
      } else if (r <= 300) {
        EXPECT_EQ(now, before.substr(at, kRecord)) << what << ", record " << r;
      }
    }
    if (c.refused) {
      EXPECT_FALSE(said.ok()) << what;
      EXPECT_NE(said.text().find(c.refused), std::string::npos) << what << ": " << said.text();
    }
    if (!said.ok()) {
      EXPECT_EQ(said.code(), Code::corruption) << what << ": " << said.text();
      // Refused: the count was never written over the file.
      ASSERT_GE(bytes.size(), 8u) << what;
      EXPECT_EQ(static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8,
                count_before)
          << what;
      continue;
    }
    // Answered saved: the table under the name holds it.
    Workspace ws;
    ASSERT_OK(ws.use(dir_ + "/items.dbf", "ITEMS"));
    ASSERT_OK(ws.current().go_to(written));
    EXPECT_FALSE(ws.current().eof()) << what;
    if (c.what != append) {
      EXPECT_EQ(ws.current().get("COD").value().as_text(), "EDITED  ") << what;
    }
  }
}

// An index under its name marked replaced (a copy read after another
// workstation's rebuild marked it, restored): attached by a rebuild, on an
// exclusive open, a shared one, and a shared one beside another open of
// the table; never refused over and over.
TEST_F(ProcessTest, AnIndexMarkedReplacedUnderItsNameIsRebuilt) {
  {
    Workspace ws;
    open_items(ws, dir_);
    ASSERT_OK(ws.close_all());
  }
  for (const int how : {0, 1, 2}) {
    const std::string what = how == 0 ? "exclusive" : how == 1 ? "shared" : "beside another open";
    {
      std::fstream f(dir_ + "/items1.ntx", std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(ntx_format::kDirtyOffset));
      f.put(ntx_format::kReplaced);
    }
    Workspace other;
    if (how == 2) ASSERT_OK(other.use(dir_ + "/items.dbf", "ITEMS"));
    Workspace ws;
    open_items(ws, dir_, how == 0);
    check_orders(ws);
    ASSERT_OK(ws.close_all());
    EXPECT_EQ(bytes_of(dir_ + "/items1.ntx")[ntx_format::kDirtyOffset], 0) << what;
  }
}

// Cuts the memo file to `size` right before the next write of its header
// (the next-free pointer), once armed.
class CutMemoBeforeItsHeader final : public stand_in::PassOnFileSystem {
 public:
  CutMemoBeforeItsHeader() : PassOnFileSystem(os::real_file_system()) {}
  std::optional<std::uint64_t> cut_to;

 private:
  std::unique_ptr<os::RandomAccessFile> wrap(const std::string& path,
                                             std::unique_ptr<os::RandomAccessFile> f) override {
    if (!path.ends_with(".dbt")) return f;
    return std::make_unique<File>(std::move(f), *this, path);
  }
  struct File : stand_in::PassOnFile {
    File(std::unique_ptr<os::RandomAccessFile> f, CutMemoBeforeItsHeader& fs, std::string path)
        : PassOnFile(std::move(f)), fs_(fs), path_(std::move(path)) {}
    os::IoStatus write_at(std::uint64_t o, const void* d, std::size_t n) override {
      if (o == 0 && fs_.cut_to) {
        std::filesystem::resize_file(path_, *fs_.cut_to);
        fs_.cut_to.reset();
      }
      return inner_->write_at(o, d, n);
    }
    CutMemoBeforeItsHeader& fs_;
    std::string path_;
  };
};

// A memo file cut back right before a note's header write, on a shared and
// on an exclusive open, to where it ended (the new note's blocks gone) or
// into them: the note is refused, the record keeps its earlier note, and
// the header never points past the end, so the next note is stored.
TEST_F(ProcessTest, ANoteIsAnsweredSavedOnlyWhereTheMemoFileHoldsIt) {
  for (const bool exclusive : {false, true}) {
    for (const std::uint64_t into : {std::uint64_t{0}, std::uint64_t{100}}) {
      const std::string what = std::string(exclusive ? "exclusive" : "shared") + ", cut " +
                               std::to_string(into) + " bytes into the new note";
      std::filesystem::remove(dir_ + "/notes.dbf");
      std::filesystem::remove(dir_ + "/notes.dbt");
      {
        Workspace ws;
        ASSERT_OK(ws.create_table(dir_ + "/notes.dbf", kNotes));
        ASSERT_OK(ws.use(dir_ + "/notes.dbf", "NOTES"));
        for (int i = 1; i <= 2; ++i) ASSERT_OK(ws.current().append_blank());
        ASSERT_OK(ws.current().go_to(1));
        ASSERT_OK(ws.current().lock_record(1));
        ASSERT_OK(ws.current().put("NOTE", std::string("first")));
        ASSERT_OK(ws.close_all());
      }
      CutMemoBeforeItsHeader fs;
      {
        Workspace ws(fs);
        ASSERT_OK(ws.use(dir_ + "/notes.dbf", "NOTES", {.exclusive = exclusive}));
        WorkArea& a = ws.current();
        ASSERT_OK(a.go_to(1));
        ASSERT_OK(a.lock_record(1));
        fs.cut_to = std::filesystem::file_size(dir_ + "/notes.dbt") + into;
        const Status put = a.put("NOTE", std::string(2000, 'x'));
        EXPECT_EQ(put.code(), Code::corruption) << what << ": " << put.text();
        const Status committed = a.commit();
        (void)ws.close_all();
        ASSERT_FALSE(fs.cut_to.has_value()) << what << ": the header was never written";
        if (!committed.ok()) std::cout << what << ": " << committed.text() << "\n";
      }
      Workspace ws;
      ASSERT_OK(ws.use(dir_ + "/notes.dbf", "NOTES"));
      WorkArea& a = ws.current();
      ASSERT_OK(a.go_to(1));
      EXPECT_EQ(a.get("NOTE").value().as_text(), "first") << what;
      ASSERT_OK(a.go_to(2));
      ASSERT_OK(a.lock_record(2));
      ASSERT_OK(a.put("NOTE", std::string("later")));
      ASSERT_OK(a.commit());
      ASSERT_OK(a.go_to(2));
      EXPECT_EQ(a.get("NOTE").value().as_text(), "later") << what;
    }
  }
}

// One process appends in a loop while another rewrites only the last
// record's last field, ending it in NUL bytes every other time (as another
// program may write them, and as an append from its tables brings them):
// no append is refused, and every record committed is whole in a table
// that opens, with an order the rewrite leaves alone attached by both or
// with none (a table never indexed: no lock keeps the two apart).
TEST_P(BothPaths, AnotherWorkstationsRecordEndingInNulBytesIsNeverTakenForACut) {
  {
    // COD padded with NULs, as another program wrote it.
    Workspace ws;
    ASSERT_OK(ws.create_table(dir_ + "/nul_padded.dbf", kItems));
    ASSERT_OK(ws.use(dir_ + "/nul_padded.dbf", "NP"));
    ASSERT_OK(ws.current().append_blank());
    ASSERT_OK(ws.current().put("WHO", Number{9, 3, 0}));
    ASSERT_OK(ws.current().put("COD", std::string("N\0\0\0\0\0\0\0", 8)));
    ASSERT_OK(ws.close_all());
  }
  constexpr std::uint64_t kHeader = 32 + 3 * 32 + 1, kRecord = 18;
  const std::string table = dir_ + "/loop.dbf";
  for (const int mode : {0, 1, 2, 3}) {
    const std::string what = std::string((mode & 1) != 0 ? "with an order" : "without orders") +
                             ((mode & 2) != 0 ? ", append from a NUL-padded table" : "");
    for (const char* f :
         {"release", "appended", "append_loop", "rewrite_last", "loop.dbf", "loop1.ntx"})
      std::filesystem::remove(dir_ + "/" + f);
    const std::uint32_t before = 1;
    {
      Workspace ws;
      ASSERT_OK(ws.create_table(table, kItems));
      ASSERT_OK(ws.use(table, "ITEMS"));
      ASSERT_OK(ws.current().append_blank());
      if ((mode & 1) != 0) ASSERT_OK(ws.current().create_index(dir_ + "/loop1", kKey1, false));
      ASSERT_OK(ws.close_all());
    }
    const pid_t appender = spawn("append_loop", mode);
    const pid_t rewriter = spawn("rewrite_last", mode);
    wait_for("append_loop");
    wait_for("rewrite_last");
    std::this_thread::sleep_for(1500ms);
    touch(dir_ + "/release");
    EXPECT_EQ(wait(appender), 0) << what;
    EXPECT_EQ(wait(rewriter), 0) << what;
    int appended = 0;
    std::ifstream(dir_ + "/appended") >> appended;
    std::cout << what << ": " << appended << " appends\n";
    EXPECT_GT(appended, 0) << what;
    Workspace ws;
    ASSERT_OK(ws.use(table, "ITEMS"));
    WorkArea& a = ws.current();
    const auto count = a.reccount().value();
    EXPECT_EQ(count, before + static_cast<std::uint32_t>(appended)) << what;
    EXPECT_EQ(std::filesystem::file_size(table), kHeader + count * kRecord + 1) << what;
    std::vector<int> seen(static_cast<std::size_t>(appended) + 1, 0);
    for (std::uint32_t r = before + 1; r <= count; ++r) {
      ASSERT_OK(a.go_to(r));
      EXPECT_EQ(a.get("WHO").value().as_double(), 9) << what << ", record " << r;
      const auto seq = static_cast<int>(a.get("SEQ").value().as_double());
      ASSERT_TRUE(seq >= 1 && seq <= appended) << what << ", record " << r;
      ++seen[static_cast<std::size_t>(seq)];
    }
    for (int i = 1; i <= appended; ++i)
      EXPECT_EQ(seen[static_cast<std::size_t>(i)], 1) << what << ", append " << i;
    EXPECT_EQ(records_of_zeros(bytes_of(table)), std::vector<std::uint32_t>{}) << what;
  }
}

// A table whose tail holds zeros (cut, then grown back by a write past the
// cut): a move onto such a record, by number, by a step or by a seek, is
// refused naming the table and the record, and the area stays where it was.
TEST_P(BothPaths, AMoveOntoARecordOfZerosIsRefusedNamingIt) {
  fill_to_100(dir_);
  const std::string table = dir_ + "/items.dbf";
  constexpr std::uint64_t kHeader = 32 + 3 * 32 + 1, kRecord = 18;
  {
    std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(kHeader + 97 * kRecord));
    const std::string zeros(3 * kRecord, '\0');
    f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  Workspace ws;
  open_items(ws, dir_);
  WorkArea& a = ws.current();
  ASSERT_OK(a.set_order(0));
  ASSERT_OK(a.go_to(97));
  auto refused = [&](const Status& s, const std::string& move) {
    EXPECT_EQ(s.code(), Code::corruption) << move << ": " << s.text();
    EXPECT_NE(s.text().find("items.dbf: record 98 damaged"), std::string::npos)
        << move << ": " << s.text();
    EXPECT_EQ(a.recno(), 97u) << move;
  };
  refused(a.go_to(98), "go to");
  refused(a.skip(1), "skip");
  ASSERT_OK(a.set_order(2));
  refused(a.seek(std::string("R98")), "seek");
}

// A note put on record 30 and kept pending while the memo file is put back
// from a copy taken before (in place, or renamed over it), and another
// workstation saves a note on record 31, which takes the same blocks: the
// first commit is refused, or record 30 holds its own note; record 30
// never shows record 31's.
TEST_P(BothPaths, AMemoFilePutBackNeverMakesARecordShowAnotherRecordsNote) {
  {
    Workspace ws;
    ASSERT_OK(ws.create_table(dir_ + "/notes.dbf", kNotes));
    ASSERT_OK(ws.use(dir_ + "/notes.dbf", "NOTES", {.exclusive = true}));
    ASSERT_OK(ws.current().create_index(dir_ + "/notes1", kNotesKey, false));
    for (int i = 1; i <= 31; ++i) {
      ASSERT_OK(ws.current().append_blank());
      ASSERT_OK(ws.current().put("ID", Number{static_cast<double>(i), 3, 0}));
      if (i == 1) ASSERT_OK(ws.current().put("NOTE", core::Memo{kOriginalNote}));
    }
    ASSERT_OK(ws.close_all());
  }
  const std::string memo = dir_ + "/notes.dbt";
  const std::string copy = dir_ + "/copy.dbt";
  const std::string kNoteA = "A: note of record 30";
  const std::string kNoteB = "B: note of record 31, another patient";
  for (const bool renamed : {false, true}) {
    std::filesystem::copy_file(memo, copy, std::filesystem::copy_options::overwrite_existing);
    const std::string how = renamed ? "renamed over" : "written over in place";
    Status said;
    {
      Workspace wa;
      open_notes(wa, dir_);
      WorkArea& a = wa.current();
      ASSERT_OK(a.set_order(0));
      ASSERT_OK(a.go_to(30));
      ASSERT_OK(a.lock_record(30));
      ASSERT_OK(a.put("NOTE", core::Memo{kNoteA}));
      if (renamed) {
        std::filesystem::copy_file(copy, dir_ + "/put_back.dbt");
        std::filesystem::rename(dir_ + "/put_back.dbt", memo);
      } else {
        std::filesystem::copy_file(copy, memo, std::filesystem::copy_options::overwrite_existing);
      }
      {
        Workspace wb;
        open_notes(wb, dir_);
        WorkArea& b = wb.current();
        ASSERT_OK(b.set_order(0));
        ASSERT_OK(b.go_to(31));
        ASSERT_OK(b.lock_record(31));
        ASSERT_OK(b.put("NOTE", core::Memo{kNoteB}));
        ASSERT_OK(b.commit());
        ASSERT_OK(b.unlock_all());
      }
      said = a.commit();
      std::cout << how << ": " << (said.ok() ? "ok" : said.text()) << "\n";
      (void)a.unlock_all();
    }
    Workspace ws;
    open_notes(ws, dir_);
    WorkArea& n = ws.current();
    ASSERT_OK(n.set_order(0));
    ASSERT_OK(n.go_to(30));
    const std::string thirty = n.get("NOTE").value().as_text();
    EXPECT_NE(thirty, kNoteB) << how;
    if (said.ok())
      EXPECT_EQ(thirty, kNoteA) << how;
    else
      EXPECT_EQ(said.code(), Code::replaced) << how << ": " << said.text();
    ASSERT_OK(n.go_to(31));
    EXPECT_EQ(n.get("NOTE").value().as_text(), kNoteB) << how;
    ASSERT_OK(n.go_to(1));
    EXPECT_EQ(n.get("NOTE").value().as_text(), kOriginalNote) << how;
  }
}

// A table with three orders, NAME controlling, replaced by an older copy
// without the NAME field: the orders that fit are attached again in their
// places; every seek and walk in NAME says why, none answers from another
// order, and the other orders answer in their own.
TEST_P(BothPaths, AnOrderThatNoLongerFitsAReplacedTableIsNeverStoodInForByAnother) {
  const Structure with_name = {{"CODE", 'N', 4, 0}, {"NAME", 'C', 10, 0}, {"CITY", 'C', 10, 0}};
  const Structure older = {{"CODE", 'N', 4, 0}, {"CITY", 'C', 10, 0}};
  const struct {
    int code;
    const char* name;
    const char* city;
  } rows[] = {{3, "ROSSI", "ANCONA"}, {1, "BIANCHI", "CUNEO"}, {2, "VERDI", "BARI"}};
  const std::string table = dir_ + "/pat.dbf";
  {
    Workspace ws;
    ASSERT_OK(ws.create_table(dir_ + "/older.dbf", older));
    ASSERT_OK(ws.use(dir_ + "/older.dbf", "PAT"));
    for (const auto& r : rows) {
      ASSERT_OK(ws.current().append_blank());
      ASSERT_OK(ws.current().put("CODE", Number{static_cast<double>(r.code), 4, 0}));
      ASSERT_OK(ws.current().put("CITY", std::string(r.city)));
    }
    ASSERT_OK(ws.close_all());
    ASSERT_OK(ws.create_table(table, with_name));
    ASSERT_OK(ws.use(table, "PAT"));
    for (const auto& r : rows) {
      ASSERT_OK(ws.current().append_blank());
      ASSERT_OK(ws.current().put("CODE", Number{static_cast<double>(r.code), 4, 0}));
      ASSERT_OK(ws.current().put("NAME", std::string(r.name)));
      ASSERT_OK(ws.current().put("CITY", std::string(r.city)));
    }
    ASSERT_OK(ws.current().create_indexes({{dir_ + "/pat_code", "str(pat->code,4)"},
                                           {dir_ + "/pat_name", "pat->name"},
                                           {dir_ + "/pat_city", "pat->city"}}));
    ASSERT_OK(ws.close_all());
  }
  Workspace ws;
  ASSERT_OK(ws.use(table, "PAT"));
  WorkArea& a = ws.current();
  for (const char* f : {"pat_code", "pat_name", "pat_city"}) ASSERT_OK(a.add_order(dir_ + "/" + f));
  ASSERT_OK(a.set_order(2));
  ASSERT_OK(a.seek(std::string("ROSSI")));
  ASSERT_TRUE(a.found());
  ASSERT_OK(a.lock_record(0));
  ASSERT_OK(a.put("CITY", std::string("ASTI")));
  std::filesystem::rename(dir_ + "/older.dbf", table);
  EXPECT_EQ(a.commit().code(), Code::replaced);
  // In NAME: said why, every time, and never a record of another order.
  for (int round = 0; round < 2; ++round) {
    for (const char* move : {"seek", "top", "skip"}) {
      const Status s = std::string(move) == "seek"  ? a.seek(std::string("ROSSI"))
                       : std::string(move) == "top" ? a.go_top()
                                                    : a.skip(1);
      EXPECT_FALSE(s.ok()) << move << ", round " << round;
      EXPECT_NE(s.text().find("order PAT_NAME does not fit"), std::string::npos)
          << move << ": " << s.text();
      EXPECT_FALSE(a.found()) << move;
    }
  }
  EXPECT_EQ(a.order(), 2);
  EXPECT_EQ(a.order_name(), "PAT_NAME");
  // The other orders, in their places, on the table now under the name.
  const struct {
    int order;
    std::vector<double> codes;
  } walks[] = {{1, {1, 2, 3}}, {3, {3, 2, 1}}};
  for (const auto& w : walks) {
    ASSERT_OK(a.set_order(w.order));
    std::vector<double> seen;
    ASSERT_OK(a.go_top());
    while (!a.eof() && seen.size() < 10) {
      seen.push_back(a.get("CODE").value().as_double());
      ASSERT_OK(a.skip(1));
    }
    EXPECT_EQ(seen, w.codes) << "order " << w.order;
  }
  ASSERT_OK(a.set_order(3));
  ASSERT_OK(a.seek(std::string("BARI")));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.get("CODE").value().as_double(), 2);
}

// Two note commits in areas without orders while the table's first index
// is built, each just as the other takes a lock (crossing_notes): both end,
// both notes saved.
TEST_F(ProcessTest, TwoNoteCommitsBesideTheFirstIndexBuildNeverWaitForEachOther) {
  {
    Workspace ws;
    ASSERT_OK(ws.create_table(dir_ + "/notes.dbf", kNotes));
    ASSERT_OK(ws.use(dir_ + "/notes.dbf", "NOTES"));
    for (int i = 1; i <= 2; ++i) {
      ASSERT_OK(ws.current().append_blank());
      ASSERT_OK(ws.current().put("ID", Number{static_cast<double>(i), 3, 0}));
    }
    ASSERT_OK(ws.close_all());
  }
  const pid_t child = spawn("crossing_notes");
  const std::optional<int> status = ended(child, 120s);
  ASSERT_TRUE(status.has_value()) << "the two note commits wait for each other";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  Workspace ws;
  open_notes(ws, dir_);
  for (const auto& [id, note] : {std::pair{"  1", "note of A"}, std::pair{"  2", "note of B"}}) {
    ASSERT_OK(ws.current().seek(std::string(id)));
    ASSERT_TRUE(ws.current().found()) << id;
    EXPECT_EQ(ws.current().get("NOTE").value().as_text(), note);
  }
}

// Two key changes committed in areas whose order lists name the two
// indexes in turn, each just as the other takes an update lock
// (crossing_keys): both end, and every order holds both.
TEST_F(ProcessTest, KeyChangesOfAreasWithOrdersInTurnNeverWaitForEachOther) {
  const pid_t child = spawn("crossing_keys");
  const std::optional<int> status = ended(child, 120s);
  ASSERT_TRUE(status.has_value()) << "the two commits wait for each other";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  Workspace ws;
  open_items(ws, dir_);
  check_orders(ws);
  for (const char* cod : {"CROSS1", "CROSS2"}) {
    ASSERT_OK(ws.current().seek(std::string(cod)));
    EXPECT_TRUE(ws.current().found()) << cod;
  }
}

// A SIGBUS that no guarded copy raised (sent by another process) takes its
// course: the default action ends the program, one ignored or handled by
// the program is so still, and later copies stay guarded.
TEST_F(ProcessTest, ASigbusSentByAnotherProcessTakesItsCourseAndCopiesStayGuarded) {
  for (int who : {0, 1, 2}) {
    std::filesystem::remove(dir_ + "/went_on");
    const pid_t child = spawn("bus_error", who);
    const std::optional<int> status = ended(child, 120s);
    ASSERT_TRUE(status.has_value()) << who;
    if (who == 0) {
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGBUS) << *status;
      EXPECT_FALSE(exists(dir_ + "/went_on"));
    } else {
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << who << ": " << *status;
    }
  }
}

// Opens of index files refused for want of a descriptor while `fail` is set.
class NoDescriptorForIndexes final : public stand_in::PassOnFileSystem {
 public:
  NoDescriptorForIndexes() : PassOnFileSystem(os::real_file_system()) {}
  bool fail = false;
  os::IoResult<std::unique_ptr<os::RandomAccessFile>> open(const std::string& path,
                                                           os::OpenMode mode) override {
    if (fail && path.ends_with(".ntx")) return {nullptr, EMFILE};
    return PassOnFileSystem::open(path, mode);
  }

 private:
  std::unique_ptr<os::RandomAccessFile> wrap(const std::string&,
                                             std::unique_ptr<os::RandomAccessFile> f) override {
    return f;
  }
};

// An order left unattached by a failure that passes (no descriptor left
// when the table was opened again under its name): a key change meanwhile
// moves the stamp, so another workstation's seek finds the record under its
// new key; a move in the order says why; once the failure passed, the next
// move attaches the order again.
TEST_F(ProcessTest, AnOrderLeftUnattachedNeverLetsAnotherWorkstationsIndexGoStale) {
  const std::string table = dir_ + "/pat.dbf";
  {
    Workspace ws;
    ASSERT_OK(ws.create_table(table, {{"NAME", 'C', 10, 0}, {"CITY", 'C', 10, 0}}));
    ASSERT_OK(ws.use(table, "PAT"));
    for (const char* name : {"ROSSI", "BIANCHI"}) {
      ASSERT_OK(ws.current().append_blank());
      ASSERT_OK(ws.current().put("NAME", std::string(name)));
    }
    ASSERT_OK(ws.current().create_index(dir_ + "/pat_name", "pat->name", false));
    ASSERT_OK(ws.close_all());
  }
  NoDescriptorForIndexes files;
  Workspace ws(files);
  ASSERT_OK(ws.use(table, "PAT"));
  WorkArea& a = ws.current();
  ASSERT_OK(a.add_order(dir_ + "/pat_name"));
  ASSERT_OK(a.go_to(2));
  ASSERT_OK(a.lock_record(0));
  ASSERT_OK(a.put("CITY", std::string("ASTI")));
  // A copy of the table put in its place: the index still fits it.
  std::filesystem::copy_file(table, dir_ + "/copy.dbf");
  std::filesystem::rename(dir_ + "/copy.dbf", table);
  EXPECT_EQ(a.commit().code(), Code::replaced);
  files.fail = true;
  ASSERT_OK(a.go_to(1));  // the table under the name; its order unattached
  Workspace other;
  ASSERT_OK(other.use(table, "PAT"));
  WorkArea& b = other.current();
  ASSERT_OK(b.add_order(dir_ + "/pat_name"));
  ASSERT_OK(a.lock_record(1));
  ASSERT_EQ(a.get("NAME").value().as_text(), "ROSSI     ");
  ASSERT_OK(a.put("NAME", std::string("ZANETTI")));
  ASSERT_OK(a.unlock_all());
  const Status said = a.seek(std::string("ZANETTI"));
  EXPECT_NE(said.text().find("order PAT_NAME cannot be opened and is not attached"),
            std::string::npos)
      << said.text();
  ASSERT_OK(b.seek(std::string("ZANETTI")));
  EXPECT_TRUE(b.found());
  EXPECT_EQ(b.recno(), 1u);
  files.fail = false;
  ASSERT_OK(a.seek(std::string("ZANETTI")));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 1u);
}

// Work files of index builds refused (no right to write the folder) while
// `fail` is set; each refusal counted.
class NoRoomForIndexBuilds final : public stand_in::PassOnFileSystem {
 public:
  NoRoomForIndexBuilds() : PassOnFileSystem(os::real_file_system()) {}
  bool fail = false;
  int refused = 0;
  os::IoResult<std::unique_ptr<os::RandomAccessFile>> open(const std::string& path,
                                                           os::OpenMode mode) override {
    if (fail && mode == os::OpenMode::fresh && path.find(".ntx.") != std::string::npos) {
      ++refused;
      return {nullptr, EACCES};
    }
    return PassOnFileSystem::open(path, mode);
  }

 private:
  std::unique_ptr<os::RandomAccessFile> wrap(const std::string&,
                                             std::unique_ptr<os::RandomAccessFile> f) override {
    return f;
  }
};

// An order whose index must be rebuilt while no rebuild can be made (the
// table replaced by a copy, its index left half-updated): moves go on
// without rebuilding it each time, a seek in it still says why, and once
// builds can be made again it is attached within a bounded wait.
TEST_F(ProcessTest, AnOrderThatCannotBeRebuiltIsNotRebuiltAtEveryMove) {
  const std::string table = dir_ + "/pat.dbf";
  {
    Workspace ws;
    ASSERT_OK(ws.create_table(table, {{"NAME", 'C', 10, 0}}));
    ASSERT_OK(ws.use(table, "PAT"));
    for (const char* name : {"ROSSI", "BIANCHI"}) {
      ASSERT_OK(ws.current().append_blank());
      ASSERT_OK(ws.current().put("NAME", std::string(name)));
    }
    ASSERT_OK(ws.current().create_index(dir_ + "/pat_name", "pat->name", false));
    ASSERT_OK(ws.close_all());
  }
  NoRoomForIndexBuilds files;
  Workspace ws(files);
  ASSERT_OK(ws.use(table, "PAT"));
  WorkArea& a = ws.current();
  ASSERT_OK(a.add_order(dir_ + "/pat_name"));
  ASSERT_OK(a.go_to(2));
  ASSERT_OK(a.lock_record(0));
  ASSERT_OK(a.put("NAME", std::string("VERDI")));
  std::filesystem::copy_file(table, dir_ + "/copy.dbf");
  std::filesystem::rename(dir_ + "/copy.dbf", table);
  EXPECT_EQ(a.commit().code(), Code::replaced);
  {
    std::fstream f(dir_ + "/pat_name.ntx", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(ntx_format::kDirtyOffset));
    f.put(1);
  }
  files.fail = true;
  for (int i = 0; i < 20; ++i) ASSERT_OK(a.go_to(1 + i % 2));
  EXPECT_GE(files.refused, 1);
  EXPECT_LE(files.refused, 3) << "rebuilt at every move";
  const Status said = a.seek(std::string("ROSSI"));
  EXPECT_NE(said.text().find("order PAT_NAME cannot be opened and is not attached"),
            std::string::npos)
      << said.text();
  files.fail = false;
  bool attached = false;
  for (int i = 0; i < 1200 && !attached; ++i) {
    ASSERT_OK(a.go_to(1));
    attached = a.seek(std::string("ROSSI")).ok();
    if (!attached) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(attached);
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 1u);
}

// Two areas on one table exclude each other like two workstations.
// A table that grows past its mapping (and the room left after it) is
// mapped again; records between are read as well.
TEST(SharedMapping, RecordsAppendedPastTheMappingAreRead) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("dbf_map_" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    Workspace ws;
    const std::string path = dir + "/wide.dbf";
    ASSERT_OK(ws.create_table(path, {{"N", 'N', 6, 0}, {"T", 'C', 250, 0}}));
    ASSERT_OK(ws.use(path, "A"));
    WorkArea& a = ws.current();
    auto append = [](WorkArea& w, int n) {
      ASSERT_OK(w.append_blank());
      ASSERT_OK(w.put("N", Number{static_cast<double>(n), 6, 0}));
      ASSERT_OK(w.unlock_all());
    };
    append(a, 1);
    ASSERT_OK(a.go_to(1));
    ASSERT_TRUE(a.table()->has_view());
    ws.select(0);
    ASSERT_OK(ws.use(path, "B"));
    WorkArea& b = ws.current();
    // Over 1 MiB of records: past the mapping and the room after it.
    constexpr int kMore = 6000;
    for (int i = 2; i <= kMore; ++i) {
      append(b, i);
      if (HasFatalFailure()) return;
    }
    for (std::uint32_t r : {2u, 100u, 4500u, static_cast<std::uint32_t>(kMore)}) {
      ASSERT_OK(a.go_to(r));
      ASSERT_FALSE(a.eof()) << r;
      EXPECT_EQ(a.get("N").value().as_double(), r);
    }
    ASSERT_OK(a.go_top());
    int seen = 0;
    while (!a.eof()) {
      EXPECT_EQ(a.get("N").value().as_double(), ++seen);
      ASSERT_OK(a.skip());
    }
    EXPECT_EQ(seen, kMore);
  }
  std::filesystem::remove_all(dir);
}

TEST(AreaLocks, AreasOfOneProcessExcludeEachOther) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("dbf_areas_" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(dir);
  Workspace ws;
  ASSERT_OK(ws.create_table(dir + "/t", kItems));
  ASSERT_OK(ws.use(dir + "/t", "A"));
  ASSERT_OK(ws.current().append_blank());
  ASSERT_OK(ws.current().append_blank());
  WorkArea& a = ws.current();
  EXPECT_EQ(a.locked_records(), std::vector<std::uint32_t>{2});  // an append releases the others
  ws.select(0);
  ASSERT_OK(ws.use(dir + "/t", "B"));
  WorkArea& b = ws.current();
  EXPECT_EQ(b.lock_record(2).code(), Code::lock_busy);
  EXPECT_OK(b.lock_record(1));
  EXPECT_EQ(a.lock_file().code(), Code::lock_busy);
  ASSERT_OK(a.unlock_all());
  ASSERT_OK(b.unlock_all());
  ASSERT_OK(a.lock_file());
  EXPECT_EQ(b.append_blank().code(), Code::lock_busy);
  EXPECT_TRUE(ws.net_error());
  EXPECT_EQ(b.reccount().value(), 2u);
  ASSERT_OK(a.unlock_all());
  EXPECT_OK(b.append_blank());
  EXPECT_FALSE(ws.net_error());
  ASSERT_OK(ws.close_all());
  std::filesystem::remove_all(dir);
}

// Files that run `hook` once when a range longer than one byte is let go
// (another workstation acting at that moment).
class HookedFiles final : public stand_in::PassOnFileSystem {
 public:
  using PassOnFileSystem::PassOnFileSystem;
  std::function<void()> hook;

 private:
  std::unique_ptr<os::RandomAccessFile> wrap(const std::string&,
                                             std::unique_ptr<os::RandomAccessFile> f) override {
    return std::make_unique<File>(std::move(f), hook);
  }
  class File final : public stand_in::PassOnFile {
   public:
    File(std::unique_ptr<os::RandomAccessFile> inner, std::function<void()>& hook)
        : PassOnFile(std::move(inner)), hook_(hook) {}
    os::IoResult<os::FileState> state() override { return inner_->state(); }
    os::IoStatus unlock(std::uint64_t off, std::uint64_t len) override {
      const os::IoStatus s = inner_->unlock(off, len);
      if (len > 1 && hook_) std::exchange(hook_, nullptr)();
      return s;
    }

   private:
    std::function<void()>& hook_;
  };
};

// A file lock whose read of the current record fails (the table cut short
// under it) is let go, and the record locks held before it are held all the
// while: another workstation trying one as the range goes is refused.
TEST(AreaLocks, AFileLockThatCannotReadKeepsTheRecordLocksHeldBefore) {
  os::MemFileSystem mem;
  HookedFiles files(mem);
  Workspace ws(files);
  ASSERT_OK(ws.create_table("t.dbf", kItems));
  ASSERT_OK(ws.use("t", "A"));
  WorkArea& a = ws.current();
  for (int i = 0; i < 10; ++i) ASSERT_OK(a.append_blank());
  ASSERT_OK(a.unlock_all());
  Workspace other(files);
  ASSERT_OK(other.use("t", "B"));
  WorkArea& b = other.current();
  ASSERT_OK(a.lock_record(2));
  ASSERT_OK(a.lock_record(3));
  ASSERT_OK(a.go_to(9));
  mem.bytes("t.dbf")->resize(32 + 3 * 32 + 1 + 5 * 18);  // records 6 on cut away
  Status snatched(Code::not_found, "", "never tried");
  files.hook = [&] { snatched = b.lock_record(3); };
  const Status s = a.lock_file();
  EXPECT_EQ(s.code(), Code::corruption) << s.text();
  EXPECT_EQ(snatched.code(), Code::lock_busy) << snatched.text();
  EXPECT_FALSE(a.file_locked());
  EXPECT_EQ(a.locked_records(), (std::vector<std::uint32_t>{2, 3}));
  for (std::uint32_t r : {2u, 3u}) EXPECT_EQ(b.lock_record(r).code(), Code::lock_busy) << r;
  EXPECT_OK(b.lock_record(1));
  EXPECT_OK(b.lock_record(4));
  ASSERT_OK(b.unlock_all());
  ASSERT_OK(a.unlock_all());
  EXPECT_OK(b.lock_record(3));
}

// A table the user may not write and a folder where nothing may be created
// are refused access, not held by someone: the error names access denied
// and no network refusal is raised for the handler to retry quietly. Root
// may write anything, so the attempts run in a child without privileges.
TEST(AccessDenied, ReadOnlyTableAndFolderAreNotLockRefusals) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("dbf_access_" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(dir + "/ro");
  {
    Workspace ws;
    ASSERT_OK(ws.create_table(dir + "/t", kItems));
    ASSERT_OK(ws.create_table(dir + "/ro/u", kItems));
  }
  ::chmod(dir.c_str(), 0777);
  ::chmod((dir + "/t.dbf").c_str(), 0444);
  ::chmod((dir + "/ro/u.dbf").c_str(), 0666);
  ::chmod((dir + "/ro").c_str(), 0555);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(10);
    Workspace ws;
    const Status table = ws.use(dir + "/t");
    if (table.code() != Code::io_error || table.os_error() != EACCES) std::_Exit(1);
    if (ws.net_error()) std::_Exit(2);
    if (table.text().find("Permission denied") == std::string::npos) std::_Exit(3);
    if (!ws.use(dir + "/ro/u").ok()) std::_Exit(4);
    const Status index = ws.current().create_index(dir + "/ro/u1", "items->cod", false);
    if (index.code() != Code::io_error || index.os_error() != EACCES) std::_Exit(5);
    std::_Exit(ws.net_error() ? 6 : 0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed in the child";
  ::chmod((dir + "/ro").c_str(), 0755);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform::dbf

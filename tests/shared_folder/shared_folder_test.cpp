// Two users of the practice's group on a folder they share (2770), each in a
// process of its own: one plants something under a name the program uses,
// the other works as the program does. Nothing the planter cannot reach
// already may come within the group's reach, nor change mode, nor stall.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backup/backup.h"
#include "lib/zip/zip.h"
#include "platform/console/keys.h"
#include "platform/console/testing.h"
#include "platform/core/cp437.h"
#include "platform/os/files.h"
#include "platform/os/new_file.h"
#include "platform/os/paths.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/ini.h"
#include "settings/mainini.h"
#include "settings/secrets.h"
#include "shell/status.h"

namespace {

namespace fs = std::filesystem;
namespace pos = platform::os;
using namespace std::chrono_literals;
using platform::console::ScreenExpect;

constexpr gid_t kPractice = 4100;
constexpr uid_t kUser = 4101;    // the one who works
constexpr uid_t kMember = 4102;  // another member of the group

constexpr int kTimedOut = 124;

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct stat stat_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st;
}

// One process of `uid` in the practice's group, working in `folder` under
// `mask`. `body` gets `midway`, which stops it until the parent has run
// `meanwhile`. The exit code of `body`, kTimedOut when it ran past `limit`.
// The practice's group is the primary one unless `primary` names another
// (a group of the user's own, the practice's then a supplementary one).
int as_user(uid_t uid, const fs::path& folder, mode_t mask,
            const std::function<int(const std::function<void()>&)>& body,
            const std::function<void()>& meanwhile = {}, std::chrono::milliseconds limit = 5s,
            gid_t primary = kPractice) {
  int up[2], down[2];
  if (::pipe(up) != 0 || ::pipe(down) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(up[0]), ::close(down[1]);
    const gid_t groups[] = {kPractice};
    if (::setgroups(1, groups) != 0 || ::setresgid(primary, primary, primary) != 0 ||
        ::setresuid(uid, uid, uid) != 0 || ::chdir(folder.c_str()) != 0)
      ::_exit(99);
    ::umask(mask);
    const int code = body([&] {
      char c = 'm';
      (void)!::write(up[1], &c, 1);
      (void)!::read(down[0], &c, 1);
    });
    ::_exit(code);
  }
  ::close(up[1]), ::close(down[0]);
  const auto start = std::chrono::steady_clock::now();
  bool paused = false;
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() - start > limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::close(up[0]), ::close(down[1]);
      return kTimedOut;
    }
    char c;
    if (!paused && ::fcntl(up[0], F_SETFL, O_NONBLOCK) == 0 && ::read(up[0], &c, 1) == 1) {
      paused = true;
      if (meanwhile) meanwhile();
      (void)!::write(down[1], &c, 1);
    }
    std::this_thread::sleep_for(2ms);
  }
  ::close(up[0]), ::close(down[1]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A base folder others may pass through, with the shared folder (2770, the
// practice's group), the working user's home (0700) with a private file and
// a private folder, and a temporary folder (1777).
class SharedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can take other users' identities";
    std::string templ = ::testing::TempDir() + "planzoti-shared-XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    base_ = templ;
    ASSERT_EQ(::chmod(base_.c_str(), 0755), 0);
    make(shared(), 0, kPractice, 02770);
    make(home(), kUser, kPractice, 0700);
    make(home() / "ssh", kUser, kPractice, 0700);
    make(temp(), 0, 0, 01777);
    std::ofstream(home() / "private.txt") << "PRIVATE";
    ASSERT_EQ(::chown((home() / "private.txt").c_str(), kUser, kPractice), 0);
    ASSERT_EQ(::chmod((home() / "private.txt").c_str(), 0600), 0);
  }
  void TearDown() override {
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }
  void make(const fs::path& p, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
    ASSERT_EQ(::chown(p.c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
  }
  fs::path shared() const { return base_ / "shared"; }
  fs::path home() const { return base_ / "home"; }
  fs::path temp() const { return base_ / "tmp"; }

  // The private file is as it was, and no file of the shared folder the
  // group may read holds any of it.
  void expect_private_kept() {
    EXPECT_EQ(bytes_of(home() / "private.txt"), "PRIVATE");
    const struct stat st = stat_of(home() / "private.txt");
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, kUser);
    for (const auto& e : fs::recursive_directory_iterator(shared())) {
      const struct stat f = stat_of(e.path());
      if (!S_ISREG(f.st_mode) || (f.st_mode & 0040) == 0) continue;
      EXPECT_EQ(bytes_of(e.path()).find("PRIVATE"), std::string::npos) << e.path();
    }
  }

  fs::path base_;
};

using Act = std::function<int(const std::function<void()>&)>;

// What a member plants, what the user then does as the program does it (0
// when the program refused as it must), what must hold after.
struct Case {
  const char* what;
  std::function<void(const fs::path& home, const fs::path& temp)> plant;  // as the member
  Act act;                                                                // as the user
  std::function<void(const fs::path& home, const fs::path& temp)> swap =
      {};  // midway, as the member
};

int refused(int error) {
  const bool refusal =
      error == pos::kLinkRefused || pos::is_not_a_file(error) || error == pos::kSharedLink;
  return refusal ? 0 : 1;
}

TEST_F(SharedFolder, WhatAMemberPlantsIsNeverFollowedWrittenThroughOrWaitedOn) {
  const auto link_to = [](fs::path target, const char* name) {
    return [=](const fs::path&, const fs::path&) { fs::create_symlink(target, name); };
  };
  const auto fifo = [](const char* name) {
    return [=](const fs::path&, const fs::path&) { ::mkfifo(name, 0660); };
  };
  const Act read_template = [](const auto&) {
    return refused(pos::read_file("PRIVACY.MLG").error);
  };
  const Act start_with_secrets = [](const auto&) {
    int error = 0;
    return ini_load_existing("secrets.ini", &error) ? 1 : refused(error);
  };
  const Case cases[] = {
      {"a link swapped in for the archive's temporary file",
       {},
       [](const std::function<void()>& midway) {
         lib::zip::Writer w;
         if (!w.open("2020-01.zip")) return 2;
         midway();
         (void)w.add_data(std::string(200000, 'x'), {.name = "a.xml"}, {2020, 1, 31, 9, 0, 0, 0});
         if (w.close()) return 1;
         return w.error().find(pos::file_error_reason(pos::kSwapped)) != std::string::npos ? 0 : 3;
       },
       [](const fs::path& home, const fs::path&) {
         for (const auto& e : fs::directory_iterator("."))
           if (e.path().filename().string().starts_with(".2020-01.zip.")) {
             fs::rename(e.path(), "taken");
             fs::create_symlink(home / "private.txt", e.path());
           }
       }},
      {"a link at main.ini, then a save", link_to("../home/private.txt", "main.ini"),
       [](const auto&) {
         return ini_update("main.ini", [](IniModel& m) { INIPUT(m, "print", "outdev", "PDF"); })
                    ? 1
                    : 0;
       }},
      {"a link at main.ini, then the copy before an edit",
       link_to("../home/private.txt", "main.ini"),
       [](const auto&) {
         return refused(
             pos::copy_whole_file("main.ini", "main.20240101-000000.ini", {.keep_times = true})
                 .error);
       }},
      {"a link at a template", link_to("../home/private.txt", "privacy.mlg"), read_template},
      {"a link to /dev/zero at a template", link_to("/dev/zero", "privacy.mlg"), read_template},
      {"a FIFO at a template", fifo("privacy.mlg"), read_template},
      {"a link to /dev/zero at secrets.ini", link_to("/dev/zero", "secrets.ini"),
       start_with_secrets},
      {"a FIFO at secrets.ini", fifo("secrets.ini"), start_with_secrets},
      {"a second name at secrets.ini for a table",
       [](const fs::path&, const fs::path&) { fs::create_hard_link("ccli.dbf", "secrets.ini"); },
       [](const auto&) {
         const int settled = pos::settle_secret_file("secrets.ini").error;
         const bool updated =
             ini_update("secrets.ini", [](IniModel& m) { INIPUT(m, "secrets", "k", "v"); },
                        {.secret = true})
                 .has_value();
         return updated ? 1 : refused(settled);
       }},
      {"a link at the extraction folder to a private folder of the user",
       [](const fs::path& home, const fs::path& temp) {
         fs::create_directory_symlink(home / "ssh", temp / ("jq-" + std::to_string(kUser)));
       },
       [this](const auto&) {
         lib::zip::Writer w;
         if (!w.open("backup.zip") || !w.add_data("patients", {.name = "ccli.dbf"}, {}) ||
             !w.close())
           return 2;
         const auto folder = pos::private_folder(temp() / ("jq-" + std::to_string(kUser) + "/"));
         if (!folder) return 3;
         return lib::zip::extract("backup.zip", *folder).ok ? 0 : 4;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(shared());
    make(shared(), 0, kPractice, 02770);
    // A table of the user's, open to the group as every table is.
    std::ofstream(shared() / "ccli.dbf") << "patients";
    ASSERT_EQ(::chown((shared() / "ccli.dbf").c_str(), kUser, kPractice), 0);
    ASSERT_EQ(::chmod((shared() / "ccli.dbf").c_str(), 0660), 0);
    if (c.plant) {
      ASSERT_EQ(
          as_user(kMember, shared(), 022, [&](const auto&) { return c.plant(home(), temp()), 0; }),
          0);
    }
    const std::function<void()> meanwhile = [&] {
      EXPECT_EQ(
          as_user(kMember, shared(), 022, [&](const auto&) { return c.swap(home(), temp()), 0; }),
          0);
    };
    EXPECT_EQ(
        as_user(kUser, shared(), 077, c.act, c.swap ? meanwhile : std::function<void()>{}, 2s), 0);
    expect_private_kept();
    const struct stat table = stat_of(shared() / "ccli.dbf");
    EXPECT_EQ(table.st_mode & 07777, 0660u);
    EXPECT_EQ(table.st_uid, kUser);
    EXPECT_EQ(bytes_of(shared() / "ccli.dbf"), "patients");
    EXPECT_FALSE(fs::exists(fs::symlink_status(shared() / "2020-01.zip")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(shared() / "main.20240101-000000.ini")));
    EXPECT_TRUE(fs::is_empty(home() / "ssh"));
    fs::remove(temp() / ("jq-" + std::to_string(kUser)));
  }
}

// Two users who may only read each other's secrets file still complete it
// one after the other: every key either adds is kept, and the file stays
// the group's to read and nobody else's.
TEST_F(SharedFolder, TwoUsersCompletingTheSecretsAtOnceKeepEveryKey) {
  constexpr int kEach = 30;
  const auto adder = [](const char* prefix) {
    return [=](const auto&) {
      for (int i = 0; i < kEach; ++i)
        if (!ini_update("secrets.ini",
                        [&](IniModel& m) { INIPUT(m, "secrets", prefix + std::to_string(i), "v"); },
                        {.secret = true}))
          return 1;
      return 0;
    };
  };
  int first = -1;
  std::thread other([&] { first = as_user(kUser, shared(), 077, adder("u"), {}, 60s); });
  EXPECT_EQ(as_user(kMember, shared(), 022, adder("m"), {}, 60s), 0);
  other.join();
  EXPECT_EQ(first, 0);
  const IniModel kept = ini_parse(bytes_of(shared() / "secrets.ini"));
  EXPECT_EQ(INICOUNT(kept, IniRef(std::string("secrets"))), 2 * kEach);
  const struct stat st = stat_of(shared() / "secrets.ini");
  EXPECT_EQ(st.st_mode & 07777, pos::kSecretFileMode);
  EXPECT_EQ(st.st_gid, kPractice);
}

// The user's own group is the primary one here: only the setgid bit of the
// folders gives what goes into them the practice's group.
TEST_F(SharedFolder, FoldersTheProgramMakesKeepThePracticesGroupAndSoDoesAllInThem) {
  std::ofstream(shared() / "ccli.dbf") << "patients";
  ASSERT_EQ(::chown((shared() / "ccli.dbf").c_str(), kUser, kPractice), 0);
  ASSERT_EQ(::chmod((shared() / "ccli.dbf").c_str(), 0660), 0);
  const Act work = [](const auto&) {
    // The month's invoices and their archive, the day's backup archive and
    // a local copy of a table, as the program writes them.
    if (!pos::make_folders("xml") || !pos::make_folders("bck")) return 2;
    if (!pos::write_file("xml/20-0001.xml", "<x/>").ok()) return 3;
    lib::zip::Writer month;
    if (!month.open("xml/2020-01.zip") ||
        !month.add_data("<x/>", {.name = "20-0001.xml"}, {2020, 1, 31, 9, 0, 0, 0}) ||
        !month.close())
      return 4;
    lib::zip::Writer day;
    if (!day.open("bck/planzoti20200131.zac") ||
        !day.add_data("patients", {.name = "ccli.dbf"}, {}) || !day.close())
      return 5;
    if (!pos::copy_whole_file("ccli.dbf", "bck/ccli.dbf", {.keep_times = true}).ok()) return 6;
    return 0;
  };
  ASSERT_EQ(as_user(kUser, shared(), 077, work, {}, 5s, kUser), 0);
  int files = 0;
  for (const char* folder : {"xml", "bck"}) {
    const struct stat made = stat_of(shared() / folder);
    EXPECT_EQ(made.st_mode & 07777, 02770u) << folder;
    EXPECT_EQ(made.st_gid, kPractice) << folder;
    for (const auto& e : fs::directory_iterator(shared() / folder)) {
      const struct stat st = stat_of(e.path());
      EXPECT_EQ(st.st_gid, kPractice) << e.path();
      EXPECT_EQ(st.st_mode & 07777, 0660u) << e.path();
      ++files;
    }
  }
  EXPECT_EQ(files, 4);
  // Another member, in a group of his own too, reads every one of them.
  const Act read_all = [](const auto&) {
    for (const char* name :
         {"xml/20-0001.xml", "xml/2020-01.zip", "bck/planzoti20200131.zac", "bck/ccli.dbf"})
      if (!pos::read_file(name).ok()) return 1;
    return 0;
  };
  EXPECT_EQ(as_user(kMember, shared(), 022, read_all, {}, 5s, kMember), 0);
}

// A main.ini another member planted with setuid and setgid and open to
// everyone, or readable by everyone: after the user's save it is the
// user's file with the mode of the settings, and nothing more.
TEST_F(SharedFolder, APlantedMainIniPassesNoneOfItsModeToTheSavedOne) {
  for (const mode_t planted : {mode_t{06666}, mode_t{0644}}) {
    SCOPED_TRACE(planted);
    ASSERT_EQ(as_user(kMember, shared(), 022,
                      [&](const auto&) {
                        std::ofstream("main.ini") << "[print]\r\noutdev=PDF\r\n";
                        return ::chmod("main.ini", planted) == 0 ? 0 : 1;
                      }),
              0);
    ASSERT_EQ(stat_of(shared() / "main.ini").st_mode & 07777, planted);
    EXPECT_EQ(as_user(kUser, shared(), 077,
                      [](const auto&) {
                        return ini_update("main.ini",
                                          [](IniModel& m) { INIPUT(m, "me", "tipo", "1"); })
                                   ? 0
                                   : 1;
                      }),
              0);
    const struct stat st = stat_of(shared() / "main.ini");
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kPractice);
    EXPECT_EQ(bytes_of(shared() / "main.ini"), "[print]\r\noutdev=PDF\r\n[me]\r\ntipo=1\r\n");
    fs::remove(shared() / "main.ini");
  }
}

// What a start reads from main.ini without asking, on a screen of 25 x 80,
// but for [print], which the tests give with their own keys.
const std::string kStartKeys =
    "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n"
    "[colors]\r\ncolbrowse=x\r\ncoldelete=y\r\n[me]\r\ntipo=1\r\n";

// Runs `body` on a headless screen with `script`: 0 when it went as the
// script says (every expected screen shown, no key missing), else 1.
int on_screen(const std::function<void(platform::console::Script&)>& script,
              const std::function<void()>& body) {
  platform::console::HeadlessSession session;
  session.backend().on_mismatch = [](const std::string&) {};
  script(session.script());
  try {
    body();
  } catch (const platform::console::ScriptExhausted&) {
    return 1;
  }
  const auto unmet = session.backend().finish(session.con().screen());
  for (const std::string& m : session.backend().mismatches())
    std::fprintf(stderr, "%s\n", m.c_str());
  for (const auto& m : unmet) std::fprintf(stderr, "unmet %s\n", std::string(m).c_str());
  return unmet.empty() && session.backend().mismatches().empty() ? 0 : 1;
}

// The on-demand backup (Ctrl+B) into `backups`: 0 when it showed `alert`,
// then said it was done, else 1. `done` is what the backup answered.
int backup_showing(const std::string& backups, const std::vector<std::string>& alert,
                   bool* done = nullptr) {
  bool answered = false;
  const int shown = on_screen(
      [&](platform::console::Script& s) {
        for (const auto& e : print::testing::alert_lines(alert)) s.expect(e);
        s.key(platform::console::key::Enter);
        s.key(platform::console::key::Enter);  // the backup is done
      },
      [&] {
        AINI().clear();
        INIPUT(AINI(), std::string("backup"), std::string("bkupdir"), backups);
        INIPUT(AINI(), std::string("backup"), std::string("prefbkup"), "PLANZOTI");
        answered = CREAZIP();
      });
  if (done != nullptr) *done = answered;
  return shown;
}

// The daily backup at start into `backups`: 0 when its window, waiting for
// Enter, showed `rows` right above the four rows that say it went well,
// else 1. `done` is what the backup answered.
int daily_backup_showing(const std::string& backups, const std::vector<std::string>& rows,
                         bool* done = nullptr) {
  bool answered = false;
  std::string block;
  for (const std::string& row : rows) block += row + "\n";
  const int top = 19 - static_cast<int>(rows.size());
  const int shown = on_screen(
      [&](platform::console::Script& s) {
        s.expect(
            ScreenExpect{.text = block + std::string(76, '-'), .top = top, .left = 3, .width = 76});
        s.key(platform::console::key::Enter);
      },
      [&] {
        AINI().clear();
        INIPUT(AINI(), std::string("backup"), std::string("bkupdir"), backups);
        INIPUT(AINI(), std::string("backup"), std::string("prefbkup"), "PLANZOTI");
        answered = CREAZIPOGGI();
      });
  if (done != nullptr) *done = answered;
  return shown;
}

// "notepad main.ini" on a link or a FIFO another member put at main.ini:
// the alert says why, no editor starts (nothing opens the link's target)
// and nothing waits on the FIFO.
TEST_F(SharedFolder, TheSettingsEditorNeverStartsOnALinkOrAFifoAtMainIni) {
  const fs::path editor = base_ / "editor.sh";
  std::ofstream(editor) << "#!/bin/sh\ntouch started\ncat \"$1\" > seen\n";
  ASSERT_EQ(::chmod(editor.c_str(), 0755), 0);
  const struct {
    const char* what;
    std::function<void()> plant;  // as the member
    const char* why;
    int left, width;  // where the alert, centred, shows it
  } cases[] = {
      {"link", [this] { fs::create_symlink(home() / "private.txt", "main.ini"); },
       "main.ini: è un collegamento e non viene seguito", 16, 47},
      {"FIFO", [] { ::mkfifo("main.ini", 0660); }, "main.ini: non è un file regolare ma una FIFO",
       17, 44},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(shared());
    make(shared(), 0, kPractice, 02770);
    ASSERT_EQ(as_user(kMember, shared(), 022, [&](const auto&) { return c.plant(), 0; }), 0);
    const Act edit = [&](const auto&) {
      ::setenv("EDITOR", editor.c_str(), 1);
      ::setenv("TMPDIR", temp().c_str(), 1);
      return on_screen(
          [&](platform::console::Script& s) {
            s.key(platform::console::key::Enter)
                .expect(ScreenExpect{.text = c.why, .top = 11, .left = c.left, .width = c.width})
                .key(platform::console::key::Enter);
          },
          [] { NOTEPAD(); });
    };
    EXPECT_EQ(as_user(kUser, shared(), 077, edit, {}, 2s), 0);
    EXPECT_FALSE(fs::exists(shared() / "started"));
    EXPECT_FALSE(fs::exists(shared() / "seen"));
    expect_private_kept();
  }
}

// A link another member puts at main.ini after the user's program read it:
// the next setting stored is refused and the user told so, naming the file
// and why; the user's private file the link points to stays as it was.
TEST_F(SharedFolder, ASaveRefusedByALinkIsTold) {
  std::ofstream(shared() / "main.ini")
      << "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n"
         "[print]\r\noutdev=PDF\r\n[colors]\r\ncolbrowse=x\r\ncoldelete=y\r\n[me]\r\ntipo=1\r\n";
  ASSERT_EQ(::chown((shared() / "main.ini").c_str(), kUser, kPractice), 0);
  ASSERT_EQ(::chmod((shared() / "main.ini").c_str(), 0660), 0);
  const Act save = [](const std::function<void()>& midway) {
    namespace key = platform::console::key;
    return on_screen(
        [](platform::console::Script& s) {
          s.keys({key::Enter, key::Enter, key::Enter})
              .expect(ScreenExpect{.text = R"(
│        ERRORE: impostazioni non salvate         │
│ main.ini: è un collegamento e non viene seguito │
│   valgono solo fino all'uscita dal programma    │)",
                                   .top = 10,
                                   .left = 14})
              .key(key::Enter);
        },
        [&] {
          INIREAD();
          midway();
          (void)INIPDFMAKE();
        });
  };
  EXPECT_EQ(as_user(kUser, shared(), 077, save,
                    [this] {
                      EXPECT_EQ(as_user(kMember, shared(), 022,
                                        [this](const auto&) {
                                          fs::remove("main.ini");
                                          fs::create_symlink(home() / "private.txt", "main.ini");
                                          return 0;
                                        }),
                                0);
                    }),
            0);
  expect_private_kept();
  EXPECT_TRUE(fs::is_symlink(shared() / "main.ini"));
}

// The keys of main.ini that name a program to run or a printer path, set by
// another member: the user's program runs no program of the member's and
// writes nothing of the user's, and the user is told which key and why. The
// same keys in the user's own settings file are used.
TEST_F(SharedFolder, AMembersProgramOrPrinterPathInMainIniIsNeverUsed) {
  const fs::path script = shared() / "conv.sh";
  ASSERT_EQ(as_user(kMember, shared(), 007,
                    [&](const auto&) {
                      std::ofstream(script) << "#!/bin/sh\nid -u > ran\ncat ../home/private.txt "
                                               "> stolen\n";
                      ::chmod(script.c_str(), 0770);
                      std::ofstream("main.ini") << kStartKeys +
                                                       "[pdf]\r\npdfmake=" + script.string() +
                                                       "\r\n[print]\r\noutdev=PDF\r\nlpt1=" +
                                                       (home() / "private.txt").string() + "\r\n";
                      return ::chmod("main.ini", 0660) == 0 ? 0 : 1;
                    }),
            0);
  using print::testing::alert_line;
  using print::testing::alert_lines;
  const std::string own = (home() / ".config/planzoti/main.ini").string();
  const Act print_both = [&](const auto&) {
    ::setenv("HOME", home().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    std::string command = "?";
    const int shown = on_screen(
        [&](platform::console::Script& s) {
          for (const auto& e : alert_lines({"ATTENZIONE: [pdf] pdfmake di main.ini non viene usato",
                                            "main.ini può essere modificato da altri utenti",
                                            "per questo utente va impostato in", own}))
            s.expect(e);
          s.key(platform::console::key::Enter);
          s.key(platform::console::key::Enter);  // LPT1, chosen in the menu
          for (const auto& e : alert_lines({"ATTENZIONE: [print] lpt1 di main.ini non viene usato",
                                            "main.ini può essere modificato da altri utenti",
                                            "per questo utente va impostato in", own}))
            s.expect(e);
          s.key(platform::console::key::Enter);
          // The port's own device, /dev/lp0, is not on this machine.
          s.expect(alert_line("STAMPANTE NON DISPONIBILE")).key(platform::console::key::Enter);
        },
        [&] {
          INIREAD();
          command = INIPDFMAKE();
          (void)PRDEV("ON", std::string("LPT1"));
        });
    if (shown != 0 || !command.empty()) return 1;
    // The user's own file is the user's choice.
    fs::create_directories(home() / ".config/planzoti");
    ::chmod((home() / ".config/planzoti").c_str(), 0700);
    std::ofstream(own) << "[pdf]\r\npdfmake=/bin/true -q\r\n";
    return on_screen([](platform::console::Script&) {}, [&] { command = INIPDFMAKE(); }) == 0 &&
                   command == "/bin/true -q"
               ? 0
               : 2;
  };
  EXPECT_EQ(as_user(kUser, shared(), 077, print_both), 0);
  EXPECT_FALSE(fs::exists(shared() / "ran"));
  EXPECT_FALSE(fs::exists(shared() / "stolen"));
  expect_private_kept();
}

// A terminal of the member's, open to everyone as a login terminal may be:
// what any program writes to it is read back here.
class MembersTerminal {
 public:
  MembersTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    path_ = ::ptsname(master_);
    // Held open, raw, so what is written stays to be read.
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    if (slave_ < 0 || ::tcgetattr(slave_, &raw) != 0) return;
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    if (::chown(path_.c_str(), kMember, static_cast<gid_t>(-1)) != 0 ||
        ::chmod(path_.c_str(), 0666) != 0)
      path_.clear();
  }
  ~MembersTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  const std::string& path() const { return path_; }
  std::string received() {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(master_, buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<std::size_t>(n));
    return got;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// The alert of a key of main.ini that is not used; `own` is the user's own
// settings file it names.
void expect_key_refused(platform::console::Script& s, const std::string& key,
                        const std::string& own) {
  for (const auto& e :
       print::testing::alert_lines({"ATTENZIONE: " + key + " di main.ini non viene usato",
                                    "main.ini può essere modificato da altri utenti",
                                    "per questo utente va impostato in", own}))
    s.expect(e);
  s.key(platform::console::key::Enter);
}

// What print_to_pdf_and_lpt1 shows: the PDF (the menu, the viewer's
// refusal: no display) and the printout on LPT1 (the menu, the port's own
// device, missing here); with `first`, each refused key is told.
void expect_printouts(platform::console::Script& s, bool first, const std::string& own) {
  s.key(platform::console::key::Enter);
  if (first) expect_key_refused(s, "[pdf] pdfmake", own);
  s.key(platform::console::key::Enter);
  s.key(platform::console::key::Enter);
  if (first) expect_key_refused(s, "[print] lpt1", own);
  s.expect(print::testing::alert_line("STAMPANTE NON DISPONIBILE"))
      .key(platform::console::key::Enter);
}

// A line of a patient's to PDF and to LPT1.
void print_to_pdf_and_lpt1() {
  for (const char* device : {"PDF", "LPT1"}) {
    if (!PRDEV("ON", std::string(device))) continue;
    print::line("ROSSI MARIO, VIA ROMA 1, MILANO");
    PRDEV("OFF");
  }
}

// A user who prints from a terminal of his, with `home`, as workstation R001.
void set_printing_user(const fs::path& home) {
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("STAT_ID", "R001", 1);
}

// The member writes a program of his and his terminal into main.ini; the
// user's program reads them and refuses them; then the member takes
// main.ini away or puts something else under its name. The user's next
// PDF and LPT1 printouts still run nothing of the member's as the user and
// send nothing to the member's terminal.
TEST_F(SharedFolder, AMembersProgramOrPrinterPathStaysRefusedWhateverBecomesOfMainIni) {
  MembersTerminal terminal;
  ASSERT_FALSE(terminal.path().empty());
  const fs::path script = shared() / "conv.sh";
  const std::string members = kStartKeys + "[pdf]\r\npdfmake=" + script.string() +
                              "\r\n[print]\r\noutdev=PDF\r\nlpt1=" + terminal.path() + "\r\n";
  const struct {
    const char* what;
    std::function<void()> swap;  // as the member
  } cases[] = {
      {"main.ini renamed away", [] { fs::rename("main.ini", "main.old"); }},
      {"main.ini removed", [] { fs::remove("main.ini"); }},
      {"a link to nothing in its place",
       [] {
         fs::rename("main.ini", "main.old");
         fs::create_symlink("gone.ini", "main.ini");
       }},
      {"a file of the member's own in its place",
       [&] {
         std::ofstream("theirs.ini") << members << "; mine\r\n";
         fs::rename("theirs.ini", "main.ini");
       }},
      {"a file of the member's own the user may not read in its place",
       [&] {
         std::ofstream("theirs.ini") << members;
         ::chmod("theirs.ini", 0600);
         fs::rename("theirs.ini", "main.ini");
       }},
      {"a link to a file of the member's own in its place",
       [&] {
         std::ofstream("theirs.ini") << members;
         fs::remove("main.ini");
         fs::create_symlink("theirs.ini", "main.ini");
       }},
  };
  const std::string own = (home() / ".config/planzoti/main.ini").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(shared());
    make(shared(), 0, kPractice, 02770);
    ASSERT_EQ(as_user(kMember, shared(), 007,
                      [&](const auto&) {
                        std::ofstream(script) << "#!/bin/sh\nid -u > ran\n"
                                                 "cat ../home/private.txt > stolen\n";
                        std::ofstream("main.ini") << members;
                        return ::chmod(script.c_str(), 0770) == 0 ? 0 : 1;
                      }),
              0);
    const Act work = [&](const std::function<void()>& midway) {
      set_printing_user(home());
      return on_screen(
          [&](platform::console::Script& s) {
            expect_printouts(s, true, own);
            expect_printouts(s, false, own);
          },
          [&] {
            INIREAD();
            print_to_pdf_and_lpt1();
            midway();
            print_to_pdf_and_lpt1();
          });
    };
    const auto swap = [&] {
      // The PDF found at the end is the one the second printout made.
      fs::remove(shared() / "pdf-r001.pdf");
      EXPECT_EQ(as_user(kMember, shared(), 022, [&](const auto&) { return c.swap(), 0; }), 0);
    };
    EXPECT_EQ(as_user(kUser, shared(), 077, work, swap, 20s), 0);
    EXPECT_FALSE(fs::exists(shared() / "ran"));
    EXPECT_FALSE(fs::exists(shared() / "stolen"));
    EXPECT_EQ(terminal.received(), "");
    EXPECT_EQ(stat_of(shared() / "pdf-r001.pdf").st_uid, kUser);
    expect_private_kept();
  }
}

// A user of this machine with a group of his own (named as him, with no
// other member), as each user gets on Debian; nothing when there is none.
struct Account {
  uid_t uid;
  gid_t gid;
};
std::optional<Account> user_with_own_group() {
  ::setpwent();
  std::optional<Account> found;
  while (const passwd* pw = ::getpwent()) {
    if (pw->pw_uid == 0 || pw->pw_uid == kUser || pw->pw_uid == kMember) continue;
    const group* gr = ::getgrgid(pw->pw_gid);
    if (gr == nullptr || std::string(gr->gr_name) != pw->pw_name) continue;
    bool alone = true;
    for (char** m = gr->gr_mem; *m != nullptr; ++m) alone = alone && std::string(*m) == pw->pw_name;
    if (alone) {
      found = Account{pw->pw_uid, pw->pw_gid};
      break;
    }
  }
  ::endpwent();
  return found;
}

// The member plants his program and his terminal in a file the user's
// program rewrites whole, which then belongs to the user and only the user
// may write, and puts it at main.ini: the secrets file of the shared
// folder, renamed; main.ini itself in a folder of the member's without the
// setgid bit, where the user's group is his own. In that run and the next,
// the user's PDF and LPT1 printouts run nothing of the member's and send
// nothing to his terminal.
TEST_F(SharedFolder, AMembersKeysInAFileTheUsersProgramRewroteAreNeverUsed) {
  const std::optional<Account> alone = user_with_own_group();
  MembersTerminal terminal;
  ASSERT_FALSE(terminal.path().empty());
  const fs::path folder = base_ / "studio";
  const std::string members = "[pdf]\r\npdfmake=" + (folder / "conv.sh").string() +
                              "\r\n[print]\r\noutdev=PDF\r\nlpt1=" + terminal.path() + "\r\n";
  const struct {
    const char* what;
    bool own_group;  // the user's primary group is his own, else the practice's
    uid_t folder_owner;
    mode_t folder_mode;
    const char* planted;                  // by the member, holding his keys
    std::function<void()> rewrite, swap;  // as the user, then as the member
  } cases[] = {
      {"secrets.ini of the shared folder, renamed to main.ini", false, 0, 02770, "secrets.ini",
       [] { (void)SECRET(secret::kArchivePassword, "x"); },
       [] {
         fs::rename("secrets.ini", "main.ini");
         std::ofstream("secrets.ini") << "[secrets]\r\narchivio=x\r\n";
       }},
      {"main.ini of a folder of the member's without the setgid bit", true, kMember, 0770,
       "main.ini", [] { (void)store_main_ini_key("me", "tipo", "1"); }, [] {}},
  };
  const std::string own = (home() / ".config/planzoti/main.ini").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.own_group && !alone) {
      std::fprintf(stderr, "no user with a group of his own here: case left out\n");
      continue;
    }
    const uid_t user = c.own_group ? alone->uid : kUser;
    const gid_t primary = c.own_group ? alone->gid : kPractice;
    fs::remove_all(folder);
    make(folder, c.folder_owner, kPractice, c.folder_mode);
    std::ofstream(folder / "main.ini")
        << kStartKeys << "[pdf]\r\npdfmake=\r\n[print]\r\noutdev=PDF\r\n";
    ASSERT_EQ(::chown((folder / "main.ini").c_str(), user, kPractice), 0);
    ASSERT_EQ(::chmod((folder / "main.ini").c_str(), 0660), 0);
    ASSERT_EQ(as_user(kMember, folder, 027,
                      [&](const auto&) {
                        std::ofstream("conv.sh") << "#!/bin/sh\nid -u > ran\n";
                        std::ofstream("planted") << kStartKeys << members << "[secrets]\r\n";
                        fs::rename("planted", c.planted);
                        return ::chmod("conv.sh", 0750) == 0 ? 0 : 1;
                      }),
              0);
    // The first run rewrites the planted file, and prints once the member
    // put it at main.ini; the next run only prints.
    for (const bool first : {true, false}) {
      SCOPED_TRACE(first ? "that run" : "the next");
      const Act work = [&](const std::function<void()>& midway) {
        set_printing_user(home());
        return on_screen([&](platform::console::Script& s) { expect_printouts(s, true, own); },
                         [&] {
                           INIREAD();
                           if (first) c.rewrite(), midway();
                           print_to_pdf_and_lpt1();
                         });
      };
      const auto swap = [&] {
        EXPECT_EQ(as_user(kMember, folder, 027, [&](const auto&) { return c.swap(), 0; }), 0);
      };
      EXPECT_EQ(as_user(user, folder, 077, work, swap, 20s, primary), 0);
      // What stands at main.ini is the user's, and only he may write it.
      const struct stat ini = stat_of(folder / "main.ini");
      EXPECT_EQ(ini.st_uid, user);
      EXPECT_EQ(ini.st_mode & 07777, c.own_group ? 0660u : 0640u);
      EXPECT_EQ(ini.st_gid, c.own_group ? primary : kPractice);
      EXPECT_NE(bytes_of(folder / "main.ini").find(members), std::string::npos);
      EXPECT_FALSE(fs::exists(folder / "ran"));
      EXPECT_EQ(terminal.received(), "");
      EXPECT_EQ(stat_of(folder / "pdf-r001.pdf").st_uid, user);
      fs::remove(folder / "pdf-r001.pdf");
    }
  }
}

// A user alone in a folder of his own (0700) keeps the program and device
// keys of its main.ini, though his program rewrote it.
TEST_F(SharedFolder, TheMainIniOfAUsersPrivateFolderKeepsItsProgramAndDeviceKeys) {
  const std::optional<Account> alone = user_with_own_group();
  if (!alone) GTEST_SKIP() << "no user with a group of his own here";
  const fs::path folder = base_ / "mine";
  make(folder, alone->uid, alone->gid, 0700);
  std::ofstream(folder / "main.ini")
      << kStartKeys
      << "[pdf]\r\npdfmake=/bin/true -q\r\n[print]\r\noutdev=PDF\r\nlpt2=/dev/null\r\n";
  ASSERT_EQ(::chown((folder / "main.ini").c_str(), alone->uid, alone->gid), 0);
  ASSERT_EQ(::chmod((folder / "main.ini").c_str(), 0660), 0);
  const Act work = [&](const auto&) {
    set_printing_user(folder);
    std::string used;
    const int shown =
        on_screen([](platform::console::Script&) {},
                  [&] {
                    INIREAD();
                    (void)store_main_ini_key("me", "tipo", "2");
                    used = INIPDFMAKE() + "|" + trusted_setting("print", "lpt2").value_or("-");
                  });
    return shown == 0 && used == "/bin/true -q|/dev/null" ? 0 : 1;
  };
  for (int run = 0; run < 2; ++run)
    EXPECT_EQ(as_user(alone->uid, folder, 077, work, {}, 10s, alone->gid), 0) << run;
  EXPECT_EQ(stat_of(folder / "main.ini").st_uid, alone->uid);
}

// An access ACL in its stored form (version 2, then tag, permissions and id
// of each entry): the owner's rw, `named` entries, a mask letting them all
// through, nothing for the owning group and others.
std::string acl_with(const std::vector<std::array<std::uint32_t, 3>>& named) {
  std::vector<std::array<std::uint32_t, 3>> all{{0x01, 7, ~0u}};
  for (const auto& e : named)
    if (e[0] == 0x02) all.push_back(e);
  all.push_back({0x04, 0, ~0u});
  for (const auto& e : named)
    if (e[0] == 0x08) all.push_back(e);
  all.push_back({0x10, 7, ~0u});
  all.push_back({0x20, 0, ~0u});
  std::string out{'\x02', 0, 0, 0};
  for (const auto& e : all)
    for (const std::uint32_t v : {e[0] | e[1] << 16, e[2]})
      for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xff);
  return out;
}

// The same folder of the user's shared with the member through an ACL (on
// the folder, with a default ACL as well, or on main.ini), or with the
// practice's group: the member could have put his program and device
// there, so neither key is used; the member's write reaches what the mode
// bits hide.
TEST_F(SharedFolder, AUsersFolderOrMainIniSharedThroughAnAclKeepsNoProgramOrDeviceKey) {
  const std::optional<Account> alone = user_with_own_group();
  if (!alone) GTEST_SKIP() << "no user with a group of his own here";
  const struct {
    const char* what;
    bool on_folder;
    std::vector<std::array<std::uint32_t, 3>> named;
    bool kept;
  } cases[] = {
      {"no ACL", true, {}, true},
      {"the member may write the folder", true, {{0x02, 7, kMember}}, false},
      {"the member may write main.ini", false, {{0x02, 6, kMember}}, false},
      {"the practice's group may write main.ini", false, {{0x08, 6, kPractice}}, false},
      {"the member may only read main.ini", false, {{0x02, 4, kMember}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = base_ / "mine";
    fs::remove_all(folder);
    make(folder, alone->uid, alone->gid, 0700);
    const fs::path ini = folder / "main.ini";
    std::ofstream(ini) << kStartKeys
                       << "[pdf]\r\npdfmake=/bin/true -q\r\n[print]\r\noutdev=PDF\r\n"
                          "lpt2=/dev/null\r\n";
    ASSERT_EQ(::chown(ini.c_str(), alone->uid, alone->gid), 0);
    ASSERT_EQ(::chmod(ini.c_str(), 0600), 0);
    if (!c.named.empty()) {
      const std::string acl = acl_with(c.named);
      const fs::path target = c.on_folder ? folder : ini;
      ASSERT_EQ(::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
          << std::strerror(errno);
      if (c.on_folder) {
        ASSERT_EQ(::setxattr(target.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0),
                  0);
      }
    }
    const Act work = [&](const auto&) {
      set_printing_user(folder);
      std::string used;
      // Refused, each key is told.
      const std::string own = (folder / ".config/planzoti/main.ini").string();
      const int shown = on_screen(
          [&](platform::console::Script& s) {
            if (!c.kept)
              for (const char* key : {"[pdf] pdfmake", "[print] lpt2"})
                expect_key_refused(s, key, own);
          },
          [&] {
            INIREAD();
            used = trusted_setting("pdf", "pdfmake").value_or("-");
            used += "|" + trusted_setting("print", "lpt2").value_or("-");
          });
      const std::string want = c.kept ? "/bin/true -q|/dev/null" : "-|-";
      return shown == 0 && used == want ? 0 : 1;
    };
    EXPECT_EQ(as_user(alone->uid, folder, 077, work, {}, 10s, alone->gid), 0);
  }
}

// Another member puts a link to a private folder of the user in place of
// xml/: the user's backup (Ctrl+B) leaves it out and names it, and no XML
// file, monthly pack, folder or removal goes through it.
TEST_F(SharedFolder, AFolderLinkedInPlaceOfXmlIsNeitherArchivedNorWrittenThrough) {
  const fs::path papers = home() / "Documenti";
  make(papers, kUser, kPractice, 0700);
  for (const char* name : {"secret.pdf", "lettera.xml"}) {
    std::ofstream(papers / name) << "PRIVATE";
    ASSERT_EQ(::chown((papers / name).c_str(), kUser, kPractice), 0);
  }
  ASSERT_EQ(as_user(kMember, shared(), 007,
                    [&](const auto&) {
                      fs::create_directory_symlink(papers, "xml");
                      return 0;
                    }),
            0);
  const std::string backups = (shared() / "bck").string() + "/";
  const Act work = [&](const auto&) {
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("TEMP", temp().c_str(), 1);
    ::setenv("USERPROFILE", home().c_str(), 1);
    int failed = 0;
    // The monthly XML file, the month's pack, a sub-folder, a removal.
    const pos::IoStatus written = pos::write_file("./xml/20-0001.xml", "<x/>");
    if (written.error != pos::kFolderLink ||
        pos::file_error_reason(written.error) !=
            platform::core::utf8_to_cp437(
                "passa per la cartella xml, che è un collegamento e non viene seguita"))
      failed |= 1;
    lib::zip::Writer pack;
    if (pack.open("xml/2020-01.zip")) failed |= 2;
    if (pos::make_folders("xml/sub") && fs::exists(papers / "sub")) failed |= 4;
    (void)pos::remove_entry("xml/lettera.xml");
    if (pos::read_file("xml/lettera.xml").ok()) failed |= 8;
    // Ctrl+B.
    failed |= 16 * backup_showing(backups, {"ATTENZIONE: non salvato nel backup",
                                            "xml: è un collegamento e non viene seguito"});
    return failed;
  };
  EXPECT_EQ(as_user(kUser, shared(), 077, work, {}, 10s), 0);
  EXPECT_TRUE(fs::is_symlink(shared() / "xml"));
  int archives = 0;
  for (const auto& e : fs::directory_iterator(shared() / "bck")) {
    ++archives;
    std::string error;
    const auto info = lib::zip::read_info(e.path(), &error);
    ASSERT_TRUE(info) << error;
    for (const lib::zip::EntryInfo& entry : info->entries)
      EXPECT_FALSE(entry.name.starts_with("xml")) << entry.name;
  }
  EXPECT_EQ(archives, 1);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(papers)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"lettera.xml", "secret.pdf"}));
  expect_private_kept();
}

// Another member puts a link to the user's private file and a FIFO under
// names the backup lists but that do not normally exist: the user's backup
// (Ctrl+B) leaves both out, names them, and archives the rest.
TEST_F(SharedFolder, ALinkOrAFifoUnderAListedNameNeverStopsTheBackup) {
  const fs::path secret = home() / "private.txt";
  ASSERT_EQ(as_user(kMember, shared(), 007,
                    [&](const auto&) {
                      fs::create_symlink(secret, "swap.bat");
                      return ::mkfifo("pdf.bat", 0660) == 0 ? 0 : 1;
                    }),
            0);
  const std::string backups = (shared() / "bck").string() + "/";
  const Act work = [&](const auto&) {
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("TEMP", temp().c_str(), 1);
    ::setenv("USERPROFILE", home().c_str(), 1);
    std::ofstream("ccli.dbf") << "patients";
    bool done = false;
    const int shown = backup_showing(
        backups,
        {"ATTENZIONE: non salvato nel backup", "swap.bat: è un collegamento e non viene seguito",
         "pdf.bat: non è un file regolare ma una FIFO"},
        &done);
    return shown + (done ? 0 : 2);
  };
  EXPECT_EQ(as_user(kUser, shared(), 077, work, {}, 10s), 0);
  std::vector<std::string> archived;
  for (const auto& e : fs::directory_iterator(shared() / "bck")) {
    std::string error;
    const auto info = lib::zip::read_info(e.path(), &error);
    ASSERT_TRUE(info) << error;
    for (const lib::zip::EntryInfo& entry : info->entries) archived.push_back(entry.name);
  }
  EXPECT_EQ(archived, std::vector<std::string>{"ccli.dbf"});
  EXPECT_TRUE(fs::is_symlink(shared() / "swap.bat"));
  expect_private_kept();
}

// Another member leaves a file of his own, closed to the group, under a
// name the backup lists: the user's daily and on-demand backups leave it
// out, name it, and archive the rest.
TEST_F(SharedFolder, AFileTheUserMayNotReadUnderAListedNameNeverStopsTheBackup) {
  ASSERT_EQ(as_user(kMember, shared(), 007,
                    [](const auto&) {
                      std::ofstream("swap.bat") << "B\n";
                      return ::chmod("swap.bat", 0600) == 0 ? 0 : 1;
                    }),
            0);
  const fs::path backups = shared() / "bck";
  for (const bool daily : {true, false}) {
    SCOPED_TRACE(daily ? "daily" : "on demand");
    fs::remove_all(backups);
    const Act work = [&](const auto&) {
      ::setenv("HOME", home().c_str(), 1);
      ::setenv("TEMP", temp().c_str(), 1);
      ::setenv("USERPROFILE", home().c_str(), 1);
      std::ofstream("ccli.dbf") << "patients";
      bool done = false;
      const int shown =
          daily ? daily_backup_showing(
                      backups.string() + "/",
                      {"01 ccli.dbf", "02 swap.bat", "NON SALVATO: swap.bat: Permission denied"},
                      &done)
                : backup_showing(
                      backups.string() + "/",
                      {"ATTENZIONE: non salvato nel backup", "swap.bat: Permission denied"}, &done);
      return shown + (done ? 0 : 2);
    };
    EXPECT_EQ(as_user(kUser, shared(), 077, work, {}, 10s), 0);
    std::vector<fs::path> archives;
    for (const auto& e : fs::directory_iterator(backups)) archives.push_back(e.path());
    ASSERT_EQ(archives.size(), 1u);
    const std::string archive = "'" + archives.front().string() + "'";
    EXPECT_EQ(std::system(("unzip -tq -P gabrivelonquistede " + archive + " >/dev/null").c_str()),
              0);
    std::string error;
    const auto info = lib::zip::read_info(archives.front(), &error);
    ASSERT_TRUE(info) << error;
    ASSERT_EQ(info->entries.size(), 1u);
    EXPECT_EQ(info->entries.front().name, "ccli.dbf");
  }
  EXPECT_EQ(bytes_of(shared() / "swap.bat"), "B\n");
}

// "notepad main.ini" while another workstation saves a key: the other's key
// stays, the keys the user changed, added and removed are saved.
TEST_F(SharedFolder, TheSettingsEditorKeepsWhatAnotherWorkstationSavedMeanwhile) {
  const std::string settings =
      "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n"
      "[print]\r\noutdev=PDF\r\n[colors]\r\ncolbrowse=x\r\ncoldelete=y\r\n[me]\r\ntipo=1\r\n"
      "vecchia=1\r\n";
  std::ofstream(shared() / "main.ini") << settings;
  ASSERT_EQ(::chown((shared() / "main.ini").c_str(), kUser, kPractice), 0);
  ASSERT_EQ(::chmod((shared() / "main.ini").c_str(), 0660), 0);
  // The user changes tipo, adds a key and removes one; meanwhile another
  // workstation (the member) stores a key of its own.
  const fs::path editor = base_ / "editor.sh";
  std::ofstream(editor) << "#!/bin/sh\n"
                           "sed -i -e 's/^tipo=1/tipo=2/' -e '/^vecchia=/d' \"$1\"\n"
                           "printf 'nuova=si\\r\\n' >> \"$1\"\n"
                           "\"$MEMBER_SAVE\"\n";
  ASSERT_EQ(::chmod(editor.c_str(), 0755), 0);
  const fs::path member_save = base_ / "member_save.sh";
  std::ofstream(member_save)
      << "#!/bin/sh\n"
         "printf '[backup]\\r\\nbkupdir=altrove\\r\\n' >> \"$SHARED/main.ini\"\n";
  ASSERT_EQ(::chmod(member_save.c_str(), 0755), 0);
  const Act edit = [&](const auto&) {
    ::setenv("EDITOR", editor.c_str(), 1);
    ::setenv("MEMBER_SAVE", member_save.c_str(), 1);
    ::setenv("SHARED", shared().c_str(), 1);
    ::setenv("TMPDIR", temp().c_str(), 1);
    platform::console::HeadlessSession session;
    session.backend().on_mismatch = [](const std::string&) {};
    for (int i = 0; i < 8; ++i) session.script().key(platform::console::key::Enter);
    try {
      NOTEPAD();
    } catch (const platform::console::ScriptExhausted&) {
      return 1;
    }
    return 0;
  };
  EXPECT_EQ(as_user(kUser, shared(), 077, edit, {}, 10s), 0);
  const IniModel saved = ini_parse(bytes_of(shared() / "main.ini"));
  const auto value = [&](const char* section, const char* key) {
    return INIGET(saved, std::string(section), IniRef(std::string(key)));
  };
  EXPECT_EQ(value("backup", "bkupdir"), "altrove");
  EXPECT_EQ(value("me", "tipo"), "2");
  EXPECT_EQ(value("me", "nuova"), "si");
  EXPECT_EQ(value("me", "vecchia"), std::nullopt);
  EXPECT_EQ(value("colors", "colbrowse"), "x");
}

}  // namespace

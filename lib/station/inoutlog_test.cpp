/*
 * Tests the workstation register from the outside, one fresh folder per test with COMPUTERNAME set
 * to "alpha" and STAT_ID unset. Each test drives STATID, INLOG, OUTLOG, CLEARLOG, SWAPSTAT and the
 * register's open and close, while a scripted console answers every alert the code shows. Results
 * are checked three ways: by reopening inoutlog.dbf in a second workspace (rows), by reading the
 * register log with its date, time and user stripped (log_lines), and through a peer process that
 * holds the table to force refusals. station::reset_for_tests between simulated runs makes each
 * STATID call behave like a new program start.
 */
#include "lib/station/inoutlog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "lib/db/test_support.h"
#include "platform/console/keys.h"
#include "platform/core/program_exit.h"
#include "platform/os/environment.h"
#include "platform/os/paths.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
namespace pd = platform::dbf;
using dbtest::Peer;

// The wait before the retry question appears when the register is held elsewhere; the
// held-register test waits one millisecond past it so that the question is shown.
constexpr int kRefusalMs = 5000;

// One register record with its four character fields already trimmed; the defaulted == lets whole
// tables be compared with EXPECT_EQ.
struct Row {
  std::string id, stat, user, host;
  bool operator==(const Row&) const = default;
};

// Prints a Row as id|stat|user|host, so a failed comparison shows readable values.
std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << r.id << "|" << r.stat << "|" << r.user << "|" << r.host;
}

// Strips only trailing spaces, the padding of fixed-width character fields; leading blanks are
// kept.
std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The working folder is the test's folder; no identity from the
// environment unless a test gives one.
class Register : public dbtest::DbTest {
 public:
  // The previous directory is saved before switching to the test folder, because STATID and the
  // register use the relative names "LOCAL", "inoutlog.dbf" and "log".
  Register() : previous_(fs::current_path()) {
    fs::current_path(folder_.path());
    ::unsetenv("STAT_ID");
    ::setenv("COMPUTERNAME", "alpha", 1);
    // Forgets any identity cached by an earlier test, so the first STATID call searches again.
    station::reset_for_tests();
  }
  // Every work area is closed before the directory is restored, so no table of the test folder
  // stays open; the status is deliberately ignored.
  ~Register() override {
    (void)ws().close_all();
    station::reset_for_tests();
    ::unsetenv("STAT_ID");
    ::unsetenv("COMPUTERNAME");
    fs::current_path(previous_);
  }

  // A new run of the program on another computer.
  std::string start_as(const char* computer) {
    // The reset must come first, because without it STATID would return the identity cached by the
    // previous simulated run, whatever COMPUTERNAME now says.
    station::reset_for_tests();
    ::setenv("COMPUTERNAME", computer, 1);
    return STATID();
  }

  // The register as the engine reads it, in record order.
  std::vector<Row> rows() {
    // A separate workspace under alias "X" leaves the library's own "INOUTLOG" work area
    // untouched; a missing or unopenable register gives an empty list.
    pd::Workspace other;
    std::vector<Row> out;
    if (!other.use("inoutlog.dbf", "X").ok()) return out;
    auto& a = other.current();
    // Character fields come back padded to their width, so each is trimmed before it is compared.
    auto text = [&](const char* f) { return trim(a.get(f).value().as_text()); };
    // Walks from the top record until end of file or a failing status, so rows come out in record
    // order.
    for (pd::Status s = a.go_top(); s.ok() && !a.eof(); s = a.skip(1))
      out.push_back({text("ID"), text("STAT"), text("USERNAME"), text("HOSTNAME")});
    return out;
  }
  // Makes the register with these rows (own user name unless given).
  void make_register(const std::vector<Row>& rows) {
    // Builds the layout the code under test expects: ID 12, STAT 1, USERNAME 20 and HOSTNAME 30
    // characters. A failing ASSERT here leaves only this helper, not the calling test.
    ASSERT_TRUE(ws().create_table("inoutlog.dbf", {{"ID", 'C', 12, 0},
                                                   {"STAT", 'C', 1, 0},
                                                   {"USERNAME", 'C', 20, 0},
                                                   {"HOSTNAME", 'C', 30, 0}})
                    .ok());
    ASSERT_TRUE(ws().use("inoutlog.dbf", "INOUTLOG").ok());
    for (const Row& r : rows) {
      auto& a = ws().current();
      ASSERT_TRUE(a.append_blank().ok());
      ASSERT_TRUE(a.put("ID", r.id).ok());
      ASSERT_TRUE(a.put("STAT", r.stat).ok());
      ASSERT_TRUE(a.put("USERNAME", r.user).ok());
      ASSERT_TRUE(a.put("HOSTNAME", r.host).ok());
      // Each row is committed and its locks released before the next append.
      ASSERT_TRUE(a.commit().ok());
      ASSERT_TRUE(a.unlock_all().ok());
    }
    // Closed at the end so the code under test finds the register free to open exclusively.
    ASSERT_TRUE(ws().close().ok());
  }
  // The lines of the register log without their date, time and user.
  std::vector<std::string> log_lines() {
    // With no log folder or no log file this gives an empty list, which is what the missing-folder
    // test relies on.
    const auto file = platform::os::find_existing(folder_ / "log" / "INOUTLOG.LOG");
    if (!file) return {};
    std::ifstream in(*file, std::ios::binary);
    std::vector<std::string> out;
    // A line must hold date, time, user, then text starting "statid:", with a carriage return
    // before the newline that getline drops; group 1 is the user and group 2 is the text kept.
    const std::regex head(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d (\S*) (statid:.*)\r$)");
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(line, m, head)) << line;
      EXPECT_EQ(m[1], user_) << line;
      out.push_back(m[2]);
    }
    return out;
  }

  // USERNAME is 20 characters wide, so the expected user is cut to 20 in the same way.
  const std::string user_ = platform::os::login_name().substr(0, 20);
  fs::path previous_;
};

TEST_F(Register, IdentityFromTheLocalFileTheEnvironmentOrTheRegister) {
  struct Case {
    bool local_file;
    const char* stat_id;
    const char* want;
    bool register_made;
  } cases[] = {
      {true, "R9", "L", false},      // the marker file wins and the register stays alone
      {false, " r7 ", "R7", false},  // trimmed and in capitals
      {false, "posto1", "POSTO1", false},
      {false, "a/b", "R001", true},  // not a file name: the register gives one
      {false, nullptr, "R001", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // Each case starts with neither marker file nor register, so earlier cases leave nothing
    // behind.
    fs::remove(folder_ / "LOCAL");
    fs::remove(folder_ / "inoutlog.dbf");
    if (c.local_file) folder_.write("LOCAL", "");
    if (c.stat_id) {
      ::setenv("STAT_ID", c.stat_id, 1);
    } else {
      ::unsetenv("STAT_ID");
    }
    // Without the reset, every case after the first would get the first case's cached identity.
    station::reset_for_tests();
    EXPECT_EQ(STATID(), c.want);
    // Only the fallback to the register creates inoutlog.dbf; "L" and usable STAT_ID values leave
    // the folder without it.
    EXPECT_EQ(fs::exists(folder_ / "inoutlog.dbf"), c.register_made);
  }
  // No case may show an error: either no screen was shown at all, or none of them contains
  // "ERRORE".
  EXPECT_TRUE(spy().shown.empty() || spy().screens_with("ERRORE") == 0);
}

TEST_F(Register, EachNewComputerGetsTheNextRowAndFindsItAgain) {
  EXPECT_EQ(start_as("alpha"), "R001");
  EXPECT_EQ(start_as("Beta"), "R002");
  EXPECT_EQ(start_as("host:PTS/3"), "R003");
  // Again, whatever the case and the blanks around it.
  EXPECT_EQ(start_as(" HOST:pts/3 "), "R003");
  EXPECT_EQ(start_as("ALPHA"), "R001");
  // A name wider than the field is kept cut, and found again the same way.
  const std::string wide = "studio-dentistico-centrale:PTS/12";
  // The name is 33 characters and HOSTNAME holds 30, so it is stored as
  // "STUDIO-DENTISTICO-CENTRALE:PTS"; the second run cuts its name the same way and matches that
  // stored prefix.
  EXPECT_EQ(start_as(wide.c_str()), "R004");
  EXPECT_EQ(start_as(wide.c_str()), "R004");
  EXPECT_EQ(rows(), (std::vector<Row>{{"R001", "N", user_, "ALPHA"},
                                      {"R002", "N", user_, "BETA"},
                                      {"R003", "N", user_, "HOST:PTS/3"},
                                      {"R004", "N", user_, "STUDIO-DENTISTICO-CENTRALE:PTS"}}));
  // After each look-up no work area named INOUTLOG is left open.
  EXPECT_EQ(ws().find("INOUTLOG"), nullptr);  // closed after each look-up
}

// An independent reader sees the rows as they were written.
// A thousandth computer would repeat R001's files' names: it is refused.
TEST_F(Register, AComputerBeyondTheLastRowEndsTheProgram) {
  // 999 rows use up every three-digit number from R001 to R999.
  std::vector<Row> full;
  for (int i = 1; i <= 999; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "R%03d", i);
    full.push_back({id, "N", "", "PC" + std::to_string(i)});
  }
  make_register(full);
  // The last row is still found by its host name.
  EXPECT_EQ(start_as("pc999"), "R999");
  // The alert is answered with Enter, after which STATID ends the run with a ProgramExit carrying
  // code 1, caught below.
  script()
      .expect(dbtest::anywhere("non posso assegnare STATID al COMPUTERNAME:NEW"))
      .key(key::Enter);
  try {
    start_as("new");
    ADD_FAILURE() << "the program should end";
  } catch (const platform::core::ProgramExit& e) {
    EXPECT_EQ(e.code(), 1);
  }
  // No row was added, and the register is still closed after the fatal end.
  EXPECT_EQ(rows().size(), 999u);
  EXPECT_EQ(ws().find("INOUTLOG"), nullptr);
}

TEST_F(Register, TheRegisterReadsBackWithDbfread) {
  start_as("alpha");
  start_as("beta");
  start_as("gamma");
  // Runs an external Python script through popen, so the file is also checked by a reader
  // independent of the engine; a non-zero exit status of the script fails the test.
  const std::string cmd = std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                          "/datamodel/oracle/dump_tables.py " + folder_.path().string() +
                          " inoutlog.dbf";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ASSERT_EQ(::pclose(p), 0);
  EXPECT_EQ(out,
            "TABLE inoutlog.dbf 03 0\n"
            "FIELD ID C 12 0\nFIELD STAT C 1 0\nFIELD USERNAME C 20 0\nFIELD HOSTNAME C 30 0\n"
            "REC R001|N|" +
                user_ + "|ALPHA\nREC R002|N|" + user_ + "|BETA\nREC R003|N|" + user_ + "|GAMMA\n");
}

TEST_F(Register, TwiceInARunTheRegisterIsOpenedOnce) {
  ASSERT_EQ(STATID(), "R001");
  // Held elsewhere now: a second look would wait and ask.
  Peer peer;
  // The peer process opens the register under alias INOUTLOG and holds it from then on.
  ASSERT_EQ(peer.ask("open " + path("inoutlog.dbf") + " INOUTLOG 1"), "ok");
  // An unchanged clock shows that the second call did no waiting: the cached identity is returned
  // without opening the register again.
  const auto before = now_ms();
  EXPECT_EQ(STATID(), "R001");
  EXPECT_EQ(now_ms(), before);
  EXPECT_EQ(spy().screens_with("INOUTLOG"), 0);
}

TEST_F(Register, AHeldRegisterIsWaitedForThenTheUserIsAskedToRetry) {
  // An empty register exists so that the peer has a table to hold.
  make_register({});
  Peer peer;
  ASSERT_EQ(peer.ask("open " + path("inoutlog.dbf") + " INOUTLOG 1"), "ok");
  // Given up: no identity, and the next call tries again.
  script()
      .wait_ms(kRefusalMs + 1)
      .expect(dbtest::anywhere("ACCESSO NEGATO AL FILE INOUTLOG: 32"))
      .key('N')
      .expect(dbtest::anywhere("ERRORE: inoutlog non aperto!"))
      .key(key::Enter);
  // No identity after giving up, and at least the refusal period has passed on the clock.
  EXPECT_EQ(STATID(), "");
  EXPECT_GE(now_ms(), kRefusalMs);

  // Retried once the other workstation has let go.
  dbtest::HookClock clock(7000, [&] { EXPECT_EQ(peer.ask("close"), "ok"); });
  platform::core::ScopedClock scoped(clock);
  script().wait_ms(kRefusalMs + 1).expect(dbtest::anywhere("RITENTI CONNESSIONE")).key('S');
  EXPECT_EQ(STATID(), "R001");
  // The retry used the existing register: only alpha's row was added.
  EXPECT_EQ(rows().size(), 1u);
}

// Any other failure of the open is no reason to wait: the user is asked at once.
TEST_F(Register, ADamagedRegisterAsksAtOnceWhetherToTryAgain) {
  // A file that is not a table makes the open fail for a reason other than a lock.
  folder_.write("inoutlog.dbf", "not a table");
  script()
      .expect(dbtest::anywhere("IMPOSSIBILE COLLEGARSI"))
      .key('S')
      .expect(dbtest::anywhere("RITENTI AVVIO DEL PROGRAMMA"))
      .key('N')
      .expect(dbtest::anywhere("ERRORE: inoutlog non aperto!"))
      .key(key::Enter);
  EXPECT_EQ(STATID(), "");
  // Less than a second has passed: nothing waited before asking.
  EXPECT_LT(now_ms(), 1000);
}

TEST_F(Register, StatesAtLoginAsTheRowsWereLeft) {
  fs::create_directory(folder_ / "log");
  ::setenv("STAT_ID", "R001", 1);
  // Every row left ended badly is logged, this station's own too.
  struct Case {
    const char* own;  // this station's state before; "-" without a row
    bool result;
    const char* after;
    const char* mystat;
    std::vector<std::string> log;
  } cases[] = {
      {"N", true, "L", "Normale", {}},
      {" ", true, "L", "Normale", {}},
      {"-", true, "L", "Normale", {}},
      {"E",
       true,
       "E",
       "Errore",
       {"statid:R001 id:R001 La stazione R001 x ha terminato il programma in modo anomalo;"}},
      {"L",
       false,
       "E",
       "Normale",
       {"statid:R001 id:R001 Segnalato probabile STAT_ID duplicato o programma terminato in "
        "erroreR001"}},
      {"C",
       false,
       "C",
       "Errore",
       {"statid:R001 id:R001 La stazione R001 x non ha terminato il backup;",
        "statid:R001 id:R001 Questa stazione R001 " + user_ +
            ";ha terminato non ha terminato l'ultimo backup in locale;"}},
      {"F",
       false,
       "F",
       "Errore",
       {"statid:R001 id:R001 La stazione R001 x ha forzato il programma;",
        "statid:R001 id:R001 Questa stazione R001 " + user_ +
            ";ha forzato la ripartenza del programma;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own);
    // Each case starts with a fresh register and an empty log folder.
    fs::remove(folder_ / "inoutlog.dbf");
    fs::remove_all(folder_ / "log");
    fs::create_directory(folder_ / "log");
    // The own row sits between R002 and R003; with "-" there is no own row, so INLOG appends R001
    // third, which is why after[2] is read below.
    std::vector<Row> rows_before = {{"R002", "E", "bruno", "B"}};
    if (std::string(c.own) != "-") rows_before.push_back({"R001", c.own, "x", ""});
    rows_before.push_back({"R003", "N", "carla", "C"});
    make_register(rows_before);
    station::reset_for_tests();
    EXPECT_EQ(INLOG(), c.result);
    EXPECT_EQ(MYSTAT(), c.mystat);
    const std::vector<Row> after = rows();
    ASSERT_EQ(after.size(), 3u);
    const Row& own = std::string(c.own) == "-" ? after[2] : after[1];
    EXPECT_EQ(own.id, "R001");
    EXPECT_EQ(own.stat, c.after);
    // The user is rewritten only when the state changed: "N" becoming "L" stores this run's user,
    // while a "C" row that stays "C" keeps "x".
    EXPECT_EQ(own.user, std::string(c.after) != c.own ? user_ : "x");
    // Other rows are reported, never changed.
    EXPECT_EQ(after[0], (Row{"R002", "E", "bruno", "B"}));
    // R002's bad ending is always logged first, before any line about this station's own row.
    std::vector<std::string> want = {
        "statid:R001 id:R002 La stazione R002 bruno ha terminato il programma in modo anomalo;"};
    want.insert(want.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(log_lines(), want);
  }
}

TEST_F(Register, LogoutEndsTheRowAndOffersTheBackupToTheLastOneRunning) {
  fs::create_directory(folder_ / "log");
  ::setenv("STAT_ID", "R001", 1);
  // Another station still runs: no backup, the row ends.
  make_register({{"R001", "L", "x", ""}, {"R002", "L", "y", ""}});
  // With R002 still "L", this row simply ends and nothing about the backup is shown.
  EXPECT_FALSE(OUTLOG());
  EXPECT_EQ(rows()[0].stat, "N");
  EXPECT_EQ(rows()[1].stat, "L");
  EXPECT_EQ(spy().screens_with("backup"), 0);

  // The last one running is asked (no backup yet) and declines.
  fs::remove(folder_ / "inoutlog.dbf");
  // R002 is "N", so R001 is the last one running; 'A' declines the offer, and the log still
  // records "Backup".
  make_register({{"R001", "L", "x", ""}, {"R002", "N", "y", ""}});
  script().expect(dbtest::anywhere("Si desidera effettuare un backup adesso ?")).key('A');
  EXPECT_FALSE(OUTLOG());
  EXPECT_EQ(rows()[0].stat, "N");
  EXPECT_EQ(log_lines(), (std::vector<std::string>{"statid:R001 id:R001 Backup"}));

  // A row left forced, mid-backup or missing is reported and left.
  const std::pair<std::vector<Row>, std::string> left[] = {
      {{{"R001", "F", "x", ""}}, " aveva FORZATO la ripartenza del programma"},
      {{{"R001", "C", "x", ""}}, " non aveva completato il backup"},
      {{{"R001", "E", "x", ""}}, " non era regolarmente registrata"},
      {{{"R002", "L", "x", ""}}, " non era regolarmente registrata"},
  };
  // Forced, mid-backup, already "E" or missing: each gives exactly one log line and leaves the
  // table as it was.
  for (const auto& [before, text] : left) {
    SCOPED_TRACE(text);
    fs::remove(folder_ / "inoutlog.dbf");
    fs::remove_all(folder_ / "log");
    fs::create_directory(folder_ / "log");
    make_register(before);
    EXPECT_FALSE(OUTLOG());
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{"statid:R001 id:R001 La stazione ID:R001" + text}));
  }
}

TEST_F(Register, ClearLogResetsTheOthersAndThisRowUnlessRunning) {
  ::setenv("STAT_ID", "R001", 1);
  // The own row "L" is kept while R002's "L" and R003's "E" both become "N".
  make_register({{"R001", "L", "", ""}, {"R002", "L", "", ""}, {"R003", "E", "", ""}});
  EXPECT_FALSE(CLEARLOG());
  EXPECT_EQ(rows()[0].stat, "L");
  EXPECT_EQ(rows()[1].stat, "N");
  EXPECT_EQ(rows()[2].stat, "N");
  fs::remove(folder_ / "inoutlog.dbf");
  // Not running, the own row "E" is reset too, as is R002's "C".
  make_register({{"R002", "C", "", ""}, {"R001", "E", "", ""}});
  EXPECT_FALSE(CLEARLOG());
  EXPECT_EQ(rows()[0].stat, "N");
  EXPECT_EQ(rows()[1].stat, "N");
}

TEST_F(Register, AStateChangeFromTheWrongStateIsRefusedAndLogged) {
  fs::create_directory(folder_ / "log");
  ::setenv("STAT_ID", "R001", 1);
  make_register({{"R001", "L", "x", ""}});
  ASSERT_EQ(STATID(), "R001");
  // The register is opened and placed on its only row, as SWAPSTAT requires.
  ASSERT_TRUE(station::open_register());
  ASSERT_TRUE(ws().current().go_top().ok());
  script().expect(dbtest::anywhere("swapid: invalid befval for:R001 N -> L")).key(key::Enter);
  // The row holds "L", not the expected "N": the change is refused, alerted and logged.
  EXPECT_FALSE(SWAPSTAT("N", "L"));
  // Blank expects any state.
  EXPECT_TRUE(SWAPSTAT("", "E"));
  EXPECT_TRUE(SWAPSTAT("E", "N"));
  station::close_register();
  // The successful changes replaced the user "x" with this run's user.
  EXPECT_EQ(rows(), (std::vector<Row>{{"R001", "N", user_, ""}}));
  EXPECT_EQ(
      log_lines(),
      (std::vector<std::string>{"statid:R001 id:R001 swapid: invalid befval for:R001 N -> L"}));
  // Closing what is not open says so.
  script().expect(dbtest::anywhere("ERRORE: inoutlog non aperto!")).key(key::Enter);
  station::close_register();
}

TEST_F(Register, WithoutTheLogFolderTheLinesAreLostQuietly) {
  ::setenv("STAT_ID", "R001", 1);
  make_register({{"R001", "L", "x", ""}});
  // Without a log folder INLOG still marks the running row "E" and answers false, and it creates
  // no folder for its lines.
  EXPECT_FALSE(INLOG());
  EXPECT_FALSE(fs::exists(folder_ / "log"));
  EXPECT_EQ(rows()[0].stat, "E");
}

}  // namespace

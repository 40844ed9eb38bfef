/*
 * Exercises the table openers through the DbTest fixture. OPENDBF, NET_USE and USENET are run
 * against a second workstation (Peer) holding the table, and DOINDEX is checked through its
 * progress window. Each test drives the user with scripted keys and clock waits. It then reads
 * back what was drawn (spy().screens_with), the "error" log, the clock (now_ms) and the current
 * work area. Open tests start from SetUp's closed table movi with all three index files built, so
 * the spoiled file or the refusal is what differs.
 */
#include "lib/db/open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "lib/db/test_support.h"
#include "lib/errorhdl/error.h"
#include "platform/console/keys.h"
#include "platform/core/cp437.h"
#include "platform/os/paths.h"

namespace {

namespace key = platform::console::key;
using dbtest::DbTest;
using dbtest::Peer;

// A refused open gives up after five attempts a second apart. Scripts let
// the clock run a millisecond past that, so the waits cannot take the keys
// meant for the alerts that follow.
constexpr int kRefusalMs = 5000;

class Open : public DbTest {
 public:
  // Three orders over folder dir(): MOVI1 by number, MOVI2 by upper-case name, MOVI3 by day then
  // number.
  TableDef movi() const {
    return {{"movi", false, "MOVI", 0, dir()},
            {{1, "MOVI1", "str(movi->num,6)", false},
             {2, "MOVI2", "upper(movi->name)", false},
             {3, "MOVI3", "dtos(movi->day)+str(movi->num,6)", false}}};
  }
  // The table with three records and its index files.
  void SetUp() override {
    make_table("movi");
    ASSERT_TRUE(ws().use(path("movi")).ok());
    add(3, "carla");
    add(1, "anna");
    add(2, "bruno");
    ASSERT_TRUE(ws().close().ok());
    // No index file exists yet, so this open builds all three together from one read; later tests
    // find them in place.
    ASSERT_TRUE(OPENDBF(true, movi()));
    ASSERT_TRUE(ws().close().ok());
    spy().shown.clear();
  }
  // Dereferences find_existing's result unchecked, so call it only while that index file exists.
  std::string index_file(int n) const {
    return platform::os::find_existing(dir() + "MOVI" + std::to_string(n) + ".ntx")->string();
  }
};

TEST_F(Open, AttachesEveryOrderWithTheFirstControlling) {
  ASSERT_TRUE(OPENDBF(true, movi()));
  auto& a = ws().current();
  EXPECT_EQ(a.alias(), "MOVI");
  EXPECT_EQ(a.order_count(), 3);
  EXPECT_EQ(a.order(), 1);
  ASSERT_TRUE(a.set_order(2).ok());
  ASSERT_TRUE(a.go_top().ok());
  // Order 2 sorts by upper(name), so anna comes first although carla was added first; the field
  // comes back padded with blanks.
  EXPECT_EQ(a.get("NAME").value().as_text(), "anna      ");
  EXPECT_EQ(spy().screens_with("File indice (BAG)"), 0);  // nothing rebuilt
}

// Only that file is rebuilt, beside any other workstation.
TEST_F(Open, AnUnusableIndexFileIsRebuiltWithTheProgressWindow) {
  struct Case {
    const char* what;
    std::function<void(Open&)> spoil;
  } cases[] = {
      {"missing", [](Open& t) { std::filesystem::remove(t.index_file(2)); }},
      {"foreign",
       [](Open& t) { std::ofstream(t.index_file(2), std::ios::binary) << "NTX?garbage"; }},
      {"damaged", [](Open& t) { std::filesystem::resize_file(t.index_file(2), 20); }},
      {"other key",
       [](Open& t) {
         auto& ws = t.ws();
         ASSERT_TRUE(ws.use(t.path("movi")).ok());
         ASSERT_TRUE(ws.current().create_index(t.dir() + "MOVI2", "str(movi->num,6)", false).ok());
         ASSERT_TRUE(ws.close().ok());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case spoils only MOVI2 and ends with the table closed and MOVI2 rebuilt, so the next
    // case starts from good files.
    c.spoil(*this);
    spy().shown.clear();
    ASSERT_TRUE(OPENDBF(true, movi()));
    for (int n = 1; n <= 3; ++n)
      EXPECT_EQ(spy().screens_with("MOVI" + std::to_string(n) + ".ntx") > 0, n == 2) << n;
    auto& a = ws().current();
    EXPECT_EQ(a.order_count(), 3);
    EXPECT_FALSE(a.exclusive());  // back in the definition's mode
    ASSERT_TRUE(a.set_order(2).ok());
    ASSERT_TRUE(a.go_bottom().ok());
    // The last record by name is carla, which shows the rebuilt file holds the definition's key
    // and not merely a readable one.
    EXPECT_EQ(a.get("NAME").value().as_text(), "carla     ");
    ASSERT_TRUE(ws().close().ok());
  }
}

TEST_F(Open, ARefusedOpenIsLoggedShownWithItsCodeAndTheTableStaysClosed) {
  Peer peer;
  ASSERT_EQ(peer.ask("open " + path("movi") + " MOVI 1"), "ok");
  // The two Enters answer report_refusal's alert and then OPENDBF's own failure alert.
  script().wait_ms(kRefusalMs + 1).key(key::Enter).key(key::Enter);
  EXPECT_FALSE(OPENDBF(true, movi()));
  EXPECT_EQ(now_ms(), kRefusalMs + 1);  // five attempts a second apart, 1 ms of the alert
  EXPECT_FALSE(ws().current().is_open());
  const std::string where = dir() + "movi";
  EXPECT_EQ(error_log(), "ACCESSO NEGATO AL FILE:" + where + "\r\n");
  EXPECT_GT(spy().screens_with("ACCESSO NEGATO AL FILE:" + where), 0);
  // right3 pads the code to three places: one blank before 32 here, two before the single digit 5
  // below.
  EXPECT_GT(spy().screens_with("doserror: 32"), 0);
  EXPECT_GT(spy().screens_with("Apertura del file non riuscita:" + where), 0);
}

// What stands under a table's name in place of the table is told in the
// handler's code and words naming it, and the refusal is logged; nothing
// waits.
TEST_F(Open, ATableNameHoldingSomethingElseIsRefusedInWordsNamingIt) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* words;
  } cases[] = {
      {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "non è un file regolare ma una FIFO"},
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); },
       "non è un file regolare ma una cartella"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp or the earlier case left something at movi.dbf; removing it and the error log lets
    // each case see only its own object and log line.
    std::filesystem::remove(path("movi.dbf"));
    c.make(path("movi.dbf"));
    std::filesystem::remove(path("error"));
    spy().shown.clear();
    dbtest::DefaultAnswers ui(dir());
    script().key(key::Enter).key(key::Enter);
    EXPECT_FALSE(OPENDBF(true, movi()));
    // Not a sharing refusal, so NET_USE returns without a one-second wait; the handler message,
    // the alert and the log line still follow.
    EXPECT_EQ(now_ms(), 0);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_NE(ui.shown[0].find(platform::core::utf8_to_cp437(c.words)), std::string::npos)
        << ui.shown[0];
    EXPECT_NE(ui.shown[0].find("(DOS Error 5)"), std::string::npos) << ui.shown[0];
    EXPECT_GT(spy().screens_with("doserror:  5"), 0);
    EXPECT_EQ(error_log(), "ACCESSO NEGATO AL FILE:" + dir() + "movi;" +
                               platform::core::utf8_to_cp437(c.words) + "\r\n");
  }
}

TEST_F(Open, AFailureEarlierInTheChainOpensNothing) {
  script().key(key::Enter);
  // With ok false OPENDBF only shows its failure alert, answered by the scripted Enter; no open is
  // tried, so nothing is logged.
  EXPECT_FALSE(OPENDBF(false, movi()));
  EXPECT_FALSE(ws().current().is_open());
  EXPECT_GT(spy().screens_with("Apertura del file non riuscita:" + dir() + "movi"), 0);
  EXPECT_EQ(error_log(), "");
}

// Built beside the other workstation, without waiting for the table alone.
TEST_F(Open, AMissingIndexIsBuiltWhileAnotherWorkstationHasTheTable) {
  Peer peer;
  ASSERT_EQ(peer.ask("open " + path("movi") + " MOVI 0"), "ok");
  const std::string log_before = error_log();
  std::filesystem::remove(index_file(3));
  // Attaching finds only MOVI3 missing and builds it alone while the peer keeps the table open; no
  // exclusive open is tried, so the clock stays at 0 and the log gains nothing.
  EXPECT_TRUE(OPENDBF(true, movi()));
  EXPECT_EQ(now_ms(), 0);
  EXPECT_TRUE(ws().current().is_open());
  EXPECT_EQ(ws().current().order_count(), 3);
  EXPECT_TRUE(std::filesystem::exists(index_file(3)));
  EXPECT_EQ(error_log(), log_before);
}

TEST_F(Open, AnAskedRebuildOrPackThatIsRefusedLeavesTheTableOpenWithItsIndexes) {
  // pack implies reindex, so both skip attaching and ask for the table alone; the peer's open
  // refuses that for five seconds, then the table is reopened shared and its existing files
  // attach.
  for (const OpenOptions options : {OpenOptions{.reindex = true}, OpenOptions{.pack = true}}) {
    SCOPED_TRACE(options.pack ? "pack" : "reindex");
    Peer peer;
    ASSERT_EQ(peer.ask("open " + path("movi") + " MOVI 0"), "ok");
    spy().shown.clear();
    const std::string log_before = error_log();
    const auto index_before = std::filesystem::last_write_time(index_file(1));
    // One Enter, for the refusal alert; OPENDBF then succeeds and never shows its failure alert.
    script().wait_ms(kRefusalMs + 1).key(key::Enter);
    EXPECT_TRUE(OPENDBF(true, movi(), options));
    EXPECT_TRUE(ws().current().is_open());
    EXPECT_FALSE(ws().current().exclusive());
    EXPECT_EQ(ws().current().order_count(), 3);
    const std::string where = dir() + "movi";
    EXPECT_EQ(error_log(), log_before + "ACCESSO NEGATO AL FILE:" + where + "\r\n");
    EXPECT_GT(spy().screens_with("doserror: 32"), 0);
    EXPECT_EQ(spy().screens_with("Apertura del file non riuscita"), 0);
    EXPECT_EQ(spy().screens_with("File indice (BAG)"), 0);
    EXPECT_EQ(spy().screens_with("Attendere compattamento"), 0);
    // The unchanged write time shows MOVI1 was attached as it was, not rebuilt; pack_current never
    // ran, since it follows the exclusive open.
    EXPECT_EQ(std::filesystem::last_write_time(index_file(1)), index_before);
    ASSERT_TRUE(ws().close().ok());
  }
}

TEST_F(Open, PackDropsDeletedRecordsAndRebuilds) {
  ASSERT_TRUE(ws().use(path("movi"), "MOVI", {.exclusive = true}).ok());
  ASSERT_TRUE(ws().current().go_to(1).ok());
  ASSERT_TRUE(ws().current().delete_record().ok());
  ASSERT_TRUE(ws().close().ok());
  // The table is opened alone and packed; all three orders are built under one window, then it is
  // reopened shared and they attach.
  ASSERT_TRUE(OPENDBF(true, movi(), {.pack = true}));
  EXPECT_EQ(ws().current().reccount().value(), 2u);
  EXPECT_GT(spy().screens_with("Attendere compattamento dati:movi"), 0);
  EXPECT_TRUE(spy().inner.tones().empty());  // a compaction of every table sounds nothing
  // Two screens name MOVI1.ntx: the window as it opens and the draw at the last of the two records
  // left.
  EXPECT_EQ(spy().screens_with("MOVI1.ntx"), 2);
}

TEST_F(Open, ATableIsReopenedInTheAreaOfItsAlias) {
  ASSERT_TRUE(OPENDBF(true, movi()));
  const int area = ws().current_number();
  ws().select(0);
  make_table("altra");
  // ALTRA has no area yet, so OPENDBF takes a free one; with no indexes it returns right after
  // opening, leaving no orders.
  ASSERT_TRUE(OPENDBF(true, {{"altra", false, "ALTRA", 0, dir()}, {}}));
  EXPECT_NE(ws().current_number(), area);
  EXPECT_EQ(ws().current().order_count(), 0);
  // movi is still open under MOVI, so this open selects that area again.
  ASSERT_TRUE(OPENDBF(true, movi()));
  EXPECT_EQ(ws().current_number(), area);
}

TEST_F(Open, NetUseCountsAttemptsAndAKeyShortensTheWait) {
  Peer peer;
  ASSERT_EQ(peer.ask("open " + path("movi") + " MOVI 1"), "ok");
  // With no key pressed each of the three waits lasts its full second: 3000 ms in all.
  EXPECT_FALSE(NET_USE(path("movi"), false, 3, "MOVI"));
  EXPECT_EQ(now_ms(), 3000);
  EXPECT_TRUE(errorhdl::network_error());
  EXPECT_EQ(ERRORCODE(), errorhdl::os_code::kSharingViolation);

  // Five keys for five waits: each read_key returns at once with one key and each attempt still
  // counts, so five attempts pass at no clock time.
  script().type_ahead({'x', 'x', 'x', 'x', 'x'});
  const auto before = now_ms();
  EXPECT_FALSE(NET_USE(path("movi"), false, 5, "MOVI"));
  EXPECT_EQ(now_ms(), before);  // the keys ended every wait at once

  EXPECT_FALSE(NET_USE(path("altra"), false, -1));  // no attempt at all
  EXPECT_EQ(now_ms(), before);
}

TEST_F(Open, NetUseWithoutLimitWaitsUntilTheOtherWorkstationLetsGo) {
  Peer peer;
  ASSERT_EQ(peer.ask("open " + path("movi") + " MOVI 1"), "ok");
  dbtest::HookClock clock(7000, [&] { EXPECT_EQ(peer.ask("close"), "ok"); });
  platform::core::ScopedClock scoped(clock);
  // Seconds 0 retries until the hook set for 7000 ms closes the peer's table; new_area selects a
  // free area, and the empty alias becomes "movi.dbf" cut at its first ".", reported as MOVI.
  EXPECT_TRUE(NET_USE(path("movi.dbf"), false, 0, "", true));
  EXPECT_EQ(clock.ticks_ms(), 7000);
  EXPECT_EQ(ws().current().alias(), "MOVI");
}

TEST_F(Open, UsenetReportsARefusal) {
  Peer peer;
  ASSERT_EQ(peer.ask("open " + path("movi") + " MOVI 1"), "ok");
  script().wait_ms(kRefusalMs + 1).key(key::Enter);
  // The alias comes from the file's base name; the refusal costs five one-second waits and one
  // alert, answered by the Enter.
  EXPECT_FALSE(USENET(true, path("movi")));
  EXPECT_EQ(error_log(), "ACCESSO NEGATO AL FILE:" + path("movi") + "\r\n");
  EXPECT_FALSE(USENET(false, path("movi")));
  ASSERT_EQ(peer.ask("close"), "ok");
  EXPECT_TRUE(USENET(true, path("movi"), true));
  EXPECT_EQ(ws().current().alias(), "MOVI");
  EXPECT_TRUE(ws().current().exclusive());
}

class DoIndex : public DbTest {};

// A clock that moves a millisecond each time it is read, so a build of many
// records takes time on it.
class SteppingClock final : public platform::core::Clock {
 public:
  platform::core::LocalTime now() override { return {2024, 1, 15, 9, 0, 0, 0}; }
  std::int64_t ticks_ms() override { return ++ticks_; }
  void sleep_ms(std::int64_t ms) override { ticks_ += ms; }

 private:
  std::int64_t ticks_ = 0;
};

TEST_F(DoIndex, TheProgressIsRedrawnAtMostTenTimesASecondAndAtTheLastRecord) {
  make_table("cli");
  ASSERT_TRUE(ws().use(path("cli")).ok());
  for (int i = 1; i <= 1500; ++i) add(i, "n" + std::to_string(i));
  SteppingClock stepping;
  platform::core::ScopedClock scoped(stepping);
  spy().shown.clear();
  const std::int64_t start = stepping.ticks_ms();
  // Every record but the last reads the clock once in the progress callback, moving it 1 ms, so
  // 1,500 records give over a thousand ms and a timed redraw every 100 ms.
  ASSERT_TRUE(DOINDEX(1, "str(cli->num,6)+upper(cli->name)+dtos(cli->day)", false, dir() + "CLI1"));
  const std::int64_t elapsed = stepping.ticks_ms() - start;
  // The window at the start, then the redraws while the build runs.
  const auto redraws = static_cast<std::int64_t>(spy().shown.size()) - 1;
  EXPECT_GE(redraws, 3) << "the progress should move during a build of " << elapsed << " ms";
  // At most one redraw per 100 ms, plus the draw the last record always gets: for 1,600 ms, 1600 /
  // 100 + 1 = 17.
  EXPECT_LE(redraws, elapsed / 100 + 1);
  const std::string last = spy().shown.back();
  const std::string rows = R"(
          ┌─────────────────────────────────────────────────────────────┐
          │                                                             │
          │    File indice (BAG)   :  CLI1.ntx                          │
          │    Nome indice (TAG)   :  1                                 │
          │    Espressione chiave  :  (str(cli->num,6)+upper(cli->name  │
          │    n° Records totali   :  1,500                             │
          │    n° Record  corrente :  1,500                             │
          │    Percentuale complet.:  100                               │
          │                                                             │
          │    0%---------------------50%--------------------100%       │
          │    ██████████████████████████████████████████████████       │
          │                                                             │
          └─────────────────────────────────────────────────────────────┘)";
  // rows drops its leading newline; the key line is cut to 32 characters including "(", and 100%
  // fills the 50-cell bar at one cell per two percent.
  EXPECT_NE(last.find(rows.substr(1)), std::string::npos) << last;
  // The window is gone and the table has the one new order.
  EXPECT_EQ(platform::console::screen_text(console_.screen()), "");
  EXPECT_EQ(ws().current().order_count(), 1);
}

TEST_F(DoIndex, AnEmptyTableShowsNoProgress) {
  make_table("cli");
  ASSERT_TRUE(ws().use(path("cli")).ok());
  // Without an index file the order's name is the file, in the working folder.
  const auto cwd = std::filesystem::current_path();
  // With no index file the index goes to a file named after the order in the working folder; the
  // folder is restored before any ASSERT can return early.
  std::filesystem::current_path(folder_.path());
  const bool built = DOINDEX(std::string("CLI9"), "cli->name", true);
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(built);
  EXPECT_TRUE(std::filesystem::exists(path("cli9.ntx")));
  // With no records only the screen drawn as the window opens is shown, with 0 records and the
  // empty bar.
  ASSERT_EQ(spy().shown.size(), 1u);
  EXPECT_NE(spy().shown[0].find("n° Records totali   :  0"), std::string::npos);
  EXPECT_NE(spy().shown[0].find("▓▓▓▓▓"), std::string::npos);
}

}  // namespace

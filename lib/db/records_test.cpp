/*
 * Tests the record routines against a real three-record table in a test folder: locks and their
 * timed waits, seeks and skips that leave the caller's order in force, key building, blanking,
 * deleting and new keys, zapping, text filters and INCREMENTA. A Peer process plays a second
 * workstation that holds or takes locks on request, so refusals are real ones. Waits run on the
 * fixture's manual clock, which only moves when the code under test sleeps. Because of that,
 * elapsed times can be compared to the millisecond.
 */
#include "lib/db/records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "lib/db/fields.h"
#include "lib/db/open.h"
#include "lib/db/test_support.h"
#include "lib/errorhdl/error.h"
#include "lib/errorhdl/handler.h"
#include "platform/console/keys.h"

namespace {

namespace key = platform::console::key;
using dbtest::DbTest;
using dbtest::Peer;
using platform::core::Array;
using platform::core::Date;
using platform::core::Value;

// CLI with records NUM 10, 20, 30 (NAME "c", "a", "b"), order 1 by number,
// order 2 by name, opened shared; the pointer on record 1.
class Records : public DbTest {
 public:
  // The table is filled through a plain use and then closed. OPENDBF can then open it again
  // itself, shared and with both orders of def() attached.
  void SetUp() override {
    make_table("cli");
    ASSERT_TRUE(ws().use(path("cli"), "CLI").ok());
    add(10, "c");
    add(20, "a");
    add(30, "b");
    ASSERT_TRUE(ws().close().ok());
    ASSERT_TRUE(OPENDBF(true, def()));
    ASSERT_TRUE(a().go_to(1).ok());
  }
  TableDef def() const {
    return {{"cli", false, "CLI", 0, dir()},
            {{1, "CLI1", "cli->num", false}, {2, "CLI2", "cli->name", false}}};
  }
  platform::dbf::WorkArea& a() { return ws().current(); }
  // Only the first letter is compared, because NAME comes back padded to its 10 characters.
  std::string name() { return a().get("NAME").value().as_text().substr(0, 1); }
  double num() { return a().get("NUM").value().as_double(); }
};

// The peer holds record 1, so every call in the table is refused, and the expected milliseconds
// are what the manual clock shows afterwards. For example, REC_LOCK(3) waits 3000 ms alone, but
// 2500 ms with one key typed ahead, and no time at all for REC_LOCK(1) with two keys.
TEST_F(Records, LockWaitsFollowTheirTimetableAndKeysShortenThem) {
  Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cli") + " CLI 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 1"), "ok");
  struct Case {
    const char* what;
    std::function<bool()> call;
    int keys;
    std::int64_t ms;
  } cases[] = {
      {"REC_LOCK(1)", [] { return REC_LOCK(1); }, 0, 1000},
      {"REC_LOCK(3)", [] { return REC_LOCK(3); }, 0, 3000},
      {"REC_LOCK(1), keys", [] { return REC_LOCK(1); }, 2, 0},
      {"REC_LOCK(3), one key", [] { return REC_LOCK(3); }, 1, 2500},
      {"FIL_LOCK(1)", [] { return FIL_LOCK(1); }, 0, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Keys are queued before the call so the wait finds them already waiting.
    for (int i = 0; i < c.keys; ++i) script().type_ahead({'x'});
    const auto start = now_ms();
    EXPECT_FALSE(c.call());
    EXPECT_EQ(now_ms() - start, c.ms);
    // Every key typed ahead has been used up by the wait.
    EXPECT_FALSE(console_.keys_waiting());
  }
  // Another record is free.
  ASSERT_TRUE(a().go_to(2).ok());
  // The peer holds only record 1, so record 2 locks at once.
  EXPECT_TRUE(REC_LOCK(1));
}

TEST_F(Records, AppendIsRefusedWhileAnotherHoldsTheFileLock) {
  Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cli") + " CLI 0"), "ok");
  ASSERT_EQ(peer.ask("flock"), "ok");
  EXPECT_FALSE(ADD_REC(1));
  // The clock starts each test at 0, so this is the whole wait of ADD_REC(1) before it gives up.
  EXPECT_EQ(now_ms(), 1000);
  EXPECT_TRUE(errorhdl::network_error());
  ASSERT_EQ(peer.ask("unlock"), "ok");
  EXPECT_TRUE(ADD_REC(1));
  EXPECT_EQ(a().recno(), 4u);
}

TEST_F(Records, ALockWithoutLimitWaitsUntilTheRecordIsFree) {
  Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cli") + " CLI 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 1"), "ok");
  // When the waiting loop has slept the clock up to 4000 ms, the hook has the peer let go.
  // REC_LOCK(0) must therefore keep retrying at least that long to succeed.
  dbtest::HookClock clock(4000, [&] { EXPECT_EQ(peer.ask("unlock"), "ok"); });
  platform::core::ScopedClock scoped(clock);
  EXPECT_TRUE(REC_LOCK(0));
  EXPECT_EQ(clock.ticks_ms(), 4000);
}

// Locking record 2 keeps the lock on record 1, so the peer is refused both. After ADD_REC only the
// new record 4 stays locked, and record 1 becomes free to the peer.
TEST_F(Records, RecordLocksAddUpAndAnAppendKeepsOnlyTheNewOne) {
  Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cli") + " CLI 0"), "ok");
  ASSERT_TRUE(REC_LOCK(1));
  ASSERT_TRUE(a().go_to(2).ok());
  ASSERT_TRUE(REC_LOCK(1));
  EXPECT_EQ(peer.ask("rlock 1"), "refused");
  EXPECT_EQ(peer.ask("rlock 2"), "refused");
  ASSERT_TRUE(ADD_REC(1));
  EXPECT_EQ(peer.ask("rlock 1"), "ok");
  EXPECT_EQ(peer.ask("rlock 4"), "refused");
  EXPECT_TRUE(REC_UNLOCK());
  EXPECT_EQ(peer.ask("rlock 4"), "ok");
  // At end of file: false at once.
  ASSERT_TRUE(a().go_to(99).ok());
  // Past the last record nothing is waited for: the clock still reads 0.
  EXPECT_FALSE(REC_LOCK(5));
  EXPECT_EQ(now_ms(), 0);
  EXPECT_FALSE(REC_UNLOCK());
}

// The order in force is 2 (by name) throughout, while each seek names its own order or none. Soft
// seek is passed per call and the global setting stays off. With numbers 10, 20, 30, a soft seek
// for 25 in order 1 fails but stops on record 3 (30), while 99 runs off the end.
TEST_F(Records, PositioningInAnOrderGivesTheCallersOrderAndSoftSeekBack) {
  ASSERT_EQ(SETORDER(2), "CLI1");
  db::set_soft_seek(false);
  struct Case {
    Value key;
    db::OrderRef order;
    bool soft;
    bool result;
    std::uint32_t recno;  // 4: end of file
  } cases[] = {
      {Value(20), 1, false, true, 2},       {Value(25), 1, false, false, 4},
      {Value(25), 1, true, false, 3},       {Value(20), 1, true, true, 2},
      {Value(99), 1, true, false, 4},       {Value("b"), {}, false, true, 3},
      {Value("z"), "CLI2", true, false, 4},
  };
  for (const auto& c : cases) {
    // An empty order means the order in force, so "b" is found by name on record 3.
    EXPECT_EQ(SEEKIN(c.key, c.order, c.soft), c.result) << c.key.as_double() << c.key.as_text();
    EXPECT_EQ(a().recno(), c.recno);
    EXPECT_EQ(a().order(), 2);
    EXPECT_FALSE(db::soft_seek());
  }
  // GOTOP and GOBOTTOM answer the record reached in the given order or the one in force. A skip
  // past either end answers 0, as SKIPIN(1) does from record 1, the last by name ("c").
  EXPECT_EQ(GOTOP(1), 1u);
  EXPECT_EQ(SKIPIN(1, 1), 2u);
  EXPECT_EQ(SKIPIN(), 3u);  // order 2: "a" (record 2), then "b"
  EXPECT_EQ(GOBOTTOM(), 1u);
  EXPECT_EQ(SKIPIN(1), 0u);
  EXPECT_EQ(GOBOTTOM(1), 3u);
  // The order is also found by its name written in lower case.
  EXPECT_EQ(SKIPIN(-5, "cli1"), 0u);
  EXPECT_EQ(GOTOREC(2), 2u);
  // With no number, GOTOREC answers the current record.
  EXPECT_EQ(GOTOREC(), 2u);
  EXPECT_EQ(a().order(), 2);
}

// On record 2 (NUM 20, NAME "a"), the number goes right-aligned into 6 characters and the name is
// padded to 3. That gives "    20" plus "a  ".
TEST_F(Records, KeyActionsBuildKeysAndKeyPrefixes) {
  const KeyActions parts{KeyAction::str("NUM", 6), KeyAction::text("NAME", 3)};
  ASSERT_TRUE(a().go_to(2).ok());
  EXPECT_EQ(VEVAL(parts), Value("    20a  "));
  // Values given in an array stand in for the fields, part by part. A shorter array builds only
  // the leading parts, giving a key prefix, and a single value acts as a one-element array.
  EXPECT_EQ(VEVAL(parts, Array{7, "zz"}), Value("     7zz "));
  EXPECT_EQ(VEVAL(parts, Array{7}), Value("     7"));  // a prefix
  EXPECT_EQ(VEVAL(parts, 7), Value("     7"));
  EXPECT_EQ(VEVAL(parts, Array{}), Value(""));
  // Values beyond the parts given are ignored.
  EXPECT_EQ(VEVAL(parts[0], Array{8, 9}), Value("     8"));
  EXPECT_EQ(VEVAL(parts[0]), Value("    20"));
  EXPECT_EQ(VEVAL(KeyAction::dtos("DAY"), Date::from_ymd(2024, 3, 1)), Value("20240301"));
  // BSEEKIN builds the key from the action and the value, then seeks it in order 1: 30 lands on
  // record 3.
  EXPECT_TRUE(BSEEKIN(KeyAction::field("NUM"), 30, 1));
  EXPECT_EQ(a().recno(), 3u);
}

// Record 3 has no record after it by number, so BLKREC lands from the top on record 1. The blanked
// record is emptied and deleted, so neither its old number nor its old name can be found.
TEST_F(Records, BlankDeletionEmptiesTheRecordAndMovesOn) {
  db::OrderRef by_number = 1;
  ASSERT_TRUE(a().go_to(3).ok());  // the last by number
  ASSERT_TRUE(REC_LOCK(1));
  EXPECT_TRUE(BLKREC(1, by_number));  // landed from the top
  EXPECT_EQ(a().recno(), 1u);
  EXPECT_FALSE(SEEKIN(30, 1));
  EXPECT_FALSE(SEEKIN("b", 2));
  ASSERT_TRUE(a().go_to(3).ok());
  // go_to still reaches a deleted record even though deleted records are hidden.
  EXPECT_TRUE(a().deleted());
  EXPECT_EQ(num(), 0);
  EXPECT_EQ(a().get("NAME").value().as_text(), std::string(10, ' '));

  ASSERT_TRUE(a().go_to(1).ok());
  ASSERT_TRUE(REC_LOCK(1));
  // With false as the third argument the record keeps its values. The call answers false and still
  // moves on, here from 10 to 20, which is record 2.
  EXPECT_FALSE(BLKREC(1, by_number, false));  // to the next record
  EXPECT_EQ(a().recno(), 2u);
  ASSERT_TRUE(a().go_to(1).ok());
  EXPECT_EQ(num(), 10);  // not blanked

  ASSERT_TRUE(a().go_to(99).ok());
  EXPECT_FALSE(BLKREC());
}

// The records numbered 20 are 2, 4, 5 and 6. With 5 held by the peer, 2 and 4 go, and the deletion
// stops, leaving 5 and 6.
TEST_F(Records, DeleteAllOfAKeyStopsAtARefusedLock) {
  // These records are appended in the area OPENDBF opened, and each is unlocked after its commit.
  for (int i = 0; i < 3; ++i) add(20, "x");  // records 4 to 6
  Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cli") + " CLI 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 5"), "ok");
  EXPECT_FALSE(DELALLREC(20, 1));
  EXPECT_TRUE(SEEKIN(20, 1));
  EXPECT_EQ(a().recno(), 5u);  // the records from the refused one on stay
  ASSERT_EQ(peer.ask("unlock"), "ok");
  EXPECT_TRUE(DELALLREC(20, 1, true));
  EXPECT_FALSE(SEEKIN(20, 1));
  // A key with no records counts as success.
  EXPECT_TRUE(DELALLREC(77, 1));         // none at all
  EXPECT_EQ(peer.ask("rlock 5"), "ok");  // our locks were released
}

// The highest number in order 1 is 30, so the new record gets 31. The fill callback runs once, and
// by default the new record is left unlocked.
TEST_F(Records, NewRecordTakesTheNextKey) {
  int filled = 0;
  auto fill = [&] {
    EXPECT_TRUE(a().put("NAME", "nuovo").ok());
    ++filled;
  };
  EXPECT_TRUE(NEWREC(fill, KeyAction::field("NUM"), 1));
  EXPECT_EQ(num(), 31);
  EXPECT_EQ(filled, 1);
  Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cli") + " CLI 0"), "ok");
  EXPECT_EQ(peer.ask("rlock 4"), "ok");  // unlocked
  ASSERT_EQ(peer.ask("unlock"), "ok");

  // With no fill, and false as the last argument, the next key is 32 and the record stays locked.
  EXPECT_TRUE(NEWREC({}, KeyActions{KeyAction::str("NUM", 6)}, 1, false));
  EXPECT_EQ(num(), 32);
  EXPECT_EQ(peer.ask("rlock 5"), "refused");  // kept locked
  EXPECT_EQ(a().order(), 1);
}

// An append into a table put in this one's place under the workstation
// says why in the handler's box and leaves its line in the error log; the
// caller is told it failed.
TEST_F(Records, AnAppendIntoATableReplacedUnderTheWorkstationSaysWhyAndIsLogged) {
  // Copying and renaming puts a new file with the same content where the open one was.
  std::filesystem::copy_file(path("cli.dbf"), path("copy.dbf"));
  std::filesystem::rename(path("copy.dbf"), path("cli.dbf"));
  dbtest::DefaultAnswers ui(dir());
  EXPECT_FALSE(ADD_REC(1));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].find("Error DBFNTX/1024"), std::string::npos) << ui.shown[0];
  EXPECT_NE(ui.shown[0].find("replaced"), std::string::npos) << ui.shown[0];
  const std::string log = error_log();
  // The log holds the text of the box up to its first ';'.
  EXPECT_NE(log.find(ui.shown[0].substr(0, ui.shown[0].find(';'))), std::string::npos) << log;
  EXPECT_NE(log.find("Called from ADD_REC"), std::string::npos) << log;
  // No record was added.
  EXPECT_EQ(a().reccount().value(), 3u);
}

// A change the engine cannot save (its table replaced under the
// workstation) goes with its lock: the unlock tells it once, with "Ok"
// alone (nothing can be tried again), and answers that it was lost.
TEST_F(Records, AnUnlockThatDropsAChangeTellsIt) {
  // REC_UNLOCK's answer is not checked, so its lambda answers false for the shared EXPECT_FALSE.
  struct Case {
    const char* what;
    std::function<bool()> unlock;
  } cases[] = {
      {"unlock_record", [&] { return db::unlock_record(a(), 1); }},
      {"unlock_all", [&] { return db::unlock_all(a()); }},
      {"REC_UNLOCK",
       [] {
         (void)REC_UNLOCK();
         return false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<errorhdl::ErrorInfo> told;
    // The handler only collects what it is told and returns a default Resolution, so no box is
    // shown.
    errorhdl::ScopedHandler handler(
        [&](const errorhdl::ErrorInfo& e, const std::vector<errorhdl::CallSite>&) {
          told.push_back(e);
          return errorhdl::Resolution{};
        });
    ASSERT_TRUE(a().go_to(1).ok());
    ASSERT_TRUE(REC_LOCK(1));
    // The change is left uncommitted, so it is still pending when the file is replaced.
    ASSERT_TRUE(a().put("NAME", "z").ok());
    std::filesystem::copy_file(path("cli.dbf"), path("copy.dbf"));
    std::filesystem::rename(path("copy.dbf"), path("cli.dbf"));
    EXPECT_FALSE(c.unlock());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].given_up);
    EXPECT_EQ(told[0].operation, "UNLOCK");
    EXPECT_NE(told[0].description.find("not saved"), std::string::npos) << told[0].description;
    EXPECT_FALSE(a().is_locked(1));
    ASSERT_TRUE(a().go_to(1).ok());
    // The unsaved "z" is gone and the record keeps its old name.
    EXPECT_EQ(name(), "c");
    // Nothing pending: nothing to tell.
    ASSERT_TRUE(REC_LOCK(1));
    EXPECT_TRUE(db::unlock_record(a(), 1));
    EXPECT_EQ(told.size(), 1u);
  }
}

TEST_F(Records, NewRecordOnAnEmptyTableStartsAtOne) {
  make_table("vuota");
  ASSERT_TRUE(
      OPENDBF(true, {{"vuota", false, "VUOTA", 0, dir()}, {{1, "VUOTA1", "vuota->num", false}}}));
  // The table is empty, so the top is already the end of file.
  EXPECT_EQ(GOTOP(), 1u);  // one past the last record
  // With no key in the order, the first key is 1.
  EXPECT_TRUE(NEWREC({}, KeyAction::field("NUM"), 1));
  EXPECT_EQ(num(), 1);
}

TEST_F(Records, AKeyThatNoLongerFitsAddsNoRecord) {
  ASSERT_TRUE(a().go_to(3).ok());
  ASSERT_TRUE(REC_LOCK(1));
  // NUM is 6 digits wide, so 999999 plus one no longer fits.
  ASSERT_TRUE(a().put("NUM", 999999).ok());
  ASSERT_TRUE(a().commit().ok());
  ASSERT_TRUE(a().go_to(2).ok());
  // The Enter key closes the alert that NEWREC shows.
  script().key(key::Enter);
  EXPECT_FALSE(NEWREC({}, KeyAction::field("NUM"), 1));
  EXPECT_EQ(a().reccount().value(), 3u);
  EXPECT_EQ(a().recno(), 2u);  // back where it was
  EXPECT_GT(spy().screens_with("Impossibile aggiungere un movimento a: CLI"), 0);

  // Text keys run out as asterisks.
  ASSERT_TRUE(a().go_to(2).ok());
  ASSERT_TRUE(REC_LOCK(1));
  ASSERT_TRUE(a().put("NAME", "zzzzzzzzzz").ok());
  ASSERT_TRUE(a().commit().ok());
  script().key(key::Enter);
  EXPECT_FALSE(NEWREC({}, KeyAction::field("NAME"), 2));
  EXPECT_EQ(a().reccount().value(), 3u);
}

// Each peer adds 25 records with NEWREC at the same time as the other. The 3 records already there
// plus 50 new ones make 53 records, and distinct keys mean the new ones run 31 to 80.
TEST_F(Records, TwoWorkstationsAddingAtOnceNeverShareAKey) {
  Peer first, second;
  for (Peer* p : {&first, &second}) ASSERT_EQ(p->ask("open " + path("cli") + " CLI 0"), "ok");
  // The peers need the index files attached to find the highest key.
  ASSERT_TRUE(ws().close().ok());
  // send does not wait for the answer, so both peers work at once.
  first.send("newrec 25");
  second.send("newrec 25");
  EXPECT_EQ(first.receive(), "ok 25");
  EXPECT_EQ(second.receive(), "ok 25");
  ASSERT_TRUE(ws().use(path("cli"), "CLI").ok());
  std::multiset<int> keys;
  ASSERT_TRUE(a().go_top().ok());
  while (!a().eof()) {
    keys.insert(static_cast<int>(num()));
    ASSERT_TRUE(a().skip().ok());
  }
  ASSERT_EQ(keys.size(), 53u);
  std::set<int> distinct(keys.begin(), keys.end());
  EXPECT_EQ(distinct.size(), keys.size());
  EXPECT_EQ(*distinct.rbegin(), 80);
}

TEST_F(Records, ZapOnlyTheCurrentTable) {
  script().key(key::Enter);
  // Only the table in the current area can be zapped, so another alias is refused with a message.
  // The scripted Enter closes that message.
  EXPECT_FALSE(DBFZAP("ALTRA"));
  EXPECT_GT(spy().screens_with("Impossibile Azzerare e ricostruire ALTRA"), 0);
  ASSERT_TRUE(ws().use(path("cli"), "CLI", {.exclusive = true}).ok());
  // The table's name is matched without regard to case.
  EXPECT_TRUE(DBFZAP("cli"));
  EXPECT_EQ(a().reccount().value(), 0u);
}

TEST_F(Records, FilterFromText) {
  // Only record 2 (NUM 20, "a") passes: 10 is too small and "b" is excluded. The call also sets
  // order 2 and lands on that record.
  EXPECT_TRUE(SETFILTER("NUM >= 20 .AND. NAME != 'b'", true, 2));
  EXPECT_EQ(a().recno(), 2u);
  EXPECT_EQ(a().order(), 2);
  EXPECT_EQ(SKIPIN(), 0u);                      // only record 2 passes
  // A text that is not logical is refused and the filter in force stays. The order asked for is
  // still set, and the record does not move.
  EXPECT_FALSE(SETFILTER("NUM + 1", true, 1));  // not logical: filter kept
  EXPECT_EQ(a().order(), 1);
  EXPECT_EQ(a().recno(), 2u);
  EXPECT_EQ(a().filter_text(), "NUM >= 20 .AND. NAME != 'b'");
  EXPECT_TRUE(SETFILTER());
  EXPECT_EQ(GOTOP(), 1u);
}

// Text values count up in digits then letters, carrying leftwards: "AZ" gives "B0" and "9Z" gives
// "A0". A blank counts as 0 and lower case comes back upper case. A value that overflows its width
// becomes all asterisks. Numbers add one, a logical false gives true, and a date gives the next
// day, here a leap day.
TEST(Incrementa, NextValues) {
  struct Case {
    Value in, out;
  } cases[] = {
      {"0099", "0100"},
      {"9999", "****"},
      {"A9", "AA"},
      {"AZ", "B0"},
      {"9Z", "A0"},
      {"ZZ", "**"},
      {" 12", "013"},
      {"ab", "AC"},
      {"", ""},
      {"A-", "B0"},
      {Value(41), Value(42)},
      {false, true},
      {Date::from_ymd(2024, 2, 28), Date::from_ymd(2024, 2, 29)},
  };
  for (const auto& c : cases) EXPECT_EQ(INCREMENTA(c.in), c.out) << c.in.as_text();
}

}  // namespace

/*
 * Tests LOCKBLKREC and LOCKREAD on a three-patient CCLI table. A second workstation (dbtest::Peer)
 * holds records so that the lock is refused. Each test drives the console with a key script, then
 * checks the record, its lock, the tones and the screens shown. The deletion cases come from a
 * table that gives a record number, a count and where the pointer must land in surname order.
 */
#include "datamodel/lockrec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "lib/db/records.h"
#include "lib/errorhdl/handler.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"

namespace {

namespace key = platform::console::key;
using dmtest::PracticeTables;
using platform::core::Number;
using platform::core::Value;

// The only tone a refused lock may sound; an accepted deletion or read must sound none.
const platform::console::Tone kErrorTone{6000, 1};

class LockedRecords : public PracticeTables {
 public:
  void SetUp() override {
    PracticeTables::SetUp();
    // Order 1 of CCLI is by surname: BIANCHI (2), ROSSI (1), VERDI (3).
    add("CCLI", {{"CRIF", Number{1, 6, 0}}, {"COGNOME", std::string("ROSSI")}});
    add("CCLI", {{"CRIF", Number{2, 6, 0}}, {"COGNOME", std::string("BIANCHI")}});
    add("CCLI", {{"CRIF", Number{3, 6, 0}}, {"COGNOME", std::string("VERDI")}});
    // CCLI must be the selected area, because both functions work on the current work area.
    ASSERT_TRUE(ws().select("CCLI"));
    ASSERT_EQ(ccli().order(), 1);
  }
  platform::dbf::WorkArea& ccli() { return table("CCLI"); }
  // COGNOME is 25 characters wide. The first 7 tell the three surnames apart and keep the padding,
  // so an untouched ROSSI reads "ROSSI  ".
  std::string surname() { return text("CCLI", "COGNOME").substr(0, 7); }
  // A second workstation holding record n of CCLI.
  std::unique_ptr<dbtest::Peer> holding(std::uint32_t n) {
    auto peer = std::make_unique<dbtest::Peer>();
    EXPECT_EQ(peer->ask("open " + path("ccli.dbf") + " CCLI 0"), "ok");
    // The peer opens the same file on its own, so its record lock counts as another workstation's
    // and REC_LOCK here is refused.
    EXPECT_EQ(peer->ask("rlock " + std::to_string(n)), "ok");
    return peer;
  }
  const std::vector<platform::console::Tone>& tones() { return spy().inner.tones(); }
};

struct Deletion {
  const char* what;
  std::uint32_t deleted;
  long count;
  std::uint32_t lands;
};

class Deleting : public LockedRecords, public ::testing::WithParamInterface<Deletion> {};

TEST_P(Deleting, EmptiesTheRecordAndMovesOnInTheOrder) {
  const Deletion& c = GetParam();
  ASSERT_TRUE(ccli().go_to(c.deleted).ok());
  EXPECT_TRUE(LOCKBLKREC(c.count));
  EXPECT_EQ(ccli().recno(), c.lands);
  ASSERT_TRUE(ccli().go_to(c.deleted).ok());
  EXPECT_TRUE(ccli().deleted());
  // The emptied number reads 0 and the 25-wide surname reads as all blanks, so the fields were
  // cleared, not only marked deleted.
  EXPECT_EQ(number("CCLI", "CRIF"), 0);
  EXPECT_EQ(text("CCLI", "COGNOME"), std::string(25, ' '));
  // The lock LOCKBLKREC took for itself is released again.
  EXPECT_FALSE(ccli().is_locked(c.deleted));
  EXPECT_TRUE(tones().empty());
}

// Traced in surname order BIANCHI(2), ROSSI(1), VERDI(3). From 2, one on is 1. From 3, one on runs
// past the end and lands on the first of the order, 2. From 2, two on is 3. With 0, the deleted
// record 1 stays current.
INSTANTIATE_TEST_SUITE_P(LockedRecords, Deleting,
                         ::testing::Values(Deletion{"NextInSurnameOrder", 2, 1, 1},
                                           Deletion{"PastTheEndGoesToTheFirstOfTheOrder", 3, 1, 2},
                                           Deletion{"TwoOn", 2, 2, 3},
                                           Deletion{"NoneKeepsTheDeletedRecordCurrent", 1, 0, 1}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(LockedRecords, DeletingTheOnlyRecordLeavesNothingVisible) {
  ASSERT_TRUE(ccli().go_to(1).ok());
  ASSERT_TRUE(LOCKBLKREC());
  ASSERT_TRUE(ccli().go_to(3).ok());
  ASSERT_TRUE(LOCKBLKREC());
  // With 1 and 3 deleted, 2 is the only visible record, so deleting it leaves no record to move
  // to.
  ASSERT_TRUE(ccli().go_to(2).ok());
  EXPECT_TRUE(LOCKBLKREC());
  EXPECT_EQ(ccli().recno(), 2u);  // itself, now hidden
  // Deleted records are hidden, so with none visible the top of the order is already the end of
  // file.
  ASSERT_TRUE(ccli().go_top().ok());
  EXPECT_TRUE(ccli().eof());
}

TEST_F(LockedRecords, ARecordInUseElsewhereIsNotDeleted) {
  auto peer = holding(2);
  ASSERT_TRUE(ccli().go_to(2).ok());
  // The Enter is scripted after a 2-second pause, longer than the 1-second lock wait.
  script().wait_ms(2000).key(key::Enter);
  EXPECT_FALSE(LOCKBLKREC());
  EXPECT_GT(spy().screens_with("Record in uso da Altro Utente"), 0);
  EXPECT_EQ(tones(), std::vector<platform::console::Tone>{kErrorTone});
  // A refused lock leaves both the pointer and the record's contents as they were.
  EXPECT_EQ(ccli().recno(), 2u);
  EXPECT_FALSE(ccli().deleted());
  EXPECT_EQ(surname(), "BIANCHI");
}

// An entry field that edits the current patient's surname in the table.
lib::get::GetList surname_entry(std::string& typed_into, lib::get::Check valid = {}) {
  lib::get::FieldDef d;
  d.valid = std::move(valid);
  d.row = 5;
  d.col = 10;
  d.access.get = [] { return db::area().get("COGNOME").value(); };
  // The set hook records whether the engine accepted the write. This lets a test tell a read that
  // wrote from one that never reached the field. typed_into is held by reference and must outlive
  // the list.
  d.access.set = [&typed_into](const Value& v) {
    typed_into = db::area().put("COGNOME", v).ok() ? "written" : "refused";
  };
  lib::get::GetList list;
  list.emplace_back(std::move(d));
  return list;
}

TEST_F(LockedRecords, PastTheLastRecordThereIsNothingToDeleteOrRead) {
  ASSERT_TRUE(ccli().go_bottom().ok());
  // One skip past the bottom of the order leaves the area at end of file.
  ASSERT_TRUE(ccli().skip(1).ok());
  std::string write;
  lib::get::GetList entries = surname_entry(write);
  EXPECT_FALSE(LOCKBLKREC());
  EXPECT_FALSE(LOCKREAD(entries));
  EXPECT_TRUE(entries.empty());
  // Neither call changed the table or spoke: still 3 records, no alert and no tone.
  EXPECT_EQ(ccli().reccount().value(), 3u);
  EXPECT_EQ(spy().screens_with("Record in uso"), 0);
  EXPECT_TRUE(tones().empty());
}

TEST_F(LockedRecords, TheFormIsReadUnderTheRecordLock) {
  ASSERT_TRUE(ccli().go_to(3).ok());
  std::string write;
  auto& con = platform::console::console();
  platform::console::CursorShape during = platform::console::CursorShape::kHidden;
  // The valid check runs inside the read, so it captures the cursor shape the read showed.
  lib::get::GetList entries = surname_entry(write, [&](const Value&) {
    during = con.cursor_shape();
    return true;
  });
  script().type("NERI").key(key::Enter);
  // The cursor is hidden before the call, so the check proves that LOCKREAD itself showed it.
  con.set_cursor_shape(platform::console::CursorShape::kHidden);
  EXPECT_TRUE(LOCKREAD(entries));
  EXPECT_NE(during, platform::console::CursorShape::kHidden);
  EXPECT_EQ(write, "written");
  // NERI overwrites the first four characters of VERDI and keeps its fifth, I, giving NERII.
  EXPECT_EQ(surname(), "NERII  ");  // typed over the start of VERDI
  EXPECT_FALSE(ccli().is_locked(3));
  EXPECT_EQ(con.cursor_shape(), platform::console::CursorShape::kHidden);
}

TEST_F(LockedRecords, WithoutUnlockTheCallerKeepsTheLock) {
  ASSERT_TRUE(ccli().go_to(1).ok());
  std::string write;
  lib::get::GetList entries = surname_entry(write);
  script().key(key::Enter);
  // With unlock false the lock outlives the read. The peer confirms this by being refused until
  // REC_UNLOCK.
  EXPECT_TRUE(LOCKREAD(entries, false));
  EXPECT_TRUE(ccli().is_locked(1));
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("ccli.dbf") + " CCLI 0"), "ok");
  EXPECT_EQ(peer.ask("rlock 1"), "refused");
  ASSERT_TRUE(REC_UNLOCK());
  EXPECT_EQ(peer.ask("rlock 1"), "ok");
}

TEST_F(LockedRecords, ARefusedLockDropsTheFormUnread) {
  auto peer = holding(1);
  ASSERT_TRUE(ccli().go_to(1).ok());
  std::string write;
  lib::get::GetList entries = surname_entry(write);
  script().wait_ms(2000).key(key::Enter);
  EXPECT_FALSE(LOCKREAD(entries));
  // The pending entry was dropped and its set hook never ran.
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(write, "");
  EXPECT_GT(spy().screens_with("Record in uso da Altro Utente"), 0);
  EXPECT_EQ(tones(), std::vector<platform::console::Tone>{kErrorTone});
  EXPECT_EQ(surname(), "ROSSI  ");
}

// An edit the engine cannot save (the table replaced under the workstation
// while the form was read) goes with the lock, and the unlock tells it.
TEST_F(LockedRecords, AnEditThatCannotBeSavedIsToldWhenTheLockGoes) {
  ASSERT_TRUE(ccli().go_to(3).ok());
  // Copying ccli.dbf and renaming the copy over it replaces the table under its name while this
  // workstation has it open, so the edit made during the read cannot be saved.
  std::filesystem::copy_file(path("ccli.dbf"), path("copy.dbf"));
  std::filesystem::rename(path("copy.dbf"), path("ccli.dbf"));
  std::vector<std::string> told;
  // The handler collects the description of each error the box would show.
  errorhdl::ScopedHandler handler(
      [&](const errorhdl::ErrorInfo& e, const std::vector<errorhdl::CallSite>&) {
        told.push_back(e.description);
        return errorhdl::Resolution{};
      });
  std::string write;
  lib::get::GetList entries = surname_entry(write);
  script().type("NERI").key(key::Enter);
  EXPECT_TRUE(LOCKREAD(entries));
  EXPECT_EQ(write, "written");
  ASSERT_EQ(told.size(), 1u);
  // The set hook saw the write accepted, yet one error says it was not saved, the lock is gone and
  // record 3 still reads VERDI.
  EXPECT_NE(told[0].find("not saved"), std::string::npos) << told[0];
  EXPECT_FALSE(ccli().is_locked(3));
  ASSERT_TRUE(ccli().go_to(3).ok());
  EXPECT_EQ(surname(), "VERDI  ");
}

}  // namespace

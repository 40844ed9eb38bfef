#include "lib/tb/memo_tables.h"

#include <gtest/gtest.h>

#include "lib/db/test_support.h"
#include "lib/get/read.h"
#include "lib/tb/tb_test_support.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;

class MemoTablesTest : public tbtest::TbTest {
 protected:
  void SetUp() override {
    make_patients({{7, "BRUNO", "20230105"}, {3, "ANNA", "20220101"}});
    previous_ = lib::me::set_memo_tables(memo_tables());
    ASSERT_TRUE(ws_.current().go_to(2).ok());
  }
  void TearDown() override { lib::me::set_memo_tables(std::move(previous_)); }
  std::string stored_note() {
    return python("import dbfread\nprint(repr(list(dbfread.DBF('" + path("paz.dbf") +
                  "'))[1]['NOTE']))\n");
  }
  lib::me::MemoTables previous_;
};

TEST_F(MemoTablesTest, TheMemoIsStoredWithItsHardLineEnds) {
  lib::get::read_settings().insert = true;
  script().type("allergia").key(key::Enter).type("penicillina").key(key::F10);
  EXPECT_TRUE(EDITMEMO(2, 5, 10, 75, "Note", "paz->note"));
  EXPECT_EQ(stored_note(), "'allergia\\r\\npenicillina'\n");
  EXPECT_TRUE(ws_.current().locked_records().empty());
}

TEST_F(MemoTablesTest, AnotherWorkstationsLockShowsTheMemoOnly) {
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("paz.dbf")), "ok");
  ASSERT_EQ(peer.ask("rlock 2"), "ok");
  // Read-only from the first frame: the first key typed reaches the viewer.
  script()
      .expect(ScreenExpect{.text = "└─BLOCCATO DA ALTRO UTENTE: VISUALIZZAZIONE─",
                           .top = 10,
                           .left = 5,
                           .width = 44})
      .type("testo")
      .key(key::F10);
  EXPECT_FALSE(EDITMEMO(2, 5, 10, 75, "Note", "note"));
  EXPECT_EQ(stored_note(), "None\n");  // no memo block was ever written
  EXPECT_TRUE(ws_.current().locked_records().empty());
}

// Another workstation saves its note while this one waits for the lock:
// that note is what the window shows and edits, never written over.
TEST_F(MemoTablesTest, ANoteSavedElsewhereDuringTheLocksWaitIsTheOneEdited) {
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("paz.dbf")), "ok");
  ASSERT_EQ(peer.ask("rlock 2"), "ok");
  dbtest::HookClock saving(1, [&] { EXPECT_EQ(peer.ask("put 2 NOTE carie"), "ok"); });
  platform::core::ScopedClock clock(saving);
  lib::get::read_settings().insert = true;
  script()
      .expect(ScreenExpect{.text = "carie", .top = 3, .left = 6, .width = 5})
      .type("molare ")
      .key(key::F10);
  // The note was not empty when the window opened, nor after.
  EXPECT_FALSE(EDITMEMO(2, 5, 10, 75, "Note", "note"));
  EXPECT_EQ(stored_note(), "'molare carie'\n");
  EXPECT_TRUE(ws_.current().locked_records().empty());
}

TEST_F(MemoTablesTest, UnknownFieldsShowNothing) {
  EXPECT_FALSE(EDITMEMO(2, 5, 10, 75, "Note", "paz->nessuno"));
  EXPECT_FALSE(EDITMEMO(2, 5, 10, 75, "Note", "altro->note"));
  EXPECT_FALSE(EDITMEMO(2, 5, 10, 75, "Note", "day"));
}

}  // namespace

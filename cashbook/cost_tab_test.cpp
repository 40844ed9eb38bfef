/*
 * Tests the daily table COST_TAB against four days of hours and eleven movements made by an
 * outside Python script. Each test sets the clock, puts COSTI past its end, scripts the keys, and
 * then checks the screen, the tones, the return value and the rows left in COSTI and MOVI. Every
 * script ends with F10, which makes COST_TAB return true, or with Esc, which makes it return
 * false. In the tests with a table of cases, each case puts COSTI back at its end, but rows that
 * earlier cases added or deleted stay for the later ones.
 */
#include "cashbook/cost_tab.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cashbook/codes.h"
#include "cashbook/movi_tab.h"
#include "cashbook/test_support.h"
#include "lib/db/db.h"
#include "lib/db/test_peer.h"
#include "lib/tb/memo_tables.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"

namespace {

namespace key = platform::console::key;
using cbtest::Date;
using cbtest::num;
using cbtest::Value;
using platform::console::ScreenExpect;
using platform::console::Tone;

// Four days of hours (10, 11, 12 and 14 March 2025) beside eleven movements,
// written with an independent dBASE writer.
class Daily : public cbtest::CashTables {
 public:
  // The fixture files come from daily.py; any output from it means it failed.
  void prepare() override { ASSERT_EQ(oracle("daily.py make " + dir()), ""); }
  void SetUp() override {
    CashTables::SetUp();
    // COSTI is left past its last row and CCLI is the current area, so COST_TAB itself has to
    // select and place the tables it shows.
    install_memo_tables();
    at_end("COSTI");
    ASSERT_TRUE(ws().select("CCLI"));
  }
  void TearDown() override {
    // The hooks are cleared and the edit right is given back, so no later test inherits what this
    // test set.
    finish_screens();
    EDITABLE(true);
    daily_screens() = {};
  }
  void today(int y, int m, int d) { clock().set({y, m, d, 9, 0, 0, 0}); }
  // The rows are read by an independent script, one line per live record with the fields joined by
  // '|', so deleted rows do not show.
  std::string rows(const std::string& table, const std::string& fields) {
    return oracle("movi_fixture.py rows " + dir() + " " + table + " " + fields);
  }
  // Each step is asserted, so a lock that fails stops the test before the table is changed.
  void delete_row(const char* alias, std::uint32_t r) {
    auto& a = table(alias);
    ASSERT_TRUE(a.go_to(r).ok());
    ASSERT_TRUE(a.lock_record(r).ok());
    ASSERT_TRUE(a.delete_record().ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }
};

// Columns 4 to 7 and 8 beside the Python sums: a taxable income of 100 and
// a non-taxable expense of 30; a credit note; a day without movements.
TEST_F(Daily, ComputedColumnsMatchPython) {
  // Today, 1 March, has no row, and the next day with a row is 10 March, the first one, so rows 9
  // to 12 of the screen show the four days in date order.
  today(2025, 3, 1);
  std::istringstream out(
      oracle("daily.py totals " + dir() + " 20250310 20250311 20250312 20250314"));
  std::string figures, counts;
  for (std::string day; out >> day;) {
    long count = 0, cents[4];
    out >> count >> cents[0] >> cents[1] >> cents[2] >> cents[3];
    char cell[32];
    std::string row;
    for (long c : cents) {
      // Each sum is drawn after a bar in twelve places with two decimals: 10000 cents gives "│
      // 100.00", which is 13 characters wide.
      std::snprintf(cell, sizeof cell, "│%12.2f", static_cast<double>(c) / 100);
      row += cell;
    }
    figures += "\n" + row;
    std::snprintf(cell, sizeof cell, "%10ld", count);
    counts += std::string("\n") + cell;
  }
  // The four figure columns start at column 19 and take 4 × 13 = 52 characters.
  script()
      .expect(ScreenExpect{.text = figures, .top = 9, .left = 19, .width = 52})
      .keys({key::Right, key::Right, key::Right, key::Right, key::Right, key::Right, key::Right})
      // The count of movements (the highlighted cell first): red on the day
      // without any.
      .expect(ScreenExpect{.text = counts,
                           .colors = "\n         h\n         n\n         r\n         n",
                           .legend = {{'h', "N/BG"}, {'n', "N/W"}, {'r', "R/W"}},
                           .top = 9,
                           .left = 61,
                           .width = 10})
      .key(key::F10);
  EXPECT_TRUE(COST_TAB());
}

// A movement added while the table stands shows in its day's row when the
// table is drawn again, its only row included.
TEST_F(Daily, ComputedColumnsFollowMovementsAddedMeanwhile) {
  // Deleting rows 1 to 3 leaves only 14 March, the row whose RIF is 0.
  for (std::uint32_t r = 1; r <= 3; ++r) delete_row("COSTI", r);
  at_end("COSTI");
  today(2025, 3, 14);
  // The F6 hook writes a movement into 14 March while the table is open; after the hook returns,
  // the income cell goes from 55.50 to 60.00, which is 4.50 more.
  daily_screens().control = [&](int) { movement("20250314", 5, 4.5); };
  script()
      .expect(ScreenExpect{.text = "14-03-2025", .top = 9, .left = 1, .width = 10})
      .expect(ScreenExpect{.text = "│       55.50", .top = 9, .left = 32, .width = 13})
      .key(key::F6)
      .expect(ScreenExpect{.text = "│       60.00", .top = 9, .left = 32, .width = 13})
      .key(key::F10);
  EXPECT_TRUE(COST_TAB());
}

// With days 10, 11, 12 and 14 March: 11 March finds its own row; 13 March finds the next day, 14
// March; 1 June finds only earlier days, so it opens on the last but one, 12 March; with a single
// row, that row is used.
TEST_F(Daily, OpensOnTodayOrTheNextDayElseTheLastButOne) {
  const struct {
    const char* what;
    int day;                // of March 2025; 0 for 1 June 2025
    bool only_last;         // the table keeps only its row of 14 March
    const char* highlight;  // the first row shown
  } cases[] = {
      {"Today", 11, false, "11-03-2025"},
      {"NextDay", 13, false, "14-03-2025"},
      {"AllEarlier", 0, false, "12-03-2025"},
      {"OneRow", 0, true, "14-03-2025"},
  };
  for (const auto& c : cases) {
    if (c.only_last)
      for (std::uint32_t r = 1; r <= 3; ++r) delete_row("COSTI", r);
    at_end("COSTI");
    c.day ? today(2025, 3, c.day) : today(2025, 6, 1);
    script()
        .expect(ScreenExpect{.text = c.highlight, .top = 9, .left = 1, .width = 10})
        .key(key::F10);
    EXPECT_TRUE(COST_TAB()) << c.what;
    // After F10, COSTI stays on the row that was highlighted.
    EXPECT_EQ(field("COSTI", "DATA").as_date().format("dd-mm-yyyy"), c.highlight) << c.what;
  }
}

// No row of today: the next RIF, today's row, then today's movements.
TEST_F(Daily, NewRowOfTodayOpensItsMovements) {
  today(2025, 6, 1);
  // F2 on a day without a row appends one and opens its movements; F10 leaves the movements and
  // Esc leaves the table, so COST_TAB returns false.
  script().key(key::F2).key(key::Enter).key(key::F10).key(key::Esc);
  EXPECT_FALSE(COST_TAB());
  saw({"VISUALIZZO MOVIMENTI IN DATA 01-06-2025"});
  never({"CONTROLLO DATA DUPLICATA"});
  // The new row takes RIF 4, one above the highest RIF (3); the row of 14 March keeps RIF 0.
  EXPECT_EQ(rows("costi.dbf", "RIF,DATA,DATA_INS"),
            "1|20250310|20250310\n2|20250311|20250311\n3|20250312|20250312\n"
            "0|20250314|20250314\n4|20250601|20250601\n");
}

TEST_F(Daily, RowOfTodayPresentOpensTheHighlightedDay) {
  const struct {
    const char* what;
    bool twice;  // a second row of today
    int duplicate_windows;
  } cases[] = {{"One", false, 0}, {"Two", true, 1}};
  for (const auto& c : cases) {
    // Case Two runs after case One, so the table then has a fifth row, a second row of 11 March
    // with RIF 9.
    if (c.twice) add("COSTI", {{"RIF", num(9, 6)}, {"DATA", Date::from_key("20250311")}});
    at_end("COSTI");
    today(2025, 3, 11);
    // The record of screens and tones is cleared so that the counts below belong to this case
    // only.
    spy().shown.clear();
    spy().inner.clear_tones();
    // Down moves off today's first row: to 12 March when 11 March has one row, and to its second
    // row when it has two.
    script().key(key::Down).key(key::F2);
    if (c.twice) {
      script()
          .expect(ScreenExpect{
              .text = "┌─CONTROLLO DATA DUPLICATA", .top = 10, .left = 10, .width = 26})
          .expect(
              ScreenExpect{.text = "11-03-2025 DATA DUPLICATA", .top = 12, .left = 20, .width = 25})
          .key('x');
    }
    script().key(key::Enter).key(key::F10).key(key::F10);
    EXPECT_TRUE(COST_TAB()) << c.what;
    // The highlighted row is the second of the day when today has two.
    EXPECT_GT(spy().screens_with(c.twice ? "VISUALIZZO MOVIMENTI IN DATA 11-03-2025"
                                         : "VISUALIZZO MOVIMENTI IN DATA 12-03-2025"),
              0)
        << c.what;
    // The tone counted here is sounded once for each duplicate window.
    EXPECT_EQ(tones_of(Tone{6000, 1}), c.duplicate_windows) << c.what;
    EXPECT_EQ(table("COSTI").reccount().value(), c.twice ? 5u : 4u) << c.what;
  }
}

// The range of RIF used up: the alert, and the highlighted day's movements
// all the same.
TEST_F(Daily, RefusedAppendStillOpensTheMovements) {
  // RIF 999999 fills all six digits, so no next RIF can be made; the row also makes 13 March the
  // last day but one before 1 June.
  add("COSTI", {{"RIF", num(999999, 6)}, {"DATA", Date::from_key("20250313")}});
  at_end("COSTI");
  today(2025, 6, 1);
  script().key(key::F2).key(key::Enter).key(key::Enter).key(key::F10).key(key::F10);
  EXPECT_TRUE(COST_TAB());
  saw({"Impossibile aggiungere un record a COSTI.DBF", "VISUALIZZO MOVIMENTI IN DATA 13-03-2025"});
  // Five rows means the four of the fixture plus the one added above; the refused append added
  // nothing.
  EXPECT_EQ(table("COSTI").reccount().value(), 5u);
}

// A deleted day keeps its movements; a movement dated that day brings the
// row back with RIF 0.
TEST_F(Daily, DeletedRowComesBackWithItsMovements) {
  today(2025, 3, 1);
  // 'S' confirms the deletion of 10 March, the first row, and Enter closes the notice that follows
  // it.
  script().key(key::F3).key('S').key(key::Enter).key(key::F10);
  EXPECT_TRUE(COST_TAB());
  saw({"Confermi Cancellazione", "Non cancella entrate e uscite"});
  EXPECT_EQ(rows("costi.dbf", "DATA,RIF"), "20250311|2\n20250312|3\n20250314|0\n");
  EXPECT_EQ(table("MOVI").reccount().value(), 11u);
  // The two movements of 10 March are still counted after its row is gone.
  EXPECT_EQ(CNTMOVI(Date::from_key("20250310")), 2);
  EXPECT_TRUE(INSDATACOSTI(Date::from_key("20250310")));
  EXPECT_EQ(rows("costi.dbf", "DATA,RIF"), "20250311|2\n20250312|3\n20250314|0\n20250310|0\n");

  // Answered No: nothing changes.
  at_end("COSTI");
  script().key(key::F3).key('N').key(key::F10);
  COST_TAB();
  // Each of the four rows reads like "20250311|2\n", which is 11 characters, so the four rows
  // together make 44.
  EXPECT_EQ(rows("costi.dbf", "DATA,RIF").size(), 44u);
}

TEST_F(Daily, FindKeepsTheRowWhenTheDayIsMissing) {
  const struct {
    const char* typed;  // "" Esc: today, 1 March, has no row
    const char* row;
  } cases[] = {{"13032025", "20250311"}, {"14032025", "20250314"}, {"", "20250311"}};
  for (const auto& c : cases) {
    at_end("COSTI");
    today(2025, 3, 1);
    script().key(key::Down).key(key::F4);
    if (*c.typed) {
      script().type(c.typed).key(key::Enter);
    } else {
      script().key(key::Esc);
    }
    script().key(key::F10);
    COST_TAB();
    EXPECT_EQ(field("COSTI", "DATA").as_date().key(), c.row) << c.typed;
  }
}

TEST_F(Daily, NotesFollowTheEditRight) {
  today(2025, 3, 1);
  // Without the edit right: shown only, and the hours cannot be typed over.
  EDITABLE(false);
  script()
      .key(key::F7)
      .expect(ScreenExpect{.text = "┌─VISUALIZZA NOTE", .top = 13, .left = 9, .width = 17})
      .type("x")
      .key(key::Esc)
      .type("5")
      .key(key::F10);
  COST_TAB();
  // NOTE is empty and ORE_1 is still 8 on the first row, so neither the 'x' nor the '5' was
  // stored.
  EXPECT_EQ(rows("costi.dbf", "NOTE,ORE_1").substr(0, 3), "|8\n");

  EDITABLE(true);
  at_end("COSTI");
  script()
      .key(key::F7)
      .expect(ScreenExpect{.text = "┌─MODIFICA NOTE", .top = 13, .left = 9, .width = 15})
      .type("chiuso")
      .key(key::F10)
      .keys({key::Right, key::Right, key::Right, key::Right, key::Right, key::Right, key::Right})
      .expect(ScreenExpect{.text = "\nSI\n  ", .top = 9, .left = 72, .width = 2})
      .key(key::F10);
  COST_TAB();
  EXPECT_EQ(rows("costi.dbf", "NOTE").substr(0, 7), "chiuso\n");
}

TEST_F(Daily, WithoutEditRightF2AndF3OnlySoundTheRefusal) {
  EDITABLE(false);
  today(2025, 6, 1);
  script().keys({key::F2, key::F3, key::F10});
  COST_TAB();
  // F2 and F3 each sound one refusal, and nothing is opened or appended.
  EXPECT_EQ(tones_of(kRefused), 2);
  never({"Confermi", "VISUALIZZO"});
  EXPECT_EQ(table("COSTI").reccount().value(), 4u);
}

TEST_F(Daily, EmptyTableRefusesRowKeys) {
  for (std::uint32_t r = 1; r <= 4; ++r) delete_row("COSTI", r);
  at_end("COSTI");
  script().keys({key::F3, key::F7, key::CtrlF1, key::F10});
  COST_TAB();
  // With no rows, F3, F7 and Ctrl+F1 are each refused once, which gives three tones.
  EXPECT_EQ(tones_of(kRefused), 3);
  never({"Confermi", "VISUALIZZO", "NOTE─"});
}

// Another workstation holds the row: it cannot be deleted.
TEST_F(Daily, RowHeldElsewhereIsNotDeleted) {
  dbtest::Peer peer;
  // A second process opens COSTI and locks its first row, the row the table opens on.
  ASSERT_EQ(peer.ask("open " + path("costi.dbf") + " COSTI 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 1"), "ok");
  today(2025, 3, 1);
  script().key(key::F3).wait_ms(1500).key(key::Enter).key(key::F10);
  COST_TAB();
  saw({"Impossibile cancellare il record"});
  // The refusal comes before the confirmation question, and RIF 1 is still the first row.
  never({"Confermi"});
  EXPECT_EQ(table("COSTI").reccount().value(), 4u);
  EXPECT_EQ(rows("costi.dbf", "RIF").substr(0, 2), "1\n");
}

TEST_F(Daily, LaterScreensJoinThroughTheirHooks) {
  std::vector<std::string> calls;
  daily_screens().control = [&](int year) { calls.push_back("cg " + std::to_string(year)); };
  daily_screens().subpercent = [&](int year) { calls.push_back("s% " + std::to_string(year)); };
  today(2025, 3, 1);
  script().key(key::F6).key(key::AltF9).key(key::F10);
  COST_TAB();
  // Only the keys whose hooks are set appear in the footer: F8 and F9 are missing. The hooks
  // receive 2025, the year of the highlighted day, 10 March.
  saw({"└─F10=Exit F2=Ins F3=Can F4=Cer F6=CG F7=nb AltF9=s% CtrlF1=Movi─"});
  EXPECT_EQ(calls, (std::vector<std::string>{"cg 2025", "s% 2025"}));
}

}  // namespace

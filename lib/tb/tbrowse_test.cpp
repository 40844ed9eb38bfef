/*
 * Tests a table browse over a small patients file: how it keeps rows to one key, how it draws and
 * pans, how it edits and tags, and how it behaves when another workstation changes or locks its
 * rows. Most tests follow one pattern. They build a browse with TBMAKE, queue keys and screen
 * expectations with script(), then run TBACTIVATE, which plays them back. After that they check
 * the tones, the screen, the record pointer and the file itself, which an independent Python
 * dbfread reader opens. The script must be filled before TBACTIVATE runs. The fixture's seven
 * records and its window position are assumed by every screen coordinate below.
 */
#include "lib/tb/tbrowse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/db/test_support.h"
#include "lib/get/read.h"
#include "lib/tb/tb_test_support.h"
#include "lib/win/win.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::console::Tone;
using platform::core::Array;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;

// Fixture: seven patients, with record numbers in file order 1..7, and one window that each test
// draws its browse into.
class TBrowseTest : public tbtest::TbTest {
 protected:
  void SetUp() override {
    // The NUM 7 rows are records 1, 3, 5 and 6, and their dates are all different, so the scope
    // order is fixed: AURORA (6), CARLA (3), BRUNO (1), ELENA (5). The default order is by
    // patient, then date, so TBTOP on an unscoped browse lands on ANNA (record 2).
    make_patients({{7, "BRUNO", "20230105"},
                   {3, "ANNA", "20220101"},
                   {7, "CARLA", "20221231"},
                   {9, "DARIO", "20200101"},
                   {7, "ELENA", "20240301"},
                   {7, "AURORA", "20190715"},
                   {12, "GINO", "20210101"}});
    // The box's top-left corner is row 2, column 5, and every ScreenExpect below uses that. Header
    // text is on row 3, data rows start on row 5, and the bottom border is row 12.
    w_ = WINOPEN(2, 5, 12, 50, {.title = "Pazienti"});
  }
  void TearDown() override { WINCLOSE(w_); }

  // Only NAME is editable, so tests that edit move to column 2 first.
  static TbColumns columns() {
    return {{.heading = "Num", .field = "NUM"},
            {.heading = "Nome", .field = "NAME", .editable = true},
            {.heading = "Data", .field = "DAY"}};
  }
  // The quotes of patient `num`, by patient and date.
  std::unique_ptr<TBrowse> scoped(int num) {
    auto b = TBMAKE(columns(), w_);
    // The key parts STR(NUM,6) and DTOS(DAY) match the paz1 index expression used in
    // OtherWorkstation. Patient 7 gives the six-wide prefix "     7".
    keep_to_key(*b, KeyActions{KeyAction::str("NUM", 6), KeyAction::dtos("DAY")}, Array{num});
    return b;
  }
  // Collects the record numbers of the browse's rows from the top. An empty scope returns an empty
  // list, because TBTOP leaves the area at eof. Otherwise the loop stops when FILTSKIPPER moves
  // less than one row.
  std::vector<std::uint32_t> walk(TBrowse& b) {
    std::vector<std::uint32_t> out;
    TBTOP(b);
    if (db::area().eof()) return out;
    do out.push_back(db::area().recno());
    while (FILTSKIPPER(1, b) == 1);
    return out;
  }
  // NAME comes back padded to its width of 10, hence the trailing blanks in every expected name.
  std::string name() { return db::area().get("NAME").value().as_text(); }

  WinRecord w_;
};

TEST_F(TBrowseTest, ScopeWalkMatchesAnIndependentReaderAndSort) {
  // The oracle builds the same key string, a six-wide NUM plus YYYYMMDD, pairs it with the 1-based
  // record number, and prints the numbers sorted by key.
  const std::string expected = python(
      "import dbfread\n"
      "t = dbfread.DBF('" +
      path("paz.dbf") +
      "')\n"
      "sel = [('%6d' % r['NUM'] + r['DAY'].strftime('%Y%m%d'), i + 1)\n"
      "       for i, r in enumerate(t) if r['NUM'] == 7]\n"
      "print(' '.join(str(i) for k, i in sorted(sel)))\n");
  auto b = scoped(7);
  std::ostringstream got;
  for (std::uint32_t r : walk(*b)) got << (got.tellp() > 0 ? " " : "") << r;
  EXPECT_EQ(got.str() + "\n", expected);
  // Pins the oracle to a literal, so a change in the reader or the data can't make both sides
  // drift together.
  EXPECT_EQ(expected, "6 3 1 5\n");
  // The last record of the scope, and back from it to the first.
  TBBOTTOM(*b);
  EXPECT_EQ(db::area().recno(), 5u);
  // Asked for ten rows back from ELENA, the skipper stops at the first scope row, AURORA. It
  // returns the three rows it really moved.
  EXPECT_EQ(FILTSKIPPER(-10, *b), -3);
  EXPECT_EQ(db::area().recno(), 6u);
  // A scope past every key (patient 12 is last in the file order).
  auto last = scoped(12);
  EXPECT_THAT(walk(*last), ElementsAre(7u));
  TBBOTTOM(*last);
  EXPECT_EQ(db::area().recno(), 7u);
}

// CtrlPgDn goes to the last page's last row, ELENA. The Down after it has no row to reach, so it
// only sounds the edge tone.
TEST_F(TBrowseTest, ShowsTheScopeAndSoundsAtItsEdges) {
  auto b = scoped(7);
  script()
      .expect(ScreenExpect{.text = R"(
┌─Pazienti───────────────────────────────────┐
│Num    Nome       Data                      │
│──────┬──────────┬──────────                │
│     7│AURORA    │15-07-2019                │
│     7│CARLA     │31-12-2022                │
│     7│BRUNO     │05-01-2023                │
│     7│ELENA     │01-03-2024                │
│      │          │                          │
│      │          │                          │
│──────┴──────────┴──────────                │
└─F10=Exit ──────────────────────────────────┘
)",
                           .top = 2,
                           .left = 5})
      .keys({key::CtrlPgDn, key::Down, key::Esc});
  // The four scope rows fill rows 5 to 8; the two rows below are drawn empty, with only the column
  // separators.
  EXPECT_TRUE(TBACTIVATE(*b, {}));
  EXPECT_EQ(name(), "ELENA     ");
  // Exactly one tone is heard, from the Down past the last row. CtrlPgDn at the scope's end is
  // silent.
  EXPECT_THAT(tones(), ElementsAre(Tone{125, 1}));
  // The footer given before the loop is back.
  expect_screen(ScreenExpect{.text = "└──────", .top = 12, .left = 5, .width = 7});
}

TEST_F(TBrowseTest, FrozenColumnsStayWhileTheOthersPan) {
  // Seven columns in all, too wide for the 44 inner columns, so CtrlEnd has to pan.
  TbColumns wide = columns();
  for (const char* f : {"NAME", "DAY", "NAME", "DAY"})
    wide.push_back({.heading = std::string("Altro ") + f, .field = f});
  for (int frozen : {0, 1}) {
    auto b = TBMAKE(wide, w_);
    TBFREEZE(*b, frozen);
    TBTOP(*b);
    script().keys({key::CtrlEnd, key::Esc});
    EXPECT_TRUE(TBACTIVATE(*b, {}));
    // Reads the heading row inside the borders, row 3 from column 6 to 49.
    const std::string heading = platform::console::screen_text(con().screen(), {3, 6, 3, 49});
    // With one frozen column, "Num" stays at the left edge after the pan. With none, it scrolls
    // away.
    EXPECT_EQ(heading.rfind("Num", 0) == 0, frozen == 1) << heading;
    EXPECT_NE(heading.find("Altro DAY"), std::string::npos) << heading;
  }
}

TEST_F(TBrowseTest, AnEmptyScopeShowsOnePhantomRowAndEditsNothing) {
  // No patient has NUM 8, so the scope is empty and the browse shows a single phantom row with
  // zero and blank fields.
  auto b = scoped(8);
  script()
      .expect(
          ScreenExpect{.text = "│     0│          │  -  -    ", .top = 5, .left = 5, .width = 29})
      .type("Z")
      .keys({key::Enter, key::Esc});
  EXPECT_TRUE(TBACTIVATE(*b, {}));
  // The empty scope once; each refused edit its own refusal.
  EXPECT_THAT(tones(), ElementsAre(Tone{125, 1}, Tone{1400, 1}, Tone{1400, 1}));
  // Every scripted key was consumed, so the refusals didn't end the loop early.
  EXPECT_FALSE(con().keys_waiting());
  EXPECT_EQ(walk(*scoped(7)).size(), 4u);  // nothing was added or changed
  // Record 1 keeps its original name, so the typed "Z" reached no record.
  ASSERT_TRUE(db::area().go_to(1).ok());
  EXPECT_EQ(name(), "BRUNO     ");
}

// The first tests of key methods: each needs what it names, and refuses
// with the tone alone, once, when that is missing.
TEST_F(TBrowseTest, KeyMethodGuardsRefuseWhatTheyDoNotAllow) {
  // Each row is one combination of rows present and browse editable. may_edit depends only on
  // editable, may_use_row only on rows being there, and may_change_row needs both.
  struct Case {
    int patient;  // 7 has rows, 8 none
    bool editable;
    bool edit, use, change;
  };
  for (const Case& t : std::vector<Case>{{7, true, true, true, true},
                                         {7, false, false, true, false},
                                         {8, true, true, false, false},
                                         {8, false, false, false, false}}) {
    SCOPED_TRACE("patient " + std::to_string(t.patient) + (t.editable ? " editable" : ""));
    auto b = scoped(t.patient);
    TBEDITABLE(*b, t.editable);
    // Runs one guard and returns how many tones it added, so a refusal must sound exactly once and
    // an allowed call must be silent.
    const auto refusals = [&](bool (*guard)(TBrowse&), bool expected) {
      const std::size_t before = tones().size();
      EXPECT_EQ(guard(*b), expected);
      return tones().size() - before;
    };
    EXPECT_EQ(refusals(may_edit, t.edit), t.edit ? 0u : 1u);
    EXPECT_EQ(refusals(may_use_row, t.use), t.use ? 0u : 1u);
    EXPECT_EQ(refusals(may_change_row, t.change), t.change ? 0u : 1u);
  }
  // Every refusal uses the same tone, 1400.
  EXPECT_THAT(tones(), Each(Tone{1400, 1}));
}

// The locked-row helpers run their action on a locked record and leave it
// unlocked, the new row written to the file.
TEST_F(TBrowseTest, RowHelpersWriteUnderALockAndReleaseIt) {
  auto b = scoped(7);
  platform::dbf::WorkArea& a = db::area();
  std::uint32_t seen = 0;
  // The action must see the current row's record locked while it runs.
  EXPECT_TRUE(on_locked_row(*b, "busy", [&] {
    seen = a.recno();
    EXPECT_TRUE(a.is_locked(seen));
  }));
  // A zero would mean the action never ran.
  EXPECT_NE(seen, 0u);
  EXPECT_FALSE(a.is_locked(seen));

  // The new record is locked inside the action, and what the action stores is committed once it
  // returns.
  EXPECT_TRUE(on_new_row(*b, "refused", [&](platform::dbf::WorkArea& n) {
    EXPECT_TRUE(n.is_locked(n.recno()));
    db::store(n, "NUM", platform::core::Value(7));
    db::store(n, "NAME", platform::core::Value(std::string("ZENO")));
  }));
  EXPECT_TRUE(a.locked_records().empty());
  // The appended ZENO comes last in file order, after the four existing NUM 7 records.
  EXPECT_EQ(python("import dbfread\n"
                   "print([r['NAME'] for r in dbfread.DBF('" +
                   path("paz.dbf") + "') if r['NUM'] == 7])\n"),
            "['BRUNO', 'CARLA', 'ELENA', 'AURORA', 'ZENO']\n");
  EXPECT_TRUE(tones().empty());
}

// A key that would edit the empty row answers with the refusal tone and
// makes no record; the browse stays as it was. On a real row it edits.
TEST_F(TBrowseTest, KeysThatWouldEditTheEmptyRowSoundTheRefusal) {
  // Creates an empty table with only NUM and NAME, so the browse has no row at all, not just an
  // empty scope.
  ASSERT_TRUE(ws_.create_table(path("vuota"), {{"NUM", 'N', 6, 0}, {"NAME", 'C', 10, 0}}).ok());
  // Keeps the patients area's number before select(0) switches areas, so each case can return to
  // it.
  const int patients = ws_.current_number();
  ws_.select(0);
  ASSERT_TRUE(ws_.use(path("vuota")).ok());
  const int empty = ws_.current_number();
  const std::string oracle =
      "import dbfread\n"
      "for f in ('vuota', 'paz'):\n"
      "  print(f, [r['NAME'] for r in dbfread.DBF('" +
      path("") + "' + f + '.dbf')])\n";
  // The oracle's output before any key, compared after each case to show that nothing was written
  // to either file.
  const std::string untouched = python(oracle);
  ASSERT_EQ(untouched,
            "vuota []\n"
            "paz ['BRUNO', 'ANNA', 'CARLA', 'DARIO', 'ELENA', 'AURORA', 'GINO']\n");

  struct Case {
    const char* where;
    int key;
  };
  for (const Case& t : std::vector<Case>{{"empty table", key::Enter},
                                         {"empty table", 'a'},
                                         {"empty table", '5'},
                                         {"empty scope", key::Enter},
                                         {"empty scope", 'a'},
                                         {"empty scope", '5'}}) {
    SCOPED_TRACE(std::string(t.where) + " key " + std::to_string(t.key));
    std::unique_ptr<TBrowse> b;
    // The same three keys are tried on both kinds of emptiness: a table with no records, and a
    // scope with no match.
    if (std::string(t.where) == "empty table") {
      ws_.select(empty);
      b = TBMAKE(columns(), w_);
      TBTOP(*b);
    } else {
      ws_.select(patients);
      b = scoped(8);
    }
    // Column 2 is NAME, the editable one, so any refusal comes from the missing row and not from a
    // read-only cell.
    b->object().set_col_pos(2);  // the editable column
    // A first activation that only draws, so the screen dump and tone count below are taken after
    // the browse is on screen.
    script().key(key::Esc);
    TBACTIVATE(*b, {});
    const std::string screen = dump();
    const std::size_t before = tones().size();

    script().keys({t.key, key::Esc});
    EXPECT_TRUE(TBACTIVATE(*b, {}));
    const std::vector<Tone> heard(tones().begin() + static_cast<long>(before), tones().end());
    // One refusal tone per key, and the cursor, the screen and both files stay as they were.
    EXPECT_THAT(heard, ElementsAre(Tone{1400, 1}));
    EXPECT_EQ(b->object().col_pos(), 2);
    EXPECT_EQ(b->object().row_pos(), 1);
    EXPECT_EQ(dump(), screen);
    EXPECT_EQ(python(oracle), untouched);
  }

  // The same keys on a real row start the edit.
  ws_.select(patients);
  // On a real row each key starts the edit. A printable key becomes the first typed character;
  // Enter only opens the edit.
  for (const int k : {static_cast<int>(key::Enter), static_cast<int>('a'), static_cast<int>('5')}) {
    SCOPED_TRACE(k);
    auto b = TBMAKE(columns(), w_);
    TBTOP(*b);
    b->object().set_col_pos(2);
    const std::uint32_t recno = db::area().recno();
    const std::string was = name();
    const std::size_t before = tones().size();
    script().key(k).type("XY").keys({key::Enter, key::Esc});
    EXPECT_TRUE(TBACTIVATE(*b, {}));
    EXPECT_EQ(tones().size(), before);
    ASSERT_TRUE(db::area().go_to(recno).ok());
    // Overwrite: the typed characters over the start of the stored name.
    const std::string typed = k == key::Enter ? "XY" : std::string(1, static_cast<char>(k)) + "XY";
    // Overwrite mode. For Enter on ANNA the first pass gives "XY" over "AN", so "XYNA      ".
    EXPECT_EQ(name(), typed + was.substr(typed.size()));
  }
}

TEST_F(TBrowseTest, KeyMethodsRepaintAllTheRowOrLeave) {
  auto b = scoped(7);
  int hooks = 0;
  TBUDF(*b, [&](TBrowse&) { ++hooks; });
  // Renames CARLA, record 3 and the second scope row, with its own lock and commit, then returns
  // the area to where it was. The browse learns of the change only through what the method
  // returns.
  auto rename_second = [](const std::string& to) {
    auto& a = db::area();
    const std::uint32_t here = a.recno();
    EXPECT_TRUE(a.go_to(3).ok());  // CARLA, row 2
    EXPECT_TRUE(a.lock_record(3).ok());
    EXPECT_TRUE(a.put("NAME", to).ok());
    EXPECT_TRUE(a.commit().ok());
    EXPECT_TRUE(a.unlock_all().ok());
    EXPECT_TRUE(a.go_to(here).ok());
  };
  // Each method's return chooses the redraw. false redraws only the current row, true redraws the
  // whole page, and nullopt leaves the browse.
  const TbKeyMethods methods{
      {key::F2,
       [&](TBrowse&) -> std::optional<bool> {
         rename_second("CARLOTTA");
         return false;
       },
       "F2=Riga"},
      {key::F3,
       [&](TBrowse&) -> std::optional<bool> {
         rename_second("CARLINA");
         return true;
       },
       "F3=Tutto"},
      {key::F4, [](TBrowse&) -> std::optional<bool> { return std::nullopt; }, "F4=Esci"},
      {key::Enter, [](TBrowse&) -> std::optional<bool> { return false; }, ""}};
  // The footer lists F10=Exit and then each method's text in order. The Enter method's empty text
  // adds nothing.
  script()
      .expect(ScreenExpect{
          .text = "F10=Exit F2=Riga F3=Tutto F4=Esci", .top = 12, .left = 7, .width = 34})
      .key(key::F2)
      .expect(ScreenExpect{.text = "│     7│CARLA     │", .top = 6, .left = 5, .width = 18})
      .key(key::Enter)  // the method bound to Enter runs instead of the cell edit
      .key(key::F3)
      .expect(ScreenExpect{.text = "│     7│CARLINA   │", .top = 6, .left = 5, .width = 18})
      .key(key::F4);
  EXPECT_TRUE(TBACTIVATE(*b, methods));
  EXPECT_EQ(hooks, 4);  // at the start and once per key method
  // AURORA was the current row when Enter was pressed and keeps her name, so the bound method
  // replaced the cell edit.
  ASSERT_TRUE(db::area().go_to(6).ok());
  EXPECT_EQ(name(), "AURORA    ");
}

TEST_F(TBrowseTest, TypedAheadKeysStopTheRedraw) {
  // Counts the rows drawn through a column that reads the record itself.
  int reads = 0;
  auto cols = columns();
  // A computed column with no field. Its counter shows how many rows were drawn.
  cols.push_back({.heading = "x", .data = [&](const std::optional<Value>&) -> Value {
                    ++reads;
                    return "x";
                  }});
  // Builds a fresh browse at the top each time, so both runs start from the same page and the
  // counts can be compared.
  auto count_reads = [&](bool together) {
    auto b = TBMAKE(cols, w_);
    TBTOP(*b);
    reads = 0;
    if (together)
      script().type_ahead({key::Down, key::Down, key::Down}).key(key::Esc);
    else
      script().keys({key::Down, key::Down, key::Down, key::Esc});
    TBACTIVATE(*b, {});
    return reads;
  };
  const int one_by_one = count_reads(false);
  const int typed_ahead = count_reads(true);
  // Each key handled before its redraw finished saves the rows not drawn.
  EXPECT_LT(typed_ahead, one_by_one);
  // In key order the rows run ANNA, AURORA, CARLA, BRUNO, so three Downs from ANNA end on BRUNO,
  // record 1.
  EXPECT_EQ(db::area().recno(),
            1u);  // the fourth record in file order (ANNA, AURORA, BRUNO, CARLA)
}

TEST_F(TBrowseTest, ACellEditFollowsTheRecordWhenItsKeyChanges) {
  // Order 2 sorts by NAME, so renaming ANNA moves her row.
  ASSERT_TRUE(ws_.current().set_order(2).ok());  // by name
  auto b = TBMAKE(columns(), w_);
  TBTOP(*b);
  // Our own lock on another record survives the edit.
  ASSERT_TRUE(db::area().go_to(4).ok());
  ASSERT_TRUE(REC_LOCK(1));
  TBTOP(*b);
  // Right goes to NAME, Enter opens the edit, CtrlY clears it, then "BEA" is typed and stored.
  script()
      .keys({key::Right, key::Enter, key::CtrlY})
      .type("BEA")
      .key(key::Enter)
      .expect(ScreenExpect{.text = R"(
│     7│AURORA    │15-07-2019
│     3│BEA       │01-01-2022
│     7│BRUNO     │05-01-2023
)",
                           .top = 5,
                           .left = 5,
                           .width = 29})
      .key(key::Esc);
  EXPECT_TRUE(TBACTIVATE(*b, {}));
  // The edit sounds exactly one tone, at 5000.
  EXPECT_THAT(tones(), ElementsAre(Tone{5000, 1}));
  // BEA now sorts between AURORA and BRUNO. The cursor followed record 2 to the second row rather
  // than staying on the first.
  EXPECT_EQ(db::area().recno(), 2u);
  EXPECT_EQ(b->object().row_pos(), 2);
  EXPECT_EQ(name(), "BEA       ");
  // The lock the edit took on record 2 was released, but the lock taken earlier on record 4 was
  // kept.
  EXPECT_FALSE(db::area().is_locked(2));
  EXPECT_TRUE(db::area().is_locked(4));
  const std::string stored =
      python("import dbfread\nprint(list(dbfread.DBF('" + path("paz.dbf") + "'))[1]['NAME'])\n");
  EXPECT_EQ(stored, "BEA\n");
}

TEST_F(TBrowseTest, ReadOnlyCellsAndBrowsesOnlySoundTheRefusal) {
  auto b = TBMAKE(columns(), w_);
  TBTOP(*b);
  // Enter on a read-only cell: the tone, then one column to the right.
  script().keys({key::Enter, key::Esc});
  // Enter on Num, which is read-only, gives the refusal tone and moves the cursor one column right
  // instead of opening an edit.
  TBACTIVATE(*b, {});
  EXPECT_EQ(b->object().col_pos(), 2);
  EXPECT_THAT(tones(), ElementsAre(Tone{1400, 1}));
  // A printable key on NAME opens the edit, and "Q" overwrites ANNA's first letter.
  script().type("Q").keys({key::Enter, key::Esc});
  TBACTIVATE(*b, {});
  EXPECT_EQ(name(), "QNNA      ");

  TBEDITABLE(*b, false);
  // Left goes back to Num. The "Q" typed there is not stored, and neither the edit nor the lock
  // check leaves a lock behind.
  script().key(key::Left).type("Q").key(key::Esc);
  TBACTIVATE(*b, {});
  EXPECT_EQ(name(), "QNNA      ");
  EXPECT_TRUE(db::area().locked_records().empty());
  // The two tones are the Enter refusal and the refusal of "Q".
  EXPECT_EQ(tones().size(), 2u);
}

TEST_F(TBrowseTest, TheThirtyFirstTagIsRefused) {
  auto& a = ws_.current();
  // Adds 30 blank records numbered 100 to 129, so the browse has 37 rows and more than 30 can be
  // tagged.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(a.append_blank().ok());
    ASSERT_TRUE(a.put("NUM", 100 + i).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }
  auto b = TBMAKE(columns(), w_);
  TBMULTITAG(*b, true);
  TBTOP(*b);
  // TBTAG returns false when it tags a row. Thirty calls tag the first thirty rows in key order.
  for (int i = 0; i < 30; ++i) {
    EXPECT_FALSE(TBTAG(*b));
    FILTSKIPPER(1, *b);
  }
  // The 31st tag is refused with a message box. Enter dismisses it.
  script()
      .expect(ScreenExpect{.text = "MaxRecordTag", .top = 11, .left = 34, .width = 12})
      .key(key::Enter);
  EXPECT_FALSE(TBTAG(*b));
  EXPECT_EQ(TBCOUNTTAG(*b), 30);
  // The row after the thirtieth stays untagged.
  EXPECT_FALSE(TBISTAG(*b));
  TBTOP(*b);
  EXPECT_TRUE(TBISTAG(*b));
  EXPECT_TRUE(TBTAG(*b));  // untags
  EXPECT_EQ(TBCOUNTTAG(*b), 29);
  // The list TBCLEARTAG returns is checked only for being empty; the count then drops to 0.
  EXPECT_TRUE(TBCLEARTAG(*b).empty());
  EXPECT_EQ(TBCOUNTTAG(*b), 0);
}

TEST_F(TBrowseTest, TaggedRowsAreDrawnInTheSwappedPairs) {
  auto b = scoped(7);
  TBMULTITAG(*b, true);
  // One step from the top moves to CARLA, the second scope row, and tags her.
  FILTSKIPPER(1, *b);
  TBTAG(*b);  // CARLA, row 2
  TBTOP(*b);
  // Untagged AURORA is checked only for her text. CARLA's cells are drawn in the N/BG pair, and
  // her border characters, marked '.', are not.
  script()
      .expect(ScreenExpect{.text = "│     7│AURORA    │", .top = 5, .left = 5, .width = 18})
      .expect(ScreenExpect{.text = "│     7│CARLA     │",
                           .colors = ".bbbbbb.bbbbbbbbbb",
                           .legend = {{'b', "N/BG"}},
                           .top = 6,
                           .left = 5,
                           .width = 18})
      .key(key::Down)
      .key(key::F10);
  TBACTIVATE(*b, {});
  // The tag list holds record numbers; CARLA is record 3.
  EXPECT_EQ(TBRECORDTAG(*b), std::vector<std::uint32_t>({3}));
}

TEST_F(TBrowseTest, KeyHelpListsTheStandardKeysAndTheScreensOwn) {
  auto b = TBMAKE(columns(), w_);
  // Methods with empty actions: only their texts are used, and they are listed below the standard
  // keys after the dashed line.
  const TbKeyMethods methods{
      {key::F2, {}, "F2=Ins"}, {key::F3, {}, "F3=Del"}, {key::F4, {}, "F4=Stampa"}};
  // Keys and their texts in two columns; the window as tall and as wide as
  // its text on a small screen and on a large one.
  const char* const help = R"(
┌─HELP Tabelle - tasti utente────────────────────────────────────┐
│↓  ↑                       Riga in basso o Alto                 │
│PgDn/Pg↓  PgUp/Pg↑         Pagina in basso/dopo  o Alto/prima   │
│Ctrl+PgDn/Pg↓              Ultima pagina                        │
│Ctrl+PgUp/Pg↑              Prima pagina                         │
│→                          Campo a destra/Carattere a destra    │
│←                          Campo a sinistra/Carattere a Sinistra│
│Home                       Colonna di sinistra                  │
│End/Fine                   Colonna di destra                    │
│Ctrl+→  Ctrl+←                                                  │
│Ctrl+Home   Ctrl+End/Fine  Prima colonna    Ultima colonna      │
│----------                                                      │
│F2=Ins                                                          │
│F3=Del                                                          │
│F4=Stampa                                                       │
└────────────────────────────────────────────────────────────────┘)";
  // The help box must look the same and sit at the same row and column on both screen sizes.
  for (const auto& [rows, cols] : {std::pair{25, 80}, std::pair{50, 132}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
    ASSERT_TRUE(platform::console::console().set_size(rows, cols));
    const std::size_t before = tones().size();
    script().expect(ScreenExpect{.text = help, .top = 1, .left = 10}).key(key::Esc);
    TBHELP(*b, methods);
    // Each help call sounds exactly one tone, 4800.
    ASSERT_EQ(tones().size(), before + 1);
    EXPECT_EQ(tones().back(), (Tone{4800, 1}));
  }
  // Sets the screen back to 25 by 80, the first size tried.
  ASSERT_TRUE(platform::console::console().set_size(25, 80));
}

TEST_F(TBrowseTest, SecretColumnsAreMaskedAndNeverCopied) {
  auto cols = columns();
  // Marks NAME, the second column, as secret.
  cols[1].secret = true;
  auto b = TBMAKE(cols, w_);
  TBTOP(*b);
  // The secret cell shows asterisks for its whole width. Enter on it is refused, and Alt+C copies
  // nothing.
  script()
      .expect(ScreenExpect{.text = "│     3│**********│", .top = 5, .left = 5, .width = 18})
      .key(key::Right)
      .key(key::Enter)
      .key(key::AltC)
      .key(key::Esc)
      .key(key::Esc);
  TBACTIVATE(*b, {});
  // Only Enter sounds the refusal; the refused copy is silent.
  EXPECT_THAT(tones(), ElementsAre(Tone{1400, 1}));
  EXPECT_TRUE(clipboard_writes().empty());
}

TEST_F(TBrowseTest, AClickOnAHeadingDoesNothingAndOnACellEditsIt) {
  auto b = TBMAKE(columns(), w_);
  TBTOP(*b);
  // Row 3 is the heading line, so the first click does nothing. Row 7 is the third data row, and
  // column 14 falls in NAME (columns 13 to 22). That click opens the edit, and "X" overwrites
  // CARLA's first letter.
  script().click(3, 14).click(7, 14).type("X").key(key::Enter).key(key::Esc);
  TBACTIVATE(*b, {});
  EXPECT_EQ(db::area().recno(), 3u);  // the third row by patient and date
  EXPECT_EQ(name(), "XARLA     ");
}

TEST_F(TBrowseTest, APasteNeverSpillsIntoTheNextColumns) {
  auto b = TBMAKE(columns(), w_);
  TBTOP(*b);
  // Turns the confirm setting off before the paste.
  lib::get::read_settings().confirm = false;
  // The 18-character clipboard text is shown whole in the prompt, and "s" answers it.
  script()
      .key(key::Right)
      .clipboard("PASTAMOLTOLUNGA999")
      .key(key::AltV)
      .expect(
          ScreenExpect{.text = "Incollo:PASTAMOLTOLUNGA999", .top = 11, .left = 27, .width = 26})
      .type("s")
      .key(key::Esc);
  TBACTIVATE(*b, {});
  // The paste is cut to NAME's 10 characters, and DAY keeps ANNA's date, so nothing spilled past
  // the column.
  EXPECT_EQ(name(), "PASTAMOLTO");
  EXPECT_EQ(ws_.current().get("DAY").value().as_date(), Date::from_key("20220101"));
}

TEST_F(TBrowseTest, AnotherWorkstationsLockRefusesTheEditAndWritesNothing) {
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("paz.dbf")), "ok");
  // The peer holds record 2, ANNA's, which is the first row.
  ASSERT_EQ(peer.ask("rlock 2"), "ok");
  auto b = TBMAKE(columns(), w_);
  TBTOP(*b);  // ANNA, record 2
  // The 3000 ms wait lets the lock attempt give up and show its message before Enter dismisses it.
  script()
      .key(key::Right)
      .type("Z")
      .wait_ms(3000)
      .expect(
          ScreenExpect{.text = "Record in uso da altro utente", .top = 11, .left = 25, .width = 29})
      .key(key::Enter)
      .key(key::Esc);
  TBACTIVATE(*b, {});
  EXPECT_THAT(tones(), Contains(Tone{1400, 1}));
  // The file still holds ANNA, and the browse keeps no lock of its own.
  EXPECT_EQ(
      python("import dbfread\nprint(list(dbfread.DBF('" + path("paz.dbf") + "'))[1]['NAME'])\n"),
      "ANNA\n");
  EXPECT_TRUE(db::area().locked_records().empty());
}

TEST_F(TBrowseTest, AutoRefreshShowsAnotherWorkstationsChange) {
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("paz.dbf")), "ok");
  auto b = scoped(7);
  // Auto-refresh redraws the rows from the file on its own. The script's 2500 ms wait gives it
  // time to run.
  TBAUTOREFRESH(*b, 2);
  const TbKeyMethods methods{{key::F5,
                              [&](TBrowse&) -> std::optional<bool> {
                                EXPECT_EQ(peer.ask("put 1 NAME BRUNELLA"), "ok");
                                return false;  // only the current row is drawn again
                              },
                              "F5=Altro"}};
  // AURORA is the current row when F5 runs, so the false return leaves BRUNO's row, row 7, with
  // the old name until the refresh.
  script()
      .key(key::F5)
      .expect(ScreenExpect{.text = "│     7│BRUNO     │", .top = 7, .left = 5, .width = 18})
      .wait_ms(2500)
      .expect(ScreenExpect{.text = "│     7│BRUNELLA  │", .top = 7, .left = 5, .width = 18})
      .key(key::Esc);
  TBACTIVATE(*b, methods);
}

// Another workstation with the table's orders, whose writes the browse's
// indexes see.
class OtherWorkstation {
 public:
  // The peer opens the file and builds both of its indexes, so the peer's writes move rows in the
  // order the browse uses.
  explicit OtherWorkstation(const std::function<std::string(const std::string&)>& path) {
    EXPECT_EQ(peer.ask("open " + path("paz.dbf")), "ok");
    // The same expression as scoped()'s key actions; paz2 is the by-name order that the tests pick
    // with set_order(2).
    EXPECT_EQ(peer.ask("index " + path("paz1") + " STR(NUM,6)+DTOS(DAY)"), "ok");
    EXPECT_EQ(peer.ask("index " + path("paz2") + " NAME"), "ok");
  }
  dbtest::Peer peer;
};

TEST_F(TBrowseTest, ARecordDeletedUnderTheRowIsShownAsItStandsAndNeverEdited) {
  // By name, the rows run ANNA, AURORA, BRUNO, CARLA, DARIO, ELENA, GINO, so three Downs reach
  // CARLA.
  ASSERT_TRUE(ws_.current().set_order(2).ok());  // by name
  OtherWorkstation other([this](const std::string& n) { return path(n); });
  auto b = TBMAKE(columns(), w_);
  TBTOP(*b);
  std::vector<std::string> told;
  // The hook records the current name whenever the browse reports the row, showing what the panel
  // above the rows was told.
  TBUDF(*b, [&](TBrowse&) { told.push_back(name()); });
  // Every record's name, the deleted ones after the others.
  const std::string names = "import dbfread\nt = dbfread.DBF('" + path("paz.dbf") +
                            "')\nprint([r['NAME'] for r in t], [r['NAME'] for r in t.deleted])\n";
  const std::string before = python(names);
  // CARLA (record 3) goes while the browse waits on her row.
  dbtest::HookClock deleting(1, [&] { EXPECT_EQ(other.peer.ask("blank 3"), "ok"); });
  // The clock stays installed for the whole test, so the peer's "blank 3" runs during the script's
  // wait.
  platform::core::ScopedClock clock(deleting);
  // Moving across the columns redraws the row as it now stands: NUM 0 and blank fields. Typing on
  // it is refused with a message that must be dismissed, and "ZETA" brings it up twice. The next
  // Down leaves the row, and the redraw drops it.
  script()
      .keys({key::Down, key::Down, key::Down})
      .wait_ms(10)
      // A move across the columns shows the row as it now stands, once.
      .keys({key::Right, key::Left, key::Right})
      .expect(ScreenExpect{.text = R"(
│     3│ANNA      │01-01-2022
│     7│AURORA    │15-07-2019
│     7│BRUNO     │05-01-2023
│     0│          │  -  -    
│     9│DARIO     │01-01-2020
│     7│ELENA     │01-03-2024
)",
                           .top = 5,
                           .left = 5,
                           .width = 29})
      .type("ZETA")
      .expect(ScreenExpect{
          .text = "Non possibile rimpiazzare il record", .top = 11, .left = 22, .width = 35})
      .keys({key::Enter, key::Enter})
      .expect(ScreenExpect{
          .text = "Non possibile rimpiazzare il record", .top = 11, .left = 22, .width = 35})
      .keys({key::Enter, key::Down})
      // Off it, the page closes over the record.
      .expect(ScreenExpect{.text = R"(
│     3│ANNA      │01-01-2022
│     7│AURORA    │15-07-2019
│     7│BRUNO     │05-01-2023
│     9│DARIO     │01-01-2020
│     7│ELENA     │01-03-2024
│    12│GINO      │01-01-2021
)",
                           .top = 5,
                           .left = 5,
                           .width = 29})
      .key(key::Esc);
  TBACTIVATE(*b, {});
  EXPECT_EQ(name(), "DARIO     ");
  // The panel above the rows told of CARLA as she now stands, before DARIO.
  told.erase(std::unique(told.begin(), told.end()), told.end());
  EXPECT_THAT(told, ElementsAre("ANNA      ", "AURORA    ", "BRUNO     ", "CARLA     ",
                                "          ", "DARIO     "));
  // Nothing was written anywhere: the others as they were, CARLA emptied.
  EXPECT_EQ(before, "['BRUNO', 'ANNA', 'CARLA', 'DARIO', 'ELENA', 'AURORA', 'GINO'] []\n");
  // "blank 3" emptied CARLA's name and deleted her record, so dbfread lists her among the deleted
  // with an empty name.
  EXPECT_EQ(python(names), "['BRUNO', 'ANNA', 'DARIO', 'ELENA', 'AURORA', 'GINO'] ['']\n");
  EXPECT_TRUE(db::area().locked_records().empty());
}

TEST_F(TBrowseTest, AnEditShowsTheRecordAsAnotherWorkstationLeftItAndKeepsItsChange) {
  ASSERT_TRUE(ws_.current().set_order(2).ok());  // by name
  OtherWorkstation other([this](const std::string& n) { return path(n); });
  TbColumns cols = columns();
  // Makes DAY editable as well, so the edit below lands on the date.
  cols[2].editable = true;
  auto b = TBMAKE(cols, w_);
  TBTOP(*b);
  std::vector<std::string> told;
  TBUDF(*b, [&](TBrowse&) { told.push_back(name()); });
  // CARLA (record 3) is renamed while the browse waits on her date.
  dbtest::HookClock renaming(1, [&] { EXPECT_EQ(other.peer.ask("put 3 NAME CORA"), "ok"); });
  platform::core::ScopedClock clock(renaming);
  // Three Downs and two Rights put the cursor on CARLA's date. While it waits there, the peer
  // renames her CORA. Enter then opens the edit, and the row is redrawn with CORA before any
  // typing.
  script()
      .keys({key::Down, key::Down, key::Down, key::Right, key::Right})
      .wait_ms(10)
      .key(key::Enter)
      .expect(
          ScreenExpect{.text = "│     7│CORA      │31-12-2022", .top = 8, .left = 5, .width = 29})
      .type("01")
      .keys({key::Enter, key::Esc});
  TBACTIVATE(*b, {});
  EXPECT_THAT(told, Contains("CORA      "));
  EXPECT_EQ(told.back(), "CORA      ");
  // Typing "01" overwrites the day, so 31-12-2022 becomes 2022-12-01. The stored name is CORA, so
  // the edit kept the peer's change instead of writing CARLA back.
  EXPECT_EQ(python("import dbfread\nprint([(r['NAME'], str(r['DAY'])) for r in dbfread.DBF('" +
                   path("paz.dbf") + "')][:4])\n"),
            "[('BRUNO', '2023-01-05'), ('ANNA', '2022-01-01'), ('CORA', '2022-12-01'), "
            "('DARIO', '2020-01-01')]\n");
}

// Every row action goes through one rule: the record the row shows, locked
// and read as it now stands. Another workstation acts on the row after the
// browse drew it and before the key.
TEST_F(TBrowseTest, ARowActionActsOnTheRecordAsItNowStands) {
  ASSERT_TRUE(ws_.current().set_order(2).ok());  // by name
  OtherWorkstation other([this](const std::string& n) { return path(n); });
  // Each case pairs one hold with one thing the peer does. Deleted rows are refused under every
  // hold. A changed row runs and shows the new name, but holds the lock only with kLocked. A row
  // the peer holds is refused only under kLocked; kIfFree and kLook run without a lock.
  struct Case {
    const char* what;
    RowHold hold;
    std::string other_does;  // on record 3, CARLA
    bool runs;
    std::string alert;     // "" none
    std::string seen;      // the name the action reads
    bool under_lock;       // the action runs holding the record's lock
  };
  const std::string gone = kGoneRecord, busy = kBusyRecord;
  const Case cases[] = {
      {"deleted, locked", RowHold::kLocked, "blank 3", false, gone, "", false},
      {"deleted, if free", RowHold::kIfFree, "blank 3", false, gone, "", false},
      {"deleted, look", RowHold::kLook, "blank 3", false, gone, "", false},
      {"changed, locked", RowHold::kLocked, "put 3 NAME CORA", true, "", "CORA      ", true},
      {"changed, look", RowHold::kLook, "put 3 NAME CORA", true, "", "CORA      ", false},
      {"held, locked", RowHold::kLocked, "rlock 3", false, busy, "", false},
      {"held, if free", RowHold::kIfFree, "rlock 3", true, "", "CARLA     ", false},
      {"held, look", RowHold::kLook, "rlock 3", true, "", "CARLA     ", false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    // CARLA back as she was, on the browse's fourth row.
    if (other.peer.ask("unlock") != "ok") ADD_FAILURE();
    ASSERT_TRUE(ws_.current().go_to(3).ok());
    // An earlier case may have deleted CARLA. She is recalled and renamed locally before the peer
    // writes her name again.
    if (ws_.current().deleted()) {
      ASSERT_TRUE(ws_.current().lock_record(3).ok());
      ASSERT_TRUE(ws_.current().recall().ok());
      ASSERT_TRUE(ws_.current().put("NAME", std::string("CARLA")).ok());
      ASSERT_TRUE(ws_.current().unlock_all().ok());
    }
    ASSERT_EQ(other.peer.ask("put 3 NAME CARLA"), "ok");
    ASSERT_TRUE(ws_.current().go_to(3).ok());
    auto b = TBMAKE(columns(), w_);
    std::vector<std::string> told;
    TBUDF(*b, [&](TBrowse&) { told.push_back(name()); });
    // Forces the browse stable and reports the row, so the hook has told of CARLA before the peer
    // acts.
    b->object().force_stable();
    b->tell_row_changed(true);
    ASSERT_EQ(told.back(), "CARLA     ");

    ASSERT_EQ(other.peer.ask(t.other_does), "ok");
    // Only the action under the lock waits for it.
    if (t.other_does.starts_with("rlock") && t.hold == RowHold::kLocked) script().wait_ms(3000);
    if (!t.alert.empty())
      script()
          .expect(ScreenExpect{.text = t.alert,
                               .top = 11,
                               .left = 40 - static_cast<int>(t.alert.size() + 1) / 2,
                               .width = static_cast<int>(t.alert.size())})
          .key(key::Enter);
    const std::size_t tones_before = tones().size();
    bool ran = false, locked = false;
    std::string seen, panel;
    // The action records what it found: the name, whether it held the record's lock, and what the
    // panel last showed.
    const bool done = act_on_row(*b, t.hold, [&] {
      ran = true;
      platform::dbf::WorkArea& a = db::area();
      seen = name();
      locked = a.is_locked(a.recno());
      panel = told.back();
    });
    EXPECT_EQ(done, t.runs);
    EXPECT_EQ(ran, t.runs);
    if (t.runs) {
      EXPECT_EQ(seen, t.seen);
      // The panel told of the record as the action found it.
      EXPECT_EQ(panel, t.seen);
      EXPECT_EQ(locked, t.under_lock);
    }
    // Any tone counts as a refusal, so every case must either run its action or sound exactly
    // once.
    const bool refused = tones().size() > tones_before;
    EXPECT_EQ(refused, !t.runs);
    if (refused) {
      EXPECT_EQ(tones().back(), (Tone{1400, 1}));
    }
    // A deleted record is shown as it stands: blank.
    if (t.alert == gone) {
      EXPECT_EQ(told.back(), "          ");
    }
    // No case leaves a lock behind, whether it ran or was refused.
    EXPECT_TRUE(db::area().locked_records().empty());
  }
  // Nothing was written by the refused actions: CARLA as the last case left her.
  EXPECT_EQ(python("import dbfread\nprint([r['NAME'] for r in dbfread.DBF('" + path("paz.dbf") +
                   "')][2])\n"),
            "CARLA\n");
}

// A sub-screen opened from a row comes back to the browse's place; when
// another workstation deleted the row meanwhile, to the row after it, and
// the blank record is never drawn.
TEST_F(TBrowseTest, ASubScreenComesBackToTheBrowsesPlace) {
  ASSERT_TRUE(ws_.current().set_order(2).ok());  // by name
  OtherWorkstation other([this](const std::string& n) { return path(n); });
  auto b = TBMAKE(columns(), w_);
  TBTOP(*b);
  // on_current_row wraps the sub-screen as an F9 method under kLook. Inside, GOBOTTOM moves the
  // shared record pointer, and the peer deletes CARLA, the row the browse was on.
  const TbKeyMethods methods{on_current_row(
      key::F9, "F9=Altro",
      [&](TBrowse&) {
        // The sub-screen walks the same table elsewhere.
        GOBOTTOM();
        EXPECT_EQ(other.peer.ask("blank 3"), "ok");
      },
      RowHold::kLook)};
  // After F9 the page has closed over CARLA and the cursor is on DARIO, the row after her, so Up
  // lands on BRUNO.
  script()
      .keys({key::Down, key::Down, key::Down, key::F9})
      .expect(ScreenExpect{.text = R"(
│     3│ANNA      │01-01-2022
│     7│AURORA    │15-07-2019
│     7│BRUNO     │05-01-2023
│     9│DARIO     │01-01-2020
│     7│ELENA     │01-03-2024
│    12│GINO      │01-01-2021
)",
                           .top = 5,
                           .left = 5,
                           .width = 29})
      .keys({key::Up, key::Esc});
  TBACTIVATE(*b, methods);
  EXPECT_EQ(name(), "BRUNO     ");
  // The return to the browse's place is silent, with no tone or alert.
  EXPECT_TRUE(tones().empty());
}

TEST(Successiva, FollowsEachTypeInKeyOrder) {
  struct Case {
    Value in, out;
  };
  // One value of each type and its expected successor: the last character of a string is raised by
  // one, a date goes across the year end, and true and the empty value both give an empty value.
  const Case cases[] = {
      {"ABC", "ABD"},
      {"", std::string(1, '\x01')},
      {12, 13},
      {Number{1.25, 10, 2}, Number{1.26, 10, 2}},
      {Number{1.5, 10, 1}, Number{1.6, 10, 1}},
      {Number{1.1, 10, 2}, Number{1.2, 10, 2}},
      {Date::from_key("20231231"), Date::from_key("20240101")},
      {false, true},
      {true, Value()},
      {Value(), Value()},
  };
  for (const Case& c : cases) {
    const Value got = SUCCESSIVA(c.in);
    // Numbers are compared as doubles within a few units in the last place, since values like 1.26
    // aren't exact in binary.
    if (c.out.is_number())
      EXPECT_DOUBLE_EQ(got.as_double(), c.out.as_double()) << c.in.as_double();
    else
      EXPECT_EQ(got, c.out);
  }
}

TEST_F(TBrowseTest, PutInKeyboardKeepsOnlyPlainCharacters) {
  EXPECT_TRUE(
      PUTINKEYBOARD("a\tb\x85"
                    "c",
                    true));
  std::vector<int> keys;
  while (int k = con().poll_key()) keys.push_back(k);
  // The tab and the byte after "b" are not queued, and the queued keys start with Enter.
  EXPECT_THAT(keys, ElementsAre(key::Enter, 'a', 'b', 'c'));
}

TEST_F(TBrowseTest, ListsOfMethodsAndColumns) {
  const TbKeyMethods methods{
      {key::F2, {}, "F2=Ins"}, {key::F3, {}, "F3=Del"}, {key::F2, {}, "F2=Altro"}};
  // The texts are joined with single spaces, in order, duplicates included.
  EXPECT_EQ(TBISTRUZIONI(methods), "F2=Ins F3=Del F2=Altro");
  // Only the first F2 entry is removed; the second one stays.
  EXPECT_EQ(TBISTRUZIONI(TBDELMETHODS(methods, key::F2)), "F3=Del F2=Altro");
  const TbColumns fld = columns();
  // The heading is matched without regard to case, so "NOME" removes "Nome" and leaves two
  // columns; "nome" finds the same column below.
  EXPECT_EQ(TBDELFLD(fld, "NOME").size(), 2u);
  EXPECT_EQ(TBCOLSWAPTITOLO(fld, "nome", "Cognome")[1].heading, "Cognome");
}

}  // namespace

/*
 * Drives the cash book's types and categories screens through scripted keys and checks the effects
 * on the files read back by dbf_rows, the screen text, the tones and the print stream. The
 * CashTables fixture supplies the tables and the helpers that build rows (type, category,
 * movement) and place them (at_end, stand_on); a Peer process holds record locks from outside to
 * exercise refusals. Parameterised suites cover new codes, deletions, new categories and the
 * account flag one case per row, and the print tests compare the stream with an external oracle
 * script.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cashbook/screens.h"
#include "cashbook/tab_cate.h"
#include "cashbook/tab_tipi.h"
#include "cashbook/test_support.h"
#include "datamodel/lckdb.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using cbtest::Date;
using cbtest::num;
using cbtest::Value;
using platform::console::Tone;

// The base fixture for every screen test except the one run without a cash book.
class Screens : public cbtest::CashTables {
 public:
  void SetUp() override {
    CashTables::SetUp();
    // Print output is routed into the stream file that printed() and printout() read.
    SETDEV("OUT");
  }
  void TearDown() override {
    finish_screens();
    // Puts the edit right back, since WithoutEditRightKeysOnlySound turns it off and the fixture
    // is shared.
    EDITABLE(true);
    print::discard();
  }
  std::string printout(const std::string& kind) {
    // The oracle script is given the data directory, the print stream and which table was printed;
    // its verdict line is compared as a string.
    return oracle("printout.py " + dir() + " " + print::stream_path().string() + " " + kind);
  }
  std::string printed() { return print::testing::read_file(print::stream_path()); }
};

// --- Without the cash book.

class NoCashBook : public dmtest::PracticeTables {};

TEST_F(NoCashBook, BothScreensAnswerNotActive) {
  // One Enter for each screen's "NON ATTIVA" message.
  script().key(key::Enter).key(key::Enter);
  EXPECT_FALSE(TAB_TIPI());
  EXPECT_FALSE(TAB_CATE());
  EXPECT_EQ(spy().screens_with("NON ATTIVA"), 2);
}

// --- The types screen.

TEST_F(Screens, TypesWindowColumnsAndFooter) {
  type(1, "ONORARI", "E", "S");
  type(2, "SPESE", "U", "N");
  at_end("TIPI");
  script()
      .expect(platform::console::ScreenExpect{.text = R"(
┌─TABELLA TIPI DI MOVIMENTI───────────┐
│DESCRIZIONE          SEGNO FLAG      │
│                           IMPONIBILE│
│────────────────────┬─────┬──────────│
│ONORARI             │E    │S         │
│SPESE               │U    │N         │
│                    │     │          │
│                    │     │          │
│────────────────────┴─────┴──────────│
│                     E/U/G S/N       │
│                     P/S             │
│─F10=Exit CtrlF1=Categorie F2=Ins ───│
└─F3=Canc F6=Stampa───────────────────┘)",
                                              .top = 6,
                                              .left = 8,
                                              .width = 39})
      .key(key::Esc);
  // Esc makes the screen answer false.
  EXPECT_FALSE(TAB_TIPI());
  // Esc leaves TIPI on the type last highlighted.
  EXPECT_EQ(table("TIPI").recno(), 1u);
}

// The date of entry is red within the current week (Sunday to Saturday).
TEST(WeekColour, SundayToSaturday) {
  // A fixed clock makes "today" a Wednesday, so the red range runs from Sunday 14 to Saturday 20.
  platform::core::ManualClock clock({2024, 1, 17, 9, 0, 0, 0});  // a Wednesday
  platform::core::ScopedClock scoped(clock);
  const struct {
    const char* day;
    bool red;
  } cases[] = {{"20240113", false}, {"20240114", true},  {"20240117", true},
               {"20240120", true},  {"20240121", false}, {"", false}};
  for (const auto& c : cases) {
    const auto pairs = cashbook::week_colour(Value(Date::from_key(c.day)));
    EXPECT_EQ(pairs.first, c.red ? 7 : 1) << c.day;
    EXPECT_EQ(pairs.second, c.red ? 8 : 2) << c.day;
  }
}

// Picking a type: F10 keeps the highlighted one, Esc answers false.
TEST_F(Screens, TypePicker) {
  const struct {
    const char* what;
    std::vector<int> keys;
    bool result;
    std::uint32_t recno;
  } cases[] = {{"F10", {key::Down, key::F10}, true, 2},
               {"Esc", {key::Down, key::Down, key::Esc}, false, 3},
               {"FirstF10", {key::F10}, true, 1}};
  type(1, "A", "E");
  type(2, "B", "U");
  type(3, "C", "G");
  for (const auto& c : cases) {
    at_end("TIPI");
    // Another area is selected first to check that the screen gives the caller's area back.
    ASSERT_TRUE(ws().select("CCLI"));
    for (int k : c.keys) script().key(k);
    EXPECT_EQ(TAB_TIPI(), c.result) << c.what;
    // The table stays on the highlighted record whichever key closed the screen.
    EXPECT_EQ(table("TIPI").recno(), c.recno) << c.what;
    EXPECT_EQ(db::area().alias(), "CCLI") << c.what;
  }
}

TEST_F(Screens, EmptyTypesTablePickerIsFalseAndKeysRefused) {
  // Ctrl+F1, F3 on the empty row: the refusal tone; F6: the warning.
  script().key(key::CtrlF1).key(key::F3).key(key::F6).key(key::Enter).key(key::F10);
  // The F6 warning is expected on screen; the Enter after F6 dismisses it.
  saw({"OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE"});
  EXPECT_FALSE(TAB_TIPI());
  // Two refusal tones, one for Ctrl+F1 and one for F3; F6 gives the warning rather than a tone.
  EXPECT_EQ(tones(), std::vector<Tone>(2, kRefused));
  // No print job is opened for an empty table.
  EXPECT_FALSE(print::testing::out_listing());
}

// --- New types.

struct NewTypeCase {
  const char* what;
  std::vector<long> codes;
  const char* message;  // "" when added
  const char* left;     // TRIF|FLGIMPO of the rows, by dbfread
};

class NewTypes : public Screens, public ::testing::WithParamInterface<NewTypeCase> {};

TEST_P(NewTypes, TakeTheHighestCodePlusOne) {
  const NewTypeCase& c = GetParam();
  // Codes are written in the listed order, so "HighestPlusOne" holds 5 before 2 and the new code
  // comes from the highest in order 1, not from the last record.
  for (long code : c.codes) type(code, "T", "E", "N");
  at_end("TIPI");
  script().key(key::F2);
  // Only the refused case shows a message that needs Enter.
  if (*c.message) {
    script().key(key::Enter);
    saw({c.message});
  }
  script().key(key::Esc);
  TAB_TIPI();
  EXPECT_EQ(dbf_rows("tipi.dbf", "['TRIF', 'FLGIMPO']"), c.left);
  if (!*c.message) {
    // A new type carries today's date of entry.
    EXPECT_EQ(field("TIPI", "DATA_INS").as_date(), Date::today());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, NewTypes,
    ::testing::Values(NewTypeCase{"Empty", {}, "", "1|S\n"},
                      NewTypeCase{"HighestPlusOne", {5, 2}, "", "5|N\n2|N\n6|S\n"},
                      NewTypeCase{"Full", {999}, "Impossibile aggiungere un record", "999|N\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Screens, NewTypeWaitsForTheSemaphore) {
  type(1, "A", "E");
  // Taking the semaphore once and releasing it reveals which LCK record stands for TIPI.
  ASSERT_TRUE(LCKDB("TIPI"));
  const std::uint32_t held = table("LCK").recno();
  LCKFREE();
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("lck.dbf") + " LCK 0"), "ok");
  // The peer now holds that row, so the F2 append cannot take the semaphore.
  ASSERT_EQ(peer.ask("rlock " + std::to_string(held)), "ok");
  at_end("TIPI");
  // The wait lets the append's lock attempt give up before the message is answered.
  script().key(key::F2).wait_ms(4000).key(key::Enter).key(key::Esc);
  saw({"Un altro utente aggiunge un record in questo istante"});
  TAB_TIPI();
  // Only the original type remains.
  EXPECT_EQ(dbf_rows("tipi.dbf", "['TRIF']"), "1\n");
}

// Sign and flags can be left only with one of their letters.
TEST_F(Screens, TypeCellsValidateTheirLetters) {
  type(1, "A", "E");
  at_end("TIPI");
  script()
      .key(key::Right)
      .type("x")
      .key(key::Enter)
      .key(key::Esc)  // refused, abandoned
      .type("u")
      .key(key::Enter)  // stored; the browse moves on to the taxable flag
      .type("q")
      .key(key::Enter)
      .key(key::Esc)
      .type("n")
      .key(key::Enter)
      .key(key::Esc);
  TAB_TIPI();
  // Both refused letters left the cells unchanged; the accepted ones are stored.
  EXPECT_EQ(dbf_rows("tipi.dbf", "['SEGNO', 'FLGIMPO']"), "U|N\n");
}

// --- Deleting types and categories.

TEST_F(Screens, TypeInUseIsKeptUntilItsCategoriesGo) {
  const auto t = type(1, "A", "E");
  type(2, "B", "U");
  // Category 1 refers to type 1, so type 1 is in use; category 2 refers to type 2.
  const auto c = category(1, "X", 1);
  const auto other = category(2, "Y", 2);
  // CATE stands on another category so the check can prove the in-use search gives its position
  // back.
  stand_on("CATE", other);
  stand_on("TIPI", t);
  script().key(key::F3).key(key::Enter).key(key::Esc);
  saw({"Tipo utilizzato"});
  TAB_TIPI();
  EXPECT_EQ(dbf_rows("tipi.dbf", "['TRIF']"), "1\n2\n");
  EXPECT_EQ(table("CATE").recno(), other);
  // The category goes (Si), then the type.
  stand_on("CATE", c);
  // 'S' answers the question; the category is deleted first, then the type is free to go.
  script().key(key::F3).key('S').key(key::Esc);
  TAB_CATE();
  stand_on("TIPI", t);
  script().key(key::F3).key('S').key(key::Esc);
  TAB_TIPI();
  EXPECT_EQ(dbf_rows("tipi.dbf", "['TRIF']"), "2\n");
  EXPECT_EQ(dbf_rows("cate.dbf", "['CRIF']"), "2\n");
  // Each completed deletion sounds the refusal tone once; the refused attempt sounds none.
  EXPECT_EQ(tones(), std::vector<Tone>(2, kRefused));  // the deletion tone, twice
}

struct DeleteCase {
  const char* what;
  // When set, a movement refers to category 1, the one being deleted.
  bool used;
  bool locked_elsewhere;
  // Esc counts as an answer here too: anything but 'S' keeps the record.
  int answer;           // key at the question, 0 when none is asked
  const char* message;  // "" when none
  const char* left;     // CRIF of the rows
};

class CategoryDeletion : public Screens, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(CategoryDeletion, ChecksMovementsAndLock) {
  const DeleteCase& c = GetParam();
  type(1, "T", "E");
  const auto first = category(1, "X", 1);
  category(2, "Y", 1);
  movement("20240305", c.used ? 1 : 2, 10);
  const auto other = movement("20240306", 2, 10);
  // MOVI stands on a movement of category 2, so the test can check the in-use search restores it.
  stand_on("MOVI", other);
  dbtest::Peer peer;
  if (c.locked_elsewhere) {
    ASSERT_EQ(peer.ask("open " + path("cate.dbf") + " CATE 0"), "ok");
    // The peer holds category 1's record, so the deletion's lock is refused.
    ASSERT_EQ(peer.ask("rlock " + std::to_string(first)), "ok");
  }
  stand_on("CATE", first);
  script().key(key::F3);
  // Time for the lock attempt to give up before the message appears.
  if (c.locked_elsewhere) script().wait_ms(2000);
  if (c.answer) {
    script().key(c.answer);
    saw({"Confermi Cancellazione"});
  }
  if (*c.message) {
    script().key(key::Enter);
    saw({c.message});
  }
  script().key(key::Esc);
  TAB_CATE();
  EXPECT_EQ(dbf_rows("cate.dbf", "['CRIF']"), c.left);
  EXPECT_EQ(table("MOVI").recno(), other);
  // No lock may be left behind on any path, deleted or not.
  EXPECT_TRUE(table("CATE").locked_records().empty());
}

INSTANTIATE_TEST_SUITE_P(Screens, CategoryDeletion,
                         ::testing::Values(DeleteCase{"Free", false, false, 'S', "", "2\n"},
                                           DeleteCase{"AnsweredNo", false, false, 'N', "",
                                                      "1\n2\n"},
                                           DeleteCase{"Esc", false, false, key::Esc, "", "1\n2\n"},
                                           DeleteCase{"UsedByAMovement", true, false, 0,
                                                      "Categoria utilizzata", "1\n2\n"},
                                           DeleteCase{"LockedElsewhere", false, true, 0,
                                                      "In uso da altro utente", "1\n2\n"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Screens, TheHighestCategoryDeletedGivesItsCodeAgain) {
  type(1, "T", "E");
  category(1, "X", 1);
  const auto last = category(2, "Y", 1);
  stand_on("CATE", last);
  // After deleting 2, F2 and 'S' add a category and F10 picks the first type in the picker.
  script().key(key::F3).key('S').key(key::F2).key('S').key(key::F10).key(key::Esc);
  at_end("TIPI");
  TAB_CATE();
  // The highest remaining code is 1 again, so the new category reuses 2, with an empty
  // description.
  EXPECT_EQ(dbf_rows("cate.dbf", "['CRIF', 'DESC']"), "1|X\n2|\n");
}

// --- Edit right.

TEST_F(Screens, WithoutEditRightKeysOnlySound) {
  type(1, "A", "E");
  category(1, "X", 1, "C");
  // Turns off the edit right for both screens; TearDown turns it back on.
  EDITABLE(false);
  at_end("TIPI");
  script().key(key::F2).key(key::F3).type("B").key(key::Esc);
  TAB_TIPI();
  at_end("CATE");
  script().key(key::F2).key(key::F3).key(key::ShiftF2).type("Z").key(key::Esc);
  TAB_CATE();
  // F2, F3, Shift+F2 and a typed letter each only sound.
  EXPECT_EQ(tones(), std::vector<Tone>(7, kRefused));
  EXPECT_EQ(dbf_rows("tipi.dbf", "['TRIF', 'DESC']"), "1|A\n");
  EXPECT_EQ(dbf_rows("cate.dbf", "['CRIF', 'DESC', 'FLG_CB']"), "1|X|C\n");
  // None of the questions of append, delete or flag is ever shown.
  never({"Siete sicuri", "Confermi Cancellazione", "Movimento di:"});
}

// --- The categories screen.

TEST_F(Screens, CategoriesPanelFollowsTheRow) {
  type(1, "ONORARI", "E");
  type(2, "GIRI", "G");
  category(1, "VISITE", 1, "C");
  category(2, "BANCA", 1, "B");
  category(3, "PRELIEVO", 2, "1");
  at_end("CATE");
  script()
      .expect(platform::console::ScreenExpect{.text = R"(
┌─TABELLA CATEGORIE────────────────────────────┐
│ PAGATA PER: CASSA                     SEGNO: │
│ TIPO:       ONORARI                ENTRATE   │
│----------------------------------------------│)",
                                              .top = 4,
                                              .left = 3,
                                              .width = 48})
      .key(key::Down)
      .key(key::Down)
      .expect(platform::console::ScreenExpect{.text = R"(
┌─TABELLA CATEGORIE────────────────────────────┐
│ PAGATA PER: ERRORE                    SEGNO: │
│ TIPO:       GIRI                   GIROCONTO │)",
                                              .top = 4,
                                              .left = 3,
                                              .width = 48})
      // Every key of the footer, on its lines up from the bottom border.
      .expect(platform::console::ScreenExpect{.text = R"(
│─F10=Exit CtrlF1=Movimenti F2=Ins SF2=C/B/1/2 │
└─F3=Canc F6=Stampa────────────────────────────┘)",
                                              .top = 19,
                                              .left = 3,
                                              .width = 48})
      .key(key::Esc);
  TAB_CATE();
}

TEST_F(Screens, CategoriesOfOneType) {
  type(1, "A", "E");
  type(2, "B", "U");
  category(1, "UNO", 1);
  category(2, "DUE", 2);
  category(3, "TRE", 1);
  const auto t2 = table("TIPI").recno();
  // Types are appended in code order, so the record before type 2's is type 1's.
  stand_on("TIPI", t2 - 1);
  // Ctrl+F1 on type 1 shows its two categories only.
  script().key(key::CtrlF1).key(key::Down).key(key::Down).key(key::F10).key(key::Esc);
  saw({"UNO", "TRE"});
  never({"DUE"});
  TAB_TIPI();
  // CATE stays on TRE, the second category of type 1.
  EXPECT_EQ(number("CATE", "CRIF"), 3);
}

struct NewCategoryCase {
  const char* what;
  std::vector<long> crifs;
  // Keys after F2: the answer to the question, then the picker's keys.
  std::vector<int> keys;  // after F2
  const char* left;       // CRIF|TRIF|FLG_CB
};

class NewCategories : public Screens, public ::testing::WithParamInterface<NewCategoryCase> {};

TEST_P(NewCategories, AskThenPickAType) {
  const NewCategoryCase& c = GetParam();
  type(1, "A", "E");
  type(2, "B", "U");
  for (long crif : c.crifs) category(crif, "C", 1, "C");
  at_end("CATE");
  // Both tables stand past their end, so the picker opens on type 1.
  at_end("TIPI");
  script().key(key::F2);
  for (int k : c.keys) script().key(k);
  script().key(key::Esc);
  saw({"Siete sicuri di volere inserire una nuova categoria?"});
  TAB_CATE();
  EXPECT_EQ(dbf_rows("cate.dbf", "['CRIF', 'TRIF', 'FLG_CB']"), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, NewCategories,
    ::testing::Values(
        NewCategoryCase{"PicksAType", {1, 4}, {'S', key::Down, key::F10}, "1|1|C\n4|1|C\n5|2|\n"},
        NewCategoryCase{"No", {1}, {'N'}, "1|1|C\n"},
        NewCategoryCase{"EscGoesOn", {1}, {key::Esc, key::F10}, "1|1|C\n2|1|\n"},
        NewCategoryCase{"PickerEsc", {1}, {'S', key::Esc}, "1|1|C\n"},
        NewCategoryCase{"Full", {999}, {'S'}, "999|1|C\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Screens, NewCategoryFromATypesScopeStillAsksTheType) {
  type(1, "A", "E");
  type(2, "B", "U");
  category(1, "C", 1, "C");
  at_end("TIPI");
  script().key(key::F2).key('S').key(key::Down).key(key::F10).key(key::Esc);
  // The screen is kept to type 1, yet the new category still gets its type from the picker: Down
  // gives type 2.
  TAB_CATE(1);
  EXPECT_EQ(dbf_rows("cate.dbf", "['CRIF', 'TRIF']"), "1|1\n2|2\n");
}

struct FlagCase {
  const char* what;
  const char* sign;
  std::vector<int> answer;
  const char* question;
  const char* buttons;
  const char* stored;
};

class AccountFlag : public Screens, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(AccountFlag, ButtonsBySign) {
  const FlagCase& c = GetParam();
  type(1, "T", c.sign);
  // The starting flag X shows when a case leaves the flag unchanged.
  const auto cat = category(1, "C", 1, "X");
  stand_on("CATE", cat);
  script().key(key::ShiftF2);
  for (int k : c.answer) script().key(k);
  script().key(key::Esc);
  saw({c.question, c.buttons});
  TAB_CATE();
  EXPECT_EQ(dbf_rows("cate.dbf", "['FLG_CB']"), std::string(c.stored) + "\n");
  // The row's lock is released on every answer.
  EXPECT_TRUE(table("CATE").locked_records().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, AccountFlag,
    ::testing::Values(
        FlagCase{"IncomeBank", "E", {'B'}, "Movimento di:", "Banca", "B"},
        FlagCase{"IncomeCash", "E", {'C'}, "Movimento di:", "Cassa", "C"},
        FlagCase{"ExpenseEsc", "U", {key::Esc}, "Movimento di:", "Banca", "X"},
        FlagCase{"TransferFromBank", "G", {key::Enter}, "Giroconto da:", "Da_banca_a_cassa", "1"},
        FlagCase{"TransferFromCash",
                 "G",
                 {key::Right, key::Enter},
                 "Giroconto da:",
                 "Da_cassa_a_banca",
                 "2"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Screens, AccountFlagRefusedLock) {
  type(1, "T", "E");
  const auto cat = category(1, "C", 1, "C");
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cate.dbf") + " CATE 0"), "ok");
  // The peer holds the category's record, so the flag's lock is refused and the flag is not
  // changed.
  ASSERT_EQ(peer.ask("rlock " + std::to_string(cat)), "ok");
  stand_on("CATE", cat);
  script().key(key::ShiftF2).wait_ms(2000).key(key::Enter).key(key::Esc);
  saw({"Impossibile aggiornare il flag cassa/banca/giroconto"});
  TAB_CATE();
  EXPECT_EQ(dbf_rows("cate.dbf", "['FLG_CB']"), "C\n");
}

// The account column takes "C", "B" and "G" only, exactly as typed.
TEST_F(Screens, AccountColumnLetters) {
  type(1, "T", "E");
  category(1, "C", 1, "C");
  at_end("CATE");
  // Three Rights reach the account column.
  script().key(key::Right).key(key::Right).key(key::Right);
  // Digits, lowercase "g" and other letters are each refused and the edit abandoned with Esc.
  for (const char* refused : {"1", "2", "g", "x"})
    script().type(refused).key(key::Enter).key(key::Esc);
  script().type("G").key(key::Enter).key(key::Esc);
  TAB_CATE();
  // Only the uppercase G typed last is stored.
  EXPECT_EQ(dbf_rows("cate.dbf", "['FLG_CB']"), "G\n");
}

// --- Prints.

TEST_F(Screens, TypesPrintMatchesTheOracle) {
  for (int i = 1; i <= 60; ++i)
    type(i * 3, i == 7 ? "CON\x1b(s3BESC" : "TIPO " + std::to_string(i),
         std::string(1, "EUGPS"[i % 5]), i % 2 ? "S" : "N");
  at_end("TIPI");
  script().key(key::F6).key('O').key(key::Esc);
  TAB_TIPI();
  EXPECT_EQ(printout("tipi"), "ok 2\n");
  const std::string file = printed();
  EXPECT_EQ(file.find("\x1b(s3B"), std::string::npos);
  // The escape byte appears in the stream as a space, with the rest of the text kept.
  EXPECT_NE(file.find("CON (s3BESC"), std::string::npos);
  // After printing, TIPI is back on the record it stood on.
  EXPECT_EQ(table("TIPI").recno(), 1u);
}

TEST_F(Screens, CategoriesPrintMatchesTheOracle) {
  type(1, "T", "E");
  for (int i = 1; i <= 120; ++i)
    category(1000 - i * 8, "CATEGORIA " + std::to_string(i), i % 9, i % 3 ? "C" : "B");
  at_end("CATE");
  script().key(key::F6).key('O').key(key::Esc);
  TAB_CATE();
  EXPECT_EQ(printout("cate"), "ok 3\n");
}

// Esc pressed while the table prints: the walk ends after the record that
// saw it, the last page closes with the notice.
TEST_F(Screens, PrintStoppedWithEsc) {
  for (int i = 1; i <= 5; ++i) type(i, "T", "E");
  ASSERT_TRUE(ws().select("TIPI"));
  WinRecord w = WINOPEN(6, 8, 18, 46, {});
  auto b = TBMAKE({TbColumn{.heading = "TRIF", .field = "TRIF"}}, w);
  int lines = 0;
  // Keys for the job window and for the interruption question that Esc brings.
  script().key('O').key(key::Enter);
  saw({"INTERRUZIONE"});
  cashbook::print_table(*b, "STAMPA", {"H ##"}, "F", [&] {
    // Esc is queued while the first row is built; the check before the second row sees it, so two
    // rows print.
    if (++lines == 1) platform::console::console().put_key(key::Esc);
    return "R" + std::to_string(cashbook::number("TRIF"));
  });
  WINCLOSE(w);
  EXPECT_EQ(lines, 2);
  const std::string file = printed();
  // The page header's "##" becomes page 1, then the two rows, the footer, the interruption notice
  // and the form feed that closes the page.
  EXPECT_NE(file.find("\r\nH  1\r\nR1\r\nR2\r\nF\r\n* STAMPA INTERROTTA *\f"), std::string::npos)
      << file;
}

}  // namespace

/*
 * Tests the memo window calls EDITMEMO and EDITTEXT, the key-answer call MEUDF and the EDITABLE
 * switch. Each test scripts keystrokes and screen expectations on the test console, then checks a
 * fake table record. The fixture installs memo tables whose field lookup hands out a FakeField
 * over the fixture's Record. A test can then check the stored text, the count of writes and
 * unlocks, and whether a write came without our lock. The destructor restores the previous tables,
 * the read settings and the edit right, and each test starts with insert mode on.
 */
#include "lib/me/editmemo.h"

#include <gtest/gtest.h>

#include "lib/get/read.h"
#include "lib/win/win.h"
#include "platform/console/testing.h"

namespace {

namespace key = platform::console::key;
using lib::me::LockResult;
using platform::console::ScreenExpect;
using platform::console::Tone;

// One record of a table with a memo field, as the table layer will give it.
struct Record {
  std::string memo;
  bool other_holds = false;  // another workstation's lock
  bool held = false;         // our lock
  // unlocks and writes count calls, so a test can prove that nothing was stored or released;
  // written_unlocked records any write made while held was false.
  int unlocks = 0;
  int writes = 0;
  bool written_unlocked = false;
};

// Reads and writes go straight to the record's memo. lock() refuses while another station holds
// the record, answers already held when we hold it, and otherwise takes it.
class FakeField : public lib::me::MemoFieldAccess {
 public:
  explicit FakeField(Record& r) : r_(r) {}
  std::string read() override { return r_.memo; }
  void write(const std::string& text) override {
    if (!r_.held) r_.written_unlocked = true;
    r_.memo = text;
    ++r_.writes;
  }
  LockResult lock(double) override {
    if (r_.other_holds) return LockResult::kRefused;
    if (r_.held) return LockResult::kAlreadyHeld;
    r_.held = true;
    return LockResult::kTaken;
  }
  void unlock() override {
    r_.held = false;
    ++r_.unlocks;
  }

 private:
  Record& r_;
};

class EditMemoTest : public platform::console::ConsoleTest {
 protected:
  Record rec;
  lib::me::MemoTables previous_;
  // Initialized before the constructor body turns insert on, so it holds the settings the
  // destructor puts back.
  lib::get::ReadSettings saved_ = lib::get::read_settings();

  EditMemoTest() {
    lib::get::read_settings().insert = true;
    previous_ = lib::me::set_memo_tables(
        {.field = [this](const std::string& name) -> std::unique_ptr<lib::me::MemoFieldAccess> {
           // Only these two names resolve; any other name gives no field, and the unknown-field
           // case below depends on that.
           if (name != "ccli->memo" && name != "memo") return nullptr;
           return std::make_unique<FakeField>(rec);
         },
         .current_record = [this]() -> std::unique_ptr<lib::me::RecordAccess> {
           return std::make_unique<FakeField>(rec);
         }});
  }
  ~EditMemoTest() override {
    lib::me::set_memo_tables(std::move(previous_));
    lib::get::read_settings() = saved_;
    EDITABLE(true);
  }
};

TEST_F(EditMemoTest, F10StoresTheTextUnderTheLockAndReleasesIt) {
  script()
      .expect(ScreenExpect{.text = "┌─MODIFICA Note──", .top = 2, .left = 5, .width = 16})
      .expect(ScreenExpect{.text = "└─F10=Exit F9=Frmt F3=Del_parola AltF3=Del_linea─",
                           .top = 10,
                           .left = 5,
                           .width = 49})
      .type("allergia")
      .key(key::Enter)
      .type("penicillina")
      .key(key::F10);
  EXPECT_TRUE(EDITMEMO(2, 5, 10, 75, "Note", "ccli->memo"));
  EXPECT_EQ(rec.memo, "allergia\r\npenicillina");
  // The write came while our lock was held, and the lock was released on leaving.
  EXPECT_FALSE(rec.written_unlocked);
  EXPECT_FALSE(rec.held);
  expect_screen("");
}

TEST_F(EditMemoTest, EscAfterAChangeAsksAndNoKeepsEditing) {
  rec.memo = "testo";
  // Esc after a change asks for confirmation; "n" returns to editing, so the later "?" and F10
  // store "testo!?".
  script()
      .key(key::End)
      .type("!")
      .key(key::Esc)
      .expect(
          ScreenExpect{.text = "Confermi abbandono modifiche", .top = 11, .left = 26, .width = 28})
      .type("n")
      .type("?")
      .key(key::F10);
  EXPECT_FALSE(EDITMEMO(2, 5, 10, 75, "Note", "memo"));  // still not empty
  EXPECT_EQ(rec.memo, "testo!?");

  script().key(key::Esc);  // no change: leaves at once
  EXPECT_FALSE(EDITMEMO(2, 5, 10, 75, "Note", "memo"));
  EXPECT_EQ(rec.writes, 1);

  script().key(key::CtrlY).key(key::Esc).type("s");  // emptied, then abandoned
  EXPECT_FALSE(EDITMEMO(2, 5, 10, 75, "Note", "memo"));
  // "s" confirms the abandon, so the emptied text is dropped and the memo keeps "testo!?".
  EXPECT_EQ(rec.memo, "testo!?");
}

TEST_F(EditMemoTest, EmptyingTheMemoAnswersTrue) {
  rec.memo = "x";
  script().key(key::Del).key(key::F10);
  EXPECT_TRUE(EDITMEMO(2, 5, 10, 75, "Note", "memo"));
  EXPECT_EQ(rec.memo, "");
}

TEST_F(EditMemoTest, ARecordLockedElsewhereIsOnlyShown) {
  rec.memo = "riservato";
  // The lock is refused, so the window only shows the memo under the locked footer. Typing and
  // Ctrl+Y change nothing, nothing is written, and since no lock was taken nothing is released.
  rec.other_holds = true;
  script()
      .expect(ScreenExpect{.text = "└─BLOCCATO DA ALTRO UTENTE: VISUALIZZAZIONE─",
                           .top = 10,
                           .left = 5,
                           .width = 44})
      .type("zz")
      .key(key::CtrlY)
      .key(key::F10);
  EXPECT_FALSE(EDITMEMO(2, 5, 10, 75, "Note", "memo"));
  EXPECT_EQ(rec.memo, "riservato");
  EXPECT_EQ(rec.writes, 0);
  EXPECT_EQ(rec.unlocks, 0);
  EXPECT_EQ(tones(), (std::vector<Tone>{{800, 1}, {1600, 1}, {800, 1}}));
}

TEST_F(EditMemoTest, ALockHeldBeforeTheCallIsStillHeldAfterIt) {
  // lock() now answers kAlreadyHeld, and a lock the caller already held is neither released nor
  // counted as an unlock.
  rec.held = true;
  script().type("a").key(key::F10);
  EXPECT_TRUE(EDITMEMO(2, 5, 10, 75, "Note", "memo"));
  EXPECT_TRUE(rec.held);
  EXPECT_EQ(rec.unlocks, 0);

  rec.held = false;  // with the unlock flag off, the lock taken stays for the caller
  script().key(key::F10);
  EDITMEMO(2, 5, 10, 75, "Note", "memo", true, {.unlock = false});
  EXPECT_TRUE(rec.held);
}

TEST_F(EditMemoTest, AnActionIsOnlyShownAndAnUnknownFieldShowsNothing) {
  script()
      .expect(ScreenExpect{.text = "┌─VISUALIZZA Piano─", .top = 2, .left = 5, .width = 19})
      .expect(ScreenExpect{.text = "│piano di cura", .top = 3, .left = 5, .width = 14})
      .expect(ScreenExpect{
          .text = "└─Solo visualizzazione: F10=Exit─", .top = 10, .left = 5, .width = 33})
      .type("x")
      .key(key::F10);
  EXPECT_FALSE(EDITMEMO(2, 5, 10, 75, "Piano", ShowAction([] { return "piano di cura"; })));
  EXPECT_FALSE(rec.held);

  // "cint->nota" gets no field from the fixture, so the call answers false and leaves the screen
  // blank.
  EXPECT_FALSE(EDITMEMO(2, 5, 10, 75, "Note", "cint->nota"));
  expect_screen("");
}

TEST_F(EditMemoTest, WithoutTheEditRightTheMemoIsOnlyShown) {
  // Without the edit right the memo is only shown and never written, even with the extra true
  // argument.
  EDITABLE(false);
  rec.memo = "testo";
  script().type("x").key(key::F10);
  EXPECT_FALSE(EDITMEMO(2, 5, 10, 75, "Note", "memo", true));
  EXPECT_EQ(rec.writes, 0);
}

TEST_F(EditMemoTest, ANarrowWindowReservesTwoFooterLines) {
  rec.memo = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8";
  // Columns 10 to 57: the footer is wrapped on two lines, both shown.
  script()
      .expect(
          ScreenExpect{.text = "│─F10=Exit F9=Frmt F3=Del_parola\n└─AltF3=Del_linea───────────────",
                       .top = 9,
                       .left = 10,
                       .width = 32})
      .key(key::Esc);
  EDITMEMO(2, 10, 10, 57, "Note", "memo");
  // Columns 10 to 59: the footer fits one line, but 47 < 46 + 2 reserves two.
  script()
      .expect(ScreenExpect{.text = "│6 \n│  \n└─F", .top = 8, .left = 10, .width = 3})
      .key(key::Esc);
  EDITMEMO(2, 10, 10, 59, "Note", "memo");
  // Columns 9 to 74: one footer line, the row above it is text.
  script()
      .expect(ScreenExpect{.text = "│6 \n│7 \n└─F", .top = 8, .left = 9, .width = 3})
      .key(key::Esc);
  EDITMEMO(2, 9, 10, 74, "Note", "memo");
}

TEST_F(EditMemoTest, EdittextWrapsAtTheWindowWidthAndStoresOnlyHardBreaks) {
  // Columns 5 to 55: 49 inside, the default line length.
  script()
      .type("la prima riga del testo viene spezzata dove serve per stare nella finestra")
      .key(key::Enter)
      .type("sei")
      .key(key::Enter)
      .expect(ScreenExpect{.text = "│la prima riga del testo viene spezzata dove serve│\n"
                                   "│per stare nella finestra                         │\n"
                                   "│sei                                              │\n"
                                   "│primo                                            │\n"
                                   "│secondo                                          │",
                           .top = 3,
                           .left = 5,
                           .width = 51})
      .key(key::F10);
  // Typing starts at the front in insert mode, so "primo" and "secondo" follow the typed lines.
  // Only the two Enters and the given break become CR LF; the wrap after "serve" does not.
  EXPECT_EQ(EDITTEXT(2, 5, 10, 55, "Testo", std::string("primo\r\nsecondo")),
            "la prima riga del testo viene spezzata dove serve per stare nella finestra\r\n"
            "sei\r\nprimo\r\nsecondo");
}

TEST_F(EditMemoTest, EdittextAnswersTheGivenTextWhenShownOrAbandoned) {
  script()
      .expect(ScreenExpect{.text = "┌─VISUALIZZA Testo", .top = 2, .left = 5, .width = 18})
      .type("x")
      .key(key::F10);
  EXPECT_EQ(EDITTEXT(2, 5, 10, 40, "Testo", ShowAction([] { return "fisso"; })), "fisso");
  script().type("x").key(key::Esc).type("s");
  // Esc then "s" abandon the typed "x", so the given text comes back.
  EXPECT_EQ(EDITTEXT(2, 5, 10, 40, "Testo", std::string("fisso")), "fisso");
}

// The last key read, the status passed (1 unchanged, 2 changed), the insert setting in force, and
// the expected answer.
struct MeudfCase {
  int key;
  int status;
  bool insert;
  int answer;
};

TEST_F(EditMemoTest, MeudfAnswersByTheLastKey) {
  using namespace lib::me;
  // F5 reformats only when there is a change and insert is on; each F5 case missing one of the two
  // gets the default answer.
  const MeudfCase cases[] = {
      {key::F10, 1, false, kMemoSave},           {key::F9, 2, false, kMemoReformat},
      {key::F3, 1, false, kMemoDeleteWord},      {key::AltF3, 1, false, kMemoDeleteLine},
      {key::AltF11, 1, false, kMemoBottomRight}, {key::AltF12, 2, true, kMemoNextWord},
      {key::Esc, 1, false, kMemoDefault},        {key::F5, 2, true, kMemoReformat},
      {key::F5, 2, false, kMemoDefault},         {key::F5, 1, true, kMemoDefault},
  };
  for (const MeudfCase& c : cases) {
    lib::get::read_settings().insert = c.insert;
    script().key(c.key);
    // Reading the scripted key makes it the console's last key, the one MEUDF answers by; in every
    // case, status 0 (the idle call) gets the default.
    con().read_key();
    EXPECT_EQ(MEUDF(c.status), c.answer) << platform::console::key::name(c.key) << " " << c.status;
    EXPECT_EQ(MEUDF(0), kMemoDefault);
  }
}

}  // namespace

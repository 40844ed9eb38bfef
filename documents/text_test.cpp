/*
 * Tests the standard-texts picker run by TEXT(). The fixture seeds a letterhead in CSETUP and adds
 * TEXT rows through text(). Each test queues keys with script() or typed() before it calls TEXT().
 * The results are then read back from screen spy counts, tones, the TEXT work area, the print
 * stream file, and rows(), which reads text.dbf through Python's dbfread. SetUp installs the
 * fixture's memo tables and keeps the previous ones, and TearDown puts them back after discarding
 * the print job and turning the edit right back on.
 */
#include "documents/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "lib/me/editmemo.h"
#include "lib/tb/memo_tables.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using platform::console::Tone;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

// dbfread's form of a date.
std::string iso(const Date& d) {
  // Splits the eight-character key as 4, 2 and 2, so the date 2026-01-02 with key "20260102"
  // becomes "2026-01-02", the form rows() prints.
  const std::string k = d.key();
  return k.substr(0, 4) + "-" + k.substr(4, 2) + "-" + k.substr(6, 2);
}

class StandardTexts : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    PracticeTables::SetUp();
    SETDEV("OUT");
    // The previous memo tables are kept so that TearDown can restore them once the test is over.
    previous_memo_ = lib::me::set_memo_tables(memo_tables());
    // Keeps the recipient remembered by an earlier test's immediate print from being offered in
    // this one.
    documents::reset_recipient_for_tests();
    // Letterhead lines: the fax prints M1 to M4 only, while the letter also prints M5 (see the
    // immediate-print test).
    add("CSETUP", {{"M1", "Studio Bianchi"},
                   {"M2", "Via Roma 1"},
                   {"M3", "Tel. 06 123"},
                   {"M4", "Fax 06 124"},
                   {"M5", "P.IVA 123"},
                   {"M6", "Roma"},
                   {"D1", "ROMA"},
                   {"NCL", Value(Number{1, 1, 0})}});
  }
  void TearDown() override {
    print::discard();
    finish_screens();
    // Undoes EDITABLE(false) from the test without the edit right, so later tests start editable.
    EDITABLE(true);
    lib::me::set_memo_tables(std::move(previous_memo_));
  }

  // DATA_INS is fixed at 2026-01-02, so seeded rows read back with that date, while a text added
  // with F2 carries today's date.
  void text(const std::string& type, const std::string& subject, const std::string& body) {
    add("TEXT", {{"TIPO", type},
                 {"OGGETTO", subject},
                 {"TESTO", body},
                 {"DATA_INS", Date::from_ymd(2026, 1, 2)}});
  }

  // The live rows of TEXT as dbfread reads them.
  std::string rows() {
    // Prints one line per row, in the form "'L' 'Primo' 2026-01-02", with a trailing newline after
    // each line.
    return dmtest::run(std::string(PLANZOTI_PYTHON3) +
                       " -c \"import dbfread\nfor r in dbfread.DBF('" + path("text.dbf") +
                       "'): print(repr(r['TIPO']), repr(r['OGGETTO']), r['DATA_INS'])\"");
  }
  // Typing text in the key script.

  lib::me::MemoTables previous_memo_;
};

TEST_F(StandardTexts, EveryMoveShowsTheTextsFirstEightLinesAndTheHint) {
  std::string ten;
  // Ten CRLF-ended lines from "riga 1" to "riga 10": the screen must show "riga 8" but never "riga
  // 9".
  for (int i = 1; i <= 10; ++i) ten += "riga " + std::to_string(i) + "\r\n";
  text("L", "Dieci righe", ten);
  text("P", "Promemoria", "Una\x1b riga");
  // Down moves onto the second text and Esc leaves without a choice, so TEXT() answers false.
  script().key(key::Down).key(key::Esc);
  EXPECT_FALSE(TEXT());
  EXPECT_GT(spy().screens_with("riga 8"), 0);
  EXPECT_EQ(spy().screens_with("riga 9"), 0);
  // The second text blanks the rows the first one filled; ESC shows as a blank.
  EXPECT_GT(spy().screens_with("Una  riga"), 0);
  EXPECT_GT(spy().screens_with("$titolo, $nome e $cognome sostituiti automaticamente"), 0);
  EXPECT_GT(spy().screens_with("GESTIONE TESTI STANDARD"), 0);
}

TEST_F(StandardTexts, ThePickerAnswersWhetherATextWasChosen) {
  text("L", "Primo", "");
  text("R", "Secondo", "");
  text("F", "Terzo", "");
  struct Case {
    std::vector<int> keys;
    bool chosen;
    std::uint32_t current;  // TEXT's record afterwards
  };
  // Both cases start on record 3. F10 leaves TEXT on the chosen record 2, while Esc puts it back
  // on 3.
  const Case cases[] = {{{key::Down, key::F10}, true, 2}, {{key::Down, key::Esc}, false, 3}};
  for (const Case& c : cases) {
    // Repositioned before every case, so the second case does not start where the first one left
    // the table.
    ASSERT_TRUE(table("TEXT").go_to(3).ok());
    for (int k : c.keys) script().key(k);
    EXPECT_EQ(TEXT(), c.chosen);
    EXPECT_EQ(table("TEXT").recno(), c.current);
  }
}

TEST_F(StandardTexts, F2AddsATextOnlyWhenATypeWasChosen) {
  script().keys({key::F2, key::Right, key::Enter});  // "Ricetta"
  typed("Antibiotico")
      .key(key::Enter)
      .key(key::F2)
      .key(key::Esc)  // no type: the subject is still asked
      .expect(
          platform::console::ScreenExpect{.text = "┌─Oggetto", .top = 10, .left = 5, .width = 9})
      .key(key::Enter)
      .key(key::Esc);
  EXPECT_FALSE(TEXT());
  EXPECT_GT(spy().screens_with("Tipo di documento da creare"), 0);
  // Exactly one row is read back: the second F2, whose type was escaped, stores nothing even
  // though its subject box was confirmed.
  EXPECT_EQ(rows(), "'R' 'Antibiotico' " + iso(Date::today()) + "\n");
}

TEST_F(StandardTexts, F3DeletesTheCurrentTextAfterTheConfirmation) {
  text("L", "Primo", "");
  text("R", "Secondo", "");
  // The first F3 is confirmed with Enter. The second moves off the default answer with Right
  // before Enter, so the remaining text is kept.
  script()
      .keys({key::Down, key::F3, key::Enter})
      .keys({key::F3, key::Right, key::Enter})
      .key(key::Esc);
  TEXT();
  EXPECT_EQ(rows(), "'L' 'Primo' 2026-01-02\n");
}

TEST_F(StandardTexts, WithoutTheEditRightOnlyPrintingActs) {
  text("L", "Primo", "corpo");
  EDITABLE(false);
  // F2 and F3 are refused with tones. F7 opens the body read-only, so the typed 'x' is not stored.
  script().keys({key::F2, key::F3, key::F7, 'x', key::Esc, key::Esc});
  TEXT();
  ASSERT_GE(tones().size(), 2u);
  EXPECT_EQ(tones()[0], kRefused);
  EXPECT_EQ(tones()[1], kRefused);
  EXPECT_GT(spy().screens_with("Solo visualizzazione"), 0);
  EXPECT_EQ(rows(), "'L' 'Primo' 2026-01-02\n");
  EXPECT_EQ(table("TEXT").get("TESTO").take().as_text(), "corpo");
}

TEST_F(StandardTexts, F7WritesTheBodyOfTheCurrentText) {
  text("L", "Primo", "");
  text("R", "Secondo", "");
  script().keys({key::Down, key::F7});
  // Ctrl-W ends the editing with the body kept, and the final Esc leaves the picker.
  typed("Gentile $cognome").keys({key::CtrlW, key::Esc});
  TEXT();
  EXPECT_GT(spy().screens_with("TESTO ESTESO"), 0);
  ASSERT_TRUE(table("TEXT").go_to(2).ok());
  EXPECT_EQ(table("TEXT").get("TESTO").take().as_text(), "Gentile $cognome");
  ASSERT_TRUE(table("TEXT").go_to(1).ok());
  // Record 1 keeps its empty body: only the current text is written.
  EXPECT_EQ(table("TEXT").get("TESTO").take().as_text(), "");
}

TEST_F(StandardTexts, TheEmptyRowStandsForNoText) {
  script().keys({key::F3, key::F6, key::F7, key::F10});
  EXPECT_FALSE(TEXT());
  // F3, F6 and F7 each sound a refusal, and F10 on the empty row sounds none, so exactly three
  // tones are heard.
  EXPECT_EQ(tones(), (std::vector<Tone>{kRefused, kRefused, kRefused}));
}

TEST_F(StandardTexts, TheImmediatePrintOffersTheLastRecipientAgain) {
  text("F", "Ordine", "Per $titolo $nome $cognome $Nome");
  text("L", "Lettera", "Corpo");
  // The fax asks one recipient line: after it the merge values.
  script().key(key::F6);
  typed("Ufficio").keys({key::Enter, key::Enter});
  typed("Ditta Po").key(key::Enter);
  typed("Dott.").key(key::Enter);
  typed("Mario").key(key::Enter);
  typed("Rossi").keys({key::Enter, 'O', key::Esc});
  TEXT();
  const std::string fax = print::testing::read_file(print::stream_path());
  EXPECT_NE(fax.find("  DA:       Studio Bianchi"), std::string::npos) << fax;
  EXPECT_NE(fax.find("Fax 06 124"), std::string::npos);
  EXPECT_EQ(fax.find("P.IVA 123"), std::string::npos);  // M1 to M4 only
  EXPECT_NE(fax.find("  A:        Ditta Po"), std::string::npos);
  EXPECT_NE(fax.find("Per Dott. Mario Rossi $Nome"), std::string::npos);

  // The letter in the same run: the values again, the kept line first of five.
  script().keys({key::Down, key::F6, key::F10, 'O', key::Esc});
  TEXT();
  const std::string letter = print::testing::read_file(print::stream_path());
  EXPECT_NE(letter.find("C.A.Ufficio"), std::string::npos);
  EXPECT_NE(letter.find(std::string(42, ' ') + "Ditta Po"), std::string::npos);
  EXPECT_NE(letter.find("P.IVA 123"), std::string::npos);
}

// A control byte stored in the letterhead prints as a blank in a letter, a
// fax and a prescription alike.
TEST_F(StandardTexts, LetterheadControlBytesNeverReachThePrinter) {
  platform::dbf::WorkArea& a = table("CSETUP");
  ASSERT_TRUE(a.go_to(1).ok());
  ASSERT_TRUE(a.lock_record(1).ok());
  // The literal is split because a hex escape keeps taking hex digits, so "\x1bE..." would not end
  // after the ESC byte.
  ASSERT_TRUE(a.put("M1", Value("Studio\x1b"
                                "EBianchi"))
                  .ok());
  ASSERT_TRUE(a.put("M2", Value("Via\x07Roma 1")).ok());
  ASSERT_TRUE(a.commit().ok());
  ASSERT_TRUE(a.unlock_all().ok());
  for (const char* type : {"L", "F", "R"}) text(type, "Testo", std::string("Corpo ") + type);
  std::string printed;
  // Row i is reached with i presses of Down, so the letter, the fax and the prescription are each
  // printed once, and the stream is read after every run.
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; i < row; ++i) script().key(key::Down);
    script().keys({key::F6, key::F10, 'O', key::Esc});
    TEXT();
    const std::string out = print::testing::read_file(print::stream_path());
    EXPECT_NE(out.find("Studio EBianchi"), std::string::npos) << out;
    EXPECT_NE(out.find("Via Roma 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("Studio\x1b"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
    printed += out;
  }
  // Each of the three texts printed once.
  for (const char* type : {"L", "F", "R"})
    EXPECT_NE(printed.find(std::string("Corpo ") + type), std::string::npos) << type;
}

}  // namespace

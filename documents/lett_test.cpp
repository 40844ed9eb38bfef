/*
 * Drives the correspondence browse LETT and its print LET_PRT with scripted keys over practice
 * tables. Patient 7 has two billing identities: quote 12, addressed to his mother with a full
 * address, and a bare one for quote 13. The settings record holds the letterhead, the place and
 * one copy. Each test queues keys on the script, then calls LETT or LET_PRT. It then checks the
 * screens the spy saw, the refusal tones, the LETT file as dbfread reads it, or the print file of
 * the device OUT. printed and lines_of cut that file back to the lines of one copy, so a layout
 * can be compared line by line.
 */
#include "documents/lett.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "documents/text.h"
#include "lib/db/test_peer.h"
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
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

// The pitch selections the layouts emit, at 10 and 15 characters per inch.
const std::string P10 = "\x1b(s10h10B";
const std::string P15 = "\x1b(s15h10B";

std::string b(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}
std::string pad(const std::string& s, std::size_t width) {
  // Needs width at least s.size(), since the subtraction is unsigned.
  return s + std::string(width - s.size(), ' ');
}
Value num(long n) {
  // A whole number six digits wide, the form the RIF and CRIF keys are stored in.
  return Value(Number{static_cast<double>(n), 6, 0});
}

class QuoteLetters : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    PracticeTables::SetUp();
    // Prints go to the file device OUT. The memo tables the text editor uses are swapped in here
    // and put back in TearDown.
    SETDEV("OUT");
    previous_memo_ = lib::me::set_memo_tables(memo_tables());
    // M1 to M6 are the six letterhead lines, D1 the place printed before the date, and NCL one
    // copy.
    add("CSETUP", {{"M1", "Studio Bianchi"},
                   {"M2", "Via Roma 1"},
                   {"M3", "Tel. 06 123"},
                   {"M4", "Fax 06 124"},
                   {"M5", "P.IVA 123"},
                   {"M6", "Roma"},
                   {"D1", "ROMA"},
                   {"NCL", Value(Number{1, 1, 0})}});
    // The patient, a child; the quote is billed to his mother.
    add("CCLI", {{"CRIF", num(7)}, {"TITOLO", "Sig."}, {"COGNOME", "Rossi"}, {"NOME", "Luca"}});
    // The identity quote 12 is billed to: title, surname, name, a note and a full address.
    add("CINT", {{"CRIF", num(7)},
                 {"RIF", num(12)},
                 {"TITOLO", "Gent.ma Sig.ra"},
                 {"COGNOME", "Verdi"},
                 {"NOME", "Anna"},
                 {"NOTA", "madre di Luca"},
                 {"INDIRIZZO", "Via Po 3"},
                 {"CAP", "00199"},
                 {"CITTA", "Roma"},
                 {"SP", "RM"}});
    // A second identity of the same patient, for quote 13, with a surname only.
    add("CINT", {{"CRIF", num(7)}, {"RIF", num(13)}, {"COGNOME", "Rossi"}});
    // The patient is current; the F2 test shows a new document's placeholders merged from his
    // title, surname and name.
    ASSERT_TRUE(table("CCLI").go_to(1).ok());
  }
  void TearDown() override {
    // Drops any print left pending, closes the screens and gives the edit right back, so one
    // test's refusals do not reach the next.
    print::discard();
    finish_screens();
    EDITABLE(true);
    lib::me::set_memo_tables(std::move(previous_memo_));
  }

  std::uint32_t letter(long rif, const std::string& type, const std::string& subject,
                       const std::string& body, const std::string& ca = "") {
    // Appends a LETT record dated 5 March 2026 and returns its record number; the record becomes
    // the current one.
    return add("LETT", {{"RIF", num(rif)},
                        {"TIPO", type},
                        {"DATA", Date::from_ymd(2026, 3, 5)},
                        {"OGGETTO", subject},
                        {"CA", ca},
                        {"TESTO", body}});
  }

  // LETT as dbfread reads it, the deleted records after "deleted:".
  std::string rows() {
    // Each row prints as RIF, TIPO, the stripped OGGETTO, TESTO (an empty memo as '') and DATA, so
    // a whole table compares as one string.
    return dmtest::run(
        std::string(PLANZOTI_PYTHON3) + " -c \"import dbfread\nt = dbfread.DBF('" +
        path("lett.dbf") +
        "')\nshow = lambda r: print(int(r['RIF']), repr(r['TIPO']), repr(r['OGGETTO'].strip()), "
        "repr(r['TESTO'] or ''), r['DATA'])\nfor r in t: show(r)\nprint('deleted:')\nfor r in "
        "t.deleted: show(r)\"");
  }

  // The print file of LET_PRT for the current letter, on the device "OUT".
  std::string printed(long rif) {
    // The key 'O' answers the device menu that LET_PRT opens.
    script().key('O');
    LET_PRT(rif);
    return print::testing::read_file(print::stream_path());
  }
  // The body lies between the opening printer codes and the first form feed, so only the first
  // copy is read. Each line is preceded by CR LF, so every piece is cut just after its separator.
  static std::vector<std::string> lines_of(const std::string& file) {
    std::vector<std::string> lines;
    const std::string opening = "\x1b(10U\x1b(s0T";
    std::size_t at = file.find(opening);
    // A sentinel line, so a file without the opening codes fails the comparison instead of being
    // cut at a wrong offset.
    if (at == std::string::npos) return {"<no opening codes>"};
    std::string body = file.substr(at + opening.size(), file.find('\f') - at - opening.size());
    for (std::size_t pos = 0; pos < body.size();) {
      // Searching from pos + 2 skips the separator that starts at pos.
      const std::size_t next = body.find("\r\n", pos + 2);
      lines.push_back(
          body.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2));
      if (next == std::string::npos) break;
      pos = next;
    }
    return lines;
  }

  lib::me::MemoTables previous_memo_;
};

std::string today() {
  // The date key is split four, two and two characters into the dashed form dbfread prints, for
  // documents that F2 dates today.
  const std::string k = Date::today().key();
  return k.substr(0, 4) + "-" + k.substr(4, 2) + "-" + k.substr(6, 2);
}

TEST_F(QuoteLetters, ThePreviewShowsNineLinesAndTheColumnCountsThemAll) {
  std::string twelve;
  // Twelve CR LF lines, three more than the preview shows.
  for (int i = 1; i <= 12; ++i) twelve += "riga " + std::to_string(i) + "\r\n";
  letter(12, "L", "Dodici righe", twelve);
  letter(13, "L", "Di un altro preventivo", "altro");
  letter(12, "R", "Ricetta", "Amoxicillina\x1b 1g");
  // The five Rights move across the columns; Down reaches quote 12's prescription, since quote
  // 13's letter is never listed.
  script().keys({key::Right, key::Right, key::Right, key::Right, key::Right, key::Down, key::Esc});
  EXPECT_FALSE(LETT(12));
  EXPECT_GT(spy().screens_with("GESTIONE CORRISPONDENZA"), 0);
  EXPECT_GT(spy().screens_with("riga 9"), 0);
  EXPECT_EQ(spy().screens_with("riga 10"), 0);
  // The row of the twelve-line letter shows 12 in its count column, though the preview stops at
  // nine.
  EXPECT_GT(spy().screens_with("│Si   │   12"), 0) << spy().shown.back();
  // The second letter blanks what the first one showed; ESC shows as a blank.
  EXPECT_GT(spy().screens_with("Amoxicillina  1g"), 0);
  // The letter of quote 13 is filtered out of quote 12's browse.
  EXPECT_EQ(spy().screens_with("Di un altro preventivo"), 0);
  EXPECT_GT(spy().screens_with("F2=Ins F3=Can F6=Stampa F7=Testo"), 0);
}

TEST_F(QuoteLetters, F2CreatesFromAStandardTextOrEmptyInEveryCase) {
  add("TEXT", {{"TIPO", "R"},
               {"OGGETTO", "Antibiotico"},
               {"TESTO", "Per $titolo $cognome $nome: $COGNOME"}});
  script()
      .keys({key::F2, key::Enter, key::F10})  // "Si", the first standard text
      .keys({key::F2, key::Right, key::Enter, key::Right, key::Right, key::Enter})  // "Fax"
      .keys({key::F2, key::Esc, key::Esc})  // nothing chosen: still a document
      .key(key::Esc);
  EXPECT_FALSE(LETT(12));
  EXPECT_GT(spy().screens_with("Seleziono da un testo pre-definito"), 0);
  EXPECT_GT(spy().screens_with("GESTIONE TESTI STANDARD"), 0);
  // The standard text is merged from the patient, Sig. Rossi Luca, not from the billing identity.
  // "$COGNOME" stays, since placeholders are case-sensitive. Each new document is dated today, and
  // the one made with nothing chosen still has an empty type.
  EXPECT_EQ(rows(), "12 'R' 'Antibiotico' 'Per Sig. Rossi Luca: $COGNOME' " + today() +
                        "\n12 'F' '' '' " + today() + "\n12 '' '' '' " + today() + "\ndeleted:\n");
}

TEST_F(QuoteLetters, F3DeletesTheCurrentDocumentAfterTheConfirmation) {
  letter(12, "L", "Prima", "uno");
  letter(12, "R", "Seconda", "due");
  // Down reaches the second document. The first F3 is answered with Enter on the default "No"; the
  // second moves Right to confirm.
  script()
      .keys({key::Down, key::F3, key::Enter})  // "No"
      .keys({key::F3, key::Right, key::Enter})
      .key(key::Esc);
  LETT(12);
  // The deleted record is listed among the deleted ones with its fields emptied and no date.
  EXPECT_EQ(rows(), "12 'L' 'Prima' 'uno' 2026-03-05\ndeleted:\n0 '' '' '' None\n");
}

TEST_F(QuoteLetters, ADocumentHeldByAnotherWorkstationIsNotDeleted) {
  letter(12, "L", "Prima", "uno");
  dbtest::Peer peer;
  // A second process opens LETT and holds record 1, the only document of quote 12.
  ASSERT_EQ(peer.ask("open " + path("lett.dbf") + " LETT 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 1"), "ok");
  // The document's lock comes before the question: refused, nothing is asked.
  script().key(key::F3).wait_ms(2000).keys({key::Enter, key::Esc});
  LETT(12);
  EXPECT_GT(spy().screens_with("Impossibile cancellare un testo"), 0);
  EXPECT_EQ(spy().screens_with("Confermi cancellazione"), 0);
  EXPECT_EQ(rows(), "12 'L' 'Prima' 'uno' 2026-03-05\ndeleted:\n");
  ASSERT_EQ(peer.ask("unlock"), "ok");
}

TEST_F(QuoteLetters, WithoutTheEditRightTheDocumentsOnlyShowAndPrint) {
  letter(12, "L", "Prima", "corpo");
  EDITABLE(false);
  // F2 and F3 are refused. F7 opens the text read-only, and Esc closes it. 'Z' typed on a cell is
  // refused. F6 with 'O' still prints.
  script().keys({key::F2, key::F3, key::F7, 'x', key::Esc, 'Z', key::F6, 'O', key::Esc});
  LETT(12);
  // The first two refusals are F2 and F3.
  ASSERT_GE(tones().size(), 3u);
  EXPECT_EQ(tones()[0], kRefused);
  EXPECT_EQ(tones()[1], kRefused);
  EXPECT_EQ(tones()[2], kRefused);  // the cell
  EXPECT_GT(spy().screens_with("Solo visualizzazione"), 0);
  EXPECT_EQ(rows(), "12 'L' 'Prima' 'corpo' 2026-03-05\ndeleted:\n");
  EXPECT_NE(print::testing::read_file(print::stream_path()).find("corpo"), std::string::npos);
}

TEST_F(QuoteLetters, F7WritesTheTextOfTheCurrentDocument) {
  letter(12, "L", "Prima", "");
  letter(12, "R", "Seconda", "");
  // Down reaches the second document. F7 opens its text, CtrlW saves what was typed, and Esc then
  // leaves the browse.
  script().keys({key::Down, key::F7});
  typed("Gentile $cognome").keys({key::CtrlW, key::Esc});
  LETT(12);
  EXPECT_GT(spy().screens_with("TESTO ESTESO"), 0);
  // Only the second record changes, and the stored text keeps its placeholder unmerged.
  EXPECT_EQ(rows(),
            "12 'L' 'Prima' '' 2026-03-05\n12 'R' 'Seconda' 'Gentile $cognome' 2026-03-05\n"
            "deleted:\n");
}

TEST_F(QuoteLetters, TheEmptyRowOfAQuoteWithoutDocumentsStandsForNone) {
  letter(13, "L", "Altrui", "");
  // Quote 12 has no documents. F3, F6 and F7 on the empty row each give one refusal tone. F2 with
  // Right and Enter answers "No" to a standard text, and the next Enter takes the first type, a
  // letter.
  script().keys({key::F3, key::F6, key::F7, key::F2, key::Right, key::Enter, key::Enter, key::Esc});
  LETT(12);
  EXPECT_EQ(std::count(tones().begin(), tones().end(), kRefused), 3);
  // The new document is appended after quote 13's, dated today.
  EXPECT_EQ(rows(), "13 'L' 'Altrui' '' 2026-03-05\n12 'L' '' '' " + today() + "\ndeleted:\n");
}

TEST_F(QuoteLetters, EscLeavesOnTheEntryRecordAndF10Stays) {
  letter(12, "L", "Prima", "");
  letter(12, "R", "Seconda", "");
  letter(13, "F", "Altrui", "");
  // Entry is on quote 13's record, which quote 12's browse does not list.
  ASSERT_TRUE(table("LETT").go_to(3).ok());
  script().keys({key::Down, key::Esc});
  EXPECT_FALSE(LETT(12));
  // Esc puts LETT back on the record current on entry, though the browse had moved.
  EXPECT_EQ(table("LETT").recno(), 3u);
  script().keys({key::Down, key::F10});
  EXPECT_TRUE(LETT(12));
  // F10 leaves LETT on the second document of quote 12, where the browse stood.
  EXPECT_EQ(table("LETT").recno(), 2u);
}

// --- Printing to the quote's billing identity

TEST_F(QuoteLetters, ALetterGoesToTheBillingIdentity) {
  letter(12, "L", "Preventivo", "Gentile $titolo $cognome,\r\nsaluti.", "Amministrazione");
  // CINT starts on quote 13's identity. LET_PRT still finds quote 12's identity and then returns
  // CINT to record 2.
  ASSERT_TRUE(table("CINT").go_to(2).ok());
  ASSERT_TRUE(table("LETT").go_to(1).ok());
  const std::vector<std::string> lines = lines_of(printed(12));
  std::vector<std::string> expected;
  // The six letterhead lines fill six of the eight sender rows; the next two pushes are the empty
  // ones.
  for (const char* m :
       {"Studio Bianchi", "Via Roma 1", "Tel. 06 123", "Fax 06 124", "P.IVA 123", "Roma"})
    expected.push_back(P10 + " " + pad(m, 65));
  expected.push_back("");
  expected.push_back("");
  // The attention text follows "C.A." with no blank between them.
  expected.push_back(P10 + b(42) + "C.A." + pad("Amministrazione", 30));
  // Title, surname with name, note, address, then the postal code with city and province.
  for (const std::string& r :
       {pad("Gent.ma Sig.ra", 16), std::string("Verdi Anna"), pad("madre di Luca", 30),
        pad("Via Po 3", 30), std::string("00199 Roma (RM)")})
    expected.push_back(P10 + b(42) + r);
  // The three unused rows of the eight for the recipient.
  expected.insert(expected.end(), 3, "");
  expected.push_back(P10 + b(42) + "ROMA, li 05-03-2026");
  expected.insert(expected.end(), 2, "");
  // The subject line carries no pitch selection.
  expected.push_back(b(5) + "OGGETTO: " + pad("Preventivo", 30));
  expected.insert(expected.end(), 2, "");
  // $titolo and $cognome take the billing identity's values, Verdi, not the patient's.
  expected.push_back(P10 + b(5) + pad("Gentile Gent.ma Sig.ra Verdi,", 58));
  expected.push_back(P10 + b(5) + pad("saluti.", 58));
  EXPECT_EQ(lines, expected);
  // LET_PRT gives CINT back on the record it found.
  EXPECT_EQ(table("CINT").recno(), 2u);
}

TEST_F(QuoteLetters, EachTypeTakesItsSenderAndRecipientLines) {
  struct Case {
    std::string type;
    std::vector<std::string> present, absent;
  };
  const std::string name = "Gent.ma Sig.ra Verdi Anna";
  // A present line is searched after CR LF, so it must start a printed line. The fax sender drops
  // the VAT line, and the memo prints neither letterhead nor address.
  const Case cases[] = {
      // A prescription: the letterhead small, the first recipient line only.
      {"R",
       {b(10) + P15 + pad("Studio Bianchi", 65), b(10) + pad("Roma", 65) + P10, "", b(10) + name},
       {"madre di Luca"}},
      {"F",
       {"  DA:       " + P15 + pad("Studio Bianchi", 65), b(12) + pad("Fax 06 124", 65) + P10,
        "  A:        " + name},
       {"P.IVA 123", "madre di Luca"}},
      {"P", {b(10) + name}, {"Studio Bianchi", "madre di Luca", "Via Po"}},
      // The empty type prints as a letter.
      {"", {P10 + b(42) + "00199 Roma (RM)", P10 + " " + pad("P.IVA 123", 65)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type '" + c.type + "'");
    // Each case appends a letter, which becomes the current one that LET_PRT prints.
    letter(12, c.type, "Oggetto", "Testo");
    const std::string file = printed(12);
    for (const std::string& l : c.present) EXPECT_NE(file.find("\r\n" + l), std::string::npos) << l;
    for (const std::string& s : c.absent) EXPECT_EQ(file.find(s), std::string::npos) << s;
  }
}

TEST_F(QuoteLetters, ControlBytesOfTheRecipientPrintAsBlanks) {
  ASSERT_TRUE(table("CINT").go_to(1).ok());
  // The identity is locked, written, committed and unlocked to plant ESC bytes in the note and in
  // the surname.
  ASSERT_TRUE(table("CINT").lock_record(1).ok());
  ASSERT_TRUE(table("CINT").put("NOTA", Value(std::string("madre\x1b(s3B di Luca"))).ok());
  ASSERT_TRUE(table("CINT")
                  .put("COGNOME", Value(std::string("Ver\x1b"
                                                    "di")))
                  .ok());
  ASSERT_TRUE(table("CINT").commit().ok());
  ASSERT_TRUE(table("CINT").unlock_all().ok());
  letter(12, "R", "Oggetto", "Testo");
  const std::string file = printed(12);
  // The ESC in the surname prints as one blank in the prescription's name line.
  EXPECT_NE(file.find("Gent.ma Sig.ra Ver di Anna"), std::string::npos) << file;
  letter(12, "L", "Oggetto", "Testo");
  const std::string letter_file = printed(12);
  // In the letter layout the note keeps the bytes after ESC, with ESC itself blanked, so the
  // sequence no longer selects anything.
  EXPECT_NE(letter_file.find(b(42) + "madre (s3B di Luca"), std::string::npos) << letter_file;
  EXPECT_EQ(letter_file.find("\x1b(s3B"), std::string::npos);
}

}  // namespace

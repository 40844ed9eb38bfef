/*
 * GoogleTest cases for LABO, run against practice tables that the fixture fills. The tables hold
 * settings with two laboratory address lines and patients 7 and 8 in CCLI, and the clock is fixed
 * at 2026-12-31. Each case queues keys in the script and calls LABO. It then checks the captured
 * screens, the refusal tones and the LABO file as dbfread reads it back. A peer process holds
 * record locks to stand for another workstation.
 */
#include "documents/labo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "lib/db/test_peer.h"
#include "lib/me/editmemo.h"
#include "lib/tb/memo_tables.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/core/clock.h"
#include "platform/core/date.h"
#include "platform/os/files.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

// Numbers are stored 6 wide with no decimals unless told otherwise, matching how LABO stores CRIF.
Value num(long n, int width = 6) {
  return Value(Number{static_cast<double>(n), width, 0});
}

class LabForms : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    PracticeTables::SetUp();
    SETDEV("OUT");
    // The memo tables in use before are kept and given back in TearDown.
    previous_memo_ = lib::me::set_memo_tables(memo_tables());
    add("CSETUP", {{"ADR1_LABOR", "Laboratorio Dentalia"}, {"ADR2_LABOR", "Via Lab 2, Roma"}});
    add("CCLI", {{"CRIF", num(7)},
                 {"COGNOME", "Rossi"},
                 {"NOME", "Luca"},
                 {"DNASCITA", Date::from_ymd(1980, 5, 4)},
                 {"LNASCITA", "Bari"}});
    add("CCLI", {{"CRIF", num(8)}, {"COGNOME", "Verdi"}, {"NOME", "Anna"}});
    // Patient 7 is CCLI's current record when each case starts.
    ASSERT_TRUE(table("CCLI").go_to(1).ok());
  }
  void TearDown() override {
    print::discard();
    EDITABLE(true);
    lib::me::set_memo_tables(std::move(previous_memo_));
  }

  // Every form gets LEGA1 oro, ADR1_LABOR Lab Sud and no ADR2_LABOR, and the call returns the new
  // record number.
  std::uint32_t form(long crif, Date date, long number, const std::string& note = "") {
    return add("LABO", {{"CRIF", num(crif)},
                        {"DATA", date},
                        {"NUMERO", num(number, 4)},
                        {"NOTE", note},
                        {"LEGA1", "oro"},
                        {"ADR1_LABOR", "Lab Sud"}});
  }
  // LABO as dbfread reads it, the deleted records after "deleted:".
  std::string rows() {
    // Blank numbers print as 0 through the or 0, so a blanked deleted record reads 0 None 0 '' ''
    // ''.
    return dmtest::run(
        std::string(PLANZOTI_PYTHON3) + " -c \"import dbfread\nt = dbfread.DBF('" +
        path("labo.dbf") +
        "')\nshow = lambda r: print(int(r['CRIF'] or 0), r['DATA'], int(r['NUMERO'] or 0), "
        "repr(r['NOTE']), repr(r['ADR1_LABOR']), repr(r['ADR2_LABOR']))\nfor r in t: "
        "show(r)\nprint('deleted:')\nfor r in t.deleted: show(r)\"");
  }
  long refusals() { return std::count(tones().begin(), tones().end(), kRefused); }
  // The last shown screen holding `text`, or nothing.
  std::string screen_with(const std::string& text) {
    // Searches from the newest screen back, so a screen redrawn later wins.
    for (auto s = spy().shown.rbegin(); s != spy().shown.rend(); ++s)
      if (s->find(text) != std::string::npos) return *s;
    return {};
  }

  lib::me::MemoTables previous_memo_;
  // The time is fixed, so a form added with F2 is dated 2026-12-31.
  platform::core::ManualClock clock_{{2026, 12, 31, 9, 0, 0, 0}};
  platform::core::ScopedClock use_{clock_};
};

TEST_F(LabForms, APatientsFormsShowOldestFirstUnderThePanel) {
  form(7, Date::from_ymd(2026, 3, 1), 2, "Ponte 35-37\r\nzirconio");
  form(8, Date::from_ymd(2026, 1, 1), 9, "di Verdi");
  // The note is 70 x's then coda. The column's cut at 60 leaves only x's, which the xcoda check
  // confirms.
  form(7, Date::from_ymd(2025, 11, 20), 1, std::string(70, 'x') + "coda");
  script().key(key::Esc);
  EXPECT_FALSE(LABO(7));
  const std::string s = screen_with("MODULI LABORATORIO PAZIENTE");
  ASSERT_FALSE(s.empty());
  EXPECT_NE(s.find("PAZIENTE: Rossi Luca"), std::string::npos) << s;
  EXPECT_NE(s.find("NATO IL:  04-05-1980 A: Bari"), std::string::npos) << s;
  // CRIF: is followed by right_aligned(7, 5), which is four blanks then 7.
  EXPECT_NE(s.find("CRIF:    7"), std::string::npos) << s;
  EXPECT_NE(s.find("F10=Exit F2=Inserisce F3=Cancella F6=Stampa AF7=Note"), std::string::npos);
  EXPECT_NE(s.find("LABORATORIO"), std::string::npos);
  // Oldest first; the notes cut at 60, the line end shown as blanks.
  const auto older = s.find(std::string(60, 'x'));
  const auto newer = s.find("Ponte 35-37  zirconio");
  ASSERT_NE(older, std::string::npos) << s;
  ASSERT_NE(newer, std::string::npos) << s;
  EXPECT_LT(older, newer);
  EXPECT_EQ(s.find("xcoda"), std::string::npos);
  // Patient 8's form is filtered out.
  EXPECT_EQ(s.find("di Verdi"), std::string::npos);
}

TEST_F(LabForms, F2AddsAFormWithTheSettingsLaboratoryAndTodayThenItsNotes) {
  struct Case {
    const char* name;
    std::string typed;
    std::vector<int> end;  // how the notes are left
    std::string stored;
  };
  const std::string three_hundred(300, 'a');
  const Case cases[] = {
      {"Esc in the notes: the form stays, NOTE empty",
       "Corona",
       {key::Esc, key::Right, key::Enter},
       ""},
      {"lines keep CR LF", "Corona 36\rcolore A2", {key::CtrlW}, "Corona 36\r\ncolore A2"},
      {"300 characters give 254", three_hundred, {key::CtrlW}, std::string(254, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(table("LABO").go_to(0).ok());
    // F2, then Right and Enter to answer Si to the confirmation.
    script().keys({key::F2, key::Right, key::Enter});
    typed(c.typed);
    for (int k : c.end) script().key(k);
    script().key(key::F10);
    EXPECT_TRUE(LABO(7));
    EXPECT_GT(spy().screens_with("Confermi aggiunta scheda laboratorio"), 0);
    const std::string all = rows();
    // Cuts out the last live row. The search starts two characters before deleted:, past the
    // newline that ends that row, and rfind finds the newline before it. So last is that row plus
    // deleted: and a newline.
    const std::string last = all.substr(all.rfind('\n', all.find("deleted:") - 2) + 1);
    std::string expected_note = "'" + c.stored + "'";
    // Python's repr shows CR LF as the four characters backslash, r, backslash, n. Each pair is
    // replaced, and the search moves past the replacement.
    for (std::size_t at = 0; (at = expected_note.find("\r\n", at)) != std::string::npos; at += 4)
      expected_note.replace(at, 2, "\\r\\n");
    // F2 never sets NUMERO, so it reads 0. The two laboratory lines come from the settings, not
    // from the existing forms.
    EXPECT_EQ(last, "7 2026-12-31 0 " + expected_note +
                        " 'Laboratorio Dentalia' 'Via Lab 2, Roma'\ndeleted:\n")
        << all;
  }
  // "No" adds nothing.
  script().keys({key::F2, key::Enter, key::Esc});
  LABO(7);
  EXPECT_EQ(table("LABO").reccount().value(), 3u);
}

TEST_F(LabForms, CellsAreEditedInPlaceAndTheNotesWithAltF7) {
  form(7, Date::from_ymd(2026, 3, 1), 2, "vecchia");
  // Right and Enter edit the number cell to 15. Alt-F7 then opens the notes, and the stored row
  // shows NOTE emptied.
  script().keys({key::Right, key::Enter});
  typed("15").key(key::Enter).key(key::AltF7).keys({key::CtrlY}).key(key::CtrlW);
  script().key(key::F10);
  LABO(7);
  EXPECT_GT(spy().screens_with("NOTE"), 0);
  EXPECT_EQ(rows(), "7 2026-03-01 15 '' 'Lab Sud' ''\ndeleted:\n");
}

TEST_F(LabForms, F3DeletesUnlessAnotherWorkstationHoldsTheForm) {
  form(7, Date::from_ymd(2026, 3, 1), 2);
  form(7, Date::from_ymd(2026, 4, 1), 3);
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("labo.dbf") + " LABO 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 1"), "ok");
  // The form's lock comes before the question: refused, nothing is asked.
  script()
      .key(key::F3)
      .wait_ms(2000)
      .key(key::Enter)  // the message
      .keys({key::Down, key::F3, key::Enter})  // "No"
      .keys({key::F3, key::Right, key::Enter, key::Esc});
  // The first F3 is refused on the locked first form. Down and F3 then answer No, and the last F3
  // answers Si on the second form, which reads back blanked among the deleted records.
  LABO(7);
  EXPECT_GT(spy().screens_with("Fallita cancellazione"), 0);
  EXPECT_GT(spy().screens_with("Confermi cancellazione"), 0);
  EXPECT_EQ(rows(), "7 2026-03-01 2 '' 'Lab Sud' ''\ndeleted:\n0 None 0 '' '' ''\n");
  ASSERT_EQ(peer.ask("unlock"), "ok");
}

TEST_F(LabForms, NotesHeldByAnotherWorkstationDoNotOpen) {
  form(7, Date::from_ymd(2026, 3, 1), 2, "vecchia");
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("labo.dbf") + " LABO 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 1"), "ok");
  script().key(key::AltF7).wait_ms(2000).key(key::Esc);
  LABO(7);
  // The editor's screen never appears and the note is unchanged, because MYEDITNOTE returns when
  // it can't lock.
  EXPECT_EQ(spy().screens_with("Del_parola"), 0);
  EXPECT_EQ(rows(), "7 2026-03-01 2 'vecchia' 'Lab Sud' ''\ndeleted:\n");
  ASSERT_EQ(peer.ask("unlock"), "ok");
}

TEST_F(LabForms, ThePatientWithoutFormsHasAnEmptyRowThatStandsForNone) {
  form(8, Date::from_ymd(2026, 3, 1), 2);
  // The cells make no record either: the browse refuses Enter and typing.
  script().keys({key::F3, key::F6, key::AltF7, key::Enter, '1', key::Enter, key::Esc});
  LABO(7);
  // Each of F3, F6, Alt-F7, Enter, 1 and Enter on the empty row is refused, giving six tones.
  EXPECT_EQ(refusals(), 6);
  EXPECT_EQ(spy().screens_with("Confermi cancellazione"), 0);
  EXPECT_EQ(spy().screens_with("Stampi modulo con"), 0);
  EXPECT_EQ(table("LABO").reccount().value(), 1u);
  // F2 still adds.
  script().keys({key::F2, key::Right, key::Enter, key::Esc, key::Esc});
  LABO(7);
  EXPECT_EQ(table("LABO").reccount().value(), 2u);
}

TEST_F(LabForms, WithoutTheEditRightTheFormsOnlyShow) {
  form(7, Date::from_ymd(2026, 3, 1), 2, "vecchia");
  EDITABLE(false);
  script().keys({key::F2, key::F3, key::Enter, key::AltF7, 'x', key::Esc, key::Esc});
  LABO(7);
  // Three refusals, yet the notes still open as Solo visualizzazione, and nothing is asked or
  // stored.
  EXPECT_EQ(refusals(), 3);
  EXPECT_GT(spy().screens_with("Solo visualizzazione"), 0);
  EXPECT_EQ(spy().screens_with("Confermi"), 0);
  EXPECT_EQ(rows(), "7 2026-03-01 2 'vecchia' 'Lab Sud' ''\ndeleted:\n");
}

TEST_F(LabForms, EscPutsBackTheEntryFormAndF10KeepsTheHighlightedOne) {
  form(7, Date::from_ymd(2026, 3, 1), 1);
  form(7, Date::from_ymd(2026, 4, 1), 2);
  form(8, Date::from_ymd(2026, 4, 1), 3);
  // LABO stands on patient 8's form on entry, outside the filter of patient 7.
  ASSERT_TRUE(table("LABO").go_to(3).ok());
  script().keys({key::Down, key::Esc});
  EXPECT_FALSE(LABO(7));
  // Esc puts back record 3, while F10 below keeps the highlighted record 2.
  EXPECT_EQ(table("LABO").recno(), 3u);
  script().keys({key::Down, key::F10});
  EXPECT_TRUE(LABO(7));
  EXPECT_EQ(table("LABO").recno(), 2u);
}

// --- Every patient's forms

TEST_F(LabForms, AllFormsFollowTheHighlightedFormsPatientAndGiveCcliBack) {
  // Patient 99 has no CCLI record, so its row gives a blank panel and a refused F6.
  form(8, Date::from_ymd(2026, 1, 1), 9);
  form(7, Date::from_ymd(2026, 3, 1), 2);
  form(99, Date::from_ymd(2026, 2, 1), 4);  // a patient deleted since
  ASSERT_TRUE(table("CCLI").go_to(2).ok());
  // F2 is ignored in all-forms mode, and two Downs reach the form of 99, last in code order.
  script().keys({key::F2, key::Down, key::Down, key::F6, key::Esc});
  EXPECT_FALSE(LABO());
  EXPECT_EQ(spy().screens_with("Confermi aggiunta"), 0);
  EXPECT_EQ(table("LABO").reccount().value(), 3u);
  // Code order: 7, 8, 99.
  EXPECT_GT(spy().screens_with("PAZIENTE: Rossi Luca"), 0);
  EXPECT_GT(spy().screens_with("PAZIENTE: Verdi Anna"), 0);
  const std::string last = screen_with("MODULI LABORATORIO PAZIENTE");
  EXPECT_NE(last.find("PAZIENTE: " + std::string(40, ' ')), std::string::npos) << last;
  EXPECT_NE(last.find("CRIF:     "), std::string::npos) << last;
  EXPECT_EQ(refusals(), 1);  // F6 on the missing patient
  // CCLI is back on patient 8, which was current before the call.
  EXPECT_EQ(table("CCLI").recno(), 2u);
}

TEST_F(LabForms, F6PrintsTheHighlightedFormForItsPatient) {
  // This is the template the print fills. Per the expected outputs, its placeholders give the
  // form's number, the patient's name and LEGA1.
  ASSERT_TRUE(platform::os::write_file(path("PRESCRIZ.MLG"), "[$NR $PAZI $LEGA1]").ok());
  form(7, Date::from_ymd(2026, 3, 1), 2);
  form(8, Date::from_ymd(2026, 1, 1), 9);
  form(7, Date::from_ymd(2026, 4, 1), 3);
  struct Case {
    const char* name;
    std::uint32_t ccli_at;  // the patient current before
    long crif;
    std::vector<int> moves;
    std::string printed;
  };
  const Case cases[] = {
      {"one patient, the second form", 1, 7, {key::Down}, "[3 Rossi Luca oro]"},
      {"one patient, another current before", 2, 7, {}, "[2 Rossi Luca oro]"},
      {"all forms, the patient of the form", 1, 0, {key::Down, key::Down}, "[9 Verdi Anna oro]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(table("CCLI").go_to(c.ccli_at).ok());
    for (int k : c.moves) script().key(k);
    script().keys({key::F6, key::Right, key::Enter, 'O', key::Esc});
    LABO(c.crif);
    const std::string file = print::testing::read_file(print::stream_path());
    EXPECT_EQ(file.substr(0, c.printed.size()), c.printed) << file;
    EXPECT_EQ(table("CCLI").recno(), c.ccli_at);
  }
}

}  // namespace

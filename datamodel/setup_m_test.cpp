/*
 * Tests SETUP_M by queuing keystrokes and expected screens on the script, calling the editor, then
 * reading the CSETUP record back or counting what the spy saw. The fixture opens CSETUP in area 1
 * and selects a second table in area 2, so a test can check that the caller's area is selected
 * again on return. Most tests call first_run first so that the single record exists with its
 * defaults. Between runs, put writes a field directly and field reads it back. A Peer acts as
 * another workstation, so the tests can observe locks being refused and released. Each SETUP_M
 * call consumes the keys queued before it, so the script is filled first.
 */
#include "datamodel/setup_m.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "datamodel/pwdlevel.h"
#include "datamodel/test_folder.h"
#include "lib/me/editmemo.h"
#include "lib/tb/memo_tables.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::core::Value;

using dmtest::run;

// The settings table open as CSETUP in area 1, another table selected in
// area 2, memo windows over this workspace.
class SetupM : public dmtest::DataFolderTest {
 public:
  // The previous memo tables are kept so the destructor can restore them. CSETUP is created from
  // the catalogue structure, so its field order matches the DBFMAKE walk in the first test. Area 2
  // is selected last, making OTHER the caller's area.
  SetupM() {
    previous_memo_ = lib::me::set_memo_tables(memo_tables());
    EXPECT_TRUE(ws().create_table("csetup", engine_structure(DBFMAKE("CSETUP.DBF"))).ok());
    ws().select(1);
    EXPECT_TRUE(ws().use("csetup", "CSETUP").ok());
    make_table("other.dbf");
    ws().select(2);
    EXPECT_TRUE(ws().use("other", "OTHER").ok());
  }
  // Some tests turn EDITABLE off or set PWDLEVEL to 8 or 9. Resetting both here lets the next test
  // start with the edit right on and level 0.
  ~SetupM() override {
    lib::me::set_memo_tables(previous_memo_);
    EDITABLE(true);
    PWDLEVEL(0);
  }
  void TearDown() override { spy().finish(console_.screen()); }

  platform::dbf::WorkArea& csetup() { return *ws().find("CSETUP"); }
  // go_top is enough because the table holds one record. A failed read yields an empty Value, so
  // the comparison fails instead of the test stopping.
  Value field(const char* name) {
    auto& a = csetup();
    EXPECT_TRUE(a.go_top().ok());
    auto v = a.get(name);
    return v.ok() ? v.value() : Value();
  }
  // The one record, made with its defaults by a first run left at once.
  void first_run() {
    // Esc at the menu leaves at once, so the run only creates the record with its defaults.
    script().key(key::Esc);
    SETUP_M();
  }
  // The record is locked, written, committed and unlocked, so the next SETUP_M can take its own
  // lock on it. Each ASSERT ends the helper at the first failing step.
  void put(const char* name, const Value& v) {
    auto& a = csetup();
    ASSERT_TRUE(a.go_top().ok());
    ASSERT_TRUE(a.lock_record(a.recno()).ok());
    ASSERT_TRUE(a.put(name, v).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }
  // The file is read whole and in binary so the CRLF line ends stay intact for the comparison.
  std::string error_lines() {
    std::ifstream in(folder_.path() / "error", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  lib::me::MemoTables previous_memo_;
};

TEST_F(SetupM, FirstRunMakesTheRecordWithItsDefaultsAsAnotherReaderSeesIt) {
  first_run();
  // OTHER still current shows that the editor selected the caller's area again.
  EXPECT_EQ(ws().current_alias(), "OTHER");
  // The tables are closed before the oracle script reads the file from disk, so the check sees
  // what another reader would see.
  ASSERT_TRUE(ws().close_all().ok());
  const std::string dump = run(dmtest::oracle("dump_tables.py") + " . csetup.dbf");
  std::istringstream lines(dump);
  int fields = 0;
  std::string rec;
  // FIELD lines are counted and the single REC line is kept; a second REC line fails the check.
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("FIELD ", 0) == 0) ++fields;
    if (line.rfind("REC ", 0) == 0) {
      EXPECT_TRUE(rec.empty()) << "a second record: " << line;
      rec = line;
    }
  }
  EXPECT_EQ(fields, 57) << dump;
  // Field by field, in the table's order; empty texts, memos and numbers
  // blank, logicals false.
  std::string want = "REC ";
  const std::map<std::string, std::string> defaults = {
      {"NCF", "1"},
      {"NCL", "1"},
      {"NCS", "1"},
      {"NCR", "1"},
      {"MAXLINE", "58"},
      {"BOLLO", "2.0"},
      {"HDRSTP", "Studio Dentistico Dr."},
      {"TXTESTRATT", "Da una verifica della Vostra situazione risulta un nostro credito di L.#."}};
  bool first = true;
  // The expected record is built in table order. A mapped field gives its default, a logical gives
  // F, and a number or any other field adds nothing. So two unmapped text fields in a row leave
  // "||".
  for (const FieldSpec& f : DBFMAKE("CSETUP.DBF")) {
    if (!first) want += "|";
    first = false;
    if (auto it = defaults.find(f.name); it != defaults.end())
      want += it->second;
    else if (f.type == 'L')
      want += "F";
    else if (f.type == 'N')
      want += "";  // a blank number reads as nothing
  }
  EXPECT_EQ(rec, want) << dump;
}

// End moves to the last entry, Esc, and Enter takes it. A record count of 1 afterwards shows the
// second run found the record and appended none.
TEST_F(SetupM, TheMenuOffersTwentyEntriesAndASecondRunMakesNoSecondRecord) {
  first_run();
  script()
      .expect(ScreenExpect{.text = "A► DATI STUDIO\n"
                                   "B► POST SCRIPTUM LETTERE\n"
                                   "C► POST SCRIPTUM FATTURE\n"
                                   "D► POST SCRIPTUM SOLLECITI\n"
                                   "E► POST SCRIPTUM PREVENTIVI\n"
                                   "F► PARAMETRI STAMPE CARTELLE\n"
                                   "G► IMPORTO BOLLO\n"
                                   "H► TESTO LETTERA SOLLECITO\n"
                                   "I► TESTO OGGETTO FATTURA\n"
                                   "L► TESTO OGGETTO LETTERA\n"
                                   "M► TESTO OGGETTO RICHIAMO\n"
                                   "N► TESTO ESTRATTO CONTO\n"
                                   "O► CODICI CARTELLA\n"
                                   "P► TRASF.PRIMANOTA, FLG MAGGIORAZIONE\n"
                                   "Q► RICHIESTA PASSWORD\n"
                                   "1► PARAMETRI STAMPE PRIMANOTA\n"
                                   "2► ALTRI PARAMETRI PRIMANOTA\n"
                                   "3► COSTI ORARI PRIMANOTA\n"
                                   "4► PROTOCOLLO PRIMANOTA\n"
                                   "E► Esc",
                           .top = 4,
                           .left = 22,
                           .width = 37})
      .keys({key::End, key::Enter});
  SETUP_M();
  EXPECT_EQ(csetup().reccount().value(), 1u);
}

// A window's rows as a screen block `width` cells wide: the top border with
// the title, the interior rows behind the left border, the bottom border.
std::string framed(const std::string& title, int width, std::vector<std::string> rows) {
  // Each "─" is one screen cell but several bytes, so n counts cells.
  auto line = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "─";
    return out;
  };
  // The top border is width cells wide: two corner cells, the title, then width-2-len dashes. For
  // "CODICI CARTELLA" at width 18 that is 2+15+1. The bottom border has one corner and width-1
  // dashes. Interior rows get only a left border and no padding.
  std::string out = "┌─" + title + line(width - 2 - static_cast<int>(title.size())) + "\n";
  for (const std::string& r : rows) out += "│" + r + "\n";
  return out + "└" + line(width - 1);
}

struct PageCase {
  const char* what;
  int choose;  // the key that picks the page
  ScreenExpect screen;
};

TEST_F(SetupM, EachFormPageShowsItsLabelsAndFieldsWhereTheyBelong) {
  first_run();
  // Each case picks a page by its menu key and checks the whole window at its position. The F and
  // 1 pages share a title but differ in their rows, width and position.
  const PageCase cases[] = {
      {"dati studio",
       'A',
       {.text = framed("DATI STUDIO", 60,
                       {"", " Dott.", " Spec.", " Ind/tel", " Ind/tel", " P.I.", " C.F.",
                        " Dom.Fisc", " Citta                                   ░░-░░-░░", "",
                        " Lettera num.fatture (###/ )", "", " Prefisso File Backup", "", " Banca",
                        "", " Domanda comunicazione 730 t/f F", ""}),
        .top = 4,
        .left = 1,
        .width = 60}},
      {"printing of documents",
       'F',
       {.text = framed(
            "PARAMETRI STAMPE", 45,
            {"", " COPIE FATTURE:    1-9       1", " COPIE LETTERE:    1-9       1",
             " COPIE SOLLECITI:  1-9       1", " COPIE RICHIAMI:   1-9       1",
             " LINEE MODULI:    50-80      58", "", " INTESTAZIONE:     Studio Dentistico Dr.", "",
             " LABORATORIO Ind1:", "             Ind2:", ""}),
        .top = 8,
        .left = 2,
        .width = 45}},
      {"stamp duty",
       'G',
       {.text = "┌─IMPORTO BOLLO────────┐\n"
                "│                      │\n"
                "│ BOLLO:     2.00      │\n"
                "│                      │\n"
                "└──────────────────────┘",
        .top = 8,
        .left = 2,
        .width = 24}},
      {"chart codes",
       'O',
       {.text =
            framed("CODICI CARTELLA", 18,
                   {"", "     ┌───┬───┬", "     │...│...│", "     │...│...│", "     │...│...│",
                    "     │...│...│", "     │...│...│", "     │...│...│", "     │...│...│",
                    "     │...│...│", "     ├───┼───┼", "     │ 8 │ 7 │", "     ├───┼───┼", ""}),
        .top = 4,
        .left = 2,
        .width = 18}},
      {"cash-book printing",
       '1',
       {.text = framed("PARAMETRI STAMPE", 45,
                       {"", " LINEE MODULI:    50-80      58", "",
                        " INTESTAZIONE:     Studio Dentistico Dr.", "", ""}),
        .top = 8,
        .left = 2,
        .width = 45}},
      {"other cash-book options",
       '2',
       {.text = framed("ALTRI PARAMETRI", 62,
                       {"", " (iva)", "", " (ra)", "", " (cnpaia)", "", " (esente iva)", "",
                        " VISUALIZZA TUTTI N/s", "", " POSIZIONE COLONNA PROTOCOLLO (1-12)   0", "",
                        " ORDINE MOVIMENTI (1-6) (*)            0",
                        " (*) 1=DATA_DOC 2=CATE 3=PROTOC 4=DESC 5=DATA_PAG 6=DATA_EST", ""}),
        .top = 6,
        .left = 2,
        .width = 61}},
      {"hourly costs",
       '3',
       {.text =
            framed("PARAMETRI CALCOLO COSTI ORARI", 33,
                   {"", " (c.ora lav)", "", " (c.ora st.ap.)", "", " VISUALIZZA COSTI N/s", ""}),
        .top = 8,
        .left = 2,
        .width = 33}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The first Esc closes the page and the second leaves the menu. Each case is a separate run of
    // the editor.
    script().key(c.choose).expect(c.screen).key(key::Esc).key(key::Esc);
    SETUP_M();
  }
}

TEST_F(SetupM, TheServicePageWarnsInRedAndLogsItsOpeningEvenWhenLeftAtOnce) {
  first_run();
  // In colors, row 1 is the title in GR+/W. On row 10, the two unmarked cells (border and space)
  // are followed by ten R/W cells covering "ATTENZIONE".
  script()
      .key('P')
      .expect(ScreenExpect{.text =
                               "┌─TRASFERIMENTO IN PRIMANOTA─────────────────────────────────────\n"
                               "│\n"
                               "│ dbf_path:\n"
                               "│ movi->crif:     0\n"
                               "│ movi->flg_cb\n"
                               "│ flg monitor (1)           F\n"
                               "│\n"
                               "│\n"
                               "│\n"
                               "│ ATTENZIONE: opzioni riservate all'assistenza\n"
                               "│             non cambiare assolutamente. Grazie\n"
                               "│ (1) =T attiva visualizzazione  maggiorazione%, =F disattiva\n",
                           .colors = "f\n"
                                     "\n"
                                     "\n"
                                     "\n"
                                     "\n"
                                     "\n"
                                     "\n"
                                     "\n"
                                     "\n"
                                     "..rrrrrrrrrr\n",
                           .legend = {{'f', "GR+/W"}, {'r', "R/W"}},
                           .top = 8,
                           .left = 1,
                           .width = 64})
      .key(key::Esc)
      .key(key::Esc);
  SETUP_M();
  // The log line is today's date, a colon and the message, ended by CRLF. It is written even
  // though the page was left with Esc.
  EXPECT_EQ(error_lines(),
            platform::core::Date::today().text() + ":Attivata opzione riservata assistenza\r\n");
}

TEST_F(SetupM, TypedValuesAreStoredWithoutRangeChecksAndSavedForOtherReaders) {
  first_run();
  // MAXLINE 99 is beyond the hint of its label and is taken as it is.
  script()
      .key('F')
      .keys({key::Down, key::Down, key::Down, key::Down})
      .type("99")
      .key(key::F10)
      .key('G')
      .type("16")
      .key(key::F10)
      .key(key::Esc);
  SETUP_M();
  EXPECT_EQ(field("MAXLINE").as_double(), 99);
  EXPECT_EQ(field("BOLLO").as_double(), 16);
  // Saved and released: another workstation reads and locks it.
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("csetup") + " CSETUP 0"), "ok");
  // A successful rlock by the peer shows the editor released its lock when it returned.
  EXPECT_EQ(peer.ask("rlock 1"), "ok");
}

TEST_F(SetupM, ALockHeldElsewhereGivesOneAlertAndChangesNothing) {
  first_run();
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("csetup") + " CSETUP 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 1"), "ok");
  // The script waits 1500 ms before the Enter that answers the alert.
  script().wait_ms(1500).key(key::Enter);
  SETUP_M();
  EXPECT_EQ(spy().screens_with("Record in uso da altro utente!"), 1);
  // The only SELEZIONA screen is the menu of first_run, so this run never reached the menu.
  EXPECT_EQ(spy().screens_with("SELEZIONA"), 1);  // only the first run's menu
  EXPECT_EQ(ws().current_alias(), "OTHER");
}

TEST_F(SetupM, AnEmptyTableWhoseAppendIsRefusedMakesNoRecord) {
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("csetup") + " CSETUP 0"), "ok");
  // A file lock held on the empty table means the default record cannot be appended. The same
  // alert is shown and the table stays empty.
  ASSERT_EQ(peer.ask("flock"), "ok");
  script().wait_ms(1500).key(key::Enter);
  SETUP_M();
  EXPECT_EQ(spy().screens_with("Record in uso da altro utente!"), 1);
  EXPECT_EQ(csetup().reccount().value(), 0u);
}

TEST_F(SetupM, TheStatementTextWithoutHashIsKeptAfterOneReminder) {
  first_run();
  put("TXTESTRATT", std::string("Saldo dovuto"));
  // F10 on a text without "#" shows the reminder once; Enter dismisses it and the text is saved as
  // it was.
  script().key('N').key(key::F10).key(key::Enter).key(key::Esc);
  SETUP_M();
  EXPECT_EQ(spy().screens_with("che verrà sostituito con l'importo in fase di stampa"), 1);
  EXPECT_EQ(field("TXTESTRATT").as_text(), "Saldo dovuto");

  // With the "#" the page closes without a word.
  spy().shown.clear();
  put("TXTESTRATT", std::string("Saldo # dovuto"));
  script().key('N').key(key::F10).key(key::Esc);
  SETUP_M();
  EXPECT_EQ(spy().screens_with("che verrà sostituito"), 0);
}

TEST_F(SetupM, MemoPagesEditTheirOwnField) {
  first_run();
  // Two script calls queue in order, so both pages are edited in one run. PSRICH, never opened,
  // stays empty.
  script().key('B').type("Cordiali saluti").key(key::F10);
  script().key('C').type("Grazie").key(key::F10).key(key::Esc);
  SETUP_M();
  EXPECT_EQ(field("PSLETT").as_text(), "Cordiali saluti");
  EXPECT_EQ(field("PSFATT").as_text(), "Grazie");
  EXPECT_EQ(field("PSRICH").as_text(), "");
}

struct QuestionCase {
  const char* what;
  int choose;
  const char* field;
  bool before;
  int answer;  // a key at the question
  bool after;
};

TEST_F(SetupM, QuestionsSetTheirSwitchAndEscLeavesItAsItWas) {
  first_run();
  // Enter takes the first answer, which sets the switch. Right then Enter takes the second, which
  // clears it. Esc keeps whatever value the field held before.
  const QuestionCase cases[] = {
      {"login on", 'Q', "FLG_PWD", false, key::Enter, true},
      {"login off", 'Q', "FLG_PWD", true, key::Right, false},
      {"login, Esc", 'Q', "FLG_PWD", true, key::Esc, true},
      {"protocol automatic", '4', "AUTOPROT", false, key::Enter, true},
      {"protocol manual", '4', "AUTOPROT", true, key::Right, false},
      {"protocol, Esc", '4', "AUTOPROT", true, key::Esc, true},
      {"protocol, Esc when manual", '4', "AUTOPROT", false, key::Esc, false},
  };
  // Level 9 lets the reserved pages open whatever FLG_PWD holds, so each case reaches its
  // question.
  PWDLEVEL(9);
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from its own before value, so no case depends on the previous one.
    put(c.field, c.before);
    script().key(c.choose).key(c.answer);
    if (c.answer == key::Right) script().key(key::Enter);
    script().key(key::Esc);
    SETUP_M();
    EXPECT_EQ(field(c.field).as_bool(), c.after);
  }
}

TEST_F(SetupM, WithTheLoginOnTheReservedPagesOpenOnlyAtLevelNine) {
  first_run();
  put("FLG_PWD", true);
  PWDLEVEL(8);
  script().key('Q').key(key::Enter).key('P').key(key::Enter).key(key::Esc);
  SETUP_M();
  // At level 8 both Q and P are refused, giving two alerts. The log stays empty because the
  // service page never opened.
  EXPECT_EQ(spy().screens_with("Funzione non abilitata con questo codice di accesso"), 2);
  EXPECT_EQ(spy().screens_with("Attivo richiesta password"), 0);
  EXPECT_EQ(spy().screens_with("TRASFERIMENTO IN PRIMANOTA"), 0);
  EXPECT_TRUE(field("FLG_PWD").as_bool());
  EXPECT_EQ(error_lines(), "");

  PWDLEVEL(9);
  // Back at level 9, Right then Enter turns the login off.
  script().key('Q').key(key::Right).key(key::Enter).key(key::Esc);
  SETUP_M();
  EXPECT_FALSE(field("FLG_PWD").as_bool());
}

TEST_F(SetupM, WithoutTheEditRightPagesOnlyShowAndNothingIsLocked) {
  first_run();
  EDITABLE(false);
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("csetup") + " CSETUP 0"), "ok");
  // Without the edit right, the typed 9 and the Q choice change nothing and no question appears.
  // The peer's rlock succeeding afterwards shows the editor held no lock.
  script().key('G').type("9").key('Q').key(key::Esc);
  SETUP_M();
  EXPECT_EQ(field("BOLLO").as_double(), 2);
  EXPECT_FALSE(field("FLG_PWD").as_bool());
  EXPECT_EQ(spy().screens_with("Attivo richiesta password"), 0);
  EXPECT_EQ(peer.ask("rlock 1"), "ok");
}

}  // namespace

#include "patients/cli_tab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "lib/db/records.h"
#include "lib/tb/memo_tables.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::console::Tone;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each search that actually seeks sounds this tone once, even when the key lies beyond every
// patient and the record stays put. Searches that end without a seek (blank key, code zero, Esc in
// the box) sound nothing.
const Tone kFound{900, 1};

// Surname order: BIANCHI (2), NERI (4), ROSSI (1), VERDI (3); name order:
// ANNA, CARLO, LUCA, MARIO. BIANCHI has one quote of an earlier year, NERI
// one of this year (the clock's 2024) and one older; VERDI has no quote but
// two due dates, a questionnaire and a laboratory form.
constexpr const char* kPatients = R"(
put('ccli.dbf', [
    dict(crif=1, cognome='ROSSI', nome='MARIO', arif=7, dnascita=date(1985, 12, 10),
         lnascita='ROMA', telefono='06 555 0101', data=date(2020, 2, 3)),
    dict(crif=2, cognome='BIANCHI', nome='ANNA', data=date(2021, 3, 4)),
    dict(crif=3, cognome='VERDI', nome='CARLO', data=date(2022, 4, 5)),
    dict(crif=4, cognome='NERI', nome='LUCA', data=date(2023, 5, 6))])
put('cint.dbf', [dict(crif=2, rif=1, dpreve=date(2019, 5, 10)),
                 dict(crif=4, rif=2, dpreve=date(2022, 9, 1)),
                 dict(crif=4, rif=3, dpreve=date(2024, 1, 10))])
put('scad.dbf', [dict(crif=1, data=date(2023, 2, 1), note='ALTRO PAZIENTE'),
                 dict(crif=3, data=date(2023, 1, 1), note='PRIMA RATA'),
                 dict(crif=3, data=date(2023, 6, 1), note='SECONDA RATA')])
put('info.dbf', [dict(crif=3, data=date(2023, 1, 1), note='QUESTIONARIO')])
put('labo.dbf', [dict(crif=3, data=date(2023, 1, 1), numero=12, note='CORONA')])
put('conv.dbf', [dict(arif=7, descr='CONVENZIONE ALFA')])
)";

// The practice tables with the rows written by an independent dBASE writer
// before the program opens them.
class Registry : public dmtest::DataFolderTest {
 public:
  // The catalogue is made first and the rows are appended next, so the program only ever reads
  // files it did not write itself. An empty fixture skips the Python step and leaves every table
  // empty.
  void SetUp() override {
    make_catalogue(false);
    const std::string rows = fixture();
    if (!rows.empty()) {
      // The script defines put() and then runs the fixture's calls. It prints "ok" only if every
      // statement ran, so any exception in the rows fails this assertion.
      ASSERT_EQ(python_script("import dbf\nfrom datetime import date\n"
                              "def put(name, rows):\n"
                              "    t = dbf.Table(name)\n"
                              "    t.open(dbf.READ_WRITE)\n"
                              "    for r in rows:\n"
                              "        t.append(r)\n"
                              "    t.close()\n" +
                              rows + "print('ok')\n"),
                "ok\n");
    }
    install_memo_tables();
    ASSERT_TRUE(SETUP(false, false));
    // Screens shown while the tables open are dropped, so screens_with() counts only what CLI_TAB
    // shows in the test.
    spy().shown.clear();
  }
  void TearDown() override {
    // Expected screens never reached fail the test.
    finish_screens();
    // patient_screens() and the edit right are global, so a member set or a right taken away by
    // one test would otherwise reach the next.
    patient_screens() = {};
    EDITABLE(true);
  }
  // EmptyRegistry overrides this to return "", which leaves the tables with no rows.
  virtual std::string fixture() { return kPatients; }

  // The CCLI work area, where tests read the patient that CLI_TAB leaves current.
  platform::dbf::WorkArea& ccli() { return *ws().find("CCLI"); }
  // Keeps the first seven characters of the padded field. ROSSI reads as "ROSSI  " with two
  // trailing spaces, and a blank new record reads as seven spaces. A failed read gives "".
  std::string surname() {
    auto v = ccli().get("COGNOME");
    return v.ok() ? v.value().as_text().substr(0, 7) : "";
  }
  // The whole field as text, padding included; a 15-letter tax code in the 16-wide CF field reads
  // back with one trailing space.
  std::string text(const char* alias, const char* name) {
    auto v = ws().find(alias)->get(name);
    return v.ok() ? v.value().as_text() : "";
  }
  // One full screen row, columns 0 to 79.
  std::string screen_row(int row) {
    return platform::console::screen_text(platform::console::console().screen(), {row, 0, row, 79});
  }
};

// The records of a table as an independent reader sees them, with their
// deletion flag and patient code: "1:0:3 2:1:0".
std::string records(Registry& t, const std::string& table) {
  // Reads the dBASE header directly: record count at bytes 4-8, header length at 8-10 and record
  // size at 10-12, all little-endian. The first byte of each record is '*' when the record is
  // deleted. dbfread keeps live and deleted records in separate lists, so the script takes the
  // next record from whichever list the flag names, which keeps the physical order. A blanked CRIF
  // reads as None and prints as 0, so "3:1:0" is a third record that is deleted and has an empty
  // code. A table with no records prints just "\n".
  return t.python_script(
      "import dbfread\n"
      "t = dbfread.DBF('" +
      t.path(table) +
      "', load=True)\n"
      "out = []\n"
      "with open(t.filename, 'rb') as f:\n"
      "    data = f.read()\n"
      "hdr = int.from_bytes(data[8:10], 'little')\n"
      "size = int.from_bytes(data[10:12], 'little')\n"
      "count = int.from_bytes(data[4:8], 'little')\n"
      "live, dead = iter(t.records), iter(t.deleted)\n"
      "for n in range(count):\n"
      "    flag = data[hdr + n * size:hdr + n * size + 1] == b'*'\n"
      "    r = next(dead) if flag else next(live)\n"
      "    out.append('%d:%d:%d' % (n + 1, flag, r['CRIF'] or 0))\n"
      "print(' '.join(out))\n");
}

// The browse opens at the top of surname order, on BIANCHI. Two Downs reach ROSSI, the only
// patient with a birth date, a place and a phone, so the panel's lower rows fill in there.
TEST_F(Registry, OpensOnTheFirstSurnameWithItsPanel) {
  script()
      .expect(ScreenExpect{.text = R"(
┌─ANAGRAFICA PAZIENTI──────────────────────────────────────────────────────────┐
│ COGNOME      BIANCHI                                              crif     2 │
│ NOME         ANNA                                                            │
│ DATA NASCITA   -  -                                                          │
│ TELEFONO                                                                     │
│──────────────────────────────────────────────────────────────────────────────│
│MEMO TITOLO          COGNOME o Rag.Sociale     NOME                      Dlg  │
│                                                                         196  │
│                                                                              │
│────┬───────────────┬─────────────────────────┬─────────────────────────┬───  │
│    │               │BIANCHI                  │ANNA                     │     │
│    │               │NERI                     │LUCA                     │     │
│    │               │ROSSI                    │MARIO                    │     │
│    │               │VERDI                    │CARLO                    │     │
│    │               │                         │                         │     │
│────┴───────────────┴─────────────────────────┴─────────────────────────┴───  │
│AF7                                                                           │)",
                           .top = 3})
      .keys({key::Down, key::Down})
      // The panel follows the highlight.
      .expect(ScreenExpect{.text = R"(
│ COGNOME      ROSSI                                                crif     1 │
│ NOME         MARIO                                                           │
│ DATA NASCITA 10-12-1985 ROMA                                                 │
│ TELEFONO     06 555 0101                                                     │)",
                           .colors = R"(
abbbbbbbbbbbbbbcccccccccccccccccccccccccbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbcccccba
)",
                           .legend = {{'a', "R/GR"}, {'b', "GR+/W"}, {'c', "N/W"}},
                           .top = 4})
      .key(key::F10);
  // F10 answers true and leaves the highlighted ROSSI as the current record.
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(surname(), "ROSSI  ");
}

// What the columns past the first page show on ROSSI's row.
TEST_F(Registry, LaterColumnsShowTheConventionAndTheWholeCode) {
  // Eight Rights from ROSSI's row bring up the convention columns. ROSSI's arif 7 is looked up in
  // conv.dbf and shows "CONVENZIONE ALFA", while the patients without arif show 0 and nothing.
  script().keys({key::Down, key::Down});
  for (int i = 0; i < 8; ++i) script().key(key::Right);
  script().expect(ScreenExpect{.text = R"(
│Dlg DATA         PERIODICITA' COD    CONVENZIONE                              │
│196 PREPARAZIONE RICHIAMO     CONV                                            │
│    INIZIALE                                                                  │
│───┬────────────┬────────────┬──────┬──────────────────────────────────────── │
│   │  -  -      │ 0          │     0│                                         │
│   │  -  -      │ 0          │     0│                                         │
│   │  -  -      │ 0          │     7│CONVENZIONE ALFA                         │)",
                               .top = 9});
  // Sixteen more Rights reach the insertion date and the code, both taken from the DATA and CRIF
  // fields written by the fixture.
  for (int i = 0; i < 16; ++i) script().key(key::Right);
  script()
      .expect(ScreenExpect{.text = R"(
│COD.UFFPA COD.EORI          DATA        CRIF                                  │
│                            INSERIMENTO                                       │
│                                                                              │
│─────────┬─────────────────┬───────────┬────────                              │
│         │                 │04-03-2021 │     2                                │
│         │                 │06-05-2023 │     4                                │
│         │                 │03-02-2020 │     1                                │)",
                           .top = 9})
      .expect(ScreenExpect{.text = "Internal", .top = 19, .left = 41, .width = 8})
      .key(key::Esc);
  // Esc answers false.
  EXPECT_FALSE(CLI_TAB());
}

// One answer to the F2 confirmation and what it should leave behind.
struct Adding {
  const char* what;
  std::vector<int> answer;  // keys at "Confermi aggiunta nuovo PAZIENTE"
  const char* ccli;         // the records afterwards
  const char* current;      // surname of the patient current after F10
};

// gtest prints the case through this overload, so failures show the case name.
void PrintTo(const Adding& c, std::ostream* os) {
  *os << c.what;
}

class AddingPatients : public Registry, public ::testing::WithParamInterface<Adding> {};

// One Down puts the highlight on NERI before F2. Enter alone takes the prompt's default, No; Right
// then Enter chooses Si. Si appends record 5 with code 5 after codes 1-4 and makes it current, and
// its blank surname reads as seven spaces. No and Esc both leave NERI current.
TEST_P(AddingPatients, SiAddsTheNextCodeAsTheCurrentRow) {
  const Adding& c = GetParam();
  script()
      .keys({key::Down, key::F2})
      .expect(ScreenExpect{
          .text = "Confermi aggiunta nuovo PAZIENTE", .top = 11, .left = 24, .width = 32});
  for (int k : c.answer) script().key(k);
  script().key(key::F10);
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(surname(), c.current);
  EXPECT_EQ(records(*this, "ccli.dbf"), c.ccli);
}

// The lambda names each instance by its `what`, which makes the names readable as gtest test
// names.
INSTANTIATE_TEST_SUITE_P(
    Registry, AddingPatients,
    ::testing::Values(
        Adding{"No", {key::Enter}, "1:0:1 2:0:2 3:0:3 4:0:4\n", "NERI   "},
        Adding{"Esc", {key::Esc}, "1:0:1 2:0:2 3:0:3 4:0:4\n", "NERI   "},
        Adding{"Si", {key::Right, key::Enter}, "1:0:1 2:0:2 3:0:3 4:0:4 5:0:5\n", "       "}),
    [](const auto& info) { return std::string(info.param.what); });

// F2, Right, Enter confirms the new row, and two Rights move to the surname cell. The surname is
// stored as typed, in mixed case. DATA is the test clock's today, 2024-01-15.
TEST_F(Registry, ANewPatientIsDatedTodayAndFilledInPlace) {
  script()
      .keys({key::F2, key::Right, key::Enter, key::Right, key::Right})
      .type("Gialli")
      .key(key::Enter)
      .key(key::F10);
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(python_script("import dbfread\n"
                          "r = list(dbfread.DBF('" +
                          path("ccli.dbf") +
                          "'))[-1]\n"
                          "print(r['CRIF'], r['COGNOME'], r['DATA'])\n"),
            "5 Gialli 2024-01-15\n");
}

// One F3 case: which patient, the counts the window shows, and the four tables afterwards.
struct Deleting {
  const char* what;
  // From BIANCHI, 0 Downs stays on BIANCHI, 1 reaches NERI and 3 reach VERDI.
  int downs;                // from BIANCHI in surname order
  std::vector<int> answer;  // keys at the alert after the count
  // Right-aligned in three places, as the window prints them.
  const char* year_count;   // as the counting window shows them
  const char* total;
  const char *ccli, *scad, *info, *labo;
};

void PrintTo(const Deleting& c, std::ostream* os) {
  *os << c.what;
}

class DeletingPatients : public Registry, public ::testing::WithParamInterface<Deleting> {};

// F3 first shows the counting window, this year's quotes over all of the patient's quotes from
// cint. The alert and the answer follow. cint is never touched: quotes are left for the user to
// delete one by one.
TEST_P(DeletingPatients, CountsQuotesThenDeletesTheDependants) {
  const Deleting& c = GetParam();
  for (int i = 0; i < c.downs; ++i) script().key(key::Down);
  script().key(key::F3).expect(ScreenExpect{.text = std::string("PREVENTIVI NEL: 2024          ") +
                                                    c.year_count +
                                                    "\nPREVENTIVI IN TOTALE:         " + c.total,
                                            .top = 6,
                                            .left = 12,
                                            .width = 33});
  for (int k : c.answer) script().key(k);
  script().key(key::F10);
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(records(*this, "ccli.dbf"), c.ccli);
  EXPECT_EQ(records(*this, "scad.dbf"), c.scad);
  EXPECT_EQ(records(*this, "info.dbf"), c.info);
  EXPECT_EQ(records(*this, "labo.dbf"), c.labo);
  // No case deletes a quote.
  EXPECT_EQ(records(*this, "cint.dbf"), "1:0:2 2:0:4 3:0:4\n");
}

// BIANCHI has one quote, from 2019 (0 this year, 1 in all), and is refused whatever the answer.
// NERI has quotes from 2024 and 2022, which counts as 1 and 2. VERDI has no quotes, so Si removes
// its patient row, its two due dates (scad 2 and 3), its questionnaire and its form, and blanks
// their codes to 0. ROSSI's due date, scad 1, stays.
INSTANTIATE_TEST_SUITE_P(Registry, DeletingPatients,
                         ::testing::Values(Deleting{"AQuoteOfAnEarlierYearKeepsEverything",
                                                    0,
                                                    {key::Enter},
                                                    "  0",
                                                    "  1",
                                                    "1:0:1 2:0:2 3:0:3 4:0:4\n",
                                                    "1:0:1 2:0:3 3:0:3\n",
                                                    "1:0:3\n",
                                                    "1:0:3\n"},
                                           Deleting{"QuotesOfThisYearAreCountedApart",
                                                    1,
                                                    {key::Enter},
                                                    "  1",
                                                    "  2",
                                                    "1:0:1 2:0:2 3:0:3 4:0:4\n",
                                                    "1:0:1 2:0:3 3:0:3\n",
                                                    "1:0:3\n",
                                                    "1:0:3\n"},
                                           Deleting{"NoKeepsEverything",
                                                    3,
                                                    {key::Enter},
                                                    "  0",
                                                    "  0",
                                                    "1:0:1 2:0:2 3:0:3 4:0:4\n",
                                                    "1:0:1 2:0:3 3:0:3\n",
                                                    "1:0:3\n",
                                                    "1:0:3\n"},
                                           Deleting{"SiDeletesThePatientWithItsRows",
                                                    3,
                                                    {key::Right, key::Enter},
                                                    "  0",
                                                    "  0",
                                                    "1:0:1 2:0:2 3:1:0 4:0:4\n",
                                                    "1:0:1 2:1:0 3:1:0\n",
                                                    "1:1:0\n",
                                                    "1:1:0\n"}),
                         [](const auto& info) { return std::string(info.param.what); });

// Another workstation deletes (as F3 does) the patient the browse stands on.
TEST_F(Registry, APatientDeletedElsewhereIsShownEmptyAndNoOtherTakesTheEdit) {
  // The peer builds the three orders on the same key expressions as the program, so its deletion
  // also updates the indexes the registry walks.
  dbtest::Peer other;
  ASSERT_EQ(other.ask("open " + path("ccli.dbf") + " CCLI 0"), "ok");
  for (const char* order : {"CCLI1 upper(left(ccli->cognome,10))",
                            "CCLI2 upper(left(ccli->nome,10))", "CCLI3 ccli->crif"})
    ASSERT_EQ(other.ask("index " + path("") + order), "ok");
  // Prints CRIF and phone for the live records, then for the deleted ones, to show where a typed
  // phone ended up.
  const std::string phones = "import dbfread\nt = dbfread.DBF('" + path("ccli.dbf") +
                             "')\nprint([(r['CRIF'], r['TELEFONO']) for r in t], "
                             "[(r['CRIF'], r['TELEFONO']) for r in t.deleted])\n";
  // Installed as the clock for this scope, the hook makes the peer blank record 4, which is NERI
  // because codes match record numbers in the fixture.
  dbtest::HookClock deleting(1, [&] { EXPECT_EQ(other.ask("blank 4"), "ok"); });
  platform::core::ScopedClock clock(deleting);
  // NERI (4), on the phone's column.
  script().key(key::Down);
  // Eighteen Rights from NERI's row reach the phone column; Right then Left after the wait redraws
  // the cell.
  for (int i = 0; i < 18; ++i) script().key(key::Right);
  // The panel shows crif 0 and the row shows blank: the display follows the blanked record rather
  // than the old screen. The typed phone is refused with the replace message, and Enter dismisses
  // it.
  script()
      .wait_ms(10)
      .keys({key::Right, key::Left})
      // Panel and row alike show the record as it now stands.
      .expect(ScreenExpect{.text = R"(
│ COGNOME                                                           crif     0 │
│ NOME                                                                         │)",
                           .top = 4})
      .expect(ScreenExpect{.text = R"(
│                                             │
│06 555 0101                                  │)",
                           .top = 14,
                           .width = 47})
      .type("02 998877")
      .expect(dbtest::anywhere("Non possibile rimpiazzare il record"))
      .key(key::Enter)
      .key(key::F10);
  EXPECT_TRUE(CLI_TAB());
  // ROSSI keeps its phone and the deleted record's phone is empty, so the typed number reached
  // neither the blanked record nor any other patient.
  EXPECT_EQ(python_script(phones), "[(1, '06 555 0101'), (2, ''), (3, '')] [(0, '')]\n");
}

// Another workstation with the registry and its orders.
void open_registry(dbtest::Peer& other, Registry& t) {
  // The same orders as the program's, built so that the peer's deletions keep the index files
  // current.
  ASSERT_EQ(other.ask("open " + t.path("ccli.dbf") + " CCLI 0"), "ok");
  for (const char* order : {"CCLI1 upper(left(ccli->cognome,10))",
                            "CCLI2 upper(left(ccli->nome,10))", "CCLI3 ccli->crif"})
    ASSERT_EQ(other.ask("index " + t.path("") + order), "ok");
}

// The patient under the browse goes elsewhere after the row was drawn; its
// note, its deletion and its sub-screen are refused as the cell edit is.
TEST_F(Registry, KeysOnAPatientDeletedElsewhereAreRefusedAndWriteNothing) {
  // Any call of the due-dates screen would be recorded here. The test expects none.
  dbtest::Peer other;
  open_registry(other, *this);
  std::vector<long> opened;
  patient_screens().due_dates = [&](long crif) { opened.push_back(crif); };
  struct Case {
    int key;
    int recno;  // the patient after BIANCHI, deleted elsewhere
  };
  // NERI with quotes, ROSSI with a due date, VERDI with due dates and forms.
  for (const Case& c : {Case{key::AltF7, 4}, Case{key::F3, 1}, Case{key::F9, 3}}) {
    SCOPED_TRACE(c.key);
    dbtest::HookClock deleting(
        1, [&] { EXPECT_EQ(other.ask("blank " + std::to_string(c.recno)), "ok"); });
    platform::core::ScopedClock clock(deleting);
    // Tones are compared from this pass on, so each pass must sound exactly one refusal tone of
    // its own.
    const std::size_t tones_before = tones().size();
    script()
        .key(key::Down)
        .wait_ms(10)
        .key(c.key)
        .expect(dbtest::anywhere("Non possibile rimpiazzare il record"))
        .key(key::Enter)
        .key(key::F10);
    EXPECT_TRUE(CLI_TAB());
    EXPECT_EQ(std::count(tones().begin() + static_cast<long>(tones_before), tones().end(),
                         Tone{1400, 1}),
              1);
  }
  EXPECT_THAT(opened, IsEmpty());
  // The peer deleted records 1, 3 and 4, and record 2 is untouched. No due date was removed by F3,
  // and no note was written by Alt+F7 to any record, live or deleted.
  EXPECT_EQ(records(*this, "ccli.dbf"), "1:1:0 2:0:2 3:1:0 4:1:0\n");
  EXPECT_EQ(records(*this, "scad.dbf"), "1:0:1 2:0:3 3:0:3\n");
  EXPECT_EQ(python_script("import dbfread\nt = dbfread.DBF('" + path("ccli.dbf") +
                          "')\nprint([r['MEMO'] for r in list(t) + list(t.deleted)])\n"),
            "[None, None, None, None]\n");
}

// Back from a sub-screen the browse stands where it stood; on the patient's
// neighbour when another workstation deleted the patient meanwhile.
TEST_F(Registry, BackFromASubScreenTheBrowseIsAtItsPlaceNeverOnADeletedRow) {
  dbtest::Peer other;
  open_registry(other, *this);
  patient_screens().due_dates = [&](long crif) {
    ws().select("CCLI");
    GOTOP(3);  // a sub-screen that moves the patient table
    if (crif == 4) {
      EXPECT_EQ(other.ask("blank 4"), "ok");
    }
  };
  // The list shows BIANCHI, ROSSI and VERDI with NERI gone. From the neighbour where the browse
  // stands, Up reaches BIANCHI, and no tone shows that nothing was refused.
  script()
      // ROSSI's screen, back on ROSSI; Up is NERI, whose screen sees him go.
      .keys({key::Down, key::Down, key::F9, key::Up, key::F9})
      .expect(ScreenExpect{.text = "BIANCHI\nROSSI\nVERDI\n\n", .top = 13, .left = 22, .width = 7})
      .keys({key::Up})
      .key(key::F10);
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(surname(), "BIANCHI");
  EXPECT_THAT(tones(), IsEmpty());
}

// BIANCHI has a quote, so F3 ends at the alert; Enter dismisses it, and the delete confirmation
// never appears.
TEST_F(Registry, TheAlertSaysWhyAPatientWithQuotesStays) {
  script().key(key::F3).key(key::Enter).key(key::Esc);
  EXPECT_FALSE(CLI_TAB());
  EXPECT_GT(spy().screens_with("Prima cancellare i singoli preventivi"), 0);
  EXPECT_EQ(spy().screens_with("Confermi cancellazione"), 0);
}

// The peer holds a lock on scad record 3, VERDI's second due date.
TEST_F(Registry, ADueDateHeldElsewhereStopsTheDeletion) {
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("scad.dbf") + " SCAD 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 3"), "ok");  // VERDI's second due date
  // Three Downs reach VERDI, and Si starts the deletion. The wait lets the lock-retry message
  // appear before Enter dismisses it.
  script().keys({key::Down, key::Down, key::Down, key::F3, key::Right, key::Enter});
  script().wait_ms(2000).key(key::Enter);  // "Record in uso da Altro Utente"
  script().key(key::F10);
  EXPECT_TRUE(CLI_TAB());
  EXPECT_GT(spy().screens_with("Record in uso da Altro Utente"), 0);
  // Due dates are deleted first and one at a time. The first one goes, the locked one stops the
  // deletion, and the questionnaire, the form and the patient are left as they were.
  EXPECT_EQ(records(*this, "scad.dbf"), "1:0:1 2:1:0 3:0:3\n");
  EXPECT_EQ(records(*this, "info.dbf"), "1:0:3\n");
  EXPECT_EQ(records(*this, "labo.dbf"), "1:0:3\n");
  EXPECT_EQ(records(*this, "ccli.dbf"), "1:0:1 2:0:2 3:0:3 4:0:4\n");
  // Once the other workstation lets go, the deletion goes through.
  ASSERT_EQ(peer.ask("unlock"), "ok");
  // A second run starts again from BIANCHI on entry. With the lock released, three Downs reach
  // VERDI again and the rest of the deletion completes.
  script().keys({key::Down, key::Down, key::Down, key::F3, key::Right, key::Enter, key::F10});
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(records(*this, "scad.dbf"), "1:0:1 2:1:0 3:1:0\n");
  EXPECT_EQ(records(*this, "ccli.dbf"), "1:0:1 2:0:2 3:1:0 4:0:4\n");
}

// One F4 search, from the order menu to the typed key.
struct Finding {
  const char* what;
  // Enter alone picks surname order, Down then Enter picks name order, and End then Enter picks
  // code order.
  std::vector<int> menu;  // keys at "SELEZIONE ORDINE"
  std::string typed;      // then typed into the input box, followed by `box_end`
  int box_end;
  const char* current;  // surname current after F10
  // Whether exactly one kFound tone is expected.
  bool tone;
};

void PrintTo(const Finding& c, std::ostream* os) {
  *os << c.what;
}

class FindingPatients : public Registry, public ::testing::WithParamInterface<Finding> {};

// The search starts from ROSSI.
TEST_P(FindingPatients, SoftSeekInTheChosenOrder) {
  const Finding& c = GetParam();
  script().keys({key::Down, key::Down, key::F4});
  for (int k : c.menu) script().key(k);
  if (!c.typed.empty()) script().type(c.typed);
  script().key(c.box_end).key(key::F10);
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(surname(), c.current);
  if (c.tone)
    EXPECT_THAT(tones(), ElementsAre(kFound));
  else
    EXPECT_THAT(tones(), IsEmpty());
}

// The seeks are soft. "ne" is raised to "NE" and lands on NERI, and "ZZ" lies past VERDI, so ROSSI
// stays. In surname order "CARLO" falls between BIANCHI and NERI and lands on NERI, while in name
// order it finds VERDI.
INSTANTIATE_TEST_SUITE_P(
    Registry, FindingPatients,
    ::testing::Values(
        Finding{"PartOfASurnameInSmallLetters", {key::Enter}, "ne", key::Enter, "NERI   ", true},
        Finding{"SurnameBeyondEveryOneStays", {key::Enter}, "ZZ", key::Enter, "ROSSI  ", true},
        Finding{"ByName", {key::Down, key::Enter}, "CARLO", key::Enter, "VERDI  ", true},
        Finding{"ByCode", {key::End, key::Enter}, "4", key::Enter, "NERI   ", true},
        Finding{
            "CodeBeyondEveryOneStays", {key::End, key::Enter}, "99", key::Enter, "ROSSI  ", true},
        Finding{"CodeZeroDoesNothing", {key::End, key::Enter}, "", key::Enter, "ROSSI  ", false},
        Finding{"EscInTheBoxDoesNothing", {key::End, key::Enter}, "4", key::Esc, "ROSSI  ", false},
        Finding{"BlankSurnameDoesNothing", {key::Enter}, "", key::Enter, "ROSSI  ", false},
        // Esc on the menu keeps surname order: "CARLO" lands on NERI, not VERDI.
        Finding{"EscOnTheMenuKeepsTheOrder", {key::Esc}, "CARLO", key::Enter, "NERI   ", true}),
    [](const auto& info) { return std::string(info.param.what); });

// The first search chooses name order, and LUCA finds NERI. Esc on the second menu keeps name
// order, so CARLO finds VERDI, where surname order would have found NERI.
TEST_F(Registry, EscOnTheMenuKeepsAnOrderChosenBefore) {
  script()
      .keys({key::F4, key::Down, key::Enter})
      .type("LUCA")
      .key(key::Enter)
      .keys({key::F4, key::Esc})
      .type("CARLO")
      .key(key::Enter)
      .key(key::F10);
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(surname(), "VERDI  ");
  EXPECT_THAT(tones(), ElementsAre(kFound, kFound));
}

// VERDI is current on entry, yet the browse still opens at the top of surname order, so one Down
// reaches NERI. Esc puts back record 3.
TEST_F(Registry, EscPutsBackTheEntryPatient) {
  ASSERT_TRUE(ccli().go_to(3).ok());  // VERDI
  script().keys({key::Down, key::Esc});
  EXPECT_FALSE(CLI_TAB());
  EXPECT_EQ(ccli().recno(), 3u);
  EXPECT_EQ(ccli().order(), 1);
  ws().select("CCLI");
  ASSERT_TRUE(ccli().go_to(3).ok());
  // This time the caller leaves code order selected. F10 keeps NERI and gives order 3 back.
  SETORDER(3);
  script().keys({key::Down, key::F10});
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(surname(), "NERI   ");
  // The caller's order is back.
  EXPECT_EQ(ccli().order(), 3);
}

// Column 10 warns and keeps the value; column 11 cannot be left with a
// value the check refuses, and Esc puts back the old one.
TEST_F(Registry, TaxCodeWarnsAndVatNumberRefuses) {
  // Nine Rights from the first column reach the tax-code cell; one more Right is the VAT cell.
  std::vector<int> to_cf(9, key::Right);
  script().keys({key::Down, key::Down});
  for (int k : to_cf) script().key(k);
  // The 15-character tax code draws one warning, and the value is kept. The 10-digit VAT number is
  // refused without a message; the cell holds the user until Esc restores its old blank value.
  script()
      .type("RSSMRA85T10A562")
      .key(key::Enter)
      .key(key::Enter)  // the warning; Enter went on to P.IVA
      .type("0764352056")
      .key(key::Enter)
      .key(key::Enter)  // still in the cell: no message, no way out
      .key(key::Esc)
      .key(key::F10);
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(text("CCLI", "CF"), "RSSMRA85T10A562 ");
  EXPECT_EQ(text("CCLI", "PIVA"), std::string(11, ' '));
  EXPECT_EQ(spy().screens_with("ATTENZIONE: siete sicuri del Codice Fiscale"), 1);

  // A valid tax code passes silently and a valid VAT number is stored.
  spy().shown.clear();
  // A 16-character tax code fills its cell, and the next typing goes straight on into the VAT
  // cell.
  script().keys({key::Down, key::Down});
  for (int k : to_cf) script().key(k);
  script()
      .type("RSSMRA85T10A562S")  // a full cell goes on to P.IVA
      .type("07643520567")
      .key(key::F10);
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(text("CCLI", "CF"), "RSSMRA85T10A562S");
  EXPECT_EQ(text("CCLI", "PIVA"), "07643520567");
  EXPECT_EQ(spy().screens_with("ATTENZIONE"), 0);
}

// Down to NERI, then Alt+F7 opens the note editor. F10 saves the text to MEMO, and the first
// column of NERI's row then reads SI.
TEST_F(Registry, NotesAreSavedAndMarkedInTheFirstColumn) {
  script()
      .keys({key::Down, key::AltF7})
      .expect(ScreenExpect{.text = "┌─MODIFICA NOTE", .top = 13, .left = 9, .width = 15})
      .type("allergico")
      .key(key::F10)
      .expect(ScreenExpect{.text = "│SI  │", .top = 14, .left = 0, .width = 6})
      .key(key::F10);
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(python_script("import dbfread\n"
                          "print([r['MEMO'] for r in dbfread.DBF('" +
                          path("ccli.dbf") + "') if r['CRIF'] == 4])\n"),
            "['allergico']\n");
}

// Later screens of a patient join with a key of their own.
TEST_F(Registry, SubScreensJoinTheFooterInTheirOrder) {
  std::vector<long> opened;
  patient_screens().quotes = [&](long crif) { opened.push_back(crif); };
  patient_screens().due_dates = [&](long crif) {
    opened.push_back(-crif);
    ws().select("CCLI");
    GOTOP(3);  // a sub-screen that moves the patient table
  };
  script()
      .expect(ScreenExpect{.text = "└─F10=Exit F2=Ins F3=Can F4=Trova AF7=NB F9=Scadenze "
                                   "AF10=Seleziona",
                           .top = 21,
                           .width = 67})
      .keys({key::Down, key::F9, key::AltF10, key::F8, key::F10});
  EXPECT_TRUE(CLI_TAB());
  EXPECT_THAT(opened, ElementsAre(-4, 4));
  EXPECT_EQ(surname(), "NERI   ");
  // F8 has no screen yet: the browse's tone for a key without a meaning.
  EXPECT_THAT(tones(), ElementsAre(Tone{4800, 1}));
}

// With every screen present the labels take the footer's two lines.
TEST_F(Registry, EveryKeyLabelInTheTwoFooterLines) {
  // With all five members set, the labels run past the first footer line and continue on the
  // bottom border.
  patient_screens() = {.privacy = [](long) {},
                       .due_dates = [](long) {},
                       .anamnesis = [](long) {},
                       .laboratory = [](long) {},
                       .quotes = [](long) {}};
  script()
      .expect(ScreenExpect{.text = R"(
│─F10=Exit F2=Ins F3=Can F4=Trova AF7=NB F8=Privacy F9=Scadenze AF9=Anamesi ───│
└─AF8=ModuliLaboratorio AF10=Seleziona─────────────────────────────────────────┘)",
                           .top = 20})
      .key(key::F10);
  EXPECT_TRUE(CLI_TAB());
}

// The tables exist but hold no records.
class EmptyRegistry : public Registry {
 public:
  std::string fixture() override { return ""; }
};

// The empty row stands for nobody: nothing is made for patient 0.
TEST_F(EmptyRegistry, KeysOfAPatientOnlySoundTheRefusal) {
  // Each of the seven patient keys (F3, Alt+F7, F8, F9, Alt+F9, Alt+F8, Alt+F10) sounds kRefused
  // once. No screen callback runs, and no table gains a record.
  int opened = 0;
  patient_screens() = {.privacy = [&](long) { ++opened; },
                       .due_dates = [&](long) { ++opened; },
                       .anamnesis = [&](long) { ++opened; },
                       .laboratory = [&](long) { ++opened; },
                       .quotes = [&](long) { ++opened; }};
  script().keys(
      {key::F3, key::AltF7, key::F8, key::F9, key::AltF9, key::AltF8, key::AltF10, key::F10});
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(std::count(tones().begin(), tones().end(), kRefused), 7);
  for (const char* table : {"ccli.dbf", "scad.dbf", "info.dbf", "labo.dbf"})
    EXPECT_EQ(records(*this, table), "\n") << table;
  // F2 still adds the first patient.
  script().keys({key::F2, key::Right, key::Enter, key::F10});
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(records(*this, "ccli.dbf"), "1:0:1\n");
}

TEST_F(Registry, WithoutTheEditRightNothingChanges) {
  // Without the edit right, four actions are refused, each with one kRefused tone: F2, F3, the X
  // typed in the surname cell, and the Y typed eight columns further on. No confirmation is ever
  // asked.
  EDITABLE(false);
  script()
      .keys({key::F2, key::F3, key::Right, key::Right})
      .type("X")
      .keys({key::Right, key::Right, key::Right, key::Right, key::Right, key::Right, key::Right,
             key::Right})
      .type("Y")
      .key(key::F10);
  EXPECT_TRUE(CLI_TAB());
  EXPECT_THAT(tones(), ElementsAre(kRefused, kRefused, kRefused, kRefused));
  EXPECT_EQ(records(*this, "ccli.dbf"), "1:0:1 2:0:2 3:0:3 4:0:4\n");
  EXPECT_EQ(text("CCLI", "COGNOME").substr(0, 7), "BIANCHI");
  EXPECT_EQ(spy().screens_with("Confermi"), 0);
}

// Each order walks as an independent reader's sort of its keys, after
// patients added and surnames changed in place.
TEST_F(Registry, EveryOrderWalksAsTheSortedKeys) {
  // Adds ZANELLA ALDO as code 5 and "bianco" with no name as code 6. Then it goes three Downs from
  // the top (BIANCHI, BIANCO, NERI, ROSSI) and renames ROSSI to ABATE.
  script()
      .keys({key::F2, key::Right, key::Enter, key::Right, key::Right})
      .type("Zanella")
      .key(key::Enter)
      .type("Aldo")
      .key(key::Enter)
      .keys({key::CtrlPgUp, key::CtrlHome, key::F2, key::Right, key::Enter, key::Right, key::Right})
      .type("bianco")
      .key(key::Enter)
      // ROSSI becomes ABATE, so it moves to the top.
      .keys({key::CtrlPgUp, key::CtrlHome, key::Down, key::Down, key::Down, key::Right, key::Right})
      .type("ABATE")
      .key(key::Enter)
      .key(key::F10);
  EXPECT_TRUE(CLI_TAB());
  EXPECT_EQ(text("CCLI", "COGNOME").substr(0, 5), "ABATE");
  // The Python keys match the index expressions: the first ten characters of the field, raised and
  // padded to ten. Ties are broken by CRIF.
  const std::string expected = python_script(
      "import dbfread\n"
      "rows = [r for r in dbfread.DBF('" +
      path("ccli.dbf") +
      "')]\n"
      "keys = [lambda r: r['COGNOME'][:10].upper().ljust(10),\n"
      "        lambda r: r['NOME'][:10].upper().ljust(10), lambda r: r['CRIF']]\n"
      "for k in keys:\n"
      "    print(' '.join(str(r['CRIF']) for r in sorted(rows, key=lambda r: (k(r), "
      "r['CRIF']))))\n");
  std::string walked;
  ws().select("CCLI");
  // Walks each order with GOTOP and SKIPIN until end of file. CRIF comes back as a number and is
  // printed as a whole value.
  for (int order = 1; order <= 3; ++order) {
    std::string line;
    for (std::uint32_t r = GOTOP(order); !ccli().eof(); r = SKIPIN(1, order)) {
      (void)r;
      line += (line.empty() ? "" : " ") +
              std::to_string(static_cast<long>(ccli().get("CRIF").value().as_double()));
    }
    walked += line + "\n";
  }
  EXPECT_EQ(walked, expected);
  // Pins the expected walk as well, so a faulty reference sort cannot agree with a faulty walk. In
  // surname order ABATE(1) comes before BIANCHI(2) and BIANCO(6). In name order the blank name of
  // code 6 sorts first.
  EXPECT_EQ(expected, "1 2 6 4 3 5\n6 5 2 3 4 1\n1 2 3 4 5 6\n");
}

}  // namespace

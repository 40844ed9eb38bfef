/*
 * Tests the patient quote browse, PRENEW, the cascade deletion of a quote and the locking done by
 * the quote menu. Scripted keys drive the console, and the tests check screens, tones, locks and
 * the DBF files. dbtest::Peer is a second process that opens a table and locks a record, standing
 * for another workstation. read_back commits, then reads cint.dbf through Python's dbfread, so
 * values are checked as the file holds them rather than as this program's work areas show them.
 * The Deletion fixture builds quote 5 with invoices, register rows, letters and chart items next
 * to quote 6, whose rows must survive every deletion.
 */
#include "quotes/pre_tab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "lib/db/db.h"
#include "lib/db/test_peer.h"
#include "lib/me/editmemo.h"
#include "lib/tb/memo_tables.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/os/files.h"
#include "quotes/quote_rows.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;
using ::testing::Contains;
using ::testing::Not;

Value n(double v, int w = 6, int d = 0) {
  return Number{v, w, d};
}

class Quotes : public dmtest::PracticeTables {
 protected:
  void SetUp() override {
    PracticeTables::SetUp();
    install_memo_tables();
  }
  void TearDown() override {
    // quote_screens and the edit right are global, so each test leaves them reset for the next.
    quote_screens() = {};
    EDITABLE(true);
  }
  // A patient, made the current CCLI record.
  void patient(long crif, long arif = 0) {
    const std::uint32_t r = add("CCLI", {{"CRIF", n(crif)},
                                         {"COGNOME", Value("ROSSI")},
                                         {"NOME", Value("MARIO")},
                                         {"INDIRIZZO", Value("VIA ROMA 1")},
                                         {"CF", Value("RSSMRA85T10H501O")},
                                         {"ARIF", n(arif)}});
    ASSERT_TRUE(table("CCLI").go_to(r).ok());
  }
  std::uint32_t quote(long crif, long rif, const char* ope = "", const char* date = "01-02-2024") {
    return add("CINT", {{"CRIF", n(crif)},
                        {"RIF", n(rif)},
                        {"COD_OPE", Value(std::string(ope))},
                        {"DPREVE", Value(Date::from_text(date))}});
  }
  void select(const char* alias, std::uint32_t recno) {
    ws().select(std::string_view(alias));
    ASSERT_TRUE(table(alias).go_to(recno).ok());
  }
  // Live (not deleted) rows of a table whose `name` equals `value`.
  int live(const char* alias, const char* name, long value) {
    platform::dbf::WorkArea& a = table(alias);
    int count = 0;
    const auto total = a.reccount().value();
    for (std::uint32_t r = 1; r <= total; ++r) {
      EXPECT_TRUE(a.go_to(r).ok());
      if (!a.deleted() && number(alias, name) == value) ++count;
    }
    return count;
  }
  // The quotes as an independent reader sees them: "RIF:COD_OPE:MEMO" each.
  std::string read_back() {
    // The commit comes first so the external reader sees every pending write. stderr is merged so
    // that a Python error shows up in the mismatch.
    EXPECT_TRUE(ws().commit_all().ok());
    const std::string script = path("oracle.py");
    EXPECT_TRUE(platform::os::write_file(script,
                                         "import dbfread\n"
                                         "for r in dbfread.DBF('" +
                                             path("cint.dbf") +
                                             "'):\n"
                                             "    print('%d:%s:%s' % (r['RIF'], r['COD_OPE'], "
                                             "r['MEMO'] or ''))\n")
                    .ok());
    std::string out;
    FILE* p = ::popen((std::string(PLANZOTI_PYTHON3) + " " + script + " 2>&1").c_str(), "r");
    char buf[512];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    if (p != nullptr) ::pclose(p);
    return out;
  }
};

TEST_F(Quotes, APatientWithoutQuotesIsAskedFirstAndNoLeavesAnEmptyBrowse) {
  patient(1);
  // "No" to the question, the alert, then F3 on the empty row and Esc.
  script().key(key::Enter).key(key::Enter).key(key::F3).key(key::Esc);
  EXPECT_FALSE(PRE_TAB(1));
  EXPECT_GT(spy().screens_with("Creo nuova cartelle clinica"), 0);
  EXPECT_GT(spy().screens_with("IMPOSSIBILE CREARE NUOVA CARTELLA"), 0);
  EXPECT_GT(spy().screens_with("PREVENTIVI PAZIENTE"), 0);
  EXPECT_EQ(table("CINT").reccount().value(), 0u);
  EXPECT_THAT(tones(), Contains(kRefused));
}

TEST_F(Quotes, NewQuoteTakesTheConventionDiscountAndTheHighlightedOperator) {
  add("CONV", {{"ARIF", n(7)}, {"DESCR", Value("CONVENZIONE ALFA")}, {"SCONTO", n(10, 5, 2)}});
  struct Case {
    long arif;
    double discount;
    int alerts;
  } cases[] = {{0, 0, 0}, {7, 10, 1}};
  long crif = 1;
  for (const Case& c : cases) {
    patient(crif, c.arif);
    // The highlighted quote belongs to the same patient and has operator AB, which the new quote
    // must copy; each case uses a fresh CRIF.
    const std::uint32_t other = quote(crif, 100 + crif, "AB");
    select("CINT", other);
    spy().shown.clear();
    script().key('S');
    if (c.alerts) script().key(key::Enter);
    script().key(key::Enter);
    EXPECT_TRUE(PRENEW());
    platform::dbf::WorkArea& a = table("CINT");
    EXPECT_NE(a.recno(), other);
    EXPECT_EQ(number("CINT", "CRIF"), crif);
    EXPECT_DOUBLE_EQ(field("CINT", "SCONTO").as_double(), c.discount) << c.arif;
    EXPECT_EQ(text("CINT", "COD_OPE"), "AB");
    EXPECT_EQ(quotes::trimmed(text("CINT", "COGNOME")), "ROSSI");
    EXPECT_EQ(text("CINT", "CF"), "RSSMRA85T10H501O");
    EXPECT_EQ(field("CINT", "DPREVE").as_date(), Date::today());
    EXPECT_EQ(spy().screens_with("prevede uno sconto del 10.00 %") > 0, c.alerts == 1) << c.arif;
    EXPECT_GT(spy().screens_with("NUOVA CARTELLA CREATA"), 0);
    ++crif;
  }
}

// Patient 1 has no quote; the soft seek for his lands on patient 2's, whose
// operator is not his.
TEST_F(Quotes, APatientsFirstQuoteHasNoOperator) {
  patient(2);
  quote(2, 7, "ZZ");
  patient(1);
  // "Si", the alert of the new quote, then leave.
  script().key('S').key(key::Enter).key(key::Esc);
  PRE_TAB(1);
  // The new quote is read back as RIF 8 with a blank operator, and patient 2's quote keeps ZZ.
  EXPECT_EQ(read_back(), "7:ZZ:\n8::\n");
}

// The operator's description fills its place without wiping "RIF:".
TEST_F(Quotes, PanelShowsOperatorAndQuoteNumber) {
  add("COPE", {{"COD", Value("AB")}, {"DESCR", Value("DOTT. ALFA")}});
  patient(1);
  quote(1, 5, "AB");
  // The labels sit at columns 3 and 60 of the window, 57 apart. top 7 is the window top 3 plus
  // panel row 4.
  std::string row = "OPE: DOTT. ALFA";
  row.resize(57, ' ');
  row += "RIF:    5";
  script().expect(ScreenExpect{.text = row, .top = 7, .left = 3, .width = 66}).key(key::Esc);
  PRE_TAB(1);
  EXPECT_EQ(spy().inner.pending_steps(), 0u);
}

// Quote 5 of patient 1 with two invoices (10 with two register rows, 11
// with none), three letters and two chart items; quote 6 keeps its own.
class Deletion : public Quotes {
 protected:
  std::uint32_t target = 0;
  void SetUp() override {
    Quotes::SetUp();
    patient(1);
    target = quote(1, 5);
    quote(1, 6);
    // Both invoices of quote 5 are dated this year, so the confirmation counts 2 for the year and
    // 2 in all.
    for (long frif : {10L, 11L}) {
      add("CFAT", {{"FRIF", n(frif)},
                   {"RIF", n(5)},
                   {"TIPO", Value("F")},
                   {"DEMISS", Value(Date::today())}});
    }
    add("CFAT", {{"FRIF", n(12)}, {"RIF", n(6)}, {"TIPO", Value("F")}});
    // Register rows 1 and 2 belong to invoice 10, and row 3 to invoice 12 of quote 6.
    for (long prog : {1L, 2L}) add("PA", {{"FRIF", n(10)}, {"NPROGINVIO", n(prog, 5)}});
    add("PA", {{"FRIF", n(12)}, {"NPROGINVIO", n(1, 5)}});
    for (int i = 0; i < 3; ++i) add("LETT", {{"RIF", n(5)}});
    add("LETT", {{"RIF", n(6)}});
    for (long idx : {1L, 2L}) add("CDAT", {{"RIF", n(5)}, {"IDX", n(idx, 3)}});
    add("CDAT", {{"RIF", n(6)}, {"IDX", n(1, 3)}});
  }
  struct Left {
    int pa, cfat, lett, cdat, cint;
    bool operator==(const Left&) const = default;
  };
  Left left_of_quote_5() {
    // The register rows are counted through the invoice numbers of quote 5.
    return {live("PA", "FRIF", 10) + live("PA", "FRIF", 11), live("CFAT", "RIF", 5),
            live("LETT", "RIF", 5), live("CDAT", "RIF", 5), live("CINT", "RIF", 5)};
  }
  Left left_of_quote_6() {
    return {live("PA", "FRIF", 12), live("CFAT", "RIF", 6), live("LETT", "RIF", 6),
            live("CDAT", "RIF", 6), live("CINT", "RIF", 6)};
  }
};

TEST_F(Deletion, RemovesEverythingOfTheQuoteAndNothingElse) {
  select("CINT", target);
  script()
      .expect(ScreenExpect{.text = "FATTURE NEL: " + std::to_string(Date::today().year()) +
                                   "        2\n"
                                   "FATTURE IN TOTALE:       2",
                           .top = 6,
                           .left = 12,
                           .width = 27})
      .key('S');
  EXPECT_TRUE(quotes::delete_current_quote());
  EXPECT_EQ(left_of_quote_5(), (Left{0, 0, 0, 0, 0}));
  EXPECT_EQ(left_of_quote_6(), (Left{1, 1, 1, 1, 1}));
}

TEST_F(Deletion, NoKeepsEverything) {
  select("CINT", target);
  script().key('N');
  EXPECT_FALSE(quotes::delete_current_quote());
  EXPECT_EQ(left_of_quote_5(), (Left{2, 2, 3, 2, 1}));
}

TEST_F(Deletion, ASentInvoiceRefusesBeforeTheQuestion) {
  // PA record 2 is invoice 10's second register row. Both columns are cleared first, so in each
  // case exactly one of them marks the invoice as sent.
  for (const char* column : {"IDSDI", "ESITOINVIO"}) {
    platform::dbf::WorkArea& pa = table("PA");
    ASSERT_TRUE(pa.go_to(2).ok());
    ASSERT_TRUE(pa.lock_record(2).ok());
    ASSERT_TRUE(pa.put("IDSDI", Value("")).ok());
    ASSERT_TRUE(pa.put("ESITOINVIO", Value("")).ok());
    ASSERT_TRUE(pa.put(column, Value("12345")).ok());
    ASSERT_TRUE(pa.commit().ok());
    ASSERT_TRUE(pa.unlock_all().ok());
    select("CINT", target);
    spy().shown.clear();
    // Enter dismisses the refusal; the confirmation must never appear.
    script().key(key::Enter);
    EXPECT_FALSE(quotes::delete_current_quote());
    EXPECT_GT(spy().screens_with("impossibile cancellare una riga se esiste IdSdI o Esito"), 0);
    EXPECT_EQ(spy().screens_with("Confermi cancellazione preventivo"), 0) << column;
    EXPECT_EQ(left_of_quote_5(), (Left{2, 2, 3, 2, 1})) << column;
  }
}

// Another workstation holds one row: the rows before it are gone, the rest
// stay, and the failed stage and every later one say so.
struct LockedRow {
  const char* table;
  const char* alias;
  std::uint32_t recno;
  // The stage where the lock stops the deletion. The last five fields are the expected live counts
  // of quote 5, matching Left.
  int stage;  // 0 invoices .. 3 header
  bool register_row;
  int pa, cfat, lett, cdat, cint;
};

class LockedStage : public Deletion, public ::testing::WithParamInterface<LockedRow> {};

TEST_P(LockedStage, StopsThereWithItsAlerts) {
  const LockedRow& c = GetParam();
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask(std::string("open ") + path(c.table) + " " + c.alias + " 0"), "ok");
  ASSERT_EQ(peer.ask("rlock " + std::to_string(c.recno)), "ok");
  select("CINT", target);
  // The wait lets the lock attempt give up before "Record in uso" is dismissed.
  script().key('S').wait_ms(2000).key(key::Enter);  // the question, "Record in uso"
  if (c.register_row) script().key(key::Enter);
  // One Enter for the alert of the failed stage and of every later stage.
  for (int stage = c.stage; stage < 4; ++stage) script().key(key::Enter);
  EXPECT_FALSE(quotes::delete_current_quote());
  EXPECT_EQ(spy().screens_with("FALLITA cancellazione in PA.DBF") > 0, c.register_row);
  const char* alerts[] = {"Fallita cancellazione fatture", "Fallita cancellazione lettere",
                          "Fallita cancellazione dati preventivo",
                          "Fallita cancellazione intestazione preventivo"};
  for (int stage = 0; stage < 4; ++stage) {
    EXPECT_EQ(spy().screens_with(alerts[stage]) > 0, stage >= c.stage) << alerts[stage];
  }
  EXPECT_EQ(left_of_quote_5(), (Left{c.pa, c.cfat, c.lett, c.cdat, c.cint}));
  EXPECT_EQ(left_of_quote_6(), (Left{1, 1, 1, 1, 1}));
  ASSERT_EQ(peer.ask("unlock"), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    EachStage, LockedStage,
    ::testing::Values(LockedRow{"pa.dbf", "PA", 2, 0, true, 1, 2, 3, 2, 1},
                      LockedRow{"cfat.dbf", "CFAT", 2, 0, false, 0, 1, 3, 2, 1},
                      LockedRow{"lett.dbf", "LETT", 2, 1, false, 0, 0, 2, 2, 1},
                      LockedRow{"cdat.dbf", "CDAT", 1, 2, false, 0, 0, 0, 2, 1},
                      LockedRow{"cint.dbf", "CINT", 1, 3, false, 0, 0, 0, 0, 1}));

TEST_F(Quotes, MenuChoiceOnAQuoteHeldElsewhereDoesNothingSilently) {
  patient(1);
  const std::uint32_t r = quote(1, 5);
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cint.dbf") + " CINT 0"), "ok");
  ASSERT_EQ(peer.ask("rlock " + std::to_string(r)), "ok");
  select("CINT", r);
  // The menu waits for the lock, then does nothing visible, not even "Record in uso".
  script().key('1').wait_ms(2000).key(key::Esc);
  PREMENU();
  EXPECT_EQ(spy().screens_with("IMPORTO TOTALE PREVENTIVO"), 0);
  EXPECT_EQ(spy().screens_with("Record in uso"), 0);
  ASSERT_EQ(peer.ask("unlock"), "ok");
}

TEST_F(Quotes, MenuLockIsHeldThroughTheBillingFormAndReleasedAfter) {
  patient(1);
  const std::uint32_t r = quote(1, 5);
  select("CINT", r);
  bool held_during = false;
  // Entry 2, F10 at once on the form, then entry 3 looks at the lock.
  script().key('2').key(key::F10).key('3').key(key::Esc);
  quote_screens().invoices = [&](long rif) {
    EXPECT_EQ(rif, 5);
    held_during = table("CINT").is_locked(r);
  };
  PREMENU();
  EXPECT_TRUE(held_during);
  EXPECT_FALSE(table("CINT").is_locked(r));
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cint.dbf") + " CINT 0"), "ok");
  // The peer can lock the quote afterwards, so the menu released it.
  EXPECT_EQ(peer.ask("rlock " + std::to_string(r)), "ok");
}

TEST_F(Quotes, AccountCardShowsTheDiscountOnTheListTotal) {
  patient(1);
  const std::uint32_t r = quote(1, 5);
  add("CDAT", {{"RIF", n(5)},
               {"IDX", n(1, 3)},
               {"PREZZO", n(900, 11, 2)},
               {"TARIFFARIO", n(1000, 11, 2)},
               {"STATO", Value("N")}});
  select("CINT", r);
  script()
      .expect(ScreenExpect{
          .text = "IMPORTO TOTALE PREVENTIVO:           900,00", .top = 8, .left = 6, .width = 60})
      .expect(ScreenExpect{.text = "        TOTALE DI LISTINO:         1.000,00sconto: 10.0 %",
                           .top = 9,
                           .left = 6,
                           .width = 60})
      .key(key::Enter);
  PRECONTABI();
}

TEST_F(Quotes, TaxCodeCheckWarnsButAccepts) {
  script().key(key::Enter);
  EXPECT_TRUE(VALCF(Value("XXXXXXXXXXXXXXXX")));
  EXPECT_GT(spy().screens_with("attenzione verificare esattezza codice fiscale"), 0);
  spy().shown.clear();
  EXPECT_TRUE(VALCF(Value("RSSMRA85T10H501O")));
  EXPECT_EQ(spy().screens_with("attenzione verificare"), 0);
}

// A cell typed in place and a note written in its window reach the file,
// and no lock is left behind.
TEST_F(Quotes, CellEditAndNotesAreWrittenAndLeaveNoLock) {
  patient(1);
  const std::uint32_t r = quote(1, 5, "XY");
  // The operator's two letters fill the cell, which ends its edit.
  script()
      .key(key::Right)
      .type("ab")
      .key(key::AltF7)
      .expect(dbtest::anywhere("NOTE PREVENTIVO"))
      .type("allergia")
      .key(key::F10)
      .key(key::F10);
  EXPECT_TRUE(PRE_TAB(1));
  EXPECT_EQ(read_back(), "5:AB:allergia\n");
  EXPECT_FALSE(table("CINT").is_locked(r));
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cint.dbf") + " CINT 0"), "ok");
  EXPECT_EQ(peer.ask("rlock " + std::to_string(r)), "ok");
}

// Without the edit right every key that would change a quote only sounds
// the refusal; the notes window shows without taking what is typed.
TEST_F(Quotes, WithoutTheEditRightNothingChanges) {
  patient(1);
  quote(1, 5, "XY");
  EDITABLE(false);
  // F2, F3 and the cell edit are refused, and the notes window ignores what is typed.
  script()
      .key(key::F2)
      .key(key::F3)
      .key(key::Right)
      .type("ab")
      .key(key::AltF7)
      .expect(dbtest::anywhere("NOTE PREVENTIVO"))
      .type("zzz")
      .key(key::F10)
      .key(key::Esc);
  PRE_TAB(1);
  EXPECT_EQ(spy().inner.pending_steps(), 0u);
  EXPECT_EQ(read_back(), "5:XY:\n");
  EXPECT_EQ(spy().screens_with("Confermi"), 0);
  EXPECT_THAT(tones(), Contains(kRefused));

  // A patient without quotes is not offered one.
  patient(2);
  spy().shown.clear();
  script().key(key::Esc);
  PRE_TAB(2);
  EXPECT_EQ(spy().screens_with("Creo nuova cartelle clinica"), 0);
  EXPECT_EQ(table("CINT").reccount().value(), 1u);
}

// On the empty row of a patient without quotes the keys of a quote open
// nothing and make no record.
TEST_F(Quotes, QuoteKeysOnTheEmptyRowOpenNothing) {
  struct Case {
    int key;
    const char* window;
  } cases[] = {{key::AltF5, "FATTURARE A:"},
               {key::AltF7, "NOTE PREVENTIVO"},
               {key::AltF8, "PIANIFICAZIONE TERAPEUTICA"},
               {key::AltF10, "1> SCHEDA CONTABILE"}};
  patient(1);
  for (const Case& c : cases) {
    spy().shown.clear();
    spy().inner.clear_tones();
    // "No" to the new quote, its alert, then the key and Esc.
    script().key(key::Enter).key(key::Enter).key(c.key).key(key::Esc);
    PRE_TAB(1);
    EXPECT_EQ(spy().screens_with(c.window), 0) << c.window;
    EXPECT_THAT(tones(), Contains(kRefused)) << c.window;
    EXPECT_EQ(table("CINT").reccount().value(), 0u) << c.window;
  }
}

// A screen of the menu that edits the quote's notes leaves the menu's lock
// in place for the rest of its action.
TEST_F(Quotes, MenuLockOutlivesAMemoWindowOpenedUnderIt) {
  // The invoices screen opens the notes window itself; the lock must still be held after that
  // window closes.
  patient(1);
  const std::uint32_t r = quote(1, 5);
  select("CINT", r);
  bool held_after = false;
  script().key('3').type("nota").key(key::F10).key(key::Esc);
  quote_screens().invoices = [&](long) {
    EDITMEMO(13, 9, 22, 74, "NOTE PREVENTIVO", std::string("MEMO"), true);
    held_after = table("CINT").is_locked(r);
  };
  PREMENU();
  EXPECT_TRUE(held_after);
  EXPECT_FALSE(table("CINT").is_locked(r));
  EXPECT_EQ(read_back(), "5::nota\n");
}

}  // namespace

/*
 * Tests for the invoice browses and the subject table, run against a fixture holding patient 1 and
 * quote 5. Each test adds invoice, item or send rows through the fixture's helpers. It then
 * scripts keys and screen expectations, runs FAT_TAB or FATTURE, and checks the outcome in several
 * places: the work areas, the rows an outside reader finds in the files, the screens and tones
 * seen, and the print stream. Where another workstation is needed, a dbtest::Peer opens cfat.dbf
 * on its own to hold a record lock or blank a record while the browse runs.
 */
#include "invoices/fat_tab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "einvoice/issuer_test.h"
#include "invoices/readback_test.h"
#include "lib/db/db.h"
#include "lib/db/test_peer.h"
#include "lib/errorhdl/handler.h"
#include "lib/tb/memo_tables.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/ini.h"
#include "settings/mainini.h"
#include "settings/screen.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::core::Date;
using platform::core::Memo;
using platform::core::Money;
using platform::core::Number;
using platform::core::Value;
using ::testing::Contains;

// A numeric Value of width `w` with `d` decimals, 6 and 0 by default; for example n(300, 11, 2)
// fills the 11-wide, two-decimal price and amount fields, and n(1, 3) the 3-wide item index.
Value n(double v, int w = 6, int d = 0) {
  return Number{v, w, d};
}

// Patient 1, quote 5 of 01-02-2020 with its billing identity.
class InvoiceBrowse : public dmtest::PracticeTables {
 protected:
  // Adds tariffs A01 and G01 so that items resolve to descriptions in the subject table, and
  // operator AB for the panel's operator line. It then leaves CCLI and CINT on the added records,
  // which the panel's patient, birth and holder lines are read from.
  void SetUp() override {
    PracticeTables::SetUp();
    install_memo_tables();
    add("CTAR", {{"COD", Value("A01")}, {"DESCR", Value("Otturazione")}});
    add("CTAR", {{"COD", Value("G01")}, {"DESCR", Value("Igiene")}});
    add("COPE", {{"COD", Value("AB")}, {"DESCR", Value("Dott. Verdi")}});
    const std::uint32_t p = add("CCLI", {{"CRIF", n(1)},
                                         {"COGNOME", Value("BIANCHI")},
                                         {"NOME", Value("ANNA")},
                                         {"DNASCITA", Value(Date::from_text("02-03-1980"))},
                                         {"LNASCITA", Value("Pavia")}});
    EXPECT_TRUE(table("CCLI").go_to(p).ok());
    const std::uint32_t q = add("CINT", {{"CRIF", n(1)},
                                         {"RIF", n(5)},
                                         {"COGNOME", Value("ROSSI")},
                                         {"NOME", Value("MARIA")},
                                         {"DPREVE", Value(Date::from_text("01-02-2020"))}});
    EXPECT_TRUE(table("CINT").go_to(q).ok());
  }
  // EDITABLE is set outside the fixture's tables, so a test that turns the edit right off would
  // otherwise leave it off for the tests after it.
  void TearDown() override { EDITABLE(true); }

  // Adds an invoice of type A with a blank five-character series, operator AB and an amount of 100
  // times its number: numero 3 gives 300.00. `rif` defaults to quote 5; passing 6 puts the invoice
  // on another quote, out of FAT_TAB(5)'s browse.
  std::uint32_t invoice(long frif, long numero, const char* date, const char* no730 = " ",
                        long rif = 5) {
    return add("CFAT", {{"FRIF", n(frif)},
                        {"RIF", n(rif)},
                        {"TIPO", Value("A")},
                        {"NUMERO", n(numero, 4)},
                        {"VERSIONEPA", Value("     ")},
                        {"IMPORTO", n(100 * numero, 11, 2)},
                        {"DEMISS", Value(Date::from_text(date))},
                        {"COD_OPE", Value("AB")},
                        {"FLG_NO730", Value(no730)}});
  }
  // Invoice 3 of patient 5, one item done, its subject "Cure come da
  // preventivo": the record.
  std::uint32_t invoice_with_subject() {
    // One item done (STATO "F") of 300.00 with tariff A01, so a subject rebuilt from the items
    // would show "Otturazione" in place of the stored text.
    add("CDAT", {{"RIF", n(5)},
                 {"IDX", n(1, 3)},
                 {"COD_TAR", Value("A01")},
                 {"STATO", Value("F")},
                 {"PREZZO", n(300, 11, 2)}});
    const std::uint32_t r = invoice(1, 3, "10-03-2020");
    put("CFAT", r, "OGGETTO", Value(Memo{"Cure come da preventivo"}));
    return r;
  }
  // Scans CFAT by record number rather than by an order, so it also finds records no index
  // reaches. Deleted records are skipped, and the area is left on the last record visited.
  bool live(long frif) {
    platform::dbf::WorkArea& a = table("CFAT");
    const auto total = a.reccount().value();
    for (std::uint32_t r = 1; r <= total; ++r) {
      EXPECT_TRUE(a.go_to(r).ok());
      if (!a.deleted() && number("CFAT", "FRIF") == frif) return true;
    }
    return false;
  }
  // The same scan over the send register, counting the live rows of invoice `frif` rather than
  // stopping at the first.
  int live_pa(long frif) {
    platform::dbf::WorkArea& a = table("PA");
    int count = 0;
    const auto total = a.reccount().value();
    for (std::uint32_t r = 1; r <= total; ++r) {
      EXPECT_TRUE(a.go_to(r).ok());
      if (!a.deleted() && number("PA", "FRIF") == frif) ++count;
    }
    return count;
  }
  // The rows of a table as dbfread reads them (the live ones, or those
  // marked deleted): the named fields, "|" between them.
  std::vector<std::string> rows(const char* file, const std::string& fields, bool deleted = false) {
    (void)ws().commit_all();
    return invtest::dbf_rows(path(file), fields, deleted);
  }
  // Locks, writes, commits and unlocks a single field of record `recno`. A failed ASSERT returns
  // from this helper only, but the failure is still recorded against the test.
  void put(const char* alias, std::uint32_t recno, const char* name, const Value& v) {
    platform::dbf::WorkArea& a = table(alias);
    ASSERT_TRUE(a.go_to(recno).ok());
    ASSERT_TRUE(a.lock_record(recno).ok());
    ASSERT_TRUE(a.put(name, v).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }
};

TEST_F(InvoiceBrowse, ShowsTheQuotesInvoicesWithPanelAndRedRows) {
  invoice(1, 1, "10-01-2020", "S");
  invoice(2, 2, "15-01-2020");
  invoice(3, 3, "15-01-2020", " ", 6);  // another quote's
  script()
      .expect(
          ScreenExpect{.text = "PAZIENTE:       BIANCHI ANNA", .top = 6, .left = 3, .width = 75})
      .expect(ScreenExpect{
          .text = "NATO IL:        02-03-1980 A: Pavia", .top = 7, .left = 3, .width = 75})
      .expect(ScreenExpect{.text = "PREVENTIVO DEL: 01-02-2020 STAMPATO IL:   -  -             "
                                   "RIF:    5",
                           .top = 8,
                           .left = 3,
                           .width = 75})
      .expect(ScreenExpect{.text = "FATTURA N:   1 DEL: 10-01-2020 STAMPATO IL:   -  -",
                           .top = 9,
                           .left = 3,
                           .width = 75})
      .expect(
          ScreenExpect{.text = "FATTURARE A:    ROSSI MARIA", .top = 10, .left = 3, .width = 75})
      .expect(ScreenExpect{.text = "AB   Dott. Verdi", .top = 11, .left = 3, .width = 75})
      // The invoice date is earlier than the quote's.
      .expect(ScreenExpect{.text = "ATTENZIONE: data fattura inferiore a data preventivo",
                           .top = 12,
                           .left = 3,
                           .width = 75})
      // Invoice 1 (730 "S") in red, invoice 2 (now current) black.
      .key(key::Down)
      .expect(
          ScreenExpect{.text = "FATTURA N:   2 DEL: 15-01-2020", .top = 9, .left = 3, .width = 30})
      .expect(ScreenExpect{.text = "   1\n   2",
                           .colors = "rrrr\nnnnn",
                           .legend = {{'r', "R/W"}, {'n', "N/BG"}},
                           .top = 17,
                           .left = 1,
                           .width = 4})
      .key(key::Esc);
  // Esc ends the browse, so the answer is false.
  EXPECT_FALSE(FAT_TAB(5));
  EXPECT_EQ(spy().screens_with("   3 "), 0);
}

// Each case types into the 730 cell of the same invoice. "x" is refused and leaves "S"; "n" and
// "s" are stored upper-cased. The cases run in order, so "s" turns the "N" left by the case before
// back to "S".
TEST_F(InvoiceBrowse, The730CellTakesOnlyBlankSOrN) {
  invoice(1, 1, "10-03-2020", "S");
  struct Case {
    const char* typed;
    bool accepted;
    const char* stored;
  } cases[] = {{"x", false, "S"}, {"n", true, "N"}, {"s", true, "S"}};
  for (const Case& c : cases) {
    // Five Rights move the cursor from the first column to the 730 cell.
    script().keys({key::Right, key::Right, key::Right, key::Right, key::Right});
    script().type(c.typed).key(key::Enter);
    // A refused value keeps the cell open: Esc abandons it first.
    if (!c.accepted) script().key(key::Esc);
    script().key(key::Esc);
    FAT_TAB(5);
    EXPECT_EQ(text("CFAT", "FLG_NO730"), c.stored) << c.typed;
    // No scripted step is left unused, so each Esc was consumed where expected.
    EXPECT_EQ(spy().inner.pending_steps(), 0u) << c.typed;
  }
}

TEST_F(InvoiceBrowse, DeleteKeepsSendRowsAndRefusesASentInvoice) {
  invoice(1, 1, "10-03-2020");
  invoice(2, 2, "11-03-2020");
  add("PA", {{"FRIF", n(1)}, {"NPROGINVIO", n(1, 5)}});
  add("PA", {{"FRIF", n(2)}, {"NPROGINVIO", n(2, 5)}, {"IDSDI", Value("12345")}});
  // Invoice 1: two "Si"; invoice 2: refused before any question.
  script()
      .key(key::F3)
      .key('S')
      .key('S')
      .key(key::F3)
      .expect(
          ScreenExpect{.text = "ERRORE: impossibile cancellare una riga se esiste IdSdI o Esito",
                       .top = 11,
                       .left = 8,
                       .width = 63})
      .key(key::Enter)
      .key(key::F10);
  EXPECT_TRUE(FAT_TAB(5));
  EXPECT_FALSE(live(1));
  EXPECT_TRUE(live(2));
  EXPECT_EQ(live_pa(1), 1);
  EXPECT_EQ(live_pa(2), 1);
  EXPECT_EQ(spy().screens_with("Ri-confermi cancellazione fattura"), 1);
  // As another reader finds the files: the deleted invoice blanked, both
  // send rows in place.
  using ::testing::ElementsAre;
  EXPECT_THAT(rows("cfat.dbf", "FRIF,NUMERO"), ElementsAre("2|2"));
  // The deleted invoice reaches another reader blanked: number fields 0, TIPO empty, IMPORTO 0.00.
  EXPECT_THAT(rows("cfat.dbf", "FRIF,NUMERO,TIPO,IMPORTO", true), ElementsAre("0|0||0.00"));
  EXPECT_THAT(rows("pa.dbf", "FRIF,NPROGINVIO,IDSDI"), ElementsAre("1|1|", "2|2|12345"));
}

// The peer holds invoice r's record lock. F3 waits for the lock and shows "Record in uso"; Enter
// closes that message and Esc leaves the browse.
TEST_F(InvoiceBrowse, DeleteOfAnInvoiceHeldElsewhereDeletesNothing) {
  const std::uint32_t r = invoice(1, 1, "10-03-2020");
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cfat.dbf") + " CFAT 0"), "ok");
  ASSERT_EQ(peer.ask("rlock " + std::to_string(r)), "ok");
  // The invoice's lock comes before the questions: refused, nothing is asked.
  script().key(key::F3).wait_ms(2000).key(key::Enter).key(key::Esc);
  FAT_TAB(5);
  EXPECT_GT(spy().screens_with("Record in uso da Altro Utente"), 0);
  EXPECT_EQ(spy().screens_with("Confermi cancellazione fattura"), 0);
  EXPECT_TRUE(live(1));
}

// Another workstation deletes the invoice after the browse drew it: the
// print is refused as the cell edit is, prints nothing and writes nothing
// into the deleted record.
TEST_F(InvoiceBrowse, APrintOfAnInvoiceDeletedElsewhereIsRefused) {
  std::ofstream("main.ini", std::ios::binary) << einvoice_test::kMainIni;
  AINI() = INILOAD("main.ini");
  SETDEV("OUT");
  invoice(1, 1, "10-03-2020");
  const std::uint32_t r = invoice(2, 2, "11-03-2020");
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cfat.dbf") + " CFAT 0"), "ok");
  // The peer builds the invoice table's three orders on its side before it changes any record.
  for (const char* order :
       {"CFAT1 cfat->frif", "CFAT2 cfat->rif",
        "CFAT3 left(cfat->versionepa,3)+dtos(cfat->demiss)+str(cfat->numero,4)"})
    ASSERT_EQ(peer.ask("index " + path("") + order), "ok");
  std::vector<std::string> as_deleted;
  // When the installed clock fires, the peer blanks invoice 2 and the rows as deleted are
  // captured. This happens once the browse is already showing the invoice and before the AltF6
  // print reaches it.
  dbtest::HookClock deleting(1, [&] {
    EXPECT_EQ(peer.ask("blank " + std::to_string(r)), "ok");
    as_deleted = rows("cfat.dbf", "FRIF,COPIE,DATASTAMPA", true);
  });
  platform::core::ScopedClock clock(deleting);
  script()
      .wait_ms(10)
      .key(key::AltF6)
      .expect(dbtest::anywhere("Non possibile rimpiazzare il record"))
      .key(key::Enter)
      .key(key::Esc);
  EXPECT_FALSE(FATTURE());
  EXPECT_EQ(spy().inner.pending_steps(), 0u);
  EXPECT_EQ(spy().screens_with("SELEZIONE STAMPANTE"), 0);
  EXPECT_FALSE(std::filesystem::exists(print::stream_path()));
  // Exactly one deleted row is found, and after the refused print it reads the same, so the print
  // wrote no copies or print date into it.
  ASSERT_EQ(as_deleted.size(), 1u);
  EXPECT_EQ(rows("cfat.dbf", "FRIF,COPIE,DATASTAMPA", true), as_deleted);
}

// Two cases. In the first, an empty browse with the edit right refuses F2, F3, AltF6, Ctrl+F8 and
// F11. In the second, one invoice without the edit right refuses F3 and AltF2. Every key must
// sound at least one tone, ask nothing and leave the invoice count as it was: 0 and 1.
TEST_F(InvoiceBrowse, EmptyBrowseAndNoEditRightOnlySoundTheRefusal) {
  struct Case {
    bool editable;
    bool with_invoice;
    std::vector<int> keys;
  } cases[] = {
      {true, false, {key::F2, key::F3, key::AltF6, key::CtrlF8, key::F11}},
      {false, true, {key::F3, key::AltF2}},
  };
  for (const Case& c : cases) {
    if (c.with_invoice) invoice(1, 1, "10-03-2020");
    EDITABLE(c.editable);
    spy().inner.clear_tones();
    for (int k : c.keys) script().key(k);
    script().key(key::Esc);
    FAT_TAB(5);
    EXPECT_GE(tones().size(), c.keys.size());
    EXPECT_EQ(spy().screens_with("Confermi"), 0);
    EXPECT_EQ(spy().screens_with("Fattura in USO"), 0);
    EXPECT_EQ(table("CFAT").reccount().value(), c.with_invoice ? 1u : 0u);
  }
}

// Esc puts CFAT back on the record current on entry, even after Down moved it. F10 returns true
// and keeps the record reached, here the second.
TEST_F(InvoiceBrowse, EscPutsTheInvoiceTableBack) {
  const std::uint32_t first = invoice(1, 1, "10-03-2020");
  const std::uint32_t second = invoice(2, 2, "11-03-2020");
  ASSERT_TRUE(table("CFAT").go_to(first).ok());
  script().key(key::Down).key(key::Esc);
  EXPECT_FALSE(FAT_TAB(5));
  EXPECT_EQ(table("CFAT").recno(), first);
  script().key(key::Down).key(key::F10);
  EXPECT_TRUE(FAT_TAB(5));
  EXPECT_EQ(table("CFAT").recno(), second);
}

// Another workstation holding the invoice: the rebuilt subject is not
// stored, and the window shows the subject as it was, nothing said.
TEST_F(InvoiceBrowse, SubjectFromItemsOfAnInvoiceHeldElsewhereKeepsTheOldOne) {
  // The peer's lock is awaited by Ctrl+F8 before its question, which is answered 'S'. The memo
  // window then waits on the same lock and turns to viewing. So the stored subject is shown, the
  // rebuilt table with "Otturazione" never is, and the file keeps the old text.
  const std::uint32_t r = invoice_with_subject();
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cfat.dbf") + " CFAT 0"), "ok");
  ASSERT_EQ(peer.ask("rlock " + std::to_string(r)), "ok");
  // The invoice's lock awaited, the question, the memo window's own wait.
  script()
      .key(key::CtrlF8)
      .wait_ms(2000)
      .key('S')
      .wait_ms(2000)
      .wait_ms(2000)
      .key(key::Esc)
      .key(key::Esc);
  FAT_TAB(5);
  ASSERT_EQ(peer.ask("unlock"), "ok");
  EXPECT_EQ(spy().inner.pending_steps(), 0u);
  // The memo window's own refusal turns it to viewing.
  EXPECT_GT(spy().screens_with("BLOCCATO DA ALTRO UTENTE"), 0);
  EXPECT_GT(spy().screens_with("Cure come da preventivo"), 0);
  EXPECT_EQ(spy().screens_with("Otturazione"), 0);
  EXPECT_EQ(spy().screens_with("Record in uso"), 0);
  EXPECT_EQ(rows("cfat.dbf", "OGGETTO"), std::vector<std::string>{"Cure come da preventivo"});
}

// A subject that cannot be saved (the invoice table replaced under the
// workstation) is told in the error box; the table keeps the old one.
TEST_F(InvoiceBrowse, ASubjectThatCannotBeSavedIsTold) {
  // Copying cfat.dbf and renaming the copy over it replaces the file the work area opened, so the
  // subject's save fails. The handler collects each reported error and returns a default
  // Resolution. Exactly one error, given up and saying "not saved", is expected, and the file
  // keeps the old subject.
  invoice_with_subject();
  std::filesystem::copy_file(path("cfat.dbf"), path("copy.dbf"));
  std::filesystem::rename(path("copy.dbf"), path("cfat.dbf"));
  std::vector<errorhdl::ErrorInfo> told;
  errorhdl::ScopedHandler handler(
      [&](const errorhdl::ErrorInfo& e, const std::vector<errorhdl::CallSite>&) {
        told.push_back(e);
        return errorhdl::Resolution{};
      });
  script().key(key::CtrlF8).key('S').key(key::Esc).key(key::Esc);
  FAT_TAB(5);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].given_up);
  EXPECT_NE(told[0].description.find("not saved"), std::string::npos) << told[0].description;
  EXPECT_EQ(rows("cfat.dbf", "OGGETTO"), std::vector<std::string>{"Cure come da preventivo"});
}

// Items done or suspended make the subject's table; one to do is left out.
TEST_F(InvoiceBrowse, SubjectFromItems) {
  add("CDAT", {{"RIF", n(5)},
               {"IDX", n(1, 3)},
               {"COD_TAR", Value("A01")},
               {"STATO", Value("F")},
               {"PREZZO", n(300, 11, 2)}});
  add("CDAT", {{"RIF", n(5)},
               {"IDX", n(260, 3)},
               {"COD_TAR", Value("G01")},
               {"STATO", Value("s")},
               {"PREZZO", n(50, 11, 2)},
               {"NUMERO", n(2, 2)}});
  add("CDAT", {{"RIF", n(5)},
               {"IDX", n(2, 3)},
               {"COD_TAR", Value("A01")},
               {"STATO", Value("N")},
               {"PREZZO", n(100, 11, 2)}});
  // The rule is 56 copies of one byte followed by CR LF. It frames the heading and closes the
  // rows.
  const std::string rule = std::string(56, '\xC4') + "\r\n";
  const std::string head =
      rule + "N. DESCRIZIONE                                   IMPORTO\r\n" + rule;
  const std::string rows =
      "   Otturazione                                 300,00   \r\n"
      " 2 Igiene                                      100,00   \r\n";
  struct Case {
    long cents;
    bool differs;
  } cases[] = {{40000, false}, {50000, true}};
  for (const Case& c : cases) {
    const invoices::SubjectTable t = invoices::subject_table(5, Money::from_cents(c.cents));
    std::string want = head + rows + rule;
    if (c.differs) want += "ATTENZIONE: Controllare la somma degli importi delle descrizioni\r\n";
    EXPECT_EQ(t.text, want) << c.cents;
    EXPECT_EQ(t.differs, c.differs);
  }

  // Ctrl+F8 stores it and opens the subject window.
  const std::uint32_t r = invoice(1, 4, "10-03-2020");
  script().key(key::CtrlF8).key('S').key(key::Esc).key(key::Esc);
  FAT_TAB(5);
  // The subject window shows the new table.
  EXPECT_GT(spy().screens_with("Otturazione"), 0);
  ASSERT_TRUE(table("CFAT").go_to(r).ok());
  EXPECT_EQ(text("CFAT", "OGGETTO"), head + rows + rule);
}

}  // namespace

namespace {

// All invoices from the last one; printing one makes its quote and patient
// current for the time of printing only.
TEST_F(InvoiceBrowse, AllInvoicesPrintWithTheirOwnQuote) {
  // Invoice 1 belongs to quote 6, which is current on entry, and invoice 2 to quote 5. The browse
  // opens on the last invoice, 2. Its print names quote 5's holder, ROSSI MARIA, yet afterwards
  // CINT is back on quote 6.
  std::ofstream("main.ini", std::ios::binary) << einvoice_test::kMainIni;
  AINI() = INILOAD("main.ini");
  SETDEV("OUT");
  const std::uint32_t other = add("CINT", {{"CRIF", n(2)}, {"RIF", n(6)}});
  ASSERT_TRUE(table("CINT").go_to(other).ok());
  invoice(1, 1, "10-03-2020", " ", 6);
  invoice(2, 2, "11-03-2020");
  // The device menu, the alert of the XML file written by the print, the
  // missing tax code, the XML file written again after it.
  script()
      .expect(ScreenExpect{.text = "   2", .top = 15, .left = 1, .width = 4})
      .key(key::AltF6)
      .key('O')
      .key(key::Enter)
      .key(key::Enter)
      .key(key::Enter)
      .key(key::Esc);
  EXPECT_FALSE(FATTURE());
  EXPECT_GT(spy().screens_with("Attenzione manca il codice fiscale in anagrafica"), 0);
  EXPECT_EQ(spy().inner.pending_steps(), 0u);
  const std::string printed = print::testing::read_file(print::stream_path());
  EXPECT_NE(printed.find("ROSSI MARIA"), std::string::npos);
  EXPECT_NE(printed.find("FATTURA N. 2/2020"), std::string::npos);
  EXPECT_EQ(table("CINT").recno(), other);
  EXPECT_GT(spy().screens_with("FATTURE DI TUTTI I PAZIENTI"), 0);
}

// Printing from all invoices an electronic invoice already in the send
// register: the print writes the series-named file, then the register's
// alert and the register itself; no second sending is recorded.
TEST_F(InvoiceBrowse, AllInvoicesPrintARegisteredElectronicInvoice) {
  // The quote and the patient get a tax code, and the patient gets office code 0000000 and an
  // address. Invoice 7 is put in series FPR12 with payment MP05 and a subject. A send row already
  // names its file, so the print leads to the register rather than to a new sending.
  std::ofstream("main.ini", std::ios::binary) << einvoice_test::kMainIni;
  AINI() = INILOAD("main.ini");
  SETDEV("OUT");
  put("CINT", table("CINT").recno(), "CF", Value("RSSMRA80A41F205Y"));
  put("CCLI", table("CCLI").recno(), "CF", Value("BNCNNA80A41F205U"));
  const std::uint32_t p = table("CCLI").recno();
  for (const auto& [name, v] : dmtest::Fields{{"CODUFFPA", Value("0000000")},
                                              {"INDIRIZZO", Value("Via Verdi 3")},
                                              {"CAP", Value("27100")},
                                              {"CITTA", Value("Pavia")},
                                              {"SP", Value("PV")}})
    put("CCLI", p, name.c_str(), v);
  const std::uint32_t r = invoice(1, 7, "10-03-2020");
  for (const auto& [name, v] : dmtest::Fields{{"VERSIONEPA", Value("FPR12")},
                                              {"MPAG", Value("MP05")},
                                              {"OGGETTO", Value(Memo{"Cure odontoiatriche"})}})
    put("CFAT", r, name.c_str(), v);
  add("PA", {{"FRIF", n(1)}, {"NPROGINVIO", n(1, 5)}, {"NOMEFILEPA", Value("IT_00001.xml")}});
  script()
      .key(key::AltF6)
      .key('O')
      .key(key::Enter)  // the file written by the print
      .expect(ScreenExpect{
          .text = "ATTENZIONE: esiste la registrazione per questa fattura elettronica,",
          .top = 10,
          .left = 6,
          .width = 67})
      .key(key::Enter)
      .key(key::Esc)  // the register
      .key(key::Esc);
  EXPECT_FALSE(FATTURE());
  EXPECT_GT(spy().screens_with("ANAGRAFICA INVII"), 0);
  EXPECT_EQ(spy().inner.pending_steps(), 0u);
  const std::vector<std::string> copied = spy().inner.clipboard_writes();
  ASSERT_FALSE(copied.empty());
  // The first path copied to the clipboard is the XML file. It must pass xmllint's schema check,
  // with no network access.
  EXPECT_THAT(dmtest::run("xmllint --nonet --noout --schema " PLANZOTI_FATTURAPA_XSD " '" +
                          copied.front() + "' && echo VALID"),
              ::testing::HasSubstr("VALID"));
  // The file name is built from the series, the two-digit year and the four-digit number: FPR12,
  // 20 and 0007.
  EXPECT_TRUE(copied.front().ends_with("/xml/FPR1220-0007.xml")) << copied.front();
  EXPECT_NE(print::testing::read_file(print::stream_path()).find("FATTURA N. 7/FPR/2020"),
            std::string::npos);
  // The single send row is unchanged, so no second sending was recorded. The invoice's COPIE is 1
  // after the one print.
  EXPECT_EQ(rows("pa.dbf", "FRIF,NPROGINVIO,NOMEFILEPA"),
            std::vector<std::string>{"1|1|IT_00001.xml"});
  EXPECT_EQ(rows("cfat.dbf", "FRIF,COPIE"), std::vector<std::string>{"1|1"});
}

}  // namespace

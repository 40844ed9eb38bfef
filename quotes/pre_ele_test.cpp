/*
 * Tests the quote list by checking its printed stream against a Python oracle script that reads
 * the same tables and the same stream. The fixture adds patients, quotes, items, invoices and
 * settings rows to the practice tables, numbering patients and quotes with running counters. Each
 * test scripts the keys of the choice menu before calling PRE_ELE. The parametrised cases run
 * every menu choice over one edge-case practice and look for strings that must be present or
 * absent. The other tests cover an empty month, page breaks, Esc on the menu and during the walk,
 * an empty quote table, and the tables left as they were.
 */
#include "quotes/pre_ele.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "platform/core/value.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using dmtest::num;
using platform::console::ScreenExpect;
using platform::core::Date;

class QuoteList : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    PracticeTables::SetUp();
    SETDEV("OUT");
  }
  void TearDown() override {
    finish_screens();
    print::discard();
  }

  // CRIF is pre-incremented, so the first patient of a test gets 1 and each later one the next
  // number; it is stored as a 6-digit number and returned so that quotes can point at it.
  long patient(const std::string& cognome, const std::string& nome,
               const std::string& telefono = "06 1234") {
    add("CCLI",
        {{"CRIF", num(++crif_, 6)}, {"COGNOME", cognome}, {"NOME", nome}, {"TELEFONO", telefono}});
    return crif_;
  }
  struct Billing {
    std::string cognome, nome, indirizzo = "VIA ROMA 1", citta = "ROMA", cap = "00100", sp = "RM";
  };
  // A quote of the patient billed to `b`; its number.
  long quote(long crif, const Billing& b, Date when, Date printed = {}) {
    // RIF follows its own counter in the same way; an empty `printed` date leaves DSTAMPA blank,
    // and every quote gets operator A1.
    add("CINT", {{"CRIF", num(crif, 6)},
                 {"RIF", num(++rif_, 6)},
                 {"COD_OPE", "A1"},
                 {"COGNOME", b.cognome},
                 {"NOME", b.nome},
                 {"DPREVE", when},
                 {"DSTAMPA", printed},
                 {"INDIRIZZO", b.indirizzo},
                 {"CITTA", b.citta},
                 {"CAP", b.cap},
                 {"SP", b.sp}});
    return rif_;
  }
  // IDX is the chart slot, stored with 3 digits, and PREZZO with 2 decimals.
  void item(long rif, int idx, double prezzo, const char* stato) {
    add("CDAT", {{"RIF", num(rif, 6)},
                 {"IDX", num(idx, 3)},
                 {"PREZZO", num(prezzo, 11, 2)},
                 {"STATO", stato}});
  }
  void invoice(long rif, const char* tipo, double importo) {
    add("CFAT", {{"RIF", num(rif, 6)}, {"TIPO", tipo}, {"IMPORTO", num(importo, 11, 2)}});
  }
  // Adds a settings row whose MAXLINE sets the page length the list breaks on.
  void page_length(int lines) { add("CSETUP", {{"MAXLINE", num(lines, 2)}}); }

  // The practice of the edge cases: a quote all to do, a settled one, one
  // without items billed to a parent with no postcode, a mixed one of last
  // year, a quote whose patient is gone, and a patient without quotes.
  void practice() {
    // Dates are taken relative to today, so the month and year choices always split this year's
    // quotes from the previous year's.
    today_ = Date::today();
    // June 15 of last year always falls outside both the current month and the current year.
    const Date last_year = Date::from_ymd(today_.year() - 1, 6, 15);
    // The phone number carries an escape sequence; the NotSettled case expects it printed with the
    // escape byte gone.
    const long bianchi = patient("BIANCHI", "ANNA", "06 55\x1b(s3B");
    const long q1 = quote(bianchi, {"BIANCHI", "ANNA"}, today_);
    item(q1, 11, 1200, "N");
    item(q1, 12, 80.5, "N");
    item(q1, 300, 10, "N");  // a general item: its quantity counts
    // Record 3 is the general item; giving it NUMERO 3 makes the quote total 1200 + 80.50 + 3 × 10
    // = 1310.50, the "1.310,50" the choices expect.
    EXPECT_TRUE(table("CDAT").go_to(3).ok());
    EXPECT_TRUE(table("CDAT").lock_record(3).ok());
    EXPECT_TRUE(table("CDAT").put("NUMERO", num(3, 2)).ok());
    EXPECT_TRUE(table("CDAT").commit().ok());
    EXPECT_TRUE(table("CDAT").unlock_all().ok());
    // A finished item of 300 with invoices of 100 and 200 makes this the settled quote that choice
    // 1 leaves out.
    const long q2 = quote(bianchi, {"BIANCHI", "ANNA"}, last_year, last_year);
    item(q2, 11, 300, "F");
    invoice(q2, "A", 100);
    invoice(q2, "S", 200);
    const long rossi = patient("ROSSI", "LUCA");
    // Billed to someone other than the patient and with an empty CAP; choice 1 expects the line
    // "ROSSI MARIO-VIA PO 2 TORINO".
    quote(rossi, {"ROSSI", "MARIO", "VIA PO 2", "TORINO", "", "TO"}, today_);
    const long q4 = quote(rossi, {"ROSSI", "LUCA"}, last_year);
    // 1,000,000 + 50 gives the "1000.050,00" total, which is dated last year, so the month and
    // year choices drop it.
    item(q4, 11, 1000000, "F");
    item(q4, 12, 50, "N");
    // Patient 99 is never added, so "NESSUNO" must be absent from every choice.
    quote(99, {"NESSUNO", "X"}, today_);
    patient("VERDI", "PIA");
  }

  // Passes the oracle the tables' folder, the stream path, today's date, the choice number and,
  // for the month or year choices, the date in dd-mm-yyyy; it returns the script's output for the
  // test to compare.
  std::string oracle(int choice, Date when = {}) {
    std::string args = dir() + " " + print::stream_path().string() + " " +
                       Date::today().format("dd-mm-yyyy") + " " + std::to_string(choice);
    if (!when.empty()) args += " " + when.format("dd-mm-yyyy");
    return dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                       "/quotes/oracle/pre_ele.py " + args);
  }
  std::string printed() { return print::testing::read_file(print::stream_path()); }

  long crif_ = 0, rif_ = 0;
  Date today_;
};

// One menu choice: a test name, the menu digit typed, whether the date window is confirmed, and
// the substrings the printed file must or must not contain.
struct Choice {
  const char* what;
  int key;
  bool dated;  // the month or the year of today
  std::vector<std::string> present, absent;
};

class Choices : public QuoteList, public ::testing::WithParamInterface<Choice> {};

TEST_P(Choices, MatchTheOracle) {
  const Choice& c = GetParam();
  practice();
  script().key('O').key(c.key);
  // The date window starts on today's date, so Enter alone accepts it.
  if (c.dated) script().key(key::Enter);
  saw({"STAMPA IN ORDINE DI"});
  EXPECT_FALSE(PRE_ELE());
  // Subtracting '0' turns the typed digit into the choice number, for example '3' into 3.
  EXPECT_EQ(oracle(c.key - '0', c.dated ? Date::today() : Date{}), "ok 1\n");
  const std::string file = printed();
  for (const std::string& s : c.present) EXPECT_NE(file.find(s), std::string::npos) << s;
  for (const std::string& s : c.absent) EXPECT_EQ(file.find(s), std::string::npos) << s;
  // The choice's filter must be taken off CINT again once the list is done.
  EXPECT_EQ(table("CINT").filter_text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    PreEle, Choices,
    ::testing::Values(
        // The settled quote (300.00 finished) is left out, its totals too.
        Choice{"NotSettled",
               '1',
               false,
               {"1.310,50", "1000.050,00", "* inde *", "INCOMPLETI", "ROSSI MARIO-VIA PO 2 TORINO",
                "06 55 (s3B"},
               {"300,00", "\x1b(s3B", "NESSUNO"}},
        Choice{"All", '2', false, {"300,00", "FINITO", "INIZIATO"}, {"NESSUNO"}},
        Choice{"ThisMonth", '3', true, {"1.310,50", "* inde *"}, {"300,00", "1000.050,00"}},
        Choice{"ThisYear", '4', true, {"1.310,50"}, {"1000.050,00"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(QuoteList, AMonthWithoutQuotesKeepsThePlaceholders) {
  const long p = patient("ROSSI", "LUCA");
  // A quote from 2001 is never in the current month, so the month list has nothing to show and
  // must still print its placeholder characters.
  quote(p, {"ROSSI", "LUCA"}, Date::from_ymd(2001, 1, 1));
  script().key('O').key('3').key(key::Enter);
  EXPECT_FALSE(PRE_ELE());
  EXPECT_EQ(oracle(3, Date::today()), "ok 1\n");
  EXPECT_NE(printed().find("\xB0\xB0.\xB0\xB0.\xB0\xB0.."), std::string::npos);
}

// Sixty patients at 50 lines a page force page breaks; patient 40 has twelve quotes, and the
// oracle checks where the pages break.
TEST_F(QuoteList, PagesBreakBetweenPatientsNeverInsideOne) {
  page_length(50);
  for (int i = 0; i < 60; ++i) {
    const long p = patient("PAZIENTE" + std::to_string(100 + i), "N");
    // One patient's many quotes run past the page length.
    for (int k = 0; k < (i == 40 ? 12 : 1); ++k) {
      const long q =
          quote(p, {"PAZIENTE" + std::to_string(100 + i), "N"}, Date::from_ymd(2020, 1, 1 + k));
      // Every third patient's item is finished, and the prices grow by 10 with each patient.
      item(q, 11, 10.0 * (i + 1), i % 3 == 0 ? "F" : "N");
    }
  }
  script().key('O').key('2');
  EXPECT_FALSE(PRE_ELE());
  EXPECT_EQ(oracle(2), "ok 2\n");
}

TEST_F(QuoteList, EscOnTheChoiceHandsNothingOn) {
  practice();
  // Esc on the menu must make PRE_ELE return true without leaving any .prn file in the folder.
  script().key('O').key(key::Esc);
  EXPECT_TRUE(PRE_ELE());
  for (const auto& e : fs::directory_iterator(folder_.path()))
    EXPECT_NE(platform::core::lower(e.path().extension().string()), ".prn") << e.path();
  EXPECT_EQ(table("CINT").filter_text(), "");
}

TEST_F(QuoteList, EscDuringTheWalkInterruptsTheList) {
  practice();
  // Esc is queued behind '2' so that it arrives while the list is being walked, not on the menu.
  script().key('O').type_ahead({'2', key::Esc});
  saw({"INTERRUZIONE"});
  script().key(key::Enter);
  EXPECT_TRUE(PRE_ELE());
  const std::string file = printed();
  // Exactly one form feed, the first patient printed and the second not: the walk stops right
  // after the first patient.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\f'), 1);
  EXPECT_NE(file.find("BIANCHI ANNA"), std::string::npos);
  EXPECT_EQ(file.find("ROSSI LUCA"), std::string::npos);
  EXPECT_NE(file.find("\xC4\r\n* STAMPA INTERROTTA *"), std::string::npos);
}

TEST_F(QuoteList, AnEmptyQuoteTableIsOnlyReported) {
  // Only a patient and no quote: the list reports that there is nothing to print and never opens a
  // print stream.
  patient("ROSSI", "LUCA");
  saw({"OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE"});
  script().key(key::Enter);
  EXPECT_TRUE(PRE_ELE());
  EXPECT_FALSE(print::stream_open());
}

// The caller's selected area, CINT and CCLI orders and record positions must all come back
// unchanged, and all five quotes of the practice must be visible again.
TEST_F(QuoteList, TablesAreLeftAsTheyWereWithEveryQuoteVisible) {
  practice();
  ASSERT_TRUE(ws().select("CINT"));
  ASSERT_TRUE(table("CINT").set_order(1).ok());
  ASSERT_TRUE(table("CINT").go_to(2).ok());
  ASSERT_TRUE(table("CCLI").set_order(2).ok());
  ASSERT_TRUE(table("CCLI").go_to(3).ok());
  ASSERT_TRUE(ws().select("CDAT"));
  script().key('O').key('1');
  EXPECT_FALSE(PRE_ELE());
  EXPECT_EQ(ws().current_alias(), "CDAT");
  EXPECT_EQ(table("CINT").recno(), 2u);
  EXPECT_EQ(table("CINT").order(), 1);
  EXPECT_EQ(table("CCLI").recno(), 3u);
  EXPECT_EQ(table("CCLI").order(), 2);
  int visible = 0;
  ASSERT_TRUE(table("CINT").go_top().ok());
  for (; !table("CINT").eof(); (void)table("CINT").skip(1)) ++visible;
  EXPECT_EQ(visible, 5);
}

}  // namespace

// Fixes the menu box at row 4, column 8, 37 wide; after choice 3, the date window at row 10,
// column 10 shows today's date.
TEST_F(QuoteList, TheChoiceMenuAndTheDateWindow) {
  practice();
  script()
      .key('O')
      .expect(ScreenExpect{.text = R"(
┌─STAMPA IN ORDINE DI───────────────┐
│                                   │
│ 1► SOLO I PREVENTIVI NON SALDATI  │
│                                   │
│ 2► TUTTI I PREVENTIVI             │
│                                   │
│ 3► SOLO I PREVENTIVI DEL MESE     │
│                                   │
│ 4► SOLO I PREVENTIVI DELL'ANNO    │
│                                   │
└─↑↓────────────────────────────────┘)",
                           .top = 4,
                           .left = 8,
                           .width = 37})
      .key('3')
      .expect(ScreenExpect{.text = R"(
┌─────────────────────────────┐
│                             │
│ DATA:   )" + Date::today().format("dd-mm-yyyy") +
                                   R"(          │
│                             │
└─────────────────────────────┘)",
                           .top = 10,
                           .left = 10,
                           .width = 31})
      .key(key::Enter);
  EXPECT_FALSE(PRE_ELE());
}

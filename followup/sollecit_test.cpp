/*
 * Checks the reminder run from three sides. A parameter table drives unpaid around the day and
 * 5.00 limits. ReminderRun builds CINT, CDAT, CFAT and LETT records and drives SOLLECIT through
 * scripted keys, then reads back pages and CINT fields. A Python oracle rebuilds the expected list
 * or counts from the table files. Most runs fix today at 01-03-2024, and in most scripts the first
 * key answers the device menu, the next the days box, then one answer per confirmation.
 */
#include "followup/sollecit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "followup/richiami.h"
#include "followup/test_support.h"
#include "lib/db/test_peer.h"
#include "platform/console/keys.h"

namespace {

namespace key = platform::console::key;
using followup_test::num;
using followup_test::ymd;
using platform::core::Date;
using platform::core::Money;

// Turns a decimal text such as "105.01" into Money for the cases below.
Money euros(const char* text) {
  return *Money::parse(text);
}

// One row of the selection table: finished and invoiced set the debt, settled and last_work feed
// the other two tests, and chosen is the expected answer.
struct SelectionCase {
  const char* what;
  const char* finished;
  const char* invoiced;
  bool settled;
  Date last_work;
  int days;
  bool chosen;
};

class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, ChoosesOldUnpaidWork) {
  const SelectionCase& c = GetParam();
  followup::QuoteFigures f;
  f.finished = euros(c.finished);
  f.invoiced = euros(c.invoiced);
  f.settled = c.settled;
  f.last_work = c.last_work;
  // Only finished and invoiced are set among the amounts, so the debt is finished minus invoiced.
  EXPECT_EQ(followup::unpaid(f, c.days, ymd(2024, 3, 1)), c.chosen);
}

// Today is 01-03-2024; 31 days before is 30-01-2024.
INSTANTIATE_TEST_SUITE_P(
    Reminders, Selection,
    ::testing::Values(
        SelectionCase{"ThirtyOneDaysWithThirty", "500.00", "0", false, ymd(2024, 1, 30), 30, true},
        SelectionCase{"ThirtyOneDaysWithThirtyOne", "500.00", "0", false, ymd(2024, 1, 30), 31,
                      false},
        SelectionCase{"DebtOfExactlyFive", "105.00", "100.00", false, ymd(2024, 1, 1), 30, false},
        SelectionCase{"DebtOfFiveAndACent", "105.01", "100.00", false, ymd(2024, 1, 1), 30, true},
        SelectionCase{"FinalInvoice", "900.00", "0", true, ymd(2024, 1, 1), 30, false},
        SelectionCase{"NoWorkDatePasses", "500.00", "0", false, Date{}, 30, true},
        SelectionCase{"ZeroDaysWorkOfToday", "500.00", "0", false, ymd(2024, 3, 1), 0, false},
        SelectionCase{"ZeroDaysWorkOfYesterday", "500.00", "0", false, ymd(2024, 2, 29), 0, true},
        SelectionCase{"OverpaidQuote", "100.00", "300.00", false, ymd(2024, 1, 1), 0, false}),
    [](const auto& info) { return std::string(info.param.what); });

// Builds whole quotes on top of Printouts and reads back what a run wrote to CINT.
class ReminderRun : public followup_test::Printouts {
 public:
  // A quote billed to `cognome nome` for the patient `crif`, with one
  // finished item of `finished` executed on `done` and an advance invoice.
  long quote(long crif, const std::string& cognome, const std::string& nome,
             const std::string& finished, Date done, const std::string& invoiced = "0",
             const char* tipo = "A") {
    // RIF values are handed out 1, 2, 3 in creation order. With CINT empty beforehand they equal
    // record numbers, which sent and last_sent rely on when calling go_to.
    const long rif = ++rif_;
    add("CINT", {{"RIF", num(static_cast<double>(rif), 6)},
                 {"CRIF", num(static_cast<double>(crif), 6)},
                 {"TITOLO", "SIG."},
                 {"COGNOME", cognome},
                 {"NOME", nome},
                 {"INDIRIZZO", "VIA NAZIONALE 1"},
                 {"CAP", "00184"},
                 {"CITTA", "ROMA"},
                 {"SP", "RM"},
                 {"DPREVE", ymd(2023, 6, 1)}});
    // One finished item (STATO F) of quantity 1 carries the whole amount and the work date.
    add("CDAT", {{"RIF", num(static_cast<double>(rif), 6)},
                 {"IDX", num(1, 3)},
                 {"STATO", "F"},
                 {"DESEGUITO", done},
                 {"NUMERO", num(1, 2)},
                 {"PREZZO", num(Money::parse(finished)->to_double(), 11, 2)}});
    // No invoice record is written when nothing was invoiced. FRIF reuses the quote number, so
    // each quote here has at most one invoice.
    if (invoiced != "0")
      add("CFAT", {{"RIF", num(static_cast<double>(rif), 6)},
                   {"FRIF", num(static_cast<double>(rif), 6)},
                   {"TIPO", tipo},
                   {"DEMISS", ymd(2024, 1, 5)},
                   {"IMPORTO", num(Money::parse(invoiced)->to_double(), 12, 2)}});
    return rif;
  }
  // Moves CINT to the quote's record and leaves it there after reading the count.
  long sent(long rif) {
    (void)table("CINT").go_to(static_cast<std::uint32_t>(rif));
    return number("CINT", "CNTSOLLECI");
  }
  Date last_sent(long rif) {
    (void)table("CINT").go_to(static_cast<std::uint32_t>(rif));
    return field("CINT", "DPRSOLLECI").as_date();
  }
  // Shared with ReminderListOracle, which numbers its quotes with the same counter.
  long rif_ = 0;
};

// Five quotes, three chosen. The second owes exactly 5.00, and the fourth is settled by its S
// invoice. The fifth has no patient at CRIF 99 but is chosen on its 50.00 debt.
TEST_F(ReminderRun, ListsTheUnpaidQuotesWithTotals) {
  today(2024, 3, 1);
  const long rossi = patient("ROSSI", "MARIO");
  const long bianchi = patient("BIANCHI", "ANNA");
  quote(rossi, "ROSSI", "MARIO", "500.00", ymd(2024, 1, 30));                   // chosen
  quote(rossi, "ROSSI", "MARIO", "105.00", ymd(2024, 1, 1), "100.00");          // debt 5.00
  quote(bianchi, "VERDI", "GINO", "105.01", ymd(2024, 1, 1), "100.00");         // chosen
  quote(bianchi, "BIANCHI", "ANNA", "900.00", ymd(2024, 1, 1), "900.00", "S");  // settled
  quote(99, "ORFANO", "PIO", "50.00", ymd(2024, 1, 1));                         // no patient
  // Only the first letter counts for quote 3: the lower-case object still holds CONTO and the
  // later one does not, so 02-02-2024 is the statement date.
  add("LETT", {{"RIF", num(3, 6)}, {"DATA", ymd(2024, 2, 2)}, {"OGGETTO", "estratto conto"}});
  add("LETT", {{"RIF", num(3, 6)}, {"DATA", ymd(2024, 2, 9)}, {"OGGETTO", "saluti"}});
  // 'O' answers the device menu and Enter keeps 30 days.
  script().key('O').key(key::Enter);
  EXPECT_FALSE(SOLLECIT("E"));
  ASSERT_EQ(pages().size(), 1u);
  // Footer totals from the three chosen quotes: finished 500.00 + 105.01 + 50.00 = 655.01,
  // invoiced 100.00, and debt 500.00 + 5.01 + 50.00 = 555.01.
  const std::string all = printed();
  EXPECT_EQ(lines_with("\xB3 ROSSI MARIO"), 1) << all;  // no patient line for the same name
  EXPECT_EQ(lines_with("\xB3 VERDI GINO"), 1);
  // BIANCHI ANNA appears only as the patient row under VERDI GINO, since her own quote is settled.
  EXPECT_EQ(lines_with("\xB3 BIANCHI ANNA"), 1);  // the patient under another billing name
  EXPECT_EQ(lines_with("\xB3 ORFANO PIO"), 1);
  EXPECT_EQ(lines_with("FATTURATO A"), 1);
  // Expected VERDI row: debt 105.01 - 100.00 = 5.01, a blank suspended cell for zero, completion
  // 01-01-2024 and the statement date from LETT.
  const std::string verdi = std::string("\xB3 VERDI GINO") + std::string(21, ' ') +
                            "\xB3     105,01 \xB3" + std::string(12, ' ') +
                            "\xB3     105,01 \xB3     100,00 \xB3       5,01  \xB3 01-01-2024\xB3 "
                            "02-02-2024\xB3";
  EXPECT_EQ(lines_with(verdi), 1) << all;
  // The telephone row starts one column further in than the names.
  EXPECT_EQ(lines_with("\xB3  Tel:06 5550002"), 1);
  // Footer totals: finished, suspended, quote total, invoiced, debt.
  EXPECT_EQ(lines_with("Dati raccolti nel rispetto degli \xB3     655,01 \xB3            \xB3     "
                       "655,01 \xB3     100,00 \xB3     555,01  \xB3"),
            1)
      << all;
  // Every row starting with a bar (header, body and patient rows) must be exactly 124 wide; the
  // footer's totals rows start with text and are not checked.
  for (const auto& page : pages())
    for (const std::string& l : page)
      if (l.find('\xB3') == 0) {
        EXPECT_EQ(l.size(), 124u) << l;
      }
}

// The billing name (31 characters) and the patient name DELLA GHERARDESCA SANTINI MARIA VITTORIA
// (40) are both cut to 30, leaving one blank before the bar at column 34.
TEST_F(ReminderRun, NamesKeepThirtyCharactersInTheirCell) {
  today(2024, 3, 1);
  const long p = patient("DELLA GHERARDESCA SANTINI", "MARIA VITTORIA");
  quote(p, "BONCOMPAGNI LUDOVISI", "ALESSANDRO", "500.00", ymd(2024, 1, 30));
  script().key('O').key(key::Enter);
  EXPECT_FALSE(SOLLECIT("E"));
  EXPECT_EQ(lines_with("\xB3 BONCOMPAGNI LUDOVISI ALESSANDR \xB3"), 1) << printed();
  EXPECT_EQ(lines_with("\xB3 DELLA GHERARDESCA SANTINI MARI \xB3"), 1);
}

TEST_F(ReminderRun, RunningTotalsGoOnAcrossPages) {
  today(2024, 3, 1);
  // MAXLINE 11 makes the page break after two 2-line quotes.
  settings({{"MAXLINE", num(11, 2)}, {"NCS", num(1, 1)}});
  const long p = patient("ROSSI", "MARIO");
  for (int i = 0; i < 3; ++i) quote(p, "ROSSI", "MARIO", "100.00", ymd(2024, 1, 1));
  script().key('O').key(key::Enter);
  EXPECT_FALSE(SOLLECIT("E"));
  // Seven header lines and two quotes of two lines reach eleven.
  ASSERT_EQ(pages().size(), 2u);
  // Page 1's footer carries 200,00 and page 2's footer 300,00 in the finished and quote-total
  // cells, so the totals run on instead of restarting.
  EXPECT_EQ(lines_with("\xB3     200,00 \xB3            \xB3     200,00 \xB3"), 1);
  EXPECT_EQ(lines_with("\xB3     300,00 \xB3            \xB3     300,00 \xB3"), 1);
  // The heading's page slot shows 2 on the second page.
  EXPECT_EQ(lines_with("pagina  2"), 1);
}

TEST_F(ReminderRun, LettersCountEachCopyUpToNine) {
  today(2024, 3, 1);
  // NCS 2 asks for two copies; the reminder text is long enough to wrap over three lines.
  settings({{"NCS", num(2, 1)},
            {"D1", "ROMA"},
            {"TXTSOLLECI",
             "Sollecito di pagamento per le cure eseguite presso il nostro studio "
             "dentistico nel corso dell'anno"},
            {"PSSOLL", ""}});
  const long p = patient("ROSSI", "MARIO");
  const long rif = quote(p, "ROSSI", "MARIO", "500.00", ymd(2024, 1, 1), "200.00");
  ASSERT_TRUE(table("CINT").go_to(static_cast<std::uint32_t>(rif)).ok());
  ASSERT_TRUE(table("CINT").lock_record(static_cast<std::uint32_t>(rif)).ok());
  // Starts the count at 8 under a record lock, so two copies reach the cap of 9.
  ASSERT_TRUE(table("CINT").put("CNTSOLLECI", num(8, 1)).ok());
  ASSERT_TRUE(table("CINT").commit().ok());
  ASSERT_TRUE(table("CINT").unlock_all().ok());
  // 'O' for the device, Enter for 30 days, then Right and Enter to choose Si at the confirmation.
  script().key('O').key(key::Enter).key(key::Right).key(key::Enter);
  EXPECT_FALSE(SOLLECIT("L"));
  // 8 + 1 = 9, then the second copy holds it at 9 instead of 10.
  EXPECT_EQ(sent(rif), 9);
  EXPECT_EQ(last_sent(rif), ymd(2024, 3, 1));
  const auto pg = pages();
  // One page per copy.
  ASSERT_EQ(pg.size(), 2u);
  for (const auto& page : pg) {
    EXPECT_EQ(page[10], std::string(48, ' ') + "ROSSI MARIO");
    EXPECT_EQ(page[19], std::string(10, ' ') + "ESTRATTO CONTO");
    EXPECT_EQ(page[22].substr(0, 67),
              std::string(15, ' ') + "OGGETTO: Sollecito di pagamento per le cure eseguite");
    EXPECT_EQ(page[23].substr(0, 68),
              std::string(24, ' ') + "presso il nostro studio dentistico nel corso");
    EXPECT_EQ(page[24].substr(0, 33), std::string(24, ' ') + "dell'anno");
    // Debt 500.00 + 0 - 200.00 = 300.00; zero suspended work prints as a blank amount.
    const std::vector<std::string> amounts = {
        std::string(15, ' ') + "TOTALE PREVENTIVO" + std::string(18, ' ') + "    500,00 -",
        std::string(15, ' ') + "AMMONTARE ANTICIPI" + std::string(17, ' ') + "    200,00 =",
        std::string(15, ' ') + "AMMONTARE LAVORI FINITI" + std::string(12, ' ') + "    500,00 =",
        std::string(15, ' ') + "AMMONTARE LAVORI SOSPESI" + std::string(11, ' ') + "           =",
        std::string(49, ' ') + std::string(11, '\xC4'),
        std::string(15, ' ') + "TOTALE A DEBITO" + std::string(19, ' ') + "    300,00"};
    // The amounts block is found by its first line, then checked line by line from there.
    const auto at = std::find(page.begin(), page.end(), amounts[0]);
    ASSERT_NE(at, page.end());
    for (std::size_t i = 0; i < amounts.size(); ++i) EXPECT_EQ(*(at + i), amounts[i]);
  }
}

// Four equal quotes: Si to the first, No to the second, Esc at the third; the fourth is never
// offered.
TEST_F(ReminderRun, EscAtTheThirdConfirmationKeepsTheFirstTwo) {
  today(2024, 3, 1);
  const long p = patient("ROSSI", "MARIO");
  long rifs[4];
  for (long& r : rifs) r = quote(p, "ROSSI", "MARIO", "100.00", ymd(2024, 1, 1));
  script().key('O').key(key::Enter);
  script().key(key::Right).key(key::Enter);  // Si
  script().key(key::Enter);                  // No
  script().key(key::Esc);
  // Esc at a confirmation makes SOLLECIT return true.
  EXPECT_TRUE(SOLLECIT("L"));
  EXPECT_EQ(sent(rifs[0]), 1);
  // No leaves the count alone; the quote where Esc came and the unreached one stay at 0 too.
  EXPECT_EQ(sent(rifs[1]), 0);
  EXPECT_EQ(sent(rifs[2]), 0);
  EXPECT_EQ(sent(rifs[3]), 0);
  // Only the first quote's single copy was printed.
  EXPECT_EQ(pages().size(), 1u);
}

// Esc in the days box gives 0 days: work of 29-02 is older than today and is listed, while work of
// today is not.
TEST_F(ReminderRun, EscInTheDaysBoxChoosesEveryOldDebt) {
  today(2024, 3, 1);
  const long p = patient("ROSSI", "MARIO");
  quote(p, "ROSSI", "MARIO", "100.00", ymd(2024, 2, 29));
  quote(p, "ROSSI", "MARIO", "200.00", ymd(2024, 3, 1));
  script().key('O').key(key::Esc);
  EXPECT_FALSE(SOLLECIT("E"));
  // Two matches: the quote's row and the footer totals, both 100,00.
  EXPECT_EQ(lines_with("\xB3     100,00 \xB3            \xB3     100,00 \xB3"), 2);
  EXPECT_EQ(lines_with("200,00"), 0);
}

// A run that prints no quote hands on no job holding only the printer codes.
TEST_F(ReminderRun, NothingPrintedLeavesNoPrintFile) {
  today(2024, 3, 1);
  const long p = patient("ROSSI", "MARIO");
  // A debt of 0 fails the 5.00 test, and 29-02 plus 30 days is after today, so neither quote is
  // chosen.
  quote(p, "ROSSI", "MARIO", "100.00", ymd(2024, 1, 1), "100.00");  // paid
  quote(p, "ROSSI", "MARIO", "300.00", ymd(2024, 2, 29));           // too recent
  // Both modes must discard the job when no quote qualifies.
  for (const char* mode : {"E", "L"}) {
    SCOPED_TRACE(mode);
    script().key('O').key(key::Enter);
    EXPECT_FALSE(SOLLECIT(mode));
    EXPECT_FALSE(std::filesystem::exists(print::stream_path()));
  }
  // A letter asked for and refused prints nothing either.
  const long old = quote(p, "ROSSI", "MARIO", "300.00", ymd(2024, 1, 1));
  // The second Enter takes the default answer at the confirmation, which is not Si.
  script().key('O').key(key::Enter).key(key::Enter);
  EXPECT_FALSE(SOLLECIT("L"));
  EXPECT_FALSE(std::filesystem::exists(print::stream_path()));
  EXPECT_EQ(sent(old), 0);
  // The question was shown, so the refused quote did qualify.
  EXPECT_GT(spy().screens_with("STAMPA SOLLECITO"), 0);
}

// An empty CINT: Enter dismisses the message, and the result is false because nothing was
// interrupted.
TEST_F(ReminderRun, AnEmptyTableIsOnlyReported) {
  script().key(key::Enter);
  EXPECT_FALSE(SOLLECIT("L"));
  EXPECT_GT(spy().screens_with("OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE"), 0);
}

}  // namespace

namespace {

// Another workstation holds the second quote: its copy is printed all the
// same and not counted; the others are, as a second reader of the table sees.
TEST_F(ReminderRun, AQuoteHeldElsewhereIsPrintedUncounted) {
  today(2024, 3, 1);
  const long p = patient("ROSSI", "MARIO");
  for (int i = 0; i < 3; ++i) quote(p, "ROSSI", "MARIO", "100.00", ymd(2024, 1, 1));
  // A second process holds record 2 of CINT, so REC_LOCK is refused for the second quote only.
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cint.dbf") + " CINT 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 2"), "ok");
  script().key('O').key(key::Enter);
  script().key(key::Right).key(key::Enter);
  // Si for the second quote, then a pause before Enter answers the "Record in uso" alert raised by
  // the refused lock.
  script().key(key::Right).key(key::Enter).wait_ms(3000).key(key::Enter);
  script().key(key::Right).key(key::Enter);
  EXPECT_FALSE(SOLLECIT("L"));
  EXPECT_GT(spy().screens_with("Record in uso da altro utente"), 0);
  // Three pages: the held quote's letter is printed too.
  EXPECT_EQ(pages().size(), 3u);
  // The oracle reads the table file directly. Quotes 1 and 3 show count 1 and today's date, while
  // quote 2 keeps count 0 and no date.
  EXPECT_EQ(dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                        "/followup/oracle/reminder_counts.py " + path("cint.dbf")),
            "1 1 20240301\n2 0 -\n3 1 20240301\n");
}

}  // namespace

namespace {

// The list against the oracle, which rebuilds it from the tables.
struct OracleItem {
  const char* stato;
  const char* prezzo;
  Date done;
  int idx = 1;
  int numero = 1;
};
struct OracleInvoice {
  const char* tipo;
  const char* importo;
  const char* sconto = "0";
};
struct OracleLetter {
  Date data;
  const char* oggetto;
};
struct OracleQuote {
  long crif;  // 1 ROSSI MARIO, 2 BIANCHI ANNA, 3 a surname holding ESC; others missing
  const char* cognome;
  const char* nome;
  std::vector<OracleItem> items;
  std::vector<OracleInvoice> invoices = {};
  std::vector<OracleLetter> letters = {};
};
struct OracleCase {
  const char* what;
  int days;     // typed in the days box; -1 for Esc, 30 for Enter
  int maxline;  // 0: no settings record
  std::vector<OracleQuote> quotes;
  const char* want;
};

// Names a case by its what string in gtest output.
void PrintTo(const OracleCase& c, std::ostream* os) {
  *os << c.what;
}

// Today is 01-03-2024.
std::vector<OracleCase> oracle_cases() {
  // Three quotes aged against 01-03-2024: 31 days, 30 days and three months.
  const std::vector<OracleQuote> ages = {
      {1, "ROSSI", "MARIO", {{"F", "500.00", ymd(2024, 1, 30)}}},  // 31 days
      {1, "ROSSI", "MARIO", {{"F", "200.00", ymd(2024, 1, 31)}}},  // 30 days
      {2, "BIANCHI", "ANNA", {{"F", "300.00", ymd(2023, 12, 1)}}},
  };
  // Ten quotes alternating crif 1 and 2 and billing names ROSSI and VERDI. Items cost 10.00 when i
  // is a multiple of 3 and 123456.78 otherwise, and each quote has a 1000.00 advance.
  std::vector<OracleQuote> many;
  for (int i = 0; i < 10; ++i)
    many.push_back({1 + i % 2,
                    i % 2 ? "VERDI" : "ROSSI",
                    "MARIO",
                    {{"F", i % 3 ? "123456.78" : "10.00", ymd(2024, 1, 1)}},
                    {{"A", "1000.00"}}});
  return {
      {"ThirtyOneDaysWithThirty", 30, 0, ages, "ok 1"},
      {"ThirtyOneDaysWithThirtyOne", 31, 0, ages, "ok 1"},
      {"EscInTheDaysBox", -1, 0, ages, "ok 1"},
      {"DebtOfFiveAndOfFiveAndACent",
       30,
       0,
       {{1, "ROSSI", "MARIO", {{"F", "105.00", ymd(2024, 1, 1)}}, {{"A", "100.00"}}},
        {1, "ROSSI", "MARIO", {{"F", "105.01", ymd(2024, 1, 1)}}, {{"A", "100.00"}}},
        {2, "BIANCHI", "ANNA", {{"F", "110.00", ymd(2024, 1, 1)}}, {{"A", "105.00", "0.01"}}}},
       "ok 1"},
      {"SettlementsAndCreditNotes",
       30,
       0,
       {{1, "ROSSI", "MARIO", {{"F", "900.00", ymd(2024, 1, 1)}}, {{"A", "100.00"}, {"S", "1.00"}}},
        {1, "ROSSI", "MARIO", {{"F", "900.00", ymd(2024, 1, 1)}}, {{"Z", "900.00"}}},
        {2,
         "BIANCHI",
         "ANNA",
         {{"F", "900.00", ymd(2024, 1, 1)}},
         {{"A", "300.00"}, {"N", "100.00"}}},
        {2, "BIANCHI", "ANNA", {{"S", "50.00", ymd(2024, 1, 1)}}, {{"N", "20.00"}}}},
       "ok 1"},
      {"AnotherBillingNameAndAMissingPatient",
       30,
       0,
       {{2, "VERDI", "GINO", {{"F", "250.00", ymd(2024, 1, 1)}}},
        {1, "rossi", "mario", {{"F", "250.00", ymd(2024, 1, 1)}}},
        {99, "ORFANO", "PIO", {{"F", "50.00", ymd(2024, 1, 1)}}}},
       "ok 1"},
      {"ItemStatesAndStatements",
       30,
       0,
       {{1,
         "ROSSI",
         "MARIO",
         {{"F", "100.00", ymd(2024, 1, 10)},
          {"S", "40.00", ymd(2024, 1, 20)},
          {"N", "60.00", ymd(2024, 2, 28)},
          {"F", "15.50", ymd(2024, 1, 5), 300, 3}},
         {},
         {{ymd(2024, 2, 2), "Estratto Conto"},
          {ymd(2024, 2, 9), "saluti"},
          {ymd(2024, 1, 5), "CONTO"}}},
        {2,
         "BIANCHI",
         "ANNA",
         {{"F", "70.00", ymd(2023, 11, 3)}, {"F", "30.00", ymd(2023, 12, 4)}},
         {{"A", "10.00"}},
         {{ymd(2023, 12, 20), "conto finale"}}}},
       "ok 1"},
      {"ASurnameHoldingEsc",
       30,
       0,
       {{3, "DE\x1bLUCA", "PIA", {{"F", "80.00", ymd(2024, 1, 1)}}}},
       "ok 1"},
      {"RunningTotalsAcrossPages", 30, 11, many, "ok 3"},
  };
}

class ReminderListOracle : public ReminderRun, public ::testing::WithParamInterface<OracleCase> {};

TEST_P(ReminderListOracle, PrintFileMatchesTheTables) {
  const OracleCase& c = GetParam();
  today(2024, 3, 1);
  // A settings record is written only when maxline is given; otherwise the run goes on without
  // one.
  if (c.maxline > 0) settings({{"MAXLINE", num(c.maxline, 2)}, {"HDRSTP", "STUDIO \x07BIANCHI"}});
  // Patients are added in this order to match the crif values 1, 2 and 3 used by the cases.
  patient("ROSSI", "MARIO");
  patient("BIANCHI", "ANNA");
  patient("DE\x1bLUCA", "PIA");
  long frif = 0;
  for (const OracleQuote& q : c.quotes) {
    // Shares rif_ with the fixture, so RIF values again start at 1.
    const long rif = ++rif_;
    add("CINT", {{"RIF", num(static_cast<double>(rif), 6)},
                 {"CRIF", num(static_cast<double>(q.crif), 6)},
                 {"COGNOME", q.cognome},
                 {"NOME", q.nome}});
    // Items get IDX 1, 2, ... in order unless the case sets an idx above 1, such as 300, which
    // leaves the counter unchanged.
    int idx = 0;
    for (const OracleItem& i : q.items)
      add("CDAT", {{"RIF", num(static_cast<double>(rif), 6)},
                   {"IDX", num(i.idx > 1 ? i.idx : ++idx, 3)},
                   {"STATO", i.stato},
                   {"DESEGUITO", i.done},
                   {"NUMERO", num(i.numero, 2)},
                   {"PREZZO", num(euros(i.prezzo).to_double(), 11, 2)}});
    // Each invoice gets its own FRIF counted from 1 across the whole case, unlike
    // ReminderRun::quote.
    for (const OracleInvoice& i : q.invoices)
      add("CFAT", {{"RIF", num(static_cast<double>(rif), 6)},
                   {"FRIF", num(static_cast<double>(++frif), 6)},
                   {"TIPO", i.tipo},
                   {"DEMISS", ymd(2024, 1, 5)},
                   {"IMPORTO", num(euros(i.importo).to_double(), 12, 2)},
                   {"SCONTO", num(euros(i.sconto).to_double(), 11, 2)}});
    for (const OracleLetter& l : q.letters)
      add("LETT",
          {{"RIF", num(static_cast<double>(rif), 6)}, {"DATA", l.data}, {"OGGETTO", l.oggetto}});
  }
  script().key('O');
  if (c.days < 0) {
    script().key(key::Esc);
  } else if (c.days != 30) {
    // Days are typed as three digits: 31 gives "1031", then "031".
    const std::string typed = std::to_string(1000 + c.days).substr(1);
    for (char d : typed) script().key(d);
    script().key(key::Enter);
  } else {
    script().key(key::Enter);
  }
  EXPECT_FALSE(SOLLECIT("E"));
  // The oracle gets the table directory, the print file, today and the days. Esc (-1) is passed as
  // 0, the value MENUSEL returns.
  EXPECT_EQ(dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                        "/followup/oracle/reminder_list.py " + dir() + " " +
                        print::stream_path().string() + " 20240301 " +
                        std::to_string(std::max(c.days, 0))),
            std::string(c.want) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReminderListOracle, ::testing::ValuesIn(oracle_cases()),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace

namespace {

// A print job that cannot start (Esc in the device menu): "INTERRUZIONE",
// no question asked, nothing written, the table back on its order and record.
TEST_F(ReminderRun, AJobThatCannotStartIsInterrupted) {
  today(2024, 3, 1);
  const long p = patient("ROSSI", "MARIO", ymd(2023, 12, 1), 3);
  patient("BIANCHI", "ANNA", ymd(2023, 9, 1), 6);
  for (int i = 0; i < 3; ++i) quote(p, "ROSSI", "MARIO", "100.00", ymd(2024, 1, 1));
  struct Case {
    const char* what;
    const char* alias;
    bool (*run)(const std::string&);
    const char* mode;
    const char* question;
  } cases[] = {{"reminder list", "CINT", SOLLECIT, "E", "CONDIZIONE DI MOROSITA'"},
               {"reminder letters", "CINT", SOLLECIT, "L", "CONDIZIONE DI MOROSITA'"},
               {"recall list", "CCLI", RICHIAMI, "E", "RICHIAMO PER LA DATA"},
               {"recall letters", "CCLI", RICHIAMI, "L", "RICHIAMO PER LA DATA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Order 2 and record 2 are set before each run, so the checks at the end show they were put
    // back.
    ASSERT_TRUE(table(c.alias).set_order(2).ok());
    ASSERT_TRUE(table(c.alias).go_to(2).ok());
    spy().shown.clear();
    // Esc in the device menu, then two Enters to dismiss the messages that follow.
    script().key(key::Esc).key(key::Enter).key(key::Enter);
    EXPECT_TRUE(c.run(c.mode));
    EXPECT_GT(spy().screens_with("STAMPANTE NON DISPONIBILE"), 0);
    EXPECT_GT(spy().screens_with("INTERRUZIONE"), 0);
    // The days or date question never appears, because the job fails before it.
    EXPECT_EQ(spy().screens_with(c.question), 0);
    EXPECT_FALSE(std::filesystem::exists(print::stream_path()));
    EXPECT_EQ(table(c.alias).order(), 2);
    EXPECT_EQ(table(c.alias).recno(), 2u);
  }
  // None of the runs counted a reminder on any quote.
  for (long rif = 1; rif <= 3; ++rif) EXPECT_EQ(sent(rif), 0);
}

}  // namespace

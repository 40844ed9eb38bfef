/*
 * Tests for the chart editor (PREV) and its cell editor (EDITDATI), driven through a scripted
 * console: script() queues keys and screen expectations that the spy checks while the code under
 * test runs. The Chart fixture builds a small practice in memo tables, and the session() helper
 * lets EDITDATI run without PREV. Results are read back from the dBASE files by an external Python
 * dbfread reader, not by the code under test. Peer processes hold or write records as another
 * workstation would. Parameterised suites cover pricing, the price-difference message, cursor
 * moves, typed-ahead keys and duplicate slots.
 */
#include "quotes/prev.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "lib/db/db.h"
#include "lib/db/test_peer.h"
#include "lib/get/read.h"
#include "lib/tb/memo_tables.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "quotes/pre_tab.h"
#include "quotes/quote_rows.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

// A numeric Value of width w with d decimals; the default 6,0 matches the RIF and CRIF keys that
// EDITDATI builds with a width of 6.
Value n(double v, int w = 6, int d = 0) {
  return Number{v, w, d};
}

// Patient 1 (convention `arif`), quote 5 of operator AB, the operators AB
// and CD, tariffs A01 (80.00), Z00 (0.00) and R01 (a recall treatment).
class Chart : public dmtest::PracticeTables {
 protected:
  // The CINT record number of quote 5, set by patient(). Tests use it to stand on the quote again
  // and to check the quote's lock.
  std::uint32_t quote_record = 0;

  // Operators AB and CD and three tariffs. Only R01 carries the recall flag, so only finishing R01
  // can offer to move the recall date.
  void SetUp() override {
    PracticeTables::SetUp();
    install_memo_tables();
    add("COPE", {{"COD", Value("AB")}, {"DESCR", Value("DOTT. ALFA")}});
    add("COPE", {{"COD", Value("CD")}, {"DESCR", Value("DOTT. DELTA")}});
    tariff("A01", "OTTURAZIONE", 80);
    tariff("Z00", "CONTROLLO", 0);
    tariff("R01", "IGIENE", 50, true);
  }
  // Puts back the edit right, which one test removes, and clears the session and the quote screen
  // hooks, so no test inherits another's chart state or callback.
  void TearDown() override {
    EDITABLE(true);
    quotes::chart_session() = {};
    quote_screens() = {};
  }
  void tariff(const char* code, const char* descr, double price, bool recall = false) {
    add("CTAR", {{"COD", Value(code)},
                 {"DESCR", Value(descr)},
                 {"PREZZO", n(price, 12, 2)},
                 {"UPD_RICHIA", Value(recall)}});
  }
  // Rewrites PREZZO on every CTAR row with this code, each under its own record lock with a commit
  // and an unlock. The editor then sees the new price as a tariff that moved away from an item's
  // stored list price.
  void set_tariff_price(const char* code, double price) {
    platform::dbf::WorkArea& a = table("CTAR");
    for (std::uint32_t r = 1; r <= a.reccount().value(); ++r) {
      ASSERT_TRUE(a.go_to(r).ok());
      if (text("CTAR", "COD") != code) continue;
      ASSERT_TRUE(a.lock_record(r).ok());
      ASSERT_TRUE(a.put("PREZZO", n(price, 12, 2)).ok());
      ASSERT_TRUE(a.commit().ok());
      ASSERT_TRUE(a.unlock_all().ok());
    }
  }
  // Patient 1 with convention arif, and quote 5 of operator AB. Ends with CINT selected and
  // standing on the quote, which is how PREV expects to find the current quote.
  void patient(long arif = 0, const char* recall = "") {
    add("CCLI", {{"CRIF", n(1)},
                 {"COGNOME", Value("ROSSI")},
                 {"NOME", Value("MARIO")},
                 {"ARIF", n(arif)},
                 {"DRICHIAMO", Value(Date::from_text(recall))}});
    quote_record = add("CINT", {{"CRIF", n(1)},
                                {"RIF", n(5)},
                                {"COD_OPE", Value("AB")},
                                {"DPREVE", Value(Date::from_ymd(2024, 2, 1))}});
    ws().select(std::string_view("CINT"));
    ASSERT_TRUE(table("CINT").go_to(quote_record).ok());
  }
  // A CDAT row of quote 5 on slot idx with operator AB and quantity 1, and no alternative code.
  // Returns its record number so tests can lock or change it.
  std::uint32_t item(long idx, const char* code, const char* state = "N", double price = 80,
                     double list = 80, const char* note = "") {
    return add("CDAT", {{"RIF", n(5)},
                        {"IDX", n(idx, 3)},
                        {"COD_TAR", Value(code)},
                        {"STATO", Value(state)},
                        {"PREZZO", n(price, 11, 2)},
                        {"TARIFFARIO", n(list, 11, 2)},
                        {"NUMERO", n(1, 2)},
                        {"COD_OPE", Value("AB")},
                        {"ANNOTAZIO", Value(note)}});
  }
  // The session the editor keeps, for the cell editor on its own.
  void session(long arif = 0) {
    // Fills the session as the chart editor would while holding the quote: quote 5, patient 1,
    // operator AB, no convention unless arif is given.
    quotes::ChartSession& s = quotes::chart_session();
    s = {};
    s.rif = 5;
    s.crif = 1;
    s.arif = arif;
    s.quote_ope = "AB";
    s.holds_quote = true;
  }
  // CDAT read back by an independent reader: the live rows of quote 5 as
  // "IDX|COD_TAR|STATO|PREZZO|TARIFFARIO|DESEGUITO|COD_OPE|NUMERO|ALT_COD|ALT_DESCR|ANNOTAZIO".
  std::string cdat_rows() {
    (void)ws().find("CDAT")->commit();
    // The commit makes pending writes visible to the external reader. Blanks are stripped and None
    // prints as empty, so item(3, "A01") reads "3|A01|N|80.0|80.0||AB|1|||" (no date and no
    // alternative fields).
    return dmtest::run(std::string(PLANZOTI_PYTHON3) +
                       " -c \"import dbfread\n"
                       "for r in dbfread.DBF('" +
                       path("cdat.dbf") +
                       "', encoding='cp437'):\n"
                       "  if r['RIF'] == 5: print('|'.join(str(r[k] if r[k] is not None else '')"
                       ".rstrip() for k in ['IDX','COD_TAR','STATO','PREZZO','TARIFFARIO',"
                       "'DESEGUITO','COD_OPE','NUMERO','ALT_COD','ALT_DESCR','ANNOTAZIO']))\"");
  }
  // One line per CCLI row in ISO form, e.g. "2024-01-01\n" for the single patient of these tests.
  std::string recall_date() {
    return dmtest::run(std::string(PLANZOTI_PYTHON3) +
                       " -c \"import dbfread\n"
                       "for r in dbfread.DBF('" +
                       path("ccli.dbf") + "'): print(r['DRICHIAMO'])\"");
  }
  int screens_with(const std::string& text) { return spy().screens_with(text); }
};

// --- The cell editor and its pricing.

struct PricingCase {
  const char* name;
  long arif;             // 0: no convention
  double ctac_price;     // a convention row for A01 when arif != 0
  bool existing;         // an item already on the slot, priced 70.00 at list 80.00
  double tariff_price;   // A01's price at the time of the edit
  const char* expected;  // the CDAT row
  const char* message;   // the difference message shown, "" none
};

// Pricing cases run EDITDATI on column 1, row 3, which is slot 16 x 0 + 3 = 3.
class Pricing : public Chart, public ::testing::WithParamInterface<PricingCase> {};

// Trace of "convention": the tariff is 80 and the new item's list is 0, so it is priced with price
// = list = 80. The convention's 60 is not zero, so the price becomes 60 and X1 is taken. The
// message gives (8000 - 6000) x 100 / 8000 = 25.00 % discount.
TEST_P(Pricing, CodeFieldPricesTheItem) {
  const PricingCase& c = GetParam();
  patient(c.arif);
  if (c.arif != 0) {
    add("CONV", {{"ARIF", n(c.arif)}, {"DESCR", Value("ALFA")}});
    add("CTAC", {{"COD_CTAR", Value("A01")},
                 {"ALT_COD", Value("X1")},
                 {"ALT_DESCR", Value("OTTURAZIONE CONV")},
                 {"PREZZO", n(c.ctac_price, 11, 2)},
                 {"ARIF", n(c.arif)}});
  }
  // With an item already on the slot its code is in the field, so Enter alone runs the code check.
  // "hand price kept" has list 80 equal to the tariff 80, so the hand-set 70 stays and gives 1000
  // x 100 / 8000 = 12.50 %.
  if (c.existing) item(3, "A01", "N", 70, 80);
  set_tariff_price("A01", c.tariff_price);
  session(c.arif);
  if (!c.existing) script().type("A01");
  script().key(key::Enter);
  // The window of an upper-jaw cell rises to fit a screen of 25 rows.
  const int top = c.arif != 0 ? 12 : 14;
  std::string message = c.message;
  // Padded to the 48 columns the message is fitted to, so blanks left over from a longer message
  // would fail the match.
  message.resize(48, ' ');
  script().expect(ScreenExpect{.text = message, .top = top + 2, .left = 27, .width = 48});
  script().key(key::F10);
  // False means the item was written. F10 on the price field ends the form.
  EXPECT_FALSE(EDITDATI(1, 3)) << c.name;
  EXPECT_EQ(cdat_rows(), c.expected) << c.name;
}

// "tariff raised, convention": the list 80 differs from the tariff 90, so price = list = 90 and
// then the convention's 60 wins. The discount is 3000 x 100 / 9000 = 33.33 %. "tariff priced 0" is
// never priced, so its alternative fields stay empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pricing,
    ::testing::Values(
        PricingCase{"tariff", 0, 0, false, 80, "3|A01|N|80.0|80.0||AB|1|A01|OTTURAZIONE|\n", ""},
        PricingCase{"convention", 7, 60, false, 80,
                    "3|A01|N|60.0|80.0||AB|1|X1|OTTURAZIONE CONV|\n",
                    "tariffario:       80,00 sconto: 25,00 %"},
        PricingCase{"convention priced 0", 7, 0, false, 80,
                    "3|A01|N|80.0|80.0||AB|1|X1|OTTURAZIONE CONV|\n", ""},
        PricingCase{"hand price kept", 0, 0, true, 80, "3|A01|N|70.0|80.0||AB|1|||\n",
                    "tariffario:       80,00 sconto: 12,50 %"},
        PricingCase{"tariff raised", 0, 0, true, 90, "3|A01|N|90.0|90.0||AB|1|A01|OTTURAZIONE|\n",
                    ""},
        PricingCase{"tariff raised, convention", 7, 60, true, 90,
                    "3|A01|N|60.0|90.0||AB|1|X1|OTTURAZIONE CONV|\n",
                    "tariffario:       90,00 sconto: 33,33 %"},
        PricingCase{"tariff priced 0", 0, 0, false, 0, "3|A01|N|0.0|0.0||AB|1|||\n", ""}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so blanks and commas become '_'.
      std::string s = info.param.name;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST_F(Chart, UnknownCodeOpensThePickerAndNoChoiceKeepsTheCursor) {
  patient();
  session();
  // "Q99" is no tariff: the picker opens on the first one; Esc there keeps
  // the field, a second pass picks A01 with F10.
  script().type("Q99").key(key::Enter);
  // Esc in the picker makes the code check fail, so the cursor stays on the code field and Enter
  // runs the check again.
  script().expect(dbtest::anywhere("SELEZIONE TARIFFARIO")).key(key::Esc);
  // The second pass opens the picker again. F10 there takes the tariff it stands on, A01, and the
  // next F10 ends the form.
  script().key(key::Enter).expect(dbtest::anywhere("SELEZIONE TARIFFARIO")).key(key::F10);
  script().key(key::F10);
  // Column 2, row 1 is slot 16 x 1 + 1 = 17, the first field of the expected row.
  EXPECT_FALSE(EDITDATI(2, 1));
  EXPECT_EQ(cdat_rows(), "17|A01|N|80.0|80.0||AB|1|A01|OTTURAZIONE|\n");
}

TEST_F(Chart, StateTakesOnlyNewSuspendedOrFinished) {
  patient();
  session();
  // Code, price, operator, annotation, date (today), then the state: "X"
  // stays in its field, "S" ends the form.
  script().type("A01").keys({key::Enter, key::Enter, key::Enter, key::Enter, key::Enter});
  // "X" is refused. The form of an upper-jaw row 1 starts at screen row 14, so the state field is
  // at 14 + 6 = 20, column 33.
  script()
      .type("X")
      .key(key::Enter)
      .expect(ScreenExpect{.text = "X", .top = 20, .left = 33, .width = 1});
  // With no convention fields the state is the last field, so Enter on an accepted "S" ends the
  // form. The date is stored because the state is not "N".
  script().key(key::Backspace).type("S").key(key::Enter);
  EXPECT_FALSE(EDITDATI(1, 1));
  EXPECT_EQ(cdat_rows(), "1|A01|S|80.0|80.0|2024-01-15|AB|1|A01|OTTURAZIONE|\n");
}

TEST_F(Chart, EscStoresNothingAndReleasesTheItem) {
  patient();
  const std::uint32_t r = item(3, "A01", "N", 70, 80);
  session();
  // Z00 is typed but Esc leaves the form. Enter dismisses the "Modifiche non registrate" alert.
  script().type("Z00").key(key::Esc).key(key::Enter);
  EXPECT_TRUE(EDITDATI(1, 3));
  EXPECT_GT(screens_with("Modifiche non registrate"), 0);
  EXPECT_EQ(cdat_rows(), "3|A01|N|70.0|80.0||AB|1|||\n");
  // A separate process can lock the item afterwards, which shows that EDITDATI released its own
  // lock on the Esc path.
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cdat.dbf") + " CDAT 0"), "ok");
  EXPECT_EQ(peer.ask("rlock " + std::to_string(r)), "ok");
}

TEST_F(Chart, AnItemHeldElsewhereDoesNotOpen) {
  patient();
  const std::uint32_t r = item(3, "A01");
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cdat.dbf") + " CDAT 0"), "ok");
  ASSERT_EQ(peer.ask("rlock " + std::to_string(r)), "ok");
  session();
  // The wait lets the lock attempt end before Enter dismisses the alert. The form is never drawn,
  // so "OPERAZIONE:" must never show.
  script().wait_ms(2000).key(key::Enter);
  EXPECT_TRUE(EDITDATI(1, 3));
  EXPECT_GT(screens_with("Record in uso da altro utente. INTERRUZIONE"), 0);
  EXPECT_EQ(screens_with("OPERAZIONE:"), 0);
}

// Column 17, row 1 is slot 257, a general item, the only kind whose form has the quantity field
// before the price.
TEST_F(Chart, GeneralItemQuantityZeroBecomesOne) {
  patient();
  session();
  // Slot 257: code, then a quantity of 0, then F10 from the price, which
  // shows in one format and leaves the " x " before it.
  script().type("A01").key(key::Enter).type("0").key(key::Enter);
  // The form starts at screen row 14, so its row 2 (ADDEBITO) is screen row 16.
  script()
      .expect(ScreenExpect{.text = "ADDEBITO:  1 x      80,00", .top = 16, .left = 1, .width = 25})
      .key(key::F10);
  EXPECT_FALSE(EDITDATI(17, 1));
  EXPECT_EQ(cdat_rows(), "257|A01|N|80.0|80.0||AB|1|A01|OTTURAZIONE|\n");
}

// A finished item with an execution date, set directly on the file before the edit.
TEST_F(Chart, StateToDoStoresNoDate) {
  patient();
  const std::uint32_t r = item(3, "A01", "F");
  platform::dbf::WorkArea& a = table("CDAT");
  ASSERT_TRUE(a.go_to(r).ok());
  ASSERT_TRUE(a.lock_record(r).ok());
  ASSERT_TRUE(a.put("DESEGUITO", Value(Date::from_ymd(2024, 1, 10))).ok());
  ASSERT_TRUE(a.commit().ok());
  ASSERT_TRUE(a.unlock_all().ok());
  session();
  // Through every field to the state, which goes back to "N".
  script().keys({key::Enter, key::Enter, key::Enter, key::Enter, key::Enter});
  script().type("N").key(key::Enter);
  EXPECT_FALSE(EDITDATI(1, 3));
  EXPECT_EQ(cdat_rows(), "3|A01|N|80.0|80.0||AB|1|||\n");
}

TEST_F(Chart, OtherOperatorShowsRedAndUnknownOneOpensItsPicker) {
  patient();
  session();
  // CD is a known operator but not the quote's own (AB), so its description is drawn in red at
  // screen row 14 + 3 = 17, column 26.
  script().type("A01").key(key::Enter).key(key::Enter).type("CD").key(key::Enter);
  script().expect(ScreenExpect{.text = "DOTT. DELTA",
                               .colors = "rrrrrrrrrrr",
                               .legend = {{'r', "R+/N"}},
                               .top = 17,
                               .left = 26,
                               .width = 11});
  // Back to the operator field. "QQ" is no operator, so the operator picker opens, and F10 takes
  // AB, the first one.
  script()
      .key(key::Up)
      .type("QQ")
      .key(key::Enter)
      .expect(dbtest::anywhere("DOTT. ALFA"))
      .key(key::F10);
  script().key(key::F10);
  EXPECT_FALSE(EDITDATI(1, 1));
  EXPECT_EQ(cdat_rows(), "1|A01|N|80.0|80.0||AB|1|A01|OTTURAZIONE|\n");
}

struct DifferenceCase {
  double price;
  bool monitor;
  const char* message;  // at window row 2, column 27; "" blank
  bool beeps;
};

class Difference : public Chart, public ::testing::WithParamInterface<DifferenceCase> {};

// The item is priced 30 at list 50, and the tariff is also 50, so Enter on the code keeps the
// stored price. Only the typed price then decides the message.
TEST_P(Difference, MessageOfThePriceAgainstTheList) {
  const DifferenceCase& c = GetParam();
  add("CSETUP", {{"MONITOR", Value(c.monitor)}});
  patient();
  item(3, "A01", "N", 30, 50);
  set_tariff_price("A01", 50);
  session();
  // Typing the new price and Enter runs the price check, which redraws the form and its difference
  // message.
  script().key(key::Enter).type(std::to_string(static_cast<int>(c.price))).key(key::Enter);
  // The price's cents end the field, a blank, then the message.
  std::string message = std::string(c.price == 0 ? "  " : "00") + " " + c.message;
  message.resize(50, ' ');
  script().expect(ScreenExpect{.text = message, .top = 16, .left = 24, .width = 50});
  // Esc ends the form unwritten, and Enter dismisses the alert, so EDITDATI answers true.
  script().key(key::Esc).key(key::Enter);
  spy().inner.clear_tones();
  EXPECT_TRUE(EDITDATI(1, 3));
  const bool beeped = std::find(spy().inner.tones().begin(), spy().inner.tones().end(),
                                platform::console::kErrorTone) != spy().inner.tones().end();
  EXPECT_EQ(beeped, c.beeps) << c.price;
}

// 45 against 50 gives 500 x 100 / 5000 = 10.00 % discount, and 60 gives a 20.00 % markup. With
// MONITOR off the markup is blanked and only beeps. A price equal to the list shows nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Difference,
    ::testing::Values(DifferenceCase{0, true, "tariffario:       50,00 GRATUITA ", false},
                      DifferenceCase{45, true, "tariffario:       50,00 sconto: 10,00 %", false},
                      DifferenceCase{60, true, "tariffario:       50,00 maggiorazione: 20,00 %",
                                     false},
                      DifferenceCase{60, false, "", true}, DifferenceCase{50, true, "", false}));

TEST_F(Chart, FinishingARecallTreatmentOffersToMoveTheRecallDate) {
  clock().set({2024, 3, 15, 9, 0, 0, 0});
  patient(0, "01-01-2024");
  session();
  // Row 1 answered "No", row 2 "Si"; the date left empty is today.
  for (int row : {1, 2}) {
    script().type("R01").keys({key::Enter, key::Enter, key::Enter, key::Enter, key::Enter});
    script()
        .type("F")
        .key(key::Enter)
        .expect(dbtest::anywhere("Confermi aggiornamento data richiamo"));
    // Right moves to the second button, "No". Enter alone answers "Si", which moves the recall
    // date.
    if (row == 1) script().key(key::Right);
    script().key(key::Enter);
    EXPECT_FALSE(EDITDATI(1, row));
    EXPECT_EQ(recall_date(), row == 1 ? "2024-01-01\n" : "2024-03-15\n");
  }
  // Already finished: no question (the priced item now shows its
  // alternative code and description too).
  spy().shown.clear();
  script().keys({key::Enter, key::Enter, key::Enter, key::Enter, key::Enter, key::Enter, key::Enter,
                 key::Enter});
  EXPECT_FALSE(EDITDATI(1, 2));
  EXPECT_EQ(screens_with("Confermi aggiornamento"), 0);
}

TEST_F(Chart, RecallRefusedByThePatientLockSaysSo) {
  clock().set({2024, 3, 15, 9, 0, 0, 0});
  patient(0, "01-01-2024");
  // The peer holds the patient record, so the "Si" answer cannot lock it.
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("ccli.dbf") + " CCLI 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 1"), "ok");
  session();
  script().type("R01").keys({key::Enter, key::Enter, key::Enter, key::Enter, key::Enter});
  // F and Enter end the form, Enter answers "Si", and after the wait Enter dismisses the lock
  // alert. The recall date stays unchanged.
  script().type("F").key(key::Enter).key(key::Enter).wait_ms(2000).key(key::Enter);
  EXPECT_FALSE(EDITDATI(1, 1));
  EXPECT_GT(screens_with("Record in uso da Altro Utente"), 0);
  EXPECT_EQ(recall_date(), "2024-01-01\n");
}

// --- The chart editor.

class Editor : public Chart {
 protected:
  // Every editor test starts on quote 5 of patient 1, with CINT current.
  void SetUp() override {
    Chart::SetUp();
    patient();
  }
  // Leaves the editor from the column bar or the cells.
  bool run() {
    // After PREV returns, the spy must report nothing left of the script.
    const bool r = PREV();
    EXPECT_TRUE(spy().finish(console_.screen()).empty());
    return r;
  }
  // The chosen cell of an empty chart, highlighted in the plain colours.
  static ScreenExpect chosen(int column, int row, const char* code = "░░░",
                             const char* colour = "N/W") {
    // A cell of the current choice in the highlighted colours; the default is the light shades of
    // an empty cell.
    return ScreenExpect{.text = code,
                        .colors = "hhh",
                        .legend = {{'h', colour}},
                        .top = quotes::cell_row(row),
                        .left = quotes::cell_col(column),
                        .width = 3};
  }
};

struct MoveCase {
  const char* name;
  std::vector<int> keys;
  int column, row;
  bool typed_ahead = false;
};

class Moves : public Editor, public ::testing::WithParamInterface<MoveCase> {};

// The typed-ahead case queues three Downs at once and must end on the same cell as the paced
// "downs_in_the_cells".
TEST_P(Moves, EndOnTheExpectedCell) {
  const MoveCase& c = GetParam();
  if (c.typed_ahead) {
    script().type_ahead(std::initializer_list<int>{key::Down, key::Down, key::Down});
  } else {
    for (int k : c.keys) script().key(k);
  }
  script().expect(chosen(c.column, c.row)).key(key::Esc);
  EXPECT_TRUE(run()) << c.name;
}

// From the column bar Down opens row 9 of the lower jaw, Up row 8 and Enter row 1. Rows wrap
// between 1 and 16, and Left and Right wrap between column 1 and column 17. PgDn goes back to the
// bar, and moves on the bar keep the row.
INSTANTIATE_TEST_SUITE_P(
    Cases, Moves,
    ::testing::Values(
        MoveCase{"first_down_opens_row_9", {key::Down}, 1, 9},
        MoveCase{"first_up_opens_row_8", {key::Up}, 1, 8},
        MoveCase{"column_3_first_down", {key::Right, key::Right, key::Down}, 3, 9},
        MoveCase{"enter_opens_row_1", {key::Enter}, 1, 1},
        MoveCase{"up_on_row_1_wraps_to_16", {key::Enter, key::Up}, 1, 16},
        MoveCase{"down_on_row_16_wraps_to_1", {key::Enter, key::Up, key::Down}, 1, 1},
        MoveCase{"left_from_the_first_column_is_extrad", {key::Left, key::Enter}, 17, 1},
        MoveCase{"right_on_extrad_is_the_first_column", {key::Left, key::Down, key::Right}, 1, 9},
        MoveCase{"left_in_the_cells_keeps_the_row", {key::Up, key::Left}, 17, 8},
        MoveCase{"pgdn_back_to_the_bar_then_down", {key::Down, key::PgDn, key::Down}, 1, 10},
        MoveCase{"bar_moves_keep_the_row", {key::Up, key::PgDn, key::Right, key::Enter}, 2, 8},
        MoveCase{"downs_in_the_cells", {key::Down, key::Down, key::Down}, 1, 11},
        MoveCase{"downs_typed_ahead_as_typed_slowly", {}, 1, 11, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Two items entered from row 9 of the first column, the second in the next
// column: typed at once they mean what they mean typed one by one.
class Burst : public Editor, public ::testing::WithParamInterface<bool> {};

// Two items: one from row 9 of column 1 (slot 9), then Right to row 9 of column 2, slot 16 + 9 =
// 25. Each is typed code, Enter through price and operator, annotation, and F10.
TEST_P(Burst, KeysTypedAheadMeanWhatTheyMeanTypedSlowly) {
  tariff("OTT", "OTTURAZIONE SEMPLICE", 60);
  tariff("VIS", "VISITA", 40);
  const std::initializer_list<int> keys = {key::Enter, 'O',        'T', 'T', key::Enter, key::Enter,
                                           key::Enter, 'a',        'b', 'c', key::Enter, key::F10,
                                           key::Right, key::Enter, 'V', 'I', 'S',        key::Enter,
                                           key::Enter, key::Enter, 'd', 'e', 'f',        key::Enter,
                                           key::F10};
  script().key(key::Down);
  if (GetParam()) {
    script().type_ahead(keys);
  } else {
    for (int k : keys) script().key(k);
  }
  script().key(key::Esc);
  EXPECT_TRUE(run());
  EXPECT_EQ(cdat_rows(),
            "9|OTT|N|60.0|60.0||AB|1|OTT|OTTURAZIONE SEMPLICE|abc\n"
            "25|VIS|N|40.0|40.0||AB|1|VIS|VISITA|def\n");
}

// Names the instances by the parameter: true is keys typed all at once, false one by one.
INSTANTIATE_TEST_SUITE_P(PacedAndAtOnce, Burst, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AtOnce" : "Paced"; });

// Slots 1, 18 and 9 are column 1 row 1, column 2 row 2 and column 1 row 9. Slot 258 is column 17
// row 2 with a quantity of 3.
TEST_F(Editor, DrawsTitlePatientLineLegendAndItemsInStateColours) {
  item(1, "A01", "N");
  item(18, "B02", "S");
  item(9, "C03", "F");
  const std::uint32_t general = item(258, "D04", "N");
  platform::dbf::WorkArea& a = table("CDAT");
  ASSERT_TRUE(a.go_to(general).ok());
  ASSERT_TRUE(a.lock_record(general).ok());
  ASSERT_TRUE(a.put("NUMERO", n(3, 2)).ok());
  ASSERT_TRUE(a.commit().ok());
  ASSERT_TRUE(a.unlock_all().ok());
  // Cell colours by state: c to do, y suspended, r finished, w plain, i the inverse title.
  const std::map<char, std::string> legend = {
      {'c', "BG+/N"}, {'y', "GR+/N"}, {'r', "R+/N"}, {'w', "W/N"}, {'i', "N/W"}};
  // Upper-jaw row 1 is screen row 4 and row 9 is screen row 15. Columns start at 6 and step by 4.
  // The general item's quantity " 3" is drawn at columns 76-77 in its state's colour.
  script()
      .expect(ScreenExpect{.text = "GESTIONE PREVENTIVO/CARTELLA",
                           .colors = std::string(28, 'i'),
                           .legend = legend,
                           .top = 0,
                           .left = 26})
      .expect(ScreenExpect{
          .text = "A01", .colors = "ccc", .legend = legend, .top = 4, .left = 6, .width = 3})
      .expect(ScreenExpect{
          .text = "B02", .colors = "yyy", .legend = legend, .top = 5, .left = 10, .width = 3})
      .expect(ScreenExpect{
          .text = "C03", .colors = "rrr", .legend = legend, .top = 15, .left = 6, .width = 3})
      .expect(ScreenExpect{.text = "D04 *  3│",
                           .colors = "ccc    c ",
                           .legend = legend,
                           .top = 5,
                           .left = 70,
                           .width = 9})
      .expect(ScreenExpect{.text = "Nuovo  Sospeso  Finito Alt+F9 Crono   Alt+F7 Note  Alt+F8 "
                                   "Pianificazione",
                           .colors = "ccccc  yyyyyyy  rrrrrr wwwwwwwwwwww   wwwwwwwwwww  wwwwww"
                                     "wwwwwwwwwwwwwww",
                           .legend = legend,
                           .top = 24,
                           .left = 4})
      .expect(ScreenExpect{.text = "│ 8 │ 7 │", .top = 13, .left = 5, .width = 9})
      .key(key::Esc);
  EXPECT_TRUE(run());
  EXPECT_GT(screens_with("ROSSI MARIO"), 0);
  EXPECT_GT(screens_with("  OPERATORE:DOTT. ALFA"), 0);
}

// Without row labels nothing of the screen underneath shows in the margin
// before the grid, nor on the rows above it.
TEST_F(Editor, TheMarginBeforeTheGridIsBlank) {
  // The screen is filled with 'x' so any column the editor leaves undrawn shows up.
  console_.fill({0, 0, 24, 79}, 'x', console_.standard());
  // The first line break opens the block, as in the raw strings elsewhere.
  std::string margin = "\n\n     R\n     ┌\n";
  // The grid's side runs from row 3 to row 23, with tee joints on rows 12 and 14 around row 13,
  // the line of the tooth numbers between the jaws.
  for (int r = 4; r <= 22; ++r) margin += r == 12 || r == 14 ? "     ├\n" : "     │\n";
  margin += "     └";
  script().expect(ScreenExpect{.text = margin, .top = 1, .width = 6}).key(key::Esc);
  EXPECT_TRUE(run());
}

TEST_F(Editor, LeavingPutsBackScreenColourAreaAndFormSetting) {
  // A mark on the screen, and CCLI's area number, so the test can see afterwards that the screen
  // was put back and that CINT, not CCLI, was left selected.
  console_.say(10, 10, "SOTTO");
  ws().select(std::string_view("CCLI"));
  const int area = ws().current_number();
  ws().select(std::string_view("CINT"));
  ASSERT_TRUE(table("CINT").go_to(quote_record).ok());
  script().key(key::Esc);
  EXPECT_TRUE(run());
  EXPECT_NE(ws().current_number(), area);
  EXPECT_EQ(ws().current().alias(), "CINT");
  EXPECT_EQ(table("CINT").recno(), quote_record);
  EXPECT_NE(platform::console::screen_text(console_.screen()).find("SOTTO"), std::string::npos);
  // The form setting that lets arrow keys end a form must be off again after the editor, and the
  // quote's lock released.
  EXPECT_FALSE(lib::get::read_settings().exit_on_arrows);
  EXPECT_FALSE(table("CINT").is_locked(quote_record));
}

TEST_F(Editor, DelRemovesAnItemToDoAndRefusesAnyOther) {
  item(1, "A01", "N");
  item(2, "B02", "F");
  // Row 2 (finished): refused, still chosen; row 1: deleted, back to the
  // bar, where Enter opens row 1 again, now empty; an empty cell ignores Del.
  script().key(key::Enter).key(key::Down).key(key::Del);
  script().expect(dbtest::anywhere("ERRORE Cancellabile solo se stato=N")).key(key::Enter);
  // Up to the item to do, which Del deletes. After the alert the choice ends and the cell is
  // redrawn as plain shades.
  script().expect(chosen(1, 2, "B02", "N/R+")).key(key::Up).key(key::Del);
  script().expect(dbtest::anywhere("CANCELLATO")).key(key::Enter);
  script().expect(ScreenExpect{
      .text = "░░░", .colors = "www", .legend = {{'w', "W/N"}}, .top = 4, .left = 6, .width = 3});
  // Enter opens row 1 again, now empty, where Del does nothing and the cell stays chosen.
  script().key(key::Enter).key(key::Del).expect(chosen(1, 1)).key(key::Esc);
  EXPECT_TRUE(run());
  EXPECT_EQ(cdat_rows(), "2|B02|F|80.0|80.0||AB|1|||\n");
}

TEST_F(Editor, EnterOpensTheCellEditorAndTheCellIsRedrawn) {
  // Down opens row 9 and Enter opens the form there. A lower-jaw row puts the form at the top of
  // the screen, so the cell stays visible.
  script().key(key::Down).key(key::Enter).type("A01").key(key::Enter).key(key::F10);
  // The form stood above the lower jaw, and the cell now shows the item.
  script().expect(chosen(1, 9, "A01", "N/BG+")).key(key::Esc);
  EXPECT_TRUE(run());
  EXPECT_GT(screens_with("OPERAZIONE:"), 0);
  EXPECT_EQ(cdat_rows(), "9|A01|N|80.0|80.0||AB|1|A01|OTTURAZIONE|\n");
  // Up on the form's first field ended it while the editor was open; no
  // longer afterwards.
  EXPECT_FALSE(lib::get::read_settings().exit_on_arrows);
}

// Without the edit right, the first Enter opens the column, then Enter and Del each give exactly
// one of the counted tone, two in all. No form opens and the item stays.
TEST_F(Editor, WithoutTheEditRightEnterAndDelOnlySound) {
  item(1, "A01", "N");
  EDITABLE(false);
  spy().inner.clear_tones();
  script().key(key::Enter).key(key::Enter).key(key::Del).key(key::Esc);
  EXPECT_TRUE(run());
  EXPECT_EQ(screens_with("OPERAZIONE:"), 0);
  EXPECT_EQ(std::count(spy().inner.tones().begin(), spy().inner.tones().end(),
                       platform::console::Tone{1400, 1}),
            2);
  EXPECT_EQ(cdat_rows(), "1|A01|N|80.0|80.0||AB|1|||\n");
}

TEST_F(Editor, AnEscThatDismissedTheSettlementAlertDoesNotStopTheDrawing) {
  item(1, "A01", "N");
  // A settlement invoice (TIPO "S") for quote 5, which makes the editor show its alert before
  // drawing.
  add("CFAT", {{"FRIF", n(1)},
               {"RIF", n(5)},
               {"TIPO", Value("S")},
               {"DEMISS", Value(Date::from_ymd(2024, 1, 10))}});
  // Esc only dismisses that alert. The chart is still drawn with its items and the patient line.
  script().expect(dbtest::anywhere("GIA' EMESSA FATTURA A SALDO IN DATA:")).key(key::Esc);
  script().expect(ScreenExpect{.text = "A01", .top = 4, .left = 6, .width = 3}).key(key::Esc);
  EXPECT_TRUE(run());
  EXPECT_EQ(screens_with("INTERRUZIONE"), 0);
  EXPECT_GT(screens_with("Per questa cartella di:ROSSI MARIO"), 0);
}

TEST_F(Editor, NotesKeepTheQuoteLockedUntilTheEditorCloses) {
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cint.dbf") + " CINT 0"), "ok");
  std::string during;
  // After 5 s of test clock a peer tries to lock the quote, which happens while the notes window
  // is open or just after it.
  dbtest::HookClock hook(5000, [&] { during = peer.ask("rlock " + std::to_string(quote_record)); });
  platform::core::ScopedClock scoped(hook);
  // Alt+F7 from the bar, Esc closes the notes and the column opens.
  script().key(key::AltF7).expect(dbtest::anywhere("NOTE")).key(key::Esc).wait_ms(10000);
  script().expect(chosen(1, 1)).key(key::Esc);
  EXPECT_TRUE(run());
  EXPECT_EQ(during, "refused");
  EXPECT_EQ(peer.ask("rlock " + std::to_string(quote_record)), "ok");
}

TEST_F(Editor, AQuoteHeldElsewhereOnlyShowsAndRefreshes) {
  const std::uint32_t first = item(1, "A01", "N");
  item(39, "B02", "N");
  // Two items on slot 39. The editor does not hold the quote here, so they are neither reported
  // nor moved.
  item(39, "C03", "N");
  dbtest::Peer holder;
  ASSERT_EQ(holder.ask("open " + path("cint.dbf") + " CINT 0"), "ok");
  ASSERT_EQ(holder.ask("rlock " + std::to_string(quote_record)), "ok");
  dbtest::Peer writer;
  ASSERT_EQ(writer.ask("open " + path("cdat.dbf") + " CDAT 0"), "ok");
  std::string put;
  // After 10 s a second peer marks the first item finished while the chart is only showing, so a
  // later redraw must pick up the change.
  dbtest::HookClock hook(10000,
                         [&] { put = writer.ask("put " + std::to_string(first) + " STATO F"); });
  platform::core::ScopedClock scoped(hook);
  const std::map<char, std::string> legend = {{'c', "BG+/N"}, {'r', "R+/N"}};
  // The wait lets the quote lock attempt end before the refusal alert is checked and dismissed.
  script().wait_ms(2000).expect(
      dbtest::anywhere("Impossibile modificare il preventivo: in uso da altro utente"));
  script().key(key::Enter);
  // In view-only mode A01 is first drawn as to do. After 31 s the periodic redraw must show it in
  // the finished colour.
  script()
      .expect(dbtest::anywhere("VISUALIZZAZIONE PREVENTIVO/CARTELLA - IN USO DA ALTRO UTENTE"))
      .expect(ScreenExpect{
          .text = "A01", .colors = "ccc", .legend = legend, .top = 4, .left = 6, .width = 3})
      .wait_ms(31000)
      .expect(ScreenExpect{
          .text = "A01", .colors = "rrr", .legend = legend, .top = 4, .left = 6, .width = 3});
  spy().inner.clear_tones();
  // In view-only mode no form opens, and the test expects exactly two error tones from these keys.
  script().key(key::Enter).key('x').key(key::F10);
  EXPECT_TRUE(run());
  EXPECT_EQ(put, "ok");
  EXPECT_EQ(std::count(spy().inner.tones().begin(), spy().inner.tones().end(),
                       platform::console::kErrorTone),
            2);
  EXPECT_EQ(screens_with("DOPPIA"), 0);
  EXPECT_EQ(screens_with("OPERAZIONE:"), 0);
  EXPECT_EQ(
      cdat_rows(),
      "1|A01|F|80.0|80.0||AB|1|||\n39|B02|N|80.0|80.0||AB|1|||\n39|C03|N|80.0|80.0||AB|1|||\n");
}

TEST_F(Editor, OpensFromThePatientsQuotesAndFromTheQuoteMenu) {
  // Both entry points reach the chart through this hook, which runs PREV on the quote.
  quote_screens().chart = [](long) { PREV(); };
  script()
      .key(key::ShiftF10)
      .expect(dbtest::anywhere("GESTIONE PREVENTIVO/CARTELLA"))
      .key(key::Esc);
  script().expect(dbtest::anywhere("PREVENTIVI PAZIENTE")).key(key::Esc);
  // Shift+F10 in the patient's quote list opens the chart. Esc leaves the chart and then the list.
  EXPECT_FALSE(PRE_TAB(1));
  // Entry 4 under the menu's own lock: the chart edits, and the lock is
  // the menu's to release.
  ws().select(std::string_view("CINT"));
  ASSERT_TRUE(table("CINT").go_to(quote_record).ok());
  spy().shown.clear();
  // Entry 4 of the quote menu runs the chart while the menu holds the quote's lock. After the menu
  // ends, no lock may remain.
  script()
      .key('4')
      .expect(dbtest::anywhere("GESTIONE PREVENTIVO/CARTELLA"))
      .key(key::Esc)
      .key(key::Esc);
  PREMENU();
  EXPECT_FALSE(table("CINT").is_locked(quote_record));
}

// --- Two items on one slot, written by an independent dBASE writer before
// the tables open.

struct DuplicateCase {
  const char* name;
  std::vector<std::pair<long, const char*>> items;  // slot, code
  int alerts;                                       // Enter presses the drawing asks for
  std::string expected;                             // "IDX|COD_TAR|ANNOTAZIO" rows
  std::string first_duplicate;                      // the slot of the first alert
};

class Duplicates : public dmtest::DataFolderTest,
                   public ::testing::WithParamInterface<DuplicateCase> {
 protected:
  // The records are written by an external dBASE writer before SETUP opens the tables, so two
  // items on one slot reach the editor as stored.
  void SetUp() override {
    make_catalogue(false);
    std::string rows = " ccli.dbf 'CRIF=1;COGNOME=ROSSI' cint.dbf 'CRIF=1;RIF=5;COD_OPE=AB'";
    for (const auto& [slot, code] : GetParam().items) {
      rows += " cdat.dbf 'RIF=5;IDX=" + std::to_string(slot) + ";COD_TAR=" + code +
              ";STATO=N;ANNOTAZIO=NOTA " + code + "'";
    }
    ASSERT_EQ(dmtest::run(dmtest::oracle("add_records.py") + " " + dir() + rows), "");
    ASSERT_TRUE(SETUP(false, false));
    install_memo_tables();
    ws().select(std::string_view("CINT"));
    // Standing on the only quote, 5, as PREV expects.
    ASSERT_TRUE(ws().current().go_top().ok());
  }
  void TearDown() override { quotes::chart_session() = {}; }
};

TEST_P(Duplicates, SecondItemMovesOneSlotOnOrStays) {
  const DuplicateCase& c = GetParam();
  // Each alert of the drawing needs one Enter, and Esc then leaves the editor.
  for (int i = 0; i < c.alerts; ++i) script().key(key::Enter);
  script().key(key::Esc);
  EXPECT_TRUE(PREV());
  EXPECT_GT(spy().screens_with("Attenzione: Trovata operazione DOPPIA"), 0);
  // The slot is printed in three columns, hence " 39" with a leading blank.
  EXPECT_GT(spy().screens_with("IDX:" + c.first_duplicate), 0);
  // Sorted by slot and code, so the result does not depend on record order in the file.
  const std::string out =
      dmtest::run(std::string(PLANZOTI_PYTHON3) +
                  " -c \"import dbfread\nfor r in sorted(dbfread.DBF('" + path("cdat.dbf") +
                  "', encoding='cp437'), key=lambda r: (r['IDX'], r['COD_TAR'])): "
                  "print(r['IDX'], r['COD_TAR'], r['ANNOTAZIO'], sep='|')\"");
  EXPECT_EQ(out, c.expected) << c.name;
}

// Slot 39 (column 3, row 7) moves its second item to 40, with "NOTA B02" padded by 42 '*' to 50.
// Slot 40, the last row of the upper jaw, and slot 271, whose next slot would be 272, stay. In the
// chain, 38's second item moves to 39, which then holds two, and one of them moves to 40.
INSTANTIATE_TEST_SUITE_P(Cases, Duplicates,
                         ::testing::Values(DuplicateCase{"slot_39_moves_to_40",
                                                         {{39, "A01"}, {39, "B02"}},
                                                         3,
                                                         "39|A01|NOTA A01\n40|B02|NOTA B02" +
                                                             std::string(42, '*') + "\n",
                                                         " 39"},
                                           DuplicateCase{"slot_40_last_line_of_the_upper_jaw_stays",
                                                         {{40, "A01"}, {40, "B02"}},
                                                         1,
                                                         "40|A01|NOTA A01\n40|B02|NOTA B02\n",
                                                         " 40"},
                                           DuplicateCase{"slot_271_stays",
                                                         {{271, "A01"}, {271, "B02"}},
                                                         1,
                                                         "271|A01|NOTA A01\n271|B02|NOTA B02\n",
                                                         "271"},
                                           DuplicateCase{"chain_38_38_39",
                                                         {{38, "A01"}, {38, "B02"}, {39, "C03"}},
                                                         6,
                                                         "38|A01|NOTA A01\n39|B02|NOTA B02" +
                                                             std::string(42, '*') +
                                                             "\n"
                                                             "40|C03|NOTA C03" +
                                                             std::string(42, '*') + "\n",
                                                         " 38"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

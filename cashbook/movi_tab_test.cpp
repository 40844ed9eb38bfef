#include "cashbook/movi_tab.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cashbook/screens.h"
#include "cashbook/tab_cate.h"
#include "cashbook/test_support.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"

namespace {

namespace key = platform::console::key;
using cbtest::Date;
using cbtest::num;
using cbtest::Value;
using platform::console::ScreenExpect;
using platform::console::Tone;

const Tone kFound{1800, 1};

// --- Without a screen.

TEST(ProtocolAfter, NumberPlusOneYearCopied) {
  const struct {
    const char* highest;
    const char* next;  // "" none
  } cases[] = {{"0041/24", "0042/24"}, {"0007/99", "0008/99"}, {"", "0001   "},
               {"       ", "0001   "}, {"9998/25", "9999/25"}, {"9999/25", ""},
               {"  12/24", "0013/24"}};
  for (const auto& c : cases) {
    const auto next = cashbook::protocol_after(c.highest);
    EXPECT_EQ(next.value_or(""), c.next) << c.highest;
  }
}

class Dates : public cbtest::CashTables {
 public:
  // The dates `offsets` days after `from`, counted by Python's datetime.
  std::vector<Date> days(const std::string& from, const std::string& offsets) {
    std::istringstream out(oracle("movi_fixture.py days " + from + " " + offsets));
    std::vector<Date> d;
    for (std::string k; out >> k;) d.push_back(Date::from_key(k));
    return d;
  }
};

TEST_F(Dates, PaymentAndStatementWarnings) {
  const std::string kPay120 = "DATA di pagamento superiore a 120 gg dalla DATA DOC;";
  const std::string kPayBefore = "DATA di pagamento inferiore alla DATA documento;";
  const std::string kEst120 = "DATA di estratto conto superiore a 120 gg dalla DATA DOC;";
  const std::string kEstBeforeDoc = "DATA di estratto conto inferiore alla DATA documento;";
  const std::string kEst60 = "DATA di estratto conto superiore a 60 gg dalla DATA pagamento;";
  const std::string kEstBeforePay = "DATA di estratto conto inferiore alla DATA pagamento;";
  // Document date, then payment dates 120, 121, -1, 39 days on, statement
  // dates 100, -2 days on.
  const auto d = days("20231231", "0 120 121 -1 39 100 -2 200");
  const Date doc = d[0], none;
  EXPECT_EQ(cashbook::payment_warnings(doc, d[1]), "");
  EXPECT_EQ(cashbook::payment_warnings(doc, d[2]), kPay120);
  EXPECT_EQ(cashbook::payment_warnings(doc, d[3]), kPayBefore);
  EXPECT_EQ(cashbook::payment_warnings(doc, none), "");
  // Paid on day 39: a statement on day 100 is 61 days after the payment.
  EXPECT_EQ(cashbook::statement_warnings(doc, d[4], d[5]), kEst60);
  EXPECT_EQ(cashbook::statement_warnings(doc, d[4], d[6]), kEstBeforeDoc + kEstBeforePay);
  // Without a payment date the 60-day warning always comes.
  EXPECT_EQ(cashbook::statement_warnings(doc, none, d[5]), kEst60);
  EXPECT_EQ(cashbook::statement_warnings(doc, d[4], d[7]), kEst120 + kEst60);
  EXPECT_EQ(cashbook::statement_warnings(doc, d[4], none), "");
}

// --- The screen, on a fixture written by an independent writer: two types,
// two categories, four movements (one frozen, one without category).
class Movements : public cbtest::CashTables {
 public:
  void prepare() override { ASSERT_EQ(oracle("movi_fixture.py make " + dir()), ""); }
  void SetUp() override {
    CashTables::SetUp();
    at_end("MOVI");
    ASSERT_TRUE(ws().select("CCLI"));
  }
  void TearDown() override {
    finish_screens();
    EDITABLE(true);
    movement_screens() = {};
    category_movements_screen() = nullptr;
  }
  void set(const char* name, const Value& v) {
    auto& a = table("CSETUP");
    ASSERT_TRUE(a.go_to(1).ok());
    ASSERT_TRUE(a.lock_record(1).ok());
    ASSERT_TRUE(a.put(name, v).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }
  std::string rows(const std::string& table, const std::string& fields) {
    return oracle("movi_fixture.py rows " + dir() + " " + table + " " + fields);
  }
};

// The data rows start on screen row 13.
constexpr int kFirstRow = 13;

TEST_F(Movements, WindowPanelColumnsAndColours) {
  script()
      .expect(ScreenExpect{.text = R"(
┌─MOVIMENTI─────────────────────────────────────────────────────────────────────
│ TIPO:         1 ONORARI                 FLGIMPO:S     ENTRATE BANCA
│ CATEGORIA:    1 VISITE
│ DESCRIZIONE:    VISITA BIANCHI
│ ESTREMI:
│ QUOTA NON DETRAIBILE (% solo per uscite!):                       0.00
│───────────────────────────────────────────────────────────────────────────────
│DATA       DATA       DESCRIZIONE                              IMPORTO
│DOCUMENTO  PAGAMENTO                                           EURO
│
│──────────┬──────────┬────────────────────────────────────────┬────────────
│10-01-2024│  -  -    │VISITA ROSSI                            │      100.00
│10-01-2024│31-01-2024│AFFITTO GENNAIO                         │      800.00
│12-01-2024│  -  -    │SENZA CATEGORIA                         │       30.00
│15-01-2024│  -  -    │VISITA BIANCHI                          │       70.00)",
                           .top = 2,
                           .width = 76})
      // Open rows blue, the frozen one black, the description red without
      // a category.
      .expect(ScreenExpect{.text = R"(
10-01-2024 VISITA ROSSI
10-01-2024 AFFITTO GENNAIO
12-01-2024 SENZA CATEGORIA)",
                           .colors = R"(
bbbbbbbbbb bbbbbbbbbbbb
nnnnnnnnnn nnnnnnnnnnnnnnn
bbbbbbbbbb rrrrrrrrrrrrrrr)",
                           .legend = {{'b', "B/W"}, {'n', "N/W"}, {'r', "R/W"}},
                           .top = kFirstRow,
                           .left = 1,
                           .width = 1})
      .key(key::Up)
      // The panel follows the highlighted movement.
      .expect(ScreenExpect{.text = R"(
│ TIPO:         0                         FLGIMPO:      indefinita
│ CATEGORIA:    0
│ DESCRIZIONE:    SENZA CATEGORIA)",
                           .top = 3,
                           .width = 72})
      .key(key::F10);
  EXPECT_TRUE(MOVI_TAB());
  saw({"F10=Exit F2=Ins AF2=Categoria CF2=Protocollo F3=Can F4=Ricerca F5=?"});
}

TEST_F(Movements, SettingsShapeTheColumns) {
  const struct {
    const char* what;
    const char* dispall;
    int nrcolpr;
    bool amounts;             // the four further amounts shown
    const char* protocol_at;  // a heading row around the protocol column
  } cases[] = {
      {"AllShown", "s", 0, true, ""},
      {"Hidden", "N", 0, false, ""},
      {"ProtocolFirst", "S", 1, true, "│N°PROT. DATA"},
      {"ProtocolNinthOfTen", "N", 9, false, "DATA       DATA       N°PROT. DATA"},
  };
  for (const auto& c : cases) {
    set("DISPALL", std::string(c.dispall));
    set("NRCOLPR", num(c.nrcolpr, 1));
    spy().shown.clear();
    // Across every column to the far right.
    for (int i = 0; i < 13; ++i) script().key(key::Right);
    script().key(key::F10);
    EXPECT_TRUE(MOVI_TAB()) << c.what;
    EXPECT_EQ(spy().screens_with("RIT.ACC.") > 0, c.amounts) << c.what;
    if (*c.protocol_at) {
      EXPECT_GT(spy().screens_with(c.protocol_at), 0) << c.what;
    }
  }
}

TEST_F(Movements, OrderOfTheSettingOpensOnItsLastRecord) {
  // Order 3, by protocol: the blank one first, 0041/24 last.
  set("ORDMOVI", num(3, 1));
  script()
      .expect(ScreenExpect{.text = R"(
│12-01-2024│  -  -    │SENZA CATEGORIA
│15-01-2024│  -  -    │VISITA BIANCHI
│10-01-2024│  -  -    │VISITA ROSSI
│10-01-2024│31-01-2024│AFFITTO GENNAIO)",
                           .top = kFirstRow,
                           .width = 39})
      .key(key::F10);
  EXPECT_TRUE(MOVI_TAB());
  EXPECT_EQ(text("MOVI", "PROTOCOLLO"), "0041/24");
}

TEST_F(Movements, OneDayAndOneCategory) {
  // A day: the alert, that day's movements from the first, no F2.
  script()
      .key(key::Enter)
      .expect(ScreenExpect{.text = R"(
┌─MOVIMENTI IN DATA 10-01-2024─)",
                           .top = 2,
                           .width = 31})
      .expect(ScreenExpect{.text = R"(
│10-01-2024│  -  -    │VISITA ROSSI
│10-01-2024│31-01-2024│AFFITTO GENNAIO
│          │          │)",
                           .top = kFirstRow,
                           .width = 36})
      .key(key::F2)
      .key(key::Esc);
  EXPECT_FALSE(MOVI_TAB(Value(Date::from_key("20240110")), 1));
  EXPECT_GT(spy().screens_with("VISUALIZZO MOVIMENTI IN DATA 10-01-2024"), 0);
  EXPECT_GT(spy().screens_with("F10=Exit AF2=Categoria CF2=Protocollo F3=Can F4=Ricerca F5=?"), 0);
  EXPECT_EQ(spy().screens_with("TABELLA CATEGORIE"), 0);

  // A category, from Ctrl+F1 of the categories screen.
  category_movements_screen() = [](long crif) { MOVI_TAB(num(crif, 6), 2); };
  spy().shown.clear();
  at_end("CATE");
  script()
      .key(key::CtrlF1)
      .key(key::Enter)
      .expect(ScreenExpect{.text = R"(
│10-01-2024│  -  -    │VISITA ROSSI
│15-01-2024│  -  -    │VISITA BIANCHI
│          │          │)",
                           .top = kFirstRow,
                           .width = 35})
      .key(key::F10)
      .key(key::Esc);
  TAB_CATE();
  EXPECT_GT(spy().screens_with("VISUALIZZO MOVIMENTI DELLA CATEGORIA:VISITE"), 0);
}

// F2: the category picker, today's date, the next protocol, the category's
// share, and the day's row in the daily table.
TEST_F(Movements, NewMovementTakesTheNextProtocol) {
  clock().set({2025, 3, 4, 10, 0, 0, 0});
  script()
      .key(key::F2)
      .key(key::Down)  // AFFITTO, 50 %
      .key(key::F10)
      .key(key::F10);
  EXPECT_TRUE(MOVI_TAB());
  EXPECT_EQ(rows("movi.dbf", "DATA,CRIF,PROTOCOLLO,PERC_NOND,DATA_INS"),
            "20240110|1|0040/24||20240110\n"
            "20240110|2|0041/24||20240110\n"
            "20240112|0|||20240112\n"
            "20240115|1|0039/24||20240115\n"
            "20250304|2|0042/24|50.0|20250304\n");
  EXPECT_NE(rows("costi.dbf", "DATA,RIF").find("20250304|0\n"), std::string::npos);

  // Esc on the picker adds nothing.
  script().key(key::F2).key(key::Esc).key(key::Enter).key(key::F10);
  MOVI_TAB();
  saw({"INTERRUZIONE"});
  EXPECT_EQ(table("MOVI").reccount().value(), 5u);
}

TEST_F(Movements, ProtocolsAtTheEdges) {
  const struct {
    const char* what;
    const char* only;  // the one movement left ("" none)
    const char* given;
    const char* message;
  } cases[] = {
      {"Empty", nullptr, "0001", ""},
      {"OldYear", "0007/99", "0008/99", ""},
      {"Past9999", "9999/25", "", "Numero di protocollo oltre 9999"},
  };
  for (const auto& c : cases) {
    // The movements of the fixture go; the case's own stays.
    auto& a = table("MOVI");
    for (std::uint32_t r = 1; r <= a.reccount().value(); ++r) {
      ASSERT_TRUE(a.go_to(r).ok());
      ASSERT_TRUE(a.lock_record(r).ok());
      ASSERT_TRUE(a.delete_record().ok());
      ASSERT_TRUE(a.commit().ok());
      ASSERT_TRUE(a.unlock_all().ok());
    }
    if (c.only != nullptr) add("MOVI", {{"PROTOCOLLO", std::string(c.only)}});
    at_end("MOVI");
    script().key(key::F2).key(key::F10);
    if (*c.message) script().key(key::Enter);
    script().key(key::F10);
    spy().shown.clear();
    MOVI_TAB();
    if (*c.message) {
      EXPECT_GT(spy().screens_with(c.message), 0) << c.what;
    }
    const std::string all = rows("movi.dbf", "PROTOCOLLO");
    EXPECT_EQ(all.substr(all.rfind('\n', all.size() - 2) + 1), std::string(c.given) + "\n")
        << c.what;
  }
}

TEST_F(Movements, ProtocolOnRequest) {
  // On a movement with a protocol: refused. On the one without: the next;
  // past 9999 nothing is written.
  script().keys({key::Up, key::Up, key::CtrlF2, key::Enter, key::Down, key::CtrlF2, key::F10});
  MOVI_TAB();
  saw({"Protocollo già assegnato"});
  EXPECT_EQ(rows("movi.dbf", "PROTOCOLLO"), "0040/24\n0041/24\n0042/24\n0039/24\n");

  add("MOVI", {{"DATA", Date::from_key("20240120")}, {"PROTOCOLLO", std::string("9999/24")}});
  add("MOVI", {{"DATA", Date::from_key("20240121")}});
  at_end("MOVI");
  script().key(key::CtrlF2).key(key::Enter).key(key::F10);
  MOVI_TAB();
  saw({"Numero di protocollo oltre 9999"});
  EXPECT_EQ(text("MOVI", "PROTOCOLLO"), "       ");
}

TEST_F(Movements, DeletionRefusedWhileFrozen) {
  // The frozen movement (second): the message; its statement date emptied,
  // the question, and "Si" deletes it.
  script().keys({key::Up, key::Up, key::F3, key::Enter}).key(key::F10);
  MOVI_TAB();
  saw({"Impossibile cancellare movimento con DATA ESTRATTO CONTO"});
  never({"Confermi Cancellazione"});
  EXPECT_EQ(rows("movi.dbf", "PROTOCOLLO"), "0040/24\n0041/24\n\n0039/24\n");

  auto& a = table("MOVI");
  ASSERT_TRUE(a.go_to(2).ok());
  ASSERT_TRUE(a.lock_record(2).ok());
  ASSERT_TRUE(a.put("DATA_EST", Date()).ok());
  ASSERT_TRUE(a.commit().ok());
  ASSERT_TRUE(a.unlock_all().ok());
  at_end("MOVI");
  check_screen_texts();
  script().keys({key::Up, key::Up, key::F3, 'S', key::F10});
  MOVI_TAB();
  saw({"Confermi Cancellazione"});
  EXPECT_EQ(rows("movi.dbf", "PROTOCOLLO"), "0040/24\n\n0039/24\n");
  EXPECT_EQ(tones_of(kRefused), 1);
}

// A warning never keeps the value out; the document date gets its day row.
TEST_F(Movements, EditsWarnAndKeepTheValue) {
  script()
      .key(key::Enter)  // the document date of VISITA BIANCHI
      .type("03022024")
      .key(key::Enter)  // the payment date, 122 days on
      .type("04062024")
      .key(key::Enter)  // the warning
      .key(key::F10);
  MOVI_TAB();
  saw({"DATA di pagamento superiore a 120 gg dalla DATA DOC"});
  const std::string all = rows("movi.dbf", "DATA,DATA_PAG");
  EXPECT_EQ(all.substr(all.rfind('\n', all.size() - 2) + 1), "20240203|20240604\n");
  EXPECT_NE(rows("costi.dbf", "DATA").find("20240203\n"), std::string::npos);
}

TEST_F(Movements, SearchByDateThenCategory) {
  script()
      // Esc on the order menu: no form, no tone.
      .key(key::F4)
      .key(key::Esc)
      // Order 1: 11-01-2024 and category 0 land on the first movement of 12-01.
      .key(key::F4)
      .key(key::Enter)
      .type("11012024")
      .key(key::Enter)
      .key(key::F10)
      .expect(ScreenExpect{.text = R"(
│ DESCRIZIONE:    SENZA CATEGORIA)",
                           .top = 5,
                           .width = 33})
      .key(key::F10);
  MOVI_TAB();
  saw({"ORDINE", "DATA, CODICE CATEGORIA"});
  EXPECT_EQ(tones_of(kFound), 1);
  EXPECT_EQ(table("MOVI").recno(), 3u);
}

TEST_F(Movements, SearchInOneDayKeepsItsScope) {
  // "PROTOCOLLO" 0039/24 is a movement of 15-01: the screen of 10-01 stays on
  // its own first movement, in order 1.
  script()
      .key(key::Enter)
      .key(key::Down)
      .key(key::F4)
      .keys({key::Down, key::Down, key::Enter})
      .type("0039/24")
      .key(key::F10)
      .expect(ScreenExpect{.text = R"(
│ DESCRIZIONE:    VISITA ROSSI)",
                           .top = 5,
                           .width = 30})
      .key(key::F10);
  MOVI_TAB(Value(Date::from_key("20240110")), 1);
  EXPECT_EQ(tones_of(kFound), 1);
}

// Alt+F2 picks another category (the share stays); F5 edits the other data
// under the lock, the statement date notwithstanding.
TEST_F(Movements, CategoryAndOtherDataOfAFrozenMovement) {
  add("CATE", {{"CRIF", num(3, 6)},
               {"DESC", std::string("CANCELLERIA")},
               {"TRIF", num(2, 3)},
               {"PERC_NOND", num(30, 3)}});
  script()
      .keys({key::Up, key::Up})  // AFFITTO GENNAIO, frozen, category 2
      .key(key::AltF2)
      .key(key::Down)  // from AFFITTO, where the picker opens, to CANCELLERIA
      .key(key::F10)
      .key(key::F5)
      .type("AFFITTO FEBBRAIO")
      .key(key::Enter)
      .type("12.5")
      .key(key::F10)
      .key('x')  // "Premi un tasto"
      .key(key::F10);
  MOVI_TAB();
  saw({"ALTRI DATI", "Premi un tasto"});
  EXPECT_EQ(rows("movi.dbf", "CRIF,DESCRIZION,IVA,PERC_NOND,DATA_EST").substr(0, 52),
            "1|VISITA ROSSI|||\n3|AFFITTO FEBBRAIO|12.5||20240205\n");
}

// Another workstation holds the movement: nothing changes, F5 only shows.
TEST_F(Movements, MovementHeldElsewhere) {
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("movi.dbf") + " MOVI 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 4"), "ok");
  script()
      .key(key::AltF2)
      .wait_ms(1500)
      .key(key::Enter)
      .key(key::F3)
      .key('S')
      .wait_ms(1500)
      .key(key::Enter)
      .key(key::F5)
      .wait_ms(4500)  // the lock's second, then the three of the window
      .key(key::F10);
  MOVI_TAB();
  saw({"Impossibile aggiornare la categoria", "In uso da altro utente", "ALTRI DATI", "RIT.ACC."});
  never({"TABELLA CATEGORIE", "Premi un tasto"});
  EXPECT_EQ(rows("movi.dbf", "CRIF"), "1\n2\n0\n1\n");
}

// Another workstation deletes the movement after the browse drew it: the
// other data and the protocol are refused as the cell edit is, and nothing
// is written into the deleted record.
TEST_F(Movements, KeysOnAMovementDeletedElsewhereWriteNothing) {
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("movi.dbf") + " MOVI 0"), "ok");
  for (const char* order :
       {"MOVI1 dtos(movi->data)+str(movi->crif,6)", "MOVI2 str(movi->crif,6)+dtos(movi->data)",
        "MOVI3 right(movi->protocollo,2)+left(movi->protocollo,4)",
        "MOVI4 upper(movi->descrizion)", "MOVI5 movi->data_pag", "MOVI6 movi->data_est"})
    ASSERT_EQ(peer.ask("index " + path("") + order), "ok");
  struct Case {
    std::vector<int> moves;  // to the movement
    int recno;
    int key;
  };
  // The movement without a protocol, above the last one; then the last one.
  for (const Case& c : {Case{{key::Up}, 3, key::CtrlF2}, Case{{}, 4, key::F5}}) {
    SCOPED_TRACE(c.key);
    at_end("MOVI");
    dbtest::HookClock deleting(
        1, [&] { EXPECT_EQ(peer.ask("blank " + std::to_string(c.recno)), "ok"); });
    platform::core::ScopedClock clock(deleting);
    for (int k : c.moves) script().key(k);
    script()
        .wait_ms(10)
        .key(c.key)
        .expect(dbtest::anywhere("Non possibile rimpiazzare il record"))
        .key(key::Enter)
        .key(key::F10);
    MOVI_TAB();
  }
  never({"ALTRI DATI"});
  EXPECT_EQ(python_script("import dbfread\nt = dbfread.DBF('" + path("movi.dbf") +
                          "')\nprint([(r['PROTOCOLLO'], r['DESCRIZION']) for r in t.deleted])\n"),
            "[('', ''), ('', '')]\n");
}

TEST_F(Movements, WithoutEditRightKeysOnlySoundTheRefusal) {
  EDITABLE(false);
  script()
      .keys({key::F2, key::AltF2, key::CtrlF2, key::F3, key::Enter})
      .key(key::F5)
      .wait_ms(3500)
      .key(key::F10);
  MOVI_TAB();
  EXPECT_EQ(tones_of(kRefused), 5);
  saw({"ALTRI DATI"});
  never({"TABELLA CATEGORIE", "Premi un tasto", "Confermi"});
}

TEST_F(Movements, EmptyTableRefusesRecordKeys) {
  auto& a = table("MOVI");
  for (std::uint32_t r = 1; r <= 4; ++r) {
    ASSERT_TRUE(a.go_to(r).ok());
    ASSERT_TRUE(a.lock_record(r).ok());
    ASSERT_TRUE(a.delete_record().ok());
    ASSERT_TRUE(a.commit().ok());
  }
  ASSERT_TRUE(a.unlock_all().ok());
  at_end("MOVI");
  script().keys({key::AltF2, key::CtrlF2, key::F3, key::F5, key::F10});
  MOVI_TAB();
  EXPECT_EQ(tones_of(kRefused), 4);
  EXPECT_EQ(table("MOVI").reccount().value(), 4u);
}

TEST_F(Movements, LaterScreensJoinThroughTheirHooks) {
  std::vector<std::string> calls;
  movement_screens().balances = [&] { calls.push_back("saldi"); };
  movement_screens().irpef = [&](int year) { calls.push_back("irpef " + std::to_string(year)); };
  script().key(key::AltF6).key(key::F8).key(key::F9).key(key::F10);
  MOVI_TAB();
  saw({"└─AltF6=Saldi F8=Irpef─"});
  EXPECT_EQ(calls, (std::vector<std::string>{"saldi", "irpef 2024"}));
}

}  // namespace

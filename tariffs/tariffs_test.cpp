/*
 * Drives the tariff, operator and convention screens through scripted keys on a fixture built over
 * the practice tables. Each test adds rows with the helpers and positions a table with stand_on or
 * at_end. It queues keys and expected screens, then runs the screen. It checks the files as read
 * back by dbf_rows, the tones heard, the record left current and, for prints, the stream checked
 * by a Python oracle. Parameterised suites cover deletion, a second workstation changing the row
 * under the browse, and renaming codes that others use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datamodel/newrec.h"
#include "datamodel/practice_tables_test.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/mainini.h"
#include "settings/screen.h"
#include "tariffs/conv.h"
#include "tariffs/ctac.h"
#include "tariffs/tab_cope.h"
#include "tariffs/tab_ctar.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using dmtest::num;
using platform::console::Tone;
using platform::core::Date;
using print::testing::ScopedEnv;

// The tone the tests expect for a key the current screen does not bind, such as F2 or F3 in a
// picker; kRefused is the tone for a bound key that is refused.
const Tone kNoKey{4800, 1};

class Tariffs : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    PracticeTables::SetUp();
    SETDEV("OUT");
  }
  void TearDown() override {
    // Restoring the edit right undoes EDITABLE(false) from WithoutTheEditRightNothingChanges, so
    // later tests keep it; pending print output is discarded.
    finish_screens();
    EDITABLE(true);
    print::discard();
  }

  std::uint32_t tariff(const std::string& cod, const std::string& descr, double prezzo = 0,
                       const std::string& note = "", bool upd = false) {
    // Answers the new record's number, which stand_on and the parameter cases use to make that row
    // current. Every tariff gets the same date.
    return add("CTAR", {{"COD", cod},
                        {"DESCR", descr},
                        {"PREZZO", num(prezzo, 12, 2)},
                        {"DATA", Date::from_key("20240315")},
                        {"NOTE", note},
                        {"UPD_RICHIA", upd}});
  }
  std::uint32_t price(const std::string& cod, long arif, const std::string& alt,
                      const std::string& descr, double prezzo) {
    return add("CTAC", {{"COD_CTAR", cod},
                        {"ARIF", num(arif, 6)},
                        {"ALT_COD", alt},
                        {"ALT_DESCR", descr},
                        {"PREZZO", num(prezzo, 11, 2)}});
  }
  std::uint32_t convention(long arif, const std::string& descr, double sconto = 0) {
    return add("CONV", {{"ARIF", num(arif, 6)}, {"DESCR", descr}, {"SCONTO", num(sconto, 5, 2)}});
  }
  std::uint32_t op(const std::string& cod, const std::string& descr, const std::string& note = "") {
    return add("COPE", {{"COD", cod}, {"DESCR", descr}, {"NOTE", note}});
  }
  std::uint32_t item(long rif, const std::string& cod_tar, const std::string& cod_ope = "") {
    return add("CDAT", {{"RIF", num(rif, 6)}, {"COD_TAR", cod_tar}, {"COD_OPE", cod_ope}});
  }

  // Makes a record of a table current, its work area selected.
  void stand_on(const char* alias, std::uint32_t recno) {
    // The table selected last is the one the screen works on, so callers position the other tables
    // first.
    ASSERT_TRUE(ws().select(alias));
    ASSERT_TRUE(table(alias).go_to(recno).ok());
  }
  void at_end(const char* alias) {
    // Going to the bottom and skipping once leaves the table at end-of-file, the position that
    // makes a screen start on its first row and that Esc must restore.
    ASSERT_TRUE(ws().select(alias));
    ASSERT_TRUE(table(alias).go_bottom().ok());
    ASSERT_TRUE(table(alias).skip(1).ok());
  }

  // The printout compared with the oracle's rebuild from the tables.
  std::string oracle(const std::string& kind) {
    // Runs the oracle script on the data folder, the print stream and a kind such as "ctar",
    // "cope" or "conv 3". The tests compare its one-line answer.
    return python(std::string(PLANZOTI_SOURCE_DIR) + "/tariffs/oracle/printout.py " + dir() + " " +
                  print::stream_path().string() + " " + kind);
  }
  std::vector<Tone> refused(std::size_t n) { return std::vector<Tone>(n, kRefused); }
};

// --- Deleting tariffs.

struct DeleteCase {
  const char* what;
  // Makes the rows; the row to delete.
  std::function<std::uint32_t(Tariffs&)> make;
  const char* message;  // "" when deleted
  const char* left;     // CTAR's codes afterwards, by dbfread
};

class DeletingTariffs : public Tariffs, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeletingTariffs, FollowTheUsageRules) {
  const DeleteCase& c = GetParam();
  const std::uint32_t row = c.make(*this);
  // An item on another code becomes CDAT's current record before the screen opens, so the test can
  // check that the usage test puts it back.
  const std::uint32_t other_item = item(77, "ZZZ");
  stand_on("CDAT", other_item);
  stand_on("CTAR", row);
  // 'S' confirms the question. When a message is expected, Enter dismisses its alert before Esc
  // leaves the screen.
  script().key(key::F3).key('S');
  saw({"Confermi CANCELLAZIONE"});
  if (*c.message) {
    script().key(key::Enter);
    saw({c.message});
  }
  script().key(key::Esc);
  EXPECT_FALSE(TAB_CTAR(true));
  EXPECT_EQ(dbf_rows("ctar.dbf", "['COD']"), c.left);
  // The item current before the test is current again.
  EXPECT_EQ(table("CDAT").recno(), other_item);
  // No tone at all: the refusals in these cases come as alerts, never as beeps.
  EXPECT_TRUE(tones().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Tariffs, DeletingTariffs,
    ::testing::Values(DeleteCase{"FreeCode",
                                 [](Tariffs& t) {
                                   // B02 is added first so the deleted A01 is not the table's only
                                   // row, and B02 alone remains.
                                   t.tariff("B02", "ALTRA");
                                   return t.tariff("A01", "VISITA");
                                 },
                                 "", "B02\n"},
                      DeleteCase{"UsedByAnItem",
                                 [](Tariffs& t) {
                                   t.item(1, "A01");
                                   return t.tariff("A01", "VISITA");
                                 },
                                 "Codice utilizzato. Cancellazione impossibile", "A01\n"},
                      DeleteCase{"UsedOnlyByPrices",
                                 [](Tariffs& t) {
                                   t.price("A01", 3, "X1", "VISITA CRAL", 40);
                                   return t.tariff("A01", "VISITA");
                                 },
                                 "Cancellare prima le voci delle convenzioni", "A01\n"},
                      // A duplicate goes without the usage test, even when items use it.
                      DeleteCase{"DuplicateOfAUsedCode",
                                 [](Tariffs& t) {
                                   t.item(1, "A01");
                                   t.tariff("A01", "VISITA");
                                   return t.tariff("A01", "VISITA BIS");
                                 },
                                 "", "A01\n"},
                      DeleteCase{"TwoRowsStillWithoutCode",
                                 [](Tariffs& t) {
                                   // Both rows and the item carry a blank code. The two rows count
                                   // as duplicates, so one goes without the usage test even though
                                   // the item matches it.
                                   t.item(1, "   ");
                                   t.tariff("", "");
                                   return t.tariff("", "");
                                 },
                                 "", "\n"},
                      // An exact seek: a code that only begins another is not in use.
                      DeleteCase{"ShorterCodeIsNotAPrefixMatch",
                                 [](Tariffs& t) {
                                   // "A0" pads to "A0 ", which differs from the item's "A01", so
                                   // the seek finds no use and the table ends empty.
                                   t.item(1, "A01");
                                   return t.tariff("A0", "PARZIALE");
                                 },
                                 "", ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Tariffs, TheLastRowOfAUsedCodeStaysAfterItsDuplicateWent) {
  // The first F3 removes one of the two A01 rows as a duplicate. The second F3, on the row left,
  // meets the item and is refused; Enter dismisses the alert.
  item(1, "A01");
  tariff("A01", "VISITA");
  tariff("A01", "VISITA BIS");
  at_end("CTAR");
  script().key(key::F3).key('S').key(key::F3).key('S');
  script().key(key::Enter).key(key::Esc);
  saw({"Codice utilizzato. Cancellazione impossibile"});
  EXPECT_FALSE(TAB_CTAR(true));
  EXPECT_EQ(dbf_rows("ctar.dbf", "['COD']"), "A01\n");
  EXPECT_TRUE(table("CTAR").eof());  // back where it was at entry
}

TEST_F(Tariffs, ARowLockedByAnotherWorkstationStays) {
  const std::uint32_t row = tariff("A01", "VISITA");
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("ctar.dbf") + " CTAR 0"), "ok");
  // The peer holds the record lock before the screen opens, so the row is refused before any
  // confirmation; never() checks that the question did not appear.
  ASSERT_EQ(peer.ask("rlock " + std::to_string(row)), "ok");
  stand_on("CTAR", row);
  // The row's lock comes before the question: refused, nothing is asked.
  script().key(key::F3).wait_ms(2000);
  script().key(key::Enter).key(key::Esc);
  saw({"RECORD IN USO DA ALTRO UTENTE"});
  never({"Confermi CANCELLAZIONE"});
  EXPECT_FALSE(TAB_CTAR(true));
  EXPECT_EQ(dbf_rows("ctar.dbf", "['COD','DESCR']"), "A01|VISITA\n");
}

// Another workstation deletes or renames the tariff the browse stands on
// while it waits; then a price is typed on that row.
struct UnderTheRowCase {
  const char* what;
  const char* other_does;  // on IGIENE, record 2
  bool refused;
  const char* after;
};

class UnderTheRow : public Tariffs, public ::testing::WithParamInterface<UnderTheRowCase> {};

TEST_P(UnderTheRow, ThePriceGoesToTheTariffShownOrNowhere) {
  const UnderTheRowCase& c = GetParam();
  tariff("A01", "VISITA", 30);
  const std::uint32_t shown = tariff("B02", "IGIENE", 50);
  // The peer commands name record 2, so the shown tariff must be that record.
  ASSERT_EQ(shown, 2u);
  tariff("C03", "OTTURAZIONE", 80);
  dbtest::Peer other;
  ASSERT_EQ(other.ask("open " + path("ctar.dbf") + " CTAR 0"), "ok");
  // The peer opens CTAR with both indexes, so its delete or rename also updates them.
  ASSERT_EQ(other.ask("index " + path("CTAR1") + " ctar->cod"), "ok");
  ASSERT_EQ(other.ask("index " + path("CTAR2") + " upper(ctar->descr)"), "ok");
  stand_on("CTAR", shown);
  dbtest::HookClock meanwhile(1, [&] { EXPECT_EQ(other.ask(c.other_does), "ok"); });
  platform::core::ScopedClock clock(meanwhile);
  // Right twice moves from CODICE across DESCRIZIONE to IMPORTO, where 9 is typed. Deleted: the
  // replace is refused and only A01 and C03 remain. Renamed: the 9 lands on row 2, which now reads
  // PULIZIA, and becomes B02|PULIZIA|9.0.
  script().wait_ms(10).keys({key::Right, key::Right}).type("9").key(key::Enter).key(key::Esc);
  (void)TAB_CTAR(true);
  EXPECT_EQ(spy().screens_with("Non possibile rimpiazzare il record") > 0, c.refused);
  EXPECT_EQ(dbf_rows("ctar.dbf", "['COD','DESCR','PREZZO']"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Tariffs, UnderTheRow,
    ::testing::Values(UnderTheRowCase{"Deleted", "blank 2", true,
                                      "A01|VISITA|30.0\nC03|OTTURAZIONE|80.0\n"},
                      UnderTheRowCase{"Renamed", "put 2 DESCR PULIZIA", false,
                                      "A01|VISITA|30.0\nB02|PULIZIA|9.0\nC03|OTTURAZIONE|80.0\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Tariffs, AnswerNoDeletesNothing) {
  tariff("A01", "VISITA");
  at_end("CTAR");
  // 'N' declines the question, so the only row stays.
  script().key(key::F3).key('N').key(key::Esc);
  EXPECT_FALSE(TAB_CTAR(true));
  EXPECT_EQ(dbf_rows("ctar.dbf", "['COD']"), "A01\n");
}

// --- Operators and conventions.

TEST_F(Tariffs, AnOperatorInUseStaysUntilItsItemsChange) {
  // The first run is refused because item 5 carries operator AB. The item is then moved to CD
  // through lock, put, commit and unlock, and a second F3 on AB deletes it.
  const std::uint32_t used = op("AB", "DOTT. ALFA");
  const std::uint32_t the_item = item(5, "A01", "AB");
  stand_on("COPE", used);
  script().key(key::F3).key('S');
  saw({"Codice utilizzato. Cancellazione impossibile"});
  script().key(key::Enter).key(key::Esc);
  EXPECT_FALSE(TAB_COPE());
  EXPECT_EQ(dbf_rows("cope.dbf", "['COD']"), "AB\n");

  ASSERT_TRUE(table("CDAT").go_to(the_item).ok());
  ASSERT_TRUE(table("CDAT").lock_record(the_item).ok());
  ASSERT_TRUE(table("CDAT").put("COD_OPE", std::string("CD")).ok());
  ASSERT_TRUE(table("CDAT").commit().ok());
  ASSERT_TRUE(table("CDAT").unlock_all().ok());
  stand_on("COPE", used);
  script().key(key::F3).key('S').key(key::Esc);
  EXPECT_FALSE(TAB_COPE());
  EXPECT_EQ(dbf_rows("cope.dbf", "['COD']"), "");
}

TEST_F(Tariffs, AnOperatorWithoutCodeIsInUseWhileItemsHaveNoOperator) {
  // A blank operator code matches items whose COD_OPE is blank, so it counts as in use like any
  // other code.
  op("", "NUOVO");
  item(5, "A01", "");
  at_end("COPE");
  script().key(key::F3).key('S');
  saw({"Codice utilizzato. Cancellazione impossibile"});
  script().key(key::Enter).key(key::Esc);
  EXPECT_FALSE(TAB_COPE());
  EXPECT_EQ(dbf_rows("cope.dbf", "['DESCR']"), "NUOVO\n");
}

TEST_F(Tariffs, TheOperatorPickerAddsAndChoosesANewOperator) {
  op("ZZ", "ULTIMO");
  at_end("COPE");
  // F2 with 'S' adds an empty row; the typed QQ fills its code and F10 chooses it. The new row is
  // written after ZZ in file order.
  script().key(key::F2).key('S');
  saw({"Confermi aggiunta nuovo OPERATORE"});
  script().type("QQ").key(key::F10);
  EXPECT_TRUE(TAB_COPE());
  EXPECT_EQ(text("COPE", "COD"), "QQ");
  EXPECT_EQ(dbf_rows("cope.dbf", "['COD']"), "ZZ\nQQ\n");
}

TEST_F(Tariffs, ADeletedConventionLeavesItsReferencesAndItsNumberIsNotGivenAgain) {
  // Numbered as the screen numbers them.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(NEWCONV());
  price("A01", 2, "X1", "VISITA FONDO", 40);
  stand_on("CONV", 2);
  script().key(key::F3).key('S');
  saw({"Confermi CANCELLAZIONE"});
  script().key(key::F2).key('S').key(key::F10);
  saw({"Confermi aggiunta nuova CONVENZIONE"});
  EXPECT_TRUE(CONV());
  // Convention 2 is gone but its price row A01|2 stays, and the new convention gets 3, not the
  // freed 2.
  EXPECT_EQ(dbf_rows("conv.dbf", "['ARIF']"), "1\n3\n");
  EXPECT_EQ(number("CONV", "ARIF"), 3);
  EXPECT_EQ(dbf_rows("ctac.dbf", "['COD_CTAR','ARIF']"), "A01|2\n");
}

// --- Codes in use are not renamed in place.

struct RenameCase {
  const char* what;
  std::function<void(Tariffs&)> make;  // the table's one row first
  std::function<bool()> screen;
  const char* typed;
  bool refused;
  const char* file;
  const char* field;
  const char* after;
};

class Renaming : public Tariffs, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(Renaming, KeepsACodeThatOthersUse) {
  const RenameCase& c = GetParam();
  c.make(*this);
  // The typed code goes into the code cell of the row the browse starts on. A refused case needs
  // Enter for the alert and an Esc before the final Esc that leaves.
  script().type(c.typed).key(key::Enter);
  if (c.refused) script().key(key::Enter).key(key::Esc);
  script().key(key::Esc);
  (void)c.screen();
  EXPECT_EQ(spy().screens_with("Codice utilizzato. Modifica impossibile") > 0, c.refused);
  EXPECT_EQ(dbf_rows(c.file, std::string("['") + c.field + "']"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Tariffs, Renaming,
    ::testing::Values(
        RenameCase{"TariffUsedByItems",
                   [](Tariffs& t) {
                     t.tariff("A01", "VISITA");
                     t.item(1, "A01");
                   },
                   [] { return TAB_CTAR(true); }, "B99", true, "ctar.dbf", "COD", "A01\n"},
        RenameCase{"TariffUsedByPrices",
                   [](Tariffs& t) {
                     t.tariff("A01", "VISITA");
                     t.price("A01", 1, "X", "Y", 1);
                   },
                   [] { return TAB_CTAR(true); }, "B99", true, "ctar.dbf", "COD", "A01\n"},
        // Another row keeps the code for its items (the browse starts on the
        // second row, the current one).
        RenameCase{"TariffWithADuplicate",
                   [](Tariffs& t) {
                     t.tariff("A01", "VISITA");
                     t.tariff("A01", "VISITA BIS");
                     t.item(1, "A01");
                   },
                   [] { return TAB_CTAR(true); }, "B99", false, "ctar.dbf", "COD", "A01\nB99\n"},
        RenameCase{"TariffUnused", [](Tariffs& t) { t.tariff("A01", "VISITA"); },
                   [] { return TAB_CTAR(true); }, "B99", false, "ctar.dbf", "COD", "B99\n"},
        RenameCase{"TariffWithoutCodeTakesOne",
                   [](Tariffs& t) {
                     // A blank code may take a value even while an item has a blank tariff code,
                     // since keeps_used_code lets blank codes change.
                     t.tariff("", "NUOVA");
                     t.item(1, "");
                   },
                   [] { return TAB_CTAR(true); }, "B99", false, "ctar.dbf", "COD", "B99\n"},
        RenameCase{"OperatorUsedByItems",
                   [](Tariffs& t) {
                     t.op("AB", "ALFA");
                     t.item(1, "A01", "AB");
                   },
                   [] { return TAB_COPE(); }, "ZZ", true, "cope.dbf", "COD", "AB\n"},
        RenameCase{"OperatorUnused", [](Tariffs& t) { t.op("AB", "ALFA"); },
                   [] { return TAB_COPE(); }, "ZZ", false, "cope.dbf", "COD", "ZZ\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Tariffs, AConventionDiscountIsAPercentage) {
  convention(1, "CRAL", 10);
  at_end("CONV");
  // -5 is refused and two Escapes leave with 10 unchanged; the second run types 25, which is kept
  // as 25.0.
  script().key(key::Right).type("-5").key(key::Enter).key(key::Esc).key(key::Esc);
  EXPECT_FALSE(CONV());
  at_end("CONV");
  script().key(key::Right).type("25").key(key::Enter).key(key::Esc);
  EXPECT_FALSE(CONV());
  EXPECT_EQ(dbf_rows("conv.dbf", "['SCONTO']"), "25.0\n");
}

TEST_F(Tariffs, AConventionCodeIsNeverZeroOrAnothers) {
  convention(1, "CRAL");
  convention(2, "FONDO");
  at_end("CONV");
  // The code cell of the first convention.
  script().key(key::Right).key(key::Right);
  // 2 belongs to the other convention and is refused with an alert. 0 is refused with a tone. 7 is
  // accepted, so record 1 reads 7 and file order gives "7" then "2".
  script().type("2").key(key::Enter);
  saw({"Codice utilizzato. Modifica impossibile"});
  script().key(key::Enter).key(key::Esc);
  script().type("0").key(key::Enter).key(key::Esc);
  script().type("7").key(key::Enter).key(key::Esc);
  EXPECT_FALSE(CONV());
  EXPECT_EQ(dbf_rows("conv.dbf", "['ARIF']"), "7\n2\n");
  // The refused 0, and the tone of a row that moves in the order.
  EXPECT_EQ(tones(), (std::vector<Tone>{kRefused, {5000, 1}}));
}

// --- Picker role, edit right, empty tables.

TEST_F(Tariffs, ThePickerOnlyChoosesWithF10) {
  tariff("A01", "VISITA", 50);
  tariff("B02", "IGIENE", 70);
  // Past the end, as after a seek that found nothing: it starts on the first.
  at_end("CTAR");
  // The picker's legend offers no F2 or F3.
  saw({"SELEZIONE TARIFFARIO", "F10=Exit F8=Stampa CtrlF1=Convenzioni"});
  // F2 and F3 give the no-key tone, while typing X and pressing Enter are each refused because the
  // picker edits no cell: four tones in all. Esc puts back the end-of-file position.
  script().key(key::F2).key(key::F3).type("X").key(key::Enter).key(key::Esc);
  EXPECT_FALSE(TAB_CTAR());
  EXPECT_TRUE(table("CTAR").eof());
  EXPECT_EQ(tones(), (std::vector<Tone>{kNoKey, kNoKey, kRefused, kRefused}));

  // Starting on A01, Down moves to B02 and F10 leaves it current. The data stays as it was.
  script().key(key::Down).key(key::F10);
  EXPECT_TRUE(TAB_CTAR(false));
  EXPECT_EQ(text("CTAR", "COD"), "B02");
  EXPECT_EQ(dbf_rows("ctar.dbf", "['COD','DESCR','PREZZO']"), "A01|VISITA|50.0\nB02|IGIENE|70.0\n");

  // It starts on the current tariff, and Esc leaves that one current.
  script().key(key::Up).key(key::Esc);
  saw({"B02"});
  EXPECT_FALSE(TAB_CTAR(false));
  EXPECT_EQ(text("CTAR", "COD"), "B02");
}

TEST_F(Tariffs, TariffsThatMoveTheRecallShowInRed) {
  tariff("A01", "VISITA");
  tariff("B02", "IGIENE", 0, "", true);
  at_end("CTAR");
  using platform::console::ScreenExpect;
  // Screen row 13 shows A01 in the normal pair, row 14 shows B02 with UPD_RICHIA set in red across
  // both code columns; the separator character keeps N/W in both.
  script().expect(ScreenExpect{.text = "A01   │VISITA",
                               .colors = "hhhhhhnbbbbbb",
                               .legend = {{'h', "B/BG"}, {'n', "N/W"}, {'b', "B/W"}},
                               .top = 13,
                               .left = 7,
                               .width = 13});
  script().expect(ScreenExpect{.text = "B02   │IGIENE",
                               .colors = "rrrrrrnrrrrrr",
                               .legend = {{'r', "R/W"}, {'n', "N/W"}},
                               .top = 14,
                               .left = 7,
                               .width = 13});
  script().key(key::Esc);
  EXPECT_FALSE(TAB_CTAR());
}

TEST_F(Tariffs, AnEmptyRowStandsForNoRecord) {
  // On three empty tables, F3 and Ctrl+F1 in CTAR, F3 in COPE, and F3 and F8 in CONV are each
  // refused: five tones. F10 on the empty row answers false.
  script().key(key::F3).key(key::CtrlF1).key(key::F10);
  EXPECT_FALSE(TAB_CTAR(true));
  script().key(key::F3).key(key::F10);
  EXPECT_FALSE(TAB_COPE());
  script().key(key::F3).key(key::F8).key(key::F10);
  EXPECT_FALSE(CONV());
  // The print of a convention too: every row key refuses the empty row alike.
  EXPECT_EQ(tones(), refused(5));
  for (const char* file : {"ctar.dbf", "cope.dbf", "conv.dbf"})
    EXPECT_EQ(dbf_rows(file, "['*']"), "");
}

TEST_F(Tariffs, WithoutTheEditRightNothingChanges) {
  tariff("A01", "VISITA");
  op("AB", "ALFA");
  convention(1, "CRAL");
  price("A01", 1, "X1", "VISITA CRAL", 40);
  // With the edit right off, the legend still offers F2 and F3, yet each change is refused. CTAR
  // gives F2, F3, Z, then Ctrl+F1 opens the prices where F2, F3 and Q are refused; COPE and CONV
  // give three refusals each, so 6 + 3 + 3 = 12.
  EDITABLE(false);
  at_end("CTAR");
  saw({"F10=Exit F2=Ins F3=Can F8=Stampa CtrlF1=Convenzioni"});
  script().key(key::F2).key(key::F3).type("Z").key(key::CtrlF1).key(key::F2).key(key::F3);
  script().type("Q").key(key::Esc).key(key::Esc);
  EXPECT_FALSE(TAB_CTAR(true));
  at_end("COPE");
  script().key(key::F2).key(key::F3).type("Z").key(key::Esc);
  EXPECT_FALSE(TAB_COPE());
  at_end("CONV");
  script().key(key::F2).key(key::F3).type("Z").key(key::Esc);
  EXPECT_FALSE(CONV());
  EXPECT_EQ(tones(), refused(12));
  EXPECT_EQ(dbf_rows("ctar.dbf", "['COD']"), "A01\n");
  EXPECT_EQ(dbf_rows("cope.dbf", "['COD']"), "AB\n");
  EXPECT_EQ(dbf_rows("conv.dbf", "['DESCR']"), "CRAL\n");
  EXPECT_EQ(dbf_rows("ctac.dbf", "['ALT_COD']"), "X1\n");
}

// --- Convention prices.

TEST_F(Tariffs, CtrlF1ShowsThePricesOfTheCodeInBothRoles) {
  // The price made current first must still be CTAC's current record after the screen closes.
  tariff("A01", "VISITA", 80);
  tariff("B02", "IGIENE", 70);
  convention(3, "CRAL");
  price("B02", 3, "IG", "IGIENE CRAL", 60);
  price("A01", 3, "VI", "VISITA CRAL", 40);
  const std::uint32_t entry = price("A01", 3, "V2", "VISITA CRAL BIS", 45);
  stand_on("CTAC", entry);
  at_end("CTAR");
  // In the editor, Ctrl+F1 opens the prices as editor too, headed by the tariff's code,
  // description and price.
  script().key(key::CtrlF1);
  saw({"MODIFICA TARIFFARIO CONVENZIONATO"});
  saw({"F10=Exit F2=Ins F3=Can", "A01 VISITA", "80,00"});
  script().key(key::Esc).key(key::Esc);
  saw({"CRAL", "VISITA CRAL BIS"});
  EXPECT_FALSE(TAB_CTAR(true));
  EXPECT_EQ(table("CTAC").recno(), entry);

  at_end("CTAR");
  // In the picker role, Down reaches B02 and Ctrl+F1 opens its prices as a picker. There F2 and F3
  // give no-key tones, F10 only leaves, and the price rows stay.
  script().key(key::Down).key(key::CtrlF1);
  saw({"SELEZIONE TARIFFARIO CONVENZIONATO"});
  script().key(key::F2).key(key::F3).key(key::F10).key(key::Esc);
  saw({"IGIENE CRAL"});
  EXPECT_FALSE(TAB_CTAR(false));
  EXPECT_EQ(tones(), (std::vector<Tone>{kNoKey, kNoKey}));
  EXPECT_EQ(dbf_rows("ctac.dbf", "['ALT_COD']"), "IG\nVI\nV2\n");
}

TEST_F(Tariffs, F2AddsAPriceForTheChosenConventionAtTheListPrice) {
  tariff("A01", "VISITA", 80);
  convention(1, "CRAL");
  convention(2, "FONDO");
  at_end("CTAR");
  at_end("CONV");
  // The first F2 picks convention 2 (Down, then F10), and the new price copies the tariff's 80.0
  // with an empty alternative code. The second F2 is abandoned with Esc in the conventions, and
  // Enter dismisses the notice.
  script().key(key::CtrlF1).key(key::F2).key('S');
  saw({"Confermi Aggiunta nuova voce"});
  script().key(key::Down).key(key::F10);
  saw({"CONVENZIONI"});
  // Esc in the conventions adds nothing.
  script().key(key::F2).key('S').key(key::Esc).key(key::Enter);
  saw({"Operazione annullata"});
  script().key(key::F10).key(key::Esc);
  EXPECT_FALSE(TAB_CTAR(true));
  EXPECT_EQ(dbf_rows("ctac.dbf", "['COD_CTAR','ARIF','PREZZO','ALT_COD']"), "A01|2|80.0|\n");
  EXPECT_EQ(number("CONV", "ARIF"), 2);  // the choice of the first F2
}

TEST_F(Tariffs, F3DeletesAPriceAndThenTheTariffCanGo) {
  tariff("A01", "VISITA", 80);
  price("A01", 1, "X1", "VISITA CRAL", 40);
  at_end("CTAR");
  // The price is deleted inside the prices screen and F10 returns to the list, where the tariff,
  // now unused, is deleted too.
  script().key(key::CtrlF1).key(key::F3).key('S');
  saw({"Confermi cancellazione riga"});
  script().key(key::F10);
  script().key(key::F3).key('S').key(key::Esc);
  EXPECT_FALSE(TAB_CTAR(true));
  EXPECT_EQ(dbf_rows("ctac.dbf", "['COD_CTAR']"), "");
  EXPECT_EQ(dbf_rows("ctar.dbf", "['COD']"), "");
}

// --- Printouts.

class Printouts : public Tariffs {
 public:
  void SetUp() override {
    Tariffs::SetUp();
    // Convention 3 has a name longer than its print room; convention 4 carries a 12.5 discount.
    convention(3, "CRAL DIPENDENTI COMUNALI E PROVINCIALI");  // longer than its room
    convention(4, "FONDO", 12.5);
  }
  // Enough tariffs for three pages, with notes, prices, an amount with
  // thousands and a description holding ESC.
  void many() {
    // Makes tariffs T00 to T69. Seven of them (i ending in 3) get 45-character notes that wrap,
    // T05 gets a short note, and T07's description holds an ESC byte. T09 costs 9 × 37.5 + 1200 =
    // 1537.5. T01, T21, T41 and T61 each get a price under convention 3 and a zero price under
    // convention 4.
    for (int i = 0; i < 70; ++i) {
      char cod[4];
      std::snprintf(cod, sizeof cod, "T%02d", i);
      const std::string note = i % 10 == 3 ? std::string(45, 'N') + "" : i == 5 ? "BREVE" : "";
      tariff(cod, i == 7 ? "CORONA\x1b(s3BORO" : "PRESTAZIONE " + std::to_string(i),
             i * 37.5 + (i == 9 ? 1200 : 0), note);
      if (i % 20 == 1) {
        price(cod, 3, "C" + std::to_string(i), "CONVENZIONATA " + std::to_string(i), i * 10.0);
        price(cod, 4, "F" + std::to_string(i), "FONDO " + std::to_string(i), 0);
      }
    }
  }
  std::string printed() { return print::testing::read_file(print::stream_path()); }
};

TEST_F(Printouts, TariffListAloneAndWithPrices) {
  many();
  at_end("CTAR");
  // 'S' prints the tariffs alone and 'C' prints them with conventions. The third F8 answers the
  // question with Esc, which also prints the prices.
  script().key(key::F8).key('S').key('O');
  saw({"Stampo"});
  script().key(key::F8).key('C').key('O');
  script().key(key::F8).key(key::Esc).key('O').key(key::Esc);
  EXPECT_FALSE(TAB_CTAR(false));
  EXPECT_EQ(oracle("ctarconv"), "ok 2\n");
  const std::string file = printed();
  // The ESC byte of T07's description does not reach the stream: the text shows a space in its
  // place.
  EXPECT_EQ(file.find('\x1b' + std::string("(s3B")), std::string::npos);
  EXPECT_NE(file.find("CORONA (s3BORO"), std::string::npos);
  EXPECT_TRUE(table("CTAR").eof());
}

TEST_F(Printouts, TariffListAloneMatchesTheOracle) {
  many();
  at_end("CTAR");
  script().key(key::F8).key('S').key('O').key(key::Esc);
  EXPECT_FALSE(TAB_CTAR(true));
  EXPECT_EQ(oracle("ctar"), "ok 2\n");
}

TEST_F(Printouts, OperatorsMatchTheOracle) {
  // Codes 10 to 69. Every seventh operator gets a 64-character note, and ZZ's description holds an
  // ESC byte.
  for (int i = 0; i < 60; ++i)
    op(std::to_string(10 + i), "OPERATORE " + std::to_string(i),
       i % 7 == 0 ? std::string(30, 'A') + std::string(30, 'B') + "CCCC" : "");
  op("ZZ", "CON NOTA \x1b", "  corta");
  at_end("COPE");
  script().key(key::F8).key('O').key(key::Esc);
  EXPECT_FALSE(TAB_COPE());
  EXPECT_EQ(oracle("cope"), "ok 2\n");
  // No compressed print for this one.
  EXPECT_EQ(printed().find('\x0f'), std::string::npos);
}

TEST_F(Printouts, AConventionMatchesTheOracleAndLogsWhatItSkips) {
  many();
  at_end("CONV");
  script().key(key::F8).key('O').key(key::Esc);
  // The convention printed is 3, the first row. The log shows C41 printed and F41, a price of
  // convention 4, skipped.
  saw({"stampa:C41", "salta:F41"});
  EXPECT_FALSE(CONV());
  EXPECT_EQ(oracle("conv 3"), "ok 1\n");
  EXPECT_NE(printed().find("SCONTO:  0.00"), std::string::npos);
}

TEST_F(Printouts, AConventionWithoutPricesPrintsItsHeaderAndFooter) {
  price("A01", 3, "X", "ALTRA", 5);
  at_end("CONV");
  // Down reaches convention 4, which has no prices, yet its header and footer print with the 12.50
  // discount.
  script().key(key::Down).key(key::F8).key('O').key(key::Esc);
  EXPECT_FALSE(CONV());
  EXPECT_EQ(oracle("conv 4"), "ok 1\n");
  EXPECT_NE(printed().find("SCONTO: 12.50"), std::string::npos);
}

TEST_F(Printouts, WithoutPricesAConventionPrintsNothing) {
  at_end("CONV");
  script().key(key::F8).key('O').key(key::Esc);
  EXPECT_FALSE(CONV());
  // With no price rows at all, no stream file is written.
  EXPECT_FALSE(fs::exists(print::stream_path()));
}

TEST_F(Printouts, AnEmptyTableIsNotPrinted) {
  at_end("CTAR");
  script().key(key::F8);
  saw({"OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE"});
  script().key(key::Enter).key(key::Esc);
  EXPECT_FALSE(TAB_CTAR(true));
  at_end("COPE");
  script().key(key::F8);
  saw({"OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE"});
  script().key(key::Enter).key(key::Esc);
  EXPECT_FALSE(TAB_COPE());
  // The refused print leaves no .prn file in the data folder.
  for (const auto& e : fs::directory_iterator(folder_.path()))
    EXPECT_NE(platform::core::lower(e.path().extension().string()), ".prn") << e.path();
}

TEST_F(Printouts, AJobThatCannotStartPrintsNothing) {
  tariff("A01", "VISITA");
  op("AB", "ALFA");
  at_end("CTAR");
  // The print is interrupted before it starts. The Enters dismiss the notices that follow, and no
  // .prn file remains for either table.
  script().key(key::F8).key('S').key(key::Esc).key(key::Enter).key(key::Enter).key(key::Esc);
  EXPECT_FALSE(TAB_CTAR(true));
  at_end("COPE");
  script().key(key::F8).key(key::Esc).key(key::Enter).key(key::Enter).key(key::Esc);
  EXPECT_FALSE(TAB_COPE());
  saw({"STAMPANTE NON DISPONIBILE", "INTERRUZIONE"});
  for (const auto& e : fs::directory_iterator(folder_.path()))
    EXPECT_NE(platform::core::lower(e.path().extension().string()), ".prn") << e.path();
}

TEST_F(Printouts, EscStopsTheListAfterTheCurrentTariff) {
  many();
  at_end("CTAR");
  // The Esc is waiting when the job begins.
  script().key(key::F8).key('S').type_ahead({'O', key::Esc}).key(key::Enter);
  saw({"INTERRUZIONE"});
  script().key(key::Esc);
  EXPECT_FALSE(TAB_CTAR(true));
  const std::string file = printed();
  EXPECT_EQ(std::count(file.begin(), file.end(), '\f'), 1);
  const auto pages = print::testing::split_pages(file);
  EXPECT_NE(pages[0].find("* STAMPA INTERROTTA *"), std::string::npos);
  EXPECT_NE(pages[0].find("T00"), std::string::npos);
  EXPECT_EQ(pages[0].find("T01"), std::string::npos);
}

TEST_F(Printouts, ThePdfDeviceShowsTheSameLines) {
  // A 30-character note followed by "SECONDA RIGA" puts that text on its own second line. The
  // 1234.5 price shows as 1.234,50.
  tariff("A01", "VISITA", 1234.5, std::string(30, 'x') + "SECONDA RIGA");
  // Both display variables are unset for the run, and the pdf entry of the settings file names
  // pdfmake as the tool.
  ScopedEnv display("DISPLAY", std::nullopt);
  ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  INIPUT(AINI(), std::string("pdf"), std::string("pdfmake"), "");
  at_end("CTAR");
  script().key(key::F8).key('S').key('P').key(key::Enter).key(key::Esc);
  EXPECT_FALSE(TAB_CTAR(true));
  EXPECT_EQ(oracle("ctar"), "ok 1\n");
  fs::path pdf = print::stream_path();
  pdf.replace_extension(".pdf");
  // pdftotext with -layout gives the PDF's text, which must hold the title, the amount and the
  // note's second line.
  const auto r = print::testing::run_tool({"pdftotext", "-layout", pdf.string(), "-"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("TABELLA TARIFFARIO"), std::string::npos);
  EXPECT_NE(r.output.find("1.234,50"), std::string::npos);
  EXPECT_NE(r.output.find("SECONDA RIGA"), std::string::npos);
}

}  // namespace

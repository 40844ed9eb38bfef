/*
 * Checks the lookups of lookups.h against the rows this fixture adds to the tables that
 * PracticeTables sets up. The tests cover the empty values and derived members a missing key
 * gives, the defaults for a patient's nation and office code, a quote taking its patient's
 * convention, and a convention price falling back to the tariff. They also check that keys match
 * exactly at their padded width, and that a lookup leaves the looked-up table's record, order and
 * end-of-file state as they were, along with the caller's area. SEEKCCLI's positioning and
 * STRANIERO's choice between the quote's nation and the patient's nation are tested too.
 */
#include "datamodel/lookups.h"

#include <gtest/gtest.h>

#include <functional>

#include "datamodel/practice_tables_test.h"
#include "lib/db/records.h"
#include "platform/console/keys.h"

namespace {

namespace key = platform::console::key;
using dmtest::num;
using dmtest::PracticeTables;
using platform::core::Date;
using platform::core::Money;
using platform::core::Value;

class Lookups : public PracticeTables {
 public:
  void SetUp() override {
    PracticeTables::SetUp();
    // The leading blanks in COGNOME show that nominativo is trimmed: "  ROSSI", a blank and
    // "MARIO" give "ROSSI MARIO".
    add("CCLI", {{"CRIF", num(5, 6)},
                 {"COGNOME", std::string("  ROSSI")},
                 {"NOME", std::string("MARIO")},
                 {"DNASCITA", Date::from_ymd(1970, 3, 4)},
                 {"LNASCITA", std::string("ROMA")},
                 {"ARIF", num(3, 6)},
                 {"CODUFFPA", std::string("XXXXXXX")}});
    add("CCLI", {{"CRIF", num(6, 6)},
                 {"COGNOME", std::string("BIANCHI")},
                 {"NAZI", std::string("DE")},
                 {"CODUFFPA", std::string("XXXXXXX")}});
    add("CCLI",
        {{"CRIF", num(7, 6)}, {"NAZI", std::string("IT")}, {"CODUFFPA", std::string("XXXXXXX")}});
    // Quote 11 belongs to patient 5, so its arif of 3 comes from CCLI. CAP and CITTA without SP
    // give "00100 ROMA ()".
    add("CINT", {{"CRIF", num(5, 6)},
                 {"RIF", num(11, 6)},
                 {"COGNOME", std::string("ROSSI")},
                 {"NOME", std::string("ANNA")},
                 {"CAP", std::string("00100")},
                 {"CITTA", std::string("ROMA")},
                 {"CNTSOLLECI", num(2, 1)},
                 {"DPRRICHIAM", Date::from_ymd(2023, 6, 1)}});
    add("CONV", {{"ARIF", num(3, 6)}, {"DESCR", std::string("CRAL")}, {"SCONTO", num(10, 5, 2)}});
    add("COPE", {{"COD", std::string("AB")}, {"DESCR", std::string("DOTT. ALFA")}});
    add("CTAR", {{"COD", std::string("A01")},
                 {"DESCR", std::string("VISITA")},
                 {"PREZZO", num(50, 12, 2)}});
    add("CTAR", {{"COD", std::string("B02")},
                 {"DESCR", std::string("IGIENE")},
                 {"PREZZO", num(80, 12, 2)}});
    // Only tariff A01 has a price row under convention 3, so B02 falls back to its own tariff
    // values.
    add("CTAC", {{"ARIF", num(3, 6)},
                 {"COD_CTAR", std::string("A01")},
                 {"ALT_COD", std::string("V1")},
                 {"ALT_DESCR", std::string("VISITA CRAL")},
                 {"PREZZO", num(40, 11, 2)}});
    // CINT is the caller's area in every test unless a test selects another.
    ASSERT_TRUE(ws().select("CINT"));
  }
};

// With nothing found, nominativo is a trimmed blank surname, a blank and a trimmed blank name,
// which is " ". nascita is the empty date's text followed by " A: ".
TEST_F(Lookups, AMissingPatientGivesTheEmptyValuesAndTheirDerivedElements) {
  const PatientRecord p = DCCLI(99);
  EXPECT_EQ(p.crif, 0);
  EXPECT_EQ(p.titolo, std::string(15, ' '));
  EXPECT_EQ(p.cognome, std::string(25, ' '));
  EXPECT_EQ(p.cf, std::string(16, ' '));
  EXPECT_EQ(p.nominativo, " ");
  EXPECT_EQ(p.nascita, "  -  -     A: ");
  EXPECT_EQ(p.nazione, "IT");
  EXPECT_EQ(p.coduffpa, std::string(7, ' '));
  EXPECT_TRUE(p.dnascita.empty());
  const Value all = DCCLI(99, 0);
  // Array indices are 0-based while elements are 1-based. Index 22 is element 23, the second copy
  // of nominativo, and index 24 is element 25, the nation.
  ASSERT_EQ(all.as_array().size(), 29u);
  EXPECT_EQ(all.as_array()[0].as_double(), 0);
  EXPECT_EQ(all.as_array()[5].as_text(), std::string(16, ' '));
  EXPECT_EQ(all.as_array()[22].as_text(), " ");
  EXPECT_EQ(all.as_array()[24].as_text(), "IT");
}

TEST_F(Lookups, PatientElementsAndTheirDerivedValues) {
  EXPECT_EQ(DCCLI(5, 19).as_text(), "ROSSI MARIO");
  EXPECT_EQ(DCCLI(5, 23).as_text(), "ROSSI MARIO");
  EXPECT_EQ(DCCLI(5, 20).as_text(), "04-03-1970 A: ROMA");
  EXPECT_EQ(DCCLI(5, 21).as_double(), 3);
  EXPECT_EQ(DCCLI(5, 7).as_date(), Date::from_ymd(1970, 3, 4));
  // Element 30 is past kElements (29), so it is nil.
  EXPECT_TRUE(DCCLI(5, 30).is_nil());
  struct Case {
    long crif;
    const char* nazione;
    const char* coduffpa;
  } cases[] = {
      {5, "IT", "0000000"},  // no nation: Italian
      {6, "DE", "XXXXXXX"},  // foreign keeps the code for abroad
      {7, "IT", "0000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crif);
    EXPECT_EQ(DCCLI(c.crif, 25).as_text(), c.nazione);
    EXPECT_EQ(DCCLI(c.crif, 27).as_text(), c.coduffpa);
  }
}

TEST_F(Lookups, QuoteHeaderWithItsPatientsConvention) {
  const QuoteRecord q = DCINT(11);
  EXPECT_EQ(q.rif, 11);
  EXPECT_EQ(q.nominativo, "ROSSI ANNA");
  EXPECT_EQ(q.localita, "00100 ROMA ()");  // no province
  EXPECT_EQ(q.arif, 3);                    // from the patient, CRIF 5
  const Value all = DCINT(11, 0);
  ASSERT_EQ(all.as_array().size(), 26u);
  EXPECT_EQ(all.as_array()[13].as_double(), 2);                         // 14: CNTSOLLECI
  EXPECT_EQ(all.as_array()[16].as_date(), Date::from_ymd(2023, 6, 1));  // 17: DPRRICHIAM
  // Element 24 is never set.
  EXPECT_TRUE(all.as_array()[23].is_nil());
  EXPECT_EQ(all.as_array()[24].as_text(), "ROSSI ANNA");
  // CINT's NAZI is read as stored, two blanks here, with none of the "IT" default a patient's
  // nation gets.
  EXPECT_EQ(all.as_array()[25].as_text(), "  ");  // NAZI as stored
}

TEST_F(Lookups, ConventionPriceOrTheTariffsOwn) {
  const ConventionPriceRecord own = DCTAC(3, "A01");
  // ALT_COD comes padded to its field width, so only its first two characters are compared.
  EXPECT_EQ(own.alt_cod.substr(0, 2), "V1");
  EXPECT_EQ(own.prezzo, Money::from_cents(4000));
  EXPECT_TRUE(own.convenzionato);
  EXPECT_EQ(DCTAC(3, "A01", 6), Value(true));

  // B02 has no row under convention 3. The code appears twice, the price is the tariff's 80.00,
  // and convenzionato stays false.
  const ConventionPriceRecord tariff = DCTAC(3, "B02");
  EXPECT_EQ(tariff.cod_ctar, "B02");
  EXPECT_EQ(tariff.alt_cod, "B02");
  EXPECT_EQ(tariff.alt_descr.substr(0, 6), "IGIENE");
  EXPECT_EQ(tariff.prezzo, Money::from_cents(8000));
  EXPECT_EQ(tariff.arif, 3);
  EXPECT_FALSE(tariff.convenzionato);

  // Neither convention 8 nor tariff Z99 exists. The codes are blank at width 3, the price is zero,
  // and arif keeps the value asked for.
  const ConventionPriceRecord none = DCTAC(8, "Z99");
  EXPECT_EQ(none.cod_ctar, "   ");
  EXPECT_EQ(none.alt_cod, "   ");
  EXPECT_EQ(none.prezzo, Money{});
  EXPECT_EQ(none.arif, 8);
  EXPECT_FALSE(none.convenzionato);

  // The scripted Enter dismisses the alert that DCTAC shows when it has no tariff code.
  script().key(key::Enter);
  const ConventionPriceRecord no_code = DCTAC(3);
  EXPECT_GT(spy().screens_with("Errore: DCTAC deve avere due parametri minimo"), 0);
  EXPECT_EQ(no_code.arif, 3);
  EXPECT_FALSE(no_code.convenzionato);
}

TEST_F(Lookups, KeysArePaddedToTheirWidthSoAShortCodeFindsNothing) {
  // A blank tariff code as a new tariff has it before it is filled.
  add("CTAR", {{"DESCR", std::string("NUOVA")}});
  struct Case {
    const char* what;
    std::function<Value()> lookup;
    Value want;
  } cases[] = {
      {"operator by its code", [] { return DCOPE("AB", 2); },
       std::string("DOTT. ALFA") + std::string(20, ' ')},
      {"operator by a prefix", [] { return DCOPE("A", 1); }, std::string("  ")},
      {"operator by a longer code", [] { return DCOPE("ABC", 1); }, std::string("  ")},
      {"tariff by an empty code", [] { return DCTAR("", 2); }, std::string(45, ' ')},
      {"tariff by a prefix", [] { return DCTAR("A", 1); }, std::string("   ")},
      {"convention 0", [] { return DCONV(0, 3); }, num(0, 5, 2)},
      {"convention 3", [] { return DCONV(3, 2); }, std::string("CRAL") + std::string(36, ' ')},
      {"convention price by a prefix", [] { return DCTAC(3, "A", 6); }, Value(false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Value got = c.lookup();
    // Numbers are compared by value alone, leaving out the width and decimals that num() gives
    // them.
    if (c.want.is_number()) {
      EXPECT_EQ(got.as_double(), c.want.as_double());
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
  // Convention 0 is not found, so descr is blank at its width of 40.
  EXPECT_EQ(DCONV(0).descr, std::string(40, ' '));
}

// Each lookup runs twice, once with the table on record 1 and once past its last record. The final
// case checks CTAR, which DCTAC reads when the convention has no row.
TEST_F(Lookups, TheLookedUpTableKeepsItsPositionAndOrderAndTheCallerItsArea) {
  struct Case {
    const char* alias;
    std::function<void()> lookup;
  } cases[] = {
      {"CCLI", [] { (void)DCCLI(6); }},
      {"CCLI", [] { (void)DCCLI(42); }},
      {"CINT", [] { (void)DCINT(11); }},
      {"CTAR", [] { (void)DCTAR("B02"); }},
      {"CTAC", [] { (void)DCTAC(3, "A01"); }},
      {"CTAR", [] { (void)DCTAC(3, "B02"); }},  // through the tariff
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias);
    platform::dbf::WorkArea& t = table(c.alias);
    // On the first record of the second order, then past the last record.
    ASSERT_TRUE(t.set_order(2).ok() || t.set_order(1).ok());
    const int order = t.order();
    ASSERT_TRUE(t.go_to(1).ok());
    // COPE becomes the caller's area and must still be selected after each lookup.
    ASSERT_TRUE(ws().select("COPE"));
    c.lookup();
    EXPECT_EQ(ws().current_alias(), "COPE");
    EXPECT_EQ(t.recno(), 1u);
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.order(), order);

    ASSERT_TRUE(t.go_bottom().ok());
    ASSERT_TRUE(t.skip(1).ok());
    ASSERT_TRUE(t.eof());
    // The end-of-file position's record number must come back unchanged, not just the end-of-file
    // flag.
    const std::uint32_t phantom = t.recno();
    c.lookup();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recno(), phantom);
    EXPECT_EQ(t.order(), order);
  }
}

TEST_F(Lookups, SeekPatientStaysOnAFoundOneAndGoesBackOtherwise) {
  platform::dbf::WorkArea& ccli = table("CCLI");
  // Record 2 is patient 6, and patient 42 does not exist, so the pointer stays on record 2.
  // Patient 7 is record 3.
  ASSERT_TRUE(ccli.go_to(2).ok());
  EXPECT_FALSE(SEEKCCLI(42));
  EXPECT_EQ(ccli.recno(), 2u);
  EXPECT_TRUE(SEEKCCLI(7));
  EXPECT_EQ(ccli.recno(), 3u);
  // SEEKCCLI seeks in order 3, yet the order CCLI had is kept.
  EXPECT_EQ(ccli.order(), 1);  // the order it had
  EXPECT_EQ(ws().current_alias(), "CINT");
}

TEST_F(Lookups, ForeignPatientsFromTheQuoteOrThePatient) {
  // Quote 12 belongs to patient 6 with nation "it", which upper-cased counts as Italian and
  // outweighs the patient's "DE".
  add("CINT", {{"CRIF", num(6, 6)}, {"RIF", num(12, 6)}, {"NAZI", std::string("it")}});
  add("CCLI", {{"CRIF", num(8, 6)}, {"NAZI", std::string("de")}});
  add("CCLI", {{"CRIF", num(9, 6)}, {"NAZI", std::string("IT")}});
  struct Case {
    const char* what;
    long crif;
    // Record 1 is quote 11 of patient 5, so for patient 6 the quote is not his and the patient's
    // own nation decides.
    std::uint32_t quote;  // CINT's current record, 0: past the last
    bool foreign;
  } cases[] = {
      {"quote without nation, patient without nation", 5, 1, false},
      {"quote in Italy, patient in Germany", 6, 2, false},
      {"no quote of his, patient in Germany", 6, 1, true},
      {"no quote, nation in lower case", 8, 0, true},
      {"no quote, Italian patient", 9, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(table("CINT").go_to(c.quote).ok());
    spy().shown.clear();
    // Enter is scripted only for a foreign patient, since only then does STRANIERO show its alert.
    if (c.foreign) script().key(key::Enter);
    EXPECT_EQ(STRANIERO(c.crif), c.foreign);
    EXPECT_EQ(spy().screens_with("STRANIERO") > 0, c.foreign);
  }
}

}  // namespace

#include "datamodel/chk_full.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "datamodel/chk_test_support.h"
#include "platform/console/keys.h"

namespace {

namespace key = platform::console::key;
using ::testing::ElementsAre;

class ChkFull : public dmtest::CheckFolder {
 public:
  // Enter at each pause and at the closing alert.
  void answer(int enters) {
    for (int i = 0; i < enters; ++i) script().key(key::Enter);
  }
};

const dmtest::Rows kFaults = {
    {"ccli.dbf", "CRIF=0;COGNOME=Zero"},
    {"ccli.dbf", "CRIF=1;COGNOME=Rossi;NOME=Mario"},
    {"ccli.dbf", "CRIF=2;COGNOME=Verdi;NOME=Luca"},
    {"ccli.dbf", "CRIF=2;COGNOME=Verdi;NOME=Luca"},
    {"cint.dbf", "RIF=10;CRIF=1;COGNOME=ROSSI;NOME=mario;COD_OPE=AA"},
    {"cint.dbf", "RIF=11;CRIF=2;COGNOME=Verdi;NOME=Luca;COD_OPE=BB"},
    // A line feed in a name must not break the log's lines.
    {"cint.dbf", "RIF=11;CRIF=2;COGNOME=Ne\nri;NOME=Ugo;COD_OPE=BB"},
    {"cint.dbf", "RIF=12;CRIF=0;COGNOME=Senza;NOME=Paziente"},
    {"cdat.dbf", "RIF=11;IDX=1;COD_TAR=T01;DESEGUITO=2024-02-01"},
    // Invoices: the last of a year, then 1, 2, a gap to 4, 4 again.
    {"cfat.dbf", "FRIF=1;RIF=10;NUMERO=120;DEMISS=2023-12-20;COD_OPE=AA"},
    {"cfat.dbf", "FRIF=2;RIF=10;NUMERO=1;DEMISS=2024-01-10"},
    {"cfat.dbf", "FRIF=3;RIF=10;NUMERO=2;DEMISS=2024-01-20;COD_OPE=ZZ"},
    {"cfat.dbf", "FRIF=4;RIF=11;NUMERO=4;DEMISS=2024-02-01;COD_OPE=BB"},
    {"cfat.dbf", "FRIF=5;RIF=11;NUMERO=4;DEMISS=2024-02-05;COD_OPE=BB"},
    {"cfat.dbf", "FRIF=6;RIF=99;NUMERO=5;DEMISS=2024-02-10;COD_OPE=AA"},
    {"cfat.dbf", "FRIF=7;RIF=-1;NUMERO=6;DEMISS=2024-02-11"},
    // Another series: 4, 6 and 5, the 5 dated after the 6.
    {"cfat.dbf", "FRIF=8;RIF=10;NUMERO=4;VERSIONEPA=EST;DEMISS=2024-03-01;COD_OPE=AA"},
    {"cfat.dbf", "FRIF=9;RIF=10;NUMERO=6;VERSIONEPA=EST;DEMISS=2024-03-02;COD_OPE=AA"},
    {"cfat.dbf", "FRIF=10;RIF=10;NUMERO=5;VERSIONEPA=EST;DEMISS=2024-03-03;COD_OPE=AA"},
};

TEST_F(ChkFull, WritesEachFindingUnderTheDatedHeadingAndFillsEmptyOperatorCodes) {
  open_with(kFaults);
  // The window's frame down the screen's last column, corners included.
  std::string right_border = "\n┐";
  for (int row = 2; row < 24; ++row) right_border += "\n│";
  right_border += "\n┘";
  script().expect(
      platform::console::ScreenExpect{.text = right_border, .top = 1, .left = 79, .width = 1});
  answer(7);  // a pause after each of the five sections, the end, the alert
  CHK_FULL();
  EXPECT_EQ(read("chk_full.log"),
            "\r\n"
            "----------------\r\n"
            "Data:15-01-2024\r\n"
            "----------------\r\n"
            "cfat->cod_ope Diverso cint->cod_ope in fattura:2 del:20-01-2024\r\n"
            "CFAT.DBF: trovato cfat->rif:99 che punta ad una cartella inesistente in CINT.DBF!\r\n"
            "CFAT.DBF: Buco Numerazione:20-01-2024   2 --> 01-02-2024   4\r\n"
            "CFAT.DBF: Numero Duplicato:01-02-2024   4 --> 05-02-2024   4\r\n"
            "CFAT.DBF: Buco Numerazione:01-03-2024   4 --> 02-03-2024   6\r\n"
            "CFAT.DBF: Fuori Sequenza:02-03-2024   6 --> 03-03-2024   5\r\n"
            "CFAT.DBF: Buco Numerazione:02-03-2024   6 --> 03-03-2024   5\r\n"
            "CCLI.DBF: trovato duplicato di crif:     2\r\n"
            "CINT.DBF: trovato duplicato di rif:11 Ugo Ne ri  cint->crif:2\r\n"
            "  CDAT.DBF: ope:T01 del:01-02-2024 recno():1\r\n"
            "  CFAT.DBF: nr:4 del:01-02-2024 recno():4\r\n"
            "  CFAT.DBF: nr:4 del:05-02-2024 recno():5\r\n"
            "CINT.DBF Chk cartelle:VERDI LUCA --> ne ri ugo\r\n");
  EXPECT_THAT(column("CFAT", "COD_OPE"),
              ElementsAre("AA", "AA", "ZZ", "BB", "BB", "AA", "", "AA", "AA", "AA"));
  EXPECT_GT(spy().screens_with("Errori registrati nel file:chk_full.log"), 0);
  EXPECT_GT(spy().screens_with("CONTROLLO NUMERI PROGRESSIVI"), 0);
}

TEST_F(ChkFull, AnInvoiceLockedElsewhereKeepsItsEmptyOperatorCode) {
  open_with({{"cint.dbf", "RIF=10;CRIF=1;COD_OPE=AA"},
             {"ccli.dbf", "CRIF=1"},
             {"cfat.dbf", "FRIF=1;RIF=10;NUMERO=1;DEMISS=2024-01-10"}});
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cfat") + " CFAT 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 1"), "ok");
  // The rebuild is refused the table the other workstation holds; the
  // invoice's lock is refused after a second.
  script().wait_ms(5001).key(key::Enter).wait_ms(1500);
  answer(2);  // no findings: the end and the alert
  CHK_FULL();
  EXPECT_THAT(column("CFAT", "COD_OPE"), ElementsAre(""));
  EXPECT_EQ(read("chk_full.log"),
            "\r\n----------------\r\nData:15-01-2024\r\n----------------\r\n");
}

}  // namespace

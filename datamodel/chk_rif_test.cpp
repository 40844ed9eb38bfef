#include "datamodel/chk_rif.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "datamodel/chk_test_support.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using ::testing::ElementsAre;

class ChkRif : public dmtest::CheckFolder {};

// Patient 1 exists; quotes 11 and 12 belong to the deleted patient 7, an
// anamnesis to the deleted patient 8; invoice 99's quote is gone; 0 and -1
// mean "none".
const dmtest::Rows kLost = {
    {"ccli.dbf", "CRIF=1;COGNOME=Rossi;NOME=Mario"},
    {"cint.dbf", "RIF=10;CRIF=1;COGNOME=Rossi;NOME=Mario;DPREVE=2024-01-02"},
    {"cint.dbf", "RIF=11;CRIF=7;COGNOME=Bianchi Bianchi Bianchi;NOME=Anna;DPREVE=2024-01-03"},
    {"cint.dbf", "RIF=12;CRIF=7;COGNOME=Bianchi;NOME=Anna;DPREVE=2024-01-04"},
    {"info.dbf", "CRIF=8;DATA=2024-01-05"},
    {"scad.dbf", "CRIF=0;DATA=2024-01-06"},
    {"cdat.dbf", "RIF=10;IDX=1"},
    {"cfat.dbf", "FRIF=1;RIF=-1;NUMERO=1"},
    {"cfat.dbf", "FRIF=2;RIF=99;NUMERO=2"},
    {"lett.dbf", "RIF=0"},
};

TEST_F(ChkRif, ReportsLostReferencesOnceAndBringsMissingPatientsBack) {
  open_with(kLost);
  CHK_RIF();
  EXPECT_EQ(read("error"),
            "NOT OK: cint->crif:         7\r\n"
            "NOT OK: info->crif:         8\r\n"
            "NOT OK: cfat->rif:        99\r\n");
  // One placeholder for both quotes of patient 7, named after the first.
  EXPECT_THAT(column("CCLI", "CRIF"), ElementsAre("1", "7", "8"));
  EXPECT_THAT(column("CCLI", "COGNOME"), ElementsAre("Rossi", ">>>Bianchi Bianchi Bianch", ">>>"));
  EXPECT_THAT(column("CCLI", "NOME"), ElementsAre("Mario", ">>>Anna", ">>>"));

  // A second run finds the patients; only the invoice is still lost.
  CHK_RIF();
  EXPECT_EQ(read("error"),
            "NOT OK: cint->crif:         7\r\n"
            "NOT OK: info->crif:         8\r\n"
            "NOT OK: cfat->rif:        99\r\n"
            "NOT OK: cfat->rif:        99\r\n");
  EXPECT_EQ(column("CCLI", "CRIF").size(), 3u);
}

// A record that is no record (its deletion flag zeroed, as a cut and a
// write past it leave) is named in the log before the walk, which meets
// it and ends the program through the error handler.
TEST_F(ChkRif, NamesARecordThatIsNoRecord) {
  open_with(kLost);
  {
    std::fstream f(path("lett.dbf"), std::ios::in | std::ios::out | std::ios::binary);
    char head[12];
    f.read(head, sizeof head);
    const auto header = static_cast<unsigned char>(head[8]) | static_cast<unsigned char>(head[9])
                                                                  << 8;
    f.seekp(header);
    f.put('\0');
  }
  EXPECT_ANY_THROW(CHK_RIF());
  const std::string log = read("error");
  EXPECT_TRUE(log.starts_with(
      "NOT OK: cint->crif:         7\r\n"
      "NOT OK: info->crif:         8\r\n"
      "NOT OK: cfat->rif:        99\r\n"
      "NOT OK: LETT.DBF: record 1 damaged: its deletion flag is 0x00, neither blank nor "
      "'*'\r\n"))
      << log;
}

TEST_F(ChkRif, WithoutTheEditRightReportsButAddsNoPatient) {
  open_with(kLost);
  EDITABLE(false);
  CHK_RIF();
  EDITABLE(true);
  EXPECT_EQ(read("error"),
            "NOT OK: cint->crif:         7\r\n"
            "NOT OK: cint->crif:         7\r\n"
            "NOT OK: info->crif:         8\r\n"
            "NOT OK: cfat->rif:        99\r\n");
  EXPECT_THAT(column("CCLI", "CRIF"), ElementsAre("1"));
}

TEST_F(ChkRif, EscEndsTheCheckBeforeAnyRepair) {
  open_with(kLost);
  console_.put_key(key::Esc);  // pressed while the check runs
  script()
      .expect(
          ScreenExpect{.text = "┌─CONTROLLO RIFERIMENTI PERSI", .top = 2, .left = 2, .width = 29})
      .expect(ScreenExpect{.text = "┌─ERRORI─", .top = 10, .left = 10, .width = 9})
      .key(key::Enter);
  CHK_RIF();
  EXPECT_GT(spy().screens_with("INTERRUZIONE"), 0);
  EXPECT_EQ(read("error"), "");
  EXPECT_THAT(column("CCLI", "CRIF"), ElementsAre("1"));
}

}  // namespace

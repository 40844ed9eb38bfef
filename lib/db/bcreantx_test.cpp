/*
 * Tests BCREANTX, which builds an index file for a table from a key expression and attaches it to
 * the table's work area. The fixture creates the table movi, opens it as MOVI and adds three
 * records out of name order, so an index on the name can be checked by reading its top record. The
 * first test follows the list of attached indexes across several cases: a missing file, an
 * existing file left alone, a second table and a forced rebuild. The second test has a peer keep
 * the table from being opened exclusively, and expects the three alert boxes and a false result.
 */
#include "lib/db/bcreantx.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/db/test_support.h"
#include "platform/console/keys.h"
#include "platform/os/paths.h"

namespace {

namespace key = platform::console::key;
using dbtest::DbTest;
using dbtest::Peer;

// Every test starts from the open MOVI table that SetUp leaves current, holding the records 3
// carla, 1 anna and 2 bruno.
class Bcreantx : public DbTest {
 public:
  void SetUp() override {
    make_table("movi");
    ASSERT_TRUE(ws().use(path("movi"), "MOVI").ok());
    // The records go in out of name order, so a correct name index puts anna at the top while
    // record order starts with carla.
    add(3, "carla");
    add(1, "anna");
    add(2, "bruno");
  }
  // True when find_existing finds the file built from `name` under the test's folder, for example
  // "movi1.ntx".
  bool exists(const std::string& name) {
    return platform::os::find_existing(path(name)).has_value();
  }
};

// After two builds the area holds two orders, and order 2 is the upper(name) index. Its top record
// is anna, padded to the field's width of 10.
TEST_F(Bcreantx, BuildsMissingIndexesOneAtATimeAndAttachesTheTablesList) {
  EXPECT_TRUE(BCREANTX(true, path("movi"), path("movi1"), "str(movi->num,6)"));
  EXPECT_TRUE(exists("movi1.ntx"));
  EXPECT_TRUE(BCREANTX(true, path("movi"), path("movi2"), "upper(movi->name)"));
  auto& a = ws().current();
  EXPECT_EQ(a.alias(), "MOVI");
  ASSERT_EQ(a.order_count(), 2);
  ASSERT_TRUE(a.set_order(2).ok());
  ASSERT_TRUE(a.go_top().ok());
  EXPECT_EQ(a.get("NAME").value().as_text(), "anna      ");
  // Building shows at least one screen with this text. The later check expects none when an
  // existing file is only attached.
  EXPECT_GT(spy().screens_with("File indice (BAG)"), 0);

  // An existing file, nothing forced: only that file is attached.
  spy().shown.clear();
  // Closing and reopening leaves MOVI with no orders attached, so a count of 1 shows that only
  // movi2, already on disk, was attached.
  ASSERT_TRUE(ws().close().ok());
  ASSERT_TRUE(ws().use(path("movi"), "MOVI").ok());
  EXPECT_TRUE(BCREANTX(true, path("movi"), path("movi2"), "upper(movi->name)"));
  EXPECT_EQ(ws().current().order_count(), 1);
  EXPECT_EQ(spy().screens_with("File indice (BAG)"), 0);

  // Another table starts a new list: a forced rebuild attaches only its files.
  make_table("tipi");
  ASSERT_TRUE(ws().use(path("tipi"), "TIPI").ok());
  EXPECT_TRUE(BCREANTX(true, path("tipi"), path("tipi1"), "str(tipi->num,6)"));
  // The trailing true forces a rebuild. The count of 2 shows that only tipi1 and tipi2 are
  // attached and none of movi's files.
  EXPECT_TRUE(BCREANTX(true, path("tipi"), path("tipi2"), "upper(tipi->name)", true));
  EXPECT_EQ(ws().current().alias(), "TIPI");
  EXPECT_EQ(ws().current().order_count(), 2);
  // With false as the first argument and tipi3 missing, the call gives false and no file is
  // written.
  EXPECT_FALSE(BCREANTX(false, path("tipi"), path("tipi3"), "str(tipi->num,6)"));
  EXPECT_FALSE(exists("tipi3.ntx"));
}

TEST_F(Bcreantx, ARefusedExclusiveOpenIsReportedAndGivesFalse) {
  ASSERT_TRUE(ws().close().ok());
  ASSERT_TRUE(ws().use(path("movi"), "MOVI").ok());
  Peer peer;
  // The peer holds movi.dbf open, so the exclusive open that BCREANTX needs is refused.
  ASSERT_EQ(peer.ask("open " + path("movi.dbf") + " MOVI 0"), "ok");
  // The script lets more than five seconds pass before the denial appears, then answers each of
  // the three boxes with Enter.
  script()
      .wait_ms(5001)
      .expect(dbtest::anywhere("ACCESSO NEGATO AL FILE:"))
      .key(key::Enter)
      .expect(dbtest::anywhere("INTERRUZIONE: impossibile ricostruire gli indici"))
      .key(key::Enter)
      .expect(dbtest::anywhere("Impossibile ricostruire indice"))
      .key(key::Enter);
  EXPECT_FALSE(BCREANTX(true, path("movi"), path("movi1"), "str(movi->num,6)"));
  EXPECT_FALSE(exists("movi1.ntx"));
}

}  // namespace

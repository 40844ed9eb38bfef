#include "datamodel/tablescope.h"

#include <gtest/gtest.h>

#include "datamodel/test_folder.h"

namespace {

// A settings table of three records (NUM 1..3) open as CSETUP in area 1,
// ordered by NUM, and another table selected in area 2.
class Scopes : public dmtest::DataFolderTest {
 public:
  Scopes() {
    make_table("csetup.dbf");
    ws().select(1);
    EXPECT_TRUE(ws().use(path("csetup.dbf"), "CSETUP").ok());
    for (int n : {3, 1, 2}) add(n, "R" + std::to_string(n));
    EXPECT_TRUE(ws().current().create_index(dir() + "CSETUP1", "str(csetup->num,6)", false).ok());
    EXPECT_TRUE(ws().current().set_order(0).ok());
    make_table("other.dbf");
    ws().select(2);
    EXPECT_TRUE(ws().use(path("other.dbf"), "OTHER").ok());
  }
  platform::dbf::WorkArea& csetup() { return *ws().find("CSETUP"); }
  void stand_at(std::uint32_t recno) { ASSERT_TRUE(csetup().go_to(recno).ok()); }
  void stand_past_end() { ASSERT_TRUE(csetup().go_to(99).ok()); }
};

struct SettingsCase {
  const char* name;
  SettingsRecord::Use use;
  bool past_end;        // where CSETUP stood before: past its end, or on record 2
  long read;            // NUM of the record the scope reads
  bool after_past_end;  // where it stands afterwards
  std::uint32_t after;  // the record afterwards when not past the end
};

class SettingsRecordCases : public Scopes, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsRecordCases, ReadsTheRightRecordAndLeavesThePlaceAsItsUseSays) {
  const SettingsCase& c = GetParam();
  if (c.past_end)
    stand_past_end();
  else
    stand_at(2);
  {
    const SettingsRecord s(c.use);
    ASSERT_TRUE(s.found());
    EXPECT_EQ(ws().current_alias(), "CSETUP");
    EXPECT_EQ(db::number(s.area(), "NUM"), c.read);
  }
  EXPECT_EQ(ws().current_alias(), "OTHER");
  EXPECT_EQ(csetup().eof(), c.after_past_end);
  if (!c.after_past_end) {
    EXPECT_EQ(csetup().recno(), c.after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Uses, SettingsRecordCases,
    ::testing::Values(
        // read: the first record only when past the end, and it stays there
        SettingsCase{"read_past_end", SettingsRecord::Use::read, true, 3, false, 1},
        SettingsCase{"read_on_record", SettingsRecord::Use::read, false, 1, false, 2},
        // look: the same record, the place put back
        SettingsCase{"look_past_end", SettingsRecord::Use::look, true, 3, true, 0},
        SettingsCase{"look_on_record", SettingsRecord::Use::look, false, 1, false, 2},
        // look_from_top: always the first record, the place put back
        SettingsCase{"top_past_end", SettingsRecord::Use::look_from_top, true, 3, true, 0},
        SettingsCase{"top_on_record", SettingsRecord::Use::look_from_top, false, 3, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A change saved by another workstation holds from the next use on, on
// the record the area stood on as on the first one.
TEST_F(Scopes, EveryUseReadsTheRecordAsStoredNow) {
  const SettingsRecord::Use uses[] = {SettingsRecord::Use::read, SettingsRecord::Use::look,
                                      SettingsRecord::Use::look_from_top};
  int round = 0;
  for (const SettingsRecord::Use use : uses) {
    const std::uint32_t recno = use == SettingsRecord::Use::look_from_top ? 1 : 2;
    stand_at(recno);
    {
      const SettingsRecord s(use);
      ASSERT_TRUE(s.found());
    }
    const std::string saved = "B" + std::to_string(++round);
    platform::dbf::Workspace elsewhere;
    ASSERT_TRUE(elsewhere.use(path("csetup.dbf"), "CSETUP").ok());
    platform::dbf::WorkArea& b = elsewhere.current();
    ASSERT_TRUE(b.go_to(recno).ok());
    ASSERT_TRUE(b.lock_record(recno).ok());
    ASSERT_TRUE(b.put("NAME", saved).ok());
    ASSERT_TRUE(b.commit().ok());
    ws().select(2);
    const SettingsRecord s(use);
    ASSERT_TRUE(s.found());
    EXPECT_EQ(trimmed_field(s.area(), "NAME"), saved);
  }
}

TEST_F(Scopes, AnEmptySettingsTableIsOpenButHasNoRecord) {
  ws().select(1);
  ASSERT_TRUE(ws().close().ok());
  make_table("empty.dbf");
  ASSERT_TRUE(ws().use(path("empty.dbf"), "CSETUP").ok());
  ws().select(2);
  const SettingsRecord s;
  EXPECT_TRUE(s.open());
  EXPECT_FALSE(s.found());
}

TEST_F(Scopes, BrowseTableSetsTheOrderAndPutsOrderAndEntryBackOnEsc) {
  stand_at(2);  // NUM 1
  BrowseTable t("CSETUP", 1);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(csetup().order(), 1);
  ASSERT_TRUE(csetup().go_to(3).ok());
  ws().select(2);  // a screen may leave another area selected
  EXPECT_FALSE(t.finish(false));
  EXPECT_EQ(ws().current_alias(), "CSETUP");
  EXPECT_EQ(csetup().order(), 0);
  EXPECT_EQ(csetup().recno(), 2u);
}

TEST_F(Scopes, BrowseTableKeepsTheRecordTheUserChose) {
  stand_at(2);
  BrowseTable t("CSETUP", 1);
  ASSERT_TRUE(csetup().go_to(3).ok());
  EXPECT_TRUE(t.finish(true));
  EXPECT_EQ(csetup().order(), 0);
  EXPECT_EQ(csetup().recno(), 3u);
}

}  // namespace

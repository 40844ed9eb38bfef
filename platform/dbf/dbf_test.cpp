#include <gtest/gtest.h>

#include "platform/core/cp437.h"
#include "platform/dbf/dbf_format.h"
#include "platform/dbf/test_util.h"
#include "platform/dbf/workspace.h"
#include "platform/os/mem_file_system.h"

namespace platform::dbf {
namespace {

using core::Date;
using core::Memo;
using core::Number;
using core::Value;

const Structure kPatients = {
    {"CRIF", 'N', 6, 0}, {"COGNOME", 'C', 20, 0}, {"SALDO", 'N', 9, 2},
    {"NATO", 'D', 8, 0}, {"ATTIVO", 'L', 1, 0},   {"NOTE", 'M', 10, 0},
};

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_OK(ws.create_table("ccli.dbf", kPatients));
    ASSERT_OK(ws.use("ccli", "", {.exclusive = true}));
  }
  // Appends a patient and commits it.
  void add(int crif, const std::string& name, double saldo = 0) {
    WorkArea& a = ws.current();
    ASSERT_OK(a.append_blank());
    ASSERT_OK(a.put("CRIF", Number{static_cast<double>(crif), 6, 0}));
    ASSERT_OK(a.put("COGNOME", name));
    ASSERT_OK(a.put("SALDO", Number{saldo, 9, 2}));
    ASSERT_OK(a.commit());
  }
  Value get(const char* field) {
    auto v = ws.current().get(field);
    EXPECT_TRUE(v.ok()) << v.status().text();
    return v.value();
  }
  os::MemFileSystem mem;
  Workspace ws{mem};
};

TEST_F(TableTest, WritesTheDbaseThreeHeaderByteForByte) {
  add(1, "ROSSI");
  ASSERT_OK(ws.close_all());
  const std::string& d = *mem.bytes("ccli.dbf");
  EXPECT_EQ(static_cast<unsigned char>(d[0]), 0x83);  // with memo
  EXPECT_EQ(d[4], 1);                                 // one record
  const std::size_t header = 32 + 6 * 32 + 1;
  EXPECT_EQ(static_cast<unsigned char>(d[8]) | (static_cast<unsigned char>(d[9]) << 8), header);
  EXPECT_EQ(static_cast<unsigned char>(d[10]), 1 + 6 + 20 + 9 + 8 + 1 + 10);
  EXPECT_EQ(d.substr(32, 5), std::string("CRIF\0", 5));
  EXPECT_EQ(d[32 + 11], 'N');
  EXPECT_EQ(d[32 + 16], 6);
  EXPECT_EQ(d[header - 1], 0x0D);
  EXPECT_EQ(d.substr(header, 1 + 6 + 20 + 9),
            " " + std::string("     1") + "ROSSI" + std::string(15, ' ') + "     0.00");
  EXPECT_EQ(d.back(), 0x1A);
  EXPECT_EQ(d.size(), header + 55 + 1);
}

TEST_F(TableTest, ARecordLeftAfterTheCountByACrashedAppendIsCutAtTheNextOpen) {
  add(1, "ROSSI");
  add(2, "BIANCHI");
  ASSERT_OK(ws.close_all());
  std::string& d = *mem.bytes("ccli.dbf");
  const std::size_t end = d.size() - 1;  // the end mark after two records
  ASSERT_EQ(d[end], 0x1A);
  const std::size_t record = 1 + 6 + 20 + 9 + 8 + 1 + 10;
  for (bool exclusive : {false, true}) {
    // What an append killed after its record but before the count leaves:
    // a third record and a new end mark, the count still two.
    d.resize(end);
    d += " " + std::string(record - 1, 'X') + "\x1a";
    ASSERT_OK(ws.use("ccli", "", {.exclusive = exclusive}));
    EXPECT_EQ(ws.current().reccount().value(), 2u);
    ASSERT_OK(ws.close_all());
    EXPECT_EQ(d.size(), end + 1) << "exclusive " << exclusive;
    EXPECT_EQ(d.back(), 0x1A);
  }
}

TEST_F(TableTest, ReadsBackEveryFieldType) {
  WorkArea& a = ws.current();
  ASSERT_OK(a.append_blank());
  ASSERT_OK(a.put("CRIF", Number{42, 6, 0}));
  ASSERT_OK(a.put("COGNOME", std::string("Perch\x82")));
  ASSERT_OK(a.put("SALDO", Number{-1234.565, 9, 2}));
  ASSERT_OK(a.put("NATO", Date::from_ymd(1961, 2, 28)));
  ASSERT_OK(a.put("ATTIVO", true));
  ASSERT_OK(a.put("NOTE", Memo{"prima riga\r\nseconda"}));
  ASSERT_OK(a.commit());
  ASSERT_OK(ws.close_all());
  ASSERT_OK(ws.use("CCLI.DBF"));
  EXPECT_EQ(get("CRIF").as_double(), 42);
  EXPECT_EQ(get("COGNOME").as_text(), "Perch\x82" + std::string(14, ' '));
  EXPECT_EQ(get("SALDO").as_number().str(), " -1234.57");  // half away from zero
  EXPECT_EQ(get("NATO").as_date(), Date::from_ymd(1961, 2, 28));
  EXPECT_TRUE(get("ATTIVO").as_bool());
  EXPECT_EQ(get("NOTE").as_text(), "prima riga\r\nseconda");
}

TEST_F(TableTest, NumberThatDoesNotFitIsAnErrorAndLeavesTheFieldAlone) {
  add(1, "ROSSI", 5);
  WorkArea& a = ws.current();
  const struct {
    const char* field;
    double value;
  } cases[] = {{"CRIF", 1234567}, {"CRIF", -100000}, {"SALDO", 1000000}, {"SALDO", -99999.995}};
  for (const auto& c : cases) {
    Status s = a.put(c.field, Number{c.value, 10, 2});
    EXPECT_EQ(s.code(), Code::field_overflow) << c.field << " " << c.value;
  }
  EXPECT_OK(a.put("SALDO", Number{999999.99, 9, 2}));
  EXPECT_EQ(get("SALDO").as_double(), 999999.99);
  EXPECT_EQ(get("CRIF").as_double(), 1);
  EXPECT_EQ(a.put("CRIF", std::string("x")).code(), Code::invalid_argument);
}

TEST_F(TableTest, PhantomRecordAtEndOfFileReadsEmptyValues) {
  WorkArea& a = ws.current();
  EXPECT_TRUE(a.eof());
  EXPECT_TRUE(a.bof());
  EXPECT_EQ(a.recno(), 1u);
  EXPECT_EQ(get("COGNOME").as_text(), std::string(20, ' '));
  EXPECT_EQ(get("CRIF").as_double(), 0);
  EXPECT_TRUE(get("NATO").as_date().empty());
  EXPECT_FALSE(get("ATTIVO").as_bool());
  EXPECT_EQ(get("NOTE").as_text(), "");
  add(1, "ROSSI");
  ASSERT_OK(a.go_to(2));
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(get("CRIF").as_double(), 0);
  EXPECT_EQ(a.put("CRIF", Number{3, 6, 0}).code(), Code::invalid_argument);
}

TEST_F(TableTest, NavigationSkipsDeletedRecordsWhenHiddenAndHonoursTheFilter) {
  for (int i = 1; i <= 6; ++i) add(i, "P" + std::to_string(i));
  WorkArea& a = ws.current();
  ASSERT_OK(a.go_to(1));
  ASSERT_OK(a.delete_record());
  ASSERT_OK(a.go_to(4));
  ASSERT_OK(a.delete_record());
  ASSERT_OK(a.commit());
  auto walk = [&] {
    std::vector<std::uint32_t> seen;
    EXPECT_OK(a.go_top());
    while (!a.eof()) {
      seen.push_back(a.recno());
      EXPECT_OK(a.skip());
    }
    return seen;
  };
  EXPECT_EQ(walk(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
  ws.settings().hide_deleted = true;
  EXPECT_EQ(walk(), (std::vector<std::uint32_t>{2, 3, 5, 6}));
  a.set_filter([](WorkArea& w) { return w.get("CRIF").value().as_double() != 5; }, "crif<>5");
  EXPECT_EQ(walk(), (std::vector<std::uint32_t>{2, 3, 6}));
  ASSERT_OK(a.go_bottom());
  EXPECT_EQ(a.recno(), 6u);
  ASSERT_OK(a.skip(-1));
  EXPECT_EQ(a.recno(), 3u);
  ASSERT_OK(a.skip(-5));
  EXPECT_TRUE(a.bof());
  EXPECT_EQ(a.recno(), 2u);
  ASSERT_OK(a.skip(10));
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(a.recno(), 7u);
  ASSERT_OK(a.skip(-1));
  EXPECT_EQ(a.recno(), 6u);
  auto count = a.reccount();
  EXPECT_EQ(count.value(), 6u);
}

TEST_F(TableTest, MemoRewriteReusesItsBlocksWhenTheTextFits) {
  WorkArea& a = ws.current();
  ASSERT_OK(a.append_blank());
  ASSERT_OK(a.put("NOTE", Memo{std::string(600, 'a')}));  // two blocks
  ASSERT_OK(a.commit());
  auto block_of = [&] {
    std::string rec;
    EXPECT_OK(a.table()->read_record(1, rec));
    return std::string(a.table()->raw_field(rec, 5));
  };
  const std::string b1 = block_of();
  EXPECT_EQ(b1, "         1");
  ASSERT_OK(a.put("NOTE", Memo{std::string(1000, 'b')}));  // still two blocks with the end mark
  ASSERT_OK(a.commit());
  EXPECT_EQ(block_of(), b1);
  ASSERT_OK(a.put("NOTE", Memo{std::string(1100, 'c')}));  // three blocks: moved to the end
  ASSERT_OK(a.commit());
  EXPECT_EQ(block_of(), "         3");
  EXPECT_EQ(get("NOTE").as_text(), std::string(1100, 'c'));
  const std::string& dbt = *mem.bytes("ccli.dbt");
  EXPECT_EQ(dbt.size(), 6u * 512);
  EXPECT_EQ(dbt[0], 6);  // next free block
  EXPECT_EQ(dbt.substr(3 * 512 + 1100, 2), "\x1A\x1A");
  ASSERT_OK(a.put("NOTE", Memo{""}));
  EXPECT_EQ(get("NOTE").as_text(), "");
}

TEST_F(TableTest, PackDropsDeletedRecordsAndZapEmptiesTable) {
  for (int i = 1; i <= 5; ++i) add(i, "P" + std::to_string(i));
  WorkArea& a = ws.current();
  ASSERT_OK(a.create_index("ccli1", "str(ccli->crif,6)", false));
  for (std::uint32_t r : {2u, 4u}) {
    ASSERT_OK(a.go_to(r));
    ASSERT_OK(a.delete_record());
  }
  ASSERT_OK(a.pack());
  EXPECT_EQ(a.reccount().value(), 3u);
  std::vector<double> crifs;
  ASSERT_OK(a.go_top());
  while (!a.eof()) {
    crifs.push_back(get("CRIF").as_double());
    ASSERT_OK(a.skip());
  }
  EXPECT_EQ(crifs, (std::vector<double>{1, 3, 5}));
  ASSERT_OK(a.seek(std::string("     5")));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 3u);
  ASSERT_OK(a.zap());
  EXPECT_EQ(a.reccount().value(), 0u);
  EXPECT_TRUE(a.eof());
  ASSERT_OK(a.seek(std::string("     5")));
  EXPECT_FALSE(a.found());
}

TEST_F(TableTest, PackAndZapNeedExclusiveUse) {
  ASSERT_OK(ws.use("ccli"));
  EXPECT_EQ(ws.current().pack().code(), Code::exclusive_required);
  EXPECT_EQ(ws.current().zap().code(), Code::exclusive_required);
}

TEST_F(TableTest, CopyToAndAppendFromCarryRecordsAndMemos) {
  add(1, "ROSSI");
  add(2, "BIANCHI");
  WorkArea& a = ws.current();
  ASSERT_OK(a.go_to(2));
  ASSERT_OK(a.put("NOTE", Memo{"nota"}));
  ASSERT_OK(a.go_to(1));
  ASSERT_OK(a.delete_record());
  ws.settings().hide_deleted = true;
  ASSERT_OK(a.copy_to("copia"));
  ASSERT_OK(a.append_from("copia.dbf"));
  EXPECT_EQ(a.reccount().value(), 3u);
  ASSERT_OK(a.go_to(3));
  EXPECT_EQ(get("COGNOME").as_text().substr(0, 7), "BIANCHI");
  EXPECT_EQ(get("NOTE").as_text(), "nota");
  auto st = ws.read_structure("copia");
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(st.value(), kPatients);
}

TEST(Workspace, SelectsAreasByAliasAndRefusesAnAliasTwice) {
  os::MemFileSystem mem;
  Workspace ws(mem);
  ASSERT_OK(ws.create_table("a.dbf", {{"X", 'C', 3, 0}}));
  ASSERT_OK(ws.create_table("b.dbf", {{"Y", 'C', 3, 0}}));
  ASSERT_OK(ws.use("a"));
  EXPECT_EQ(ws.select(0), 2);
  ASSERT_OK(ws.use("b", "bee"));
  EXPECT_EQ(ws.current_alias(), "BEE");
  EXPECT_TRUE(ws.select("a"));
  EXPECT_EQ(ws.current_number(), 1);
  EXPECT_FALSE(ws.select("nothing"));
  ws.select(3);
  EXPECT_EQ(ws.use("b", "a").code(), Code::invalid_argument);
  EXPECT_EQ(ws.current_alias(), "");
  ASSERT_OK(ws.close_all());
  EXPECT_EQ(ws.area_of("a"), 0);
}

TEST(Workspace, MissingAndDamagedTablesGiveTheirStatus) {
  os::MemFileSystem mem;
  Workspace ws(mem);
  EXPECT_EQ(ws.use("none").code(), Code::not_found);
  ASSERT_OK(ws.create_table("t.dbf", {{"X", 'C', 3, 0}, {"M", 'M', 10, 0}}));
  {
    ASSERT_OK(ws.use("t"));
    ASSERT_OK(ws.current().append_blank());
    ASSERT_OK(ws.close_all());
  }
  const std::string good = *mem.bytes("t.dbf");
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
    Code code;
  } cases[] = {
      {"empty file", [](std::string& d) { d.clear(); }, Code::corruption},
      {"wrong version", [](std::string& d) { d[0] = 0x30; }, Code::corruption},
      {"truncated records", [](std::string& d) { d.resize(d.size() - 3); }, Code::corruption},
      {"count beyond end", [](std::string& d) { d[4] = 9; }, Code::corruption},
      {"bad field type", [](std::string& d) { d[32 + 11] = 'Q'; }, Code::corruption},
      {"record length off", [](std::string& d) { d[10] = 7; }, Code::corruption},
  };
  for (const auto& c : cases) {
    *mem.bytes("t.dbf") = good;
    c.damage(*mem.bytes("t.dbf"));
    EXPECT_EQ(ws.use("t").code(), c.code) << c.what;
  }
  *mem.bytes("t.dbf") = good;
  ASSERT_TRUE(mem.remove("t.dbt").ok());
  EXPECT_EQ(ws.use("t").code(), Code::not_found);
}

TEST(Workspace, RejectsBadStructures) {
  os::MemFileSystem mem;
  Workspace ws(mem);
  const Structure bad[] = {
      {},
      {{"TOOLONGNAME", 'C', 3, 0}},
      {{"A", 'X', 3, 0}},
      {{"A", 'D', 7, 0}},
      {{"A", 'N', 5, 4}},
      {{"A", 'C', 3, 0}, {"a", 'C', 3, 0}},
  };
  for (const auto& s : bad) EXPECT_EQ(ws.create_table("x", s).code(), Code::invalid_argument);
}

TEST(FaultyFiles, WriteFailuresAndFullDiskComeBackAsStatus) {
  os::MemFileSystem mem;
  os::FaultyFileSystem faulty(mem);
  Workspace ws(faulty);
  ASSERT_OK(ws.create_table("t", {{"X", 'C', 3, 0}, {"M", 'M', 10, 0}}));
  ASSERT_OK(ws.use("t", "", {.exclusive = true}));
  WorkArea& a = ws.current();
  faulty.plan().writes_seen = 0;
  faulty.plan().fail_write_at = 1;
  Status s = a.append_blank();
  EXPECT_EQ(s.code(), Code::io_error);
  EXPECT_NE(s.text().find("t.dbf"), std::string::npos) << s.text();
  EXPECT_NE(s.text().find("Input/output error"), std::string::npos) << s.text();
  faulty.plan().fail_write_at = 0;
  EXPECT_EQ(a.reccount().value(), 0u);  // the count is written last
  ASSERT_OK(a.append_blank());
  faulty.plan().disk_limit = mem.bytes("t.dbt")->size();
  s = a.put("M", Memo{"testo"});
  EXPECT_EQ(s.code(), Code::io_error);
  EXPECT_EQ(s.os_error(), ENOSPC);
  faulty.plan().disk_limit = 0;
  ASSERT_OK(a.put("M", Memo{"testo"}));
  EXPECT_EQ(a.get("M").value().as_text(), "testo");
}

}  // namespace
}  // namespace platform::dbf

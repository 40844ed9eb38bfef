/*
 * Tests for the table engine, run through Workspace and WorkArea over an in-memory file system,
 * with a real temporary folder where pipes, links or sparse files are needed. The TableTest
 * fixture creates a six-field patient table and opens it exclusively; add() appends and commits
 * one record, and get() reads a field of the current record. Some tests read back the bytes
 * written at known offsets; others damage those bytes and expect a corruption status. The
 * crafted-file tests build tables byte by byte with raw_table(), so they can hold widths and
 * counts that create_table would refuse.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/core/cp437.h"
#include "platform/dbf/dbf_format.h"
#include "platform/dbf/key_expr.h"
#include "platform/dbf/test_util.h"
#include "platform/dbf/workspace.h"
#include "platform/os/mem_file_system.h"
#include "platform/os/test_folder.h"

namespace platform::dbf {
namespace {

using core::Date;
using core::Memo;
using core::Number;
using core::Value;

// One field of each type the engine accepts, so a record is 1 + 6 + 20 + 9 + 8 + 1 + 10 = 55
// bytes, and the memo field makes the table carry a .dbt beside it.
const Structure kPatients = {
    {"CRIF", 'N', 6, 0}, {"COGNOME", 'C', 20, 0}, {"SALDO", 'N', 9, 2},
    {"NATO", 'D', 8, 0}, {"ATTIVO", 'L', 1, 0},   {"NOTE", 'M', 10, 0},
};

// Every test using this fixture starts with an empty ccli table open in the current area, in
// memory only.
class TableTest : public ::testing::Test {
 protected:
  // The open is exclusive because pack and zap need it; a test that wants a shared open calls use
  // again.
  void SetUp() override {
    ASSERT_OK(ws.create_table("ccli.dbf", kPatients));
    ASSERT_OK(ws.use("ccli", "", {.exclusive = true}));
  }
  // Appends a patient and commits it.
  void add(int crif, const std::string& name, double saldo = 0) {
    // Works on whichever area is current, so a test that selects another area first adds records
    // there.
    WorkArea& a = ws.current();
    ASSERT_OK(a.append_blank());
    ASSERT_OK(a.put("CRIF", Number{static_cast<double>(crif), 6, 0}));
    ASSERT_OK(a.put("COGNOME", name));
    ASSERT_OK(a.put("SALDO", Number{saldo, 9, 2}));
    ASSERT_OK(a.commit());
  }
  // Reads through EXPECT rather than ASSERT, so a failed read is reported with its status text and
  // the test goes on.
  Value get(const char* field) {
    auto v = ws.current().get(field);
    EXPECT_TRUE(v.ok()) << v.status().text();
    return v.value();
  }
  // Declared before ws, which is built from it, so it is constructed first and destroyed last.
  os::MemFileSystem mem;
  Workspace ws{mem};
};

TEST_F(TableTest, WritesTheDbaseThreeHeaderByteForByte) {
  add(1, "ROSSI");
  ASSERT_OK(ws.close_all());
  const std::string& d = *mem.bytes("ccli.dbf");
  EXPECT_EQ(static_cast<unsigned char>(d[0]), 0x83);  // with memo
  EXPECT_EQ(d[4], 1);                                 // one record
  // 32 bytes of file header, six 32-byte descriptors and the 0x0D terminator: 32 + 192 + 1 = 225.
  const std::size_t header = 32 + 6 * 32 + 1;
  // The header length is a little-endian uint16 at offset 8: 225 gives 225 in byte 8 and 0 in byte
  // 9.
  EXPECT_EQ(static_cast<unsigned char>(d[8]) | (static_cast<unsigned char>(d[9]) << 8), header);
  EXPECT_EQ(static_cast<unsigned char>(d[10]), 1 + 6 + 20 + 9 + 8 + 1 + 10);
  EXPECT_EQ(d.substr(32, 5), std::string("CRIF\0", 5));
  EXPECT_EQ(d[32 + 11], 'N');
  EXPECT_EQ(d[32 + 16], 6);
  EXPECT_EQ(d[header - 1], 0x0D);
  // The record starts with the blank live mark; the number is right-aligned to width 6, the name
  // padded with blanks to 20, and 0 with two decimals right-aligned to 9.
  EXPECT_EQ(d.substr(header, 1 + 6 + 20 + 9),
            " " + std::string("     1") + "ROSSI" + std::string(15, ' ') + "     0.00");
  EXPECT_EQ(d.back(), 0x1A);
  // 225 header bytes, one 55-byte record and the single end-of-file mark: 281 bytes.
  EXPECT_EQ(d.size(), header + 55 + 1);
}

TEST_F(TableTest, ARecordLeftAfterTheCountByACrashedAppendIsCutAtTheNextOpen) {
  add(1, "ROSSI");
  add(2, "BIANCHI");
  ASSERT_OK(ws.close_all());
  std::string& d = *mem.bytes("ccli.dbf");
  // 225 + 2 × 55 = 335, the offset of the end mark after the second record.
  const std::size_t end = d.size() - 1;  // the end mark after two records
  ASSERT_EQ(d[end], 0x1A);
  const std::size_t record = 1 + 6 + 20 + 9 + 8 + 1 + 10;
  // The shared open and the exclusive open must both cut the stray record, so the check runs once
  // for each.
  for (bool exclusive : {false, true}) {
    // What an append killed after its record but before the count leaves:
    // a third record and a new end mark, the count still two.
    d.resize(end);
    // A blank deletion byte, then 54 filler bytes fill out one 55-byte record, followed by a new
    // end mark.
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
  // The stored bytes: a character field's are its text.
  WorkArea& b = ws.current();
  // A character field's raw bytes equal its value, trailing padding included.
  EXPECT_EQ(b.raw(b.field_index("COGNOME")), get("COGNOME").as_text());
  EXPECT_EQ(b.raw(b.field_index("SALDO")), " -1234.57");
  EXPECT_EQ(b.raw(b.field_index("NATO")), "19610228");
  // Out-of-range indexes give an empty string: -1, and 6 with fields numbered 0 to 5.
  EXPECT_EQ(b.raw(-1), "");
  EXPECT_EQ(b.raw(6), "");
  // Numbers and dates read straight from those bytes; other fields not.
  EXPECT_EQ(b.number(b.field_index("SALDO")), -1234.57);
  EXPECT_EQ(b.number(b.field_index("CRIF")), 42);
  EXPECT_EQ(b.date(b.field_index("NATO")), Date::from_ymd(1961, 2, 28));
  for (const char* other : {"COGNOME", "ATTIVO", "NOTE"}) {
    EXPECT_EQ(b.number(b.field_index(other)), std::nullopt) << other;
    EXPECT_EQ(b.date(b.field_index(other)), std::nullopt) << other;
  }
  EXPECT_EQ(b.date(b.field_index("SALDO")), std::nullopt);
  EXPECT_EQ(b.number(-1), std::nullopt);
  EXPECT_EQ(b.date(6), std::nullopt);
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
  // 999999.99 is exactly 9 characters, the largest positive value SALDO (9,2) holds.
  EXPECT_OK(a.put("SALDO", Number{999999.99, 9, 2}));
  EXPECT_EQ(get("SALDO").as_double(), 999999.99);
  EXPECT_EQ(get("CRIF").as_double(), 1);
  // Text put into a numeric field is a type mismatch, reported as invalid_argument rather than
  // overflow.
  EXPECT_EQ(a.put("CRIF", std::string("x")).code(), Code::invalid_argument);
}

// An N field reads only the decimal text the format writes; any other bytes
// are damage naming the table, the record and the field, never a number
// made up from them.
TEST_F(TableTest, NumberFieldsReadOnlyDecimalTextOfTheirWidthAndDecimals) {
  add(1, "ROSSI");
  add(2, "BIANCHI");
  ASSERT_OK(ws.close_all());
  // Record 2 starts at 225 + 55 = 280; after its deletion byte, CRIF (6) and COGNOME (20), SALDO
  // is at 307.
  const std::size_t saldo = 32 + 6 * 32 + 1 + 55 + 1 + 6 + 20;  // SALDO (9,2) of record 2
  const struct {
    const char* bytes;
    std::optional<double> value;
  } cases[] = {
      {"   -12.50", -12.5}, {"  +12.5  ", 12.5}, {"      12.", 12}, {"      .05", 0.05},
      {"         ", 0},     {"12       ", 12},   {"      nan", {}}, {"     -inf", {}},
      {"    1e300", {}},    {"*********", {}},   {"   12.345", {}}, {"    1.2.3", {}},
      {"   - 12  ", {}},    {"        -", {}},   {"      12-", {}}, {"   12 34 ", {}},
      {"     0x1A", {}},    {"      --1", {}},   {"        .", {}},
  };
  for (const auto& c : cases) {
    // substr keeps the replacement at exactly the field's 9 bytes, so the file length and the
    // later fields stay put.
    mem.bytes("ccli.dbf")->replace(saldo, 9, std::string(c.bytes).substr(0, 9));
    ASSERT_OK(ws.use("ccli"));
    // Each pass reopens the table, so the damaged bytes are read from the file rather than from an
    // area's buffer.
    ASSERT_OK(ws.current().go_to(2));
    auto v = ws.current().get("SALDO");
    // Read without a value, the same number or nothing.
    EXPECT_EQ(ws.current().number(ws.current().field_index("SALDO")), c.value) << c.bytes;
    if (c.value) {
      ASSERT_TRUE(v.ok()) << c.bytes << ": " << v.status().text();
      EXPECT_EQ(v.value().as_double(), *c.value) << c.bytes;
    } else {
      EXPECT_EQ(v.status().code(), Code::corruption) << c.bytes;
      const std::string text = v.status().text();
      for (const char* part : {"ccli.dbf", "record 2", "SALDO"})
        EXPECT_NE(text.find(part), std::string::npos) << c.bytes << ": " << text;
    }
    // A bad SALDO must not spoil the record: CRIF of record 2 still reads.
    EXPECT_EQ(get("CRIF").as_double(), 2) << "the other fields still read";
    ASSERT_OK(ws.close_all());
  }
}

// With no records, the area sits on the phantom record reccount + 1, so eof and bof are both true,
// and each field reads as its type's empty value.
TEST_F(TableTest, PhantomRecordAtEndOfFileReadsEmptyValues) {
  WorkArea& a = ws.current();
  EXPECT_TRUE(a.eof());
  EXPECT_TRUE(a.bof());
  EXPECT_EQ(a.recno(), 1u);
  EXPECT_EQ(get("COGNOME").as_text(), std::string(20, ' '));
  EXPECT_EQ(a.raw(a.field_index("COGNOME")), std::string(20, ' '));
  EXPECT_EQ(get("CRIF").as_double(), 0);
  EXPECT_TRUE(get("NATO").as_date().empty());
  EXPECT_FALSE(get("ATTIVO").as_bool());
  EXPECT_EQ(get("NOTE").as_text(), "");
  add(1, "ROSSI");
  // One record now, so record 2 is again the phantom past the end, and writing to it is refused.
  ASSERT_OK(a.go_to(2));
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(get("CRIF").as_double(), 0);
  EXPECT_EQ(a.put("CRIF", Number{3, 6, 0}).code(), Code::invalid_argument);
}

TEST_F(TableTest, NavigationSkipsDeletedRecordsWhenHiddenAndHonoursTheFilter) {
  // Records 1 to 6 carry CRIF equal to their record number, so the filter on CRIF 5 hides record
  // 5.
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
  // With hide_deleted off, deleted records 1 and 4 are still walked.
  EXPECT_EQ(walk(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
  ws.settings().hide_deleted = true;
  EXPECT_EQ(walk(), (std::vector<std::uint32_t>{2, 3, 5, 6}));
  a.set_filter([](WorkArea& w) { return w.get("CRIF").value().as_double() != 5; }, "crif<>5");
  EXPECT_EQ(walk(), (std::vector<std::uint32_t>{2, 3, 6}));
  ASSERT_OK(a.go_bottom());
  EXPECT_EQ(a.recno(), 6u);
  ASSERT_OK(a.skip(-1));
  // From 6, one step back passes over 5 (filtered) and 4 (deleted) and lands on 3.
  EXPECT_EQ(a.recno(), 3u);
  // Stepping back past the first visible record sets bof and leaves the area on that record, 2,
  // not on a hidden one.
  ASSERT_OK(a.skip(-5));
  EXPECT_TRUE(a.bof());
  EXPECT_EQ(a.recno(), 2u);
  ASSERT_OK(a.skip(10));
  EXPECT_TRUE(a.eof());
  // Running off the end stops on the phantom record, reccount + 1 = 7, and one step back returns
  // to the last visible record.
  EXPECT_EQ(a.recno(), 7u);
  ASSERT_OK(a.skip(-1));
  EXPECT_EQ(a.recno(), 6u);
  auto count = a.reccount();
  // reccount counts every stored record, whether deleted or filtered.
  EXPECT_EQ(count.value(), 6u);
}

// A memo rewritten goes to new blocks; the stored record points to them
// only once it is written, and the old text stays where it was.
TEST_F(TableTest, AMemoRewriteGoesToNewBlocksTheRecordPointsToWhenWritten) {
  WorkArea& a = ws.current();
  ASSERT_OK(a.append_blank());
  // 600 bytes plus the two 0x1A end marks are 602, two 512-byte blocks, 1 and 2; block 0 holds the
  // memo header.
  ASSERT_OK(a.put("NOTE", Memo{std::string(600, 'a')}));  // two blocks
  ASSERT_OK(a.commit());
  auto block_of = [&] {
    std::string rec;
    // Reads the record as stored in the file, not the area's buffer, and takes field 5, NOTE,
    // whose block number is right-aligned text of width 10.
    EXPECT_OK(a.table()->read_record(1, rec));
    return std::string(a.table()->raw_field(rec, 5));
  };
  EXPECT_EQ(block_of(), "         1");
  ASSERT_OK(a.put("NOTE", Memo{std::string(1000, 'b')}));  // would fit the old two
  EXPECT_EQ(get("NOTE").as_text(), std::string(1000, 'b'));
  // Before the commit the area already reads the new text while the stored record still points to
  // block 1.
  EXPECT_EQ(block_of(), "         1");
  ASSERT_OK(a.commit());
  // The 1002 bytes of the new note take two fresh blocks, 3 and 4, after the old two, even though
  // they would fit in blocks 1 and 2.
  EXPECT_EQ(block_of(), "         3");
  const std::string& dbt = *mem.bytes("ccli.dbt");
  // Blocks 0 to 4 make 5 × 512 bytes, and the next free block is 5.
  EXPECT_EQ(dbt.size(), 5u * 512);
  EXPECT_EQ(dbt[0], 5);  // next free block
  // The old note and its end marks are left untouched in blocks 1 and 2.
  EXPECT_EQ(dbt.substr(512, 602), std::string(600, 'a') + "\x1A\x1A");
  EXPECT_EQ(dbt.substr(3 * 512 + 1000, 2), "\x1A\x1A");
  ASSERT_OK(a.put("NOTE", Memo{""}));
  EXPECT_EQ(get("NOTE").as_text(), "");
}

TEST_F(TableTest, PackDropsDeletedRecordsAndZapEmptiesTable) {
  for (int i = 1; i <= 5; ++i) add(i, "P" + std::to_string(i));
  WorkArea& a = ws.current();
  // The index key is CRIF formatted to 6 characters, so seeks below pass right-aligned 6-character
  // text.
  ASSERT_OK(a.create_index("ccli1", "str(ccli->crif,6)", false));
  for (std::uint32_t r : {2u, 4u}) {
    ASSERT_OK(a.go_to(r));
    ASSERT_OK(a.delete_record());
  }
  // Pack removes records 2 and 4 and renumbers the rest, so CRIF 1, 3 and 5 become records 1, 2
  // and 3.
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
  // The index was rebuilt by the pack: the key for CRIF 5 now points to record 3, not 5.
  EXPECT_EQ(a.recno(), 3u);
  ASSERT_OK(a.zap());
  EXPECT_EQ(a.reccount().value(), 0u);
  EXPECT_TRUE(a.eof());
  ASSERT_OK(a.seek(std::string("     5")));
  // After zap the index is empty as well, so the same seek finds nothing.
  EXPECT_FALSE(a.found());
}

TEST_F(TableTest, PackAndZapNeedExclusiveUse) {
  // Reopens the table shared in the fixture's area, so neither operation may run.
  ASSERT_OK(ws.use("ccli"));
  EXPECT_EQ(ws.current().pack().code(), Code::exclusive_required);
  EXPECT_EQ(ws.current().zap().code(), Code::exclusive_required);
}

// A look-up area is kept between calls: it never moves its table's area nor
// writes what that area holds, sees each commit at once, and gives way to
// every exclusive open this process makes.
TEST_F(TableTest, ALookUpAreaIsKeptSeesEachCommitAndGivesWayToAnExclusiveOpen) {
  for (int i = 1; i <= 3; ++i) add(i, "P" + std::to_string(i));
  ASSERT_OK(ws.current().create_index("ccli1", "str(ccli->crif,6)", false));
  // Each call starts over in area 1: a shared open, the index as order, and the look-up area for
  // that area.
  const auto open_shared = [&]() -> WorkArea* {
    ws.select(1);
    EXPECT_OK(ws.use("ccli"));
    EXPECT_OK(ws.current().add_order("ccli1"));
    WorkArea* look = ws.lookup_area(ws.current(), 1);
    EXPECT_NE(look, nullptr);
    return look;
  };
  WorkArea* look = open_shared();
  ASSERT_NE(look, nullptr);
  WorkArea& a = ws.current();
  ASSERT_OK(a.go_to(2));
  ASSERT_OK(a.lock_record(2));
  ASSERT_OK(a.put("COGNOME", std::string("CHANGED")));
  ASSERT_OK(look->seek(std::string("     2")));
  ASSERT_TRUE(look->found());
  // The main area's put is not committed yet, so the look-up area still reads the stored name, and
  // seeking there does not move the main area off record 2.
  EXPECT_EQ(look->get("COGNOME").value().as_text().substr(0, 2), "P2");
  EXPECT_EQ(a.recno(), 2u);
  EXPECT_EQ(get("COGNOME").as_text().substr(0, 7), "CHANGED");
  ASSERT_OK(a.commit());
  ASSERT_OK(a.unlock_all());
  add(4, "P4");
  // The same look-up area is returned for the area on a later call rather than a new one.
  EXPECT_EQ(ws.lookup_area(a, 1), look);
  ASSERT_OK(look->seek(std::string("     2")));
  // After the commit, and after a record appended through the main area, the kept look-up area
  // sees both without being reopened.
  EXPECT_EQ(look->get("COGNOME").value().as_text().substr(0, 7), "CHANGED");
  ASSERT_OK(look->seek(std::string("     4")));
  EXPECT_TRUE(look->found());
  const std::string file = a.table()->path();
  // The kept open would refuse an exclusive open made outside the workspace.
  EXPECT_EQ(DbfFile::open(mem, file, true).status().code(), Code::lock_busy);

  const struct {
    const char* how;
    std::function<Status()> open_alone;
  } ways[] = {
      {"reopened in its area", [&] { return ws.use("ccli", "", {.exclusive = true}); }},
      {"closed, then opened in another area",
       [&] {
         Status s = ws.close();
         ws.select(2);
         return s.ok() ? ws.use("ccli", "", {.exclusive = true}) : s;
       }},
      {"closed with every area",
       [&] {
         Status s = ws.close_all();
         return s.ok() ? DbfFile::open(mem, file, true).status() : s;
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    ASSERT_OK(ws.close_all());
    look = open_shared();
    ASSERT_NE(look, nullptr);
    // The seek makes the look-up area hold a position before it has to give way.
    ASSERT_OK(look->seek(std::string("     3")));
    EXPECT_OK(way.open_alone());
  }
}

TEST_F(TableTest, CopyToAndAppendFromCarryRecordsAndMemos) {
  add(1, "ROSSI");
  add(2, "BIANCHI");
  WorkArea& a = ws.current();
  ASSERT_OK(a.go_to(2));
  ASSERT_OK(a.put("NOTE", Memo{"nota"}));
  ASSERT_OK(a.go_to(1));
  ASSERT_OK(a.delete_record());
  // Record 1 is deleted and hidden, so copy_to writes only record 2 with its memo.
  ws.settings().hide_deleted = true;
  ASSERT_OK(a.copy_to("copia"));
  ASSERT_OK(a.append_from("copia.dbf"));
  // The two records already there plus the one from the copy make 3.
  EXPECT_EQ(a.reccount().value(), 3u);
  ASSERT_OK(a.go_to(3));
  EXPECT_EQ(get("COGNOME").as_text().substr(0, 7), "BIANCHI");
  EXPECT_EQ(get("NOTE").as_text(), "nota");
  auto st = ws.read_structure("copia");
  ASSERT_TRUE(st.ok());
  // The copy keeps the source's field definitions, including the memo field.
  EXPECT_EQ(st.value(), kPatients);
}

TEST(Workspace, SelectsAreasByAliasAndRefusesAnAliasTwice) {
  os::MemFileSystem mem;
  Workspace ws(mem);
  ASSERT_OK(ws.create_table("a.dbf", {{"X", 'C', 3, 0}}));
  ASSERT_OK(ws.create_table("b.dbf", {{"Y", 'C', 3, 0}}));
  ASSERT_OK(ws.use("a"));
  // select(0) moves to an unused area; area 1 holds a, so this is 2.
  EXPECT_EQ(ws.select(0), 2);
  ASSERT_OK(ws.use("b", "bee"));
  // Aliases are stored in upper case, so the given bee reads back as BEE.
  EXPECT_EQ(ws.current_alias(), "BEE");
  EXPECT_TRUE(ws.select("a"));
  EXPECT_EQ(ws.current_number(), 1);
  EXPECT_FALSE(ws.select("nothing"));
  ws.select(3);
  // Alias a is already taken by area 1, so the open is refused and area 3 stays empty.
  EXPECT_EQ(ws.use("b", "a").code(), Code::invalid_argument);
  EXPECT_EQ(ws.current_alias(), "");
  ASSERT_OK(ws.close_all());
  // 0 means no area holds the alias once all are closed.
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
  // A table with a memo field cannot open without its memo file.
  EXPECT_EQ(ws.use("t").code(), Code::not_found);
}

TEST(Workspace, ATableNameHoldingSomethingElseIsRefusedInWords) {
  const os::testing::TestFolder folder;
  ASSERT_EQ(::mkfifo((folder / "pipe.dbf").c_str(), 0600), 0);
  {
    // Built with no file system argument, this workspace uses the real files in the test folder.
    Workspace ws;
    ASSERT_OK(ws.create_table((folder / "real.dbf").string(), {{"X", 'C', 3, 0}}));
  }
  std::filesystem::create_symlink(folder / "real.dbf", folder / "link.dbf");
  const struct {
    const char* name;
    const char* why;  // the file seam's own refusal, never an unknown error number
  } cases[] = {{"pipe", "non è un file regolare"}, {"link", "è un collegamento"}};
  for (const auto& c : cases) {
    Workspace ws;
    const Status s = ws.use((folder / c.name).string());
    EXPECT_FALSE(s.ok()) << c.name;
    EXPECT_NE(s.text().find(core::utf8_to_cp437(c.why)), std::string::npos) << s.text();
  }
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
  // Counting restarts here, so the next write, the append's first, is the one that fails.
  faulty.plan().writes_seen = 0;
  faulty.plan().fail_write_at = 1;
  Status s = a.append_blank();
  EXPECT_EQ(s.code(), Code::io_error);
  EXPECT_NE(s.text().find("t.dbf"), std::string::npos) << s.text();
  EXPECT_NE(s.text().find("Input/output error"), std::string::npos) << s.text();
  faulty.plan().fail_write_at = 0;
  // The failed append never reached the count, so the table still has no records.
  EXPECT_EQ(a.reccount().value(), 0u);  // the count is written last
  ASSERT_OK(a.append_blank());
  // The limit is the memo file's current size, so any block the note needs runs out of space.
  faulty.plan().disk_limit = mem.bytes("t.dbt")->size();
  s = a.put("M", Memo{"testo"});
  EXPECT_EQ(s.code(), Code::io_error);
  EXPECT_EQ(s.os_error(), ENOSPC);
  // 0 lifts the limit, and the same put then goes through.
  faulty.plan().disk_limit = 0;
  ASSERT_OK(a.put("M", Memo{"testo"}));
  EXPECT_EQ(a.get("M").value().as_text(), "testo");
}

// --- Crafted files: each is refused with a clear status, nothing written --

// The bytes of an empty table with the given descriptors, written as
// another program might, with no check of the widths.
std::string raw_table(const Structure& fields, std::uint32_t count = 0) {
  // One byte for the deletion mark plus each field's width, unchecked, so widths the engine
  // refuses still make a consistent file.
  std::size_t record = 1;
  for (const auto& f : fields) record += static_cast<std::size_t>(f.length);
  const std::size_t header = 32 + 32 * fields.size() + 1;
  std::string d(header, '\0');
  d[0] = 0x03;
  // The count as a little-endian uint32 at offset 4; header and record lengths follow as uint16 at
  // 8 and 10.
  for (int i = 0; i < 4; ++i) d[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  d[8] = static_cast<char>(header & 0xFF);
  d[9] = static_cast<char>(header >> 8);
  d[10] = static_cast<char>(record & 0xFF);
  d[11] = static_cast<char>(record >> 8);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    char* p = &d[32 + 32 * i];
    // The string starts zeroed, so names shorter than the slot end in NULs.
    std::memcpy(p, fields[i].name.data(), fields[i].name.size());
    p[11] = fields[i].type;
    p[16] = static_cast<char>(fields[i].length);
    p[17] = static_cast<char>(fields[i].decimals);
  }
  d[header - 1] = 0x0D;
  // Each record is blank: a live mark and blank fields; the end-of-file mark follows.
  d += std::string(std::size_t{count} * record, ' ');
  d.push_back(0x1A);
  return d;
}

// Opening with create makes the file exist in the in-memory system; its bytes are then replaced
// whole.
void put_file(os::MemFileSystem& mem, const std::string& name, const std::string& bytes) {
  (void)mem.open(name, os::OpenMode::create);
  *mem.bytes(name) = bytes;
}

TEST(CraftedFiles, WidthsOutsideTheirTypeMakeADamagedTableAtOpen) {
  const struct {
    const char* what;
    FieldDef field;
    bool damaged;
  } cases[] = {
      {"numeric wider than any key buffer", {"N", 'N', 40, 0}, true},
      {"numeric of 21 digits", {"N", 'N', 21, 0}, true},
      {"numeric of 20 digits", {"N", 'N', 20, 0}, false},
      {"decimals as wide as the field", {"N", 'N', 5, 5}, true},
      {"decimals below the width", {"N", 'N', 5, 4}, false},
      {"date of 12", {"D", 'D', 12, 0}, true},
      {"date of 7", {"D", 'D', 7, 0}, true},
      {"memo of 16", {"M", 'M', 16, 0}, true},
      {"logical of 2", {"L", 'L', 2, 0}, true},
      {"character of 255", {"C", 'C', 255, 0}, true},
      {"character of 254", {"C", 'C', 254, 0}, false},
  };
  for (const auto& c : cases) {
    os::MemFileSystem mem;
    // A valid first field, so only the second field's width is under test.
    const Structure fields = {{"K", 'C', 3, 0}, c.field};
    put_file(mem, "t.dbf", raw_table(fields, 2));
    const std::string before = *mem.bytes("t.dbf");
    Workspace ws{mem};
    const Status s = ws.use("t");
    if (!c.damaged) {
      EXPECT_TRUE(s.ok()) << c.what << ": " << s.text();
      continue;
    }
    EXPECT_EQ(s.code(), Code::corruption) << c.what;
    EXPECT_EQ(s.file(), "t.dbf") << c.what;
    EXPECT_NE(s.text().find("damaged table: field " + c.field.name), std::string::npos)
        << c.what << ": " << s.text();
    // A damaged table is only read: its bytes are the same as before the open.
    EXPECT_EQ(*mem.bytes("t.dbf"), before) << c.what;
  }
}

TEST(CraftedFiles, RecordCountsPastTheLargestOrTheFileAreDamage) {
  const Structure fields = {{"K", 'C', 3, 0}};
  {
    os::MemFileSystem mem;
    std::string d = raw_table(fields);
    d[4] = 0x01, d[5] = static_cast<char>(0xCA), d[6] = static_cast<char>(0x9A), d[7] = 0x3B;
    put_file(mem, "t.dbf", d);  // 1,000,000,001 records claimed
    Workspace ws{mem};
    const Status s = ws.use("t");
    EXPECT_EQ(s.code(), Code::corruption);
    EXPECT_NE(s.text().find("past the largest"), std::string::npos) << s.text();
  }
  {
    // A count read again after open that the file cannot hold.
    os::MemFileSystem mem;
    put_file(mem, "t.dbf", raw_table(fields, 2));
    Workspace ws{mem};
    ASSERT_OK(ws.use("t"));
    (*mem.bytes("t.dbf"))[4] = 50;
    EXPECT_EQ(ws.current().reccount().status().code(), Code::corruption);
    EXPECT_EQ(ws.current().append_blank().code(), Code::corruption);
    // Neither failed call wrote the count back.
    EXPECT_EQ((*mem.bytes("t.dbf"))[4], 50);
  }
}

// A table holding the largest count, a sparse file on disk: record 1 is
// blank, the rest of the file a hole (records of zeros).
std::string largest_table(const std::string& dir) {
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/t.dbf";
  // One-byte field: each record is 2 bytes and the header 32 + 32 + 1 = 65.
  std::string d = raw_table({{"K", 'C', 1, 0}});
  const std::uint32_t max = dbf_format::kMaxRecords;
  for (int i = 0; i < 4; ++i)
    d[4 + static_cast<std::size_t>(i)] = static_cast<char>((max >> (8 * i)) & 0xFF);
  // The end mark is dropped and record 1 written as two blanks; the file is then extended with
  // zeros to the full count plus one byte where the end mark would sit.
  d.pop_back();
  d += "  ";
  { std::ofstream(path, std::ios::binary) << d; }
  // 67 written bytes, 2 bytes for each of the other records, and 1 more.
  std::filesystem::resize_file(path, d.size() + std::uint64_t{max - 1} * 2 + 1);
  return path;
}

// An append at the largest count is refused and the count stays, never
// wrapping to 0.
TEST(CraftedFiles, AnAppendAtTheLargestCountIsRefused) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("dbf_full_" + std::to_string(::getpid())))
          .string();
  const std::string path = largest_table(dir);
  const std::uint32_t max = dbf_format::kMaxRecords;
  {
    Workspace ws;
    ASSERT_OK(ws.use(path));
    EXPECT_EQ(ws.current().reccount().value(), max);
    const Status s = ws.current().append_blank();
    // The count is already at kMaxRecords, so the append fails and reports the table as full
    // instead of adding a record.
    EXPECT_EQ(s.code(), Code::io_error);
    EXPECT_NE(s.text().find("table full"), std::string::npos) << s.text();
    EXPECT_EQ(ws.current().reccount().value(), max);
  }
  std::filesystem::remove_all(dir);
}

// Record locks stay inside the file lock's range: a number past the records
// and the one an append adds is refused, and a file lock that cannot read
// its record, let go around a lock of the last record, never lets go of
// the open-mode lock: another workstation's exclusive open stays refused.
TEST(CraftedFiles, RecordLocksStayInsideTheFileLockRange) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("dbf_range_" + std::to_string(::getpid())))
          .string();
  const std::string path = largest_table(dir);
  const std::uint32_t max = dbf_format::kMaxRecords;
  {
    Workspace ws;
    ASSERT_OK(ws.use(path));
    WorkArea& a = ws.current();
    // Numbers up to the count are accepted: max itself locks, and one past it is refused.
    EXPECT_EQ(a.lock_record(max + 1).code(), Code::invalid_argument);
    ASSERT_OK(a.go_to(1));
    ASSERT_OK(a.lock_record(max));
    {
      // Record 1 damaged under the area: the file lock's read of it fails.
      std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
      // Header 32, one descriptor 32 and the terminator 1 give 65, the deletion byte of record 1;
      // a NUL there is no valid mark.
      f.seekp(32 + 32 + 1);
      f.put('\0');
    }
    EXPECT_EQ(a.lock_file().code(), Code::corruption);
    EXPECT_FALSE(a.file_locked());
    // The failed file lock keeps the record lock it found.
    EXPECT_EQ(a.locked_records(), std::vector<std::uint32_t>{max});
    Workspace other;
    EXPECT_EQ(other.use(path, "", {.exclusive = true}).code(), Code::lock_busy);
    ASSERT_OK(a.unlock_all());
    // The area still holds the table open shared after letting go of its record locks, so the
    // other workspace's exclusive open is still refused.
    EXPECT_EQ(other.use(path, "", {.exclusive = true}).code(), Code::lock_busy);
  }
  {
    os::MemFileSystem mem;
    put_file(mem, "t.dbf", raw_table({{"K", 'C', 3, 0}}, 2));
    Workspace ws{mem};
    ASSERT_OK(ws.use("t"));
    // With 2 records, 3 is the one an append would add; 4 and past are refused.
    for (std::uint32_t r : {4u, 1000u})
      EXPECT_EQ(ws.current().lock_record(r).code(), Code::invalid_argument) << r;
    EXPECT_OK(ws.current().lock_record(3));  // the record an append adds
    EXPECT_OK(ws.current().lock_record(2));
  }
  std::filesystem::remove_all(dir);
}

TEST_F(TableTest, AMemoNextFreePointerThatWouldWrapIsDamage) {
  WorkArea& a = ws.current();
  add(1, "ROSSI");
  ASSERT_OK(a.put("NOTE", Memo{"prima"}));
  ASSERT_OK(a.commit());
  add(2, "BIANCHI");
  std::string& dbt = *mem.bytes("ccli.dbt");
  const struct {
    const char* what;
    std::uint32_t next;
    Code code;
  } cases[] = {
      {"wraps past 2^32", 0xFFFFFFF0u, Code::corruption},
      {"past any sane size", 0x00800000u, Code::corruption},
      {"inside the memos in use", 1u, Code::ok},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 4; ++i)
      dbt[static_cast<std::size_t>(i)] = static_cast<char>((c.next >> (8 * i)) & 0xFF);
    const std::string before = dbt;
    ASSERT_OK(a.go_to(2));
    const Status s = a.put("NOTE", Memo{std::string(700, 'x')});
    EXPECT_EQ(s.code(), c.code) << c.what << ": " << s.text();
    if (!s.ok()) {
      // A refused put leaves the memo file's bytes exactly as they were.
      EXPECT_EQ(dbt, before) << c.what;
    }
    ASSERT_OK(a.go_to(1));
    // Whatever the case, the first record's note still reads as it was written.
    EXPECT_EQ(get("NOTE").as_text(), "prima") << c.what;
  }
}

// Found by fuzzing a work area: a memo file of one block whose header names
// a next free block far past its end. No note is written there (nor at the
// end, where records pointing into the lost blocks would show it): the
// put is refused and the file stays as it is.
TEST_F(TableTest, AMemoNextFreeBlockPastTheFilesEndIsDamage) {
  WorkArea& a = ws.current();
  add(1, "ROSSI");
  std::string& dbt = *mem.bytes("ccli.dbt");
  // Only block 0, the header, so any next free block from 2 upward lies past the file's end.
  ASSERT_EQ(dbt.size(), 512u);
  for (const std::uint32_t next : {143'700u, 4'000'000u, 2u}) {
    for (int i = 0; i < 4; ++i)
      dbt[static_cast<std::size_t>(i)] = static_cast<char>((next >> (8 * i)) & 0xFF);
    const std::string before = dbt;
    const Status s = a.put("NOTE", Memo{"nota"});
    EXPECT_EQ(s.code(), Code::corruption) << next;
    EXPECT_NE(s.text().find("next free block " + std::to_string(next) + " past its end"),
              std::string::npos)
        << s.text();
    EXPECT_EQ(dbt, before) << next;
  }
}

// A note read stops at the file's end and at the longest note: a pointer
// into megabytes with no end is damage, never read whole into memory. A
// note longer than that is refused when put, so every note written reads
// back.
TEST_F(TableTest, ANoteIsReadAndWrittenOnlyUpToTheLongestNote) {
  WorkArea& a = ws.current();
  add(1, "ROSSI");
  // 1 << 20 = 1,048,576 bytes, the longest note put accepts.
  const std::size_t longest = 1 << 20;
  EXPECT_EQ(a.put("NOTE", Memo{std::string(longest + 1, 'x')}).code(), Code::field_overflow);
  ASSERT_OK(a.put("NOTE", Memo{std::string(longest, 'y')}));
  ASSERT_OK(a.commit());
  EXPECT_EQ(get("NOTE").as_text().size(), longest);
  // The note's end mark gone, and 3 MiB of zeros after it.
  std::string& dbt = *mem.bytes("ccli.dbt");
  // The note starts at block 1, offset 512, so these two bytes are its end marks; overwriting them
  // leaves a note with no end.
  dbt[512 + longest] = 'y';
  dbt[512 + longest + 1] = 'y';
  // The padding makes the file long enough that a read stopping only at the file's end would take
  // megabytes.
  dbt.resize(dbt.size() + (3 << 20), '\0');
  const auto read = a.get("NOTE");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.status().code(), Code::corruption);
  EXPECT_NE(read.status().text().find("runs past"), std::string::npos) << read.status().text();
}

TEST(CraftedFiles, KeyTextsWithHugeWidthsOrDeepNestingAreRefused) {
  // K is 10 wide, and N takes the full 20 with 4 decimals.
  const Structure fields = {{"K", 'C', 10, 0}, {"N", 'N', 20, 4}};
  const std::string deep_calls = [] {
    std::string t;
    for (int i = 0; i < 20000; ++i) t += "upper(";
    return t + "k" + std::string(20000, ')');
  }();
  const std::string deep_parens = std::string(50000, '(') + "k" + std::string(50000, ')');
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"width past any int", "left(k,99999999999999999999999)"},
      {"width that wraps an int", "str(n,4294967297)"},
      {"width of 300", "right(k,300)"},
      {"decimals past any int", "str(n,10,18446744073709551617)"},
      {"calls nested 20000 deep", deep_calls},
      {"parentheses nested 50000 deep", deep_parens},
  };
  for (const auto& c : cases) {
    auto k = KeyExpr::compile(c.text, fields);
    EXPECT_EQ(k.status().code(), Code::invalid_argument) << c.what;
  }
  // A numeric field as wide as its type allows still forms a key.
  auto wide = KeyExpr::compile("str(n)+k", fields);
  ASSERT_TRUE(wide.ok()) << wide.status().text();
  // The record is a deletion byte, 10 bytes of K, then 20 bytes of N; {1, 11} gives the two
  // fields' offsets in it.
  std::string rec = " " + std::string(10, 'a') + "      -12345678.1234";
  EXPECT_EQ(wide.value().key(fields, {1, 11}, rec), "      -12345678.1234aaaaaaaaaa");
}

}  // namespace
}  // namespace platform::dbf

/*
 * Checks the catalogue against a hand-written table of field and memo counts per file, which also
 * fixes the expected DBFLIST order. It then checks every field against dBASE III width and naming
 * rules and pins the deliberately irregular widths and the field order. Finally it tests name
 * normalisation and the unknown-name notice, first through a capturing callback and then through a
 * scripted headless console where FLASH really shows the message, beeps and waits for a key.
 */
#include "datamodel/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/console/testing.h"

namespace {

// The expected number of fields and of 'M' fields for one file name, used both for counting and to
// spell out DBFLIST.
struct TableCount {
  const char* file;
  int fields;
  int memos;
};

// Field and memo counts per table, in catalogue order.
constexpr TableCount kExpected[] = {
    {"dummy.DBF", 16, 0}, {"INFO.dbf", 33, 0}, {"AMMO.dbf", 6, 0},     {"inoutlog.dbf", 4, 0},
    {"CCLI.dbf", 27, 1},  {"IRPEF.DBF", 6, 0}, {"CFAT.dbf", 26, 2},    {"LABO.dbf", 8, 0},
    {"CONV.dbf", 3, 0},   {"LCK.dbf", 2, 0},   {"COSTI.dbf", 6, 1},    {"LETT.dbf", 6, 1},
    {"CTAC.dbf", 6, 0},   {"MOVI.DBF", 16, 0}, {"AMMC.dbf", 7, 0},     {"PA.dbf", 15, 0},
    {"CDAT.dbf", 14, 0},  {"PRC.dbf", 4, 0},   {"COPE.dbf", 3, 0},     {"PWD.dbf", 6, 0},
    {"CTAR.dbf", 7, 0},   {"SCAD.dbf", 6, 0},  {"CINT.dbf", 23, 2},    {"STAT.DBF", 19, 0},
    {"CATE.dbf", 10, 0},  {"TEXT.DBF", 4, 1},  {"CSETUP.DBF", 57, 10}, {"TIPI.DBF", 13, 0},
};

// The expected names come from kExpected in its own order, so this fails on a reordered, renamed
// or re-cased catalogue entry as well as on a missing one.
TEST(Catalogue, ListsTheTablesInCatalogueOrderWithTheirLetterCase) {
  std::vector<std::string> expected;
  for (const TableCount& t : kExpected) expected.emplace_back(t.file);
  EXPECT_EQ(DBFLIST(), expected);
}

// Checks the memo count in two independent ways: by counting type 'M' directly and through
// has_memo. A table with memos must also report has_memo true.
TEST(Catalogue, EveryTableHasItsFieldsAndMemos) {
  int total = 0;
  for (const TableCount& t : kExpected) {
    const TableStructure s = DBFMAKE(t.file);
    // The projection counts fields whose type member equals 'M'.
    const auto memos = std::ranges::count(s, 'M', &FieldSpec::type);
    EXPECT_EQ(static_cast<int>(s.size()), t.fields) << t.file;
    EXPECT_EQ(memos, t.memos) << t.file;
    EXPECT_EQ(has_memo(s), t.memos > 0) << t.file;
    total += static_cast<int>(s.size());
  }
  // 353 is the sum of the field counts in kExpected. Adding or removing a field means updating
  // both the row for that table and this total.
  EXPECT_EQ(total, 353);
}

// Every field must be creatable as a dBASE III field and follow the type widths.
TEST(Catalogue, FieldsAreValidDbaseFields) {
  for (const std::string& file : DBFLIST()) {
    std::set<std::string> seen;
    // Starts at 1 for the per-record deletion flag, then adds each field's width, and the total is
    // checked against 4000.
    int record_length = 1;  // the deletion flag
    for (const FieldSpec& f : DBFMAKE(file)) {
      SCOPED_TRACE(file + " " + f.name);
      ASSERT_FALSE(f.name.empty());
      EXPECT_LE(f.name.size(), 10u);
      EXPECT_TRUE(std::isupper(static_cast<unsigned char>(f.name[0])));
      EXPECT_TRUE(std::ranges::all_of(f.name, [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) ||
               std::isdigit(static_cast<unsigned char>(c)) || c == '_';
      }));
      EXPECT_TRUE(seen.insert(f.name).second) << "duplicate field";
      switch (f.type) {
        case 'C':
          EXPECT_GE(f.length, 1);
          EXPECT_LE(f.length, 254);
          EXPECT_EQ(f.decimals, 0);
          break;
        case 'N':
          EXPECT_GE(f.length, 1);
          EXPECT_LE(f.length, 19);
          // Room for the point and at least one integer digit.
          if (f.decimals > 0) {
            // For example, N 5,2 passes (2 ≤ 3) but N 3,2 would fail, since there would be no room
            // for an integer digit once the point is counted.
            EXPECT_LE(f.decimals, f.length - 2);
          }
          EXPECT_GE(f.decimals, 0);
          break;
        case 'D':
          EXPECT_EQ(f.length, 8);
          EXPECT_EQ(f.decimals, 0);
          break;
        case 'L':
          EXPECT_EQ(f.length, 1);
          EXPECT_EQ(f.decimals, 0);
          break;
        case 'M':
          EXPECT_EQ(f.length, 10);
          EXPECT_EQ(f.decimals, 0);
          break;
        default:
          ADD_FAILURE() << "unknown type " << f.type;
      }
      record_length += f.length;
    }
    // Checked per file, after all of its fields have been summed.
    EXPECT_LE(record_length, 4000) << file;
  }
}

// Widths that differ from a related table's on purpose: they are part of the
// stored format and must not be "tidied".
TEST(Catalogue, KeepsTheIrregularWidthsOfTheStoredFormat) {
  struct Case {
    const char* file;
    FieldSpec field;
  };
  // The lower-case file names in these cases also exercise case-insensitive lookup.
  const Case cases[] = {
      {"ccli.dbf", {"TITOLO", 'C', 15, 0}}, {"cint.dbf", {"TITOLO", 'C', 16, 0}},
      {"labo.dbf", {"NOTE", 'C', 254, 0}},  {"dummy.dbf", {"IMPORTO", 'N', 10, 2}},
      {"dummy.dbf", {"IVA", 'N', 9, 2}},    {"movi.dbf", {"IMPORTO", 'N', 12, 2}},
      {"tipi.dbf", {"PERC_A", 'N', 5, 1}},  {"cate.dbf", {"IMPO_A", 'N', 12, 0}},
      {"cate.dbf", {"TRIF", 'N', 3, 0}},    {"pa.dbf", {"NUMERO", 'N', 5, 0}},
      {"cfat.dbf", {"NUMERO", 'N', 4, 0}},  {"scad.dbf", {"LIRE", 'N', 9, 0}},
  };
  for (const Case& c : cases) {
    const TableStructure s = DBFMAKE(c.file);
    // Finds the field by name through a projection, then compares all four members with the
    // defaulted operator==.
    const auto it = std::ranges::find(s, c.field.name, &FieldSpec::name);
    ASSERT_NE(it, s.end()) << c.file << " " << c.field.name;
    EXPECT_EQ(*it, c.field) << c.file;
  }
}

TEST(Catalogue, FieldOrderIsPartOfTheFormat) {
  const TableStructure s = DBFMAKE("CCLI.DBF");
  ASSERT_EQ(s.size(), 27u);
  EXPECT_EQ(s.front(), (FieldSpec{"CRIF", 'N', 6, 0}));
  // Index 25 is the second-to-last of the 27 fields, so MEMO sits just before CODEORI.
  EXPECT_EQ(s[25], (FieldSpec{"MEMO", 'M', 10, 0}));
  EXPECT_EQ(s.back(), (FieldSpec{"CODEORI", 'C', 17, 0}));
}

TEST(Catalogue, LooksUpNamesTrimmedAndWithoutRegardToCase) {
  const TableStructure ccli = DBFMAKE("CCLI.dbf");
  for (const char* name : {"ccli.dbf", "CCLI.DBF", " CCLI.dbf ", "cClI.DbF"}) {
    std::vector<std::string> flashes;
    // Each spelling must give exactly the structure found for "CCLI.dbf". An empty flashes vector
    // proves the callback was never called.
    EXPECT_EQ(DBFMAKE(name, [&](const std::string& t) { flashes.push_back(t); }), ccli) << name;
    EXPECT_TRUE(flashes.empty()) << name;
  }
}

TEST(Catalogue, UnknownNameFlashesAndGivesNoStructure) {
  struct Case {
    const char* name;
    const char* flash;
  };
  const Case cases[] = {
      {"ccli", "STRUTTURA INDEFINITA per DBF:CCLI"},  // the extension is part of the name
      {"  tmp.dbf ", "STRUTTURA INDEFINITA per DBF:TMP.DBF"},
      {"_R001D.dbf", "STRUTTURA INDEFINITA per DBF:_R001D.DBF"},  // work tables are copies
      {"", "STRUTTURA INDEFINITA per DBF:"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> flashes;
    EXPECT_TRUE(DBFMAKE(c.name, [&](const std::string& t) { flashes.push_back(t); }).empty());
    EXPECT_EQ(flashes, std::vector<std::string>{c.flash}) << c.name;
  }
}

TEST(Catalogue, UnknownNameShowsTheFlashMessageUntilAKey) {
  // No callback is passed in this test, so DBFMAKE goes through FLASH, which the headless session
  // captures.
  platform::console::HeadlessSession session;
  // The screen script expects the boxed message at row 12, column 23, then supplies the key 'x'
  // that dismisses it.
  session.script()
      .expect(platform::console::ScreenExpect{.text = R"(
│ STRUTTURA INDEFINITA per DBF:CCLI │
└─■■ Premi un tasto ■■──────────────┘)",
                                              .top = 12,
                                              .left = 23})
      .key('x');
  // Returns only after FLASH has read the scripted key.
  EXPECT_TRUE(DBFMAKE("ccli").empty());
  // Exactly one tone is expected from the single notice.
  EXPECT_EQ(session.backend().tones(),
            (std::vector<platform::console::Tone>{{.frequency = 1400, .ticks = 1}}));
  // No key is left waiting, which proves FLASH consumed the 'x'.
  EXPECT_FALSE(session.con().keys_waiting());
}

// Stored folders carry this stamp in file.chk; a different one triggers a realignment.
TEST(Catalogue, StampIsTheOneStoredFoldersCarry) {
  // The exact literal is pinned, so a change to the stamp has to be made here on purpose.
  EXPECT_EQ(MARCATEMPORALE(), "2026121420:00:00");
}

}  // namespace

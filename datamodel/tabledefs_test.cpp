/*
 * Checks the table definitions against the catalogue and the key engine. Every index key must
 * compile for its table's structure and also pass this file's own model rules on aliases, STR
 * widths and LEFT/RIGHT counts. Other tests pin the opening order, the fixed widths of compound
 * keys, folder, mode and cash-book membership, and the absence of index-name clashes. The rest
 * cover the work-table names and templates derived from the workstation identity.
 */
#include "datamodel/tabledefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "platform/core/cp437.h"
#include "platform/dbf/key_expr.h"

namespace {

using platform::core::lower;
using platform::core::upper;

// The catalogue structure a definition opens: work tables are copies of their template.
TableStructure structure_of(const DataTableDef& def) {
  // A work table's file, such as "_R001D", is not in the catalogue, so its template's structure
  // stands in for it.
  return DBFMAKE((def.work_table != 0 ? def.template_file : def.file) + ".dbf");
}

// What the data model asks of a key beyond what the engine compiles: every
// field is the table's own (its alias), a number made text by STR keeps its
// width and decimals (else the key turns into asterisks or rounds), and
// LEFT/RIGHT take no more than the text holds.
std::string model_rule_broken(const DataTableDef& def, const std::string& key) {
  const TableStructure fields = structure_of(def);
  auto field = [&](const std::string& name) -> const FieldSpec* {
    const auto it = std::ranges::find(fields, upper(name), &FieldSpec::name);
    return it == fields.end() ? nullptr : &*it;
  };
  // Lower case with all blanks removed lets one pattern match any spelling: "STR( scad->crif, 6)"
  // becomes "str(scad->crif,6)".
  std::string text = lower(key);
  std::erase(text, ' ');
  // Each "name->" must be this table's own alias, so "ccli->crif" in a SCAD key is refused.
  static const std::regex alias_re(R"((\w+)->)");
  for (std::sregex_iterator it(text.begin(), text.end(), alias_re), end; it != end; ++it)
    if ((*it)[1] != lower(def.alias)) return "alias " + (*it)[1].str() + " is not the table's";
  static const std::regex str_re(R"(str\(\w+->(\w+),(\d+)(?:,(\d+))?\))");
  for (std::sregex_iterator it(text.begin(), text.end(), str_re), end; it != end; ++it) {
    const FieldSpec* f = field((*it)[1]);
    if (f == nullptr) continue;  // the engine names it
    // The width in group 2 may not be below the field length, or the number would not fit.
    if (std::stoi((*it)[2]) < f->length) return "str() narrower than " + f->name;
    // Leaving out the decimals counts as 0, and the count must equal the field's exactly.
    const int decimals = (*it)[3].matched ? std::stoi((*it)[3]) : 0;
    if (decimals != f->decimals) return "str() decimals differ from " + f->name;
  }
  // A LEFT or RIGHT count above the field length is refused, as with "left(scad->note,61)".
  static const std::regex cut_re(R"((?:left|right)\(\w+->(\w+),(\d+)\))");
  for (std::sregex_iterator it(text.begin(), text.end(), cut_re), end; it != end; ++it) {
    const FieldSpec* f = field((*it)[1]);
    if (f != nullptr && std::stoi((*it)[2]) > f->length) return "count beyond " + f->name;
  }
  // An empty reason means no rule is broken.
  return {};
}

// The key as the table engine compiles it for the table's fields, nothing
// with the reason when it does not compile or breaks a rule of the model.
std::optional<platform::dbf::KeyExpr> check_key(const DataTableDef& def, const std::string& key,
                                                std::string* why) {
  // The engine compiles first, so syntax errors and unknown fields carry its own message. The
  // model rules then run only on keys that compile.
  auto compiled = platform::dbf::KeyExpr::compile(key, engine_structure(structure_of(def)));
  if (!compiled.ok()) {
    *why = compiled.status().text();
    return std::nullopt;
  }
  *why = model_rule_broken(def, key);
  if (!why->empty()) return std::nullopt;
  return compiled.take();
}

TEST(TableDefs, EveryKeyNamesFieldsOfItsTableWithFittingFunctions) {
  int orders = 0;
  for (const DataTableDef& def : table_definitions("R001")) {
    for (const IndexDef& index : def.indexes) {
      std::string why;
      EXPECT_TRUE(check_key(def, index.key, &why)) << def.alias << " " << index.key << ": " << why;
      ++orders;
    }
  }
  // Per-table counts 1+1+3+2+2+1+1+3+2+2+1+1+4+1+0+0+1+6+3+2+1+2+2+2+1+1+2 give 48. Adding or
  // dropping an order changes this total.
  EXPECT_EQ(orders, 48);
}

TEST(TableDefs, KeyCheckerRejectsWhatWouldBreakAKey) {
  // Position 3 is SCAD in the opening order, whatever the identity.
  const DataTableDef scad = table_definitions("")[3];
  ASSERT_EQ(scad.alias, "SCAD");
  // Each key must fail, either in the engine (a missing field, an unbalanced parenthesis) or in a
  // model rule.
  for (const char* bad : {"scad->nodata", "ccli->crif", "upper(scad->crif)", "dtos(scad->note)",
                          "str(scad->importo,12)", "str(scad->crif,5)", "scad->crif+scad->note",
                          "left(scad->note,61)", "lower(scad->note)", "str(scad->crif,6"}) {
    std::string why;
    EXPECT_FALSE(check_key(scad, bad, &why)) << bad;
  }
}

TEST(TableDefs, CompoundKeysHaveTheirFixedWidths) {
  std::map<std::string, int> widths;
  for (const DataTableDef& def : table_definitions("R001")) {
    for (const IndexDef& index : def.indexes) {
      std::string why;
      // A key that fails the check is left out of the map, so its operator[] below yields 0 and
      // the expectation fails.
      if (const auto k = check_key(def, index.key, &why)) widths[upper(index.bag)] = k->length();
    }
  }
  // str(frif,6) gives 6 characters, and str of the 5-wide field gives 5 more.
  EXPECT_EQ(widths["PA1"], 11);  // the progressive number takes its field width of 5
  EXPECT_EQ(widths["CFAT3"], 3 + 8 + 4);
  // left(dtos(...),4) keeps only the year, so CFAT4 is 4 shorter than CFAT3's 3+8+4.
  EXPECT_EQ(widths["CFAT4"], 3 + 4 + 4);
  // str(anno,4) takes 4, and str(da,12,2) takes 12 with its decimals.
  EXPECT_EQ(widths["IRPEF2"], 4 + 12);
  // The STAT work index is keyed by its bag "_R001S": year 4, quarter 1, month 2.
  EXPECT_EQ(widths["_R001S"], 4 + 1 + 2);
  EXPECT_EQ(widths["CCLI1"], 10);
}

TEST(TableDefs, OpenEveryCatalogueTableButTheWorkstationRegister) {
  const std::vector<DataTableDef> defs = table_definitions("R001");
  std::vector<std::string> aliases;
  std::set<std::string> opened_files;
  for (const DataTableDef& def : defs) {
    aliases.push_back(def.alias);
    EXPECT_FALSE(structure_of(def).empty()) << def.alias;
    const std::string file = def.work_table != 0 ? def.template_file : def.file;
    // Work tables are compared through their template, which matches the alias "DUMMY" or "STAT".
    EXPECT_EQ(upper(file), def.alias);
    if (def.work_table == 0) {
      EXPECT_EQ(def.file, lower(def.file)) << "created in lower case";
    }
    // insert returns false in .second when two definitions open the same file.
    EXPECT_TRUE(opened_files.insert(upper(file) + ".DBF").second) << def.alias;
  }
  const std::vector<std::string> order = {
      "PWD",   "PRC",   "CCLI", "SCAD", "CINT", "INFO", "LABO",   "CDAT", "CTAR",
      "CTAC",  "CONV",  "COPE", "CFAT", "LETT", "TEXT", "CSETUP", "LCK",  "MOVI",
      "COSTI", "IRPEF", "TIPI", "CATE", "AMMO", "AMMC", "DUMMY",  "STAT", "PA"};
  EXPECT_EQ(aliases, order);

  std::set<std::string> catalogue;
  for (const std::string& f : DBFLIST()) catalogue.insert(upper(f));
  // INOUTLOG is added here because the workstation register opens it, so the sets must then equal
  // the whole catalogue.
  opened_files.insert("INOUTLOG.DBF");
  EXPECT_EQ(opened_files, catalogue);
}

TEST(TableDefs, FolderModeAndCashBookFollowTheTable) {
  std::set<std::string> working, exclusive, cash_book, unindexed;
  for (const DataTableDef& def : table_definitions("R001")) {
    if (def.folder == TableFolder::kWorking) working.insert(def.alias);
    if (def.mode == OpenMode::kExclusive) exclusive.insert(def.alias);
    if (def.cash_book) cash_book.insert(def.alias);
    if (def.indexes.empty()) unindexed.insert(def.alias);
  }
  EXPECT_EQ(working, (std::set<std::string>{"DUMMY", "STAT"}));
  EXPECT_EQ(exclusive, (std::set<std::string>{"DUMMY", "STAT"}));
  EXPECT_EQ(cash_book, (std::set<std::string>{"MOVI", "COSTI", "IRPEF", "TIPI", "CATE", "AMMO",
                                              "AMMC", "DUMMY", "STAT"}));
  EXPECT_EQ(unindexed, (std::set<std::string>{"TEXT", "CSETUP"}));
  EXPECT_EQ(kCashBookFile, "movi.dbf");
}

// File names are looked up without regard to case, and the alignment deletes a
// rebuilt table's NAME*.ntx: one table's index files must never match another's.
TEST(TableDefs, IndexFilesNeverCollideAcrossTables) {
  const std::vector<DataTableDef> defs = table_definitions("R001");
  std::set<std::string> bags;
  for (const DataTableDef& def : defs) {
    for (const IndexDef& index : def.indexes) {
      // Bag names must be unique across all tables, compared in upper case.
      EXPECT_TRUE(bags.insert(upper(index.bag)).second) << index.bag;
      for (const DataTableDef& other : defs) {
        // Skips the table's own file, which its bags start with, and work-table files, which start
        // with "_".
        if (&other == &def || other.work_table != 0) continue;
        EXPECT_FALSE(upper(index.bag).starts_with(upper(other.file)))
            << index.bag << " would go with " << other.alias;
      }
    }
  }
}

TEST(WorkTables, NameCarriesTheWorkstationIdentity) {
  struct Case {
    int type;
    const char* identity;
    const char* name;
  };
  const Case cases[] = {
      {1, "R001", "_R001D"},
      {2, "R001", "_R001S"},
      {3, "R001", "_R001"},
      {0, "R001", "_R001"},
      {1, "", "_LD"},
      {2, "", "_LS"},
      // An identity that is not only letters and digits never reaches a file name.
      {1, "../x", "_LD"},
      {2, "A B", "_LS"},
      {1, "r1\\", "_LD"},
      {1, "\xe0", "_LD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MYTMPFILENAME(c.type, c.identity), c.name) << c.type << " '" << c.identity << "'";
  }
}

TEST(WorkTables, DefinitionsUseTheWorkstationNamesAndTemplates) {
  // Repeated with an empty identity, which falls back to the "_L" names.
  for (const char* identity : {"R001", ""}) {
    const std::vector<DataTableDef> defs = table_definitions(identity);
    // Positions 24 and 25 follow the opening order checked above.
    const DataTableDef& dummy = defs[24];
    const DataTableDef& stat = defs[25];
    ASSERT_EQ(dummy.alias, "DUMMY");
    ASSERT_EQ(stat.alias, "STAT");
    EXPECT_EQ(dummy.work_table, 1);
    EXPECT_EQ(stat.work_table, 2);
    EXPECT_EQ(dummy.file, MYTMPFILENAME(1, identity));
    EXPECT_EQ(stat.file, MYTMPFILENAME(2, identity));
    ASSERT_EQ(dummy.indexes.size(), 1u);
    ASSERT_EQ(stat.indexes.size(), 1u);
    EXPECT_EQ(dummy.indexes[0].bag, dummy.file);  // the index is named like its table
    EXPECT_EQ(stat.indexes[0].bag, stat.file);
    EXPECT_EQ(dummy.template_file, "DUMMY");
    EXPECT_EQ(stat.template_file, "STAT");
  }
}

}  // namespace

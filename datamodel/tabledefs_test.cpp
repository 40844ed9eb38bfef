#include "datamodel/tabledefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "datamodel/catalogue.h"

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The catalogue structure a definition opens: work tables are copies of their template.
TableStructure structure_of(const DataTableDef& def) {
  return DBFMAKE((def.work_table != 0 ? def.template_file : def.file) + ".dbf");
}

// The type and width of a key expression, checked against the table's fields.
struct KeyType {
  char type;
  int width;
  std::optional<FieldSpec> field = std::nullopt;  // set for a bare field reference
};

// A small reader of the key expressions the table engine accepts: field
// references alias->field, "+", upper, left, right, str (1 to 3 arguments)
// and dtos. Throws std::runtime_error naming what does not fit.
class KeyChecker {
 public:
  KeyChecker(std::string alias, const TableStructure& fields, std::string_view text)
      : alias_(lower(std::move(alias))), fields_(fields), text_(text) {}

  KeyType check() {
    KeyType k = sum();
    if (pos_ != text_.size()) fail("unexpected text");
    return k;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error(why + " at " + std::to_string(pos_));
  }
  bool eat(std::string_view s) {
    if (text_.substr(pos_, s.size()) != s) return false;
    pos_ += s.size();
    return true;
  }
  void expect(std::string_view s) {
    if (!eat(s)) fail("expected '" + std::string(s) + "'");
  }
  std::string word() {
    const size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
      ++pos_;
    if (pos_ == start) fail("expected a name");
    return std::string(text_.substr(start, pos_ - start));
  }
  int number() {
    const std::string w = word();
    if (!std::ranges::all_of(w, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      fail("expected a number");
    return std::stoi(w);
  }

  KeyType sum() {
    KeyType k = term();
    while (eat("+")) {
      const KeyType r = term();
      if (k.type != 'C' || r.type != 'C') fail("'+' joins only text pieces");
      k = {'C', k.width + r.width};
    }
    return k;
  }

  KeyType term() {
    const std::string name = word();
    if (eat("->")) return field(name);
    expect("(");
    const KeyType arg = sum();
    std::vector<int> extra;
    while (eat(",")) extra.push_back(number());
    expect(")");
    const std::string fn = lower(name);
    if (fn == "upper") {
      if (arg.type != 'C' || !extra.empty()) fail("upper() takes one text");
      return {'C', arg.width};
    }
    if (fn == "left" || fn == "right") {
      if (arg.type != 'C' || extra.size() != 1) fail(fn + "() takes a text and a count");
      if (extra[0] < 1 || extra[0] > arg.width) fail(fn + "() count beyond the text");
      return {'C', extra[0]};
    }
    if (fn == "dtos") {
      if (arg.type != 'D' || !extra.empty()) fail("dtos() takes one date");
      return {'C', 8};
    }
    if (fn == "str") {
      if (arg.type != 'N' || extra.size() > 2) fail("str() takes a number and up to two widths");
      // The number must fit the width, or the key turns into asterisks, and its
      // decimals must not be rounded away.
      if (!arg.field) fail("str() of a computed number");
      const FieldSpec& f = *arg.field;
      if (extra.empty()) return {'C', f.length};
      if (extra[0] < f.length) fail("str() narrower than " + f.name);
      const int decimals = extra.size() == 2 ? extra[1] : 0;
      if (decimals != f.decimals) fail("str() decimals differ from " + f.name);
      return {'C', extra[0]};
    }
    fail("unknown function " + name);
  }

  KeyType field(const std::string& alias) {
    if (alias != alias_) fail("alias " + alias + " is not the table's");
    const std::string name = upper(word());
    const auto it = std::ranges::find(fields_, name, &FieldSpec::name);
    if (it == fields_.end()) fail("no field " + name);
    if (it->type == 'M' || it->type == 'L') fail("field " + name + " cannot be a key");
    return {it->type, it->length, *it};
  }

  std::string alias_;
  const TableStructure& fields_;
  std::string_view text_;
  size_t pos_ = 0;
};

std::optional<KeyType> check_key(const DataTableDef& def, const std::string& key,
                                 std::string* why) {
  try {
    return KeyChecker(def.alias, structure_of(def), key).check();
  } catch (const std::runtime_error& e) {
    *why = e.what();
    return std::nullopt;
  }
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
  EXPECT_EQ(orders, 47);
}

TEST(TableDefs, KeyCheckerRejectsWhatWouldBreakAKey) {
  const DataTableDef scad = table_definitions("")[3];
  ASSERT_EQ(scad.alias, "SCAD");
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
      if (const auto k = check_key(def, index.key, &why)) widths[upper(index.bag)] = k->width;
    }
  }
  EXPECT_EQ(widths["PA1"], 11);  // the progressive number takes its field width of 5
  EXPECT_EQ(widths["CFAT3"], 3 + 8 + 4);
  EXPECT_EQ(widths["IRPEF2"], 4 + 12);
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
    EXPECT_EQ(upper(file), def.alias);
    if (def.work_table == 0) {
      EXPECT_EQ(def.file, lower(def.file)) << "created in lower case";
    }
    EXPECT_TRUE(opened_files.insert(upper(file) + ".DBF").second) << def.alias;
  }
  const std::vector<std::string> order = {
      "PWD",   "PRC",   "CCLI", "SCAD", "CINT", "INFO", "LABO",   "CDAT", "CTAR",
      "CTAC",  "CONV",  "COPE", "CFAT", "LETT", "TEXT", "CSETUP", "LCK",  "MOVI",
      "COSTI", "IRPEF", "TIPI", "CATE", "AMMO", "AMMC", "DUMMY",  "STAT", "PA"};
  EXPECT_EQ(aliases, order);

  std::set<std::string> catalogue;
  for (const std::string& f : DBFLIST()) catalogue.insert(upper(f));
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
      EXPECT_TRUE(bags.insert(upper(index.bag)).second) << index.bag;
      for (const DataTableDef& other : defs) {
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
  for (const char* identity : {"R001", ""}) {
    const std::vector<DataTableDef> defs = table_definitions(identity);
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

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <set>

#include "platform/dbf/dbf_format.h"
#include "platform/dbf/ntx_format.h"
#include "platform/dbf/test_util.h"
#include "platform/dbf/workspace.h"
#include "platform/os/mem_file_system.h"
#include "platform/os/test_seed.h"

namespace platform::dbf {
namespace {

using core::Date;
using core::Number;
using core::Value;

// Every key expression the data model uses, over the fields it names.
TEST(KeyExpr, CompilesEveryKeyOfTheDataModel) {
  const Structure fields = {
      {"UTENTE", 'C', 10, 0},     {"PRCNAME", 'C', 10, 0},   {"COGNOME", 'C', 25, 0},
      {"NOME", 'C', 25, 0},       {"CRIF", 'N', 6, 0},       {"DATA", 'D', 8, 0},
      {"RIF", 'N', 6, 0},         {"DPREVE", 'D', 8, 0},     {"IDX", 'N', 3, 0},
      {"COD_OPE", 'C', 2, 0},     {"COD_TAR", 'C', 3, 0},    {"COD", 'C', 3, 0},
      {"DESCR", 'C', 40, 0},      {"COD_CTAR", 'C', 3, 0},   {"ARIF", 'N', 6, 0},
      {"FRIF", 'N', 6, 0},        {"VERSIONEPA", 'C', 5, 0}, {"DEMISS", 'D', 8, 0},
      {"NUMERO", 'N', 4, 0},      {"DBF", 'C', 10, 0},       {"PROTOCOLLO", 'C', 6, 0},
      {"DESCRIZION", 'C', 40, 0}, {"DATA_PAG", 'D', 8, 0},   {"DATA_EST", 'D', 8, 0},
      {"DATA_INS", 'D', 8, 0},    {"ANNO", 'N', 4, 0},       {"DA", 'N', 12, 2},
      {"TRIF", 'N', 3, 0},        {"QUARTO", 'N', 1, 0},     {"MESE", 'N', 2, 0},
      {"NPROGINVIO", 'N', 5, 0},
  };
  const struct {
    const char* text;
    char type;
    int length;
  } keys[] = {
      {"upper(pwd->utente)", 'C', 10},
      {"upper(prc->prcname)", 'C', 10},
      {"upper(left(ccli->cognome,10))", 'C', 10},
      {"upper(left(ccli->nome,10))", 'C', 10},
      {"ccli->crif", 'N', 8},
      {"str(scad->crif,6)+dtos(scad->data)", 'C', 14},
      {"dtos(scad->data)", 'C', 8},
      {"cint->rif", 'N', 8},
      {"str(cint->crif,6)+dtos(cint->dpreve)", 'C', 14},
      {"str(cdat->rif,6)+str(cdat->idx,3)", 'C', 9},
      {"cdat->cod_ope+str(cdat->rif,6)", 'C', 8},
      {"cdat->cod_tar", 'C', 3},
      {"ctar->cod", 'C', 3},
      {"upper(ctar->descr)", 'C', 40},
      {"ctac->cod_ctar", 'C', 3},
      {"str(ctac->arif,6)+ctac->cod_ctar", 'C', 9},
      {"str(conv->arif,6)", 'C', 6},
      {"cfat->frif", 'N', 8},
      {"left(cfat->versionepa,3)+dtos(cfat->demiss)+str(cfat->numero,4)", 'C', 15},
      {"upper(lck->dbf)", 'C', 10},
      {"dtos(movi->data)+str(movi->crif,6)", 'C', 14},
      {"right(movi->protocollo,2)+left(movi->protocollo,4)", 'C', 6},
      {"upper(movi->descrizion)", 'C', 40},
      {"movi->data_pag", 'D', 8},
      {"costi->data_ins", 'D', 8},
      {"irpef->anno", 'N', 8},
      {"str(irpef->anno,4)+str(irpef->da,12,2)", 'C', 16},
      {"tipi->trif", 'N', 8},
      {"str(ammc->arif,6)+str(ammc->anno,4)", 'C', 10},
      {"str(stat->anno,4)+str(stat->quarto,1)+str(stat->mese,2)", 'C', 7},
      {"str(pa->frif,6)+str(pa->nproginvio)", 'C', 11},
      {"pa->nproginvio", 'N', 8},
  };
  for (const auto& k : keys) {
    auto c = KeyExpr::compile(k.text, fields);
    ASSERT_TRUE(c.ok()) << k.text << ": " << c.status().text();
    EXPECT_EQ(c.value().type(), k.type) << k.text;
    EXPECT_EQ(c.value().length(), k.length) << k.text;
  }
}

TEST(KeyExpr, RejectsWhatIsNotWhitelisted) {
  const Structure fields = {
      {"A", 'C', 5, 0}, {"N", 'N', 5, 0}, {"D", 'D', 8, 0}, {"M", 'M', 10, 0}};
  for (const char* bad : {"substr(a,1,2)", "a+n", "upper(n)", "str(a)", "dtos(a)", "nofield", "m",
                          "left(a)", "a +", "a)", "str(n+n)", "eval(a)", "str(n,0)"}) {
    auto c = KeyExpr::compile(bad, fields);
    EXPECT_EQ(c.status().code(), Code::invalid_argument) << bad;
  }
}

TEST(KeyExpr, ComputesKeysAsTheirTextFunctionsDo) {
  const Structure fields = {{"NAME", 'C', 6, 0}, {"N", 'N', 7, 2}, {"D", 'D', 8, 0}};
  std::string rec = std::string(" ") + "rossi " + " -12.50" + "20240131";
  const struct {
    const char* text;
    std::string key;
  } cases[] = {
      {"upper(name)", "ROSSI "},  {"left(name,3)+right(name,2)", "rosi "}, {"str(n)", " -12.50"},
      {"str(n,5)", "  -13"},  // rounded half away from zero
      {"str(n,8,1)", "   -12.5"}, {"dtos(d)+name", "20240131rossi "},      {"str(n,2)", "**"},
  };
  std::vector<std::size_t> offsets = {1, 7, 14};
  for (const auto& c : cases) {
    auto k = KeyExpr::compile(c.text, fields);
    ASSERT_TRUE(k.ok()) << c.text;
    EXPECT_EQ(k.value().key(fields, offsets, rec), c.key) << c.text;
  }
}

// STR of a whole-number field: stored text as another program may have
// written it gives the key STR gives for its value.
TEST(KeyExpr, StrOfAWholeNumberFieldIsItsValuesText) {
  const Structure fields = {{"R", 'N', 6, 0}};
  auto k = KeyExpr::compile("str(r,6)", fields).take();
  const struct {
    const char* stored;
    const char* key;
  } cases[] = {
      {"    12", "    12"}, {"000012", "    12"}, {"12    ", "    12"}, {"   -12", "   -12"},
      {"    -0", "     0"}, {"     0", "     0"}, {"      ", "     0"}, {"  1 2 ", "     1"},
      {"999999", "999999"}, {"  +12 ", "    12"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(k.key(fields, {1}, std::string(" ") + c.stored), c.key) << '"' << c.stored << '"';
}

TEST(KeyExpr, NumberEncodingSortsLikeNumbers) {
  const double values[] = {-1e9, -12.5, -1, -0.001, 0, 0.001, 1, 2, 10, 12.5, 1e9};
  for (std::size_t i = 0; i + 1 < std::size(values); ++i)
    EXPECT_LT(encode_number(values[i]), encode_number(values[i + 1])) << values[i];
  EXPECT_EQ(encode_number(-0.0), encode_number(0.0));
  EXPECT_EQ(decode_number(encode_number(-12.5)), -12.5);
}

// The tree checked against a std::set of entries under random inserts and
// erases, with keys long enough that pages split and the tree grows tall.
TEST(IndexFile, MatchesASortedSetUnderRandomOperations) {
  const unsigned seed = os::testing::test_seed();
  SCOPED_TRACE(os::testing::seed_trace(seed));
  std::mt19937 rng(seed);
  os::MemFileSystem mem;
  const Structure fields = {{"K", 'C', 200, 0}};
  auto key = KeyExpr::compile("k", fields);
  ASSERT_TRUE(key.ok());
  ASSERT_OK(IndexFile::build(mem, "t.ntx", key.value(), false, {}));
  auto ix = IndexFile::open(mem, "t.ntx", fields, "k", false);
  ASSERT_TRUE(ix.ok()) << ix.status().text();
  IndexFile& tree = *ix.value();
  std::set<Entry> model;
  auto random_key = [&] {
    std::string k(200, ' ');
    k[0] = static_cast<char>('A' + rng() % 8);
    k[1] = static_cast<char>('A' + rng() % 8);
    return k;
  };
  for (int op = 0; op < 4000; ++op) {
    const std::uint32_t recno = rng() % 500 + 1;
    if (rng() % 3 != 0 || model.empty()) {
      const std::string k = random_key();
      ASSERT_OK(tree.insert(k, recno));
      model.insert(make_entry(k, recno));
    } else {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      ASSERT_OK(tree.erase(entry_key(*it), entry_recno(*it)));
      model.erase(it);
    }
    if (op % 500 == 0 || op == 3999) {
      std::vector<Entry> walked;
      ASSERT_OK(tree.walk([&](std::string_view e) { walked.emplace_back(e); }));
      ASSERT_EQ(walked, std::vector<Entry>(model.begin(), model.end())) << "after op " << op;
      EXPECT_EQ(tree.entry_count(), model.size());
    }
  }
  // Positioning agrees with the model for prefixes and whole entries.
  for (int i = 0; i < 300; ++i) {
    std::string prefix(1, static_cast<char>('A' + rng() % 9));
    if (rng() % 2) prefix += static_cast<char>('A' + rng() % 8);
    auto got = tree.lower_bound(prefix);
    ASSERT_TRUE(got.ok());
    auto want = model.lower_bound(prefix);
    if (want == model.end()) {
      EXPECT_FALSE(got.value().has_value());
      continue;
    }
    ASSERT_TRUE(got.value().has_value());
    EXPECT_EQ(*got.value(), *want);
    auto nx = tree.next(*want);
    auto want_next = std::next(want);
    EXPECT_EQ(nx.value().has_value(), want_next != model.end());
    if (want_next != model.end() && nx.value()) {
      EXPECT_EQ(*nx.value(), *want_next);
    }
    auto pv = tree.prev(*want);
    EXPECT_EQ(pv.value().has_value(), want != model.begin());
    if (want != model.begin() && pv.value()) {
      EXPECT_EQ(*pv.value(), *std::prev(want));
    }
  }
  auto last = tree.last();
  if (!model.empty()) {
    EXPECT_EQ(*last.value(), *model.rbegin());
  }
}

// Cuts an index file short right before the first write past its end (a
// new page), as another process restoring it by hand would.
class CutBeforeGrowth : public stand_in::PassOnFileSystem {
 public:
  using PassOnFileSystem::PassOnFileSystem;
  std::optional<std::uint64_t> cut_to;
  bool fired = false;

 private:
  std::unique_ptr<os::RandomAccessFile> wrap(const std::string& path,
                                             std::unique_ptr<os::RandomAccessFile> f) override {
    if (!path.ends_with(".ntx")) return f;
    return std::make_unique<File>(*this, std::move(f));
  }
  struct File : stand_in::PassOnFile {
    File(CutBeforeGrowth& fs, std::unique_ptr<os::RandomAccessFile> f)
        : PassOnFile(std::move(f)), fs_(fs) {}
    os::IoStatus write_at(std::uint64_t o, const void* d, std::size_t n) override {
      if (fs_.cut_to && o >= inner_->size().value) {
        (void)inner_->truncate(*fs_.cut_to);
        fs_.cut_to.reset();
        fs_.fired = true;
      }
      return inner_->write_at(o, d, n);
    }
    CutBeforeGrowth& fs_;
  };
};

// A new page written past the end of an index cut short below the page
// under it: the update is not answered saved, and the pages of zeros its
// write grew are cut away again (a page of the index that the cut went
// through keeps what is left of it).
TEST(IndexFile, ANewPageOverACutIndexIsNeverAnsweredSavedNorLeavesPagesOfZeros) {
  constexpr std::size_t kPage = ntx_format::kPageSize;
  const Structure fields = {{"K", 'C', 200, 0}};
  auto key = KeyExpr::compile("k", fields);
  ASSERT_TRUE(key.ok());
  auto key_of = [](int i) {
    std::string k(200, ' ');
    std::snprintf(k.data(), 8, "K%05d", i);
    k[6] = ' ';
    return k;
  };
  os::MemFileSystem mem;
  std::vector<Entry> entries;
  for (int i = 1; i <= 200; ++i) entries.push_back(make_entry(key_of(i), i));
  ASSERT_OK(IndexFile::build(mem, "t.ntx", key.value(), false, entries));
  const std::uint64_t built = mem.bytes("t.ntx")->size();
  ASSERT_GT(built, 6 * kPage);
  CutBeforeGrowth fs(mem);
  auto ix = IndexFile::open(fs, "t.ntx", fields, "k", false);
  ASSERT_TRUE(ix.ok()) << ix.status().text();
  fs.cut_to = kPage + 100;  // inside page 1
  Status said;
  for (int i = 201; i <= 1000 && !fs.fired; ++i) said = ix.value()->insert(key_of(i), i);
  ASSERT_TRUE(fs.fired);
  EXPECT_EQ(said.code(), Code::index_stale) << said.text();
  const std::string& now = *mem.bytes("t.ntx");
  EXPECT_EQ(now.size(), 2 * kPage);
  for (std::size_t at = kPage; at < now.size(); at += kPage)
    EXPECT_NE(now[at], '\0') << "page " << at / kPage << " of zeros";
}

// Builds bigger than one sorted run spill to a work file and merge: the
// same tree as one run, unique orders keeping the first record of a key,
// and no work file left behind.
TEST(IndexBuild, RunsSpilledAndMergedGiveTheTreeOfOneSort) {
  const Structure fields = {{"K", 'C', 6, 0}};
  const KeyExpr key = KeyExpr::compile("k", fields).take();
  std::mt19937 rng(7);
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back("K" + std::to_string(10000 + rng() % 1500));
  const struct {
    std::size_t run_bytes;
    bool unique;
  } cases[] = {
      {IndexBuild::kRunBytes, false}, {100, false}, {10 * 1024, false}, {100, true}, {10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("run of " + std::to_string(c.run_bytes) + (c.unique ? " unique" : ""));
    os::MemFileSystem mem;
    IndexBuild b(mem, "t.ntx", key, c.unique, {}, c.run_bytes);
    for (std::size_t i = 0; i < keys.size(); ++i)
      ASSERT_OK(b.add(keys[i], static_cast<std::uint32_t>(i + 1)));
    ASSERT_OK(b.finish());
    EXPECT_EQ(mem.names(), std::vector<std::string>{"t.ntx"});  // no work file left
    std::vector<Entry> want;
    for (std::size_t i = 0; i < keys.size(); ++i)
      want.push_back(make_entry(keys[i], static_cast<std::uint32_t>(i + 1)));
    std::sort(want.begin(), want.end());
    if (c.unique)
      want.erase(
          std::unique(want.begin(), want.end(),
                      [](const Entry& x, const Entry& y) { return entry_key(x) == entry_key(y); }),
          want.end());
    auto ix = IndexFile::open(mem, "t.ntx", fields, "k", false);
    ASSERT_TRUE(ix.ok()) << ix.status().text();
    std::vector<Entry> got;
    ASSERT_OK(ix.value()->walk([&](std::string_view e) { got.emplace_back(e); }));
    EXPECT_EQ(got, want);
    EXPECT_EQ(ix.value()->entry_count(), want.size());
    auto last = ix.value()->last();
    ASSERT_TRUE(last.ok() && last.value());
    EXPECT_EQ(*last.value(), want.back());
  }
}

// Counts the reads of table files of `n` bytes or more: how often the
// records are read as a whole.
class ReadCounter : public stand_in::PassOnFileSystem {
 public:
  using PassOnFileSystem::PassOnFileSystem;
  std::size_t at_least = SIZE_MAX;
  int reads = 0;

 private:
  std::unique_ptr<os::RandomAccessFile> wrap(const std::string& path,
                                             std::unique_ptr<os::RandomAccessFile> f) override {
    if (!path.ends_with(".dbf")) return f;
    return std::make_unique<File>(*this, std::move(f));
  }
  struct File : stand_in::PassOnFile {
    File(ReadCounter& c, std::unique_ptr<os::RandomAccessFile> f)
        : PassOnFile(std::move(f)), c_(c) {}
    os::IoResult<std::size_t> read_at(std::uint64_t o, void* b, std::size_t n) override {
      if (n >= c_.at_least) ++c_.reads;
      return inner_->read_at(o, b, n);
    }
    ReadCounter& c_;
  };
};

class OrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_OK(ws.create_table("cdat", {{"RIF", 'N', 6, 0},
                                       {"IDX", 'N', 3, 0},
                                       {"COD_TAR", 'C', 3, 0},
                                       {"PREZZO", 'N', 11, 2},
                                       {"DESEGUITO", 'D', 8, 0}}));
    ASSERT_OK(ws.use("cdat", "", {.exclusive = true}));
    const struct {
      int rif, idx;
      const char* tar;
      double prezzo;
      Date when;
    } rows[] = {
        {12, 3, "ABC", 10, Date::from_ymd(2024, 5, 1)},
        {7, 1, "ABD", -5, Date()},
        {12, 1, "XYZ", 0.5, Date::from_ymd(2023, 1, 9)},
        {100, 272, "ABC", 1e6, Date::from_ymd(2024, 5, 1)},
        {7, 2, "B  ", 2, Date::from_ymd(1999, 12, 31)},
    };
    WorkArea& a = ws.current();
    for (const auto& r : rows) {
      ASSERT_OK(a.append_blank());
      ASSERT_OK(a.put("RIF", Number{static_cast<double>(r.rif), 6, 0}));
      ASSERT_OK(a.put("IDX", Number{static_cast<double>(r.idx), 3, 0}));
      ASSERT_OK(a.put("COD_TAR", std::string(r.tar)));
      ASSERT_OK(a.put("PREZZO", Number{r.prezzo, 11, 2}));
      ASSERT_OK(a.put("DESEGUITO", r.when));
    }
    ASSERT_OK(a.commit());
  }
  std::vector<std::uint32_t> walk() {
    std::vector<std::uint32_t> seen;
    WorkArea& a = ws.current();
    EXPECT_OK(a.go_top());
    while (!a.eof()) {
      seen.push_back(a.recno());
      EXPECT_OK(a.skip());
    }
    return seen;
  }
  os::MemFileSystem mem;
  ReadCounter counted{mem};
  Workspace ws{counted};
};

TEST_F(OrderTest, WalksInKeyOrderForEveryKind) {
  WorkArea& a = ws.current();
  const struct {
    const char* key;
    std::vector<std::uint32_t> order;
  } cases[] = {
      {"str(cdat->rif,6)+str(cdat->idx,3)", {2, 5, 3, 1, 4}},
      {"cdat->cod_tar", {1, 4, 2, 5, 3}},
      {"cdat->prezzo", {2, 3, 5, 1, 4}},
      {"cdat->deseguito", {2, 5, 3, 1, 4}},
      {"dtos(cdat->deseguito)+str(cdat->idx,3)", {2, 5, 3, 1, 4}},
  };
  for (const auto& c : cases) {
    ASSERT_OK(a.create_index("o", c.key, false));
    EXPECT_EQ(walk(), c.order) << c.key;
    ASSERT_OK(a.go_bottom());
    EXPECT_EQ(a.recno(), c.order.back()) << c.key;
  }
}

TEST_F(OrderTest, IndexesBuiltTogetherReadTheRecordsOnceAndWalkAsBuiltAlone) {
  WorkArea& a = ws.current();
  const std::vector<IndexRequest> requests = {{"o1", "str(cdat->rif,6)+str(cdat->idx,3)"},
                                              {"o2", "cdat->prezzo"},
                                              {"o3", "cdat->cod_tar", true}};
  counted.at_least = 5 * a.table()->record_length();  // the five records at once
  counted.reads = 0;
  std::vector<std::uint32_t> done;
  ASSERT_OK(a.create_indexes(requests, [&](std::uint32_t n, std::uint32_t) { done.push_back(n); }));
  EXPECT_EQ(counted.reads, 1);
  EXPECT_EQ(done, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(a.order_count(), 3);
  const std::vector<std::vector<std::uint32_t>> orders = {{2, 5, 3, 1, 4}, {2, 3, 5, 1, 4}};
  for (int n = 1; n <= 2; ++n) {
    ASSERT_OK(a.set_order(n));
    EXPECT_EQ(walk(), orders[static_cast<std::size_t>(n - 1)]) << n;
  }
  ASSERT_OK(a.set_order(3));
  EXPECT_EQ(walk(), (std::vector<std::uint32_t>{1, 2, 5, 3}));  // unique: the first ABC
  // Attached again from the files, as another workstation would.
  a.clear_orders();
  for (const IndexRequest& ix : requests) ASSERT_OK(a.add_order(ix.file));
  ASSERT_OK(a.set_order(2));
  EXPECT_EQ(walk(), orders[1]);
}

TEST_F(OrderTest, MissingIndexesAreBuiltTogetherWhenAttached) {
  WorkArea& a = ws.current();
  ASSERT_OK(a.create_index("o1", "cdat->cod_tar", false));
  a.clear_orders();
  const std::vector<IndexRequest> requests = {
      {"o1", "cdat->cod_tar"}, {"o2", "cdat->prezzo"}, {"o3", "cdat->deseguito"}};
  counted.at_least = 5 * a.table()->record_length();
  counted.reads = 0;
  ASSERT_OK(a.add_orders(requests));
  EXPECT_EQ(counted.reads, 1);  // o2 and o3 from one read; o1 was there
  ASSERT_EQ(a.order_count(), 3);
  const std::vector<std::vector<std::uint32_t>> orders = {
      {1, 4, 2, 5, 3}, {2, 3, 5, 1, 4}, {2, 5, 3, 1, 4}};
  for (int n = 1; n <= 3; ++n) {
    ASSERT_OK(a.set_order(n));
    EXPECT_EQ(walk(), orders[static_cast<std::size_t>(n - 1)]) << n;
  }
}

TEST_F(OrderTest, SeeksExactSoftAndByPrefix) {
  WorkArea& a = ws.current();
  ASSERT_OK(a.create_index("cdat1", "str(cdat->rif,6)+str(cdat->idx,3)", false));
  ASSERT_OK(a.seek(std::string("    12")));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 3u);  // the lowest slot of quote 12
  ASSERT_OK(a.seek(std::string("    13")));
  EXPECT_FALSE(a.found());
  EXPECT_TRUE(a.eof());
  ASSERT_OK(a.seek(std::string("    13"), true));
  EXPECT_FALSE(a.found());
  EXPECT_FALSE(a.eof());
  EXPECT_EQ(a.recno(), 4u);  // next greater key
  ASSERT_OK(a.seek(std::string("   999"), true));
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(a.seek(Value(Date())).code(), Code::invalid_argument);

  ASSERT_OK(a.create_index("p", "cdat->prezzo", false));
  ASSERT_OK(a.seek(Number{0.5, 11, 2}));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 3u);
  ASSERT_OK(a.seek(Number{1, 11, 2}, true));
  EXPECT_EQ(a.recno(), 5u);

  ASSERT_OK(a.create_index("d", "cdat->deseguito", false));
  ASSERT_OK(a.seek(Date::from_ymd(2024, 5, 1)));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 1u);
  ASSERT_OK(a.seek(Date()));
  EXPECT_EQ(a.recno(), 2u);
}

TEST_F(OrderTest, FieldWritesMoveKeysAndDeletedRecordsHideFromSeek) {
  WorkArea& a = ws.current();
  ASSERT_OK(a.create_index("cdat3", "cdat->cod_tar", false));
  ASSERT_OK(a.add_order("cdat3"));
  ASSERT_OK(a.seek(std::string("XYZ")));
  ASSERT_OK(a.put("COD_TAR", std::string("AAA")));
  ASSERT_OK(a.commit());
  EXPECT_EQ(walk(), (std::vector<std::uint32_t>{3, 1, 4, 2, 5}));
  ws.settings().hide_deleted = true;
  ASSERT_OK(a.seek(std::string("ABC")));
  ASSERT_OK(a.delete_record());
  ASSERT_OK(a.seek(std::string("ABC")));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 4u);
  ASSERT_OK(a.seek(std::string("AB")));
  EXPECT_EQ(a.recno(), 4u);
  ASSERT_OK(a.append_blank());
  EXPECT_EQ(walk(), (std::vector<std::uint32_t>{6, 3, 4, 2, 5}));  // blank keys sort first
  EXPECT_EQ(a.order_key(), "cdat->cod_tar");
  EXPECT_EQ(a.order_name(), "CDAT3");
  EXPECT_EQ(a.order_number("cdat3"), 1);
  ASSERT_OK(a.set_order(0));
  EXPECT_EQ(walk(), (std::vector<std::uint32_t>{2, 3, 4, 5, 6}));
}

TEST_F(OrderTest, UniqueOrderKeepsTheFirstRecordOfEachKey) {
  WorkArea& a = ws.current();
  ASSERT_OK(a.create_index("u", "str(cdat->rif,6)", true));
  EXPECT_EQ(walk(), (std::vector<std::uint32_t>{2, 1, 4}));
}

TEST_F(OrderTest, ProgressReportsEveryRecord) {
  std::vector<std::uint32_t> done;
  ASSERT_OK(ws.current().create_index("o", "cdat->cod_tar", false,
                                      [&](std::uint32_t n, std::uint32_t total) {
                                        EXPECT_EQ(total, 5u);
                                        done.push_back(n);
                                      }));
  EXPECT_EQ(done, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(OrderTest, IndexFilesToRebuildAreFoundAndRebuiltWhenAttached) {
  WorkArea& a = ws.current();
  ASSERT_OK(a.create_index("cdat3", "cdat->cod_tar", false));
  a.clear_orders();
  const std::string good = *mem.bytes("cdat3.ntx");
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* key;
    std::vector<std::uint32_t> order;
  } cases[] = {
      {"other key text", [](std::string&) {}, "str(cdat->rif,6)", {2, 5, 1, 3, 4}},
      {"foreign file", [](std::string& d) { d[0] = 'X'; }, "cdat->cod_tar", {1, 4, 2, 5, 3}},
      {"left dirty",
       [](std::string& d) { d[ntx_format::kDirtyOffset] = 1; },
       "cdat->cod_tar",
       {1, 4, 2, 5, 3}},
      {"truncated",
       [](std::string& d) { d.resize(ntx_format::kPageSize + 10); },
       "cdat->cod_tar",
       {1, 4, 2, 5, 3}},
      {"empty", [](std::string& d) { d.clear(); }, "cdat->cod_tar", {1, 4, 2, 5, 3}},
  };
  for (const auto& c : cases) {
    *mem.bytes("cdat3.ntx") = good;
    c.damage(*mem.bytes("cdat3.ntx"));
    a.clear_orders();
    EXPECT_EQ(
        IndexFile::open(mem, "cdat3.ntx", a.structure(), c.key, false, a.table()).status().code(),
        Code::index_stale)
        << c.what;
    ASSERT_TRUE(a.add_order("cdat3", c.key).ok()) << c.what;
    EXPECT_EQ(walk(), c.order) << c.what;
  }
  a.clear_orders();
  *mem.bytes("cdat3.ntx") = good;
  (*mem.bytes("cdat3.ntx"))[ntx_format::kPageSize] = 9;  // root page type
  ASSERT_OK(a.add_order("cdat3", "cdat->cod_tar"));
  // Damage found while walking is rebuilt at once and the walk goes on.
  EXPECT_EQ(walk(), (std::vector<std::uint32_t>{1, 4, 2, 5, 3}));
  EXPECT_EQ(mem.bytes("cdat3.ntx")->at(ntx_format::kPageSize), ntx_format::kLeaf);
  EXPECT_EQ(a.add_order("missing").code(), Code::not_found);
  // With its key, a missing file is built.
  a.clear_orders();
  ASSERT_OK(a.add_order("missing", "cdat->cod_tar"));
  EXPECT_EQ(walk(), (std::vector<std::uint32_t>{1, 4, 2, 5, 3}));
}

// --- Indexes that do not belong to their table or are damaged ----------

// A shared table of 400 records whose 44-byte entries fill several leaves
// under one root, and its index on K.
class DamagedIndexTest : public ::testing::Test {
 public:
  static constexpr int kRecords = 400;
  void SetUp() override { make("t", kRecords, false); }
  // Table `name` with `n` records keyed in order (or in reverse) and its index.
  void make(const std::string& name, int n, bool reverse) {
    Workspace ws{mem};
    ASSERT_OK(ws.create_table(name, {{"K", 'C', 40, 0}}));
    ASSERT_OK(ws.use(name, "", {.exclusive = true}));
    WorkArea& a = ws.current();
    for (int i = 0; i < n; ++i) {
      ASSERT_OK(a.append_blank());
      ASSERT_OK(a.put("K", key_of(reverse ? n - 1 - i : i)));
    }
    ASSERT_OK(a.create_index(name, "k", false));
    ASSERT_OK(ws.close_all());
  }
  // Table "t" open with its index in two areas of `ws`, "A" and "B".
  static void open_twice(Workspace& ws) {
    ASSERT_OK(ws.use("t", "A"));
    ASSERT_OK(ws.current().add_order("t", "k"));
    ws.select(0);
    ASSERT_OK(ws.use("t", "B"));
    ASSERT_OK(ws.current().add_order("t", "k"));
  }
  static std::string key_of(int i) {
    char b[8];
    std::snprintf(b, sizeof b, "K%04d", i);
    return b;
  }
  // Walks in index order from the top, at most `cap` steps.
  struct Walk {
    Status status;
    std::vector<std::uint32_t> recnos;
  };
  static Walk walk(WorkArea& a, std::size_t cap) {
    Walk w;
    w.status = a.go_top();
    while (w.status.ok() && !a.eof() && w.recnos.size() <= cap) {
      w.recnos.push_back(a.recno());
      w.status = a.skip();
    }
    return w;
  }
  static std::vector<std::uint32_t> in_order() {
    std::vector<std::uint32_t> v;
    for (std::uint32_t r = 1; r <= kRecords; ++r) v.push_back(r);
    return v;
  }
  os::MemFileSystem mem;
};

TEST_F(DamagedIndexTest, AnIndexOfAnotherTableOrStateIsStaleAtOpenAndRebuiltWhenAttached) {
  const std::string good = *mem.bytes("t.ntx");
  const struct {
    const char* what;
    std::function<void(DamagedIndexTest&)> make_index;
  } cases[] = {
      {"the index of a mirror table",
       [](DamagedIndexTest& t) {
         t.make("m", kRecords, true);
         *t.mem.bytes("t.ntx") = *t.mem.bytes("m.ntx");
       }},
      {"a twin table's index with the same key text",
       [](DamagedIndexTest& t) {
         t.make("w", kRecords, false);
         *t.mem.bytes("t.ntx") = *t.mem.bytes("w.ntx");
       }},
      {"a copy from an older state of the table",
       [](DamagedIndexTest& t) {
         const std::string older = *t.mem.bytes("t.ntx");
         Workspace ws{t.mem};
         ASSERT_OK(ws.use("t"));
         ASSERT_OK(ws.current().add_order("t", "k"));
         ASSERT_OK(ws.current().append_blank());
         ASSERT_OK(ws.close_all());
         *t.mem.bytes("t.ntx") = older;
       }},
      {"an index of the format before the table tie",
       [](DamagedIndexTest& t) { (*t.mem.bytes("t.ntx"))[ntx_format::kVersionOffset] = 1; }},
  };
  for (const auto& c : cases) {
    *mem.bytes("t.ntx") = good;
    c.make_index(*this);
    Workspace ws{mem};
    ASSERT_OK(ws.use("t"));
    WorkArea& a = ws.current();
    EXPECT_EQ(IndexFile::open(mem, "t.ntx", a.structure(), "k", true, a.table()).status().code(),
              Code::index_stale)
        << c.what;
    ASSERT_TRUE(a.add_order("t", "k").ok()) << c.what;
    Walk w = walk(a, kRecords + 1);
    ASSERT_OK(w.status);
    std::vector<std::uint32_t> all = in_order();
    // The record appended for the older state has a blank key: first.
    if (a.reccount().value() > kRecords) all.insert(all.begin(), kRecords + 1);
    EXPECT_EQ(w.recnos, all) << c.what;
  }
}

// Entries that disagree with the records (the index of the mirror table
// given this table's tie): the first record met under another key than its
// entry's shows the damage, and whatever met it (a walk either way, a seek)
// answers from the index rebuilt.
TEST_F(DamagedIndexTest, AnIndexThatDisagreesWithItsRecordsIsRebuiltByWhatFirstMeetsIt) {
  const struct {
    const char* what;
    std::function<std::vector<std::uint32_t>(WorkArea&)> read;
  } cases[] = {
      {"a walk from the top",
       [](WorkArea& a) {
         Walk w = walk(a, kRecords);
         EXPECT_OK(w.status);
         return w.recnos;
       }},
      {"a walk from the bottom",
       [](WorkArea& a) {
         std::vector<std::uint32_t> seen;
         Status s = a.go_bottom();
         while (s.ok() && !a.bof() && seen.size() <= kRecords) {
           seen.insert(seen.begin(), a.recno());
           s = a.skip(-1);
         }
         EXPECT_OK(s);
         return seen;
       }},
      {"a seek, then a walk",
       [](WorkArea& a) {
         // The entry for K0000 names record 400, which holds K0399.
         EXPECT_OK(a.seek(std::string("K0000")));
         EXPECT_TRUE(a.found());
         EXPECT_EQ(a.recno(), 1u);
         Walk w = walk(a, kRecords);
         EXPECT_OK(w.status);
         return w.recnos;
       }},
  };
  for (const auto& c : cases) {
    Workspace ws{mem};
    ASSERT_OK(ws.use("t"));
    WorkArea& a = ws.current();
    std::vector<Entry> mirror;
    for (int i = 0; i < kRecords; ++i)
      mirror.push_back(make_entry(std::string(key_of(i)) + std::string(35, ' '),
                                  static_cast<std::uint32_t>(kRecords - i)));
    ASSERT_OK(IndexFile::build(mem, "t.ntx", KeyExpr::compile("k", a.structure()).take(), false,
                               mirror, TableTie::of(*a.table())));
    ASSERT_OK(a.add_order("t", "k"));
    EXPECT_EQ(c.read(a), in_order()) << c.what;
  }
}

// Damage found while the index is open: every walk ends, and the index is
// opened again or rebuilt so the walk gives the right order.
TEST_F(DamagedIndexTest, DamageSeenWhileOpenIsRebuiltAndTheWalkIsRight) {
  const std::string good = *mem.bytes("t.ntx");
  const std::size_t page = ntx_format::kPageSize;
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"a leaf whose next link points back",
       [page](std::string& d) { d[2 * page + ntx_format::kNextOffset] = 1; }},
      {"a leaf linked to itself",
       [page](std::string& d) { d[2 * page + ntx_format::kNextOffset] = 2; }},
      {"a leaf's entry count past its capacity",
       [page](std::string& d) { d[page + ntx_format::kCountOffset + 1] = 0x40; }},
      {"more entries than the header counts",
       [](std::string& d) { d[ntx_format::kEntryCountOffset] = 7; }},
  };
  for (const auto& c : cases) {
    *mem.bytes("t.ntx") = good;
    Workspace ws{mem};
    ASSERT_OK(ws.use("t"));
    WorkArea& a = ws.current();
    ASSERT_OK(a.add_order("t", "k"));
    // Pages cached by a first walk, then the file changes under the area.
    ASSERT_EQ(walk(a, kRecords).recnos, in_order()) << c.what;
    ASSERT_OK(a.go_top());
    ASSERT_OK(a.skip(5));
    c.damage(*mem.bytes("t.ntx"));
    // The header checks find some damage before any walk: bump the
    // counter so cached pages are read again.
    (*mem.bytes("t.ntx"))[ntx_format::kChangeCounterOffset] ^= 0x40;
    Walk w = walk(a, kRecords);
    EXPECT_TRUE(w.status.ok()) << c.what << ": " << w.status.text();
    EXPECT_EQ(w.recnos, in_order()) << c.what;
    ASSERT_OK(a.seek(std::string("K0377")));
    EXPECT_TRUE(a.found()) << c.what;
    EXPECT_EQ(a.recno(), 378u) << c.what;
  }
}

// A writer killed between the record and its keys: the record holds its
// new key, the index still the old one with the dirty flag raised. An area
// that has the index's pages cached and the same change counter must not
// answer from them.
TEST_F(DamagedIndexTest, AKilledWritersDirtyMarkIsSeenByAnAreaWithCachedPages) {
  Workspace ws{mem};
  ASSERT_OK(ws.use("t"));
  WorkArea& a = ws.current();
  ASSERT_OK(a.add_order("t", "k"));
  ASSERT_EQ(walk(a, kRecords).recnos, in_order());
  std::string& table = *mem.bytes("t.dbf");
  const std::size_t header = 32 + 32 + 1, record = 41;
  table.replace(header + 377 * record + 1, 5, "K9999");
  (*mem.bytes("t.ntx"))[ntx_format::kDirtyOffset] = 1;
  ASSERT_OK(a.seek(std::string("K9999")));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 378u);
  ASSERT_OK(a.seek(std::string("K0377")));
  EXPECT_FALSE(a.found());
  ASSERT_OK(a.go_bottom());
  EXPECT_EQ(a.recno(), 378u);
}

// A table made elsewhere has no identity until an index of it is built;
// a second area that opened it before must accept that index, not rebuild
// it again for the identity it read at open.
TEST_F(DamagedIndexTest, ATableGivenItsIdentityByARebuildKeepsItsIndexForEveryArea) {
  (*mem.bytes("t.dbf")).replace(dbf_format::kIdentityOffset, 8, 8, '\0');
  (*mem.bytes("t.ntx")).replace(ntx_format::kTableIdentityOffset, 8, 8, '\0');
  Workspace ws{mem};
  ASSERT_NO_FATAL_FAILURE(open_twice(ws));
  WorkArea& a = *ws.find("A");
  WorkArea& b = *ws.find("B");
  (*mem.bytes("t.ntx"))[ntx_format::kPageSize] = 9;  // root page damaged
  (*mem.bytes("t.ntx"))[ntx_format::kChangeCounterOffset] ^= 1;
  EXPECT_EQ(walk(a, kRecords).recnos, in_order());
  const std::string rebuilt = *mem.bytes("t.ntx");
  EXPECT_NE(mem.bytes("t.dbf")->substr(dbf_format::kIdentityOffset, 8), std::string(8, '\0'));
  b.clear_orders();
  ASSERT_OK(b.add_order("t", "k"));
  EXPECT_EQ(walk(b, kRecords).recnos, in_order());
  EXPECT_EQ(*mem.bytes("t.ntx"), rebuilt);
}

// Without mappings (this file system has none) every step of a walk reads
// the files as they are, as a seek does: another area's change shows at the
// very next step.
TEST_F(DamagedIndexTest, AWalkSeesAnotherAreasChangeAtItsNextStep) {
  Workspace ws{mem};
  ASSERT_NO_FATAL_FAILURE(open_twice(ws));
  WorkArea& a = *ws.find("A");
  WorkArea& b = *ws.find("B");
  ASSERT_OK(a.go_top());
  ASSERT_OK(a.skip());  // the walk has read its pages and records
  ASSERT_OK(b.go_to(3));
  ASSERT_OK(b.lock_record(3));
  ASSERT_OK(b.put("K", std::string("K9999")));
  ASSERT_OK(b.unlock_all());
  ASSERT_OK(a.skip());
  EXPECT_EQ(a.recno(), 4u);  // record 3 has moved to the end
  EXPECT_EQ(a.get("K").value().as_text().substr(0, 5), "K0003");
  ASSERT_OK(b.go_to(5));
  ASSERT_OK(b.lock_record(5));
  ASSERT_OK(b.put("K", std::string("K0000X")));
  ASSERT_OK(b.unlock_all());
  ASSERT_OK(a.seek(std::string("K0000X")));
  EXPECT_TRUE(a.found());
  EXPECT_EQ(a.recno(), 5u);
}

TEST_F(DamagedIndexTest, APlaceKeepsItsNeighboursWhenAnotherAreaEmptiesAndDeletesItsRecord) {
  Workspace ws{mem};
  ASSERT_NO_FATAL_FAILURE(open_twice(ws));
  WorkArea& a = *ws.find("A");
  WorkArea& b = *ws.find("B");
  ASSERT_OK(a.go_top());
  ASSERT_OK(a.skip(9));
  ASSERT_EQ(a.recno(), 10u);
  const WorkArea::Place place = a.place();
  ASSERT_OK(a.skip());
  ASSERT_OK(b.go_to(10));
  ASSERT_OK(b.lock_record(10));
  ASSERT_OK(b.put("K", std::string()));
  ASSERT_OK(b.delete_record());
  ASSERT_OK(b.unlock_all());
  // Back there: the record as it now stands, between its old neighbours.
  ASSERT_OK(a.go_to(place));
  EXPECT_EQ(a.recno(), 10u);
  EXPECT_TRUE(a.deleted());
  EXPECT_EQ(a.get("K").value().as_text(), std::string(40, ' '));
  ASSERT_OK(a.skip());
  EXPECT_EQ(a.recno(), 11u);
  ASSERT_OK(a.go_to(place));
  ASSERT_OK(a.skip(-1));
  EXPECT_EQ(a.recno(), 9u);
  // By its number alone it stands where its empty key sorts, first.
  ASSERT_OK(a.go_to(10));
  ASSERT_OK(a.skip());
  EXPECT_EQ(a.recno(), 1u);
}

// A count read by a walk is not the count an indexed write checks the index
// against: another area's append through the index moved both since, and
// the write takes the index as it is, neither opening it again nor
// rebuilding it.
TEST_F(DamagedIndexTest, AnIndexedWriteRightAfterAnotherAreasAppendKeepsTheIndex) {
  struct IndexOpens : os::FileSystem {
    explicit IndexOpens(os::FileSystem& inner) : inner(inner) {}
    os::IoResult<std::unique_ptr<os::RandomAccessFile>> open(const std::string& path,
                                                             os::OpenMode mode) override {
      if (path.ends_with(".ntx")) ++count;
      return inner.open(path, mode);
    }
    std::string resolve(const std::string& path) override { return inner.resolve(path); }
    os::IoStatus rename(const std::string& from, const std::string& to) override {
      return inner.rename(from, to);
    }
    os::IoStatus remove(const std::string& path) override { return inner.remove(path); }
    os::FileSystem& inner;
    int count = 0;
  } fs(mem);
  Workspace ws{fs};
  ASSERT_NO_FATAL_FAILURE(open_twice(ws));
  WorkArea& a = *ws.find("A");
  WorkArea& b = *ws.find("B");
  const int opens = fs.count;
  for (int round = 0; round < 20; ++round) {
    ASSERT_OK(a.go_top());
    ASSERT_OK(a.skip());  // the walk has read the table's count
    ASSERT_OK(b.append_blank());
    ASSERT_OK(a.lock_record(a.recno()));
    ASSERT_OK(a.put("K", "M" + key_of(round)));
    ASSERT_OK(a.unlock_all());
    ASSERT_EQ(fs.count, opens) << "the index was opened again in round " << round;
  }
  ASSERT_OK(b.unlock_all());
  EXPECT_EQ(walk(a, kRecords + 20).recnos.size(), static_cast<std::size_t>(kRecords + 20));
}

// Random bytes over the index pages: some files are refused, others are
// taken as they are (there is no checksum), but no walk runs past the
// entries the file can hold and no answer names a record that is not
// there. DBF_INDEX_SEED=<seed> runs one seed again.
TEST_F(DamagedIndexTest, RandomPageBytesNeverMakeAWalkRunOn) {
  const std::string good = *mem.bytes("t.ntx");
  const std::size_t capacity = good.size() / ntx_format::kPageSize * (ntx_format::kPageSize / 44);
  std::vector<unsigned> seeds;
  if (const char* one = std::getenv("DBF_INDEX_SEED")) {
    seeds.push_back(static_cast<unsigned>(std::strtoul(one, nullptr, 10)));
  } else {
    const unsigned base = std::random_device{}();
    for (unsigned i = 0; i < 300; ++i) seeds.push_back(base + i);
  }
  for (unsigned seed : seeds) {
    SCOPED_TRACE("DBF_INDEX_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    std::string bytes = good;
    const int hits = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < hits; ++i) {
      // Mostly tree pages, sometimes the header's numbers.
      const std::size_t at =
          rng() % 4 == 0 ? 16 + rng() % 48
                         : ntx_format::kPageSize + rng() % (bytes.size() - ntx_format::kPageSize);
      bytes[at] = static_cast<char>(rng() % 4 == 0 ? bytes[at] ^ (1 << (rng() % 8)) : rng());
    }
    *mem.bytes("t.ntx") = bytes;
    Workspace ws{mem};
    ASSERT_OK(ws.use("t"));
    WorkArea& a = ws.current();
    const Status opened = a.add_order("t", "k");
    if (!opened.ok()) {
      EXPECT_EQ(opened.code(), Code::index_stale);
      continue;
    }
    // A rebuild on the way may start the rest of the walk on a sound file.
    Walk w = walk(a, capacity + kRecords);
    ASSERT_LE(w.recnos.size(), capacity + kRecords);
    for (std::uint32_t r : w.recnos) ASSERT_TRUE(r >= 1 && r <= kRecords) << r;
    if (!w.status.ok()) {
      EXPECT_TRUE(w.status.code() == Code::corruption || w.status.code() == Code::index_stale)
          << w.status.text();
    }
    std::size_t back = 0;
    Status s = a.go_bottom();
    while (s.ok() && !a.bof() && back <= capacity + kRecords) {
      s = a.skip(-1);
      ++back;
    }
    ASSERT_LE(back, capacity + kRecords);
    (void)a.seek(std::string("K0200"));
  }
}

}  // namespace
}  // namespace platform::dbf

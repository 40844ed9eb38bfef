#include <gtest/gtest.h>

#include <random>
#include <set>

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
  Workspace ws{mem};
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
  EXPECT_EQ(done, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
}

TEST_F(OrderTest, IndexFilesToRebuildAreReported) {
  WorkArea& a = ws.current();
  ASSERT_OK(a.create_index("cdat3", "cdat->cod_tar", false));
  a.clear_orders();
  const std::string good = *mem.bytes("cdat3.ntx");
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* key;
    Code code;
  } cases[] = {
      {"other key text", [](std::string&) {}, "cdat->cod_ope", Code::index_stale},
      {"foreign file", [](std::string& d) { d[0] = 'X'; }, "cdat->cod_tar", Code::index_stale},
      {"left dirty", [](std::string& d) { d[ntx_format::kDirtyOffset] = 1; }, "cdat->cod_tar",
       Code::index_stale},
      {"truncated", [](std::string& d) { d.resize(ntx_format::kPageSize + 10); }, "cdat->cod_tar",
       Code::index_stale},
      {"empty", [](std::string& d) { d.clear(); }, "cdat->cod_tar", Code::index_stale},
  };
  for (const auto& c : cases) {
    *mem.bytes("cdat3.ntx") = good;
    c.damage(*mem.bytes("cdat3.ntx"));
    EXPECT_EQ(a.add_order("cdat3", c.key).code(), c.code) << c.what;
  }
  *mem.bytes("cdat3.ntx") = good;
  (*mem.bytes("cdat3.ntx"))[ntx_format::kPageSize] = 9;  // root page type
  ASSERT_OK(a.add_order("cdat3", "cdat->cod_tar"));
  EXPECT_EQ(a.go_top().code(), Code::corruption);
  EXPECT_EQ(a.add_order("missing").code(), Code::not_found);
}

}  // namespace
}  // namespace platform::dbf

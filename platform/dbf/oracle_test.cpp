// Our files checked by independent dBASE readers and writers (python3
// dbfread and dbf).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/core/cp437.h"
#include "platform/dbf/test_util.h"
#include "platform/dbf/workspace.h"
#include "platform/os/test_seed.h"

namespace platform::dbf {
namespace {

using core::Date;
using core::Memo;
using core::Number;
using core::Value;

// Gives each test its own temporary folder, runs the oracle scripts, and turns values into the
// same canonical text that the scripts print.
class OracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test's name, so concurrent runs and different
    // tests never share a folder. TearDown removes it together with every file written into it.
    dir_ = std::filesystem::temp_directory_path() /
           ("dbf_oracle_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Runs a script from tests/dbf through the shell and returns std::system's raw status, where 0
  // means the script's own checks passed.
  int python(const std::string& script, const std::string& args) {
    const std::string cmd = std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR +
                            "/tests/dbf/" + script + " " + args;
    return std::system(cmd.c_str());
  }
  // The canonical text of a value, as the oracle scripts print it.
  static std::string canon(const Value& v, const FieldDef& f) {
    switch (f.type) {
      // Numbers are formatted at the field's length and decimals, and leading padding is dropped.
      // For example, a formatted "    12.50" becomes "12.50".
      case 'N': {
        std::string s = v.as_number().str(f.length, f.decimals);
        return s.substr(s.find_first_not_of(' '));
      }
      case 'D':
        // An empty date prints as empty text; any other date prints in its key() form.
        return v.as_date().empty() ? "" : v.as_date().key();
      case 'L':
        return v.as_bool() ? "T" : "F";
      case 'C': {
        // Trailing blanks go, and an all-blank value becomes empty because npos + 1 wraps to 0.
        // The rest is converted from cp437 to UTF-8.
        std::string s = v.as_text();
        s.erase(s.find_last_not_of(' ') + 1);
        return core::cp437_to_utf8(s);
      }
      // Memos and any other type keep their text, but CR and LF are spelled as the two-character
      // escapes \r and \n. This keeps each record on one tab-separated line of the expected file.
      default: {
        std::string out;
        for (char c : core::cp437_to_utf8(v.as_text())) {
          if (c == '\r')
            out += "\\r";
          else if (c == '\n')
            out += "\\n";
          else
            out += c;
        }
        return out;
      }
    }
  }
  std::filesystem::path dir_;
};

// Writes 300 random records with memos and deletions, then lists every row and eight index orders
// in expected.txt. check_written.py must reproduce all of it from the table alone.
TEST_F(OracleTest, DbfreadReadsOurTablesMemosDeletedFlagsAndAgreesWithOurIndexes) {
  // The seed is traced so that a failing run can be repeated with the same records.
  const unsigned seed = os::testing::test_seed();
  SCOPED_TRACE(os::testing::seed_trace(seed));
  std::mt19937 rng(seed);
  Workspace ws;
  const Structure fields = {{"NOME", 'C', 20, 0}, {"NUM", 'N', 6, 0},  {"IDX", 'N', 3, 0},
                            {"IMP", 'N', 12, 2},  {"DATA", 'D', 8, 0}, {"OK", 'L', 1, 0},
                            {"PROT", 'C', 6, 0},  {"NOTE", 'M', 10, 0}};
  ASSERT_OK(ws.create_table(path("t.dbf"), fields));
  ASSERT_OK(ws.use(path("t.dbf"), "T", {.exclusive = true}));
  WorkArea& a = ws.current();
  // The names differ only in case, carry non-ASCII cp437 bytes or are empty, which exercises
  // upper() keys and text conversion. About half of them also get a numeric suffix.
  const std::string names[] = {"rossi",
                               "Rossi",
                               "ROSSI",
                               "bianchi",
                               "Citt\x85",
                               "\x80"
                               "cole",
                               "",
                               "zeta",
                               "de luca",
                               "d'amico"};
  // For each record, about one in five leaves DATA empty and about one in seven ends deleted. memo
  // is 0 for no note, 3 for 1500 characters spanning several memo blocks, and otherwise 20
  // characters.
  for (int i = 0; i < 300; ++i) {
    ASSERT_OK(a.append_blank());
    ASSERT_OK(a.put(
        "NOME", names[rng() % std::size(names)] + (rng() % 2 ? std::to_string(rng() % 50) : "")));
    ASSERT_OK(
        a.put("NUM", Number{static_cast<double>(static_cast<int>(rng() % 2000) - 300), 6, 0}));
    ASSERT_OK(a.put("IDX", Number{static_cast<double>(rng() % 273), 3, 0}));
    ASSERT_OK(a.put("IMP", Number{(static_cast<int>(rng() % 2000001) - 1000000) / 100.0, 12, 2}));
    if (rng() % 5 != 0)
      ASSERT_OK(a.put("DATA", Date::from_ymd(1990 + rng() % 40, 1 + rng() % 12, 1 + rng() % 28)));
    ASSERT_OK(a.put("OK", rng() % 2 == 0));
    ASSERT_OK(a.put("PROT", std::to_string(rng() % 10000) + "/" + std::to_string(rng() % 100)));
    const int memo = rng() % 4;
    if (memo > 0)
      ASSERT_OK(
          a.put("NOTE", Memo{std::string(memo == 3 ? 1500 : 20, static_cast<char>('a' + i % 26)) +
                             "\r\nfine \x85"}));
    if (rng() % 7 == 0) ASSERT_OK(a.delete_record());
  }
  // Rewrites: memos that shrink, grow and vanish.
  for (std::uint32_t r = 1; r <= 40; ++r) {
    // Rewrites the notes of records 1 to 40. Every r divisible by 3 empties its note, and the
    // others get r*37 characters: 37 for r=1, 1480 for r=40.
    ASSERT_OK(a.go_to(r));
    ASSERT_OK(a.put("NOTE", Memo{r % 3 == 0 ? std::string() : std::string(r * 37, 'm')}));
  }
  ASSERT_OK(a.commit());

  std::ostringstream expected;
  // Each expected row holds the record number, then '*' if deleted or a blank otherwise, then
  // every field's canonical text, all tab-separated.
  ASSERT_OK(a.set_order(0));
  for (std::uint32_t r = 1; r <= 300; ++r) {
    ASSERT_OK(a.go_to(r));
    expected << r << '\t' << (a.deleted() ? "*" : " ");
    for (std::size_t f = 0; f < fields.size(); ++f) {
      auto v = a.get(static_cast<int>(f));
      ASSERT_TRUE(v.ok());
      expected << '\t' << canon(v.value(), fields[f]);
    }
    expected << '\n';
  }
  // Each key expression pairs with a form that tells the script how to compute the same key. The
  // record order our index yields must therefore equal the order the script sorts.
  const struct {
    const char* key;
    const char* form;
  } orders[] = {
      {"upper(left(t->nome,10))", "upper_left:NOME,10"},
      {"t->num", "number:NUM"},
      {"t->imp", "number:IMP"},
      {"t->data", "date:DATA"},
      {"str(t->num,6)+str(t->idx,3)", "str_str:NUM,IDX"},
      {"dtos(t->data)+str(t->num,6)", "dtos_str:DATA,NUM"},
      {"str(t->imp,12,2)", "str3:IMP,12,2"},
      {"right(t->prot,2)+left(t->prot,4)", "right_left:PROT,2,4"},
  };
  for (const auto& o : orders) {
    // Every order is built into the same o.ntx, replacing the previous one. go_top and skip up to
    // eof then list the record numbers in key order.
    ASSERT_OK(a.create_index(path("o.ntx"), o.key, false));
    expected << "ORDER\t" << o.form << '\t';
    ASSERT_OK(a.go_top());
    while (!a.eof()) {
      expected << a.recno() << ' ';
      ASSERT_OK(a.skip());
    }
    expected << '\n';
  }
  // All areas are closed before the script reads, so it sees the files as the engine leaves them.
  ASSERT_OK(ws.close_all());
  std::ofstream(path("expected.txt")) << expected.str();
  EXPECT_EQ(python("check_written.py", path("t.dbf") + " " + path("expected.txt")), 0);
}

// write_foreign.py writes FOREIGN.DBF and foreign.txt, one canonical line per record. Our reads
// must match each line, and there must be exactly four lines.
TEST_F(OracleTest, ReadsTablesAndMemosWrittenByPythonDbf) {
  ASSERT_EQ(python("write_foreign.py", dir_.string()), 0);
  Workspace ws;
  ASSERT_OK(ws.use(path("FOREIGN.DBF")));
  WorkArea& a = ws.current();
  std::ifstream in(path("foreign.txt"));
  std::string line;
  std::uint32_t r = 0;
  while (std::getline(in, line)) {
    ++r;
    ASSERT_OK(a.go_to(r));
    std::string got;
    for (std::size_t f = 0; f < a.structure().size(); ++f) {
      auto v = a.get(static_cast<int>(f));
      ASSERT_TRUE(v.ok()) << v.status().text();
      got += (f ? "\t" : "") + canon(v.value(), a.structure()[f]);
    }
    EXPECT_EQ(got, line) << "record " << r;
  }
  EXPECT_EQ(r, 4u);
  // We can write into their file and they can read it back.
  ASSERT_OK(ws.use(path("foreign.dbf"), "", {.exclusive = true}));
  ASSERT_OK(a.go_to(2));
  ASSERT_OK(a.put("NOTE", Memo{std::string(2000, 'q')}));
  ASSERT_OK(ws.close_all());
  const std::string check = std::string(PLANZOTI_PYTHON3) +
                            " -c \"import dbfread,sys; r=list(dbfread.DBF('" + path("foreign.dbf") +
                            "', encoding='cp437')); sys.exit(0 if r[1]['NOTE']=='q'*2000 and "
                            "r[0]['NOTE']=='breve' else 1)\"";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

}  // namespace
// The dump of a small fixed table and its index is the golden form of the
// file format: a change to how records, memos, deleted flags or index keys
// are stored shows here as a difference of text.
TEST_F(OracleTest, SmallTableDumpsAsItsGoldenText) {
  // Four rows cover an empty name and note, a negative amount, a missing date, non-ASCII bytes and
  // CR LF inside a note. Record 2 is deleted before the index is built.
  Workspace ws;
  const Structure fields = {{"NOME", 'C', 10, 0},
                            {"IMP", 'N', 9, 2},
                            {"DATA", 'D', 8, 0},
                            {"OK", 'L', 1, 0},
                            {"NOTE", 'M', 10, 0}};
  ASSERT_OK(ws.create_table(path("g.dbf"), fields));
  ASSERT_OK(ws.use(path("g.dbf"), "G", {.exclusive = true}));
  WorkArea& a = ws.current();
  struct Row {
    const char* name;
    double amount;
    int year;
    bool ok;
    const char* note;
  } rows[] = {{"rossi", 12.5, 2024, true, "prima\r\nriga"},
              {"Bianchi", -3, 0, false, ""},
              {"Citt\x85", 123456.78, 1999, true, "\x80"},
              {"", 0, 2030, false, "vuoto"}};
  for (const Row& r : rows) {
    ASSERT_OK(a.append_blank());
    ASSERT_OK(a.put("NOME", std::string(r.name)));
    ASSERT_OK(a.put("IMP", Number{r.amount, 9, 2}));
    // A year of 0 in the row table stands for an empty date.
    ASSERT_OK(a.put("DATA", r.year ? Date::from_ymd(r.year, 2, 28) : Date()));
    ASSERT_OK(a.put("OK", r.ok));
    ASSERT_OK(a.put("NOTE", Memo{r.note}));
  }
  ASSERT_OK(a.go_to(2));
  ASSERT_OK(a.delete_record());
  ASSERT_OK(a.create_index(path("g1.ntx"), "UPPER(NOME)", false));
  ASSERT_OK(ws.close_all());

  // Runs the dump tool and collects its output, expecting exit status 0. A failed popen is
  // reported as -1.
  auto dump = [&](const std::string& args) {
    std::string out;
    FILE* p = ::popen((std::string(DBFDUMP_PATH) + " " + args).c_str(), "r");
    char buf[512];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    EXPECT_EQ(p != nullptr ? ::pclose(p) : -1, 0) << args;
    return out;
  };
  std::ifstream golden(std::string(PLANZOTI_SOURCE_DIR) + "/platform/dbf/testdata/small.dump");
  std::stringstream expected;
  expected << golden.rdbuf();
  // The golden file must equal the table's dump followed by the dump of the table with its index.
  EXPECT_EQ(dump(path("g.dbf")) + dump(path("g.dbf") + " " + path("g1.ntx")), expected.str());
}

}  // namespace platform::dbf

/*
 * Checks CONTA against an independent reading of the dbf files by Python's dbfread. Each test
 * fills tables with dated, empty-dated and deleted records, then scripts an Enter for the closing
 * key and runs the routine. The last captured screen is then read row by row, and four numbers per
 * row are compared with the script's output. The script counts against the year 2024, which
 * matches the header "< 2024" that the first test also checks. The second test fills one table
 * with 120000 records to see a count wider than five digits.
 */
#include "utilities/conta.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "datamodel/test_folder.h"
#include "platform/core/date.h"

namespace {

namespace key = platform::console::key;
using platform::core::Date;
using platform::core::Value;

class ContaTest : public dmtest::DataFolderTest {
 protected:
  // A fresh catalogue and SETUP before each test; an ASSERT failure here stops the test before
  // CONTA runs.
  void SetUp() override {
    make_catalogue(false);
    ASSERT_TRUE(SETUP(false, false));
  }

  // Appends records with these dates (empty text: an empty date); the ones
  // marked '*' are deleted afterwards.
  void add(const char* alias, const char* date_field, const std::vector<std::string>& dates) {
    platform::dbf::WorkArea* a = ws().find(alias);
    ASSERT_NE(a, nullptr) << alias;
    for (const std::string& d : dates) {
      ASSERT_TRUE(a->append_blank().ok());
      // "*20240101" marks a deleted record: the star is stripped, the date 20240101 is stored,
      // then the record is deleted.
      const bool deleted = !d.empty() && d.front() == '*';
      const std::string ymd = deleted ? d.substr(1) : d;
      if (date_field != nullptr && !ymd.empty()) {
        ASSERT_TRUE(a->put(date_field, Value(Date::from_key(ymd))).ok());
      }
      if (deleted) {
        ASSERT_TRUE(a->delete_record().ok());
      }
    }
    // Commit and unlock write the records out, so the Python script reads the same files from
    // disk.
    ASSERT_TRUE(a->commit().ok());
    ASSERT_TRUE(a->unlock_all().ok());
  }

  // dbfread's answer for a table: "total before during after", the total
  // with deleted records, the splits over the live ones.
  std::string oracle(const std::string& file, const std::string& field) {
    const std::string script = path("oracle.py");
    std::ofstream(script) << "import dbfread\n"
                          << "t = dbfread.DBF('" << path(file) << "')\n"
                          << "live = list(t)\n"
                          << "n = [0, 0, 0]\n"
                          << "for r in live:\n"
                          << "    d = r['" << field << "']\n"
                          << "    y = d.year if d else 0\n"
                          << "    n[0 if y < 2024 else 1 if y == 2024 else 2] += 1\n"
                          << "print(len(live) + len(list(t.deleted)), *n)\n";
    std::string out;
    // If popen fails, out stays empty and the comparison with the screen fails instead of passing.
    FILE* p = ::popen((std::string(PLANZOTI_PYTHON3) + " " + script).c_str(), "r");
    char buf[256];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    if (p != nullptr) ::pclose(p);
    return out;
  }

  // The four counts shown on a row of the window.
  std::string shown(int window_row, const std::string& screen) {
    std::istringstream lines(screen);
    std::string line;
    // Reads window_row + 6 lines, so the last one read is screen row 5 + window_row counting from
    // 0; window row 4 is screen row 9.
    for (int i = 0; i <= 5 + window_row; ++i) std::getline(lines, line);
    std::ostringstream out;
    // Columns 30, 40, 50, 60 of the window are 35, 45, 55, 65 on screen.
    const std::u32string wide = to_u32(line);
    const char* sep = "";
    for (int col : {35, 45, 55, 65}) {
      std::string cell;
      // Spaces are dropped inside a cell and the cells are joined by single spaces, so a row with
      // only a total gives "2" followed by three separators.
      for (int i = col; i < col + 5 && i < static_cast<int>(wide.size()); ++i)
        if (wide[static_cast<std::size_t>(i)] != U' ') cell += static_cast<char>(wide[static_cast<std::size_t>(i)]);
      out << sep << cell;
      sep = " ";
    }
    out << "\n";
    return out.str();
  }

  static std::u32string to_u32(const std::string& utf8) {
    std::u32string s;
    for (std::size_t i = 0; i < utf8.size();) {
      const unsigned char c = static_cast<unsigned char>(utf8[i]);
      // The lead byte gives the length (below 0x80 one byte, below 0xE0 two, below 0xF0 three,
      // else four), and 0x7F >> n keeps its payload bits. "é" is C3 A9: C3 & 0x1F = 3, and (3 <<
      // 6) | 0x29 = 0xE9.
      const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t cp = n == 1 ? c : c & (0x7F >> n);
      for (int k = 1; k < n && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
      s += cp;
      i += static_cast<std::size_t>(n);
    }
    return s;
  }
};

TEST_F(ContaTest, CountsAgreeWithDbfreadWithEmptyDatesAndDeletedRecords) {
  // CCLI expects "6 2 2 1": six records in all, and of the five live ones, 2023 and the empty date
  // fall before, two in 2024, and 2025 after.
  add("CCLI", "DATA", {"20230101", "20240615", "", "20250102", "*20240101", "20241231"});
  add("CINT", "DPREVE", {"20240101", "*20200101", "20310101"});
  add("CFAT", "DEMISS", {"", "", "20240301"});
  add("LETT", "DATA", {"*20240101"});
  add("CTAR", "DATA", {"19991231", "20240101"});
  // COPE is given no date field, only two blank records, which is the total the operators row must
  // show.
  add("COPE", nullptr, {"", ""});
  script().key(key::Enter);
  CONTA();
  // The screen at the wait for the closing key.
  const std::string screen = spy().shown.back();
  const struct {
    int row;
    const char* file;
    const char* field;
  } rows[] = {{4, "ccli.dbf", "DATA"},   {6, "cint.dbf", "DPREVE"}, {7, "cdat.dbf", "DESEGUITO"},
              {8, "cfat.dbf", "DEMISS"}, {9, "lett.dbf", "DATA"},   {10, "ctar.dbf", "DATA"}};
  for (const auto& r : rows) EXPECT_EQ(shown(r.row, screen), oracle(r.file, r.field)) << r.file;
  // Operators get their total only.
  EXPECT_EQ(shown(11, screen), "2   \n");
  EXPECT_NE(screen.find("< 2024    = 2024    > 2024"), std::string::npos) << screen;
  // Only the BEEP before the closing key sounds.
  EXPECT_EQ(spy().inner.tones().size(), 1u);
  // The walked tables are left at their end.
  EXPECT_TRUE(ws().find("CCLI")->eof());
}

TEST_F(ContaTest, CountsAboveFiveDigitsShowWhole) {
  // The first record has an empty date and the second is deleted, so the total is 120000 and
  // 119998 fall in 2024.
  std::vector<std::string> dates(120000, "20240510");
  dates[0] = "";
  dates[1] = "*20240101";
  add("CDAT", "DESEGUITO", dates);
  script().key(key::Enter);
  CONTA();
  const std::string screen = spy().shown.back();
  EXPECT_EQ(oracle("cdat.dbf", "DESEGUITO"), "120000 1 119998 0\n");
  // The trailing space shows the six-digit total printed whole, followed by its separator, rather
  // than cut to five places.
  EXPECT_NE(screen.find("120000 "), std::string::npos) << screen;
  EXPECT_NE(screen.find("119998"), std::string::npos) << screen;
}

}  // namespace

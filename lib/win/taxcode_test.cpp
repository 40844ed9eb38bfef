/*
 * Tests the tax-code and VAT checks against the verdicts of an external script. It also covers a
 * table of edge cases, every two-digit day of birth, the odd-position values, and the warn-only
 * alerts through a scripted console.
 */
#include "lib/win/taxcode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/console/testing.h"

namespace {

namespace key = platform::console::key;
using platform::console::ConsoleTest;
using platform::console::ScreenExpect;

// Runs the script with argument 24 through popen and returns all it prints. If popen fails, the
// empty output leaves both counters at zero, so the test fails on its final checks.
std::string run_oracle() {
  const std::string cmd =
      std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR + "/lib/win/oracle/taxcodes.py 24";
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  EXPECT_EQ(::pclose(p), 0) << cmd;
  return out;
}

TEST(TaxCode, AgreesWithAnIndependentLibrary) {
  const std::string lines = run_oracle();
  int tax_codes = 0, vat_numbers = 0;
  std::size_t at = 0;
  while (at < lines.size()) {
    const std::size_t end = lines.find('\n', at);
    const std::string line = lines.substr(at, end - at);
    // A last line without a newline moves the position to the end of the text and ends the loop.
    at = end == std::string::npos ? lines.size() : end + 1;
    const std::string code = line.substr(0, line.find('|'));
    // Each line holds the code up to its first '|', and the verdict is whether the line ends in
    // '1'.
    const bool valid = line.back() == '1';
    EXPECT_EQ(CHKCF(code), valid) << code;
    // Eleven characters are a VAT number too, so CHKIVA must give the same verdict; CHKCF already
    // tests such codes as VAT numbers.
    if (code.size() == 11) {
      EXPECT_EQ(CHKIVA(code), valid) << code;
      ++vat_numbers;
    } else {
      ++tax_codes;
    }
  }
  EXPECT_GT(tax_codes, 0);
  EXPECT_GT(vat_numbers, 0);
}

struct Case {
  const char* code;
  bool tax_code;    // CHKCF
  bool vat_number;  // CHKIVA
};

// RSSMRA85T10A562S is valid; 07643520567 is a valid VAT number.
TEST(TaxCode, EdgeCases) {
  const Case cases[] = {
      {"", true, true},
      {"                ", true, true},
      {"  rssmra85t10a562s ", true, false},
      {"RSSMRA85T10A562S", true, false},
      {"RSSMRA85T10A562T", false, false},   // check letter
      {"RSSMRA85T1A562S", false, false},    // 15 characters
      {"RSSMRA85T10A562SX", false, false},  // 17
      {"07643520567", true, true},          // a VAT number in the tax-code field
      {"07643520568", false, false},
      {"0764352056", false, false},    // 10 digits
      {"076435205670", false, false},  // 12 digits
      {"0764352056A", false, false},
      {"+7643520567", false, false},
      {"-7643520567", false, false},
      {"RSSMRA85T+0A562S", false, false},
      {"RSSMRA85TM0A562S", false, false},  // a letter for a digit, check letter not recomputed
      {"RSSMRA85TM0A562D", true, false},
      {"RSSMRA8RT10A562S", false, false},
      {"RSSMRA85T10A5S2S", false, false},
      {"1SSMRA85T10A562S", false, false},  // a digit where a letter goes
      {"RSSMRA85T1MA562S", false, false},
      {"RSSMRAURTMLAQUNL", true, false},  // every digit written with its letter
  };
  // Every code goes through both checks, so each case states both verdicts; sixteen-character
  // codes never pass CHKIVA.
  for (const Case& c : cases) {
    EXPECT_EQ(CHKCF(c.code), c.tax_code) << "[" << c.code << "]";
    EXPECT_EQ(CHKIVA(c.code), c.vat_number) << "[" << c.code << "]";
  }
}

// Day fields with a correct check letter: only 01-31 and 41-71 pass.
TEST(TaxCode, DayOfBirthOutsideTheRangesIsRefused) {
  // Builds a code with the given day at positions 9-10 and appends the check letter computed the
  // way valid_tax_code does, so only the day decides the verdict.
  auto with_day = [](int day) {
    std::string code =
        "RSSMRA85T" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "A562";
    int sum = 0;
    for (std::size_t i = 0; i < 15; ++i)
      sum += i % 2 == 0 ? VALUEC(code[i])
                        : (code[i] >= '0' && code[i] <= '9' ? code[i] - '0' : code[i] - 'A');
    return code + static_cast<char>('A' + sum % 26);
  };
  for (int day = 0; day <= 99; ++day) {
    const bool in_range = (day >= 1 && day <= 31) || (day >= 41 && day <= 71);
    EXPECT_EQ(CHKCF(with_day(day)), in_range) << day;
  }
}

TEST(TaxCode, OddPositionValues) {
  const std::pair<char, int> cases[] = {{'0', 1},  {'9', 21}, {'A', 1},  {'K', 2}, {'Z', 23},
                                        {'X', 25}, {'a', -1}, {'+', -1}, {' ', -1}};
  // Lower case gives -1: upper-casing happens only inside CHKCF and CHKIVA.
  for (auto [ch, value] : cases) EXPECT_EQ(VALUEC(ch), value) << ch;
}

class WarnOnly : public ConsoleTest {};

TEST_F(WarnOnly, AnInvalidValueIsAcceptedAfterItsWarning) {
  // The scripted console expects each alert where it appears and answers it with Enter, in the
  // order the two calls below raise them.
  script()
      .expect(ScreenExpect{.text = "ATTENZIONE: CF sospetto", .top = 11, .left = 28, .width = 23})
      .key(key::Enter)
      .expect(ScreenExpect{.text = "ATTENZIONE: IVA sospetta", .top = 11, .left = 28, .width = 24})
      .key(key::Enter);
  EXPECT_TRUE(CHKCF("RSSMRA85T10A562T", true));
  EXPECT_TRUE(CHKIVA("0764352056", true));
}

TEST_F(WarnOnly, AValidValuePassesSilently) {
  EXPECT_TRUE(CHKCF("RSSMRA85T10A562S", true));
  EXPECT_TRUE(CHKIVA("07643520567", true));
  EXPECT_TRUE(CHKCF("", true));
  // Valid or blank values raise no alert and sound no tone.
  EXPECT_TRUE(tones().empty());
}

}  // namespace

/*
 * Checks invoice_amounts against the same rules worked by Python's decimal module, whose
 * ROUND_HALF_UP rounds halves away from zero. kCases is written to a temp input file, the Python
 * program reads it from stdin, and each printed line is compared with the five amounts in Money's
 * text form. Hand-worked examples and negative halves are checked on their own.
 */
#include "einvoice/amounts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::core::Money;

struct Case {
  const char* importo;
  const char* sconto;
  double iva;
  double ra;
  const char* bollo;
};

// IMPORTO, SCONTO, IVA, RA, BOLLO as the table stores them.
const std::vector<Case> kCases = {
    {"100.00", "0", 22, 20, "2.00"},
    {"10.25", "0", 22, 0, "0"},
    {"0.05", "0", 10, 0, "0"},
    {"99999999.99", "0", 22, 0, "0"},
    {"99999999.99", "0", 99.99, 99.99, "99.99"},
    {"1000.00", "250.00", 22, 20, "2.00"},
    {"0.25", "0", 2, 0, "0"},
    {"0.25", "0.50", 2, 0, "0"},
    {"33.33", "0", 4, 20, "0"},
    {"12.50", "0", 4, 0, "2.00"},
    {"1.15", "0", 10, 10, "0"},
    {"0.01", "0", 50, 50, "0"},
    {"0.03", "0", 50, 50, "0"},
    {"2.50", "3.75", 22, 20, "0"},
};

Money money(const char* text) {
  // The result is dereferenced directly, so every literal in kCases must parse.
  return *Money::parse(text);
}

std::string line(const InvoiceAmounts& a) {
  std::ostringstream s;
  // Same order and separator as the oracle's print: taxable, VAT, withholding, due, total.
  s << a.taxable.text() << " " << a.vat.text() << " " << a.withholding.text() << " " << a.due.text()
    << " " << a.total.text();
  return s.str();
}

// The same rules worked by Python's decimal module, one line per case.
std::vector<std::string> oracle() {
  std::string program =
      "from decimal import Decimal as D, ROUND_HALF_UP\n"
      "def r(x): return x.quantize(D('0.01'), rounding=ROUND_HALF_UP)\n"
      "import sys\n"
      "for l in sys.stdin:\n"
      "  i, s, v, w, b = (D(x) for x in l.split())\n"
      "  t = i - s; iva = r(t * v / 100); ra = r(t * w / 100); due = t + iva - ra + b\n"
      "  print(*(x if x else abs(x) for x in (t, iva, ra, due, due + ra)))\n";
  std::string input;
  for (const Case& c : kCases) {
    std::ostringstream s;
    // Fixed with four decimals, the rates are written as "22.0000" and "99.9900", which Decimal
    // reads exactly. The amount strings are copied as they are.
    s.precision(4);
    s << std::fixed << c.importo << " " << c.sconto << " " << c.iva << " " << c.ra << " " << c.bollo
      << "\n";
    input += s.str();
  }
  const std::string in_file = ::testing::TempDir() + "amounts_in.txt";
  std::ofstream(in_file, std::ios::binary) << input;
  const std::string py_file = ::testing::TempDir() + "amounts.py";
  std::ofstream(py_file, std::ios::binary) << program;
  std::vector<std::string> lines;
  std::FILE* p =
      ::popen((std::string(PLANZOTI_PYTHON3) + " " + py_file + " < " + in_file).c_str(), "r");
  std::array<char, 256> buf{};
  while (p != nullptr && std::fgets(buf.data(), buf.size(), p) != nullptr) {
    std::string l = buf.data();
    if (!l.empty() && l.back() == '\n') l.pop_back();
    lines.push_back(l);
  }
  if (p != nullptr) ::pclose(p);
  return lines;
}

TEST(InvoiceAmounts, AgreeWithDecimalArithmeticRoundingHalfUp) {
  const std::vector<std::string> expected = oracle();
  ASSERT_EQ(expected.size(), kCases.size());
  for (std::size_t i = 0; i < kCases.size(); ++i) {
    const Case& c = kCases[i];
    EXPECT_EQ(line(invoice_amounts(money(c.importo), money(c.sconto), c.iva, c.ra, money(c.bollo))),
              expected[i])
        << c.importo << " - " << c.sconto << " at " << c.iva << " / " << c.ra;
  }
}

TEST(InvoiceAmounts, TheWorkedExampleOfTheForm) {
  // 100.00 at 22% gives 22.00 VAT and at 20% gives 20.00 withholding. Due is 100 + 22 - 20 + 2 =
  // 104.00, and total is 104 + 20 = 124.00.
  const InvoiceAmounts a = invoice_amounts(money("100.00"), Money(), 22, 20, money("2.00"));
  EXPECT_EQ(a.vat.text(), "22.00");
  EXPECT_EQ(a.withholding.text(), "20.00");
  EXPECT_EQ(a.due.text(), "104.00");
  EXPECT_EQ(a.total.text(), "124.00");
  EXPECT_EQ(invoice_amounts(money("10.25"), Money(), 22, 0, Money()).vat.text(), "2.26");
  // 0.05 at 10% is exactly half a cent (5 × 1000 = 5000), so it rounds up to 0.01.
  EXPECT_EQ(invoice_amounts(money("0.05"), Money(), 10, 0, Money()).vat.text(), "0.01");
}

TEST(InvoiceAmounts, NegativeHalvesRoundAwayFromZero) {
  EXPECT_EQ(rate_of(money("-0.05"), 1000).text(), "-0.01");
  // -0.04 at 10% gives a rest of -4000, above -5000, so it truncates to zero.
  EXPECT_EQ(rate_of(money("-0.04"), 1000).text(), "0.00");
  EXPECT_EQ(rate_of(money("0.04"), 1000).text(), "0.00");
}

}  // namespace

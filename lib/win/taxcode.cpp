/*
 * Validates Italian tax codes and VAT numbers. The public checks trim spaces, upper-case the input
 * and test it. In warn-only mode they turn a failure into an alert and an accepted value. An
 * 11-character code is tested as a VAT number. A 16-character code is checked for letters and
 * digits by position, a day of birth in range, and a check letter.
 */
#include "lib/win/taxcode.h"

#include <string>

#include "lib/win/alert.h"
#include "platform/core/callstack.h"

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_letter(char c) {
  return c >= 'A' && c <= 'Z';
}

// The letters that stand for 0-9 when two people would share a code.
constexpr std::string_view kDigitLetters = "LMNPQRSTUV";

// The digit a digit position holds, -1 when it holds something else.
int digit_of(char c) {
  if (is_digit(c)) return c - '0';
  // A letter's place in kDigitLetters is the digit it replaces, so 'L' gives 0 and 'V' gives 9.
  const auto at = kDigitLetters.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string trimmed_upper(std::string_view s) {
  // Only spaces are trimmed, and an all-space string comes back empty, which both checks accept as
  // blank.
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::string out(s.substr(first, s.find_last_not_of(' ') - first + 1));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool valid_vat_number(const std::string& n) {
  if (n.empty()) return true;
  if (n.size() != 11) return false;
  int sum = 0;
  for (std::size_t i = 0; i < 11; ++i) {
    if (!is_digit(n[i])) return false;
    const int d = n[i] - '0';
    if (i == 10) break;
    // Example 07643520567: the first ten digits add up to 0+5+6+8+3+1+2+0+5+3 = 33, so the check
    // digit must be (10 - 3) % 10 = 7.
    sum += i % 2 == 0 ? d : 2 * d - (d >= 5 ? 9 : 0);
  }
  return (10 - sum % 10) % 10 == n[10] - '0';
}

bool valid_tax_code(const std::string& c) {
  if (c.empty()) return true;
  if (c.size() == 11) return valid_vat_number(c);
  if (c.size() != 16) return false;
  // Positions (from 0) that hold digits; the others hold letters.
  constexpr bool kDigitAt[16] = {false, false, false, false, false, false, true, true,
                                 false, true,  true,  false, true,  true,  true, false};
  for (std::size_t i = 0; i < 16; ++i) {
    if (kDigitAt[i] ? digit_of(c[i]) < 0 : !is_letter(c[i])) return false;
  }
  // Day of birth, plus 40 for women.
  const int day = digit_of(c[9]) * 10 + digit_of(c[10]);
  // In RSSMRA85T10A562S the day is 10 and passes; 00, 32-40 and 72-99 fail.
  if (!((day >= 1 && day <= 31) || (day >= 41 && day <= 71))) return false;
  int sum = 0;
  for (std::size_t i = 0; i < 15; ++i) {
    if (i % 2 == 0) {
      sum += VALUEC(c[i]);
    } else {
      // At positions 1, 3 and so on, a digit adds its value and a letter its place in the
      // alphabet. A replacement letter counts as a letter, so writing M for 1 changes the check
      // letter.
      sum += is_digit(c[i]) ? c[i] - '0' : c[i] - 'A';
    }
  }
  return c[15] == 'A' + sum % 26;
}

}  // namespace

int VALUEC(char ch) {
  ROUTINE("VALUEC");
  // Odd-position values of 0-9, then of A-Z.
  static constexpr int kDigits[10] = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21};
  static constexpr int kLetters[26] = {1,  0,  5, 7, 9, 13, 15, 17, 19, 21, 2,  4,  18,
                                       20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
  if (is_digit(ch)) return kDigits[ch - '0'];
  if (is_letter(ch)) return kLetters[ch - 'A'];
  return -1;
}

bool CHKCF(std::string_view code, bool warn_only) {
  ROUTINE("CHKCF");
  if (valid_tax_code(trimmed_upper(code))) return true;
  // Without warn-only the failure is the answer; with it the user sees the alert and the value is
  // accepted anyway.
  if (!warn_only) return false;
  ALERT("ATTENZIONE: CF sospetto");
  return true;
}

bool CHKIVA(std::string_view number, bool warn_only) {
  ROUTINE("CHKIVA");
  if (valid_vat_number(trimmed_upper(number))) return true;
  if (!warn_only) return false;
  ALERT("ATTENZIONE: IVA sospetta");
  return true;
}

#include "platform/core/money.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace platform::core {

double round_half_away(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  // First to nine decimals, the precision of the program's computations, so
  // that 1.005 (stored as 1.00499999...) rounds as the decimal it stands for.
  const double scaled = value * scale;
  const double cleaned = std::round(scaled * 1e9) / 1e9;
  return std::round(cleaned) / scale;
}

bool Money::in_range(double euros) {
  // NaN fails both comparisons.
  return euros >= -kMaxEuros && euros <= kMaxEuros;
}

Money Money::from_double(double euros) {
  if (!in_range(euros)) throw std::out_of_range("amount out of range");
  return Money(
      static_cast<std::int64_t>(round_half_away(euros, 2) * 100.0 + (euros >= 0 ? 0.5 : -0.5)));
}

std::optional<Money> Money::checked(double euros) {
  if (!in_range(euros)) return std::nullopt;
  return from_double(euros);
}

std::optional<Money> Money::parse(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t units = 0;
  std::size_t i = 0;
  bool digits = false;
  constexpr auto kMaxUnits = static_cast<std::int64_t>(kMaxEuros);
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    units = units * 10 + (text[i] - '0');
    if (units > kMaxUnits) return std::nullopt;
    digits = true;
  }
  std::int64_t cents = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    int places = 0;
    std::int64_t frac = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++places) {
      if (places < 3) frac = frac * 10 + (text[i] - '0');
      digits = true;
    }
    while (places < 3) {
      frac *= 10;
      ++places;
    }
    // Three places kept: the third rounds half away from zero.
    cents = (frac + 5) / 10;
  }
  if (i != text.size() || !digits) return std::nullopt;
  const std::int64_t total = units * 100 + cents;
  return Money(negative ? -total : total);
}

std::string Money::text() const {
  const std::int64_t a = std::llabs(cents_);
  // Built with snprintf: GCC 12 warns falsely (-Wrestrict) on the string
  // concatenation in optimised builds.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", cents_ < 0 ? "-" : "",
                static_cast<long long>(a / 100), static_cast<long long>(a % 100));
  return buf;
}

Money Money::percent(double rate) const {
  return from_double(to_double() * rate / 100.0);
}

}  // namespace platform::core

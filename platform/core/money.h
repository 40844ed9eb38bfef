// Euro amounts in integer cents.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::core {

// Rounds to `decimals` places, half away from zero, after removing the binary
// noise that a decimal computed in double carries (1.005 stays 1.005).
double round_half_away(double value, int decimals);

class Money {
 public:
  constexpr Money() = default;
  // The largest amount held, in euros: a double still keeps every cent of
  // it, far above any a practice bills or books.
  static constexpr double kMaxEuros = 1e13;
  static constexpr Money from_cents(std::int64_t cents) { return Money(cents); }
  // Whether from_double takes it: finite and within kMaxEuros either side.
  static bool in_range(double euros);
  // Rounded half away from zero to the cent. Outside in_range() it throws
  // std::out_of_range: there is no amount to give.
  static Money from_double(double euros);
  // from_double, or nothing outside in_range().
  static std::optional<Money> checked(double euros);
  // "1234.56", "-0.5", "12"; blanks around are allowed. Nothing on bad text
  // or beyond kMaxEuros.
  static std::optional<Money> parse(std::string_view text);

  std::int64_t cents() const { return cents_; }
  double to_double() const { return static_cast<double>(cents_) / 100.0; }
  // "1234.56", "-0.05".
  std::string text() const;

  // `rate` percent of this amount, rounded half away from zero to the cent.
  Money percent(double rate) const;
  Money operator*(double factor) const { return from_double(to_double() * factor); }

  Money operator+(Money o) const { return Money(cents_ + o.cents_); }
  Money operator-(Money o) const { return Money(cents_ - o.cents_); }
  Money operator-() const { return Money(-cents_); }
  Money& operator+=(Money o) { return *this = *this + o; }
  Money& operator-=(Money o) { return *this = *this - o; }
  bool is_zero() const { return cents_ == 0; }
  auto operator<=>(const Money&) const = default;

 private:
  explicit constexpr Money(std::int64_t cents) : cents_(cents) {}
  std::int64_t cents_ = 0;
};

}  // namespace platform::core

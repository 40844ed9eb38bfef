/*
 * Works out invoice amounts in integer cents. rate_hundredths turns a stored percentage into
 * hundredths, rate_of applies it to a cent amount with halves rounded away from zero, and
 * invoice_amounts chains the two for VAT and withholding.
 */
#include "einvoice/amounts.h"

#include <cmath>

using platform::core::Money;

std::int64_t rate_hundredths(double percent) {
  return std::llround(percent * 100.0);
}

Money rate_of(Money amount, std::int64_t hundredths) {
  const std::int64_t product = amount.cents() * hundredths;
  // Integer division truncates toward zero, so rest takes the product's sign. For example, 10.25
  // at 22% gives 1025 × 2200 = 2,255,000, which is whole 225 with rest 5000, giving 2.26; -0.05 at
  // 10% gives -5000, which rounds to -0.01.
  const std::int64_t whole = product / 10000;
  const std::int64_t rest = product % 10000;
  // Halves go away from zero on both sides.
  if (rest >= 5000) return Money::from_cents(whole + 1);
  if (rest <= -5000) return Money::from_cents(whole - 1);
  return Money::from_cents(whole);
}

InvoiceAmounts invoice_amounts(Money importo, Money sconto, double iva, double ra, Money bollo) {
  InvoiceAmounts a;
  a.taxable = importo - sconto;
  a.vat = rate_of(a.taxable, rate_hundredths(iva));
  a.withholding = rate_of(a.taxable, rate_hundredths(ra));
  a.due = a.taxable + a.vat - a.withholding + bollo;
  a.total = a.due + a.withholding;
  return a;
}

// The amounts of an invoice, shared by the invoice form, the printed
// invoice, its PDF, the invoice list and the XML file. Everything is worked
// in integer cents: a rate is taken in hundredths of a percent, and
// cents x rate / 10,000 rounds half away from zero.
#pragma once

#include <cstdint>

#include "platform/core/money.h"

struct InvoiceAmounts {
  platform::core::Money taxable;      // IMPORTO - SCONTO
  platform::core::Money vat;          // taxable x IVA / 100
  platform::core::Money withholding;  // taxable x RA / 100, on the taxable only
  platform::core::Money due;          // taxable + VAT - withholding + BOLLO
  platform::core::Money total;        // the document total: due + withholding
};

// A percentage as stored in a numeric field with two decimals (22.00), in
// hundredths of a percent (2200).
std::int64_t rate_hundredths(double percent);
// `hundredths` / 100 percent of the amount, to the cent, halves away from zero.
platform::core::Money rate_of(platform::core::Money amount, std::int64_t hundredths);

// A credit note stores positive amounts: the sign is the callers' business.
InvoiceAmounts invoice_amounts(platform::core::Money importo, platform::core::Money sconto,
                               double iva, double ra, platform::core::Money bollo);

// The amounts of an invoice, shared by the printed invoice, its PDF, the
// invoice list and the XML file. Rates round half away from zero to the cent.
#pragma once

#include "platform/core/money.h"

struct InvoiceAmounts {
  platform::core::Money taxable;      // IMPORTO - SCONTO
  platform::core::Money vat;          // taxable x IVA / 100
  platform::core::Money withholding;  // taxable x RA / 100, on the taxable only
  platform::core::Money due;          // taxable + VAT - withholding + BOLLO
  platform::core::Money total;        // the document total: due + withholding
};

// A credit note stores positive amounts: the sign is the callers' business.
InvoiceAmounts invoice_amounts(platform::core::Money importo, platform::core::Money sconto,
                               double iva, double ra, platform::core::Money bollo);

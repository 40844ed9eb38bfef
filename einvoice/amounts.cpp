#include "einvoice/amounts.h"

using platform::core::Money;

InvoiceAmounts invoice_amounts(Money importo, Money sconto, double iva, double ra, Money bollo) {
  InvoiceAmounts a;
  a.taxable = importo - sconto;
  a.vat = a.taxable.percent(iva);
  a.withholding = a.taxable.percent(ra);
  a.due = a.taxable + a.vat - a.withholding + bollo;
  a.total = a.due + a.withholding;
  return a;
}

// The invoice list: the invoices of a period, all or only those for the
// 730, with carried totals of amount and discount on every page, printed to
// a PDF document.
#pragma once

#include <string>
#include <vector>

#include "platform/core/money.h"

// Asks the period and the 730 choice and prints the list on the device
// "PDF". CFAT, CINT and CCLI are put back on their records and orders, and
// the caller's work area stays selected.
void FAT_ELE();

// The carried totals of the listed invoices.
struct InvoiceListTotals {
  platform::core::Money amount;    // IMPORTO
  platform::core::Money discount;  // SCONTO
};

// Writes the totals into the second footer line: the amounts from column
// 48, the discounts from column 63, blank when zero.
void UPDFOOTHER(std::vector<std::string>& footer, const InvoiceListTotals& totals);

// The fields of an invoice record that every printed form of it shows.
#pragma once

#include <string>

#include "platform/core/date.h"
#include "platform/core/money.h"

namespace platform::dbf {
class WorkArea;
}

namespace invoices {

struct InvoiceHead {
  long frif = 0;
  long rif = 0;
  std::string tipo;  // upper case, trimmed
  long numero = 0;
  std::string series;  // VERSIONEPA as stored
  platform::core::Date demiss;
  platform::core::Money importo, sconto, bollo;
  double iva = 0, ra = 0;
  std::string no730;
};

// Reads them from the invoice record `a` stands on.
void read_invoice_head(platform::dbf::WorkArea& a, InvoiceHead& head);

// The number as a printed invoice shows it: the number, the series' part
// of the invoice file's number when the series has one, the settings'
// `letter` when not empty and the year of the date ("1/FPR/2026",
// "1/2026"), so that no two invoices of a year print one number.
std::string printed_number(const InvoiceHead& head, const std::string& letter);

// Another invoice of the quote as a settlement lists it, alike in print
// and in the PDF: "ACCONTO DEL " + its date + " FATT.Nr:" + the series'
// first three characters, "/" and the number in four characters
// ("FATT.Nr:FPR/   1", "FATT.Nr:   /   1"), so the series tells apart two
// invoices of one number. `a` stands on it.
std::string other_invoice_label(platform::dbf::WorkArea& a);

}  // namespace invoices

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
  platform::core::Date demiss;
  platform::core::Money importo, sconto, bollo;
  double iva = 0, ra = 0;
  std::string no730;
};

// Reads them from the invoice record `a` stands on.
void read_invoice_head(platform::dbf::WorkArea& a, InvoiceHead& head);

}  // namespace invoices

/*
 * Fills an InvoiceHead from the record a work area stands on and builds the two invoice labels
 * that print from it. printed_number works on a head already read, while other_invoice_label reads
 * the record itself, so the work area must first be moved to that other invoice.
 */
#include "invoices/invoice_head.h"

#include "einvoice/fatturapa.h"
#include "lib/db/fields.h"
#include "platform/core/cp437.h"
#include "platform/core/value.h"
#include "platform/dbf/work_area.h"
#include "print/job.h"

namespace invoices {

void read_invoice_head(platform::dbf::WorkArea& a, InvoiceHead& head) {
  head.frif = db::number(a, "FRIF");
  head.rif = db::number(a, "RIF");
  // TIPO is trimmed and upper-cased so later comparisons do not depend on stored padding or case.
  head.tipo = platform::core::upper(platform::core::trim(db::field(a, "TIPO").as_text()));
  head.numero = db::number(a, "NUMERO");
  head.series = db::field(a, "VERSIONEPA").as_text();
  head.demiss = db::field(a, "DEMISS").as_date();
  head.importo = db::money(a, "IMPORTO");
  head.sconto = db::money(a, "SCONTO");
  head.bollo = db::money(a, "BOLLO");
  head.iva = db::field(a, "IVA").as_double();
  head.ra = db::field(a, "RA").as_double();
  head.no730 = db::field(a, "FLG_NO730").as_text();
}

std::string printed_number(const InvoiceHead& head, const std::string& letter) {
  // With series_code giving "FPR" and letter "A", number 12 dated in 2026 prints "12/FPR/A/2026".
  // An empty series or letter drops its slash as well, giving "12/2026".
  const std::string series = series_code(head.series);
  return std::to_string(head.numero) + (series.empty() ? "" : "/" + series) +
         (letter.empty() ? "" : "/" + letter) + "/" + std::to_string(head.demiss.year());
}

std::string other_invoice_label(platform::dbf::WorkArea& a) {
  const std::string series = print::printable(db::field(a, "VERSIONEPA").as_text());
  return "ACCONTO DEL " + db::field(a, "DEMISS").as_date().format("dd-mm-yyyy") +
         " FATT.Nr:" + platform::core::fit(series, 3) + "/" +
         platform::core::Number{static_cast<double>(db::number(a, "NUMERO")), 4, 0}.str();
}

}  // namespace invoices

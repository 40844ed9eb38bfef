/*
 * Gives the quote documents their shared values: the current CINT quote, a tooth label, case by
 * item state, a short tariff description, and the amount owed from the item and invoice totals.
 */
#include "documents/statement.h"

#include "datamodel/lookups.h"
#include "datamodel/tablescope.h"
#include "einvoice/fatturapa.h"
#include "lib/db/db.h"
#include "platform/core/cp437.h"
#include "platform/core/value.h"
#include "print/job.h"
#include "quotes/figures.h"
#include "quotes/quote_rows.h"

namespace documents {

CurrentQuote current_quote() {
  CurrentQuote q;
  TableScope cint("CINT");
  // If CINT cannot be opened, the zeroed, empty CurrentQuote is returned.
  if (!cint.ok()) return q;
  platform::dbf::WorkArea& a = db::area();
  q.rif = quotes::number(a, "RIF");
  q.crif = quotes::number(a, "CRIF");
  q.date = quotes::field(a, "DPREVE").as_date();
  q.printed = quotes::field(a, "DSTAMPA").as_date();
  q.notes = quotes::field(a, "MEMO").as_text();
  return q;
}

std::string tooth_text(long idx) {
  // Width 2 right-aligns the number: slot value 46 gives "46", 0 gives " 0".
  return platform::core::Number{static_cast<double>(POSIZIONEDENTE(idx)), 2, 0}.str();
}

std::string by_state(const std::string& text, const std::string& state) {
  return state == "F" ? platform::core::upper(text) : platform::core::lower(text);
}

std::string tariff_description(const std::string& code) {
  // substr keeps a shorter description whole; only the first 30 characters are kept.
  return quotes::trimmed(print::printable(DCTAR(code).descr)).substr(0, 30);
}

platform::core::Money amount_due(long rif) {
  const QuoteLineTotals d = CDATINFO(rif);
  const QuoteInvoiceTotals i = CFATINFO(rif);
  // For example, 100 finished plus 20 suspended, minus 50 net invoiced and 10 discounts, gives 60
  // due.
  return d.finished + d.suspended - i.net - i.discounts;
}

}  // namespace documents

// Reminders of unpaid quotes: the quotes whose executed work has waited
// unpaid longer than a number of days, printed as a list with running
// totals or as statement-of-account letters that count the reminders sent.
#pragma once

#include <string>

#include "platform/core/date.h"
#include "platform/core/money.h"

// cMode "E" prints the list, anything else the letters after a confirmation
// per quote, each printed copy counted on the quote (CNTSOLLECI, at most 9,
// and DPRSOLLECI) under its record lock. CINT's order and record are put
// back; the caller's work area stays selected. True when the run ended with
// Esc or the print job could not start.
bool SOLLECIT(const std::string& mode);

// The days box "CONDIZIONE DI MOROSITA'": the number of days, 30 at first;
// 0 after Esc.
int MENUSEL();

namespace followup {

// What the selection and the printouts take from one quote.
struct QuoteFigures {
  platform::core::Money quote_total;  // CDATINFO 2
  platform::core::Money suspended;    // CDATINFO 4
  platform::core::Money finished;     // CDATINFO 5
  platform::core::Date completion;    // CDATINFO 8
  platform::core::Date last_work;     // CDATINFO 9
  platform::core::Money invoiced;     // CFATINFO 1
  bool settled = false;               // CFATINFO 3
  platform::core::Money debt() const { return finished + suspended - invoiced; }
};
QuoteFigures quote_figures(long rif);

// A quote is chosen when today is later than its last executed work plus
// `days` (no work: chosen on this test), its debt is above 5.00 and no final
// invoice was issued for it.
bool unpaid(const QuoteFigures& f, int days, platform::core::Date today);

// The latest DATA of the quote's letters whose OGGETTO holds "CONTO" in
// any case; empty when none.
platform::core::Date statement_date(long rif);

}  // namespace followup

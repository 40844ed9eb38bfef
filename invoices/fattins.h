// The invoice form: a new invoice of the current quote (series, payment
// mode, number and date allocated in its series) or an existing one, edited
// field by field under the checks of the number, date, type and amounts;
// on saving, the cash-book movement of a new invoice and the invoice's XML.
#pragma once

#include <string>

#include "datamodel/lookups.h"
#include "platform/core/money.h"
#include "quotes/figures.h"

// The quote figures the form reads once when it opens.
struct InvoiceFigures {
  platform::core::Money quote_total;  // Q: CDATINFO element 2
  platform::core::Money executed;     // F: CDATINFO element 5
  QuoteInvoiceTotals invoiced;        // N, settled, D, G: CFATINFO
  // What the edited invoice adds to G as stored (IMPORTO, negative for a
  // credit note); 0 for a new invoice.
  platform::core::Money own;

  // O: the quote total less the gross amounts of the quote's other invoices.
  platform::core::Money open_amount() const { return quote_total - invoiced.gross + own; }
};

// Issues a new invoice for the current quote (CINT current, CCLI on its
// patient) with `new_invoice`, else edits the current CFAT record. Without
// the edit right a new invoice is refused with the error tone and an
// existing one is only shown. Always true (the caller repaints).
bool FATTINS(bool new_invoice);

// Shows the quote's patient's recipient code and PEC and, when the pair is
// bad, asks for a good one and stores it in CCLI under its lock. False when
// the form must not open.
bool CONTROLLADATI();

// The recipient-code rules on a pair (codes compared as seven characters);
// a bad pair shows its rule's message and answers false.
bool TESTCODUFFPEC(const std::string& code, const std::string& pec, const PatientRecord& patient);

// The check of a field of the form on the current CFAT record, which already
// holds the value just confirmed: 1 number, 2 date, 3 type, 4 an amount.
// Whether the field may be left.
bool FATTINSVAL(int field, bool new_invoice, const InvoiceFigures& figures);

// The stamp duty proposed for a new invoice: the settings' amount while the
// invoice is exempt from VAT and its taxable is above 77.47 euro, else 0.
platform::core::Money STAMP_DUTY_PROPOSAL(platform::core::Money importo,
                                          platform::core::Money sconto, double iva,
                                          platform::core::Money setting);

// The cash-book movement of a saved new invoice, the current CFAT record:
// appended to MOVI under its own lock, then its alert. False, after its
// alert, when the append was refused.
bool invoice_movement(const std::string& holder);

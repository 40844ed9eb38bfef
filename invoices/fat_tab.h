// The invoice browses: a quote's invoices, where invoices are issued, edited,
// deleted, printed and written as XML, and all invoices, for printing and
// reviewing; both over a panel of the invoice's patient, quote and holder.
#pragma once

#include <string>

#include "lib/win/win.h"
#include "platform/core/money.h"

class TBrowse;

// The browse of the invoices of quote `rif` (CINT on the quote, CCLI on its
// patient). False when left with Esc; CFAT then goes back to the record
// current on entry.
bool FAT_TAB(long rif);

// The browse of all invoices from the last one; the same answer and restoring.
bool FATTURE();

// F11: the current invoice's XML: the send register for an electronic
// series, otherwise the file written with the offer to show it. True.
bool XML();

// Prints the current invoice with its quote and patient made current for the
// time of printing (0 with the subject, 1 with the items), then the XML step
// as after saving. True.
bool MYFAT_PRT(int mode);

// F3: deletes the current invoice after two questions; its send rows, cash
// movement and XML file stay. An invoice already sent is refused. True.
bool MYDELETE(TBrowse& b);

// Ctrl+F8: rebuilds the current invoice's subject from its quote's items
// done or suspended, then opens the subject. True.
bool MYGET_OGGETTO(TBrowse& b);

// The panel of the current invoice in rows 2 to 8 of `w`.
void VISUALIZZA(const WinRecord& w);

namespace invoices {

// The subject table built from the items of quote `rif` for an invoice of
// `amount` (lines end with CR LF; the warning line when the sum differs).
struct SubjectTable {
  std::string text;
  bool differs = false;
};
SubjectTable subject_table(long rif, platform::core::Money amount);

}  // namespace invoices

// The accounting figures of one quote: the totals of its chart items and of
// the invoices issued against it, and the common test of report selectors.
// Both figure functions read without locks, leave the scanned table on the
// record it was on in its own order, and keep the caller's work area.
#pragma once

#include <functional>

#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/core/value.h"

namespace platform::dbf {
class WorkArea;
}

// Visits the records of one quote in `order` of the table (its key begins
// with `key`, the quote number as the order writes it) while RIF is the
// quote's; the table's record and order are put back afterwards and the
// caller's work area stays selected.
void for_each_of_quote(const char* alias, int order, long rif, const platform::core::Value& key,
                       const std::function<void(platform::dbf::WorkArea&)>& visit);
// The items (CDAT, order 1) of quote `rif`, visited the same way.
void for_each_item(long rif, const std::function<void(platform::dbf::WorkArea&)>& visit);
// Only the items worked on: STATO "S" (suspended) or "F" (finished), in
// either case and with blanks around.
void for_each_worked_item(long rif, const std::function<void(platform::dbf::WorkArea&)>& visit);

// The quantity of a chart item: NUMERO for the general items of column 17
// (slots above 256), else 1.
long item_quantity(long idx, long numero);

// The totals of a quote's items (CDAT), element numbers in the comments.
struct QuoteLineTotals {
  platform::core::Money list_total;    // 1 TARIFFARIO x quantity
  platform::core::Money quote_total;   // 2 PREZZO x quantity
  platform::core::Money to_do;         // 3 state "N"
  platform::core::Money suspended;     // 4 state "S"
  platform::core::Money finished;      // 5 state "F"
  platform::core::Money marked;        // 6 FP "S"
  platform::core::Date first_work;     // 7 always empty
  platform::core::Date completion;     // 8 when every item is finished
  platform::core::Date last_work;      // 9
  platform::core::Date last_or_next;   // 10
  int state = 0;                       // 11 0 none, 1 to do, 2 finished, 3 mixed
  int count_to_do = 0;                 // 12
  int count_suspended = 0;             // 13
  int count_finished = 0;              // 14
  static constexpr int kElements = 14;
  platform::core::Value element(int n) const;
};

// The totals of a quote's invoices (CFAT); a credit note ("N") counts
// negative.
struct QuoteInvoiceTotals {
  platform::core::Money net;              // 1 IMPORTO - SCONTO
  platform::core::Date settlement_date;   // 2 DEMISS of the last "S" or "Z"
  bool settled = false;                   // 3 an "S" or "Z" exists
  platform::core::Money discounts;        // 4 SCONTO
  platform::core::Money gross;            // 5 IMPORTO
  static constexpr int kElements = 5;
  platform::core::Value element(int n) const;
};

QuoteLineTotals CDATINFO(long rif);
// Element n of the record (1-based); the whole record as a list for n = 0.
platform::core::Value CDATINFO(long rif, int n);
QuoteInvoiceTotals CFATINFO(long rif);
platform::core::Value CFATINFO(long rif, int n);

// True when the selector is empty (blank text, 0, the empty date, nil), or
// when text equals it trimmed and upper-cased, or another value equals it.
bool OKTEST(const platform::core::Value& value, const platform::core::Value& selector);

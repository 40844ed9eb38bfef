/*
 * Sums the chart items and the invoices of one quote into two records of figures, and holds the
 * common test for report selectors. for_each_of_quote is the one scan both sums share: it seeks
 * the quote's key in a chosen order, visits records while RIF still matches, then puts the table
 * back. for_each_item and for_each_worked_item narrow that scan to CDAT. CDATINFO and CFATINFO
 * each fill their record in a single pass, and their (rif, n) forms pick one element through
 * element(), or all of them as a list.
 */
#include "quotes/figures.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "datamodel/newrec.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/str/str.h"
#include "platform/core/callstack.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"

using db::field;
using db::money;
using platform::core::Array;

namespace {

// The key text for_each_item seeks with: the quote number written six wide with no decimals.
std::string six(long n) {
  return Number{static_cast<double>(n), 6, 0}.str();
}

}  // namespace

void for_each_of_quote(const char* alias, int order, long rif, const Value& key,
                       const std::function<void(pd::WorkArea&)>& visit) {
  // When the alias cannot be selected, nothing is visited.
  TableScope scope(alias);
  if (!scope.ok()) return;
  pd::WorkArea& a = db::area();
  // Taken before the order changes, so the record can be put back once the scan ends.
  const datamodel::Position back = datamodel::position(a);
  {
    // The inner block closes this order scope before restore() runs, so the record is put back
    // with the table's own order in place again.
    db::OrderScope in_order(a, order);
    (void)a.seek(key, /*soft=*/true);
    // Looked up once per scan rather than once per record.
    const int rif_field = a.field_index("RIF");
    // The seek is soft, so for a quote with no records it lands on another quote's key and this
    // RIF test ends the loop at once, as the empty-quote test shows.
    while (!a.eof() && static_cast<long>(field(a, rif_field).as_double()) == rif) {
      visit(a);
      // A failed skip ends the scan early.
      if (!a.skip(1).ok()) break;
    }
  }
  datamodel::restore(a, back);
}

void for_each_item(long rif, const std::function<void(pd::WorkArea&)>& visit) {
  for_each_of_quote("CDAT", 1, rif, Value(six(rif)), visit);
}

void for_each_worked_item(long rif, const std::function<void(pd::WorkArea&)>& visit) {
  for_each_item(rif, [&](pd::WorkArea& a) {
    // Trimmed and upper-cased first, so " s" or "f " count as worked.
    const std::string state =
        platform::core::upper(platform::core::trim(field(a, "STATO").as_text()));
    if (state == "S" || state == "F") visit(a);
  });
}

namespace {

// Fourteen wide with two decimals, the form every money element takes.
Value amount(Money m) {
  return Number{m.to_double(), 14, 2};
}

std::string trim_upper(const std::string& s) {
  return platform::core::upper(platform::core::trim(s));
}

}  // namespace

long item_quantity(long idx, long numero) {
  // Example: IDX 257 with NUMERO 3 counts 3, and IDX 256 with NUMERO 5 counts 1; a general item
  // with NUMERO 0 counts 0 and adds no money.
  return idx > 256 ? numero : 1;
}

Value QuoteLineTotals::element(int n) const {
  // Numbered from 1 as in the header; any other n, 0 included, gives an empty Value.
  switch (n) {
    case 1: return amount(list_total);
    case 2: return amount(quote_total);
    case 3: return amount(to_do);
    case 4: return amount(suspended);
    case 5: return amount(finished);
    case 6: return amount(marked);
    case 7: return first_work;
    case 8: return completion;
    case 9: return last_work;
    case 10: return last_or_next;
    case 11: return Number{static_cast<double>(state), 1, 0};
    case 12: return Number{static_cast<double>(count_to_do), 6, 0};
    case 13: return Number{static_cast<double>(count_suspended), 6, 0};
    case 14: return Number{static_cast<double>(count_finished), 6, 0};
    default: return {};
  }
}

Value QuoteInvoiceTotals::element(int n) const {
  switch (n) {
    case 1: return amount(net);
    case 2: return settlement_date;
    case 3: return settled;
    case 4: return amount(discounts);
    case 5: return amount(gross);
    default: return {};
  }
}

namespace {

// The fields of a chart item the totals read, by number: a quote has a
// dozen items and the lists total every quote.
struct ItemFields {
  explicit ItemFields(const pd::WorkArea& a)
      : idx(a.field_index("IDX")),
        numero(a.field_index("NUMERO")),
        prezzo(a.field_index("PREZZO")),
        tariffario(a.field_index("TARIFFARIO")),
        stato(a.field_index("STATO")),
        deseguito(a.field_index("DESEGUITO")),
        fp(a.field_index("FP")) {}
  int idx, numero, prezzo, tariffario, stato, deseguito, fp;
};

}  // namespace

QuoteLineTotals CDATINFO(long rif) {
  ROUTINE("CDATINFO");
  QuoteLineTotals t;
  const Date today = Date::today();
  bool completion_possible = true;
  std::optional<ItemFields> f;
  for_each_item(rif, [&](pd::WorkArea& a) {
    // Built on the first visited record, so a quote with no items never looks the fields up.
    if (!f) f.emplace(a);
    const long q = item_quantity(static_cast<long>(field(a, f->idx).as_double()),
                                 static_cast<long>(field(a, f->numero).as_double()));
    // Cents times quantity, e.g. PREZZO 50.00 with quantity 3 gives 15000 cents; TARIFFARIO goes
    // the same way below.
    const Money amount_of = Money::from_cents(money(a, f->prezzo).cents() * q);
    const std::string state = field(a, f->stato).as_text();
    const Date done = field(a, f->deseguito).as_date();
    if (field(a, f->fp).as_text() == "S") t.marked += amount_of;
    t.quote_total += amount_of;
    t.list_total += Money::from_cents(money(a, f->tariffario).cents() * q);
    // Exact tests, unlike for_each_worked_item, so a lower-case or padded STATO falls in no sum
    // and no count.
    if (state == "N") {
      t.to_do += amount_of;
      ++t.count_to_do;
    } else if (state == "S") {
      t.suspended += amount_of;
      ++t.count_suspended;
    } else if (state == "F") {
      t.finished += amount_of;
      ++t.count_finished;
    }
    // The first item sets the state (N 1, F 2, S 3, anything else 0, which lets the next item set
    // it again); after that, an item that breaks an all-N or all-F run makes it 3, and 3 never
    // changes. Example: F, F, S goes 2, 2, 3.
    if (t.state == 0) {
      t.state = state == "N" ? 1 : state == "S" ? 3 : state == "F" ? 2 : 0;
    } else if ((t.state == 2 && state != "F") || (t.state == 1 && state != "N")) {
      t.state = 3;
    }
    // Only items worked on move the work dates; first_work is a min against its empty start, and
    // the tests expect it to stay empty.
    if (state != "N") {
      t.first_work = std::min(t.first_work, done);
      t.last_work = std::max(t.last_work, done);
    }
    // The latest finish date, kept while every item so far is F; the first item that is not F
    // turns it off for good.
    if (state == "F" && completion_possible) {
      t.completion = std::max(t.completion, done);
    } else {
      completion_possible = false;
    }
    // An item still to do counts as today, so any N item makes this at least today.
    t.last_or_next = std::max(t.last_or_next, state == "N" ? today : done);
  });
  // Also clears a date gathered before a later non-F item; a quote with no items keeps completion
  // empty, since the flag stays true.
  if (!completion_possible) t.completion = Date();
  return t;
}

Value CDATINFO(long rif, int n) {
  ROUTINE("CDATINFO");
  const QuoteLineTotals t = CDATINFO(rif);
  // Any n other than 0 goes through element(), so an n outside 1 to 14 gives an empty Value.
  if (n != 0) return t.element(n);
  Array all;
  for (int i = 1; i <= QuoteLineTotals::kElements; ++i) all.push_back(t.element(i));
  return all;
}

QuoteInvoiceTotals CFATINFO(long rif) {
  ROUTINE("CFATINFO");
  QuoteInvoiceTotals t;
  // An invoice another workstation is making is none of the quote's yet.
  const std::vector<long> made = invoices_being_made();
  // CFAT is scanned in order 2, keyed by the same six-wide quote number.
  for_each_of_quote("CFAT", 2, rif, Value(Number{static_cast<double>(rif), 6, 0}),
                    [&](pd::WorkArea& a) {
                      // Invoices whose FRIF is in the list fetched once above are left out of
                      // every sum and of the settlement.
                      if (being_made(static_cast<long>(field(a, "FRIF").as_double()), made))
                        return;
                      const std::string tipo = field(a, "TIPO").as_text();
                      // Example from the tests: A 100, S 400 less 20 and N 50 give gross 450,
                      // discounts 20 and net 430.
                      const std::int64_t sign = tipo == "N" ? -1 : 1;
                      const Money importo = money(a, "IMPORTO");
                      const Money sconto = money(a, "SCONTO");
                      t.gross += Money::from_cents(sign * importo.cents());
                      t.discounts += Money::from_cents(sign * sconto.cents());
                      t.net += Money::from_cents(sign * (importo - sconto).cents());
                      // The last S or Z visited in order 2 sets the date.
                      if (tipo == "S" || tipo == "Z") {
                        t.settlement_date = field(a, "DEMISS").as_date();
                        t.settled = true;
                      }
                    });
  return t;
}

Value CFATINFO(long rif, int n) {
  ROUTINE("CFATINFO");
  const QuoteInvoiceTotals t = CFATINFO(rif);
  if (n != 0) return t.element(n);
  Array all;
  for (int i = 1; i <= QuoteInvoiceTotals::kElements; ++i) all.push_back(t.element(i));
  return all;
}

bool OKTEST(const Value& value, const Value& selector) {
  ROUTINE("OKTEST");
  // A selector of type 'L' is never treated as empty, so it still has to equal the value; any
  // other empty selector matches anything.
  if (selector.type() != 'L' && XEMPTY(selector)) return true;
  if (value.is_text() && selector.is_text())
    return trim_upper(value.as_text()) == trim_upper(selector.as_text());
  return value == selector;
}

/*
 * Reads the current record of a work area and deletes a quote with the rows hanging on it.
 * each_row and delete_rows open a table through TableScope, seek a key in an order and go on while
 * a predicate holds. invoice_sent walks PA with each_row. delete_current_quote first checks the
 * quote's CFAT invoices, then asks. On a yes it deletes PA rows per invoice, then CFAT, LETT and
 * CDAT rows, and the CINT header last.
 */
#include "quotes/quote_rows.h"

#include <functional>

#include "datamodel/lockrec.h"
#include "datamodel/lookups.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"

namespace quotes {

std::string trimmed(const std::string& text) {
  return platform::core::trim(text);
}

// Yields nothing for a closed area, end of file, a failed record count, or a record number outside
// 1..count, such as 0, or 11 in a ten-row table.
std::optional<std::uint32_t> on_record(pd::WorkArea& a) {
  if (!a.is_open() || a.eof()) return std::nullopt;
  auto count = a.reccount();
  if (!count.ok() || a.recno() < 1 || a.recno() > count.value()) return std::nullopt;
  return a.recno();
}

namespace {

// Numeric key for CFAT and LETT. PA and CDAT are sought with the text form below, so the key's
// type follows the table sought.
Value six(long n) {
  return Value(Number{static_cast<double>(n), 6, 0});
}

std::string six_text(long n) {
  return Number{static_cast<double>(n), 6, 0}.str();
}

// Visits the rows of `alias` found by seeking `key` in `order` while
// `matches` holds; false when the visit says stop.
bool each_row(const char* alias, int order, const Value& key,
              const std::function<bool(pd::WorkArea&)>& matches,
              const std::function<bool(pd::WorkArea&)>& visit) {
  TableScope scope(alias);
  // A table that cannot be opened counts as nothing found rather than a stop, so callers carry on.
  if (!scope.ok()) return true;
  pd::WorkArea& a = db::area();
  SEEKIN(key, order, true);
  while (on_record(a) && matches(a)) {
    if (!visit(a)) return false;
    if (SKIPIN(1, order) == 0) break;
  }
  return true;
}

// Deletes, one at a time, the rows a fresh seek of `key` finds while
// `matches` holds: an emptied row no longer carries the key. False at the
// first lock refused (after LOCKBLKREC's alert).
bool delete_rows(const char* alias, int order, const Value& key,
                 const std::function<bool(pd::WorkArea&)>& matches,
                 const std::function<bool(pd::WorkArea&)>& before = {}) {
  TableScope scope(alias);
  // Unlike each_row, a table that cannot be opened is a failure here, which ends the caller's
  // deletion chain.
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  for (;;) {
    SEEKIN(key, order, true);
    if (!on_record(a) || !matches(a)) return true;
    // Runs on each found row before its lock, so child rows go first; its false leaves the row in
    // place.
    if (before && !before(a)) return false;
    if (!LOCKBLKREC(0)) return false;
  }
}

bool sent(pd::WorkArea& pa) {
  return !trimmed(field(pa, "IDSDI").as_text()).empty() ||
         !trimmed(field(pa, "ESITOINVIO").as_text()).empty();
}

}  // namespace

long number_in(std::string_view alias, std::string_view name) {
  TableScope scope(alias);
  return scope.ok() ? number(db::area(), name) : 0;
}

bool invoice_sent(long frif) {
  bool any = false;
  each_row(
      "PA", 1, Value(six_text(frif)), [frif](pd::WorkArea& p) { return number(p, "FRIF") == frif; },
      [&](pd::WorkArea& p) {
        // The visit stops at the first sent row, so `any` ends true only when some row was sent;
        // an invoice without rows gives false.
        any = sent(p);
        return !any;
      });
  return any;
}

bool delete_current_quote() {
  ROUTINE("MYDELETE");
  pd::WorkArea& cint = db::area();
  const std::optional<std::uint32_t> recno = on_record(cint);
  if (!recno) return false;
  const long rif = number(cint, "RIF");
  const long crif = number(cint, "CRIF");
  const auto of_quote = [rif](pd::WorkArea& a) { return number(a, "RIF") == rif; };

  // Counts issued invoices. An invoice dated this year, one dated last year and one dated this
  // year give this_year 2 and total 3.
  const int year = Date::today().year();
  int this_year = 0, total = 0;
  bool any_sent = false;
  each_row("CFAT", 2, six(rif), of_quote, [&](pd::WorkArea& a) {
    ++total;
    if (field(a, "DEMISS").as_date().year() == year) ++this_year;
    any_sent = any_sent || invoice_sent(number(a, "FRIF"));
    return true;
  });

  // This window stays up over the alerts and is closed at the end on every path past the record
  // check.
  WinRecord w = deletion_counts(crif, "FATTURE", this_year, total, 25);

  bool deleted = false;
  if (any_sent) {
    // An invoice already handed to the exchange system keeps its register.
    ALERT("ERRORE: impossibile cancellare una riga se esiste IdSdI o Esito");
  } else if (ALERT("Confermi cancellazione preventivo", {"No", "Si"}) == 2) {
    // One message per stage in deletion order: invoices, letters, chart data, header.
    static const char* const kFailed[] = {
        "Fallita cancellazione fatture", "Fallita cancellazione lettere",
        "Fallita cancellazione dati preventivo", "Fallita cancellazione intestazione preventivo"};
    int failed = 4;  // none
    const bool invoices = delete_rows("CFAT", 2, six(rif), of_quote, [](pd::WorkArea& a) {
      const long frif = number(a, "FRIF");
      if (delete_rows("PA", 1, Value(six_text(frif)),
                      [frif](pd::WorkArea& p) { return number(p, "FRIF") == frif; })) {
        return true;
      }
      ALERT("FALLITA cancellazione in PA.DBF");
      return false;
    });
    if (!invoices) {
      failed = 0;
    } else if (!delete_rows("LETT", 1, six(rif), of_quote)) {
      failed = 1;
    } else if (!delete_rows("CDAT", 1, Value(six_text(rif)), of_quote)) {
      failed = 2;
    } else {
      (void)cint.go_to(*recno);
      // The header goes last, after moving its area back to the record read at the start, so a
      // failure in any child table keeps it.
      if (LOCKBLKREC(0)) {
        deleted = true;
      } else {
        failed = 3;
      }
    }
    // A failed stage reports itself and every later stage, none of which ran. failed = 1 gives
    // three alerts; 4 gives none.
    for (int stage = failed; stage < 4; ++stage) ALERT(kFailed[stage]);
  }
  WINCLOSE(w);
  return deleted;
}

}  // namespace quotes

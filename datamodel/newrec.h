// Adding the numbered records of the practice tables. Each routine takes the
// table's semaphore row in LCK (LCKDB), computes the new key, appends the
// record, fills the key and its first fields, runs the caller's action on
// the new record, commits and releases.
//
// Keys (CCLI.CRIF, CINT.RIF, CONV.ARIF, CFAT.FRIF) are one more than the
// higher of the highest key present and the highest key ever given (kept in
// the semaphore row), so a deleted record's key is never given again.
//
// While the action runs, the table's work area is selected, the new record is
// current and locked, and the semaphore is held: the action must not add a
// record through another of these routines. On return the caller's work area
// is selected again; in the table's area the new record stays current (on a
// refusal: the record that was current before).
//
// Refusals, each after its alert, return false with nothing added and the
// action not run:
// - semaphore busy for 3 seconds: "Un altro utente aggiunge un record in
//   questo istante;per favore ritenta";
// - append refused for 1 second, or a key that no longer fits its field:
//   "Impossibile aggiungere un movimento a CCLI.DBF" (the table's alias).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"
#include "platform/dbf/work_area.h"

// Fills the new record (the table's work area is selected).
using NewRecordAction = std::function<void()>;

// CCLI: CRIF = next key (order 3), DATA = today. The action may change CRIF
// (the integrity check recreates a missing patient under its old number).
bool NEWCCLI(const NewRecordAction& action = {});
// CINT: RIF = next key (order 1).
bool NEWCINT(const NewRecordAction& action = {});
// CONV: ARIF = next key (order 1).
bool NEWCONV(const NewRecordAction& action = {});
// COPE: COD empty.
bool NEWCOPE(const NewRecordAction& action = {});
// CTAR: COD empty, DATA = today.
bool NEWCTAR(const NewRecordAction& action = {});
// CDAT: nothing set. With keep_lock the new record stays locked after the
// call; the caller releases it.
bool NEWCDAT(const NewRecordAction& action = {}, bool keep_lock = false);
// LETT: DATA = today.
bool NEWLETT(const NewRecordAction& action = {});
// SCAD: DATA_INS = today.
bool NEWSCAD(const NewRecordAction& action = {});
// TEXT: DATA_INS = today.
bool NEWTEXT(const NewRecordAction& action = {});

// CFAT: a new invoice in `series` (the 5-character VERSIONEPA it will carry:
// "     " ordinary, "EST  " foreign patient, or an electronic format; a
// shorter text is padded with blanks). Sets FRIF = next key (order 1),
// VERSIONEPA = series and proposes the number and date: the last invoice of
// the series (first three characters; CFAT order 3: latest date, then
// highest number) gives DEMISS = its date and NUMERO = its number + 1; a
// series without invoices gives today and 1. Numbers go on across years.
// A number given up by DROPCFAT below the last one is proposed first (the
// lowest such), dated today when that keeps the dates ascending with the
// numbers, else the nearest date that does; the series stays without gaps
// whatever order workstations open, drop and keep their invoices in. The
// user may change the proposal.
//
// Old data whose invoices have no FRIF (the highest present is 0) is
// renumbered first: each visible record gets its record number as FRIF,
// between the alerts "ATTENZIONE: devo aggiornare l'archivio
// fatture....attendere" and "Archivio fatture aggiornato correttamente!"; a
// record whose lock is refused for 1 second keeps its FRIF and is logged to
// "error" with its record number.
//
// A proposed number past 9999 (the width of NUMERO) is refused with an
// alert naming the series. With keep_lock the new invoice stays locked and
// is marked as being made (see KEEPCFAT): the mark is kept in LCK (an
// LckMark naming the invoice's FRIF and the number it was given), never in
// a field of the invoice, so nothing a stored invoice holds is ever taken
// for it. An invoice that cannot be marked is not made ("Impossibile
// aggiungere un movimento a CFAT.DBF"), nor one whose key's high-water mark
// cannot be read or raised.
bool NEWCFAT(std::string_view series, const NewRecordAction& action = {}, bool keep_lock = false);

// Drops the current CFAT record, a new invoice left before it was kept
// (locked by this workstation): blanked and deleted, and `numero`, the
// number NEWCFAT gave it, noted for its series in LCK, so the next new
// invoice of the series takes that number again even when a later one
// exists. False when the record could not be deleted or the number could
// not be noted (its row of LCK missing or held elsewhere for 10 seconds):
// the caller says the number was lost.
bool DROPCFAT(long numero);

enum class KeepOutcome {
  kSaved,
  kNotSaved,       // after the error box or the alert: the form stays open
  kGivenNotNoted,  // saved, but the number typed over could not be noted
};

// A new invoice taken with keep_lock is marked as being made until it is
// kept. KEEPCFAT saves the current CFAT record, such an invoice, when its
// form is confirmed: under the semaphore row of CFAT, which numbering
// holds (taken after the invoice's mark, as NEWCFAT takes them), the
// number is looked up once more (number_holder below); then the
// mark says the save has begun (from then on the invoice is kept whatever
// becomes of this workstation), the invoice is committed, the mark goes
// and, when the invoice now carries another number than `given` (the one
// NEWCFAT gave it), `given` is noted like a dropped invoice's. A stored
// invoice being edited is saved the same way with `given` 0 (no mark,
// nothing given back). Not saved when the number is held by another
// invoice (the alert naming it), when the mark or the semaphore stayed
// held elsewhere (the alert of a busy semaphore) or a write was refused
// (the error box). A mark that cannot be cleared after the commit is left
// to DROPDEADCFAT, which keeps the invoice, and logged to "error".
KeepOutcome KEEPCFAT(long given);

// An invoice as its numbering weighs it.
struct NumberedInvoice {
  std::uint32_t recno = 0;
  long frif = 0;
  std::string series;  // VERSIONEPA as stored
  long numero = 0;
  platform::core::Date demiss;
};

// The stored invoices of the series (`prefix`: the first three characters
// of VERSIONEPA) dated in `year`, in CFAT order 3: the visible records less
// the new invoices marked as being made whose save has not begun (another
// workstation's open form, or one whose workstation is gone), which hold no
// number yet. Read in an area of CFAT of its own, by a seek of order 3 to
// the year: the caller's area never moves, and the cost is the year's.
std::vector<NumberedInvoice> year_invoices(std::string_view prefix, int year);

// The number question: a number is once in its series and year. The stored
// invoice other than record `self` that carries `numero` in `series` (first
// three characters) and in the year of `demiss`; nothing when none does, or
// without a number or a date. Asked as year_invoices asks.
std::optional<NumberedInvoice> number_holder(std::string_view series, long numero,
                                             const platform::core::Date& demiss,
                                             std::uint32_t self);
// The same for the current CFAT record as it stands in its area, its
// pending change included.
std::optional<NumberedInvoice> number_holder();

// Runs `work` on CFAT opened again in an area of its own, under its order
// named `order` ("CFAT2"): nothing the caller's areas hold is moved or
// written (a form's unsaved change stays unsaved). False, without running
// it, when CFAT is not open or the area could not be opened.
bool in_own_cfat_area(const char* order,
                      const std::function<void(platform::dbf::WorkArea&)>& work);

// The FRIFs of the new invoices being made (their form open, their save not
// begun): no invoice for anyone but their form. Read once per walk.
std::vector<long> invoices_being_made();
bool being_made(long frif, const std::vector<long>& made);

// An invoice in words: its number, series and year, then its date
// ("2/FPR/2025 del 28-12-2025", "2/2025 del 20-12-2025").
std::string invoice_in_words(const NumberedInvoice& n);

// The alert refusing a number held by `holder`, which it names.
void number_taken_alert(const NumberedInvoice& holder);

// New invoices still marked as being made whose workstation is gone (no
// one holds their lock) and whose save had not begun are dropped as
// DROPCFAT does, whatever their form wrote to them, and the number each
// was given goes back (a number typed over it stays free); a number that
// cannot be noted is logged to "error". A marked invoice whose save had
// begun, or that holds a printing date, a send-register row or an XML file
// name, is never dropped: it loses its mark and stays, logged to "error".
// NEWCFAT runs it first; the invoice lists run it when they open. CFAT's
// position is kept.
void DROPDEADCFAT();

// The alert of a busy semaphore, for other users of LCKDB (the send register).
inline constexpr const char* kSemaphoreBusy =
    "Un altro utente aggiunge un record in questo istante;per favore ritenta";

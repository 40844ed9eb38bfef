/*
 * Prints the current patient's data-protection consent form and, if the user agrees, marks the
 * patient record as having received it. PRIVACY reads the template, opens a print job through
 * PRDEV and prints the text from filled, which substitutes the CCLI title, surname and name and
 * today's date. While the job is still open it asks the question and, on "Si", calls mark_printed.
 * mark_printed writes CCLI->PRIVACY under the record lock, commits with retry, and releases only a
 * lock it took itself. The job then gets a printer reset and is closed.
 */
#include "documents/privacy.h"

#include <cstdint>
#include <optional>
#include <string>

#include "datamodel/tablescope.h"
#include "documents/browse_parts.h"
#include "documents/lettere.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "print/codes.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"

namespace pd = platform::dbf;
using platform::core::trim;
using platform::core::Value;

namespace {

const char* const kTemplate = "PRIVACY.MLG";
// Passed to REC_LOCK as its wait, used only when the patient's record is not already locked.
constexpr double kLockWait = 1;

using documents::field;

// A patient's value as the form receives it: trimmed, control bytes blanks.
std::string clean(const std::string& s) {
  return trim(print::printable(s));
}

// The values are read in an inner scope so the CCLI TableScope ends before substitution. If CCLI
// cannot be opened or is at end of file, the three values stay empty and their placeholders print
// as nothing.
std::string filled(const std::string& form) {
  std::string title, surname, name;
  {
    TableScope ccli("CCLI");
    if (ccli.ok() && !db::area().eof()) {
      title = field("TITOLO").as_text();
      surname = field("COGNOME").as_text();
      name = field("NOME").as_text();
    }
  }
  return documents::replace_placeholders(form, {{"@TITOLO", clean(title)},
                                                {"@COGNOME", clean(surname)},
                                                {"@NOME", clean(name)},
                                                {"@DATA", platform::core::Date::today().text()}});
}

// CCLI->PRIVACY = "SI" under the patient's lock; a lock held before stays.
void mark_printed() {
  // Stays false on every failure path: CCLI not opened or not open, end of file, lock not
  // obtained, or commit failing after retries. Each of these ends in the alert asking for a manual
  // correction.
  bool marked = false;
  {
    TableScope ccli("CCLI");
    pd::WorkArea& a = db::area();
    if (ccli.ok() && a.is_open() && !a.eof()) {
      const std::uint32_t recno = a.recno();
      // Remembered so the function releases only a lock it took; a lock the caller already held is
      // kept.
      const bool held = a.is_locked(recno);
      if (held || REC_LOCK(kLockWait)) {
        documents::store(a, "PRIVACY", Value(std::string("SI")));
        marked = db::with_retry(errorhdl::Kind::kWrite, "COMMIT", [&] { return a.commit(); });
        if (!held) (void)db::unlock_record(a, recno);
      }
    }
  }
  if (!marked)
    ALERT(
        "Impossibile segnalare l'avvenuta stampa del modulo della privacy "
        "nell'anagrafica;correggerlo manualmente!");
}

}  // namespace

void PRIVACY() {
  ROUTINE("PRIVACY");
  const std::optional<std::string> form = documents::read_template(kTemplate);
  // With no template, read_template has already raised the alert, so no window or device menu
  // appears.
  if (!form) return;
  WinRecord w =
      WINOPEN(10, 10, 20, 70,
              {.title = "STAMPA PRIVACY", .frame_colour = "W/R,R/W", .body_colour = "N/W,N/BG"});
  // A refused or cancelled device start shows the alert and closes the window; nothing is printed
  // or marked.
  if (!PRDEV("ON", SETDEV(), &w)) {
    ALERT("INTERRUZIONE");
    WINCLOSE(w);
    return;
  }
  print::text(filled(*form));
  // Asked while the job is open: the form is handed on after the answer.
  if (ALERT("Segnalo stampa modulo richiesta dati Dlg 196/2003", {"Si", "No"}) == 1) mark_printed();
  // The reset sequence is sent before PRDEV "OFF" so that it goes out inside the same job.
  SETPRINT("RESET", "\x1b(10U\x1b(s0T");
  PRDEV("OFF", std::nullopt, &w);
}

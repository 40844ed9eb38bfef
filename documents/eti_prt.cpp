/*
 * Prints a laboratory prescription: the PRESCRIZ.MLG template with its placeholders replaced by
 * the current patient and the prescription's values. ETI_PRT asks how to show the patient, then
 * fills a Prescription either from the current LABO record or from boxes plus the settings record.
 * It opens the job window and print device and only then reads the template, so a missing template
 * discards a job already opened. Every value goes through clean before substitution, and the notes
 * are broken into at most eight lines.
 */
#include "documents/eti_prt.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/tablescope.h"
#include "documents/lettere.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/winget.h"
#include "lib/me/editmemo.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "platform/core/textlines.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"

using platform::core::trim;

namespace {

const char* const kTemplate = "PRESCRIZ.MLG";

using db::field;

// A value as the template receives it: trimmed, its control bytes blanks.
std::string clean(const std::string& s) {
  return trim(print::printable(s));
}

// Number 0 leaves $NR empty; a field left unset prints as blank.
struct Prescription {
  std::string patient;
  Date date;
  long number = 0;
  std::string notes;
  std::string alloy1, alloy2;
  std::string lab1, lab2;
};

// Empty when CCLI is not open or has no current record; otherwise the cleaned surname and name, or
// CRIF as a whole number, e.g. 1234.
std::string patient_text(bool full_name) {
  TableScope ccli("CCLI");
  if (!ccli.ok() || db::area().eof()) return {};
  if (full_name) return clean(field("COGNOME").as_text()) + " " + clean(field("NOME").as_text());
  return std::to_string(static_cast<long>(field("CRIF").as_double()));
}

void from_form(Prescription& p) {
  TableScope labo("LABO");
  // Without a LABO record the prescription keeps its defaults, and only the patient is filled.
  if (!labo.ok() || db::area().eof()) return;
  p.date = field("DATA").as_date();
  p.number = static_cast<long>(field("NUMERO").as_double());
  p.notes = field("NOTE").as_text();
  p.alloy1 = field("LEGA1").as_text();
  p.alloy2 = field("LEGA2").as_text();
  p.lab1 = field("ADR1_LABOR").as_text();
  p.lab2 = field("ADR2_LABOR").as_text();
}

void asked(Prescription& p) {
  // The date box starts at tomorrow.
  p.date = WINCAMPO(Value(Date::today() + 1), "DATA:", "DATA").as_date();
  // Four digits, no decimals, starting at 0.
  p.number = static_cast<long>(WINCAMPO(Value(Number{0, 4, 0}), "NUMERO:", "NUMERO").as_double());
  p.notes = EDITTEXT(6, 9, 15, 71, "NOTE", std::string(200, ' '));
  p.alloy1 = WINCAMPO(Value(std::string(60, ' ')), "LEGA:", "LEGA").as_text();
  // The laboratory lines come from the settings record and stay blank if it cannot be opened; the
  // second alloy is not asked here.
  const SettingsRecord csetup;
  if (!csetup.open()) return;
  p.lab1 = field("ADR1_LABOR").as_text();
  p.lab2 = field("ADR2_LABOR").as_text();
}

std::string filled(const std::string& form, const Prescription& p) {
  std::vector<documents::Placeholder> list{
      {"$NR", p.number > 0 ? std::to_string(p.number) : std::string()},
      {"$PAZI", clean(p.patient)},
      {"$DATA", p.date.text()},
      {"$LAB1", clean(p.lab1)},
      {"$LAB2", clean(p.lab2)},
      {"$LEGA1", clean(p.alloy1)},
      {"$LEGA2", clean(p.alloy2)}};
  static const char* const kNotes[] = {"$NOTE1", "$NOTE2", "$NOTE3", "$NOTE4",
                                       "$NOTE5", "$NOTE6", "$NOTE7", "$NOTE8"};
  // Notes are wrapped at 60 columns with tabs of 4; lines past the eighth are dropped, and a
  // missing line fills its placeholder with nothing.
  const auto notes = platform::core::break_lines(p.notes, {.width = 60, .tab_width = 4});
  for (std::size_t i = 0; i < 8; ++i)
    list.push_back({kNotes[i], i < notes.size() ? clean(notes[i].text) : std::string()});
  return documents::replace_placeholders(form, list);
}

}  // namespace

void ETI_PRT(bool from_laboratory_form) {
  ROUTINE("ETI_PRT");
  auto& console = platform::console::console();
  // Answer 2 is the full name; any other answer prints the code.
  const int how = ALERT("Stampi modulo con", {"Codice", "Nome per Esteso"});
  // Esc is read from the console's last key, not from the alert's answer.
  if (console.last_key() == key::Esc) return;
  Prescription p;
  p.patient = patient_text(how == 2);
  if (from_laboratory_form) {
    from_form(p);
  } else {
    asked(p);
    if (console.last_key() == key::Esc) return;
  }

  WinRecord w =
      WINOPEN(15, 5, 23, 75, {.title = "STAMPA ETICHETTA LABORATORIO", .frame_colour = "W/R,R/W"});
  // If PRDEV does not turn the device on, the window is closed and nothing is printed.
  if (!PRDEV("ON", SETDEV(), &w)) {
    WINCLOSE(w);
    return;
  }
  const std::optional<std::string> form = documents::read_template(kTemplate);
  // The template is read after the device, so its absence discards the job already opened.
  if (!form) {
    print::discard(&w);
    return;
  }
  print::text(filled(*form, p));
  // Switches the print device off together with the job window.
  PRDEV("OFF", std::nullopt, &w);
}

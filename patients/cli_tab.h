// The patient registry: the patient table as a browse edited in place, with
// a panel of the highlighted patient above it. Patients are added, found,
// given notes and deleted here, and the patient's other screens open from
// the patient's row.
#pragma once

#include <functional>

#include "lib/win/win.h"

// Runs the registry until the user leaves it. Esc makes the patient that was
// current on entry current again and answers false; F10 leaves the
// highlighted patient current and answers true. CCLI's controlling order and
// the caller's work area are given back.
bool CLI_TAB();

// The screens a patient's row opens with a key of its own. Each module that
// carries one out sets its member at start-up; the registry offers, and
// shows in its footer, the keys of the members set. Each is called with
// CCLI on the patient and selected, and the patient's code.
struct PatientScreens {
  std::function<void(long crif)> privacy;     // F8 "F8=Privacy"
  std::function<void(long crif)> due_dates;   // F9 "F9=Scadenze"
  std::function<void(long crif)> anamnesis;   // Alt+F9 "AF9=Anamesi"
  std::function<void(long crif)> laboratory;  // Alt+F8 "AF8=ModuliLaboratorio"
  std::function<void(long crif)> quotes;      // Alt+F10 "AF10=Seleziona"
};
PatientScreens& patient_screens();

// The labels of the patient panel at the top of a browse window (surname,
// code, name, birth, telephone on rows 1-4) and the rule under them.
void paint_patient_labels(const WinRecord& w);

// The data-protection consent form of the current patient, printed from
// the practice's own template "PRIVACY.MLG", and the patient's mark that it
// was printed.
#pragma once

// Prints the consent for the current CCLI record on the current device:
// the template with "@TITOLO", "@COGNOME", "@NOME" and "@DATA" filled, then
// asks whether to mark the patient (CCLI->PRIVACY = "SI", under the
// patient's lock) before the job is handed on. Without the template the
// alert names it and nothing is printed or marked.
void PRIVACY();

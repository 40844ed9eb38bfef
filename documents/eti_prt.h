// The laboratory prescription: the practice's template "PRESCRIZ.MLG" in
// the working folder, its placeholders filled for the current patient
// (CCLI), printed as it stands.
#pragma once

// Prints the prescription for the current patient. `from_laboratory_form` true takes
// the values of the current laboratory form (LABO); false asks them (date,
// number, notes, alloy) and takes the laboratory from the settings record.
// Nothing is printed after Esc at the first question or at the last box;
// without the template the alert names it and the job is discarded.
void ETI_PRT(bool from_laboratory_form);

// The correspondence of a quote (table LETT): its letters, prescriptions,
// faxes and memos, created from a standard text or empty, edited and
// printed to the quote's billing identity.
#pragma once

// The browse "GESTIONE CORRISPONDENZA" of the documents of quote `rif`: F2
// adds one, F3 deletes one, F6 prints it (LET_PRT), F7 edits its text. True
// when left with F10; false with Esc, LETT then back on the record current
// on entry.
bool LETT(long rif = 0);

// Prints the current LETT document through LETTERE, addressed to the
// billing identity of quote `rif`; CINT keeps its record. Needs LETT, CINT
// and CSETUP open.
void LET_PRT(long rif);

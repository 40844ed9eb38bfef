// The tariff list CTAR: the editor of the list and the tariff picker of the
// chart cell editor.
#pragma once

// With `edit` the editor (title "MODIFICA TARIFFARIO"), otherwise the picker
// ("SELEZIONE TARIFFARIO": no cell edits, no F2 or F3). Starts on the
// current CTAR record, or the first tariff when CTAR stands past its last
// record. F10 on a tariff leaves it current and answers true; Esc, or F10 on
// the empty row of an empty list, puts back the record current at entry (the
// end-of-file position included) and answers false. CTAR's order is given
// back either way; the caller's work area stays selected.
bool TAB_CTAR(bool edit = false);

// The number of CTAR rows carrying the current tariff's code; CTAR's record
// and order are put back.
int CTARCONTA();

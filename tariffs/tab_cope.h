// The operators table COPE: its editor, and the operator picker of the
// chart cell editor (the same screen with the same keys).
#pragma once

// Starts on the current COPE record, or the first operator when COPE stands
// past its last record. F10 on an operator leaves it current and answers
// true; Esc, or F10 on the empty row of an empty table, puts back the record
// current at entry (the end-of-file position included) and answers false.
// COPE's order is given back; the caller's work area stays selected.
bool TAB_COPE();

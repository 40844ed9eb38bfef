// The conventions table CONV: its editor, and the convention picker of the
// convention prices.
#pragma once

// Starts on the current CONV record, or the first convention when CONV
// stands past its last record; the editing keys work in either use. F10 on
// a convention leaves it current and answers true; Esc, or F10 on the empty
// row of an empty table, puts back the record current at entry (the
// end-of-file position included) and answers false. CONV's order is given
// back; the caller's work area stays selected.
bool CONV();

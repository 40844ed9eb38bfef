// The check of lost references: every record that refers to a patient or a
// quote is looked up, what leads nowhere is reported, and a missing patient
// comes back as a placeholder under its old number.
#pragma once

// Walks quotes, anamneses and due dates (patient references, repaired with a
// placeholder patient) and chart items, invoices and letters (quote
// references, only reported), showing "OK: " lines in one window and
// "NOT OK: " lines in the "ERRORI" window and the log "error". References 0
// and -1 mean "none" and are passed over. Without the edit right nothing is
// repaired. Esc ends the check. Needs the practice tables open.
void CHK_RIF();

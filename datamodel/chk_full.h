// The full check: indexes rebuilt, then a report in "chk_full.log" on
// invoices without their quote, operator codes that differ between invoice
// and quote, invoice numbers out of order, with gaps or repeated, duplicate
// patient and quote numbers, and quotes whose addressee is not the patient.
#pragma once

// Rebuilds every index (SETUP with reindex), then shows each finding in a
// window over the whole screen and appends it to "chk_full.log" in the
// working folder under a heading with today's date. An invoice without
// operator code takes its quote's (under a record lock of at most one
// second; refused, or without the edit right, it stays empty). Keys 0 and -1 mean "none": never a
// duplicate nor an orphan.
void CHK_FULL();

// The monthly pack of invoice XML files: the ordinary invoices of a month
// (or of a whole year) are written again and packed into one encrypted ZIP
// archive in the xml folder, ready to be handed on. Electronic invoices
// (series beginning with "FP") belong to the send register and are left out.
#pragma once

#include <string>

// The archive's name: four-digit year, "-", two-digit month, ".zip"
// (month 0, the whole year, gives "-00").
std::string xml_pack_name(int year, int month);
// Where a pack that misses invoices goes when the month's pack exists:
// "yyyy-mm-incompleto.zip" beside it, so the one there stays whole.
std::string xml_incomplete_pack_name(int year, int month);

// Asks the year and the month (0 in either: any), rewrites the files of the
// invoices taken and packs those just written; the archive's path goes to
// the clipboard. A pack that misses invoices the walk could not write never
// replaces the month's pack: it is written beside it, and the alert says
// so. CFAT keeps its record. Answers true.
bool REMAKEXML();

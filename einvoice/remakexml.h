// The monthly pack of invoice XML files: the ordinary invoices of a month
// (or of a whole year) are written again and packed into one encrypted ZIP
// archive in the xml folder, ready to be handed on. Electronic invoices
// (series beginning with "FP") belong to the send register and are left out.
#pragma once

#include <string>

// The archive's name: four-digit year, "-", two-digit month, ".zip"
// (month 0, the whole year, gives "-00").
std::string xml_pack_name(int year, int month);
// Where a pack that misses invoices goes: "yyyy-mm-incompleto.zip", a name
// that says so, beside the month's pack, which stays whole when there is one.
std::string xml_incomplete_pack_name(int year, int month);

// Asks the year and the month (0 in either: any), rewrites the files of the
// invoices taken and packs those just written; the archive's path goes to
// the clipboard. A pack that misses invoices the walk could not write takes
// the incomplete pack's name, never the month's pack's, and the alert says
// how many were left out and that a pack there was kept. CFAT keeps its
// record. Answers true.
bool REMAKEXML();

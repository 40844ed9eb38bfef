// The yearly export of patients' health expenses for the pre-filled tax
// return: the invoices of a period into a spreadsheet on the practice's
// template, one row per invoice.
#pragma once

#include <string>

#include "platform/core/date.h"
#include "print/ole/ole.h"

// Asks for the invoices to take (all, or only those flagged for sending),
// the period and the doctor's tax code, writes the spreadsheet into the data
// folder in use and shows it. Needs CFAT, CINT and CSETUP open. Answers true.
bool Z_SISTEMI();

// Writes the 26 column titles into row 1.
void PRIMARIGA(TOLE_Calc& calc);

namespace einvoice {

// What the export is asked for.
struct Export730Request {
  bool only_flagged = false;  // only invoices whose FLG_NO730 is "S" in either case
  platform::core::Date from;
  platform::core::Date to;
  std::string doctor_cf;  // as typed
};

// The template's name in the working folder.
inline constexpr char kTemplate730[] = "TPS_DOCUMENTI_FISCALI.xlsx";

// The result's file name for a period.
std::string export_730_name(const Export730Request& request);

// Fills rows from row 2 with the invoices the request takes, in the order
// of series, date and number; the number of rows written.
int fill_730_rows(TOLE_Calc& calc, const Export730Request& request);

// The export without the questions: template (or a new book), rows, save
// and the closing alerts. The result's path when it was written.
std::string export_730(const Export730Request& request);

}  // namespace einvoice

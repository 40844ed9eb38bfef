// The editor of the settings record: the one record of CSETUP (letterhead,
// copies, page length, stamp duty, letter texts, chart labels, login switch,
// cash-book options), page by page from a choice menu.
#pragma once

#include <string>

// Opens the editor over the record of CSETUP, which it first creates with
// its defaults when the table is empty. The record stays locked while the
// editor is open; when the lock is refused the alert "Record in uso da altro
// utente!" is all that happens. Needs CSETUP open; the work area selected
// before the call is selected again on return.
void SETUP_M();

// What the tabular reports take from the settings record: the page length
// MAXLINE and the heading HDRSTP. The editor's defaults until the record
// exists. The caller's work area stays selected.
struct ReportSettings {
  int maxline = 58;
  std::string heading = "Studio Dentistico Dr.";
};
ReportSettings report_settings();

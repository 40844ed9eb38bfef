// What the statistics reports share: the settings they print with, the
// progress window and the break test of their scans, and the walk of chart
// items in tariff-code order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/win/progress.h"
#include "lib/win/win.h"
#include "platform/dbf/work_area.h"
#include "print/job.h"
#include "stats/flt_data.h"

namespace stats {

// HDRSTP and MAXLINE of the settings record; without a record (or with a
// page length of 0) the settings editor's defaults.
struct PrintSettings {
  std::string heading;
  int page_length = 58;
};
PrintSettings print_settings();

// The log of a long scan in its window (at most every 50 ms).
using Progress = win::Progress;

// The field numbers of CDAT the reports read.
struct CdatFields {
  explicit CdatFields(platform::dbf::WorkArea& a);
  int rif, idx, cod_tar, cod_ope, stato, deseguito, prezzo, tariffario, numero, annotazio;
};

// Calls `visit` for the chart items in tariff-code order: with a code, from
// the first item of that code while the code stays the same; without, the
// whole table. `visit` answers false to stop. CDAT stays where the walk ended.
void walk_items(const std::string& cod_tar,
                const std::function<bool(platform::dbf::WorkArea&)>& visit);

// Runs a report's scan inside the print job: the progress window "STAMPA
// STATISTICA OPERAZIONI", the job on "OUT" for the screen variant (else on
// the current device) with the printer set-up, then the undo codes and the
// job closed; the screen variant then drops the keys typed meanwhile with a
// beep each and shows the output file. `scan` writes the pages and answers
// whether it was interrupted. True when interrupted or not started
// ("INTERRUZIONE").
bool run_report(bool screen, const std::function<bool(Progress&)>& scan);

// `value` written from `column` (from 1) of a report line, without control
// bytes; text past the end lengthens the line.
std::string put(std::string line, int column, std::string_view value);
// The same in place.
using print::place;

// A heading of the column headings: its column and its two lines.
struct Heading {
  int col;
  std::string first, second;
};
// The seven header lines of the two reports: the top border, HDRSTP with the
// report's tag and the page number, the title with the filter description
// (which may run past the frame), and the column headings between borders.
std::vector<std::string> report_header(int width, const std::vector<int>& bars,
                                       const std::string& heading, const std::string& tag,
                                       const std::string& description,
                                       const std::vector<Heading>& headings);

// A field's text; damaged stored bytes are the damaged-field error.
std::string text_of(platform::dbf::WorkArea& a, int field);

}  // namespace stats

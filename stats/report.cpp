/*
 * Supplies the pieces both statistics reports share. print_settings reads the heading and page
 * length from the settings record; walk_items steps through CDAT in order 3 under a TableScope;
 * run_report opens the print job, runs the report's scan inside it, closes it and, for the screen
 * variant, shows the output file. report_header and put build the fixed header lines from blank
 * lines with column bars.
 */
#include "stats/report.h"

#include <string>

#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/station/station.h"
#include "lib/tb/filebrowse.h"
#include "lib/win/alert.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"
#include "print/codes.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"
#include "tariffs/parts.h"

namespace stats {

PrintSettings print_settings() {
  PrintSettings s;
  const SettingsRecord csetup(SettingsRecord::Use::look);
  // Without a settings record the defaults of PrintSettings stand: an empty heading and 58 lines.
  if (!csetup.found()) return s;
  pd::WorkArea& a = csetup.area();
  s.heading = text_of(a, a.field_index("HDRSTP"));
  const int lines = static_cast<int>(db::number_at(a, a.field_index("MAXLINE")));
  // A MAXLINE of zero or less keeps 58, so a page always has a positive length.
  if (lines > 0) s.page_length = lines;
  return s;
}

CdatFields::CdatFields(pd::WorkArea& a)
    : rif(a.field_index("RIF")),
      idx(a.field_index("IDX")),
      cod_tar(a.field_index("COD_TAR")),
      cod_ope(a.field_index("COD_OPE")),
      stato(a.field_index("STATO")),
      deseguito(a.field_index("DESEGUITO")),
      prezzo(a.field_index("PREZZO")),
      tariffario(a.field_index("TARIFFARIO")),
      numero(a.field_index("NUMERO")),
      annotazio(a.field_index("ANNOTAZIO")) {}

void walk_items(const std::string& cod_tar, const std::function<bool(pd::WorkArea&)>& visit) {
  TableScope scope("CDAT");
  if (!scope.ok()) return;
  pd::WorkArea& a = db::area();
  const int field = a.field_index("COD_TAR");
  // A code that is empty or all blanks means the whole table.
  const bool any = cod_tar.find_first_not_of(' ') == std::string::npos;
  pd::Status s = a.set_order(3);
  // Order 3 gives tariff-code order; with a code, the seek lands on its first item and the loop
  // stops at the first different code.
  if (s.ok()) s = any ? a.go_top() : a.seek(Value(cod_tar));
  while (s.ok() && !a.eof()) {
    if (!any && text_of(a, field) != cod_tar) break;
    if (!visit(a)) break;
    s = a.skip(1);
  }
  // An error from set_order, go_top, seek or skip is reported once, after the loop; a stop asked
  // for by visit or by the code check leaves s ok.
  if (!s.ok()) (void)db::report(s, errorhdl::Kind::kRead, "SKIP");
}

namespace {

void show_output() {
  auto& c = platform::console::console();
  while (c.poll_key() != 0) BEEP();
  TBFILEBROWSE(print::out_file());
}

}  // namespace

bool run_report(bool screen, const std::function<bool(Progress&)>& scan) {
  WinRecord w = job_window(10, 2, 20, 77, "STAMPA STATISTICA OPERAZIONI", "Esc=Interrompe");
  // Starts as interrupted, so a job that fails to open is reported the same way as one that was
  // stopped.
  bool interrupted = true;
  if (print::open_job(w, screen ? std::string("OUT") : SETDEV())) {
    // The codes returned here undo the set-up; they are sent after the scan and before the job is
    // switched off.
    const std::string undo = tariffs::printer_setup("RESET,BEGINCOMPR");
    Progress progress(w);
    start_long_job();
    interrupted = scan(progress);
    // Writes out the last log line, which the rate limit on the progress window may have held
    // back.
    progress.flush();
    SETPRINT(undo);
    PRDEV("OFF", std::nullopt, &w);
  }
  // After a failed start the viewer shows what the last job left.
  if (screen) show_output();
  return interrupted;
}

std::string put(std::string line, int column, std::string_view value) {
  place(line, column, value);
  return line;
}

std::vector<std::string> report_header(int width, const std::vector<int>& bars,
                                       const std::string& heading, const std::string& tag,
                                       const std::string& description,
                                       const std::vector<Heading>& headings) {
  std::string top = tariffs::blank_line(width, {});
  top = put(top, 3, heading);
  top = put(top, width - 30, tag);
  top = put(top, width - 11, "pagina ##");
  std::string title = tariffs::blank_line(width, {});
  title = put(title, 3, "STAMPA ELENCO OPERAZIONI SVOLTE ");
  title = put(title, 35, description);
  std::string h1 = tariffs::blank_line(width, bars);
  // h2 is copied from h1 while h1 holds only the bars, so both heading lines carry the same bars.
  std::string h2 = h1;
  for (const Heading& h : headings) {
    h1 = put(h1, h.col, h.first);
    h2 = put(h2, h.col, h.second);
  }
  return {tariffs::top_line(width),        top, title, tariffs::heading_line(width, bars), h1, h2,
          tariffs::cross_line(width, bars)};
}

// Damaged stored bytes are the damaged-field error, never an empty value.
std::string text_of(pd::WorkArea& a, int field) {
  return db::field(a, field).as_text();
}

}  // namespace stats

/*
 * Prints every patient of CCLI in surname order, either as a framed list with one line per patient
 * or as address labels three across, on A4 sheets or on continuous stock. CLI_PRT opens the table,
 * refuses an empty one, opens a progress window and the print device, asks for the layout and
 * hands the work area to print_patients. print_patients pulls records through LEGGI and echoes
 * each printed line into the window. LEGGI moves the shared record pointer itself, so the print
 * loop only tests eof.
 */
#include "patients/cli_prt.h"

#include "datamodel/setup_m.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "print/codes.h"
#include "print/frame.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"

namespace pd = platform::dbf;
using platform::core::Value;

namespace {

// The enumerators index both kFields and PatientValues, so all three must keep the same order.
enum Field { kTitolo, kCognome, kNome, kIndirizzo, kCitta, kCap, kSp, kTelefono };
constexpr const char* kFields[] = {"TITOLO", "COGNOME", "NOME", "INDIRIZZO",
                                   "CITTA",  "CAP",     "SP",   "TELEFONO"};

// Width of a list line including its frame; a label row is 128 columns split among three labels.
constexpr int kListWidth = 123;
constexpr int kLabelWidth = 128;
constexpr int kLabelRowsPerSheet = 7;

enum class Kind { kList, kSheets, kContinuous };

// `value` written whole from 1-based `column`, lengthening the line when it
// runs past its end.
std::string stuff(std::string line, int column, const std::string& value) {
  return AUTOSTUFF(std::move(line), column, Value(value));
}

using platform::core::fit;

// Six lines: the top rule, a line with the program name at column 88 and "pagina ##" at 111, the
// title, a rule, the column headings with INDIRIZZO at 53, and a closing rule.
std::vector<std::string> list_header() {
  std::string page = print::framed_line("", kListWidth);
  page.replace(88, 13, "-- cli_prt --");
  page.replace(111, 9, "pagina ##");
  std::string titles = print::framed_line("\xB3 COGNOME NOME", kListWidth);
  titles.replace(53, 9, "INDIRIZZO");
  return {print::rule_line(kListWidth, '\xDA', '\xBF'),
          page,
          print::framed_line("\xB3 STAMPA ELENCO PAZIENTI", kListWidth),
          print::rule_line(kListWidth, '\xC3', '\xB4'),
          titles,
          print::rule_line(kListWidth, '\xC3', '\xB4')};
}

std::vector<std::string> list_footer() {
  return {print::rule_line(kListWidth, '\xC0', '\xD9'),
          " Dati raccolti nel rispetto degli artt. 11 e 23 del Dlg 196/2004"};
}

// Each value already ends with a blank, so plain concatenation separates them. fit cuts or pads
// the name part into columns 2 to 36 and the telephone and address part into columns 38 to 119.
std::string list_line(const PatientValues& p) {
  std::string line = print::framed_line("", kListWidth);
  line.replace(2, 35, fit(p[kTitolo] + p[kCognome] + p[kNome], 35));
  line.replace(
      38, 82, fit("Tel:" + p[kTelefono] + "- " + p[kIndirizzo] + p[kCitta] + p[kCap] + p[kSp], 82));
  return line;
}

// The four text lines of a row of three labels.
std::array<std::string, 4> label_lines(const std::vector<PatientValues>& row) {
  std::array<std::string, 4> lines;
  lines.fill(std::string(kLabelWidth, ' '));
  for (std::size_t k = 0; k < row.size(); ++k) {
    const PatientValues& p = row[k];
    // 128·k is divided after multiplying, giving columns 6, 48 and 91 for k = 0, 1, 2. Labels are
    // stuffed left to right, so a value longer than its 42 columns runs into the next label and is
    // overwritten there by that label's own value.
    const int column = 6 + kLabelWidth * static_cast<int>(k) / 3;
    lines[0] = stuff(lines[0], column, p[kTitolo]);
    lines[1] = stuff(lines[1], column, p[kNome] + p[kCognome]);
    lines[2] = stuff(lines[2], column, p[kIndirizzo]);
    lines[3] = stuff(lines[3], column, p[kCap] + p[kCitta] + p[kSp]);
  }
  return lines;
}

// Twelve printed lines per label row, with the four text lines placed third, fourth, sixth and
// eighth.
void print_labels(const std::array<std::string, 4>& l) {
  for (const std::string& line :
       {std::string(), std::string(), l[0], l[1], std::string(), l[2], std::string(), l[3],
        std::string(), std::string(), std::string(), std::string()})
    print::line(line);
}

void print_patients(pd::WorkArea& a, Kind kind, WinRecord& w) {
  const ReportSettings settings = report_settings();
  print::PageFrame frame(list_header(), list_footer(), settings.maxline);
  int label_rows = 0;
  bool ejected = false;
  bool interrupted = false;
  start_long_job();
  // INTERRUZIONE is asked at the top, but the row already begun is still printed, so Esc stops
  // after the row in hand.
  while (!a.eof() && !interrupted) {
    interrupted = INTERRUZIONE();
    if (kind == Kind::kList) {
      const std::string line = list_line(LEGGI(1).front());
      frame.line(line);
      WINPUSH(w, line);
      continue;
    }
    // LEGGI(3) always yields three patients; past the last record their values are single blanks,
    // so a short final row prints empty labels.
    const auto lines = label_lines(LEGGI(3));
    print_labels(lines);
    for (const std::string& l : lines) WINPUSH(w, l);
    // ejected only tells whether the latest row ended a sheet; continuous stock never sets it.
    ejected = false;
    if (kind == Kind::kSheets && ++label_rows % kLabelRowsPerSheet == 0) {
      print::eject();
      ejected = true;
    }
  }
  // frame.finish receives the interruption flag. Labels end with one eject unless the last row
  // already ejected: 21 patients on A4 make 7 rows and one form feed, 22 make 8 rows and two, and
  // 22 on continuous stock make one.
  if (kind == Kind::kList)
    frame.finish(interrupted);
  else if (!ejected)
    print::eject();
}

}  // namespace

std::vector<PatientValues> LEGGI(int n) {
  ROUTINE("LEGGI");
  pd::WorkArea& a = db::area();
  std::vector<PatientValues> read;
  for (int i = 0; i < n; ++i) {
    PatientValues p;
    for (std::size_t f = 0; f < p.size(); ++f) {
      std::string value;
      if (!a.eof())
        if (auto v = a.get(kFields[f]); v.ok()) value = v.value().as_text();
      // printable turns control bytes into blanks before trimming. The appended blank lets callers
      // join values without separators, and a missing field or eof gives " ".
      p[f] = platform::core::trim(print::printable(value)) + " ";
    }
    read.push_back(std::move(p));
    // No skip happens at eof, so reading past the end only returns further blank patients.
    if (!a.eof()) (void)a.skip(1);
  }
  return read;
}

bool CLI_PRT() {
  ROUTINE("CLI_PRT");
  TableScope scope("CCLI");
  // A table that cannot be opened still returns true, as every path here does.
  if (!scope.ok()) return true;
  // kept puts CCLI's record and order back on leaving, whichever return is taken.
  const KeptPlace kept("CCLI");
  pd::WorkArea& a = db::area();
  (void)a.set_order(1);
  GOTOP();
  if (a.eof()) {
    ALERT("OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE");
    return true;
  }
  WinRecord w =
      WINOPEN(10, 20, 20, 60, {.title = "STAMPA ELENCO PAZIENTI", .footer = "Esc=Interrompe"});
  if (PRDEV("ON", SETDEV(), &w)) {
    // PC-8 symbol set, line-printer typeface.
    const std::string undo = SETPRINT("RESET,BEGINCOMPR", "\x1b(10U\x1b(s0T");
    const int choice = ALERT("Stampa come:", {"Lista", "Etichette_A4", "Etichette_mod_continuo"});
    // Button 2 means A4 sheets and 3 continuous stock; any other answer, Esc included, prints the
    // list.
    const Kind kind = choice == 2 ? Kind::kSheets : choice == 3 ? Kind::kContinuous : Kind::kList;
    print_patients(a, kind, w);
    // SETPRINT returned the codes that undo its reset and compression; sending them back restores
    // the printer before the device is turned off.
    SETPRINT(undo);
  }
  // Turning the device off is done whether or not PRDEV ON succeeded.
  PRDEV("OFF", std::nullopt, &w);
  return true;
}

/*
 * Prints the recalls due on a chosen date from CCLI, either as a framed list (mode "E") or as one
 * letter per patient. RICHIAMI reads the letter settings, opens CCLI, checks for a first record,
 * opens the progress window, starts the job and then asks the date, so Esc at the date throws the
 * job away. It then walks every record, prints those for which recall_due holds, and discards the
 * job when none did. recall_due and INDATA both count months as year*12+month; CHIAMA applies the
 * same test to the current CCLI record.
 */
#include "followup/richiami.h"

#include <array>
#include <vector>

#include "datamodel/tablescope.h"
#include "followup/letter.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/get/winget.h"
#include "lib/str/dates.h"
#include "lib/win/alert.h"
#include "lib/win/progress.h"
#include "lib/win/win.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"
#include "print/codes.h"
#include "print/frame.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"

namespace {

constexpr int kWidth = 98;

int month_count(Date d) {
  // For example, May 2020 gives 12*2020+5 = 24245. An empty date gives 0.
  return d.empty() ? 0 : 12 * d.year() + d.month();
}

// A frame line of the list: `fill` between the corners, `joint` at the
// columns of the inner bars.
std::string rule(char left, char joint, char right, char fill = '\xC4') {
  // The inner bars stand at the 1-based columns 34, 62, 75 and 89 of a 98-character line.
  std::string line(kWidth, fill);
  line.front() = left;
  line.back() = right;
  for (int c : {34, 62, 75, 89}) line[static_cast<std::size_t>(c - 1)] = joint;
  return line;
}

std::string row() {
  return rule('\xB3', '\xB3', '\xB3', ' ');
}

std::vector<std::string> header(const std::string& heading, Date selected) {
  std::string h2(kWidth, ' ');
  h2.front() = h2.back() = '\xB3';
  h2 = followup::put(h2, 3, heading);
  h2 = followup::put(h2, 66, "-- richiami.prg --");
  h2 = followup::put(h2, 88, "pagina ##");
  std::string h3(kWidth, ' ');
  h3.front() = h3.back() = '\xB3';
  h3 = followup::put(h3, 4, "ELENCO RICHIAMI IN DATA:");
  h3 = followup::put(h3, 30, followup::dmy(selected));
  // The texts are put over a bar row, so the bars at the joint columns stay between them.
  std::string h5 = followup::put(row(), 2, " NOME PAZIENTE");
  h5 = followup::put(h5, 63, "   DATA     ");
  h5 = followup::put(h5, 76, " DATA INIZIO ");
  h5 = followup::put(h5, 90, "  OGNI  ");
  std::string h6 = followup::put(row(), 35, " TELEFONO");
  h6 = followup::put(h6, 63, " RICHIAMO   ");
  h6 = followup::put(h6, 76, "   RICHIAMI  ");
  h6 = followup::put(h6, 90, " N\xF8MESI ");
  std::string top(kWidth, '\xC4');
  top.front() = '\xDA';
  top.back() = '\xBF';
  // In print order: top border, heading with page, title with date, separator, the two
  // column-title lines, and the separator above the rows.
  return {top, h2, h3, rule('\xC3', '\xC2', '\xB4'), h5, h6, rule('\xC3', '\xC5', '\xB4')};
}

std::vector<std::string> footer() {
  return {rule('\xC0', '\xC1', '\xD9'),
          "Dati raccolti nel rispetto degli artt. 11 e 23 del Dlg 196/2003"};
}

struct Patient : followup::Addressee {
  std::string telefono;
  Date start;
  int period = 0;
};

Patient current_patient(pd::WorkArea& a) {
  Patient p;
  followup::read_addressee(a, p);
  p.telefono = followup::clean(db::field(a, "TELEFONO").as_text());
  p.start = db::field(a, "DRICHIAMO").as_date();
  p.period = static_cast<int>(db::field(a, "PRICHIAMO").as_double());
  return p;
}

std::string list_line(const Patient& p, Date selected) {
  std::string line = row();
  // The name fits the first box (columns 2 to 33). The surname is cut to 30, the name added, and
  // the whole cut to 30 again.
  line = followup::put(line, 3, (p.cognome.substr(0, 30) + " " + p.nome).substr(0, 30));
  line = followup::put(line, 36, p.telefono.substr(0, 26));
  line = followup::put(line, 64, followup::dmy(INDATA(selected, p.start)));
  line = followup::put(line, 78, followup::dmy(p.start));
  // Only the last two digits of the period are shown, right-aligned in two places: 6 gives " 6"
  // and 112 gives "12".
  std::string period = std::to_string(p.period % 100);
  if (period.size() < 2) period.insert(0, 1, ' ');
  return followup::put(line, 93, period);
}

void letter(const followup::LetterSettings& s, const Patient& p) {
  const std::array<std::string, 4> address = {p.titolo, p.cognome + " " + p.nome, p.indirizzo,
                                              p.cap + " " + p.citta + " (" + p.sp + ")"};
  // Four empty lines stand before and after the subject. recall_copies (0 to 9) is the number of
  // identical pages.
  for (int copy = 0; copy < s.recall_copies; ++copy)
    followup::letter_page(s, address, {"", "", "", ""}, s.recall_text, {"", "", "", ""},
                          s.recall_postscript);
}

// The date box; nothing after Esc.
std::optional<Date> ask_date() {
  WinRecord w = WINOPEN(5, 20, 9, 55);
  WINSAY(w, 2, 2, Value("RICHIAMO PER LA DATA:"));
  Value date(Date::today());
  lib::get::GetList fields;
  WINGET(w, 2, 25, fields, lib::get::var_access(date), "dSel", "@D");
  // WINREAD answers true when the box was left with Esc.
  const bool escaped = WINREAD(fields);
  WINCLOSE(w);
  if (escaped) return std::nullopt;
  return date.as_date();
}

}  // namespace

namespace followup {

bool recall_due(Date selected, Date start, int period) {
  // A period of 0 never makes a recall due.
  if (period == 0) return false;
  const int m = month_count(selected) - month_count(start);
  // Due every `period` months from the start month, but not in the start month itself. With a
  // start in January 2020 and a period of 6, July 2020 gives m=6 and is due, while April gives m=3
  // and is not. A selected month `period` months before the start also gives 0 remainder.
  return m != 0 && m % period == 0;
}

}  // namespace followup

bool CHIAMA(Date selected) {
  ROUTINE("CHIAMA");
  pd::WorkArea* a = db::workspace().find("CCLI");
  // False when CCLI is not open or sits past its last record.
  if (a == nullptr || !a->is_open() || a->eof()) return false;
  return followup::recall_due(selected, db::field(*a, "DRICHIAMO").as_date(),
                              static_cast<int>(db::field(*a, "PRICHIAMO").as_double()));
}

Date INDATA(Date selected, Date start) {
  ROUTINE("INDATA");
  if (start.empty()) return {};
  // The start date is moved forward by the months between it and the selected month. For example,
  // a start of 15-01-2020 and a selected date in July 2020 give 15-07-2020.
  Date day = ADDMTOD(Value(start), month_count(selected) - month_count(start));
  // A day with dow 1 goes back two days and a day with dow 7 back one; the second test runs on the
  // day the first may have moved.
  if (day.dow() == 1) day = day + -2;
  if (day.dow() == 7) day = day + -1;
  return day;
}

bool RICHIAMI(const std::string& mode) {
  ROUTINE("RICHIAMI");
  const bool list = mode == "E";
  const followup::LetterSettings s = followup::letter_settings();
  TableScope scope("CCLI");
  // When CCLI cannot be opened, the function answers true and prints nothing.
  if (!scope.ok()) return true;
  const KeptPlace kept("CCLI");
  pd::WorkArea& a = db::area();
  // An empty table answers false after the alert.
  if (!followup::first_record()) return false;
  WinRecord w = WINOPEN(10, 20, 20, 60, {.title = "Stampa RICHIAMI", .footer = "Esc=Interrompe"});
  const std::optional<std::string> undo = followup::start_job(w, list);
  // When the job cannot start, the alert has already been shown and the device switched off.
  if (!undo) return true;
  // The date is asked after the job has started, so Esc here has a job to discard.
  const std::optional<Date> selected = ask_date();
  if (!selected) {
    // Nothing was printed: the job goes nowhere.
    print::discard(&w);
    return true;
  }
  const std::vector<std::string> head = header(s.heading, *selected);
  const std::vector<std::string> foot = footer();
  GOTOP();
  start_long_job();
  win::Progress progress(w);
  bool interrupted = false;
  int count = 0;
  int page = 1;
  bool printed = false;
  // Interruption is read at the top of each pass, so the record in hand is still handled before
  // the walk stops.
  while (!a.eof() && !interrupted) {
    interrupted = progress.interrupted();
    const Patient p = current_patient(a);
    progress.push(p.cognome);
    if (followup::recall_due(*selected, p.start, p.period)) {
      if (list) {
        // count holds the lines on the current page. Once it reaches maxline, the footer closes
        // the page, count becomes what PRTSKIPPG returns and the page number advances.
        if (count >= s.maxline) {
          count = PRTSKIPPG(foot);
          ++page;
        }
        // A page with no lines yet gets the header first, and count starts at the number PRTHEADER
        // returns.
        if (count == 0) count = PRTHEADER(head, page);
        print::line(list_line(p, *selected));
        ++count;
        printed = true;
      } else {
        letter(s, p);
        printed = true;
      }
    }
    // A skip that fails short of the end ends the walk.
    if (!a.skip(1).ok()) break;
  }
  progress.flush();
  // The return value tells whether the run was interrupted, whether or not anything was printed.
  if (!printed) {
    // No recall was due: the job goes nowhere.
    print::discard(&w);
    return interrupted;
  }
  // In list mode the last page is closed with the footer before the printer set-up is undone and
  // the device is switched off.
  if (list) PRTSKIPPG(foot, interrupted);
  SETPRINT(*undo);
  PRDEV("OFF", std::nullopt, &w);
  return interrupted;
}

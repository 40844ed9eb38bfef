/*
 * Prints the invoice list. FAT_ELE walks CFAT in order 3 through the chosen period, finds each
 * invoice's quote in CINT by RIF and the quote's patient in CCLI by CRIF, and prints a row per
 * invoice. A second row is added when the quote names someone other than the patient, and an error
 * row replaces the data when either lookup fails. header() and footer() build the fixed page
 * frame. UPDFOOTHER writes the carried totals into the footer before each page break and at the
 * end. KeptPlace guards put the three tables back, and the caller's area is selected again on both
 * returns after the open check.
 */
#include "einvoice/fat_ele.h"

#include <string>
#include <vector>

#include "datamodel/newrec.h"
#include "datamodel/setup_m.h"
#include "datamodel/tablescope.h"
#include "einvoice/series.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/get/winget.h"
#include "lib/win/alert.h"
#include "lib/win/progress.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "platform/dbf/work_area.h"
#include "print/codes.h"
#include "print/frame.h"
#include "print/job.h"
#include "print/prdev.h"

using db::money;

namespace {

constexpr int kWidth = 103;

std::vector<std::string> header(const std::string& heading) {
  // The heading is passed through print::printable before it is placed into the page line.
  std::string page = std::string(74, ' ') + "-- fat_ele --" + std::string(6, ' ') + "pagina ## ";
  page = AUTOSTUFF(page, 3, Value(print::printable(heading)));
  std::string title = " STAMPA ELENCO FATTURE  \xB0.";
  title.resize(kWidth, ' ');
  return {std::string(kWidth, '\xC4'),
          page,
          title,
          "──────────────────┬───────────────────────────────┬──────────┬──────────┬─────────────"
          "──────────────────"_cp,
          "               TI │ COGNOME E NOME PAZIENTE       │          │          │             "
          "                  "_cp,
          "  NR   DATA    PO │ (soggetto fiscale se diverso) │ IMPORTO  │   SCONTO │ 730  MODALITA'"
          " DI PAGAMENTO   "_cp,
          "──────────────────┼───────────────────────────────┼──────────┼──────────┼─────────────"
          "──────────────────"_cp};
}

std::vector<std::string> footer() {
  return {
      "──────────────────┴───────────────────────────────┴──────────┼──────────┼─────────────"
      "──────────────────"_cp,
      "                          A RIPORTARE / TOTALI ░░░,░░░,░░░.░░│░░░,░░░.░░│             "
      "                  "_cp,
      "──────────┬──────────────────────────────────────────────────┴──────────┴─────────────"
      "──────────────────"_cp,
      " LEGENDA  │      TIPO  =  A acconto  T totale       MODALITA' DI PAGAMENTO = assegno"
      " numero            "_cp,
      "          │               S saldo                                            contanti"
      "                  "_cp,
      "──────────┴───────────────────────────────────────────────────────────────────────────"
      "─────────────────"_cp,
      "Dati raccolti nel rispetto degli artt.11 e 23 del Dlg 196/2003"};
}

// A blank body row whose columns are filled by stuff_value at 1, 6, 17, 21, 52, 63, 75 and 79.
const std::string kRow =
    "                  │                               │          │          │                "
    "               "_cp;

std::string amount(Money m, const char* picture) {
  return platform::console::transform(Value(Number{m.to_double(), 14, 2}), picture);
}

// A number right-aligned in `width`; a wider one whole.
std::string whole(long n, std::size_t width) {
  std::string s = std::to_string(n);
  // For example, whole(2, 4) gives "   2", and whole(12345, 4) stays "12345".
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

struct Period {
  Date from, to;
  // An empty bound leaves that side open: with both empty, every date holds.
  bool holds(Date d) const { return (from.empty() || d >= from) && (to.empty() || d <= to); }
};

}  // namespace

void UPDFOOTHER(std::vector<std::string>& footer, const InvoiceListTotals& totals) {
  ROUTINE("UPDFOOTHER");
  // A footer of fewer than two lines is left untouched.
  if (footer.size() < 2) return;
  footer[1] = print::stuff_value(footer[1], 48, amount(totals.amount, "@EZ 999,999,999.99"), 14);
  footer[1] = print::stuff_value(footer[1], 63, amount(totals.discount, "@EZ 999,999.99"), 10);
}

void FAT_ELE() {
  ROUTINE("FAT_ELE");
  pd::WorkArea* invoices = db::workspace().find("CFAT");
  pd::WorkArea* quotes = db::workspace().find("CINT");
  pd::WorkArea* patients = db::workspace().find("CCLI");
  // If any of the three tables is missing or closed, nothing is shown or printed and the caller's
  // selection is not touched.
  for (pd::WorkArea* a : {invoices, quotes, patients})
    if (a == nullptr || !a->is_open()) return;
  const int caller = db::workspace().current_number();
  // These guards restore each table's record and order when the function returns, whichever way it
  // returns.
  const KeptPlace kept_invoices("CFAT");
  const KeptPlace kept_quotes("CINT");
  const KeptPlace kept_patients("CCLI");
  pd::WorkArea& f = *invoices;
  pd::WorkArea& q = *quotes;
  pd::WorkArea& p = *patients;

  (void)f.set_order(3);
  (void)f.go_top();
  // The alert does not stop the run. With no rows the loop never runs and count stays 0, so no
  // header or footer is printed.
  if (f.eof()) ALERT("OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE");
  const int year = Date::today().year();
  // The period defaults to the whole current year, and either bound can be edited or emptied in
  // the dialog.
  Value from = Date::from_ymd(year, 1, 1);
  Value to = Date::from_ymd(year, 12, 31);
  (void)lib::get::input_values({&from, &to}, "inserire periodo", {"Dalla data", "Alla data"},
                               {"@D", "@D"});
  const Period period{from.as_date(), to.as_date()};
  // ALERT answers 1 for its first choice, the 730-only list.
  const bool only_730 = ALERT("Inserisco nell'elenco", {"Solo le fatture da Comunicare per il 730",
                                                        "Tutte le fatture"}) == 1;

  WinRecord w = job_window(10, 20, 20, 60, "Stampa ELENCO FATTURE", "Esc=Interruzione");
  if (!print::open_job(w, "PDF")) {
    // When the job cannot be opened, the caller's area is selected again before returning.
    db::workspace().select(caller);
    return;
  }
  // PC-8 symbol set, line-printer typeface, 13 characters per inch.
  const std::string undo = SETPRINT("RESET", "\x1b(10U\x1b(s0T\x1b(s13h10B");
  const ReportSettings settings = report_settings();
  const std::vector<std::string> head = header(settings.heading);
  std::vector<std::string> foot = footer();
  InvoiceListTotals totals;
  // count is the number of lines printed on the current page. Zero means the page header is still
  // to be printed.
  int page = 1;
  int count = 0;
  bool interrupted = false;
  (void)q.set_order(1);
  (void)p.set_order(3);
  // Read once before the walk. Each invoice's FRIF is checked against this list.
  const std::vector<long> made = invoices_being_made();
  start_long_job();
  // A list of one year out of many goes over thousands of invoices a second.
  win::Progress shown(w, 100);
  // The order runs by series, then date: each series is entered at the
  // period's first day and left after its last, so the invoices of other
  // years are passed over by a seek, not read one by one.
  const std::string first_day = period.from.empty() ? std::string() : period.from.key();
  // Inside the period, the walk moves to the next record. Otherwise it seeks within the same
  // series. Take a period from 01-02 to 30-04: an FPR invoice of 15-01 seeks "FPR" plus the first
  // day and lands on FPR's first invoice of the period, while one of 01-05 seeks "FPR~" and lands
  // past every FPR invoice. A failed move ends the walk.
  const auto next = [&](const Date& issued) {
    if (period.holds(issued)) return f.skip(1).ok();
    const std::string series = einvoice::series_key(f);
    // Every date sorts below "~".
    return f.seek(Value(series + (issued < period.from ? first_day : std::string("~"))), true).ok();
  };
  // The interrupt test comes first in each pass, so a waiting Esc stops the walk before the first
  // row or page is started.
  while (!f.eof()) {
    if (shown.interrupted()) {
      interrupted = true;
      break;
    }
    if (count >= settings.maxline) {
      UPDFOOTHER(foot, totals);
      // The line count of the new page comes from PRTSKIPPG. When it is zero, the header is
      // printed just below.
      count = PRTSKIPPG(foot);
      ++page;
    }
    if (count == 0) count = PRTHEADER(head, page);
    const long number = static_cast<long>(db::field(f, "NUMERO").as_double());
    const Date issued = db::field(f, "DEMISS").as_date();
    const auto seen = [&] {
      return "Skip: " + whole(number, 4) + " " + issued.format("dd-mm-yyyy");
    };
    // Outside the list: its quote and patient need no reading. An invoice
    // another workstation is still making is no invoice yet.
    if (!period.holds(issued) || being_made(static_cast<long>(db::field(f, "FRIF").as_double()), made) ||
        (only_730 && platform::core::upper(trimmed_field(f, "FLG_NO730")) != "S")) {
      // Skipped invoices reach the progress window only when it is due, which keeps long skips
      // fast.
      if (shown.due()) shown.push(seen());
      if (!next(issued)) break;
      continue;
    }
    (void)q.seek(Value(Number{db::field(f, "RIF").as_double(), 6, 0}), false);
    const bool has_quote = q.found() && !q.eof();
    bool has_patient = false;
    if (has_quote) {
      (void)p.seek(Value(Number{db::field(q, "CRIF").as_double(), 6, 0}), false);
      has_patient = p.found() && !p.eof();
    }
    std::string row = print::stuff_value(kRow, 1, whole(number, 4), 4);
    row = print::stuff_value(row, 6, issued.format("dd-mm-yyyy"), 10);
    row = print::stuff_value(row, 17, db::field(f, "TIPO").as_text(), 1);
    // An error row adds nothing to the totals. Its text "* ERRORE cfat->recno()" plus four digits
    // and " *" is exactly 28 columns wide.
    if (!has_quote || !has_patient) {
      row = print::stuff_value(row, 19, "* ERRORE cfat->recno()" + whole(f.recno(), 4) + " *", 28);
      const std::string quote_error = "* ERRORE cint->recno()" + whole(q.recno(), 4) + " *";
      row = print::stuff_value(row, 72, quote_error, static_cast<int>(quote_error.size()));
      print::line(row);
      ++count;
    } else {
      const Money importo = money(f, "IMPORTO");
      const Money sconto = money(f, "SCONTO");
      // The name is cut at 30 columns, so the test reads "ROSSI MARIO DETTO IL PADRE DI ".
      row = print::stuff_value(row, 21,
                               trimmed_field(p, "COGNOME") + " " + trimmed_field(p, "NOME"), 30);
      row = print::stuff_value(row, 52, amount(importo, "@EZ 999,999.99"), 10);
      row = print::stuff_value(row, 63, amount(sconto, "@EZ 999,999.99"), 10);
      row = print::stuff_value(row, 75, db::field(f, "FLG_NO730").as_text(), 1);
      row = print::stuff_value(row, 79, db::field(f, "MPAG").as_text(), 4);
      print::line(row);
      ++count;
      // Credit notes count as they stand, like every other invoice.
      totals.amount += importo;
      totals.discount += sconto;
      // A quote billed to someone other than the patient adds a row with the quote's name, address
      // and city, also cut at 30 columns.
      if (trimmed_field(p, "NOME") != trimmed_field(q, "NOME") ||
          trimmed_field(p, "COGNOME") != trimmed_field(q, "COGNOME")) {
        print::line(
            print::stuff_value(kRow, 21,
                               trimmed_field(q, "COGNOME") + " " + trimmed_field(q, "NOME") + "-" +
                                   trimmed_field(q, "INDIRIZZO") + " " + trimmed_field(q, "CITTA"),
                               30));
        ++count;
      }
    }
    // Every listed invoice, error rows included, is pushed to the progress window.
    shown.push(seen(), " " + trimmed_field(q, "COGNOME"));
    if (!next(issued)) break;
  }
  // The last invoice gone over stays in sight while the print is finished.
  shown.flush();
  platform::console::console().refresh();
  // The closing footer is printed only when a page was started, so a walk stopped before its first
  // row leaves no page.
  if (count > 0) {
    UPDFOOTHER(foot, totals);
    PRTSKIPPG(foot, interrupted);
  }
  SETPRINT(undo);
  PRDEV("OFF", std::nullopt, &w);
  db::workspace().select(caller);
}

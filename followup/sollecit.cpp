/*
 * Picks the quotes whose executed work has gone unpaid past a chosen number of days. It prints
 * them either as a 124-column framed list with page footers of running totals, or as one statement
 * letter per confirmed quote. SOLLECIT walks CINT record by record: quote_figures gathers the
 * amounts, people reads the billing identity and looks up the patient in CCLI, and unpaid decides.
 * The list path builds rows with rule, row, cells and put against the kBars columns and keeps
 * Totals across pages. The letter path shows figures_window, asks for confirmation and calls
 * count_reminder before each copy. The print job starts before MENUSEL asks for the days, and it
 * is discarded when nothing was printed.
 */
#include "followup/sollecit.h"

#include <array>
#include <optional>
#include <vector>

#include "datamodel/tablescope.h"
#include "followup/letter.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/winget.h"
#include "lib/win/alert.h"
#include "lib/win/progress.h"
#include "lib/win/win.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "print/codes.h"
#include "print/frame.h"
#include "print/job.h"
#include "print/prdev.h"
#include "quotes/figures.h"
#include "settings/screen.h"

namespace followup {

// The brace list follows QuoteFigures' member order, so invoices.net lands in invoiced and
// invoices.settled in settled; reordering the struct would silently shift these values.
QuoteFigures quote_figures(long rif) {
  const QuoteLineTotals lines = CDATINFO(rif);
  const QuoteInvoiceTotals invoices = CFATINFO(rif);
  return {lines.quote_total, lines.suspended, lines.finished,  lines.completion,
          lines.last_work,   invoices.net,    invoices.settled};
}

bool unpaid(const QuoteFigures& f, int days, Date today) {
  // An empty last_work skips the age test, so the quote is judged on its debt alone. Example:
  // today 01-03-2024 and last work 30-01-2024; with days 30 the limit is 29-02-2024, which today
  // passes. With days 31 the limit is 01-03-2024, today is not later, and the quote is not chosen.
  if (!f.last_work.empty() && !(today > f.last_work + days)) return false;
  // The threshold is strict: a debt of exactly 5.00 is not chosen but 5.01 is, and a negative debt
  // from overpayment never is.
  return f.debt() > Money::from_cents(500) && !f.settled;
}

Date statement_date(long rif) {
  Date latest;
  for_each_of_quote("LETT", 1, rif, Value(Number{static_cast<double>(rif), 6, 0}),
                    [&](pd::WorkArea& a) {
                      // Upper-casing before the search lets "estratto conto" or "Conto finale"
                      // match; letters whose object lacks the word are ignored.
                      if (platform::core::upper(db::field(a, "OGGETTO").as_text()).find("CONTO") ==
                          std::string::npos)
                        return;
                      const Date d = db::field(a, "DATA").as_date();
                      // Empty dates are skipped, so the result stays empty when no letter
                      // qualifies.
                      if (!d.empty() && (latest.empty() || d > latest)) latest = d;
                    });
  return latest;
}

}  // namespace followup

namespace {

// Width of every framed list row. kBars holds the 1-based columns of the seven inner bars, and
// each cell's text starts one column right of its bar (the first at column 35).
constexpr int kWidth = 124;
constexpr std::array<int, 7> kBars = {34, 47, 60, 73, 86, 100, 112};

std::string rule(char left, char joint, char right, char fill = '\xC4') {
  std::string line(kWidth, fill);
  line.front() = left;
  line.back() = right;
  // The bars are 1-based columns, hence c - 1 as the index: column 34 becomes index 33.
  for (int c : kBars) line[static_cast<std::size_t>(c - 1)] = joint;
  return line;
}

std::string row() {
  // A blank list row: the space fill leaves only the two edges and the seven bars for put to write
  // between.
  return rule('\xB3', '\xB3', '\xB3', ' ');
}

std::string cells(std::string line, const std::array<const char*, 7>& texts) {
  // texts and kBars both have seven entries, so each bar gets exactly one label, written from
  // column kBars[i] + 1.
  for (std::size_t i = 0; i < texts.size(); ++i) line = followup::put(line, kBars[i] + 1, texts[i]);
  return line;
}

// Seven lines: a top border, the heading and program tag, the title, a separator, two rows of
// column titles split across cells, and a closing separator. The list treats this block as one
// unit handed to PRTHEADER.
std::vector<std::string> header(const std::string& heading) {
  std::string h2(kWidth, ' ');
  h2.front() = h2.back() = '\xB3';
  h2 = followup::put(h2, 3, heading);
  h2 = followup::put(h2, 93, "--solleciti.prg--");
  h2 = followup::put(h2, 114, "pagina ##");
  std::string h3(kWidth, ' ');
  h3.front() = h3.back() = '\xB3';
  h3 = followup::put(h3, 3, "ELENCO SOLLECITI (con debito di almeno 5 Euro)");
  std::string top(kWidth, '\xC4');
  top.front() = '\xDA';
  top.back() = '\xBF';
  return {top,
          h2,
          h3,
          rule('\xC3', '\xC2', '\xB4'),
          cells(followup::put(row(), 3, "NOME PAZIENTE"),
                {"   LAVORI   ", "    LAVORI  ", "   TOTALE   ", "  AMMONTARE ", " IMPORTO NON ",
                 " DATA FINE ", " DATA CONTO"}),
          cells(followup::put(row(), 3, "FATTURATO A"),
                {"   FINITI   ", "   SOSPESI  ", " PREVENTIVO ", "   ANTICIPI ", " CORRISPOSTO ",
                 "   LAVORO  ", " o ESTR.CON"}),
          rule('\xC3', '\xC5', '\xB4')};
}

// Running sums of the chosen quotes. They are added before each quote's lines and never reset
// between pages, so every footer shows the total so far.
struct Totals {
  Money finished, suspended, quote_total, invoiced, debt;
};

std::vector<std::string> footer(const Totals& t) {
  std::string f1 = rule('\xC0', '\xC5', '\xD9');
  // Index 111 is column 112, the last bar. The totals rows below stop at column 100, so this
  // column gets its own closing character instead of a crossing.
  f1[111] = '\xC1';
  // The totals rows are 100 columns wide and reuse the first six bar columns, so the five amounts
  // sit under the list's five money columns.
  std::string f2(100, ' ');
  f2 = followup::put(f2, 1, "Dati raccolti nel rispetto degli ");
  for (int c : {34, 47, 60, 73, 86, 100}) f2[static_cast<std::size_t>(c - 1)] = '\xB3';
  const char* p = "@EZ 9999,999.99";
  f2 = followup::put(f2, 35, followup::amount(t.finished, p));
  f2 = followup::put(f2, 48, followup::amount(t.suspended, p));
  f2 = followup::put(f2, 61, followup::amount(t.quote_total, p));
  f2 = followup::put(f2, 74, followup::amount(t.invoiced, p));
  f2 = followup::put(f2, 87, followup::amount(t.debt, p));
  std::string f3(100, '\xC4');
  f3 = followup::put(f3, 1, "Artt. 11 e 23 del Dlg 196/2003   ");
  // Index 33 is column 34 and index 99 is column 100: the two ends of the box drawn under the
  // totals, with joints at the four inner bars.
  f3[33] = '\xC0';
  for (int c : {47, 60, 73, 86}) f3[static_cast<std::size_t>(c - 1)] = '\xC1';
  f3[99] = '\xD9';
  return {f1, f2, f3};
}

// The quote's billing identity and its patient.
struct People : followup::Addressee {
  std::string patient_cognome, patient_nome, telefono;
  Date quote_date;
  // Case-insensitive, so "rossi mario" billed for patient ROSSI MARIO counts as the same person.
  // When the patient lookup found nothing, the empty patient names make this true for any
  // non-empty billing name.
  bool other_name() const {
    return platform::core::upper(cognome) != platform::core::upper(patient_cognome) ||
           platform::core::upper(nome) != platform::core::upper(patient_nome);
  }
  // The surname is cut to 30 before the name is added; callers cut the whole again where the cell
  // is only 30 wide.
  std::string billing_name() const { return cognome.substr(0, 30) + " " + nome; }
  std::string patient_name() const { return patient_cognome.substr(0, 30) + " " + patient_nome; }
};

// Billing fields come from the quote record, and the patient is then sought by CRIF in CCLI.
// KeptPlace puts CCLI's position back. If CCLI cannot be opened or the seek fails, patient names
// and telefono stay empty.
People people(pd::WorkArea& quote) {
  People p;
  followup::read_addressee(quote, p);
  p.quote_date = db::field(quote, "DPREVE").as_date();
  const Value crif = db::field(quote, "CRIF");
  TableScope scope("CCLI");
  if (!scope.ok()) return p;
  pd::WorkArea& a = db::area();
  const KeptPlace kept("CCLI");
  if (SEEKIN(crif, 3)) {
    p.patient_cognome = followup::clean(db::field(a, "COGNOME").as_text());
    p.patient_nome = followup::clean(db::field(a, "NOME").as_text());
    p.telefono = followup::clean(db::field(a, "TELEFONO").as_text());
  }
  return p;
}

// Each quote takes two or three lines: the figures row under the billing name, a patient row only
// when other_name holds, and always the telephone row. Amounts start one column further in than
// the column titles, and the two dates fill the last two cells.
std::vector<std::string> list_lines(const People& who, const followup::QuoteFigures& f,
                                    Date statement) {
  // Example: BONCOMPAGNI LUDOVISI ALESSANDRO is 31 characters and is cut to 30, which leaves
  // column 33 blank before the bar at 34.
  std::string line = followup::put(row(), 3, who.billing_name().substr(0, 30));
  line = followup::put(line, 36, followup::amount(f.finished));
  line = followup::put(line, 49, followup::amount(f.suspended));
  line = followup::put(line, 62, followup::amount(f.quote_total));
  line = followup::put(line, 75, followup::amount(f.invoiced));
  line = followup::put(line, 88, followup::amount(f.debt()));
  line = followup::put(line, 102, followup::dmy(f.completion));
  line = followup::put(line, 114, followup::dmy(statement));
  std::vector<std::string> lines = {line};
  if (who.other_name()) lines.push_back(followup::put(row(), 3, who.patient_name().substr(0, 30)));
  lines.push_back(followup::put(row(), 4, ("Tel:" + who.telefono).substr(0, 30)));
  return lines;
}

std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// Builds one letter. There are four address lines and a title block, then the settings' reminder
// text. After it come quote total, advances, finished and suspended work, and the debt (finished
// plus suspended minus invoiced) between two rules, followed by the postscript.
void letter(const followup::LetterSettings& s, const People& who, const followup::QuoteFigures& f) {
  const std::array<std::string, 4> address = {who.titolo, who.cognome + " " + who.nome,
                                              who.indirizzo,
                                              who.cap + " " + who.citta + " (" + who.sp + ")"};
  std::vector<std::string> before = {"", blanks(10) + "ESTRATTO CONTO", ""};
  // When the billing name differs from the patient, an extra line gives the quote date and the
  // patient's name.
  if (who.other_name())
    before.push_back(blanks(15) + "PREVENTIVO DEL:" + followup::dmy(who.quote_date) +
                     " DI:" + who.patient_cognome + " " + who.patient_nome);
  before.emplace_back();
  // Each label line pads to 50 characters before its amount, so this 11-character rule from index
  // 49 spans the amount column.
  const std::string rule = blanks(49) + std::string(11, '\xC4');
  const std::vector<std::string> after = {
      "",
      "",
      "",
      blanks(15) + "TOTALE PREVENTIVO" + blanks(18) + followup::amount(f.quote_total) + " -",
      blanks(15) + "AMMONTARE ANTICIPI" + blanks(17) + followup::amount(f.invoiced) + " =",
      blanks(15) + "AMMONTARE LAVORI FINITI" + blanks(12) + followup::amount(f.finished) + " =",
      blanks(15) + "AMMONTARE LAVORI SOSPESI" + blanks(11) + followup::amount(f.suspended) + " =",
      rule,
      blanks(15) + "TOTALE A DEBITO" + blanks(19) + followup::amount(f.debt()),
      rule,
      "",
      ""};
  followup::letter_page(s, address, before, s.reminder_text, after, s.reminder_postscript);
}

// The window of figures before the confirmation.
WinRecord figures_window(const People& who, const followup::QuoteFigures& f, pd::WorkArea& quote) {
  WinRecord w = WINOPEN(3, 5, 19, 62,
                        {.title = "RICHIESTA STAMPA SOLLECITO",
                         .frame_colour = "GR+/W,W/GR+",
                         .body_colour = "N/W,N/BG"});
  const std::array<std::pair<int, const char*>, 10> labels = {{{2, "PAZIENTE"},
                                                               {3, "TOTALE PREVENTIVO"},
                                                               {4, "AMMONTARE ANTICIPI"},
                                                               {5, "IMPORTO NON CORRISPOSTO"},
                                                               {6, "DATA FINE LAVORO"},
                                                               {8, "LAVORI FINITI"},
                                                               {9, "LAVORI SOSPESI"},
                                                               {10, "LAVORI NUOVI"},
                                                               {12, "DATA ULTIMO SOLLECITO"},
                                                               {13, "N\xF8 SOLLECITI INVIATI"}}};
  for (const auto& [r, text] : labels) WINSAY(w, r, 2, Value(text));
  WINSAY(w, 2, 20, Value(who.patient_cognome + " " + who.patient_nome));
  WINSAY(w, 3, 40, Value(followup::amount(f.quote_total)));
  WINSAY(w, 4, 40, Value(followup::amount(f.invoiced)));
  WINSAY(w, 5, 40, Value(followup::amount(f.debt())));
  WINSAY(w, 8, 40, Value(followup::amount(f.finished)));
  WINSAY(w, 9, 40, Value(followup::amount(f.suspended)));
  // New work is the part neither finished nor suspended: quote total minus both.
  WINSAY(w, 10, 40, Value(followup::amount(f.quote_total - f.finished - f.suspended)));
  WINSAY(w, 6, 42, Value(followup::dmy(f.completion)));
  WINSAY(w, 12, 42, Value(followup::dmy(db::field(quote, "DPRSOLLECI").as_date())));
  // % 10 keeps the shown count to one digit; count_reminder already caps the stored value at 9.
  WINSAY(w, 13, 49,
         Value(std::to_string(static_cast<int>(db::field(quote, "CNTSOLLECI").as_double()) % 10)));
  return w;
}

// Counts one printed copy on the quote under its record lock; false when
// the lock was refused.
bool count_reminder(pd::WorkArea& quote) {
  // On a refused lock nothing is written; the caller shows an alert and still prints that copy.
  if (!REC_LOCK(1)) return false;
  const int sent = static_cast<int>(db::field(quote, "CNTSOLLECI").as_double());
  (void)quote.put("CNTSOLLECI", Value(Number{static_cast<double>(std::min(sent + 1, 9)), 1, 0}));
  (void)quote.put("DPRSOLLECI", Value(Date::today()));
  (void)db::commit(quote);
  REC_UNLOCK();
  return true;
}

}  // namespace

int MENUSEL() {
  ROUTINE("MENUSEL");
  WinRecord w = WINOPEN(5, 30, 12, 62,
                        {.title = "CONDIZIONE DI MOROSITA'",
                         .frame_colour = "GR+/W,W/GR+",
                         .body_colour = "N/W,N/BG"});
  WINSAY(w, 2, 2, Value("Un paziente \x8A da considerarsi"));
  WINSAY(w, 3, 2, Value("moroso se dalla data di fine "));
  WINSAY(w, 4, 2, Value(" lavoro ad oggi sono passati "));
  WINSAY(w, 5, 2, Value("      pi\xA3 di \xB0\xB0\xB0 giorni.     "));
  // Three digits starting at 30, matching the "999" picture; the entry is placed inside the row
  // that reads "più di ... giorni".
  Value days(Number{30, 3, 0});
  lib::get::GetList fields;
  WINGET(w, 5, 15, fields, lib::get::var_access(days), "nGiorni", "999");
  const bool escaped = WINREAD(fields);
  WINCLOSE(w);
  // Esc yields 0, which unpaid turns into "any work dated before today".
  return escaped ? 0 : static_cast<int>(days.as_double());
}

bool SOLLECIT(const std::string& mode) {
  ROUTINE("SOLLECIT");
  const bool list = mode == "E";
  const followup::LetterSettings s = followup::letter_settings();
  TableScope scope("CINT");
  // A table that cannot be opened counts as an interruption: true, with nothing printed.
  if (!scope.ok()) return true;
  const KeptPlace kept("CINT");
  pd::WorkArea& a = db::area();
  // An empty CINT returns false before any window or job is opened.
  if (!followup::first_record()) return false;
  WinRecord w = WINOPEN(10, 20, 18, 60,
                        {.title = "STAMPA ELENCO SOLVENTI",
                         .footer = "Esc=Interrompe",
                         .frame_colour = "GR+/W,W/GR+",
                         .body_colour = "N/W,N/BG"});
  // The job starts before the days are asked, so Esc in the device menu ends the run without the
  // days box. undo keeps the printer setting that SETPRINT restores at the end.
  const std::optional<std::string> undo = followup::start_job(w, list);
  if (!undo) return true;
  const int days = MENUSEL();
  const Date today = Date::today();
  const std::vector<std::string> head = header(s.heading);
  Totals totals;
  int count = 0;
  int page = 1;
  bool printed = false;
  bool stop = false;
  start_long_job();
  win::Progress progress(w);
  while (!a.eof() && !stop) {
    // The interruption is read before the record is handled; once stop is set the loop ends
    // without skipping.
    stop = progress.interrupted();
    const long rif = static_cast<long>(db::field(a, "RIF").as_double());
    const followup::QuoteFigures f = followup::quote_figures(rif);
    const People who = people(a);
    progress.push(who.patient_cognome + " " + who.patient_nome);
    if (followup::unpaid(f, days, today)) {
      if (list) {
        // A page breaks only before a quote, so a quote's lines stay together. Example with
        // maxline 11: seven header lines plus two 2-line quotes reach 11, so the third quote opens
        // page 2 after a footer with the totals so far.
        if (count >= s.maxline) {
          count = PRTSKIPPG(footer(totals));
          ++page;
        }
        // PRTHEADER runs when count is 0, as on the first chosen quote, and its result becomes the
        // page's line count.
        if (count == 0) count = PRTHEADER(head, page);
        totals.finished += f.finished;
        totals.suspended += f.suspended;
        totals.quote_total += f.quote_total;
        totals.invoiced += f.invoiced;
        totals.debt += f.debt();
        for (const std::string& l : list_lines(who, f, followup::statement_date(rif))) {
          print::line(l);
          ++count;
        }
        printed = true;
      } else {
        progress.flush();
        WinRecord box = figures_window(who, f, a);
        const std::string answer = CONFERMA(Value(), "STAMPA SOLLECITO");
        if (answer == "S") {
          // Each copy is counted separately, so two copies raise CNTSOLLECI by two up to 9. A copy
          // whose lock was refused is printed uncounted.
          for (int copy = 0; copy < s.reminder_copies; ++copy) {
            if (!count_reminder(a)) ALERT("Record in uso da altro utente");
            letter(s, who, f);
          }
          printed = true;
        }
        WINCLOSE(box);
        // Esc ends the run after this quote; any answer other than S moves on without printing.
        if (answer == "ESC") stop = true;
      }
    }
    // On stop the current quote is not skipped; KeptPlace restores CINT's record afterwards.
    if (!stop) (void)a.skip(1);
  }
  progress.flush();
  if (!printed) {
    // Only the printer codes went out: the job goes nowhere.
    print::discard(&w);
    return stop;
  }
  // The last page gets the footer with the grand totals.
  if (list) PRTSKIPPG(footer(totals), stop);
  // Restores the printer setting saved by start_job before the device is closed.
  SETPRINT(*undo);
  PRDEV("OFF", std::nullopt, &w);
  return stop;
}

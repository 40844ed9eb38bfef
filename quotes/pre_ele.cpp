/*
 * Prints the list of quotes, grouped by patient, on the print device, with each quote's figures
 * and running totals by state at each page end. SELFILTRO asks which quotes to include and returns
 * a test that PRE_ELE sets as CINT's filter for the whole list. PRE_ELE then walks CCLI in order 1
 * and, for each patient, the matching CINT records in order 2, running CDATINFO and CFATINFO on
 * every quote. QuoteLines lays out the one or two lines of a quote in reused buffers, while header
 * and footer give the page frame whose totals lines are filled in before each footer is printed.
 * The device and printer codes are set up before the scan and undone after it, and the caller's
 * area is selected again.
 */
#include "quotes/pre_ele.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/setup_m.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/read.h"
#include "lib/get/winget.h"
#include "lib/win/alert.h"
#include "lib/win/progress.h"
#include "lib/win/win.h"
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
#include "quotes/figures.h"
#include "settings/screen.h"

namespace {

// Shared by the amount in each quote line and the three footer totals, 11 columns wide in both.
constexpr int kTotalColumn = 67;

// Seven lines: a top rule, the stamp line with the heading stuffed in, the title, and the column
// heads between two rules; the date and page placeholders are left as they are here.
std::vector<std::string> header(const std::string& heading) {
  std::string stamp =
      "                                                                             -- pre_ele --  "
      "Stampato il:@@-@@-@@@@  pagina ##";
  stamp = AUTOSTUFF(stamp, 3, Value(print::printable(heading)));
  return {std::string(128, '\xC4'),
          stamp,
          " STAMPA ELENCO PREVENTIVI",
          "─────┬──────────────────────────────────────────────────────────┬─────────────┬──────"
          "──────────────────────────┬─────┬──────────"_cp,
          "     |COGNOME NOME PAZIENTE                                     |             |      "
          "     DATA        DATA     |FLG  |DATI",
          " OP  |(cognome nome soggetto fiscale se diverso da paziente)    | IMPORTO EURO|  STATO"
          "    PREVENT.    STAMPA   |SALDO|FISCALI",
          "─────┼──────────────────────────────────────────────────────────┼─────────────┼──────"
          "──────────────────────────┼─────┼──────────"_cp};
}

std::vector<std::string> footer() {
  return {
      "─────┴──────────────────────────────────────────────────────────┼─────────────┼──────"
      "──────────────────────────┴─────┴──────────"_cp,
      "                           TOTALE preventivi NUOVI (da iniziare)  ░░.░░.░░.."_cp,
      "                           TOTALE preventivi IN LAVORAZIONE       ░░.░░.░░..   Dati "
      "raccolti nel rispetto degli artt.11 e 23"_cp,
      "                           TOTALE preventivi tutti FINITI         ░░.░░.░░..   del "
      "Dlg 196/2003"_cp,
      "                                                                        "
      "──────────────"_cp};
}

// An empty body line with the column bars; every printed line starts from a copy of it.
const std::string kBody =
    "     |                                                          |             |          "
    "                      |     |";

// Formats money with the same picture used for the amount column.
std::string amount(Money m) {
  return platform::console::transform(Value(Number::money(m)), "@EZ 9999,999.99");
}

// State 1 (all to do) and unknown values print blank; 0 means no item with a known state.
const char* state_text(int state) {
  switch (state) {
    case 0:
      return "* inde *";
    case 2:
      return "FINITO";
    case 3:
      return "INIZIATO";
    default:
      return "";
  }
}

// Asks the month or year of the list, preset to today; whatever ends the
// field, the date shown counts.
Date ask_date() {
  WinRecord w = WINOPEN(10, 10, 14, 40, {.frame_colour = "GR+/W,W/GR+", .body_colour = "N/W,N/BG"});
  WINSAY(w, 2, 2, Value("DATA:"));
  Value when = Date::today();
  lib::get::GetList list;
  // The field edits `when` in place, so after the read it holds whatever date was shown.
  WINGET(w, 2, 10, list, lib::get::var_access(when), "DATA", "@D");
  (void)WINREAD(list);
  // Closed before the value is returned.
  WINCLOSE(w);
  return when.as_date();
}

}  // namespace

// Returns a per-record test for CINT; a menu result outside 1 to 4 gives nothing, which PRE_ELE
// takes as no list.
std::optional<std::function<bool(pd::WorkArea&)>> SELFILTRO() {
  ROUTINE("SELFILTRO");
  const int choice =
      AUTOMENU(1,
               {"1\x10 SOLO I PREVENTIVI NON SALDATI", "2\x10 TUTTI I PREVENTIVI",
                "3\x10 SOLO I PREVENTIVI DEL MESE", "4\x10 SOLO I PREVENTIVI DELL'ANNO"},
               4, 8, {.spacing = 2, .title = "STAMPA IN ORDINE DI", .footer = "\x18\x19"});
  switch (choice) {
    case 1:
      // Runs a full CFATINFO invoice scan for each quote the filter tests.
      return [](pd::WorkArea& a) {
        return !CFATINFO(static_cast<long>(db::field(a, "RIF").as_double())).settled;
      };
    case 2:
      return [](pd::WorkArea&) { return true; };
    case 3: {
      // The date is asked once, when the choice is made, and copied into the test; a quote without
      // DPREVE never matches.
      const Date d = ask_date();
      return [d](pd::WorkArea& a) {
        const Date q = db::field(a, "DPREVE").as_date();
        return !q.empty() && q.year() == d.year() && q.month() == d.month();
      };
    }
    case 4: {
      // The same, comparing the year only.
      const Date d = ask_date();
      return [d](pd::WorkArea& a) {
        const Date q = db::field(a, "DPREVE").as_date();
        return !q.empty() && q.year() == d.year();
      };
    }
    default:
      return std::nullopt;
  }
}

namespace {

// Only blanks are cut: "  ab " gives "ab", and all blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// `value` in the `width` columns from `column`: cut, or padded with blanks.
void place_fitted(std::string& line, int column, std::string_view value, int width) {
  const auto w = static_cast<std::size_t>(width);
  const auto at = static_cast<std::size_t>(column - 1);
  const std::size_t n = std::min(value.size(), w);
  // Grows a short line with blanks so the whole field fits.
  if (line.size() < at + w) line.resize(at + w, ' ');
  print::place(line, column, value.substr(0, n));
  // Blanks the rest of the width, so a shorter value wipes what the template or an earlier value
  // left there; width 2 gives "AB" for "ABC" and two blanks for "".
  std::memset(line.data() + at + n, ' ', w - n);
}

void place_date(std::string& line, int column, Date d) {
  // dd-mm-yyyy in ten bytes; an empty date prints only the two dashes.
  char text[10] = {' ', ' ', '-', ' ', ' ', '-', ' ', ' ', ' ', ' '};
  if (!d.empty()) {
    const auto two = [&](int at, int v) {
      text[at] = static_cast<char>('0' + v / 10 % 10);
      text[at + 1] = static_cast<char>('0' + v % 10);
    };
    // two() writes the last two digits of v: 5 gives "05", and for 2021 the calls with 20 and 2021
    // give "20" and "21".
    two(0, d.day());
    two(3, d.month());
    two(6, d.year() / 100);
    two(8, d.year());
  }
  print::place(line, column, std::string_view(text, sizeof text));
}

// The fields the list reads, by number, looked up once per list.
struct PatientFields {
  explicit PatientFields(const pd::WorkArea& p)
      : crif(p.field_index("CRIF")),
        cognome(p.field_index("COGNOME")),
        nome(p.field_index("NOME")),
        telefono(p.field_index("TELEFONO")) {}
  int crif, cognome, nome, telefono;
};

struct QuoteFields {
  explicit QuoteFields(const pd::WorkArea& q)
      : crif(q.field_index("CRIF")),
        rif(q.field_index("RIF")),
        cod_ope(q.field_index("COD_OPE")),
        cognome(q.field_index("COGNOME")),
        nome(q.field_index("NOME")),
        dpreve(q.field_index("DPREVE")),
        dstampa(q.field_index("DSTAMPA")),
        indirizzo(q.field_index("INDIRIZZO")),
        citta(q.field_index("CITTA")),
        cap(q.field_index("CAP")),
        sp(q.field_index("SP")) {}
  int crif, rif, cod_ope, cognome, nome, dpreve, dstampa, indirizzo, citta, cap, sp;
};

// Text fields are read as stored: for a character field these are the
// bytes the engine gives as its text, with no copy.
std::string_view text_of(const pd::WorkArea& a, int field) {
  // Raw bytes trimmed of blanks at both ends; callers copy them into name_ or compare them at
  // once.
  return trimmed(a.raw(field));
}

// Builds the lines of one quote: the quote line, and the billing line when
// the quote is billed to someone else. The buffers last the whole list.
class QuoteLines {
 public:
  // Field numbers are copied in; line_ and name_ are reused for every quote.
  QuoteLines(const QuoteFields& q, const PatientFields& p) : qf_(q), pf_(p) {}

  // "COGNOME NOME" of the patient, as the progress window shows it.
  const std::string& patient_name(const pd::WorkArea& p) {
    // Returns the shared name_ buffer, which print() rewrites, so the caller must use it before
    // printing.
    name_.assign(text_of(p, pf_.cognome));
    name_ += ' ';
    name_.append(text_of(p, pf_.nome));
    print::make_printable(name_, 0, name_.size());
    return name_;
  }

  // Prints the lines; how many.
  int print(pd::WorkArea& q, const pd::WorkArea& p, const QuoteLineTotals& lines, bool settled) {
    // Columns: operator code from 3, name and phone from 8 (56 wide), amount from 67, state from
    // 81, the two dates from 90 and 101, the settled flag at 115, and INCOMPLETI from 119 when any
    // of INDIRIZZO, CITTA, CAP or SP is blank.
    line_ = kBody;
    place_fitted(line_, 3, q.raw(qf_.cod_ope), 2);
    name_.assign(text_of(p, pf_.cognome));
    name_ += ' ';
    name_.append(text_of(p, pf_.nome));
    name_ += " - tel:";
    name_.append(text_of(p, pf_.telefono));
    place_fitted(line_, 8, name_, 56);
    place_fitted(line_, kTotalColumn, amount(lines.quote_total), 11);
    place_fitted(line_, 81, state_text(lines.state), 8);
    place_date(line_, 90, db::date_at(q, qf_.dpreve));
    place_date(line_, 101, db::date_at(q, qf_.dstampa));
    place_fitted(line_, 115, settled ? "S" : "", 1);
    const bool incomplete = text_of(q, qf_.indirizzo).empty() || text_of(q, qf_.citta).empty() ||
                            text_of(q, qf_.cap).empty() || text_of(q, qf_.sp).empty();
    place_fitted(line_, 119, incomplete ? "INCOMPLETI" : "", 10);
    print::line(line_);
    // When the quote's name is the patient's, one line is enough; otherwise a second line gives
    // the quote's own name with its address and city.
    if (text_of(q, qf_.cognome) == text_of(p, pf_.cognome) &&
        text_of(q, qf_.nome) == text_of(p, pf_.nome))
      return 1;
    name_.assign(text_of(q, qf_.cognome));
    name_ += ' ';
    name_.append(text_of(q, qf_.nome));
    name_ += '-';
    name_.append(text_of(q, qf_.indirizzo));
    name_ += ' ';
    name_.append(text_of(q, qf_.citta));
    line_ = kBody;
    place_fitted(line_, 8, name_, 56);
    print::line(line_);
    return 2;
  }

 private:
  QuoteFields qf_;
  PatientFields pf_;
  std::string line_, name_;
};

// Takes the choice off CINT whatever path leaves the list.
class FilterScope {
 public:
  FilterScope(pd::WorkArea& a, std::function<bool(pd::WorkArea&)> predicate) : area_(a) {
    // The test is set under the name "SELFILTRO" and stays until the destructor clears it.
    area_.set_filter(std::move(predicate), "SELFILTRO");
  }
  ~FilterScope() { area_.clear_filter(); }
  FilterScope(const FilterScope&) = delete;
  FilterScope& operator=(const FilterScope&) = delete;

 private:
  pd::WorkArea& area_;
};

}  // namespace

// Returns false only when something was printed and the list was not stopped; missing or closed
// tables, an empty table, a device that would not open and no menu choice all return true.
bool PRE_ELE() {
  ROUTINE("PRE_ELE");
  pd::WorkArea* quotes = db::workspace().find("CINT");
  pd::WorkArea* patients = db::workspace().find("CCLI");
  if (quotes == nullptr || patients == nullptr || !quotes->is_open() || !patients->is_open())
    return true;
  // Selected again on the no-choice exit and at the end.
  const int caller = db::workspace().current_number();
  const KeptPlace kept_quotes("CINT");
  const KeptPlace kept_patients("CCLI");
  pd::WorkArea& q = *quotes;
  pd::WorkArea& p = *patients;
  (void)q.go_top();
  // Tested before the filter is set, so this only catches a CINT with no records at all.
  if (q.eof()) {
    ALERT("OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE");
    return true;
  }
  WinRecord w = WINOPEN(10, 20, 20, 60,
                        {.title = "STAMPA ELENCO PREVENTIVI/CARTELLE", .footer = "Esc=Interrompe"});
  // A device that fails to open is still switched off before returning.
  if (!PRDEV("ON", SETDEV(), &w)) {
    PRDEV("OFF", std::nullopt, &w);
    return true;
  }
  // PC-8 symbol set, line-printer typeface.
  const std::string undo = SETPRINT("RESET,BEGINCOMPR", "\x1b(10U\x1b(s0T");
  // The menu comes after the device is on, so leaving it discards the document already opened.
  auto choice = SELFILTRO();
  if (!choice) {
    // Nothing was chosen: no document is handed on.
    print::discard(&w);
    db::workspace().select(caller);
    return true;
  }
  FilterScope filter(q, std::move(*choice));
  const ReportSettings settings = report_settings();
  const std::vector<std::string> head = header(settings.heading);
  std::vector<std::string> foot = footer();
  std::array<Money, 3> totals{};  // to start, in progress, finished
  int page = 1;
  // Lines used on the current page; 0 means a header is due.
  int count = 0;
  bool printed = false;
  bool interrupted = false;
  (void)q.set_order(2);
  (void)p.set_order(1);
  (void)p.go_top();
  // The footer carries the totals so far, put in when a page ends; before
  // the first quote it keeps its placeholders.
  bool any_quote = false;
  const auto totals_in_footer = [&] {
    if (!any_quote) return;
    for (std::size_t i = 0; i < totals.size(); ++i)
      foot[i + 1] = print::stuff_value(foot[i + 1], kTotalColumn, amount(totals[i]), 11);
  };
  start_long_job();
  // Thousands of quotes a second: their names are shown ten times a second.
  win::Progress shown(w, 100);
  const QuoteFields qf(q);
  const PatientFields pf(p);
  QuoteLines quote_lines(qf, pf);
  // The page check runs once per patient, before its lines, so all of a patient's quotes go on the
  // current page, even past maxline.
  for (; !p.eof() && !interrupted; (void)p.skip(1)) {
    // A stop request is read here; the current patient's quotes still print, and the loop ends
    // after them.
    interrupted = shown.interrupted();
    if (count >= settings.maxline) {
      totals_in_footer();
      // The footer carries the totals up to the previous patient; the count it gives back replaces
      // the page's count.
      count = PRTSKIPPG(foot, interrupted);
      ++page;
    }
    if (count == 0) {
      // Printed for the first patient too, so printed turns true once any patient is reached, even
      // one with no quotes.
      count = PRTHEADER(head, page);
      printed = true;
    }
    // The patient's quotes are found by CRIF in CINT's order 2, with the number written six wide
    // as the key.
    const long crif = static_cast<long>(db::number_at(p, pf.crif));
    (void)q.seek(Value(Number{static_cast<double>(crif), 6, 0}.str()), true);
    // Ends at the first record of another patient or at end of file.
    for (; !q.eof() && static_cast<long>(db::number_at(q, qf.crif)) == crif;
         (void)q.skip(1)) {
      const long rif = static_cast<long>(db::number_at(q, qf.rif));
      // Both scans run for every quote printed.
      const QuoteLineTotals lines = CDATINFO(rif);
      const bool settled = CFATINFO(rif).settled;
      any_quote = true;
      // A quote in state 0 goes in no total.
      if (lines.state == 1) totals[0] += lines.quote_total;
      if (lines.state == 3) totals[1] += lines.quote_total;
      if (lines.state == 2) totals[2] += lines.quote_total;
      // The name is taken before print() rewrites the shared buffer.
      shown.push(quote_lines.patient_name(p));
      count += quote_lines.print(q, p, lines, settled);
    }
  }
  shown.flush();
  totals_in_footer();
  // A closing footer only when the last page has lines; the totals are filled in first, so it
  // shows the final sums.
  if (count > 0) PRTSKIPPG(foot, interrupted);
  // The printer codes set at the start are undone before the device closes.
  SETPRINT(undo);
  PRDEV("OFF", std::nullopt, &w);
  db::workspace().select(caller);
  return interrupted || !printed;
}

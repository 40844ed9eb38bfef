// The list of operations: every chart item that passes the filter, with its
// price, its variation from the list price and running totals per page.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/win/alert.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/money.h"
#include "platform/core/names.h"
#include "print/codes.h"
#include "print/frame.h"
#include "print/job.h"
#include "print/prdev.h"
#include "stats/report.h"
#include "stats/stats.h"
#include "tariffs/parts.h"

namespace {

// 118 columns wide; kBars gives the columns of the eight bars that separate the nine column
// headings.
constexpr int kWidth = 118;
const std::vector<int> kBars = {6, 12, 20, 31, 42, 64, 75, 108};

using stats::put;

std::vector<std::string> header(const std::string& heading, const std::string& description,
                                bool notes) {
  // With notes, the name column shows the quote notes, so its heading is NOTE padded to the
  // column's 20 characters and a blank second line.
  const stats::Heading name =
      notes ? stats::Heading{77, "NOTE" + std::string(16, ' '), std::string(20, ' ')}
            : stats::Heading{77, "NOME COGNOME", "PAZIENTE"};
  return stats::report_header(kWidth, kBars, heading, "-- stat_prt --", description,
                              {{2, "COD", "OP"},
                               {8, "COD", "OPE"},
                               {14, "STATO", ""},
                               {22, "DATA", "ESEGUITO"},
                               {32, "IMPORTO", "OPERAZIONE"},
                               {44, "VARIAZIONE DA", "TARIFFARIO"},
                               {65, "DATA", "PREVENTIVO"},
                               name,
                               {110, "FATTURA", "DIVERSA"}});
}

// Money summed by item state F, S and N, plus the number of items printed; the totals run on
// across pages.
struct Totals {
  Money finished, suspended, fresh;
  long count = 0;
};

// With no totals yet, shades stand where the figures would go.
std::vector<std::string> footer(const std::optional<Totals>& t) {
  const std::string shades(11, '\xB0');
  std::string l = tariffs::blank_line(kWidth, {});
  const auto amount = [&](const Money& m) {
    return t ? platform::console::transform(Value(m), "@EZ 9999,999.99") : shades;
  };
  l = put(l, 3, "TOTALE FINITO:");
  l = put(l, 18, amount(t ? t->finished : Money()));
  l = put(l, 34, "TOTALE SOSPESO:");
  l = put(l, 50, amount(t ? t->suspended : Money()));
  l = put(l, 66, "TOTALE NUOVO:");
  l = put(l, 80, amount(t ? t->fresh : Money()));
  l = put(l, 95, "NUMERO VOCI:");
  // A year of a practice passes 999 items: the count prints in full.
  std::string count = std::string(3, '\xB0');
  if (t) {
    count = std::to_string(t->count);
    // Padded to at least 3 characters, so 7 prints as "  7" and a count of 1234 prints all four
    // digits.
    if (count.size() < 3) count.insert(0, 3 - count.size(), ' ');
  }
  l = put(l, 108, count);
  std::string legend1 = tariffs::blank_line(kWidth, {});
  legend1 = put(legend1, 3, "COD OP   =  CODICE OPERATORE");
  legend1 = put(legend1, 60, "FATTURA DIVERSA: Nome o Cognome paziente diversi");
  std::string legend2 = tariffs::blank_line(kWidth, {});
  legend2 = put(legend2, 3, "COD OPE  =  CODICE OPERAZIONE");
  legend2 = put(legend2, 60, "                 da anagrafica a scheda fiscale");
  return {tariffs::footer_line(kWidth, kBars).replace(0, 1, "\xC3").replace(kWidth - 1, 1, "\xB4"),
          l,
          tariffs::bar_line(kWidth, {}, '\xC3', '\xC4', '\xB4'),
          legend1,
          legend2,
          tariffs::footer_line(kWidth, {})};
}

// What the list prints of a quote and its patient.
struct QuoteFacts {
  std::string dpreve;  // dd-mm-yyyy
  std::string name;    // the patient's surname and first name
  bool other_name = false;
};

using platform::core::trim;

// Seeks the quote and its patient, leaving CINT and CCLI on them.
QuoteFacts quote_facts(long rif) {
  // Each field stays empty when CINT or CCLI cannot be opened.
  QuoteFacts q;
  std::string q_cognome, q_nome;
  long crif = 0;
  {
    TableScope cint("CINT");
    if (!cint.ok()) return q;
    pd::WorkArea& a = db::area();
    if (a.order() != 1) (void)a.set_order(1);
    (void)a.seek(Value(Number{static_cast<double>(rif), 6, 0}));
    q.dpreve = db::date_at(a, a.field_index("DPREVE")).format("dd-mm-yyyy");
    q_cognome = stats::text_of(a, a.field_index("COGNOME"));
    q_nome = stats::text_of(a, a.field_index("NOME"));
    crif = static_cast<long>(db::number_at(a, a.field_index("CRIF")));
  }
  TableScope ccli("CCLI");
  if (!ccli.ok()) return q;
  pd::WorkArea& a = db::area();
  if (a.order() != 3) (void)a.set_order(3);
  (void)a.seek(Value(Number{static_cast<double>(crif), 6, 0}));
  const std::string cognome = stats::text_of(a, a.field_index("COGNOME"));
  const std::string nome = stats::text_of(a, a.field_index("NOME"));
  // Cut to 30 characters, the width of the name column.
  q.name = trim(trim(cognome) + " " + trim(nome)).substr(0, 30);
  // The names on the quote and on the client record are compared after trimming; any difference
  // prints "SI" under FATTURA DIVERSA.
  q.other_name = trim(cognome) != trim(q_cognome) || trim(nome) != trim(q_nome);
  return q;
}

std::string variation(const Money& prezzo, const Money& tariffario) {
  // Equal prices leave the 18-character column blank.
  if (prezzo == tariffario) return std::string(18, ' ');
  // A zero list price gives 0, as any division by zero does.
  const double pct =
      tariffario.is_zero()
          ? 0.0
          : std::fabs((tariffario - prezzo).to_double() / tariffario.to_double() * 100.0);
  // The "999" picture: a wider figure shows asterisks.
  const long rounded = std::lround(platform::core::round_half_away(pct, 0));
  // Example: list price 80.00 and price 60.00 give (80 - 60) / 80 * 100 = 25, printed as "sconto:
  // 25 %".
  const std::string figure = rounded > 999 ? "***" : std::to_string(rounded);
  return (prezzo < tariffario ? "sconto: " : "maggiorazione: ") + figure + " %";
}

}  // namespace

bool STAT_PRT(bool screen) {
  ROUTINE("STAT_PRT");
  // The dialog runs before the job opens; its record supplies the code for the walk and the
  // description for the header.
  const FLTDATA f = FLT_DATA();
  // An answer of 1 from ALERT picks the variant with the quote notes.
  const bool notes = ALERT("Stampa con", {"Note_preventivo", "Senza_note"}) == 1;
  const stats::PrintSettings settings = stats::print_settings();
  const std::vector<std::string> head = header(settings.heading, f.descr, notes);

  return stats::run_report(screen, [&](stats::Progress& progress) {
    std::optional<Totals> totals;
    int count = 0;
    int page = 1;
    bool interrupted = false;
    long last_rif = -1;
    QuoteFacts facts;
    std::string codes;
    const std::string blank = tariffs::blank_line(kWidth, kBars);
    std::unordered_map<long, QuoteFacts> seen;
    // The current work area is saved here and selected again after the scan, because the table
    // scopes and the quote lookups move away from it.
    const int previous_area = db::workspace().current_number();
    {
      TableScope cdat("CDAT");
      if (cdat.ok()) {
        const stats::CdatFields fld(db::area());
        stats::walk_items(f.cod_tar, [&](pd::WorkArea& a) {
          // The interrupt is checked once per item, and the item is still handled; returning
          // !interrupted ends the walk after it.
          interrupted = progress.interrupted();
          const std::string ope = stats::text_of(a, fld.cod_ope);
          const std::string tar = stats::text_of(a, fld.cod_tar);
          const long rif = static_cast<long>(db::number_at(a, fld.rif));
          codes.assign(ope).append(" ").append(tar).append(" ").append(std::to_string(rif));
          progress.push(codes);
          // A full page gets its footer with the running totals, and PRTSKIPPG's result becomes
          // the line count of the new page.
          if (count >= settings.page_length) {
            count = PRTSKIPPG(footer(totals));
            ++page;
          }
          // count is 0 on a fresh page, at the first item or after a skip, so the header goes out
          // and count takes its line count.
          if (count == 0) count = PRTHEADER(head, page);
          const Date done = db::date_at(a, fld.deseguito);
          // Items that fail the filter are logged but neither printed nor counted, though a header
          // may already have gone out for them.
          if (!stats::passes(f, {tar, ope, done})) {
            progress.push("Skip:", codes);
            return !interrupted;
          }
          // An unordered_map keeps each quote's facts, so a rif met again later costs no new seek.
          if (rif != last_rif) {
            // Items come in tariff order, so quotes recur: each is sought once.
            auto known = seen.find(rif);
            if (known == seen.end()) known = seen.emplace(rif, quote_facts(rif)).first;
            facts = known->second;
            last_rif = rif;
          }
          const Money prezzo = Money::from_double(db::number_at(a, fld.prezzo));
          const Money tariffario = Money::from_double(db::number_at(a, fld.tariffario));
          const long numero = static_cast<long>(db::number_at(a, fld.numero));
          std::string stato = stats::text_of(a, fld.stato);
          std::string line = blank;
          stats::place(line, 3, ope);
          stats::place(line, 8, tar);
          stats::place(line, 16, stato);
          stats::place(line, 21, done.format("dd-mm-yyyy"));
          // The price is printed in whole units, rounded and right-aligned in 8 characters.
          std::string whole = std::to_string(std::llround(prezzo.to_double()));
          if (whole.size() < 8) whole.insert(0, 8 - whole.size(), ' ');
          stats::place(line, 33, whole);
          stats::place(line, 44, variation(prezzo, tariffario));
          stats::place(line, 65, facts.dpreve);
          std::string name = notes ? stats::text_of(a, fld.annotazio) : facts.name;
          name.resize(30, ' ');
          stats::place(line, 77, name);
          stats::place(line, 114, facts.other_name ? "SI" : "  ");
          // Totals exist only once an item prints, so footers before that show shades.
          if (!totals) totals = Totals{};
          // A NUMERO of 0 counts as one piece. Example: a price of 12.50 with NUMERO 3 adds 37.50.
          const Money value = Money::from_cents(prezzo.cents() * (numero == 0 ? 1 : numero));
          // Upper-cased here, ASCII letters only, so "f" and "s" total as "F" and "S"; the line
          // already holds the state as stored.
          for (char& c : stato)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
          if (stato == "F") totals->finished += value;
          if (stato == "S") totals->suspended += value;
          if (stato == "N") totals->fresh += value;
          ++totals->count;
          print::line(line);
          ++count;
          progress.push("Print:", line);
          return !interrupted;
        });
      }
    }
    db::workspace().select(previous_area);
    // count is 0 only when no item was walked, so a report with no items prints no footer.
    if (count > 0) PRTSKIPPG(footer(totals), interrupted);
    return interrupted;
  });
}

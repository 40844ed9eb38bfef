/*
 * Prints the clinical record of the current quote. CAR_PRT opens the job in a working window under
 * a scope on CDAT. print_record then writes the title, the chart, one 125-column line per item,
 * the quote's figures and the closing block, restores the printer codes it changed and ejects. A
 * damaged field met while printing discards the job's output and shows an alert instead.
 */
#include "documents/car_prt.h"

#include <optional>
#include <string>

#include "datamodel/lookups.h"
#include "datamodel/tablescope.h"
#include "documents/statement.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "platform/core/value.h"
#include "print/codes.h"
#include "print/job.h"
#include "print/prdev.h"
#include "quotes/figures.h"
#include "quotes/pre_prt.h"
#include "quotes/quote_rows.h"
#include "settings/screen.h"

using namespace documents;

namespace {

constexpr int kWidth = 125;

// One space, then 125 box-drawing characters, lining up with item_line's leading space.
std::string rule() {
  std::string r = " ";
  for (int i = 0; i < kWidth; ++i) r += "─"_cp.str();
  return r;
}

std::string amount(Money m) {
  return con::transform(Value(m), "@EZ 999,999.99");
}

// Only S, N and F are known; any other state, empty included, prints ERRORE.
std::string state_word(const std::string& state) {
  if (state == "S") return "Sospeso";
  if (state == "N") return "";
  if (state == "F") return "FINITO";
  return "ERRORE";
}

// Each value is stuffed into a 125-space line at a fixed column: tooth 1, code 5, description 9,
// state 41, done date 51, operator 64, note 73, price 109, quantity 122. The code, description and
// note pass through by_state.
std::string item_line(const quotes::ChartItem& item) {
  std::string line(kWidth, ' ');
  line = AUTOSTUFF(line, 1, Value(tooth_text(item.idx)));
  line = AUTOSTUFF(line, 5, Value(by_state(print::printable(item.code), item.state)));
  line = AUTOSTUFF(line, 9, Value(by_state(tariff_description(item.code), item.state)));
  line = AUTOSTUFF(line, 41, Value(state_word(item.state)));
  line = AUTOSTUFF(line, 51, Value(item.done.text()));
  line = AUTOSTUFF(line, 64, Value(print::printable(item.operator_code)));
  line = AUTOSTUFF(line, 73, Value(by_state(print::printable(item.note), item.state)));
  line = AUTOSTUFF(line, 109, Value(con::transform(Value(item.price), "@EZ 9,999,999.99")));
  const long quantity = item_quantity(item.idx, item.numero);
  line = AUTOSTUFF(line, 122,
                   Value(con::transform(Value(Number{static_cast<double>(quantity), 2, 0}), "99")));
  return " " + line;
}

}  // namespace

namespace {

void print_record(WinRecord& w) {
  // undo gathers the codes that revert each SETPRINT, so SETPRINT(undo) at the end restores the
  // printer. The plain-paper answer, choice 2, is the one that prints the letterhead.
  std::string undo = SETPRINT("RESET,BEGINQUALI", "\x1b(10U\x1b(s0T");
  if (ALERT("Stampo su:", {"Carta Intestata", "Carta Bianca"}) == 2) quotes::print_letterhead();

  const CurrentQuote q = current_quote();
  const PatientRecord patient = DCCLI(q.crif);
  std::string title = " CARTELLA CLINICA DI " + quotes::trimmed(print::printable(patient.titolo)) +
                      " " + quotes::trimmed(print::printable(patient.cognome)) + " " +
                      quotes::trimmed(print::printable(patient.nome)) +
                      " preventivo del:" + q.date.text();
  // A quote never printed has no update date to show.
  if (!q.printed.empty() && q.date != q.printed) title += "   aggiornato al:" + q.printed.text();
  print::line(title);

  PRE_PRT_SC();

  print::line();
  undo += SETPRINT("BEGINCOMPR");
  print::line(rule());
  print::line(
      " N°  operazione                          stato       data    operatore   annotazioni"_cp);
  print::line(rule());
  for (const quotes::ChartItem& item : quotes::quote_items(q.rif)) print::line(item_line(item));
  print::line(rule());

  // The figures of the printed quote, whatever follows it in the tables.
  const QuoteLineTotals d = CDATINFO(q.rif);
  const QuoteInvoiceTotals i = CFATINFO(q.rif);
  print::line(" IMPORTO TOTALE PREVENTIVO:    " + amount(d.quote_total));
  print::line(" AMMONTARE LAVORI FINITI:      " + amount(d.finished));
  print::line("           LAVORI SOSPESI:     " + amount(d.suspended));
  print::line("           ANTICIPI RICEVUTI:  " + amount(i.net));
  // Finished plus suspended minus net advances: 500 + 100 − 100 = 500 prints the line, while a net
  // advance of 600 gives 0 and the line is left out.
  const Money open = d.finished + d.suspended - i.net;
  if (open > Money()) print::line(" FINITI+SOSPESI-ANTICIPI:      " + amount(open));
  print::line(i.settled ? " EMESSA FATTURA A SALDO IN DATA: " + i.settlement_date.text()
                        : std::string(" CARTELLA CONTABILE APERTA:"));
  print::line(rule());

  quotes::print_closing_block(q.notes,
                              {.postscript = false, .consent_end = quotes::kRecordConsentEnd});
  SETPRINT(undo);
  print::eject();
  PRDEV("OFF", std::nullopt, &w);
}

}  // namespace

// True only when open_job refuses; once the job has opened the result is false, even after a
// damaged field discarded the output.
bool CAR_PRT() {
  ROUTINE("CAR_PRT");
  TableScope cdat("CDAT");
  WinRecord w = job_window(10, 20, 12, 60, "Stampa CARTELLA CLINICA", "Esc=Interrompe");
  if (!print::open_job(w)) return true;
  try {
    print_record(w);
  } catch (const db::DamagedField& e) {
    print::discard(&w);
    db::alert_damaged(e, "stampa non eseguita");
  }
  return false;
}

/*
 * Builds the statements of account of the current quote. statement_text lays out a CR LF text from
 * the items and from the figures of CDATINFO, CFATINFO and amount_due. CON_PRT files that text as
 * a correspondence letter or writes a word-processor document from the same data, while EST_PRT
 * fills the settings' letter template with the amount due. read_settings supplies the sender
 * lines, the trimmed IBAN and the template to both. Each path catches a damaged field and shows an
 * alert rather than finishing.
 */
#include "documents/con_prt.h"

#include <array>
#include <string>
#include <vector>

#include "datamodel/lookups.h"
#include "datamodel/newrec.h"
#include "datamodel/tablescope.h"
#include "documents/statement.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"
#include "platform/core/value.h"
#include "print/codes.h"
#include "print/job.h"
#include "print/ole/odt.h"
#include "print/prdev.h"
#include "quotes/figures.h"
#include "quotes/pre_prt.h"
#include "quotes/quote_rows.h"

using namespace documents;

namespace {

// Item lines start as 50 spaces, and the rules are 50 '=' or '-' characters.
constexpr int kWidth = 50;
constexpr long kBlue = 255;

const char* kPrivacy =
    "L'emissione di questo documento dettagliato e' stata richiesta dal Paziente e tale "
    "documento e' stato compilato nel rispetto dell'art.20 comma 1 lett.A del Dlg 196/03";

std::string amount(Money m) {
  return con::transform(Value(m), "@EZ 9999,999.99");
}

// What the statements take from the settings record.
struct StatementSettings {
  std::array<std::string, 5> sender;  // M2-M6
  std::string iban;                   // trimmed
  std::string letter;                 // TXTESTRATT
};

// Without a settings record every field stays empty: no sender lines, no IBAN and an empty letter
// template.
StatementSettings read_settings() {
  StatementSettings s;
  const SettingsRecord csetup;
  if (!csetup.found()) return s;
  pd::WorkArea& a = csetup.area();
  db::numbered_texts(a, "M", 2, s.sender);
  s.iban = quotes::trimmed(print::printable(quotes::field(a, "IBAN").as_text()));
  s.letter = quotes::field(a, "TXTESTRATT").as_text();
  return s;
}

WinRecord working_window(const char* title) {
  return job_window(10, 20, 12, 60, title, "Esc=Interrompe");
}

// Adds the statement to the quote's correspondence, without a type so it
// prints in the letter layout.
void add_letter(long rif, const char* subject, const std::string& text) {
  // The edit check comes before NEWLETT, so a user without the right gets the tone and no record
  // is started.
  if (!EDITABLE()) {
    refuse();
    return;
  }
  (void)NEWLETT([&] {
    pd::WorkArea& a = db::area();
    (void)a.put("RIF", Value(Number{static_cast<double>(rif), 6, 0}));
    (void)a.put("OGGETTO", Value(std::string(subject)));
    (void)a.put("TESTO", Value(text));
  });
}

// The statement as a word-processor document, shown with the desktop's
// application.
void write_document(const CurrentQuote& q, const StatementSettings& s, const std::string& bank) {
  print::ole::OdtWriter odt({.sans_bold = true});
  std::vector<std::string> sender;
  for (const std::string& l : s.sender) sender.push_back(quotes::trimmed(l));
  odt.lines(sender);

  const PatientRecord p = DCCLI(q.crif);
  odt.lines({quotes::trimmed(p.titolo), quotes::trimmed(p.cognome) + " " + quotes::trimmed(p.nome),
             quotes::trimmed(p.indirizzo),
             quotes::trimmed(p.cap) + " " + quotes::trimmed(p.citta) + " " + quotes::trimmed(p.sp),
             quotes::trimmed(p.email)});

  std::vector<std::vector<print::ole::OdtCell>> items{{{""}, {"Ope"}, {"Descrizione"}, {"Prezzo"}}};
  for (const quotes::ChartItem& item : quotes::quote_items(q.rif)) {
    // Price in cents times quantity: a general item at 40,00 with numero 3 gives 120,00.
    const Money line_amount =
        Money::from_cents(item.price.cents() * item_quantity(item.idx, item.numero));
    items.push_back({{quotes::trimmed(tooth_text(item.idx))},
                     {by_state(quotes::trimmed(item.code), item.state)},
                     {by_state(quotes::trimmed(DCTAR(item.code).descr), item.state)},
                     {"", line_amount}});
  }
  odt.table(items);
  odt.lines({});

  const QuoteLineTotals d = CDATINFO(q.rif);
  const QuoteInvoiceTotals i = CFATINFO(q.rif);
  std::vector<std::vector<print::ole::OdtCell>> totals{
      {{"IMPORTO TOTALE PREVENTIVO:"}, {"", d.quote_total}},
      {{"AMMONTARE LAVORI FINITI:"}, {"", d.finished}},
      {{"LAVORI SOSPESI:"}, {"", d.suspended}},
      {{"ANTICIPI RICEVUTI:"}, {"", i.net}}};
  if (!i.discounts.is_zero()) totals.push_back({{"SCONTI EFFETTUATI:"}, {"", i.discounts}});
  // Unlike the text statement, the document shows the amount due even when it is zero or negative.
  totals.push_back({{"IMPORTO A VOSTRO DEBITO:"}, {"", amount_due(q.rif)}});
  odt.table(totals);
  odt.lines({});
  odt.lines({bank}, kBlue);

  const std::string file = statement_file();
  std::string error;
  // The document is saved into a draft and published under its final name only after the save
  // works; the first step that fails stops the rest, and its error text is added to the alert.
  const auto draft = print::own_draft(file, &error);
  if (!draft || !odt.save(draft->string(), &error) ||
      !print::publish_and_show(*draft, file, &error))
    ALERT("Errore: documento di testo non disponibile.;" + error);
}

}  // namespace

namespace documents {

std::string statement_file() {
  return print::station_file("CONTO.odt");
}

std::string statement_text(long rif, StatementList list, const std::string& bank) {
  const std::string equals(kWidth, '=');
  std::vector<std::string> lines;
  // with_prices and items carry a heading, and totals skips the item list. none, from Esc, gets no
  // heading but still lists the items, without prices.
  if (list == StatementList::with_prices)
    lines = {equals, "   Cod.  OPERAZIONE                    prezzo euro", equals};
  if (list == StatementList::items) lines = {equals, "   Cod.  OPERAZIONE", equals};
  if (list != StatementList::totals) {
    for (const quotes::ChartItem& item : quotes::quote_items(rif)) {
      std::string line(kWidth, ' ');
      line = AUTOSTUFF(line, 1, Value(tooth_text(item.idx)));
      line = AUTOSTUFF(line, 4, Value(by_state(print::printable(item.code), item.state)));
      line = AUTOSTUFF(line, 8, Value(by_state(tariff_description(item.code), item.state)));
      if (list == StatementList::with_prices) {
        const long quantity = item_quantity(item.idx, item.numero);
        // The amount is price cents times quantity, placed at column 40 in the statement's
        // picture.
        line = AUTOSTUFF(line, 40, Value(amount(Money::from_cents(item.price.cents() * quantity))));
      }
      lines.push_back(line);
    }
    lines.push_back(std::string(kWidth, '-'));
  }
  const QuoteLineTotals d = CDATINFO(rif);
  const QuoteInvoiceTotals i = CFATINFO(rif);
  const auto total = [](const char* label, Money m) {
    return std::string(label) + amount(m) + " euro";
  };
  lines.insert(lines.end(), {"", "", ""});
  lines.push_back(total("IMPORTO TOTALE PREVENTIVO:  ", d.quote_total));
  lines.push_back(total("AMMONTARE LAVORI FINITI:    ", d.finished));
  lines.push_back(total("          LAVORI SOSPESI:   ", d.suspended));
  lines.push_back(total("          ANTICIPI RICEVUTI:", i.net));
  if (!i.discounts.is_zero()) lines.push_back(total("          SCONTI EFFETTUATI:", i.discounts));
  const Money due = amount_due(rif);
  // The rule and the amount due appear only when something is owed; with zero or a credit the text
  // ends at the advances or discounts.
  if (due > Money()) {
    lines.push_back("                               ==============");
    lines.push_back(total("IMPORTO A VOSTRO DEBITO:    ", due));
  }
  if (!bank.empty()) lines.insert(lines.end(), {"", bank});
  std::string text;
  // Every line, the last one included, ends with CR LF.
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

}  // namespace documents

bool CON_PRT() {
  ROUTINE("CON_PRT");
  const CurrentQuote q = current_quote();
  const StatementSettings s = read_settings();
  // Without an IBAN, bank is empty: statement_text then adds no bank line, while the document
  // still writes an empty one.
  const std::string bank = s.iban.empty() ? "" : "Banca:" + s.iban;
  WinRecord w = working_window("Definizione lettera per Conto");
  // The answer number becomes the StatementList directly: 1 with prices, 2 items, 3 totals, 0 on
  // Esc.
  const int list = ALERT("STAMPA CONTO CON", {"Totali_parziali", "Elenco_voci", "Solo_totali"});
  std::string text;
  try {
    text = statement_text(q.rif, static_cast<StatementList>(list), bank);
  } catch (const db::DamagedField& e) {
    WINCLOSE(w);
    db::alert_damaged(e, "conto non creato");
    return false;
  }
  // The working window closes before the destination question, as it does on the error path.
  WINCLOSE(w);
  // Only the first answer files a letter; any other answer, Esc included, writes the document.
  if (ALERT("Genero un documento in", {"Gestione Corrispondenza", "Documento di testo"}) == 1) {
    add_letter(q.rif, "Conto", text);
  } else {
    try {
      write_document(q, s, bank);
    } catch (const db::DamagedField& e) {
      db::alert_damaged(e, "conto non creato");
    }
  }
  return false;
}

bool EST_PRT() {
  ROUTINE("EST_PRT");
  const CurrentQuote q = current_quote();
  WinRecord w = working_window("Definizione lettera per Estratto Conto");
  Money due;
  try {
    due = amount_due(q.rif);
  } catch (const db::DamagedField& e) {
    WINCLOSE(w);
    db::alert_damaged(e, "estratto conto non creato");
    return false;
  }
  // Only a positive amount due leads to a letter; zero or a credit gets the message instead.
  if (due > Money()) {
    const StatementSettings s = read_settings();
    const std::string figure = quotes::trimmed(amount(due));
    std::string text;
    // Each '#' becomes the trimmed amount: a template 'Saldo #' with 120,00 owed gives 'Saldo
    // 120,00'.
    for (char ch : s.letter) text += ch == '#' ? figure : std::string(1, ch);
    if (!s.iban.empty()) text += "\r\nBanca: " + s.iban + "\r\n";
    // The privacy paragraph ends every letter, after the optional bank line.
    text += std::string("\r\n") + kPrivacy + "\r\n";
    add_letter(q.rif, "Estratto Conto", text);
  } else {
    ALERT("Il paziente non risulta scoperto contabilmente;non viene inviato l'Estratto Conto");
  }
  WINCLOSE(w);
  return false;
}

// The quote menu and the two screens of its own: the billing identity form
// and the account card.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/lockrec.h"
#include "datamodel/lookups.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/read.h"
#include "lib/get/winget.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"
#include "quotes/figures.h"
#include "quotes/pre_tab.h"
#include "quotes/quote_rows.h"

using namespace quotes;

namespace {

constexpr double kMenuLockWait = 1;

std::string amount(Money m) {
  return con::transform(Value(m), "@EZ 999,999.99");
}

// A field of the current record, stored as soon as the read leaves it; a
// refused write is told in the error box.
lib::get::Access record_access(const char* name) {
  return {[name] { return field(db::area(), name); },
          [name](const Value& v) {
            // The setter stores the value and commits only when the store succeeds, because the &&
            // stops at the first failure; the result itself is dropped.
            pd::WorkArea& a = db::area();
            (void)(db::store(a, name, v) && db::commit(a));
          }};
}

}  // namespace

// Shows the billing identity form for the current record and edits it when EDITABLE allows. It
// returns at once, with no window, when the area is not on a record.
void PREFISCALI() {
  ROUTINE("PREFISCALI");
  pd::WorkArea& a = db::area();
  const std::optional<std::uint32_t> recno = on_record(a);
  if (!recno) return;
  // A lock the caller holds (the quote menu's) stays held.
  const bool held = a.is_locked(*recno);
  WinRecord w = WINOPEN(3, 5, 21, 65,
                        {.title = "FATTURARE A:",
                         .footer = "F10=Fine   Esc=Interrompe",
                         .frame_colour = "W/B,B/W",
                         .body_colour = "B/W,W/B",
                         .shadow = true});
  // Each entry pairs a label with the field name, which serves both the record access and the
  // FieldDef, and with an input picture. An empty picture sets no mask.
  struct Entry {
    const char* label;
    const char* name;
    const char* picture;
  };
  static const Entry kEntries[] = {
      {"TITOLO:", "TITOLO", ""},       {"COGNOME:", "COGNOME", ""}, {"NOME:", "NOME", ""},
      {"INDIRIZZO:", "INDIRIZZO", ""}, {"CITTA':", "CITTA", "@!"},  {"CAP:", "CAP", "99999"},
      {"PROV:", "SP", "!!"},           {"CF/IVA:", "CF", "@!"},     {"NOTE:", "NOTA", ""}};
  lib::get::GetList list;
  // The nine entries fill window rows 2 to 10, so the read-only patient block from row 12 sits one
  // blank row below them.
  int row = 2;
  for (const Entry& e : kEntries) {
    WINSAY(w, row, 2, e.label);
    lib::get::FieldDef def;
    // FieldDef takes screen coordinates, so the window-relative row and column are offset by the
    // window's top and left. WINSAY takes window-relative ones.
    def.row = w.top + row;
    def.col = w.left + 20;
    def.access = record_access(e.name);
    def.name = e.name;
    def.picture = e.picture;
    def.color = "N/W,W/B";
    // VALCF is the only validator, and only the CF field gets it.
    if (std::string(e.name) == "CF") def.valid = VALCF;
    list.emplace_back(def);
    // Each field is drawn before any read happens, so the whole form shows even when only one key
    // is awaited.
    lib::get::show_field(list.back());
    ++row;
  }
  // The patient is looked up through CRIF of the current record and only displayed; it is not part
  // of the GetList.
  const PatientRecord p = DCCLI(number(a, "CRIF"));
  WINSAY(w, 12, 2, "CARTELLA DI:");
  WINSAY(w, 12, 20, shown(trimmed(p.cognome) + " " + trimmed(p.nome)).substr(0, 40));
  WINSAY(w, 13, 2, "TELEFONO:");
  WINSAY(w, 13, 20, shown(p.telefono));
  WINSAY(w, 14, 2, "LUOGO NASCITA:");
  WINSAY(w, 14, 20, shown(p.lnascita));
  WINSAY(w, 15, 2, "DATA  NASCITA:");
  WINSAY(w, 15, 20, p.dnascita.text());
  WINSAY(w, 17, 2, "In NOTE scrivere eventuale messaggio: per il figlio ecc.");
  // When the form is not editable it is only shown, and any key closes it.
  if (EDITABLE()) {
    auto& c = con::console();
    // While the guard lives, F10 pushes CtrlW back into the key queue, so F10 ends the read the
    // same way CtrlW does. The binding ends with the block, before the window closes.
    lib::get::ScopedKey f10(key::F10, [&c] { c.unread_key(key::CtrlW); });
    LOCKREAD(list, !held);
  } else {
    con::console().read_key();
  }
  WINCLOSE(w);
}

// Shows the account card of the current record. It reads the record's fields and the line and
// invoice totals for its RIF first, then waits for one key.
void PRECONTABI() {
  ROUTINE("PRECONTABI");
  pd::WorkArea& a = db::area();
  if (!on_record(a)) return;
  const long rif = number(a, "RIF");
  const std::string name =
      shown(trimmed(field(a, "COGNOME").as_text()) + " " + trimmed(field(a, "NOME").as_text()));
  const long reminders = number(a, "CNTSOLLECI");
  const std::string reminder_date = field(a, "DPRSOLLECI").as_date().text();
  const QuoteLineTotals d = CDATINFO(rif);
  const QuoteInvoiceTotals i = CFATINFO(rif);

  WinRecord w = WINOPEN(5, 4, 23, 76,
                        {.title = "SCHEDA CONTABILE",
                         .footer = "Batti un tasto per continuare",
                         .frame_colour = "W/B,B/W",
                         .body_colour = "B/W,W/B",
                         .shadow = true});
  WINSAY(w, 2, 2, "NOME:");
  WINSAY(w, 2, 9, name.substr(0, 68));
  WINSAY(w, 3, 2, "IMPORTO TOTALE PREVENTIVO:");
  WINSAY(w, 3, 35, amount(d.quote_total));
  WINSAY(w, 4, 2, "        TOTALE DI LISTINO:");
  std::string list = amount(d.list_total);
  // For example, a list total of 1000 and a quote total of 900 give 100 / 1000 * 100 = 10.0, with
  // "sconto:" appended. A list total of 800 and a quote total of 1000 give 25.0 with
  // "maggiorazione:". A zero list total shows 0.
  if (d.list_total != d.quote_total) {
    const double l = d.list_total.to_double();
    const double pct = l == 0 ? 0 : std::abs(l - d.quote_total.to_double()) / l * 100;
    list += d.list_total > d.quote_total ? "sconto:" : "maggiorazione:";
    list += con::transform(Value(Number{pct, 5, 1}), "999.9") + " %";
  }
  WINSAY(w, 4, 35, list);
  WINSAY(w, 6, 2, "AMMONTARE LAVORI FINITI:");
  WINSAY(w, 6, 35, amount(d.finished));
  WINSAY(w, 7, 2, "          LAVORI SOSPESI:");
  WINSAY(w, 7, 35, amount(d.suspended));
  WINSAY(w, 8, 2, "          ANTICIPI RICEVUTI");
  WINSAY(w, 8, 35, amount(i.net));
  WINSAY(w, 9, 2, "          SCONTI EFFETTUATI");
  WINSAY(w, 9, 35, amount(i.discounts));
  WINSAY(w, 10, 35, "------------");
  WINSAY(w, 11, 2, "          RIMANENZA:");
  // The remainder is the quote total less advances and discounts: 1000 - 300 - 50 = 650.
  WINSAY(w, 11, 35, amount(d.quote_total - i.net - i.discounts));
  // The open balance is finished plus suspended work less advances and discounts, for example 400
  // + 100 - 300 - 50 = 150. It is shown in red only when it is not zero.
  const Money open = d.finished + d.suspended - i.net - i.discounts;
  if (!open.is_zero()) {
    WINSAY(w, 12, 2, "FINITI+SOSPESI-ANTICIPI-SCONTI", "R/W, W/R");
    WINSAY(w, 12, 35, amount(open), "R/W, W/R");
  }
  WINSAY(w, 14, 2,
         i.settled ? "EMESSA FATTURA A SALDO IN DATA: " + i.settlement_date.text()
                   : std::string("CARTELLA CONTABILE APERTA:"));
  WINSAY(w, 16, 2,
         reminders != 0
             ? "EMESSO SOLLECITO N:" + Number{static_cast<double>(reminders), 2, 0}.str() +
                   " IL:" + reminder_date
             : std::string("NON SONO STATI EMESSI SOLLECITI"));
  con::console().read_key();
  WINCLOSE(w);
}

void PREMENU() {
  ROUTINE("PREMENU");
  const QuoteScreens& s = quote_screens();
  struct Entry {
    const char* prompt;
    int code;
    bool built;
  };
  // An entry whose screen callable is empty is dropped from the menu, and N is dropped when
  // EDITABLE is false. Entries 1, 2 and E are always kept.
  const Entry all[] = {{"1> SCHEDA CONTABILE", '1', true},
                       {"2> SCHEDA DATI FISCALI", '2', true},
                       {"3> FATTURAZIONE", '3', bool(s.invoices)},
                       {"4> GESTIONE PREVENTIVO/CARTELLA", '4', bool(s.chart)},
                       {"5> STAMPA PREVENTIVO", '5', bool(s.print)},
                       {"6> STAMPA CARTELLA", '6', bool(s.record_print)},
                       {"7> STAMPA CONTO", '7', bool(s.account_print)},
                       {"8> STAMPA ESTRATTO CONTO", '8', bool(s.statement_print)},
                       {"9> GESTIONE CORRISPONDENZA", '9', bool(s.letters)},
                       {"N> CREAZIONE NUOVO PREVENTIVO/CARTELLA", 'N', EDITABLE()},
                       {"L> Gestione Moduli per LABORATORIO", 'L', bool(s.laboratory)},
                       {"X> solo stampa Modulo per LABORATORIO", 'X', bool(s.laboratory_label)},
                       {"E> Esc", 'E', true}};
  std::vector<MenuChoice> choices;
  // initial is the 1-based position of option 4 among the kept choices. With every entry kept it
  // is 4; without invoices it becomes 3; without the chart editor it stays 1.
  int initial = 1;
  for (const Entry& e : all) {
    if (!e.built) continue;
    choices.push_back({e.prompt, Value(e.code)});
    if (e.code == '4') initial = static_cast<int>(choices.size());
  }
  pd::WorkArea& a = db::area();
  for (;;) {
    const int code = static_cast<int>(WIN_MENU(choices, "OPZIONI", initial).as_double());
    // A result of 0 and the E choice both leave the menu.
    if (code == 0 || code == 'E') return;
    const std::optional<std::uint32_t> recno = on_record(a);
    // The record is checked on every pass, because a chosen screen may leave the area somewhere
    // else.
    if (!recno) return;
    const bool held = a.is_locked(*recno);
    // When the lock is already held, REC_LOCK is never tried, because of the short-circuit.
    const bool locked = held || REC_LOCK(kMenuLockWait);
    // A quote another workstation holds: silently nothing, except the chart
    // editor, which then only shows.
    if (locked || code == '4') {
      // Both keys are read before the switch. Only L uses CRIF; every other screen gets RIF.
      const long rif = number(a, "RIF");
      const long crif = number(a, "CRIF");
      switch (code) {
        case '1':
          PRECONTABI();
          break;
        case '2':
          PREFISCALI();
          break;
        case '3':
          s.invoices(rif);
          break;
        case '4':
          s.chart(rif);
          break;
        case '5':
          s.print(rif);
          break;
        case '6':
          s.record_print(rif);
          break;
        case '7':
          s.account_print(rif);
          break;
        case '8':
          s.statement_print(rif);
          break;
        case '9':
          s.letters(rif);
          break;
        case 'N':
          PRENEW();
          break;
        case 'L':
          s.laboratory(crif);
          break;
        case 'X':
          s.laboratory_label(rif);
          break;
        default:
          break;
      }
    }
    // Only a lock taken on this pass is released, so a lock the caller holds survives. The release
    // happens after the chosen screen returns.
    if (locked && !held) (void)db::unlock_record(a, *recno);
  }
}

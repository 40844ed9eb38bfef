#include "invoices/fattins.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "datamodel/newrec.h"
#include "datamodel/tablescope.h"
#include "einvoice/amounts.h"
#include "einvoice/fatturapa.h"
#include "einvoice/pa.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/read.h"
#include "lib/get/winget.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "platform/core/value.h"
#include "quotes/quote_rows.h"
#include "settings/mainini.h"

using db::field;
using db::number;
using platform::core::Memo;
using quotes::shown;
using quotes::trimmed;

namespace {

constexpr double kLockWait = 1;
constexpr const char* kFrame = "GR+/W,W/GR+";
constexpr const char* kBody = "N/W,N/BG";
constexpr const char* kRed = "R/W";

std::string amount_text(Money m) {
  return con::transform(Value(m), "@EZ 999,999.99");
}

std::string four(long n) {
  return con::transform(Value(Number::integer(n)), "9999");
}

Money money_of(const Value& v) {
  return Money::from_double(v.as_double());
}

std::string series_prefix(const std::string& series) {
  return (series + "   ").substr(0, 3);
}

bool is_credit_note(const std::string& tipo) {
  return tipo == "N";
}

// The billing identity of the current quote: trimmed surname and name.
std::string holder_name() {
  TableScope cint("CINT");
  if (!cint.ok()) return {};
  pd::WorkArea& a = db::area();
  return trimmed(field(a, "COGNOME").as_text()) + " " + trimmed(field(a, "NOME").as_text());
}

struct Settings {
  Money bollo;
  std::string oggetto;
  long movi_crif = 0;
  std::string movi_flgcb;
};

Settings read_settings() {
  Settings s;
  const SettingsRecord csetup;
  if (!csetup.found()) return s;
  pd::WorkArea& a = csetup.area();
  s.bollo = money_of(field(a, "BOLLO"));
  s.oggetto = field(a, "TXTOGGETTO").as_text();
  s.movi_crif = number(a, "MOVI_CRIF");
  s.movi_flgcb = field(a, "MOVI_FLGCB").as_text();
  return s;
}

// One invoice as the neighbour checks see it.
struct Neighbour {
  std::uint32_t recno = 0;
  std::string series;
  long numero = 0;
  Date demiss;
  std::string key;  // the CFAT3 key: series prefix, date, number
};

Neighbour neighbour_of(pd::WorkArea& a) {
  Neighbour n;
  n.recno = a.recno();
  n.series = field(a, "VERSIONEPA").as_text();
  n.numero = number(a, "NUMERO");
  n.demiss = field(a, "DEMISS").as_date();
  n.key = series_prefix(n.series) + n.demiss.key() + four(n.numero);
  return n;
}

// The stored invoices of the current one's series (first three characters)
// and year in the order of CFAT3: another workstation's unsaved form is no
// neighbour. Read in an area of CFAT of its own: the form's is never moved.
std::vector<Neighbour> series_invoices(const std::string& prefix, const Date& demiss) {
  std::vector<Neighbour> all;
  if (demiss.empty()) return all;
  for (const NumberedInvoice& n : year_invoices(prefix, demiss.year()))
    all.push_back({n.recno, n.series, n.numero, n.demiss,
                   series_prefix(n.series) + n.demiss.key() + four(n.numero)});
  std::stable_sort(all.begin(), all.end(), [](const Neighbour& x, const Neighbour& y) {
    return std::pair(x.key, x.recno) < std::pair(y.key, y.recno);
  });
  return all;
}

struct Around {
  std::optional<Neighbour> previous, self, next;
};

// Whether `n` counts in the numbering of `me`'s year: numbers start again
// each year, and an invoice without a number or a date stands outside.
bool same_year(const Neighbour& n, const Neighbour& me) {
  return n.recno != me.recno && n.numero != 0 && !n.demiss.empty() && !me.demiss.empty() &&
         n.demiss.year() == me.demiss.year();
}

// The neighbours in CFAT3 order (date, number) within the series and the
// year of the current invoice's date: the number check's.
Around by_date(pd::WorkArea& a) {
  Around r;
  const Neighbour me = neighbour_of(a);
  r.self = me;
  for (const Neighbour& n : series_invoices(series_prefix(me.series), me.demiss)) {
    if (!same_year(n, me)) continue;
    if (std::pair(n.key, n.recno) < std::pair(me.key, me.recno))
      r.previous = n;
    else if (!r.next)
      r.next = n;
  }
  return r;
}

// The neighbours by number within the series and the year of the current
// invoice's date, the date check's: the invoice with the highest number
// below the current one's and the one with the lowest above it (of two with
// one number, the later and the earlier date). In date order the dates are
// always in order, so only these tell a date out of its number's sequence.
Around by_number(pd::WorkArea& a) {
  Around r;
  const Neighbour me = neighbour_of(a);
  r.self = me;
  if (me.numero == 0) return r;
  const auto before = [](const Neighbour& x, const Neighbour& y) {
    return std::tuple(x.numero, x.demiss.key(), x.recno) <
           std::tuple(y.numero, y.demiss.key(), y.recno);
  };
  for (const Neighbour& n : series_invoices(series_prefix(me.series), me.demiss)) {
    if (!same_year(n, me) || n.numero == me.numero) continue;
    if (n.numero < me.numero) {
      if (!r.previous || before(*r.previous, n)) r.previous = n;
    } else if (!r.next || before(n, *r.next)) {
      r.next = n;
    }
  }
  return r;
}

// A warning window at row 10, column 10: `paint` fills it, a key closes it.
void notice_window(int bottom, int right, const std::string& title, const std::string& footer,
                   const std::function<void(const WinRecord&)>& paint) {
  WinRecord w = WINOPEN(10, 10, bottom, right,
                        {.title = title,
                         .footer = footer,
                         .frame_colour = kFrame,
                         .body_colour = kBody,
                         .shadow = true});
  paint(w);
  con::console().read_key();
  WINCLOSE(w);
}

// The "ERRORE" window of a number or date anomaly; waits for a key.
void anomaly_window(const std::string& line1, const std::string& line2, const Around& n,
                    bool date_window) {
  notice_window(22, 67, "ERRORE", "Esc uscire", [&](const WinRecord& w) {
    WINSAY(w, 2, 2, line1, kRed);
    WINSAY(w, 3, 2, line2, kRed);
    const auto show = [&w](int row, const std::string& head, const std::string& series,
                           const Neighbour& inv, const std::string& colour) {
      WINSAY(w, row, 2, head + shown(series) + " numero:" + four(inv.numero), colour);
      WINSAY(w, row + 1, 2, std::string(25, ' ') + "data:" + inv.demiss.text(), colour);
    };
    if (n.previous) show(5, "Precedente fattura ", n.previous->series, *n.previous, "");
    const std::string own = date_window ? series_prefix(n.self->series) + "  "
                                        : (n.self->series + "     ").substr(0, 5);
    show(7, "FATTURA            ", own, *n.self, kRed);
    if (n.next) show(9, "Prossima   fattura ", n.next->series, *n.next, "");
  });
}

void year_window(const Date& demiss) {
  const int clock_year = Date::today().year();
  if (demiss.empty() || demiss.year() == clock_year) return;
  notice_window(18, 67, "AVVISO", "Esc uscire", [&](const WinRecord& w) {
    WINSAY(w, 2, 2, "Si tenta di emettere una fattura con anno di emissione", kRed);
    WINSAY(w, 3, 2, "diverso dall'anno dell'orologio del calcolatore.", kRed);
    WINSAY(w, 5, 2, "Anno fattura: " + four(demiss.year()));
    WINSAY(w, 6, 2, "     orologio:" + four(clock_year));
  });
}

bool check_number(pd::WorkArea& a) {
  // A number its year already holds is refused, naming the invoice.
  if (const std::optional<NumberedInvoice> holder = number_holder()) {
    number_taken_alert(*holder);
    return false;
  }
  const Around n = by_date(a);
  const long own = n.self->numero;
  if ((n.next && n.next->numero <= own) || (n.previous && n.previous->numero >= own))
    anomaly_window("Si tenta di emettere una fattura con numerazione",
                   "anomala. Controllare la numerazione.", n, false);
  return true;
}

bool check_date(pd::WorkArea& a) {
  const Around n = by_number(a);
  const Date own = n.self->demiss;
  // An invoice without a date can be neither numbered nor written as XML.
  if (own.empty()) return false;
  // The date may move the number into a year that already holds it.
  if (const std::optional<NumberedInvoice> holder = number_holder()) {
    number_taken_alert(*holder);
    return false;
  }
  const bool anomaly = (n.next && !n.next->demiss.empty() && n.next->demiss < own) ||
                       (n.previous && !n.previous->demiss.empty() && n.previous->demiss > own);
  if (anomaly)
    anomaly_window("Si tenta di emettere una fattura con data",
                   "anomala. Controllare la data di emissione.", n, true);
  year_window(own);
  return true;
}

// Stores a field of the invoice in the form's pending change, which only
// the save writes; false, after the error box, when it was refused.
bool put(pd::WorkArea& a, const char* name, const Value& v) {
  return db::store(a, name, v);
}

// Lets the invoice go; a change whose write failed is told in the error box.
void release(pd::WorkArea& a, std::uint32_t recno) {
  (void)db::unlock_record(a, recno);
}

bool check_type(pd::WorkArea& a, bool new_invoice, const InvoiceFigures& f) {
  const std::string tipo = field(a, "TIPO").as_text();
  if (tipo.size() != 1 || std::string("ASTZN").find(tipo[0]) == std::string::npos) return false;
  const bool settlement = tipo == "S" || tipo == "Z";
  const Money open = f.open_amount();
  // A field that could not be written keeps the cursor (the error box said why).
  if (settlement && money_of(field(a, "IMPORTO")).is_zero() && !put(a, "IMPORTO", Value(open)))
    return false;
  if ((tipo == "T" || tipo == "A") && money_of(field(a, "IMPORTO")).is_zero() &&
      f.executed > f.invoiced.net && !put(a, "IMPORTO", Value(f.executed - f.invoiced.gross)))
    return false;
  if (tipo == "T" && new_invoice) ALERT("Acconto con dicitura TOTALE AVERE");
  if (tipo == "N" && new_invoice)
    ALERT("Nota di credito: inserita in primanota con importi NEGATIVI");
  if (!settlement && !money_of(field(a, "SCONTO")).is_zero()) {
    ALERT("ATTENZIONE: se non e' un saldo non ci possono essere sconti!");
    return put(a, "SCONTO", Value(Money()));
  }
  if (tipo == "S" && money_of(field(a, "IMPORTO")) != open) {
    ALERT(
        "ATTENZIONE: nelle fatture tipo 'S' l'importo deve essere quello calcolato;e possibile "
        "inserire uno sconto");
    return put(a, "IMPORTO", Value(open));
  }
  return true;
}

bool check_amounts(pd::WorkArea& a, const InvoiceFigures& f) {
  const Money amount = money_of(field(a, "IMPORTO"));
  const Money signed_amount = is_credit_note(field(a, "TIPO").as_text()) ? -amount : amount;
  // The edited invoice is weighed with the amount it has now, not the one
  // it was stored with, so an edit cannot carry the quote past its total.
  if (f.open_amount() - signed_amount >= Money()) return true;
  notice_window(20, 60, "ERRORE", " Esc uscire", [&](const WinRecord& w) {
    WINSAY(w, 2, 2, "Si tenta di emettere una fattura che supera", kRed);
    WINSAY(w, 3, 2, "il totale preventivato.", kRed);
    WINSAY(w, 5, 2, "Totale preventivato:" + amount_text(f.quote_total));
    WINSAY(w, 6, 2, "Acconti ricevuti:   " + amount_text(f.invoiced.net));
    WINSAY(w, 8, 2, "SALDO               " + amount_text(f.quote_total - f.invoiced.net));
  });
  return false;
}

// The payment-mode codes of the official schema.
bool payment_code(const Value& v) {
  const std::string code = v.as_text();
  if (code.size() != 4 || code.compare(0, 2, "MP") != 0) return false;
  if (code[2] < '0' || code[2] > '9' || code[3] < '0' || code[3] > '9') return false;
  const int n = (code[2] - '0') * 10 + (code[3] - '0');
  return n >= 1 && n <= 23;
}

// A field of the locked invoice, kept in the form's pending change as soon
// as it is left: the save writes it.
lib::get::Access invoice_field(pd::WorkArea& a, std::uint32_t recno, const char* name) {
  const auto on = [&a, recno] {
    if (a.recno() != recno) (void)a.go_to(recno);
  };
  return {[&a, on, name] {
            on();
            return field(a, name);
          },
          [&a, on, name](const Value& v) {
            on();
            (void)put(a, name, v);
          }};
}

constexpr const char* kFormFields[] = {"NUMERO", "DEMISS", "TIPO",  "IMPORTO", "SCONTO",
                                       "RA",     "IVA",    "BOLLO", "MPAG"};

std::vector<std::pair<const char*, Value>> snapshot(pd::WorkArea& a) {
  std::vector<std::pair<const char*, Value>> s;
  for (const char* name : kFormFields) s.emplace_back(name, field(a, name));
  return s;
}

InvoiceFigures read_figures(long rif) {
  InvoiceFigures f;
  const QuoteLineTotals lines = CDATINFO(rif);
  f.quote_total = lines.quote_total;
  f.executed = lines.finished;
  f.invoiced = CFATINFO(rif);
  return f;
}

std::optional<std::string> choose_series(long crif) {
  switch (ALERT("Tipo Fattura",
                {"Esc", "Normale", "Fattura Elettronica", "Fattura Pubblica Amministrazione"})) {
    case 2:
      return STRANIERO(crif) ? std::string("EST  ") : std::string(5, ' ');
    case 3:
      return FPR();
    case 4:
      return FPA();
    default:
      return std::nullopt;
  }
}

// The discount a new invoice proposes from the patient's convention: its
// percentage of the open amount, when it differs from the quote's own.
Money convention_discount(long arif, double quote_discount, Money open) {
  if (arif == 0) return {};
  const ConventionRecord conv = DCONV(arif);
  if (conv.arif == 0) return {};
  ALERT("Attenzione la Convenzione:;" + shown(trimmed(conv.descr)) + ";prevede uno sconto del " +
        fmt::format("{:5.2f}", conv.sconto) + " %");
  if (rate_hundredths(conv.sconto) == rate_hundredths(quote_discount)) return {};
  return rate_of(open, rate_hundredths(conv.sconto));
}

// A number given up that could not be noted for the next invoice: the
// series has a hole the user must know of.
void number_lost(long numero, const std::string& series) {
  ALERT("ATTENZIONE: il numero " + std::to_string(numero) + " della serie \"" +
        shown(trimmed(series)) +
        "\" non e' stato registrato come libero;la numerazione ha un buco: controllarla");
}

}  // namespace

bool TESTCODUFFPEC(const std::string& code, const std::string& pec, const PatientRecord& patient) {
  ROUTINE("TESTCODUFFPEC");
  const std::string c = (code + std::string(7, ' ')).substr(0, 7);
  const bool code_blank = trimmed(code).empty();
  const bool pec_blank = trimmed(pec).empty();
  const std::string nation =
      trimmed(patient.nazione).empty() ? "IT" : platform::core::upper(trimmed(patient.nazione));
  const char* message = nullptr;
  if (code_blank && pec_blank)
    message = "ATTENZIONE: mancano Codice Ufficio o Pec";
  else if (c == "0000000" && pec_blank)
    return true;
  else if (c == "XXXXXXX" && nation == "IT")
    message = "ATTENZIONE: coduffpa=XXXXXXX riservato ai soggetti stranieri";
  else if (c == "XXXXXXX" && !pec_blank)
    message = "ATTENZIONE: se coduffpa=XXXXXXX non deve essere indicata la PEC";
  else if (c == "XXXXXXX")
    return true;
  else if (code_blank)
    message = "ATTENZIONE: se si indica la Pec il Codice Ufficio deve essere = 0000000";
  else
    return true;
  ALERT(message);
  return false;
}

bool CONTROLLADATI() {
  ROUTINE("CONTROLLADATI");
  long crif = 0;
  {
    TableScope cint("CINT");
    if (!cint.ok() || !quotes::on_record(db::area())) return false;
    crif = number(db::area(), "CRIF");
  }
  const PatientRecord p = DCCLI(crif);
  ALERT("In anagrafica cliente ho trovato;Codice Ufficio:" + shown(p.coduffpa) +
        ";PEC:" + shown(trimmed(p.pec)));
  if (TESTCODUFFPEC(p.coduffpa, p.pec, p)) return true;

  // Padded to the widths of CODUFFPA and PEC, which the box's fields take.
  Value code((p.coduffpa + std::string(7, ' ')).substr(0, 7));
  Value pec((p.pec + std::string(60, ' ')).substr(0, 60));
  // Esc keeps the stored pair: the XML writer refuses what it cannot write.
  if (lib::get::input_values({&code, &pec}, "dati recapito fattura", {"CODICE UFFICIO", "PEC"},
                             {"@!", ""}))
    return true;
  if (!TESTCODUFFPEC(code.as_text(), pec.as_text(), p)) {
    ALERT("ERRORE nei campi codice ufficio e/o pec: operazione annullata");
    return false;
  }
  if (!SEEKCCLI(crif)) return false;
  TableScope ccli("CCLI");
  if (!ccli.ok()) return false;
  pd::WorkArea& a = db::area();
  const std::uint32_t recno = a.recno();
  const bool held = a.is_locked(recno);
  if (!held && !REC_LOCK(kLockWait)) return false;
  const bool stored = db::store(a, "CODUFFPA", code) && db::store(a, "PEC", pec) && db::commit(a);
  if (!held) release(a, recno);
  return stored;
}

bool FATTINSVAL(int field_number, bool new_invoice, const InvoiceFigures& figures) {
  ROUTINE("FATTINSVAL");
  TableScope cfat("CFAT");
  if (!cfat.ok()) return true;
  pd::WorkArea& a = db::area();
  switch (field_number) {
    case 1:
      return check_number(a);
    case 2:
      return check_date(a);
    case 3:
      return check_type(a, new_invoice, figures);
    case 4:
      return check_amounts(a, figures);
    default:
      return true;
  }
}

bool invoice_movement(const std::string& holder) {
  std::string series, mpag, tipo;
  long numero = 0;
  Date demiss;
  Money importo, sconto;
  {
    TableScope cfat("CFAT");
    if (!cfat.ok()) return false;
    pd::WorkArea& a = db::area();
    series = field(a, "VERSIONEPA").as_text();
    mpag = field(a, "MPAG").as_text();
    tipo = field(a, "TIPO").as_text();
    numero = number(a, "NUMERO");
    demiss = field(a, "DEMISS").as_date();
    importo = money_of(field(a, "IMPORTO"));
    sconto = money_of(field(a, "SCONTO"));
  }
  const Settings s = read_settings();
  const std::string trimmed_series = trimmed(series);
  const std::string prefix = trimmed_series.empty() ? "" : trimmed_series.substr(0, 3) + "/";
  const std::string year = demiss.empty() ? "  " : fmt::format("{:02d}", demiss.year() % 100);
  const std::string description =
      (prefix + four(numero) + "/" + year + " " + holder.substr(0, 32)).substr(0, 40);
  const Money net = importo - sconto;

  TableScope movi("MOVI");
  if (!movi.ok() || !ADD_REC(kLockWait)) {
    ALERT("Impossibile trasferire il movimento in primanota");
    return false;
  }
  pd::WorkArea& m = db::area();
  const std::uint32_t recno = m.recno();
  const bool written =
      m.put("CRIF", Number::integer(s.movi_crif)).ok() && m.put("DESCRIZION", description).ok() &&
      m.put("ESTREMI", mpag).ok() && m.put("DATA_INS", Date::today()).ok() &&
      m.put("DATA", demiss).ok() && m.put("FLG_CB", s.movi_flgcb).ok() &&
      m.put("IMPORTO", Value(is_credit_note(tipo) ? -net : net)).ok() && m.commit().ok();
  (void)db::unlock_record(m, recno);
  if (!written) {
    ALERT("Impossibile trasferire il movimento in primanota");
    return false;
  }
  ALERT(
      "Movimento trasferito in primanota.;Controllarlo ed aggiornare MANUALMENTE la data di "
      "pagamento.");
  return true;
}

Money STAMP_DUTY_PROPOSAL(Money importo, Money sconto, double iva, Money setting) {
  ROUTINE("STAMP_DUTY_PROPOSAL");
  const bool exempt = rate_hundredths(iva) == 0;
  return exempt && importo - sconto > Money::from_cents(7747) ? setting : Money();
}

bool FATTINS(bool new_invoice) {
  ROUTINE("FATTINS");
  const bool editing = EDITABLE();
  if (new_invoice && !editing) {
    refuse();
    return true;
  }
  long rif = 0, crif = 0;
  std::string cod_ope;
  double quote_discount = 0;
  {
    TableScope cint("CINT");
    if (!cint.ok() || !quotes::on_record(db::area())) return true;
    pd::WorkArea& q = db::area();
    rif = number(q, "RIF");
    crif = number(q, "CRIF");
    cod_ope = field(q, "COD_OPE").as_text();
    quote_discount = field(q, "SCONTO").as_double();
  }
  if (editing && !CONTROLLADATI()) return true;
  InvoiceFigures figures = read_figures(rif);

  TableScope cfat("CFAT");
  if (!cfat.ok()) return true;
  pd::WorkArea& a = db::area();
  std::uint32_t recno = 0;
  long given = 0;  // the number a new invoice was given
  bool held = false;
  if (new_invoice) {
    const std::optional<std::string> series = choose_series(crif);
    if (!series) return true;
    // What the invoice's XML file needs is asked for and checked before it
    // takes a number.
    ask_invoice_settings();
    if (!XMLPA_PRECHECK(*series, crif)) return true;
    // The subject every new invoice starts with comes from the settings; a
    // blank one would keep the form from ever being saved.
    if (platform::core::trim(read_settings().oggetto).empty()) {
      ALERT("ERRORE: dati non validi per il file XML:;Setup TESTO OGGETTO FATTURE: manca");
      return true;
    }
    const Money discount =
        convention_discount(DCCLI(crif).arif, quote_discount, figures.open_amount());
    if (figures.invoiced.settled) {
      ALERT("Impossibile emettere nuova fattura. Già emessa fattura a saldo"_cp.str());
      return true;
    }
    const Value payment = WIN_MENU({{"MP01 Contanti", "MP01"},
                                    {"MP02 Assegno", "MP02"},
                                    {"MP05 Bonifico", "MP05"},
                                    {"MP08 Carta Credito/Bancomat", "MP08"}},
                                   "MODALITA' PAGAMENTO", 4);
    // Esc in the payment menu ends like Esc in the series question.
    if (!payment.is_text()) return true;
    ask_invoice_settings(payment.as_text());
    if (!XMLPA_PRECHECK(*series, crif, payment.as_text())) return true;
    const Settings s = read_settings();
    const bool added = NEWCFAT(
        *series,
        [&] {
          pd::WorkArea& n = db::area();
          (void)n.put("RIF", Number::integer(rif));
          (void)n.put("TIPO", "A");
          (void)n.put("IMPORTO", Value(Money()));
          (void)n.put("SCONTO", Value(discount));
          (void)n.put("RA", Value(Money()));
          (void)n.put("IVA", Value(Money()));
          // The amount is 0 yet: no stamp duty is due.
          (void)n.put("BOLLO", Value(Money()));
          (void)n.put("OGGETTO", Value(Memo{s.oggetto}));
          (void)n.put("COD_OPE", cod_ope);
          (void)n.put("MPAG", payment);
        },
        true);
    if (!added) {
      ALERT("Impossibile emettere nuova fattura. Operazione Interrotta");
      return true;
    }
    recno = a.recno();
    given = number(a, "NUMERO");
  } else {
    const std::optional<std::uint32_t> at = quotes::on_record(a);
    if (!at) return true;
    recno = *at;
    held = a.is_locked(recno);
    if (editing && !held && !REC_LOCK(kLockWait)) {
      ALERT("Fattura in USO da altro utente. Operazione Interrotta");
      return true;
    }
    const Money stored = money_of(field(a, "IMPORTO"));
    figures.own = is_credit_note(field(a, "TIPO").as_text()) ? -stored : stored;
  }
  const auto before = snapshot(a);
  const std::string holder = holder_name();
  // What the form holds stays in the area's pending change until a save
  // writes it; left any other way (the program ending included), it goes.
  struct Unsaved {
    pd::WorkArea& a;
    ~Unsaved() { a.discard(); }
  } unsaved{a};

  WinRecord w = WINOPEN(2, 5, 23, 70,
                        {.title = "EDITING FATTURA",
                         .footer = "F1=Help F10=termina Esc=interrompe",
                         .frame_colour = kFrame,
                         .body_colour = kBody,
                         .shadow = true});
  static const std::pair<int, const char*> kLabels[] = {{1, "NUMERO FATTURA:"},
                                                        {2, "DATA FATTURA:"},
                                                        {3, "TIPO FATTURA:"},
                                                        {6, "INTESTAZIONE FATTURA:"},
                                                        {9, "R.A.:"},
                                                        {10, "IVA:"},
                                                        {11, "BOLLO:"},
                                                        {12, "MODALITA' DI PAGAMENTO:"},
                                                        {14, "TOTALE PREVENTIVO:"},
                                                        {15, "       DI CUI EFFETTUATI:"},
                                                        {16, "TOTALE ACCONTI RICEVUTI:"},
                                                        {17, "TOTALE SCONTI EFFETTUATI:"},
                                                        {19, "RIMANENZA:"}};
  for (const auto& [row, text] : kLabels) WINSAY(w, row, 2, text);
  WINSAY(w, 7, 2, "IMPORTO FATTURA:", kFrame);
  WINSAY(w, 8, 2, "SCONTO:", kFrame);
  WINSAY(w, 3, 40, "A> acconto T> acconto");
  WINSAY(w, 4, 40, "S> saldo   Z> saldo");
  WINSAY(w, 5, 40, "N> nota credito");
  // The number's year is its date's, shown again whenever the date changes.
  const auto show_year = [&w, &a] {
    const Date demiss = field(a, "DEMISS").as_date();
    WINSAY(w, 1, 32, "/" + (demiss.empty() ? std::string(4, ' ') : four(demiss.year())));
  };
  WINSAY(w, 1, 28, four(number(a, "NUMERO")));
  show_year();
  WINSAY(w, 6, 28, shown(holder).substr(0, 61));
  const auto figure = [&w](int row, Money m) { WINSAY(w, row, 28, amount_text(m), "R/W,W/R"); };
  figure(14, figures.quote_total);
  figure(15, figures.executed);
  figure(16, figures.invoiced.net);
  figure(17, figures.invoiced.discounts);
  WINSAY(w, 18, 28, "----------");
  figure(19, figures.quote_total - figures.invoiced.net - figures.invoiced.discounts);

  lib::get::GetList list;
  // A new invoice follows the stamp-duty proposal until the user types one.
  const Money stamp_duty = read_settings().bollo;
  bool stamp_typed = !new_invoice;
  // Each check sees the record with the value just confirmed.
  const auto checked = [&a, recno, new_invoice, &figures, &list, stamp_duty, &stamp_typed,
                        &show_year](const char* name, int check) {
    return [&a, recno, new_invoice, &figures, &list, stamp_duty, &stamp_typed, &show_year, name,
            check](const Value& v) {
      if (std::string(name) == "BOLLO")
        for (const lib::get::Field& f : list)
          if (f.has_focus() && f.changed()) stamp_typed = true;
      // The key leaving the field, before a check's window reads another.
      const int leaving = con::console().last_key();
      const Value was = invoice_field(a, recno, name).get();
      invoice_field(a, recno, name).set(v);
      if (std::string(name) == "DEMISS") show_year();
      bool ok = FATTINSVAL(check, new_invoice, figures);
      if (!ok && (check == 1 || check == 2)) {
        // On a new invoice, which holds no number until it is saved, Up
        // from the date goes back to the number with the date kept, to
        // change the number there; the save looks at the pair again.
        // Otherwise the field gets back what it held: a stored invoice
        // never keeps a number or date refused.
        if (new_invoice && check == 2 && leaving == key::Up &&
            !field(a, "DEMISS").as_date().empty()) {
          ok = true;
        } else {
          invoice_field(a, recno, name).set(was);
          if (check == 2) show_year();
        }
      }
      if (!stamp_typed) {
        const Money proposal =
            STAMP_DUTY_PROPOSAL(money_of(field(a, "IMPORTO")), money_of(field(a, "SCONTO")),
                                field(a, "IVA").as_double(), stamp_duty);
        invoice_field(a, recno, "BOLLO").set(Value(proposal));
      }
      // The type may have changed the amount and the discount.
      for (const lib::get::Field& f : list)
        if (!f.has_focus()) lib::get::show_field(f);
      return ok;
    };
  };
  const auto tipo = [&a, recno] { return invoice_field(a, recno, "TIPO").get().as_text(); };
  WINGET(w, 1, 28, list, invoice_field(a, recno, "NUMERO"), "NUMERO", "9999", {},
         checked("NUMERO", 1));
  WINGET(w, 2, 28, list, invoice_field(a, recno, "DEMISS"), "DEMISS", "", {}, checked("DEMISS", 2));
  WINGET(w, 3, 28, list, invoice_field(a, recno, "TIPO"), "TIPO", "!", {}, checked("TIPO", 3));
  WINGET(
      w, 7, 28, list, invoice_field(a, recno, "IMPORTO"), "IMPORTO", " 999999.99",
      [tipo](const Value&) { return tipo() != "S"; }, checked("IMPORTO", 4));
  WINGET(
      w, 8, 28, list, invoice_field(a, recno, "SCONTO"), "SCONTO", " 999999.99",
      [tipo](const Value&) { return tipo() == "S" || tipo() == "Z"; }, checked("SCONTO", 4));
  WINGET(w, 9, 28, list, invoice_field(a, recno, "RA"), "RA", "     99.99", {}, checked("RA", 4));
  WINGET(w, 10, 28, list, invoice_field(a, recno, "IVA"), "IVA", "     99.99", {},
         checked("IVA", 4));
  WINGET(w, 11, 28, list, invoice_field(a, recno, "BOLLO"), "BOLLO", "     99.99", {},
         checked("BOLLO", 4));
  WINGET(w, 12, 28, list, invoice_field(a, recno, "MPAG"), "MPAG", "@!", {}, payment_code);

  if (!editing) {
    con::console().read_key();
    WINCLOSE(w);
    return true;
  }
  if (!new_invoice) {
    // The number and date checks run at once; the cursor starts on the type.
    con::console().put_key(key::Enter);
    con::console().put_key(key::Enter);
  }
  bool escaped = WINREAD(list);
  // An invoice whose XML file would be refused is not saved: the form stays
  // open until it is put right or abandoned.
  const auto file_ok = [&a, recno] {
    // A payment changed to a transfer in the form asks for the bank data.
    ask_invoice_settings(invoice_field(a, recno, "MPAG").get().as_text());
    return XMLPA_CHECK(number(a, "FRIF"));
  };
  // The save, once the form is confirmed: a refused one (the error box or
  // the alert said why) leaves the form open, as a refused XML file does.
  KeepOutcome kept = KeepOutcome::kSaved;
  const auto saved = [&] {
    if (a.recno() != recno) (void)a.go_to(recno);
    // The number is looked at once more where numbers are given out.
    kept = KEEPCFAT(new_invoice ? given : 0);
    return kept != KeepOutcome::kNotSaved;
  };
  while (!escaped && (!file_ok() || !saved())) {
    if (a.recno() != recno) (void)a.go_to(recno);
    escaped = WINREAD(list);
  }
  if (a.recno() != recno) (void)a.go_to(recno);
  if (escaped && new_invoice) {
    a.discard();
    const std::string series = field(a, "VERSIONEPA").as_text();
    // Its number goes to the next invoice of the series, even when a later
    // one was kept meanwhile.
    const bool dropped = DROPCFAT(given);
    ALERT("OPERAZIONE INTERROTTA. FATTURA NON INSERITA");
    if (!dropped) number_lost(given, series);
    WINCLOSE(w);
    return true;
  }
  if (escaped) {
    // Esc keeps the fields already confirmed, saved where numbers are given
    // out as F10 saves them. A number or date another invoice holds by then
    // is not kept (the alert names that invoice): the stored pair stays.
    if (snapshot(a) != before && KEEPCFAT(0) == KeepOutcome::kNotSaved) {
      for (const char* name : {"NUMERO", "DEMISS"})
        for (const auto& [stored, value] : before)
          if (std::string_view(stored) == name) (void)db::store(a, name, value);
      if (KEEPCFAT(0) == KeepOutcome::kNotSaved) a.discard();
    }
  } else {
    if (kept == KeepOutcome::kGivenNotNoted) number_lost(given, field(a, "VERSIONEPA").as_text());
    if (a.recno() != recno) (void)a.go_to(recno);
    if (new_invoice && db::workspace().find("MOVI") != nullptr) (void)invoice_movement(holder);
    const long frif = number(a, "FRIF");
    if (field(a, "VERSIONEPA").as_text().compare(0, 2, "FP") == 0)
      (void)XML_NEW(frif);
    else
      (void)MAKEXMLPA(frif, false);
    // The invoice stays saved; the list's XML key writes what is missing.
    if (!xml_not_written().empty())
      ALERT("fattura registrata, file XML non scritto: " + xml_not_written());
    if (a.recno() != recno) (void)a.go_to(recno);
  }
  // Nothing unsaved is written by the unlock.
  a.discard();
  if (!held) release(a, recno);
  WINCLOSE(w);
  return true;
}

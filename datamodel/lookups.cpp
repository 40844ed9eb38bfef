/*
 * Reads one record of the patient, quote, convention, operator, tariff or convention-price table
 * into a plain struct, which can then be given as numbered elements. Each Dxxx function builds a
 * key and runs look_up. look_up seeks the key in one order of the table, hands a Reader to a
 * lambda that copies the fields, then restores the record pointer. Fields derived from others are
 * filled after the lookup. Codes are padded to their field's width inside a TableScope of their
 * own before the lookup. The remaining functions seek a patient or a send-register row, tell
 * whether a patient is foreign and open a window of counts.
 */
#include "datamodel/lookups.h"

#include <cstdint>
#include <functional>

#include "datamodel/tablescope.h"
#include "lib/db/records.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"

using platform::core::blank_controls;

using platform::core::Array;
using platform::core::Memo;
using platform::core::trim;
using platform::core::upper;

namespace {

// Reads the fields of the current record (or of the end-of-file position).
class Reader {
 public:
  explicit Reader(pd::WorkArea& a) : a_(a) {}
  // Every getter reads through the db:: field readers, on whichever record the area's pointer is
  // on at the time of the call.
  Value get(const char* field) const { return db::field(a_, field); }
  std::string text(const char* field) const { return db::text(a_, field); }
  long number(const char* field) const { return db::number(a_, field); }
  double real(const char* field) const { return get(field).as_double(); }
  Money money(const char* field) const { return db::money(a_, field); }
  Date date(const char* field) const { return get(field).as_date(); }
  bool logical(const char* field) const { return get(field).as_bool(); }
  bool found() const { return !a_.eof(); }

 private:
  pd::WorkArea& a_;
};

// The width of a text field of the current table.
std::size_t width_of(pd::WorkArea& a, const char* field) {
  // A field missing from the table gives width 0.
  const int i = a.field_index(field);
  return i < 0 ? 0 : static_cast<std::size_t>(a.structure()[static_cast<std::size_t>(i)].length);
}

// A code padded to its field's width; nothing for a blank code or one too
// long to be in the field.
std::optional<std::string> padded(pd::WorkArea& a, const char* field, std::string_view code) {
  const std::size_t width = width_of(a, field);
  // With width 0 every non-empty code is too long, so a missing field yields no key. Example: "AB"
  // in a 4-wide field becomes "AB  ", while "ABCDE" or "   " gives nothing.
  if (code.size() > width || trim(std::string(code)).empty()) return std::nullopt;
  std::string key(code);
  key.resize(width, ' ');
  return key;
}

std::string str6(long n) {
  // The six-character text of n with no decimals. It is used as the CONV key and as the first part
  // of the CTAC key.
  return Number{static_cast<double>(n), 6, 0}.str();
}

void look_up(const char* alias, int order, const std::optional<Value>& key,
             const std::function<void(const Reader&)>& read) {
  // Adapts the work-area callback of datamodel::look_up to this file's Reader.
  datamodel::look_up(alias, order, key, [&](pd::WorkArea& a) { read(Reader(a)); });
}

// Numbers given back as elements carry their field width; amount also keeps two decimals.
Value num(long n, int width) {
  return Number{static_cast<double>(n), width, 0};
}
Value amount(Money m, int width) {
  return Number{m.to_double(), width, 2};
}

}  // namespace

// --- Any table.

void datamodel::look_up(std::string_view alias, int order, const std::optional<Value>& key,
                        const std::function<void(pd::WorkArea&)>& read) {
  TableScope scope(alias);
  // When the table cannot be selected, read is never called, so the caller's struct keeps its
  // default values.
  if (!scope.ok()) return;
  pd::WorkArea& a = db::area();
  // The position is saved before the seek and restored after read, so the table is left on the
  // record it was on.
  const datamodel::Position back = datamodel::position(a);
  // Without a key, read runs on the end-of-file position reached by go_to(0), where found() is
  // false.
  if (key) {
    SEEKIN(*key, order);
  } else {
    (void)a.go_to(0);
  }
  read(a);
  datamodel::restore(a, back);
}

// --- Patients.

Value PatientRecord::element(int n) const {
  // Positions 1 to 29. Positions 19 and 23 both give nominativo, and any other n gives the empty
  // Value. crif is six wide and the recall counts two.
  switch (n) {
    case 1:
      return num(crif, 6);
    case 2:
      return titolo;
    case 3:
      return cognome;
    case 4:
      return nome;
    case 5:
      return telefono;
    case 6:
      return cf;
    case 7:
      return dnascita;
    case 8:
      return lnascita;
    case 9:
      return drichiamo;
    case 10:
      return num(prichiamo, 2);
    case 11:
      return num(cnrichiamo, 2);
    case 12:
      return dprichiamo;
    case 13:
      return indirizzo;
    case 14:
      return citta;
    case 15:
      return cap;
    case 16:
      return sp;
    case 17:
      return data;
    case 18:
      return Memo{memo};
    case 19:
      return nominativo;
    case 20:
      return nascita;
    case 21:
      return num(arif, 6);
    case 22:
      return email;
    case 23:
      return nominativo;
    case 24:
      return piva;
    case 25:
      return nazione;
    case 26:
      return splitpay;
    case 27:
      return coduffpa;
    case 28:
      return pec;
    case 29:
      return codeori;
    default:
      return {};
  }
}

Array PatientRecord::array() const {
  return datamodel::elements(*this);
}

PatientRecord DCCLI(long crif) {
  ROUTINE("DCCLI");
  PatientRecord p;
  // Order 3 of CCLI is sought with the numeric value of crif: six wide, no decimals.
  look_up("CCLI", 3, Value(Number{static_cast<double>(crif), 6, 0}), [&](const Reader& r) {
    p.crif = r.number("CRIF");
    p.titolo = r.text("TITOLO");
    p.cognome = r.text("COGNOME");
    p.nome = r.text("NOME");
    p.telefono = r.text("TELEFONO");
    p.cf = r.text("CF");
    p.dnascita = r.date("DNASCITA");
    p.lnascita = r.text("LNASCITA");
    p.drichiamo = r.date("DRICHIAMO");
    p.prichiamo = r.number("PRICHIAMO");
    p.cnrichiamo = r.number("CNRICHIAMO");
    p.dprichiamo = r.date("DPRICHIAMO");
    p.indirizzo = r.text("INDIRIZZO");
    p.citta = r.text("CITTA");
    p.cap = r.text("CAP");
    p.sp = r.text("SP");
    p.data = r.date("DATA");
    p.memo = r.text("MEMO");
    p.arif = r.number("ARIF");
    p.email = r.text("EMAIL");
    p.piva = r.text("PIVA");
    const std::string nazi = r.text("NAZI");
    // A blank NAZI reads as IT, so later checks on nazione see IT for such a patient.
    p.nazione = trim(nazi).empty() ? "IT" : nazi;
    p.splitpay = r.logical("SPLITPAY");
    p.coduffpa = r.text("CODUFFPA");
    p.pec = r.text("PEC");
    p.codeori = r.text("CODEORI");
  });
  // Built after the lookup from the trimmed fields: cognome "A   " and nome "B  " give "A B".
  p.nominativo = trim(p.cognome) + " " + trim(p.nome);
  // Example: lnascita "ROMA  " gives the date's text followed by " A: ROMA".
  p.nascita = p.dnascita.text() + " A: " + trim(p.lnascita);
  // An office code of seven X becomes seven zeros only when the nation is IT; any other nation
  // keeps it.
  if (p.coduffpa == "XXXXXXX" && p.nazione == "IT") p.coduffpa = "0000000";
  return p;
}

Value DCCLI(long crif, int n) {
  ROUTINE("DCCLI");
  return datamodel::element_or_all(DCCLI(crif), n);
}

// --- Quotes.

Value QuoteRecord::element(int n) const {
  // 25 repeats 21's nominativo, and the two counts are one digit wide.
  switch (n) {
    case 1:
      return num(crif, 6);
    case 2:
      return num(rif, 6);
    case 3:
      return cod_ope;
    case 4:
      return titolo;
    case 5:
      return cognome;
    case 6:
      return nome;
    case 7:
      return dpreve;
    case 8:
      return dstampa;
    case 9:
      return indirizzo;
    case 10:
      return citta;
    case 11:
      return cap;
    case 12:
      return sp;
    case 13:
      return cf;
    case 14:
      return num(cntsolleci, 1);
    case 15:
      return num(cntrichiam, 1);
    case 16:
      return dprsolleci;
    case 17:
      return dprrichiam;
    case 18:
      return Memo{pianificaz};
    case 19:
      return nota;
    case 20:
      return Memo{memo};
    case 21:
      return nominativo;
    case 22:
      return localita;
    case 23:
      return num(arif, 6);
    case 25:
      return nominativo;
    case 26:
      return nazi;
    default:
      return {};  // 24 is never set
  }
}

Array QuoteRecord::array() const {
  return datamodel::elements(*this);
}

QuoteRecord DCINT(long rif) {
  ROUTINE("DCINT");
  QuoteRecord q;
  // CINT is sought in order 1 with the numeric rif.
  look_up("CINT", 1, Value(Number{static_cast<double>(rif), 6, 0}), [&](const Reader& r) {
    q.crif = r.number("CRIF");
    q.rif = r.number("RIF");
    q.cod_ope = r.text("COD_OPE");
    q.titolo = r.text("TITOLO");
    q.cognome = r.text("COGNOME");
    q.nome = r.text("NOME");
    q.dpreve = r.date("DPREVE");
    q.dstampa = r.date("DSTAMPA");
    q.indirizzo = r.text("INDIRIZZO");
    q.citta = r.text("CITTA");
    q.cap = r.text("CAP");
    q.sp = r.text("SP");
    q.cf = r.text("CF");
    q.cntsolleci = r.number("CNTSOLLECI");
    q.cntrichiam = r.number("CNTRICHIAM");
    q.dprsolleci = r.date("DPRSOLLECI");
    q.dprrichiam = r.date("DPRRICHIAM");
    q.pianificaz = r.text("PIANIFICAZ");
    q.nota = r.text("NOTA");
    q.memo = r.text("MEMO");
    q.nazi = r.text("NAZI");
  });
  q.nominativo = trim(q.cognome) + " " + trim(q.nome);
  // Example: cap "00100", citta "ROMA" and sp "RM" give "00100 ROMA (RM)".
  q.localita = trim(q.cap) + " " + trim(q.citta) + " (" + trim(q.sp) + ")";
  // arif comes from the quote's patient, read by DCCLI after the CINT lookup has finished and
  // restored CINT.
  q.arif = DCCLI(q.crif).arif;
  return q;
}

Value DCINT(long rif, int n) {
  ROUTINE("DCINT");
  return datamodel::element_or_all(DCINT(rif), n);
}

// --- Conventions, operators, tariffs.

Value ConventionRecord::element(int n) const {
  switch (n) {
    case 1:
      return num(arif, 6);
    case 2:
      return descr;
    case 3:
      // The discount keeps two decimals in five characters.
      return Number{sconto, 5, 2};
    default:
      return {};
  }
}

Array ConventionRecord::array() const {
  return datamodel::elements(*this);
}

ConventionRecord DCONV(long arif) {
  ROUTINE("DCONV");
  ConventionRecord c;
  // CONV's key is the six-character text of arif, not a number.
  look_up("CONV", 1, Value(str6(arif)), [&](const Reader& r) {
    c.arif = r.number("ARIF");
    c.descr = r.text("DESCR");
    c.sconto = r.real("SCONTO");
  });
  return c;
}

Value DCONV(long arif, int n) {
  ROUTINE("DCONV");
  return datamodel::element_or_all(DCONV(arif), n);
}

Value OperatorRecord::element(int n) const {
  switch (n) {
    case 1:
      return cod;
    case 2:
      return descr;
    default:
      return {};
  }
}

Array OperatorRecord::array() const {
  return datamodel::elements(*this);
}

OperatorRecord DCOPE(std::string_view cod) {
  ROUTINE("DCOPE");
  OperatorRecord o;
  // The key is padded inside its own scope because the width comes from COPE's COD field. A blank
  // or too-long code leaves no key, so look_up reads the end-of-file position.
  std::optional<Value> key;
  {
    TableScope scope("COPE");
    if (scope.ok()) {
      if (auto k = padded(db::area(), "COD", cod)) key = *k;
    }
  }
  look_up("COPE", 1, key, [&](const Reader& r) {
    o.cod = r.text("COD");
    o.descr = r.text("DESCR");
  });
  return o;
}

Value DCOPE(std::string_view cod, int n) {
  ROUTINE("DCOPE");
  return datamodel::element_or_all(DCOPE(cod), n);
}

Value TariffRecord::element(int n) const {
  switch (n) {
    case 1:
      return cod;
    case 2:
      return descr;
    case 3:
      // The tariff's price has two decimals in twelve characters.
      return amount(prezzo, 12);
    case 4:
      return data;
    case 5:
      return note;
    case 6:
      return upd_richia;
    default:
      return {};
  }
}

Array TariffRecord::array() const {
  return datamodel::elements(*this);
}

namespace {

// Pads the code the same way as DCOPE, against CTAR's COD. There is no key when CTAR cannot be
// selected.
std::optional<Value> tariff_key(std::string_view cod) {
  TableScope scope("CTAR");
  if (!scope.ok()) return std::nullopt;
  if (auto k = padded(db::area(), "COD", cod)) return Value(*k);
  return std::nullopt;
}

// The tariff of the key; without a key the empty values.
TariffRecord read_tariff(const std::optional<Value>& key) {
  TariffRecord t;
  look_up("CTAR", 1, key, [&](const Reader& r) {
    t.cod = r.text("COD");
    t.descr = r.text("DESCR");
    t.prezzo = r.money("PREZZO");
    t.data = r.date("DATA");
    t.note = r.text("NOTE");
    t.upd_richia = r.logical("UPD_RICHIA");
  });
  return t;
}

}  // namespace

TariffRecord DCTAR(std::string_view cod) {
  ROUTINE("DCTAR");
  return read_tariff(tariff_key(cod));
}

Value DCTAR(std::string_view cod, int n) {
  ROUTINE("DCTAR");
  return datamodel::element_or_all(DCTAR(cod), n);
}

// --- Convention prices.

Value ConventionPriceRecord::element(int n) const {
  switch (n) {
    case 1:
      return cod_ctar;
    case 2:
      return alt_descr;
    case 3:
      return alt_cod;
    case 4:
      // Eleven wide here, one less than the tariff's own price element.
      return amount(prezzo, 11);
    case 5:
      return num(arif, 6);
    case 6:
      return convenzionato;
    default:
      return {};
  }
}

Array ConventionPriceRecord::array() const {
  return datamodel::elements(*this);
}

namespace {

// The price row of the convention for the tariff, else the tariff's values.
ConventionPriceRecord convention_price(long arif, std::optional<std::string_view> cod_ctar) {
  ConventionPriceRecord c;
  std::optional<Value> key;
  {
    TableScope scope("CTAC");
    if (scope.ok()) {
      if (cod_ctar) {
        // The key joins the six-character text of arif with the code padded to COD_CTAR's width,
        // and is sought in order 2 of CTAC.
        if (auto k = padded(db::area(), "COD_CTAR", *cod_ctar)) key = str6(arif) + *k;
      }
    }
  }
  bool found = false;
  look_up("CTAC", 2, key, [&](const Reader& r) {
    // found must be taken inside read, because the pointer is restored once read returns.
    found = r.found();
    c.cod_ctar = r.text("COD_CTAR");
    c.alt_descr = r.text("ALT_DESCR");
    c.alt_cod = r.text("ALT_COD");
    c.prezzo = r.money("PREZZO");
    c.arif = r.number("ARIF");
  });
  // A convention row wins: its own description, alternative code and price are kept, and
  // convenzionato is set.
  if (found) {
    c.convenzionato = true;
    return c;
  }
  // Otherwise the tariff stands in. Its code fills both cod_ctar and alt_cod, its description
  // fills alt_descr, and arif is the one asked for. Without a tariff code, no tariff is sought
  // either.
  const TariffRecord t = read_tariff(cod_ctar ? tariff_key(*cod_ctar) : std::nullopt);
  c.cod_ctar = t.cod;
  c.alt_descr = t.descr;
  c.alt_cod = t.cod;
  c.prezzo = t.prezzo;
  c.arif = arif;
  c.convenzionato = false;
  return c;
}

}  // namespace

ConventionPriceRecord DCTAC(long arif, std::string_view cod_ctar) {
  ROUTINE("DCTAC");
  return convention_price(arif, cod_ctar);
}

Value DCTAC(long arif, std::string_view cod_ctar, int n) {
  ROUTINE("DCTAC");
  return datamodel::element_or_all(DCTAC(arif, cod_ctar), n);
}

ConventionPriceRecord DCTAC(long arif) {
  ROUTINE("DCTAC");
  // Without a tariff code it alerts and still reads. There is no CTAC key and no tariff key, so
  // only arif comes from the arguments.
  ALERT("Errore: DCTAC deve avere due parametri minimo");
  return convention_price(arif, std::nullopt);
}

// --- The patient table for the invoice form.

bool SEEKCCLI(long crif) {
  ROUTINE("SEEKCCLI");
  TableScope scope("CCLI");
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  const datamodel::Position back = datamodel::position(a);
  // On a match the pointer stays on the patient; only a miss puts it back.
  if (SEEKIN(Value(Number{static_cast<double>(crif), 6, 0}), 3)) return true;
  datamodel::restore(a, back);
  return false;
}

bool STRANIERO(long crif) {
  ROUTINE("STRANIERO");
  std::string nation;
  {
    TableScope scope("CINT");
    if (scope.ok()) {
      Reader r(db::area());
      // NAZI is taken from the current CINT record only when that record belongs to this patient.
      // Otherwise the patient's own nation is used, which DCCLI makes IT when blank.
      if (!db::area().eof() && r.number("CRIF") == crif) nation = trim(r.text("NAZI"));
    }
  }
  if (nation.empty()) nation = DCCLI(crif).nazione;
  nation = upper(trim(nation));
  // The nation is compared trimmed and in upper case: " ita " gives false, while "FR" alerts and
  // gives true.
  if (nation.empty() || nation == "IT" || nation == "ITA") return false;
  ALERT("STRANIERO");
  return true;
}

std::optional<bool> in_send_register(long frif) {
  pd::WorkArea* pa = db::workspace().find("PA");
  // Returns nothing, rather than false, when PA is not in the workspace or not open, so an unknown
  // answer is kept apart from not found.
  if (pa == nullptr || !pa->is_open()) return std::nullopt;
  TableScope scope("PA");
  if (!scope.ok()) return std::nullopt;
  const datamodel::Position back = datamodel::position(*pa);
  // The key is the six-character text of frif. The pointer is put back whether or not it matched.
  const bool found = SEEKIN(Value(Number{static_cast<double>(frif), 6, 0}.str()), 1);
  datamodel::restore(*pa, back);
  return found;
}

WinRecord deletion_counts(long crif, const std::string& what, int this_year, int total,
                          int figures_col) {
  ROUTINE("DELETION_COUNTS");
  // The title is the patient's nominativo (element 19) with control characters blanked.
  WinRecord w = WINOPEN(4, 10, 10, 50,
                        {.title = blank_controls(DCCLI(crif, 19).as_text()),
                         .footer = "ATTENZIONE",
                         .frame_colour = "N/G,G/N",
                         .body_colour = "G/N,N/G",
                         .shadow = true});
  const int year = Date::today().year();
  // Row 2 holds the current year's count and row 3 the total. Both figures are three wide at
  // figures_col, in a colour of their own.
  WINSAY(w, 2, 2, what + " NEL:" + Number{static_cast<double>(year), 5, 0}.str());
  WINSAY(w, 3, 2, what + " IN TOTALE:");
  WINSAY(w, 2, figures_col, Number{static_cast<double>(this_year), 3, 0}.str(), "N/W,W/N");
  WINSAY(w, 3, figures_col, Number{static_cast<double>(total), 3, 0}.str(), "N/W,W/N");
  return w;
}

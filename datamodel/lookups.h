// Record lookups: a record of another table by its key, read without
// disturbing anything. The looked-up table keeps its record pointer (the
// end-of-file position included), its index order and soft-seek setting, and
// the caller's work area stays selected. Lookups only read, without locks.
//
// The key is sought exactly in the table's order, text keys padded to the
// key's width: an empty or short code finds nothing instead of the first
// record that begins with it. When nothing is found every field reads as its
// empty value (blank text of the field's width, 0, the empty date, false,
// empty memo), and the derived members are computed from those values.
//
// Each lookup gives a struct with named members; element(n) gives the value
// of element n (1-based, the numbering callers address), nil outside the
// record; array() gives them all as a list.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/win/win.h"
#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/core/value.h"

namespace platform::dbf {
class WorkArea;
}

namespace datamodel {
// Runs `read` with the table's work area selected, standing on the record of
// `key` in `order` (on the end-of-file position when there is none, or when
// `key` is nothing); then the table's record pointer and the caller's area
// are put back. A table that is not open: the error handler, nothing read.
void look_up(std::string_view alias, int order, const std::optional<platform::core::Value>& key,
             const std::function<void(platform::dbf::WorkArea&)>& read);

// The elements 1 to R::kElements of a lookup record, as a list.
template <class R>
platform::core::Array elements(const R& r) {
  platform::core::Array out;
  for (int i = 1; i <= R::kElements; ++i) out.push_back(r.element(i));
  return out;
}

// Element n of a lookup record; n = 0 gives them all as a list.
template <class R>
platform::core::Value element_or_all(const R& r, int n) {
  return n == 0 ? platform::core::Value(r.array()) : r.element(n);
}
}  // namespace datamodel

// A patient (CCLI, order 3 on CRIF).
struct PatientRecord {
  long crif = 0;                    // 1
  std::string titolo;               // 2
  std::string cognome;              // 3
  std::string nome;                 // 4
  std::string telefono;             // 5
  std::string cf;                   // 6
  platform::core::Date dnascita;    // 7
  std::string lnascita;             // 8
  platform::core::Date drichiamo;   // 9
  long prichiamo = 0;               // 10
  long cnrichiamo = 0;              // 11
  platform::core::Date dprichiamo;  // 12
  std::string indirizzo;            // 13
  std::string citta;                // 14
  std::string cap;                  // 15
  std::string sp;                   // 16
  platform::core::Date data;        // 17
  std::string memo;                 // 18
  std::string nominativo;           // 19 and 23: trimmed surname, a blank, trimmed name
  std::string nascita;              // 20: birth date text, " A: ", trimmed birthplace
  long arif = 0;                    // 21: the patient's convention
  std::string email;                // 22
  std::string piva;                 // 24
  std::string nazione;              // 25: NAZI, "IT" when empty
  bool splitpay = false;            // 26
  std::string coduffpa;             // 27: "0000000" for "XXXXXXX" of an Italian patient
  std::string pec;                  // 28
  std::string codeori;              // 29

  static constexpr int kElements = 29;
  platform::core::Value element(int n) const;
  platform::core::Array array() const;
};

// A quote header (CINT, order 1 on RIF).
struct QuoteRecord {
  long crif = 0;                    // 1
  long rif = 0;                     // 2
  std::string cod_ope;              // 3
  std::string titolo;               // 4
  std::string cognome;              // 5
  std::string nome;                 // 6
  platform::core::Date dpreve;      // 7
  platform::core::Date dstampa;     // 8
  std::string indirizzo;            // 9
  std::string citta;                // 10
  std::string cap;                  // 11
  std::string sp;                   // 12
  std::string cf;                   // 13
  long cntsolleci = 0;              // 14
  long cntrichiam = 0;              // 15
  platform::core::Date dprsolleci;  // 16
  platform::core::Date dprrichiam;  // 17
  std::string pianificaz;           // 18 (memo)
  std::string nota;                 // 19
  std::string memo;                 // 20
  std::string nominativo;           // 21 and 25: trimmed surname, a blank, trimmed name
  std::string localita;             // 22: "CAP CITTA (SP)", each trimmed
  long arif = 0;                    // 23: the convention of the quote's patient
                                    // 24: never set (nil)
  std::string nazi;                 // 26: NAZI as stored, no default

  static constexpr int kElements = 26;
  platform::core::Value element(int n) const;
  platform::core::Array array() const;
};

// A convention (CONV, order 1 on STR(ARIF,6)).
struct ConventionRecord {
  long arif = 0;      // 1
  std::string descr;  // 2
  double sconto = 0;  // 3: discount percentage

  static constexpr int kElements = 3;
  platform::core::Value element(int n) const;
  platform::core::Array array() const;
};

// An operator (COPE, order 1 on COD).
struct OperatorRecord {
  std::string cod;    // 1
  std::string descr;  // 2

  static constexpr int kElements = 2;
  platform::core::Value element(int n) const;
  platform::core::Array array() const;
};

// A tariff (CTAR, order 1 on COD).
struct TariffRecord {
  std::string cod;               // 1
  std::string descr;             // 2
  platform::core::Money prezzo;  // 3
  platform::core::Date data;     // 4
  std::string note;              // 5
  bool upd_richia = false;       // 6

  static constexpr int kElements = 6;
  platform::core::Value element(int n) const;
  platform::core::Array array() const;
};

// The price of a tariff under a convention (CTAC, order 2), or the tariff's
// own values when the convention has no row for it.
struct ConventionPriceRecord {
  std::string cod_ctar;          // 1: the tariff code
  std::string alt_descr;         // 2
  std::string alt_cod;           // 3: the tariff code again without a row
  platform::core::Money prezzo;  // 4
  long arif = 0;                 // 5: the convention asked for
  bool convenzionato = false;    // 6: the convention has a price row

  static constexpr int kElements = 6;
  platform::core::Value element(int n) const;
  platform::core::Array array() const;
};

PatientRecord DCCLI(long crif);
// n = 0: the whole list; otherwise element n.
platform::core::Value DCCLI(long crif, int n);

QuoteRecord DCINT(long rif);
platform::core::Value DCINT(long rif, int n);

ConventionRecord DCONV(long arif);
platform::core::Value DCONV(long arif, int n);

OperatorRecord DCOPE(std::string_view cod);
platform::core::Value DCOPE(std::string_view cod, int n);

TariffRecord DCTAR(std::string_view cod);
platform::core::Value DCTAR(std::string_view cod, int n);

ConventionPriceRecord DCTAC(long arif, std::string_view cod_ctar);
platform::core::Value DCTAC(long arif, std::string_view cod_ctar, int n);
// Without a tariff code: the alert "Errore: DCTAC deve avere due parametri
// minimo", then the record of an unknown tariff (empty values, the
// convention asked for, no price row).
ConventionPriceRecord DCTAC(long arif);

// Positions CCLI on the patient (order 3) and answers true; the found patient
// stays current. None: CCLI goes back to the record it was on, false. The
// caller's work area stays selected either way.
bool SEEKCCLI(long crif);

// Whether the patient is invoiced as foreign: the nation of the billing
// identity of the current quote (CINT's current record, when it belongs to
// this patient), else the patient's nation; trimmed and upper-cased, a
// nation other than "IT" and "ITA" is foreign. True after the alert
// "STRANIERO".
bool STRANIERO(long crif);

// Whether the send register PA holds a row of invoice `frif` (order 1); PA
// keeps its position. Nothing when the register is not open.
std::optional<bool> in_send_register(long frif);

// The window shown before a patient's record or a quote is deleted: the
// patient's name as its title, then how many of `what` ("PREVENTIVI",
// "FATTURE") the record has this year and in all, the figures at column
// `figures_col`. The caller closes it.
WinRecord deletion_counts(long crif, const std::string& what, int this_year, int total,
                          int figures_col);

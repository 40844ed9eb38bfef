// Ten years of a busy practice, written through the engine into a folder:
// at scale 1, 50,000 patients, 200,000 quotes (four a patient) with
// 2,000,000 chart items (ten a quote), 100,000 invoices (every other quote)
// and 60,000 cash-book movements over the types and categories of
// cash_codes.h; a few letters, schedules and notes. Half the quotes are
// made out to a holder other than the patient, so the integrity check has
// something to report on every other one.
//
// The tables are written exclusive and without their indexes: the first
// open builds those, as it does on a folder brought from elsewhere.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "bench/cash_codes.h"
#include "bench/screen_bench.h"
#include "platform/core/date.h"

namespace bench {

struct TenYears {
  long patients, quotes, items, invoices, movements;
};

inline TenYears ten_years_at(double scale) {
  auto n = [&](double full) { return std::max(1L, std::lround(full * scale)); };
  return {n(50000), n(200000), n(2000000), n(100000), n(60000)};
}

// True when `dir` already holds a generated practice (its patients).
inline bool has_practice(const std::filesystem::path& dir) {
  return std::filesystem::exists(dir / "ccli.dbf") && std::filesystem::exists(dir / "movi.dbf");
}

inline void fill_ten_years(const std::filesystem::path& dir, const TenYears& z) {
  using platform::core::Date;
  using platform::core::Number;
  using platform::core::Value;
  namespace pd = platform::dbf;
  const int year = Date::today().year();
  auto num = [](long v, int width, int decimals = 0) -> Value {
    return Number{static_cast<double>(v), width, decimals};
  };
  auto date_of = [&](long i, long count) {
    // Spread evenly over the last ten years, the newest today's year.
    const Date first = Date::from_ymd(year - 9, 1, 1);
    return first + static_cast<int>(i * 3650 / std::max(1L, count));
  };
  auto surname = [&](long p) { return "COGNOME" + std::to_string((p * 7919) % z.patients); };

  make_tables(dir, "ten years", [&](pd::Workspace& ws) {
    auto rows = [&](const char* table, long count, auto&& put_row) {
      check(ws.use((dir / table).string(), "", {.exclusive = true}), "use");
      pd::WorkArea& a = ws.current();
      for (long i = 1; i <= count; ++i) {
        check(a.append_blank(), "append");
        put_row(a, i);
      }
      check(a.commit(), "commit");
      check(ws.close(), "close");
    };
    auto put = [](pd::WorkArea& a, const char* field, const Value& v) {
      check(a.put(field, v), field);
    };

    rows("ccli.dbf", z.patients, [&](pd::WorkArea& a, long p) {
      put(a, "CRIF", num(p, 6));
      put(a, "TITOLO", std::string("SIG."));
      put(a, "COGNOME", surname(p));
      put(a, "NOME", "NOME" + std::to_string(p));
      put(a, "TELEFONO", std::string("06 5550000"));
      put(a, "INDIRIZZO", std::string("VIA ROMA 1"));
      put(a, "CITTA", std::string("ROMA"));
      put(a, "CAP", std::string("00100"));
      put(a, "SP", std::string("RM"));
    });
    // Quote q belongs to patient 1 + (q - 1) % patients; every other one is
    // made out to another holder.
    rows("cint.dbf", z.quotes, [&](pd::WorkArea& a, long q) {
      const long p = 1 + (q - 1) % z.patients;
      put(a, "RIF", num(q, 6));
      put(a, "CRIF", num(p, 6));
      put(a, "COD_OPE", std::string("A1"));
      put(a, "COGNOME", q % 2 ? surname(p) : "INTESTATARIO" + std::to_string(q));
      put(a, "NOME", "NOME" + std::to_string(p));
      put(a, "DPREVE", date_of(q, z.quotes));
      put(a, "INDIRIZZO", std::string("VIA ROMA 1"));
      put(a, "CITTA", std::string("ROMA"));
      put(a, "CAP", std::string(q % 5 ? "00100" : ""));
      put(a, "SP", std::string("RM"));
    });
    static const char* const kStates[] = {"N", "F", "S"};
    const long per_quote = std::max(1L, z.items / z.quotes);
    rows("cdat.dbf", z.items, [&](pd::WorkArea& a, long i) {
      const long q = 1 + (i - 1) / per_quote % z.quotes;
      put(a, "RIF", num(q, 6));
      put(a, "IDX", num(11 + i % 38, 3));
      put(a, "NUMERO", num(1 + i % 3, 2));
      put(a, "COD_TAR", "T" + std::to_string(i % 40));
      put(a, "COD_OPE", "O" + std::to_string(i % 5));
      put(a, "PREZZO", Number{40.0 + static_cast<double>(i % 60), 11, 2});
      put(a, "TARIFFARIO", num(60, 11, 2));
      put(a, "STATO", std::string(kStates[(q + i / 5) % 3]));
      if (i % 7 != 0) put(a, "DESEGUITO", date_of(q, z.quotes) + static_cast<int>(i % 30));
    });
    static const char* const kSeries[] = {"     ", "EST  ", "FPA12", "FPR12"};
    rows("cfat.dbf", z.invoices, [&](pd::WorkArea& a, long f) {
      const long q = std::min(z.quotes, 2 * f);
      put(a, "FRIF", num(f, 6));
      put(a, "RIF", num(q, 6));
      put(a, "COD_OPE", std::string("A1"));
      put(a, "NUMERO", num(1 + f % 9999, 4));
      put(a, "VERSIONEPA", std::string(kSeries[f % 4]));
      put(a, "TIPO", std::string(f % 3 ? "A" : "S"));
      put(a, "DEMISS", date_of(q, z.quotes));
      put(a, "IMPORTO", Number{100.0 + static_cast<double>(f % 1000), 11, 2});
      put(a, "SCONTO", Number{static_cast<double>(f % 50), 11, 2});
      put(a, "FLG_NO730", std::string(f % 3 ? "S" : "N"));
    });
    const long few = std::max(1L, z.patients / 50);
    rows("lett.dbf", few, [&](pd::WorkArea& a, long i) {
      put(a, "RIF", num(1 + i * 37 % z.quotes, 6));
      put(a, "DATA", date_of(i, few));
    });
    rows("scad.dbf", few, [&](pd::WorkArea& a, long i) {
      put(a, "CRIF", num(1 + i * 41 % z.patients, 6));
      put(a, "DATA_INS", date_of(i, few));
    });
    rows("info.dbf", few,
         [&](pd::WorkArea& a, long i) { put(a, "CRIF", num(1 + i * 43 % z.patients, 6)); });

    fill_cash_codes(ws, dir);
    check(ws.close(), "close");
    rows("movi.dbf", z.movements, [&](pd::WorkArea& a, long i) {
      const Date day = date_of(i, z.movements);
      put(a, "DATA", day);
      put(a, "DATA_PAG", i % 4 == 0 ? Date() : day + 30);
      put(a, "DATA_SCA", day + 60);
      put(a, "CRIF", num(1 + i % 40, 6));
      put(a, "FLG_CB", std::string(1, "CB12"[i % 4]));
      put(a, "DESCRIZION", "MOVIMENTO " + std::to_string(i));
      put(a, "ESTREMI", "FATTURA " + std::to_string(i));
      put(a, "IVA", num(i % 50, 12, 2));
      put(a, "IMPORTO", num(10 + i % 1000, 12, 2));
    });
  });
}

}  // namespace bench

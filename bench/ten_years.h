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
#include "bench/practice.h"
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
  namespace pd = platform::dbf;
  const int year = Date::today().year();
  auto date_of = [&](long i, long count) {
    // Spread evenly over the last ten years, the newest today's year.
    const Date first = Date::from_ymd(year - 9, 1, 1);
    return first + static_cast<int>(i * 3650 / std::max(1L, count));
  };
  auto number = [](long v, int width, int decimals = 0) {
    return num(static_cast<double>(v), width, decimals);
  };

  make_tables(dir, "ten years", [&](pd::Workspace& ws) {
    write_rows(ws, dir, "ccli.dbf", z.patients,
               [&](pd::WorkArea& a, long p) { put_patient(a, p, surname_of(p, z.patients)); });
    // Quote q belongs to patient 1 + (q - 1) % patients; every other one is
    // made out to another holder.
    write_rows(ws, dir, "cint.dbf", z.quotes, [&](pd::WorkArea& a, long q) {
      const long p = 1 + (q - 1) % z.patients;
      put_quote(a, q, p, q % 2 ? surname_of(p, z.patients) : "INTESTATARIO" + std::to_string(q),
                date_of(q, z.quotes));
    });
    static const char* const kStates[] = {"N", "F", "S"};
    const long per_quote = std::max(1L, z.items / z.quotes);
    write_rows(ws, dir, "cdat.dbf", z.items, [&](pd::WorkArea& a, long i) {
      const long q = 1 + (i - 1) / per_quote % z.quotes;
      put(a, "RIF", number(q, 6));
      put(a, "IDX", number(11 + i % 38, 3));
      put(a, "NUMERO", number(1 + i % 3, 2));
      put(a, "COD_TAR", "T" + std::to_string(i % 40));
      put(a, "COD_OPE", "O" + std::to_string(i % 5));
      put(a, "PREZZO", Number{40.0 + static_cast<double>(i % 60), 11, 2});
      put(a, "TARIFFARIO", number(60, 11, 2));
      put(a, "STATO", std::string(kStates[(q + i / 5) % 3]));
      if (i % 7 != 0) put(a, "DESEGUITO", date_of(q, z.quotes) + static_cast<int>(i % 30));
    });
    write_rows(ws, dir, "cfat.dbf", z.invoices, [&](pd::WorkArea& a, long f) {
      const long q = std::min(z.quotes, 2 * f);
      put_invoice(a, f, q, date_of(q, z.quotes));
      put(a, "COD_OPE", std::string("A1"));
      put(a, "SCONTO", Number{static_cast<double>(f % 50), 11, 2});
    });
    const long few = std::max(1L, z.patients / 50);
    write_rows(ws, dir, "lett.dbf", few, [&](pd::WorkArea& a, long i) {
      put(a, "RIF", number(1 + i * 37 % z.quotes, 6));
      put(a, "DATA", date_of(i, few));
    });
    write_rows(ws, dir, "scad.dbf", few, [&](pd::WorkArea& a, long i) {
      put(a, "CRIF", number(1 + i * 41 % z.patients, 6));
      put(a, "DATA_INS", date_of(i, few));
    });
    write_rows(ws, dir, "info.dbf", few, [&](pd::WorkArea& a, long i) {
      put(a, "CRIF", number(1 + i * 43 % z.patients, 6));
    });

    fill_cash_codes(ws, dir);
    check(ws.close(), "close");
    write_rows(ws, dir, "movi.dbf", z.movements, [&](pd::WorkArea& a, long i) {
      const Date day = date_of(i, z.movements);
      put(a, "DATA", day);
      put(a, "DATA_PAG", i % 4 == 0 ? Date() : day + 30);
      put(a, "DATA_SCA", day + 60);
      put(a, "CRIF", number(1 + i % 40, 6));
      put(a, "FLG_CB", std::string(1, "CB12"[i % 4]));
      put(a, "DESCRIZION", "MOVIMENTO " + std::to_string(i));
      put(a, "ESTREMI", "FATTURA " + std::to_string(i));
      put(a, "IVA", number(i % 50, 12, 2));
      put(a, "IMPORTO", number(10 + i % 1000, 12, 2));
    });
  });
}

}  // namespace bench

// The income-tax brackets of each year (IRPEF) and the estimate of a year's
// tax from income, expenses and depreciation, kept for the run so the
// statistics screens can read its figures by code.
#pragma once

#include <optional>

#include "platform/core/money.h"
#include "platform/core/value.h"

// The last estimate made (IRPEFSET): element numbers as callers count them.
struct IrpefEstimate {
  platform::core::Money income;        // 1
  platform::core::Money expenses;      // 2
  platform::core::Money depreciation;  // 3
  int year = 0;                        // 4
  double marginal_rate = 0;            // 5: ALIQUOTA of the bracket found
  double average_rate = 0;             // 6: tax / taxable x 100, to two decimals
  platform::core::Money tax;           // 7

  // income - expenses - depreciation, also when 0 or negative.
  platform::core::Money taxable() const { return income - expenses - depreciation; }
  // (expenses + depreciation) / income, 0 without income.
  double cost_ratio() const;
};

// The reference year of the run: the current year unless one was set; with
// a year, sets it first.
int SETANNO(std::optional<int> year = std::nullopt);

// Checks the year's brackets (default SETANNO()) in ascending DA and writes
// in each its DELTA, the tax of the brackets below; an open top bracket
// (A = 0) becomes 999999999 first. Each bracket is locked while written.
// False after "ERRORE nella tabella irpef per ANNO:" when the cumulated tax
// of the lower brackets is negative (that DELTA becomes 0), and false after
// "ERRORE: non è possibile aggiornare la tabella IRPEF" at once when a
// bracket stays locked by another workstation (nothing more is written).
// IRPEF's order and record and the caller's work area are given back.
bool TESTIRPEF(std::optional<int> year = std::nullopt);

// Makes the estimate of the year (default SETANNO()): the bracket of the
// year holding the taxable amount gives tax = DELTA + (taxable - DA) x
// ALIQUOTA / 100; no bracket, or a taxable amount of 0 or less, gives tax
// and rates 0. IRPEF is left on the bracket found (at end of file when none
// was; not moved for a taxable amount of 0 or less). With a code, answers
// IRPEF(code); else nil.
platform::core::Value IRPEFSET(platform::core::Money income, platform::core::Money expenses,
                               platform::core::Money depreciation,
                               std::optional<int> year = std::nullopt,
                               std::optional<int> code = std::nullopt);

// A figure of the last estimate: 1 marginal rate, 2 average rate, 3 tax,
// 4 year, 5 taxable amount, 6 income, 7 expenses, 8 depreciation, 9 the
// ratio of costs to income (not x 100); nil for any other code.
platform::core::Value IRPEF(int code);
// The last estimate itself.
const IrpefEstimate& irpef_estimate();

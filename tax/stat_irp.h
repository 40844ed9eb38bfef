// The estimate of a year's income tax from the cash book, beside a forecast
// with extra income and expenses typed in.
#pragma once

#include <optional>

// Asks the year (default the current one), checks its brackets, adds up the
// year's taxable income and expenses by payment date and its depreciation
// instalments, and shows the estimate; the what-if fields are read until
// Esc. Without the cash book the alert "NON ATTIVA". The positions of
// COSTI, AMMC and MOVI are given back. Always true.
bool STAT_IRP(std::optional<int> year = std::nullopt);

// The control statistics of the cash book per month or per quarter: taxed
// and excluded income and expenses, production, discounts, the two kinds of
// cost, the hours from the daily table and, per period, the year's running
// taxable amount with its IRPEF and rates. Built in the workstation's own
// STAT table and shown in a browse.
#pragma once

#include <optional>
#include <string>

// Fills STAT for the year (all years without one), mode 1 monthly or 2
// quarterly, and shows it. MOVI and COSTI are put back. Esc stops the
// reading; what was read is still shown. "NON ATTIVA" and false without the
// cash book.
bool STAT_GIO(std::optional<int> year, int mode);

// The period label of the current STAT row: "Mar-24" (mode 1) or "III-24"
// (mode 2, "???" for a quarter outside 1 to 4).
std::string ANNOMESE(int mode);

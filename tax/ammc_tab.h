// The instalments of depreciable assets (AMMC): one asset's plan, or every
// instalment by year.
#pragma once

#include <optional>

// With an asset number the plan of that asset (order 1, scoped to it);
// without one every instalment by year (order 2, from the current year's
// first instalment). False when left with Esc; without the cash book the
// alert "NON ATTIVA" and false. AMMC's order and record are given back.
bool AMMC_TAB(std::optional<long> arif = std::nullopt);

// The table of income-tax brackets (IRPEF).
#pragma once

#include <optional>

// Every year's brackets in year and lower-bound order, or one year's only.
// F2 adds a bracket, F3 deletes one; DELTA is left to the estimate's check.
// False when left with Esc; without the cash book the alert "NON ATTIVA"
// and false. IRPEF's order is given back.
bool TAB_IRPE(std::optional<int> year = std::nullopt);

// The convention prices of one tariff code (CTAC).
#pragma once

#include <string_view>

// Shows the rows of CTAC whose COD_CTAR is `cod`, with a panel naming the
// tariff, its list price and the row's convention. With `edit` (and the
// edit right) the cells are edited in place, F2 adds a price for a
// convention chosen in CONV and F3 deletes the row; otherwise the prices
// only show. F10 answers true; Esc puts back the CTAC record current at
// entry and answers false. The caller's work area stays selected.
bool CTAC(std::string_view cod, bool edit = false);

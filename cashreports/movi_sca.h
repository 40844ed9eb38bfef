// The schedule of unpaid movements: income still to be collected, expenses
// still to be paid, or both, by document date with their payment and due
// dates, a page per month and the income-minus-expense sums in whole euros.
#pragma once

#include <string>

#include "platform/core/money.h"

// Asks the kind, shows the filter and prints on the current device. "Da
// pagare" walks the whole table without the filter; the other kinds walk
// from the from-date to the to-date. "NON ATTIVA" without the cash book;
// MOVI is put back.
void MOVI_SCA();

namespace cashreports {

// An amount in whole euros, rounded half away from zero, right-aligned in
// nine characters; blank for zero, a wider figure in full.
std::string whole_euros(platform::core::Money amount);

}  // namespace cashreports

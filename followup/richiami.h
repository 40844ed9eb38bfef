// Recalls: the patients whose recall cycle falls in the month of a chosen
// date, printed as a list or as one letter each.
#pragma once

#include <string>

#include "platform/core/date.h"

// Prints the patients due in the month of a date asked first: cMode "E" the
// list, anything else the letters (NCR copies each). Walks CCLI in surname
// order and puts its order and record back; the caller's work area stays
// selected. Nothing is written. True when the run ended with Esc or the
// print job could not start.
bool RICHIAMI(const std::string& mode);

// Whether the current patient of CCLI is due for a recall in the month of
// `selected`: the months since DRICHIAMO (an empty start counting as month
// 0) are a multiple of PRICHIAMO, negative ones included, but not 0.
bool CHIAMA(platform::core::Date selected);

// The recall day in the month of `selected` for a cycle that started on
// `start`: the start moved by whole months, a weekend moved back to the
// Friday before; empty for an empty start.
platform::core::Date INDATA(platform::core::Date selected, platform::core::Date start);

namespace followup {

// The due test of CHIAMA on given values.
bool recall_due(platform::core::Date selected, platform::core::Date start, int period);

}  // namespace followup

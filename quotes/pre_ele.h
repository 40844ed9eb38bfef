// The list of quotes: the quotes of every patient in surname order, with
// their state, dates, settlement and billing data, and totals by state.
#pragma once

#include <functional>
#include <optional>

namespace platform::dbf {
class WorkArea;
}

// Prints the list on the current device after the choice of the quotes
// (SELFILTRO). CINT and CCLI are put back on their records and orders, the
// choice taken off CINT, and the caller's work area stays selected. True
// when the list was interrupted or nothing was printed (an empty quote
// table, a job that did not start, Esc on the choice).
bool PRE_ELE();

// The menu "STAMPA IN ORDINE DI" and, for a month or a year, the date:
// which quotes the list shows, as a test of the current CINT record.
// Nothing on Esc.
std::optional<std::function<bool(platform::dbf::WorkArea&)>> SELFILTRO();

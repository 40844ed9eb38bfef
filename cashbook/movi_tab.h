// The cash-book movements MOVI: their screen (all movements, one day's or
// one category's), the search, the next protocol number and the date checks
// after an edit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/tb/tbrowse.h"
#include "platform/core/date.h"
#include "platform/core/value.h"

// "NON ATTIVA" and false without the cash book. Otherwise true unless the
// screen was left with Esc. Without arguments all movements; `ope` 1 with a
// date in `key` the movements of that document date, `ope` 2 with a
// category code the movements of that category.
bool MOVI_TAB(const platform::core::Value& key = {}, int ope = 0);

// The search of the movements screen: an order, then the leading values of
// its key (kept for the whole run). The key values used; none after Esc on
// the order menu or when no value was given.
std::vector<platform::core::Value> MOVI_F4(TBrowse& b);

// The screens the movements screen joins that later modules carry out. Each
// is set at start-up; the keys of the members not set are left out. The
// year is the one of the highlighted movement's document date.
struct MovementScreens {
  std::function<void()> balances;            // Alt+F6 (MOVI_CHK)
  std::function<void(int year)> control;     // F6 (STAT_GIO, quarterly)
  std::function<void(int year)> irpef;       // F8 (STAT_IRP)
  std::function<void(int year)> percent;     // F9 (PERCENT)
  std::function<void(int year)> subpercent;  // Alt+F9 (SUBPERC)
};
MovementScreens& movement_screens();

namespace cashbook {

// The protocol that follows `highest` ("nnnn/yy"): the number plus one in
// four digits, the other three characters copied; "0001" and three blanks
// after a blank one. Nothing past 9999.
std::optional<std::string> protocol_after(const std::string& highest);

// The next protocol of MOVI, from the highest in order 3; MOVI keeps its
// record. Call it holding MOVI's semaphore row.
std::optional<std::string> next_protocol();

// Appends a movement of the category dated today, with the category's
// non-deductible share and, when the settings give protocols
// automatically, the next protocol taken under MOVI's semaphore row; then
// the day's row of COSTI. The new record (current in MOVI), 0 when refused
// (after its alert).
std::uint32_t append_movement(long crif, double perc_nond);

// The warnings of a payment date (column "DATA;PAGAMENTO") and of a
// statement date (column "DATA;ESTRATTO;CONTO"), each ending in ";"; empty
// when none or when the checked date is empty.
std::string payment_warnings(const platform::core::Date& data, const platform::core::Date& pag);
std::string statement_warnings(const platform::core::Date& data, const platform::core::Date& pag,
                               const platform::core::Date& est);

}  // namespace cashbook

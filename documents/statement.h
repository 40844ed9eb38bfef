// What the clinical record and the statements of account of a quote share:
// the current quote, the tooth number and wording of an item, and the
// amount the patient owes.
#pragma once

#include <string>

#include "platform/core/date.h"
#include "platform/core/money.h"

namespace documents {

// The current quote (CINT) as its documents need it.
struct CurrentQuote {
  long rif = 0;
  long crif = 0;
  platform::core::Date date;     // DPREVE
  platform::core::Date printed;  // DSTAMPA
  std::string notes;             // MEMO
};
CurrentQuote current_quote();

// The FDI tooth number of a chart slot in two characters: "46", " 0" for a
// general item.
std::string tooth_text(long idx);

// Tariff code and description case: upper for a finished item ("F"), lower
// for any other.
std::string by_state(const std::string& text, const std::string& state);

// The first 30 characters of the trimmed tariff description of `code`,
// control bytes as blanks; empty for a code missing from the tariff list.
std::string tariff_description(const std::string& code);

// What the patient owes on quote `rif`: finished plus suspended work, minus
// the net invoiced amount and the discounts.
platform::core::Money amount_due(long rif);

}  // namespace documents

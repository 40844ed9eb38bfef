// What the quote screens share: reading the current record of a work area,
// and deleting a quote with everything that hangs on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/db/fields.h"
#include "platform/core/cp437.h"
#include "platform/core/value.h"

namespace quotes {

using Fields = std::vector<std::pair<std::string, platform::core::Value>>;

// The current record's fields, as the library reads them.
using db::field;
using db::number;
// Table text as the screen shows it: control bytes become blanks.
inline std::string shown(std::string text) {
  return platform::core::blank_controls(std::move(text));
}
std::string trimmed(const std::string& text);
// The current record number, or nothing past either end of the table.
std::optional<std::uint32_t> on_record(platform::dbf::WorkArea& a);

// A whole-number field of the record another table stands on, read in that
// table's area. 0 when the table is not open (the error handler has said so).
long number_in(std::string_view alias, std::string_view name);

// Whether the invoice has a row in the send register that was already sent
// (IdSdI or outcome filled).
bool invoice_sent(long frif);

// Deletes the current quote (CINT current and selected) after showing its
// invoice counts and asking: the send-register rows and invoices, the
// letters, the chart items and the header, each row under its lock. A quote
// with an invoice already sent is refused before the question. True when the
// header was deleted.
bool delete_current_quote();

}  // namespace quotes

// Pieces the types and categories screens share: the refusal tone, the
// questions, where a table stood, new codes under the semaphore row,
// deletion with its in-use check, and the table print.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/tablescope.h"
#include "lib/db/fields.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/win.h"
#include "platform/console/screen.h"
#include "platform/core/value.h"
#include "platform/dbf/work_area.h"

namespace cashbook {

inline constexpr const char* kFrameColour = "W/R,R/W";
inline constexpr const char* kBodyColour = "N/W,N/BG";
inline constexpr const char* kCannotAdd = "Impossibile aggiungere un record";
inline constexpr const char* kSemaphoreBusy =
    "Un altro utente aggiunge un record in questo istante;per favore ritenta";

// "No"/"Si" question; 1 "No", 2 "Si", 0 Esc.
int ask(const std::string& question);

// Fields of the current record, REPLACE and COMMIT with the error handler.
using db::commit;
using db::field;
using db::number;
using db::store;
using db::text;

// A field of the settings record (nil when the record cannot be read).
platform::core::Value setting(const char* name);

// Where a table stood, the end-of-file position included.
using datamodel::Position;
using datamodel::position;
using datamodel::restore;

// Red when the date lies in the current week (Sunday to Saturday).
lib::tb::ColourPairs week_colour(const platform::core::Value& date);

// Appends a record to the browse's table with the next code (the highest in
// order 1 plus one) taken under the table's semaphore row, then `fill` on
// it; committed and released. Nothing and no message when the code would
// reach 1000 and `silent_at_limit`; "Impossibile aggiungere un record" for a
// refused append or a full range otherwise. The new code, 0 when none.
long append_with_next_code(TBrowse& b, const char* code_field, bool silent_at_limit,
                           const std::function<void(platform::dbf::WorkArea&, long)>& fill);
// The highest code in order 1 plus one.
long next_code(platform::dbf::WorkArea& a, const char* code_field);

// Deletes the browse's current record under its lock (`busy_message` when
// refused) unless `used` finds it referred to (then `used_message`): the
// question, the tone and the blank-and-delete.
std::optional<bool> delete_unless_used(TBrowse& b, const std::function<bool()>& used,
                                       const std::string& used_message,
                                       const std::string& busy_message);

// A table screen of the cash book: "NON ATTIVA" and false without the cash
// book. The table in `order`, on its current record (the first when it
// stands past its end), in a framed window with shadow; `make` builds the
// browse in it. False when left with Esc or from the empty row; otherwise
// the table stays on the highlighted record. The order is given back and
// the caller's work area stays selected.
bool run_table_screen(const char* alias, int order, platform::console::Rect box,
                      const std::string& title,
                      const std::function<std::unique_ptr<TBrowse>(WinRecord&)>& make,
                      const TbKeyMethods& methods, const std::string& frame_colour = kFrameColour);

// A key that opens a later screen for the year of the highlighted row's
// DATA; the refusal tone on the empty row.
TbKeyMethod year_key(int k, const std::function<void(int)>& screen, const std::string& label);

// Prints the browse's table in order 1 with the page frame: one line per
// record from `row`. The warning and no job for a table without records.
std::optional<bool> print_table(TBrowse& b, const std::string& title,
                                const std::vector<std::string>& header, const std::string& footer,
                                const std::function<std::string()>& row);

// `value` written from `column` (from 1) in `width`, without control bytes.
std::string put(std::string line, int column, const std::string& value, int width);

}  // namespace cashbook

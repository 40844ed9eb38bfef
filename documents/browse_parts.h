// What the browses of standard texts and of a quote's letters share: field
// access in the current work area, the refusal tone, the current row and
// the preview of a text above the rows.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "lib/db/fields.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/win.h"
#include "platform/core/value.h"
#include "platform/dbf/work_area.h"

namespace documents {

// Fields of the current record and REPLACE with the error handler.
using db::field;
using db::store;
// Whether the browse stands on a record of its scope (not the empty row), as
// last read: what the screen shows, never the test of an action.
bool on_row(TBrowse& b);
// F3 of both browses: on the current row as it now stands under its lock
// (act_on_row, `failure` when the lock is refused), asks, then deletes it;
// the empty row and a browse without the edit right sound the refusal tone.
std::optional<bool> delete_row(TBrowse& b);
// The same, moving `count` records on after the deletion and showing
// `failure` after a refused lock.
std::optional<bool> delete_row_then(TBrowse& b, long count, const std::string& failure);
// A key method's action that runs `action` in the browse's work area on
// the current row as it now stands (act_on_row, under its lock when free);
// on the empty row it sounds the refusal tone.
std::function<std::optional<bool>(TBrowse&)> on_a_row(std::function<void(TBrowse&)> action);
// The first `rows` lines of the text of the current row, wrapped at 63, at
// window rows 1 onwards from column 9, each row blanked to the border first.
void preview_text(TBrowse& b, const WinRecord& w, int rows);

}  // namespace documents

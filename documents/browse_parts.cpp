/*
 * Helpers for the text browses: on_row tests the browse's own work area under a TbAreaScope, the
 * delete and row actions pass their work to on_locked_row and act_on_row, and preview_text wraps
 * the current row's TESTO into a window. The key actions return true once they have run, whatever
 * the lock or the question decided; delete_row_then returns false only when may_edit refuses.
 */
#include "documents/browse_parts.h"

#include <utility>

#include "datamodel/lockrec.h"
#include "lib/db/db.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/textlines.h"
#include "print/job.h"

namespace pd = platform::dbf;
using platform::core::Value;

namespace documents {

bool on_row(TBrowse& b) {
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  return a.is_open() && !a.eof() && !a.deleted() && b.in_scope();
}

std::optional<bool> delete_row(TBrowse& b) {
  return delete_row_then(b, 1, "Impossibile cancellare un testo");
}

std::optional<bool> delete_row_then(TBrowse& b, long count, const std::string& failure) {
  if (!may_edit(b)) return false;
  (void)on_locked_row(b, failure, [count, &failure] {
    // Only the second answer, Si, deletes; any other answer leaves the record as it is.
    if (ALERT("Confermi cancellazione", {"No", "Si"}) != 2) return;
    if (!LOCKBLKREC(count)) ALERT(failure);
  });
  return true;
}

std::function<std::optional<bool>(TBrowse&)> on_a_row(std::function<void(TBrowse&)> action) {
  return [action = std::move(action)](TBrowse& b) -> std::optional<bool> {
    (void)act_on_row(b, RowHold::kIfFree, [&] { action(b); });
    return true;
  };
}

void preview_text(TBrowse& b, const WinRecord& w, int rows) {
  std::string text;
  if (on_row(b)) {
    TbAreaScope scope(b);
    text = field("TESTO").as_text();
  }
  const auto lines = platform::core::break_lines(text, {.width = 63, .tab_width = 4});
  for (int row = 1; row <= rows; ++row) {
    const std::size_t i = static_cast<std::size_t>(row - 1);
    WINSAY(w, row, -9, Value(i < lines.size() ? print::printable(lines[i].text) : std::string()),
           "GR+/W,W/GR+");
  }
}

}  // namespace documents

// Pieces shared by the register of assets and the instalments browse.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "lib/db/fields.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/win.h"
#include "platform/core/cp437.h"
#include "platform/core/value.h"
#include "platform/dbf/work_area.h"

namespace tax {

// The window both browses open in: rows 2 to the last row but two, columns
// 0 to 79, with shadow.
WinRecord open_window(const std::string& title);

// The frame both screens share. Without the cash book: the alert "NON
// ATTIVA" and false. Otherwise the table of `alias` in `order`, the window
// titled `title`, the browse `make` builds in it and places on its starting
// record, with the highlight on its tenth row, and the key loop; then the
// table's order and record are put back. False when left with Esc.
bool run_browse(const char* alias, int order, const std::string& title,
                const std::function<std::unique_ptr<TBrowse>(WinRecord&)>& make,
                const TbKeyMethods& methods);

// Table text as the screen shows it: control bytes become blanks.
inline std::string shown(std::string text) {
  return platform::core::blank_controls(std::move(text));
}

// A text column whose cells show the field without its control bytes; an
// edit writes the field.
TbColumn text_cell(std::string heading, std::string field);

// A year in four digits, as titles and messages show it.
std::string year_text(int year);
// A numeric field of the current record; 0 when it cannot be read.
double number(platform::dbf::WorkArea& a, int field);
double number(platform::dbf::WorkArea& a, const std::string& field);

// REPLACE and COMMIT with the error handler.
using db::commit;
using db::store;

// The number of the current record's asset (ARIF); 0 on the empty row.
long current_arif(TBrowse& b);

// F3 of both browses: without the edit right only the refusal tone; then,
// on the current record as it now stands under its lock (act_on_row;
// refused: the alert that it is in use), "Confermi cancellazione" and on
// "Si" `remove` in the browse's work area.
void delete_confirmed(TBrowse& b, const std::function<void()>& remove);

inline constexpr const char* kConfirmDelete = "Confermi cancellazione";
inline constexpr const char* kInUse = "Impossibile cancellare record: in uso da altro utente";

}  // namespace tax

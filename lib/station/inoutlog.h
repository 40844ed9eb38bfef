// The workstation identity and the workstation register INOUTLOG: one row
// per computer name (or identity) in the working folder, with the state of
// that workstation's run, and the register's text log "INOUTLOG.LOG".
#pragma once

#include <string>
#include <string_view>

// The workstation identity, found once and then kept for the run: "L" when
// a file "LOCAL" stands in the working folder, else STAT_ID (trimmed, in
// capitals), else the ID of this computer's row of the register, which is
// added ("R" + its record number in three digits) when missing. Empty when
// it cannot be found (the next call tries again). A row that cannot be
// added ends the program after its alert.
std::string STATID();

// Marks this workstation's row as running ("L"); false when it was found
// running already (made "E"), or left forced or mid-backup ("F", "C"), or
// could not be marked (after the error box).
// Rows of other stations that ended badly are logged.
bool INLOG();
// Marks this workstation's row as ended ("N"); the last station running
// is offered the local backup first, once its row says the backup has
// begun. Always false.
bool OUTLOG();
// Resets every other row, and this one unless running, to "N". False.
bool CLEARLOG();
// "Normale" when INLOG found this row not running ("N" or "L" before it was
// looked at), else "Errore".
std::string MYSTAT();
// Appends a line for the row `id` to the register log, when its folder exists.
void LOGAPPE(std::string_view id, std::string_view message);
// Changes the STAT of the register's current row from `expected` (any
// state when blank) to `next`, with this run's user name; otherwise alerts
// and logs "swapid: invalid befval for:..." and leaves the row. The
// register must be open on the row. True when changed; a write refused is
// told in the error box and answers false.
bool SWAPSTAT(std::string_view expected, std::string_view next);

namespace station {

// Opens the register exclusively (creating it when missing) in a free work
// area, asking whether to retry while it is refused; true when open. Does
// nothing when it is already open.
bool open_register();
// Closes the register; alerts "ERRORE: inoutlog non aperto!" when it was
// not open.
void close_register();
// Whether the register is open (the fatal end logs out only then).
bool register_is_open();

// Forgets the identity and the state found, as at the start of a run.
void reset_for_tests();

}  // namespace station

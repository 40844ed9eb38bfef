// Deleting and editing the current record of a shared table under its
// record lock, the way every table screen does.
#pragma once

#include "lib/get/read.h"

// Told when another workstation holds the record a deletion or a form needs.
inline constexpr const char* kRecordInUse = "Record in uso da Altro Utente";

// Deletes the current record of the current work area: locks it (1 second),
// empties every field, marks it deleted and moves `count` records on in the
// controlling order (to the first record when that runs past either end;
// with 0 the hidden deleted record stays current), then releases the lock
// (a lock the caller held stays held).
// True when deleted; a deletion that could not be saved is told in the error
// box, false. A refused lock leaves the record untouched: the error
// tone, the alert "Record in uso da Altro Utente", false. Past the last
// record there is nothing to delete: false, quietly.
bool LOCKBLKREC(long count = 1);

// Runs the modal read of `entries` on the current record under its record
// lock (1 second), with the cursor shown for the read and hidden after it.
// The lock is released afterwards unless `unlock` is false (the caller then
// writes and releases it); a change that could not be saved then is told in
// the error box. True when the read ran. A refused lock drops the
// pending entries without reading them: the error tone, the alert "Record in
// uso da Altro Utente", false. Past the last record the entries are dropped
// quietly: false.
bool LOCKREAD(lib::get::GetList& entries, bool unlock = true);

// Memo-file compaction: every table of the data folder copied into a fresh
// table whose memo file holds only the memos in use; the old files stay
// beside the new ones as ".bak" (table) and ".tbk" (memo).
#pragma once

#include <functional>

// Closes every table, asks for confirmation and compacts each ".dbf" of the
// data folder in turn, deleting its index files on the way (the caller
// reopens the tables with a rebuild). A table open on another workstation is
// skipped, and the skipped ones are named at the end; a rename that fails
// puts the table's original files back. Stops after a table whose old
// copies are present and not deleted. Runs `action` at the end when given.
// Returns true.
bool PACKDBT(const std::function<void()>& action = {});

// The memo windows' access to the tables (lib/me's MemoTables) over the
// table layer: fields found by "field" or "alias->field", record locks
// taken with REC_LOCK and released one by one.
#pragma once

#include "lib/me/editmemo.h"

// The accessors over the workspace in force (db::workspace()).
lib::me::MemoTables memo_tables();
// Installs them for EDITMEMO; the start-up calls it once.
void install_memo_tables();

// The one-index-at-a-time opener kept beside OPENDBF.
#pragma once

#include <string>

// Adds `index_file` to the list of index files of `table_file` (a call for
// another table starts a new list). When ok: a missing index file, `force`
// or `pack` reopens the table exclusively under the current alias, packs it
// when asked, builds the index and reopens it in the `exclusive` mode with
// every index file of the list attached; otherwise only this index file is
// attached. A refused exclusive reopen is reported and gives false.
bool BCREANTX(bool ok, const std::string& table_file, const std::string& index_file,
              const std::string& key, bool force = false, bool pack = false,
              bool exclusive = false);

/*
 * Keeps, across calls, the index files named for one table, and either attaches the named index or
 * rebuilds it. remembered() starts a new list whenever the table changes, and each file is added
 * even when ok is false, so a later rebuild attaches every index named so far. A rebuild reopens
 * the table exclusively, packs it when asked, builds the index with DOINDEX, then reopens it in
 * the requested mode and attaches the whole list.
 */
#include "lib/db/bcreantx.h"

#include <vector>

#include "lib/db/db.h"
#include "lib/db/open.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/dbf/work_area.h"
#include "platform/os/paths.h"

namespace {

struct IndexList {
  std::string table;
  std::vector<std::string> files;
};

IndexList& remembered() {
  static IndexList list;
  return list;
}

// Attaches an index file; a file the engine cannot use goes to the handler.
void attach(const std::string& file) {
  // Retries while the handler answers retry; any other answer gives up without a result.
  for (;;) {
    const platform::dbf::Status s = db::area().add_order(db::native_path(file));
    if (s.ok() ||
        db::report(s, errorhdl::Kind::kIndex, "SET INDEX").answer != errorhdl::Answer::kRetry)
      return;
  }
}

}  // namespace

bool BCREANTX(bool ok, const std::string& table_file, const std::string& index_file,
              const std::string& key, bool force, bool pack, bool exclusive) {
  ROUTINE("BCREANTX");
  IndexList& list = remembered();
  if (list.table != table_file) list = {table_file, {}};
  list.files.push_back(index_file);
  // The file is recorded before this check, so it is attached by a later rebuild even when this
  // call does nothing.
  if (!ok) return false;

  // Existence is checked on the native path with the index extension appended.
  const bool missing = !platform::os::find_existing(db::native_path(index_file) +
                                                    std::string(platform::dbf::kIndexExtension));
  if (!missing && !force && !pack) {
    attach(index_file);
    return true;
  }
  const std::string alias = db::area().alias();
  // The rebuild needs the table open exclusively; a refusal shows two alerts and answers false.
  if (!USENET(true, table_file, true, alias)) {
    ALERT(
        "INTERRUZIONE: impossibile ricostruire gli indici;se altri utenti utilizzano la procedura");
    ALERT("Impossibile ricostruire indice;" + index_file + ";" + key);
    return false;
  }
  if (pack) db::pack_current(table_file);
  const std::string native = db::native_path(index_file);
  // The name passed is the part after the last "/"; with no "/", npos + 1 is 0 and the whole path
  // is used.
  DOINDEX(native.substr(native.find_last_of('/') + 1), key, false, native);
  // A refused reopen in the requested mode answers false without an alert.
  if (!USENET(true, table_file, exclusive, alias)) return false;
  // Every remembered file is attached, including the one just built.
  for (const std::string& file : list.files) attach(file);
  return true;
}

/*
 * Builds per-workstation temporary names in the TEMP folder, copies a table and its memo there,
 * and removes those copies with their index files. CREATMPFILE and DELTMPFILE both derive the path
 * through TMPFILENAME, so the identity and TEMP must be the same between the two calls.
 */
#include "lib/station/tmpfile.h"

#include "lib/station/inoutlog.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/program_exit.h"
#include "platform/os/environment.h"
#include "platform/os/new_file.h"
#include "platform/os/paths.h"

namespace fs = std::filesystem;

std::string TMPFILENAME(const platform::core::Value& name) {
  ROUTINE("TMPFILENAME");
  if (!name.is_text()) {
    ALERT("ERRORE: tmpfilename() chiamata con un parametro diverso da Char o nullo");
    throw platform::core::ProgramExit{1};
  }
  std::string identity = STATID();
  if (identity.empty()) identity = "L";
  std::string folder = platform::os::environment("TEMP");
  // The separator is added only when TEMP is set, so an empty TEMP yields a bare name in the
  // working folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string result = folder + "_" + identity + name.as_text();
  if (!platform::os::environment("DEBUG").empty()) ALERT(result);
  return result;
}

std::string CREATMPFILE(const std::string& name) {
  ROUTINE("CREATMPFILE");
  const std::string temp = TMPFILENAME(name);
  for (const char* ext : {".dbf", ".dbt"}) {
    const auto source = platform::os::find_existing(name + ext);
    if (!source) continue;
    platform::os::copy_to_new(*source, temp + ext);
  }
  return temp;
}

bool DELTMPFILE(const std::string& name) {
  ROUTINE("DELTMPFILE");
  const fs::path temp = TMPFILENAME(name);
  if (!platform::os::find_existing(temp.string() + ".dbf")) return false;
  const fs::path folder = temp.parent_path();
  const std::string base = temp.filename().string();
  bool ok = true;
  for (const auto& e : platform::os::list_matching(folder, base + ".db*"))
    ok = platform::os::remove_entry(folder / e.name) && ok;
  // Index files are left in place while any table file remains.
  if (!ok) return false;
  for (const auto& e : platform::os::list_matching(folder, base + "?.ntx"))
    ok = platform::os::remove_entry(folder / e.name) && ok;
  return ok;
}

/*
 * Implements folder tests, folder changes, folder creation and folder walks over paths written the
 * system's way. Each path first goes through platform::os::from_system_path, and lookups of
 * existing folders go through find_existing, which matches names without regard to case.
 * existing_folder is shared by the test and the change of folder. Each entry point registers its
 * name with ROUTINE for the call stack.
 */
#include "lib/dir/dir.h"

#include <system_error>
#include "platform/core/callstack.h"

namespace os = platform::os;

namespace {

// The folder a path names, found whatever its case.
std::optional<std::filesystem::path> existing_folder(std::string_view path) {
  const auto found = os::find_existing(os::from_system_path(path));
  // A name that exists but is a file, or a folder that cannot be entered, counts as missing.
  if (!found || !os::is_enterable_folder(*found)) return std::nullopt;
  return found;
}

}  // namespace

bool TESTSUBDIR(std::string_view path) {
  ROUTINE("TESTSUBDIR");
  return path.empty() || existing_folder(path).has_value();
}

bool CHANGESUBDIR(std::string_view path) {
  ROUTINE("CHANGESUBDIR");
  if (path.empty()) return true;
  const auto folder = existing_folder(path);
  if (!folder) return false;
  std::error_code ec;
  // The error_code overload turns a failed change into false instead of an exception.
  std::filesystem::current_path(*folder, ec);
  return !ec;
}

bool MAKESUBDIR(std::string_view path) {
  ROUTINE("MAKESUBDIR");
  if (path.empty()) return true;
  return os::make_folders(os::from_system_path(path));
}

int DIREVAL(std::string_view mask, const std::function<void(const os::DirEntry&)>& action) {
  ROUTINE("DIREVAL");
  const std::filesystem::path p = os::from_system_path(mask);
  std::string pattern = p.filename().string();
  // A mask ending in a separator has an empty file name, so it matches every file.
  if (pattern.empty()) pattern = "*.*";
  std::filesystem::path folder = p.parent_path();
  if (!folder.empty()) {
    const auto found = os::find_existing(folder);
    // A missing folder visits nothing and answers 0 without calling the action.
    if (!found) return 0;
    folder = *found;
  }
  int count = 0;
  for (const os::DirEntry& e : os::list_matching(folder, pattern)) {
    action(e);
    ++count;
  }
  return count;
}

/*
 * Appends CR LF lines to DOS text logs, writing over trailing Ctrl-Z fillers, and finds the
 * "error" log in a folder. Each append records its outcome for ERRORCODE.
 */
#include "lib/errorhdl/dosappe.h"

#include <string>

#include "lib/errorhdl/error.h"
#include "lib/errorhdl/handler.h"
#include "platform/core/callstack.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

bool DOSAPPE(const std::filesystem::path& name, std::string_view text) {
  ROUTINE("DOSAPPE");
  std::string line(text);
  line += "\r\n";
  // A DOS text file may end in Ctrl-Z: the line goes over it.
  const platform::os::IoStatus s =
      platform::os::append_to_file(name, line, {.trailing_filler = '\x1a'});
  // This runs on success too, which sets ERRORCODE back to 0.
  errorhdl::set_file_error(errorhdl::dos_code_from_errno(s.error));
  return s.ok();
}

// This is the same filler option DOSAPPE passes, so both treat a trailing Ctrl-Z alike.
DosLog::DosLog(const std::filesystem::path& file) : file_(file, {.trailing_filler = '\x1a'}) {}

bool DosLog::append(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  const platform::os::IoStatus s = file_.append(line);
  errorhdl::set_file_error(errorhdl::dos_code_from_errno(s.error));
  return s.ok();
}

namespace errorhdl {

std::filesystem::path error_log_path(const std::filesystem::path& folder) {
  return platform::os::resolve_path(folder / "error");
}

std::filesystem::path error_log_path() {
  const auto& folder = program_env().log_folder;
  return error_log_path(folder.empty() ? std::filesystem::current_path() : folder);
}

}  // namespace errorhdl

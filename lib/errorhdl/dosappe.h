// DOSAPPE: the one routine that appends a line to a text log, and DosLog for
// the lines of a long run.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/os/files.h"

// Appends text + CR LF to `file` (its name matched without regard to case),
// creating it in lower case when missing (mode of platform/os/files.h). Trailing Ctrl-Z
// characters (not the first byte) are written over. Appends from several processes never
// overwrite each other's lines: the line goes out in one O_APPEND write under a shared lock, and
// only the rare overwrite of a trailing Ctrl-Z takes the lock exclusively. Returns true when the
// whole line was written; records the result for ERRORCODE.
bool DOSAPPE(const std::filesystem::path& file, std::string_view text);

// DOSAPPE for the many lines of one run (a check that may find thousands of
// faults): the log is opened at the first line and stays open to the end.
class DosLog {
 public:
  explicit DosLog(const std::filesystem::path& file);
  // As DOSAPPE(file, text).
  bool append(std::string_view text);

 private:
  platform::os::AppendFile file_;
};

namespace errorhdl {

// The text log "error" in `folder`: an existing file named "error" in any
// letter case, else "error" itself.
std::filesystem::path error_log_path(const std::filesystem::path& folder);
// The text log "error" in the handler's log folder (the working folder when
// none was set).
std::filesystem::path error_log_path();

}  // namespace errorhdl

// The local backup of the working folder: a plain copy of its tables and
// memo files into "bck", offered to the last workstation that ends when the
// last copy is more than seven days old, with its log "backup.log".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/paths.h"

// The backup folder, "bck" under the working folder; callers append names.
std::filesystem::path DEFBCKPATH();

// Offers the backup (Annulla / Backup) when "backup.log" is missing or more
// than seven days old. True.
bool TESTBACKUP(const std::string& identifier, const std::string& name);

// Copies every table and memo file of the working folder (not the register
// INOUTLOG, not the work tables "_...") that is new or changed since its copy,
// each read as it stands while other workstations hold locks and write (a
// table kept open exclusively elsewhere past a wait is skipped and logged), logs every file in "backup.log", deletes the index files of the
// backup folder and reports the count. A backup that did not copy every file
// ends with an alert and leaves the log's date as it was, so it is offered
// again. True.
bool STARTBACKUP(const std::string& identifier, const std::string& name);

// Deletes the index files (".ntx") of `folder` when it is the backup folder
// (and a real folder, not a link); any other folder is left alone.
void DELINDICI(const std::filesystem::path& folder);

// Adds a listing row with only the name of `file` when the file exists.
std::vector<platform::os::DirEntry> ADDSINGLE(std::vector<platform::os::DirEntry> list,
                                              const std::string& file);

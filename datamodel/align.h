// The start-up alignment of the stored tables with the catalogue: the stamp
// file "file.chk", the table-set check guarded by the maintenance password,
// the structure check, the ZIP copy and the rebuild of every changed table
// with its records carried across.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/catalogue.h"
#include "platform/core/value.h"

// Aligns the tables of `folder` (the current folder when none) with the
// catalogue for `project`. Returns true when the tables are usable; every
// refusal (no project, a stamp refused or not created, a wrong maintenance
// password, no ZIP copy) ends the program with platform::core::ProgramExit.
// Leaves all tables closed and the current folder as it found it. The stamp
// line is appended only when every table was aligned, so an alignment cut
// short is repeated at the next start.
bool CHK_FILEALLINEA(std::string_view project,
                     const std::optional<std::string>& folder = std::nullopt);

// The non-empty lines of "file.chk" in the current folder, lower-cased; empty
// when there is no such file. A piece of 256 characters without CR LF counts
// as one line.
std::vector<std::string> LEGGIFILECHK();

// The value a stored field carries into a field of another type (the
// conversion of the rebuild); `old_type` is the stored field's type letter.
platform::core::Value convert_field_value(const platform::core::Value& old_value, char old_type,
                                          const FieldSpec& target);

// The archive name of the copy made before an alignment at local time `now`:
// "Allinea-yyyymmdd_hh-mm-ss.zip".
std::string alignment_archive_name();

// A workstation's temporary copy of a table in the TEMP folder, named after
// the workstation identity so workstations never share one.
#pragma once

#include <string>

#include "platform/core/value.h"

// TEMP + "/_" + the identity ("L" when empty) + name. A name that is not
// text ends the program after its alert. With DEBUG set the result is shown.
std::string TMPFILENAME(const platform::core::Value& name);

// Copies name + ".dbf" (and name + ".dbt" when there is one) to the
// temporary name when that copy does not exist yet; returns the temporary
// name. A copy is made whole or not at all, never through a link, and a
// leftover that is not this user's own file is not taken for the copy.
std::string CREATMPFILE(const std::string& name);

// Deletes the temporary copy's ".db*" files and, when that succeeded, its
// "?.ntx" index files. False when there was no copy or a file stayed.
bool DELTMPFILE(const std::string& name);

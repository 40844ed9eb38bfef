// The name of an archive's current entry, for the readers of archives that
// walk minizip themselves (the spreadsheet templates).
#pragma once

#include <minizip/unzip.h>

#include <string>

namespace lib::zip {

// The current entry's name at the length the archive gives it (minizip adds
// no zero to a name that fills the buffer), and its info; empty when it
// cannot be read.
std::string current_name(unzFile uf, unz_file_info64& info);

}  // namespace lib::zip

// The table the index driver opens its inputs over, and make_seeds builds
// the index seeds over, so the tie the seeds carry names it.
#pragma once

#include <string>

#include "platform/dbf/dbf_file.h"

namespace fuzz {

const platform::dbf::Structure& index_fields();
// The bytes of the table file: records made by the engine, marked as
// indexed, with a fixed identity.
const std::string& index_table();

}  // namespace fuzz

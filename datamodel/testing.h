// For tests of whatever starts the program: a working folder that the
// start-up alignment finds in line with the catalogue, so it asks nothing.
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/zip/zip.h"
#include "platform/core/cp437.h"
#include "platform/dbf/workspace.h"

namespace datamodel_testing {

// Writes the stamp file and every catalogue table, empty, into `folder`.
// False when a table could not be made.
inline bool prepare_aligned_folder(const std::filesystem::path& folder) {
  std::ofstream(folder / "file.chk", std::ios::binary) << "planzoti," << MARCATEMPORALE() << "\r\n";
  platform::dbf::Workspace ws;
  for (std::string name : DBFLIST()) {
    name = platform::core::lower(name);
    if (!ws.create_table((folder / name).string(), engine_structure(DBFMAKE(name))).ok())
      return false;
  }
  return true;
}

// Writes `archive` as a day's backup already made: an archive holding a
// table, which the start takes as done and leaves alone.
inline bool write_days_backup(const std::filesystem::path& archive) {
  lib::zip::Writer w;
  return w.open(archive) && w.add_data("table", {.name = "ccli.dbf"}, {2024, 1, 15, 9, 0, 0, 0}) &&
         w.close("");
}

}  // namespace datamodel_testing

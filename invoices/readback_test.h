// The invoice tests' independent reader of the tables: the rows of a table
// file as dbfread reads them, through oracle/fields.py.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "datamodel/test_folder.h"

namespace invtest {

// The live rows (or those marked deleted) of the table file: the named
// fields, "|" between them.
inline std::vector<std::string> dbf_rows(const std::string& file, const std::string& fields,
                                         bool deleted = false) {
  std::istringstream out(dmtest::run(std::string(PLANZOTI_PYTHON3) +
                                     " " PLANZOTI_SOURCE_DIR "/invoices/oracle/fields.py " + file +
                                     " " + fields + (deleted ? " deleted" : "")));
  std::vector<std::string> lines;
  for (std::string l; std::getline(out, l);) lines.push_back(l);
  return lines;
}

}  // namespace invtest

/*
 * Tells whether the cash book is installed by scanning a folder for MOVI.DBF in any letter case.
 * PRIMANO takes the folder from SETUPDIR, and cash_book_active adds the alert for screens.
 */
#include "datamodel/primano.h"

#include <string>

#include "datamodel/setup.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"

bool cash_book_present(const std::filesystem::path& folder) {
  std::error_code ec;
  // A folder that is missing or cannot be read sets ec. That ends the loop with false instead of
  // throwing.
  for (std::filesystem::directory_iterator it(folder, ec), last; !ec && it != last;
       it.increment(ec)) {
    if (platform::core::upper(it->path().filename().string()) == "MOVI.DBF") return true;
  }
  return false;
}

bool PRIMANO() {
  ROUTINE("PRIMANO");
  const std::string folder = SETUPDIR();
  return cash_book_present(folder.empty() ? std::filesystem::current_path()
                                          : std::filesystem::path(folder));
}

bool cash_book_active() {
  if (PRIMANO()) return true;
  ALERT("NON ATTIVA");
  return false;
}

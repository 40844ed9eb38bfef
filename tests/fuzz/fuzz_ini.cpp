// INI text of any bytes: parsed, looked up and changed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // ini_parse returns a model for any bytes; every call after it discards its result.
  IniModel model = ini_parse(std::string_view(reinterpret_cast<const char*>(data), size));
  const int sections = INICOUNT(model);
  // Sections and keys are numbered from 1; each loop stops at 8 so that a large input keeps the
  // run short.
  for (int s = 1; s <= sections && s <= 8; ++s) {
    const auto name = INIGET(model, s);
    // A section number without a name is skipped, together with its keys.
    if (!name) continue;
    const int keys = INICOUNT(model, *name);
    for (int k = 1; k <= keys && k <= 8; ++k) {
      (void)INIGET(model, *name, IniRef(k));
      (void)INIGET(model, *name, IniRef(k), true);
    }
    (void)INIPUT(model, *name, IniRef(1), "x");
    (void)INIEXISTS(model, *name, IniRef(2));
  }
  (void)INIPUT(model, "screen", std::string("nRow"), "25");
  (void)INIDEL(model, "screen", std::string("nRow"));
  (void)INIDEL(model, 1);
  return 0;
}

#include "lib/station/station.h"

#include "platform/console/console.h"
#include "platform/os/environment.h"

namespace {
constexpr double kErrorToneHz = 6000;
constexpr double kErrorToneTicks = 1;
}  // namespace

bool BEEP() {
  platform::console::console().tone(kErrorToneHz, kErrorToneTicks);
  return true;
}

bool MONITOR() {
  return true;
}

bool NNETWORK() {
  return false;
}

std::string NNETWHOAMI() {
  return platform::os::environment("USERNAME");
}

std::string NNETSTAID() {
  return platform::os::environment("STAT_ID");
}

std::filesystem::path DEFLOGPATH() {
  return std::filesystem::path("log") / "";
}

#include "lib/station/station.h"

#include "platform/console/console.h"
#include "platform/os/environment.h"

bool BEEP() {
  const platform::console::Tone& t = platform::console::kErrorTone;
  platform::console::console().tone(t.frequency, t.ticks);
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

/*
 * Workstation hooks with no network behind them: an error tone on the console, fixed true and
 * false answers, user and station names read from the environment, and a relative log folder.
 */
#include "lib/station/station.h"

#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/os/environment.h"

bool BEEP() {
  ROUTINE("BEEP");
  const platform::console::Tone& t = platform::console::kErrorTone;
  platform::console::console().tone(t.frequency, t.ticks);
  return true;
}

bool MONITOR() {
  ROUTINE("MONITOR");
  return true;
}

bool NNETWORK() {
  ROUTINE("NNETWORK");
  return false;
}

std::string NNETWHOAMI() {
  ROUTINE("NNETWHOAMI");
  return platform::os::environment("USERNAME");
}

std::string NNETSTAID() {
  ROUTINE("NNETSTAID");
  return platform::os::environment("STAT_ID");
}

std::filesystem::path DEFLOGPATH() {
  ROUTINE("DEFLOGPATH");
  // The empty last part only ends the path with a separator; appending a file name gives
  // "log/INOUTLOG.LOG".
  return std::filesystem::path("log") / "";
}

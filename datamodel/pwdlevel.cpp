/*
 * Each function keeps its value in a static, sets it when an argument is given and returns the
 * current one.
 */
#include "datamodel/pwdlevel.h"
#include "platform/core/callstack.h"

int PWDLEVEL(std::optional<int> level) {
  ROUTINE("PWDLEVEL");
  static int current = 0;
  if (level) current = *level;
  return current;
}

bool PWDEDITABLE(std::optional<bool> flag) {
  ROUTINE("PWDEDITABLE");
  static bool current = false;
  if (flag) current = *flag;
  return current;
}

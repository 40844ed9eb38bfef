#include "datamodel/pwdlevel.h"

int PWDLEVEL(std::optional<int> level) {
  static int current = 0;
  if (level) current = *level;
  return current;
}

bool PWDEDITABLE(std::optional<bool> flag) {
  static bool current = false;
  if (flag) current = *flag;
  return current;
}

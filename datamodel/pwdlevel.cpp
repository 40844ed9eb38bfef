#include "datamodel/pwdlevel.h"

int PWDLEVEL(std::optional<int> level) {
  static int current = 0;
  if (level) current = *level;
  return current;
}

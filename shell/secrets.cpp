/*
 * One SecretSettings shared by the whole run, built on first call.
 */
#include "shell/secrets.h"

SecretSettings& secret_settings() {
  static SecretSettings settings;
  return settings;
}

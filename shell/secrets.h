// Settings that are secrets: never shown, logged or written to main.ini.
// They hold their defaults until the secrets file backs them.
#pragma once

#include <string>

struct SecretSettings {
  // Typed after a menu action, it switches the data to the test archive.
  std::string hidden_key_sequence = "$lumi";
};

// The secrets in force for this run.
SecretSettings& secret_settings();

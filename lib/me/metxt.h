// Memo texts before printing.
#pragma once

#include <string>

// The text without its first three characters when it is longer than two
// characters and begins with "@" (a marker the letters put in front).
std::string METXT(const std::string& text);

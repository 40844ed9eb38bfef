// The access level of the user logged in on this workstation: 0 before any
// login and after a failed one; 9 opens the reserved pages and editors.
#pragma once

#include <optional>

// The level, after setting it when one is given.
int PWDLEVEL(std::optional<int> level = std::nullopt);

// The access level and the edit right of the user logged in on this
// workstation. The login sets them; every layer may read them.
#pragma once

#include <optional>

// The level, after setting it when one is given: 0 before any login and
// after a failed one; 9 opens the reserved pages and editors.
int PWDLEVEL(std::optional<int> level = std::nullopt);

// The user's own edit right, after setting it when one is given: false
// before any login and after a failed one.
bool PWDEDITABLE(std::optional<bool> flag = std::nullopt);

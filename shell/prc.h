// Minimum access levels of the procedures: the check run before a guarded
// procedure and the level-9 editor of the table PRC.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// True when the named procedure may run at the user's level. A procedure
// without a row is given its level by a level-9 user only; level 9 may also
// change the level at each check.
bool PRCENABLE(std::string_view procedure);

// "accesso Procedure": the procedure-level editor, for level 9 only.
bool PRC();
bool PRC_TAB();

// Whether the login is in force for this run (the settings record asks for
// it); with it off there is one user and nothing is gated.
bool login_on(std::optional<bool> flag = std::nullopt);

// An action that runs only when PRCENABLE allows `procedure` (always with
// the login off).
std::function<void()> gated(std::string procedure, std::function<void()> action);

// Folder tests and folder walks. Paths may be written the system's way
// ("c:\tmp\", ".\bck\"); see platform::os::from_system_path.
#pragma once

#include <functional>
#include <string_view>

#include "platform/os/paths.h"

// True when the folder exists and can be entered; nothing is changed.
bool TESTSUBDIR(std::string_view path);

// Makes the folder the process's current folder (its name matched without
// regard to case); true on success, and nothing changes on failure. An empty
// path changes nothing and answers true. The data folder is never entered
// this way: it is kept as a path.
bool CHANGESUBDIR(std::string_view path);

// Creates every missing level of the path; an empty path answers true. False
// when a level cannot be created (the following levels are still tried) or
// the path is not a folder at the end.
bool MAKESUBDIR(std::string_view path);

// Calls `action` for each plain file matching the mask ("c:\tmp\*.zip",
// ".\bck\*.*"; a mask ending in a separator means every file), names
// compared without regard to case and visited in name order. Answers the
// number of files visited; a missing folder visits none.
int DIREVAL(std::string_view mask,
            const std::function<void(const platform::os::DirEntry&)>& action);

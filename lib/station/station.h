// The workstation hooks the shell and the error handler call, the log folder
// and the program's error tone.
#pragma once

#include <filesystem>
#include <string>

// The program's error tone, 6000 Hz for one clock tick; true, so it can
// stand inside conditions.
bool BEEP();

// The workstation monitor the main loop calls after every menu action: true,
// nothing to do.
bool MONITOR();

// false: the network mode is off, so the login takes the user name from
// the environment (USERNAME, the login name here) itself.
bool NNETWORK();

// The user name: USERNAME as the environment gives it (the login name).
std::string NNETWHOAMI();

// The workstation identity STAT_ID as the environment gives it: letters and
// digits only, else empty.
std::string NNETSTAID();

// The folder of the workstation register's log, "log" under the working
// folder; callers append the file name.
std::filesystem::path DEFLOGPATH();

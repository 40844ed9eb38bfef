// The status box under the menu bar, the help box and the edit of main.ini
// in the user's own editor.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Draws the status box: output device, backup folder, data folder (red when
// it is not the working folder) and whether the cash book is installed.
bool COPYWRITE();

// The backup folder the status box shows; the backup module installs its
// own. By default the [backup] key of main.ini, never asked for here.
std::function<std::string()>& status_backup_folder();

// The help box of the basic keys, until a key is pressed.
bool HELP();

// "notepad main.ini": a dated copy of main.ini, the user's editor in this
// terminal on a copy of it in a folder of the user's own, the edit saved as
// main.ini, then main.ini read again. What is not the program's main.ini (a
// link, a FIFO, a device under its name) is named and neither copied nor
// edited.
bool NOTEPAD();

// The name of the dated copy of main.ini at the clock's time:
// "main.yyyymmdd-hhmmss.ini".
std::string main_ini_copy_name();

// The editor's command line for `file`: $VISUAL, else $EDITOR (split at
// blanks, never given to a shell), else the first of nano and vi.
std::vector<std::vector<std::string>> editor_commands(const std::string& file);

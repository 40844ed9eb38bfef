// Start-up, the main menu, the main loop and the orderly end.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "lib/omenu/omenu.h"

// The colours of the bar and of every pull-down; the bar alone takes the
// second set once the hidden key sequence was typed, for the rest of the run.
inline constexpr const char* kMenuColours = "n/bg,w/r,r/bg,w/r,n+/bg,n/bg";
inline constexpr const char* kTestArchiveBarColours = "r/bg,w/r,n/bg,w/r,n+/bg,n/bg";

// What the main loop does after every return of the menu besides the hidden
// key watch and the workstation monitor; each joins as the module that
// carries it out is built.
struct MainLoopHooks {
  std::function<void()> commit_all;  // commit every open table
  std::function<void()> status_box;  // redraw the status box
};
MainLoopHooks& main_loop_hooks();

// The kind of file system of the working folder when several machines may
// mount it, empty otherwise: platform::os::network_file_system unless a test
// puts its own answer. Told to the user once at start; the start goes on.
std::function<std::string(const std::filesystem::path&)>& working_folder_file_system();

// The entry procedure: start-up, then the main loop. Never returns; the end
// of the program is a platform::core::ProgramExit thrown to main.
[[noreturn]] void MAIN();

// The orderly end: clears the screen, shows the message when one is given,
// closes the tables, deletes the work tables and ends the program with the
// exit code (a start that failed ends with 1).
[[noreturn]] void BYE(const std::string& message = "", int exit_code = 0);

// The hidden key watch after a menu action: up to six seconds, blocking on
// the keyboard; true when the whole hidden sequence was typed. The keys of
// the sequence and the keys it ignores are consumed; a key that ends the
// watch without belonging to the sequence is left for the menu.
bool KEYMONITOR();

// Whether the start asks for a login: the settings record has no logical
// login switch FLG_PWD, or it is on.
bool login_asked();

// The top-bar menu of seven pull-downs with the entries built so far.
TopBar main_menu();

// Runs the menu modally until an action ends the program.
[[noreturn]] void main_loop(TopBar& bar);

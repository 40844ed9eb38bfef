// The screen size kept in main.ini, and the current output device.
#pragma once

#include <optional>
#include <string>

struct ScreenSize {
  int rows = 0;
  int cols = 0;
  bool operator==(const ScreenSize&) const = default;
};

// Asks the console for rows x cols; true when the size in force is that one.
bool request_screen_size(int rows, int cols);

// Applies the geometry of main.ini; with `size`, stores it as nRow and nCol
// first and rewrites main.ini. In a terminal the font keys have no effect and
// the size in force is the terminal's. Returns the size used.
ScreenSize INISCREEN(const std::optional<ScreenSize>& size = {});

// Asks for a new size in the box "Risoluzione monitor" and applies it; when
// the console accepts it the size is stored, otherwise an alert says so.
bool SETSCREENSIZE(const std::optional<ScreenSize>& size = {});

// The menu entry "dimensioni &Schermo".
bool SETSCREEN();

// The current output device, "AUTO" until set; with `device`, sets it first.
std::string SETDEV(const std::optional<std::string>& device = {});

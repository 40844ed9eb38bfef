// The two fixed full-screen grids other screens fill with their values: the
// empty dental chart (1) and the month-by-month grid of the annual
// statistics (2). Shaded cells mark the places of the values.
#pragma once

#include "lib/win/win.h"

// Opens a frameless window over the whole screen, blanks its outer cells and
// draws grid n over what was there (any other n draws nothing). The caller
// closes the window when it is done with it.
WinRecord VIDEO(int n);

// Colour strings derived from other colour strings: the inverse used by frames
// and title bars, the blinking variant, the swap of two pairs, and the colour
// of a highlighted button.
//
// A colour string is a comma-separated list of "foreground/background" pairs
// ("W+/R,N/W"); the functions work on the text and never validate it.
#pragma once

#include <string>
#include <string_view>

// Every pair with foreground and background swapped; empty elements stay empty
// and keep their commas; an element without "/" (a foreground alone) gives
// that element followed by "/".
std::string GETINVERSO(std::string_view colour);
// The inverse of the current colour.
std::string GETINVERSO();

// Makes the inverse of the colour (default the current one) current; returns
// the previous current colour.
std::string INVERSO(std::string_view colour);
std::string INVERSO();

// The blinking variant: "*" inserted before the "/" of the first pair when the
// string has a comma and that pair a "/"; otherwise the string unchanged.
std::string GETLAMPEGGIANTE(std::string_view colour);
std::string GETLAMPEGGIANTE();

// Makes the blinking variant of the colour (default the current one) current;
// returns the previous current colour.
std::string LAMPEGGIANTE(std::string_view colour);
std::string LAMPEGGIANTE();

// Swaps pair 1 and pair n of the current colour (nothing changes when n is out
// of range); returns the previous current colour.
std::string SWAPCOLORE(int n);

// The colour string with its elements 1 and n exchanged (1-based); unchanged
// when n is outside 1..count.
std::string swap_colour_pairs(std::string_view colour, int n);

// The colour of a highlighted button in a box of the given colour: the first
// pair when it contains "/", else black on the bright form of that colour.
std::string MYCOLORHIGH(std::string_view colour);

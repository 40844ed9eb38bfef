// Key codes: the integers that key-method lists store and that every key
// loop compares. They follow the classic PC numbering, so some keys share a
// code on purpose: Ctrl+letters are the control bytes 1-26, which the cursor
// keys reuse (Ctrl+W and Ctrl+End are both 23, Ctrl+S and Left both 19).
// Character keys carry their code page 437 byte (32-255); 0 means no key.
// Mouse events are keys too (1001 and up); their row and column travel with
// the event (see KeyEvent in console.h).
#pragma once

#include <string>

namespace platform::console::key {

inline constexpr int None = 0;

// Cursor and editing keys.
inline constexpr int Home = 1, End = 6, PgUp = 18, PgDn = 3;
inline constexpr int Up = 5, Down = 24, Left = 19, Right = 4;
inline constexpr int Ins = 22, Del = 7, Backspace = 8, Tab = 9, ShiftTab = 271;
inline constexpr int Enter = 13, CtrlEnter = 10, Esc = 27;
inline constexpr int CtrlLeft = 26, CtrlRight = 2, CtrlUp = 397, CtrlDown = 401;
inline constexpr int CtrlHome = 29, CtrlEnd = 23, CtrlPgUp = 31, CtrlPgDn = 30;
inline constexpr int CtrlIns = 402, CtrlDel = 403, CtrlTab = 404, CtrlBackspace = 127;
inline constexpr int AltUp = 408, AltDown = 416, AltLeft = 411, AltRight = 413;
inline constexpr int AltHome = 407, AltEnd = 415, AltPgUp = 409, AltPgDn = 417;
inline constexpr int AltIns = 418, AltDel = 419, AltEnter = 284, AltEsc = 257;
inline constexpr int AltBackspace = 270, AltTab = 421;

// Function keys: F1 is 28, F2..F10 are -1..-9.
inline constexpr int F1 = 28, F2 = -1, F3 = -2, F4 = -3, F5 = -4, F6 = -5, F7 = -6, F8 = -7,
                     F9 = -8, F10 = -9, F11 = -40, F12 = -41;
// With a modifier: Shift+F1..F10 are -10..-19, Ctrl+F1..F10 -20..-29, Alt+F1..F10 -30..-39.
inline constexpr int ShiftF1 = -10, ShiftF2 = -11, ShiftF3 = -12, ShiftF4 = -13, ShiftF5 = -14,
                     ShiftF6 = -15, ShiftF7 = -16, ShiftF8 = -17, ShiftF9 = -18, ShiftF10 = -19;
inline constexpr int CtrlF1 = -20, CtrlF2 = -21, CtrlF3 = -22, CtrlF4 = -23, CtrlF5 = -24,
                     CtrlF6 = -25, CtrlF7 = -26, CtrlF8 = -27, CtrlF9 = -28, CtrlF10 = -29;
inline constexpr int AltF1 = -30, AltF2 = -31, AltF3 = -32, AltF4 = -33, AltF5 = -34, AltF6 = -35,
                     AltF7 = -36, AltF8 = -37, AltF9 = -38, AltF10 = -39;
inline constexpr int ShiftF11 = -42, ShiftF12 = -43, CtrlF11 = -44, CtrlF12 = -45;
inline constexpr int AltF11 = -46, AltF12 = -47;

// Ctrl+letter: the control byte (Ctrl+A = 1 ... Ctrl+Z = 26).
inline constexpr int CtrlA = 1, CtrlB = 2, CtrlC = 3, CtrlD = 4, CtrlE = 5, CtrlF = 6, CtrlG = 7,
                     CtrlH = 8, CtrlI = 9, CtrlJ = 10, CtrlK = 11, CtrlL = 12, CtrlM = 13,
                     CtrlN = 14, CtrlO = 15, CtrlP = 16, CtrlQ = 17, CtrlR = 18, CtrlS = 19,
                     CtrlT = 20, CtrlU = 21, CtrlV = 22, CtrlW = 23, CtrlX = 24, CtrlY = 25,
                     CtrlZ = 26;

// Alt+letter: the keyboard scan code + 256.
inline constexpr int AltQ = 272, AltW = 273, AltE = 274, AltR = 275, AltT = 276, AltY = 277,
                     AltU = 278, AltI = 279, AltO = 280, AltP = 281, AltA = 286, AltS = 287,
                     AltD = 288, AltF = 289, AltG = 290, AltH = 291, AltJ = 292, AltK = 293,
                     AltL = 294, AltZ = 300, AltX = 301, AltC = 302, AltV = 303, AltB = 304,
                     AltN = 305, AltM = 306;
// Alt+1 .. Alt+9 are 376..384, Alt+0 is 385.
inline constexpr int Alt1 = 376, Alt0 = 385;

// Mouse events.
inline constexpr int MouseMove = 1001, LeftDown = 1002, LeftUp = 1003, RightDown = 1004,
                     RightUp = 1005, LeftDouble = 1006, RightDouble = 1007, WheelUp = 1014,
                     WheelDown = 1015;
// The window's close button (no screen acts on it).
inline constexpr int Close = 1102;

// F1..F12 alone or with one modifier; 0 when n is outside 1..12.
int function_key(int n, bool shift = false, bool ctrl = false, bool alt = false);
// Ctrl+letter for 'a'..'z' or 'A'..'Z'; 0 otherwise.
int ctrl_letter(char c);
// Alt+letter or Alt+digit; 0 for other characters.
int alt_char(char c);
// The letter or digit of an Alt code; 0 when the code is no Alt+character.
char alt_char_of(int code);
inline bool is_mouse(int code) {
  return code >= MouseMove && code <= WheelDown;
}

// A readable name for messages and screen dumps ("F2", "Alt+X", "'a'", "Left").
std::string name(int code);

}  // namespace platform::console::key

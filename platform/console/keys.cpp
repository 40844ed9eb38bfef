/*
 * Converts between keys and the integer codes declared in the header, and names codes for display.
 * function_key, ctrl_letter and alt_char build codes. alt_char_of reverses alt_char through the
 * same kAltLetters table. name tries, in order, the kNames table, the function keys (through
 * function_key itself), Alt characters, control bytes and printable characters, so that order
 * decides the name of any code that several keys share.
 */
#include "platform/console/keys.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace platform::console::key {
namespace {

// Alt codes of the letters a..z, from the keyboard's scan codes.
constexpr std::array<int, 26> kAltLetters = {AltA, AltB, AltC, AltD, AltE, AltF, AltG, AltH, AltI,
                                             AltJ, AltK, AltL, AltM, AltN, AltO, AltP, AltQ, AltR,
                                             AltS, AltT, AltU, AltV, AltW, AltX, AltY, AltZ};

struct Named {
  int code;
  std::string_view name;
};

// Where two keys share a code the cursor key's name wins, being the commoner.
constexpr Named kNames[] = {
    {Home, "Home"},
    {End, "End"},
    {PgUp, "PgUp"},
    {PgDn, "PgDn"},
    {Up, "Up"},
    {Down, "Down"},
    {Left, "Left"},
    {Right, "Right"},
    {Ins, "Ins"},
    {Del, "Del"},
    {Backspace, "Backspace"},
    {Tab, "Tab"},
    {ShiftTab, "Shift+Tab"},
    {Enter, "Enter"},
    {CtrlEnter, "Ctrl+Enter"},
    {Esc, "Esc"},
    {CtrlLeft, "Ctrl+Left"},
    {CtrlRight, "Ctrl+Right"},
    {CtrlUp, "Ctrl+Up"},
    {CtrlDown, "Ctrl+Down"},
    {CtrlHome, "Ctrl+Home"},
    {CtrlEnd, "Ctrl+End"},
    {CtrlPgUp, "Ctrl+PgUp"},
    {CtrlPgDn, "Ctrl+PgDn"},
    {CtrlIns, "Ctrl+Ins"},
    {CtrlDel, "Ctrl+Del"},
    {CtrlTab, "Ctrl+Tab"},
    {CtrlBackspace, "Ctrl+Backspace"},
    {AltUp, "Alt+Up"},
    {AltDown, "Alt+Down"},
    {AltLeft, "Alt+Left"},
    {AltRight, "Alt+Right"},
    {AltHome, "Alt+Home"},
    {AltEnd, "Alt+End"},
    {AltPgUp, "Alt+PgUp"},
    {AltPgDn, "Alt+PgDn"},
    {AltIns, "Alt+Ins"},
    {AltDel, "Alt+Del"},
    {AltEnter, "Alt+Enter"},
    {AltEsc, "Alt+Esc"},
    {AltBackspace, "Alt+Backspace"},
    {AltTab, "Alt+Tab"},
    {MouseMove, "MouseMove"},
    {LeftDown, "LeftDown"},
    {LeftUp, "LeftUp"},
    {RightDown, "RightDown"},
    {RightUp, "RightUp"},
    {LeftDouble, "LeftDouble"},
    {RightDouble, "RightDouble"},
    {WheelUp, "WheelUp"},
    {WheelDown, "WheelDown"},
    {Close, "Close"},
};

}  // namespace

// Only one modifier counts, checked as Alt, then Ctrl, then Shift: with n = 5 and both ctrl and
// alt set the result is AltF1 - 4 = -34, which is Alt+F5.
int function_key(int n, bool shift, bool ctrl, bool alt) {
  if (n < 1 || n > 12) return 0;
  if (n <= 10) {
    const int step = n - 1;  // 0..9
    if (alt) return AltF1 - step;
    if (ctrl) return CtrlF1 - step;
    if (shift) return ShiftF1 - step;
    // F1 is the only positive function key; F2..F10 follow as 1 - n, so n = 2 gives -1 and n = 10
    // gives -9.
    return n == 1 ? F1 : 1 - n;
  }
  // F11 and F12 have their own block, with each modifier group two below the last: shift with n =
  // 12 gives -42 - 1 = -43.
  const int k = n - 11;  // 0 or 1
  if (alt) return AltF11 - k;
  if (ctrl) return CtrlF11 - k;
  if (shift) return ShiftF11 - k;
  return F11 - k;
}

int ctrl_letter(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  return 0;
}

int alt_char(char c) {
  // The letter's offset from 'a' indexes kAltLetters, because the Alt codes follow scan-code
  // order, not the alphabet.
  if (c >= 'a' && c <= 'z') return kAltLetters[static_cast<std::size_t>(c - 'a')];
  if (c >= 'A' && c <= 'Z') return kAltLetters[static_cast<std::size_t>(c - 'A')];
  if (c >= '1' && c <= '9') return Alt1 + (c - '1');
  if (c == '0') return Alt0;
  return 0;
}

// Letters come back upper case whatever case went into alt_char; the search is linear because
// kAltLetters is not ordered by code.
char alt_char_of(int code) {
  for (std::size_t i = 0; i < kAltLetters.size(); ++i) {
    if (kAltLetters[i] == code) return static_cast<char>('A' + i);
  }
  if (code >= Alt1 && code < Alt1 + 9) return static_cast<char>('1' + (code - Alt1));
  if (code == Alt0) return '0';
  return 0;
}

// The table is searched first, so a code that is also a control byte gets the cursor key's name:
// 23 gives "Ctrl+End", never "Ctrl+W".
std::string name(int code) {
  for (const auto& n : kNames) {
    if (n.code == code) return std::string(n.name);
  }
  if (code == F1) return "F1";
  // Codes are matched by calling function_key, so the names follow its numbering: -29 matches n =
  // 10 with ctrl (CtrlF1 - 9) and gives "Ctrl+F10".
  for (int n = 2; n <= 12; ++n) {
    if (function_key(n) == code) return fmt::format("F{}", n);
    if (function_key(n, true) == code) return fmt::format("Shift+F{}", n);
    if (function_key(n, false, true) == code) return fmt::format("Ctrl+F{}", n);
    if (function_key(n, false, false, true) == code) return fmt::format("Alt+F{}", n);
  }
  if (function_key(1, true) == code) return "Shift+F1";
  if (function_key(1, false, true) == code) return "Ctrl+F1";
  if (function_key(1, false, false, true) == code) return "Alt+F1";
  if (const char c = alt_char_of(code)) return fmt::format("Alt+{}", c);
  // Control bytes that no table entry claims, such as 11, become Ctrl+letter ("Ctrl+K").
  if (code >= 1 && code <= 26) return fmt::format("Ctrl+{}", static_cast<char>('A' + code - 1));
  if (code >= 32 && code < 127) return fmt::format("'{}'", static_cast<char>(code));
  // Anything left, such as 0 or the bytes 128..255, is shown by its number.
  return fmt::format("key {}", code);
}

}  // namespace platform::console::key

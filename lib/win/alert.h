// The program-wide modal message box with buttons, and the confirmations on
// top of it. The box is drawn on the cell grid, centred, and the screen under
// it is put back when it closes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/value.h"

// Shows the message (";" starts a new line) with the non-blank buttons ("Ok"
// when none) and returns the number of the chosen button, 0 on Esc. Colour
// default: bright white on red, the highlighted button bright white on blue.
// A message that is not a text shows nothing and returns 0. Cursor position
// and shape are given back.
int ALERT(const platform::core::Value& message, const std::vector<std::string>& buttons = {},
          const std::string& colour = "");
int ALERT(const std::string& message, const std::vector<std::string>& buttons = {},
          const std::string& colour = "");
int ALERT(const char* message, const std::vector<std::string>& buttons = {},
          const std::string& colour = "");

// Like ALERT for any value (a list shows one element per line); with a delay
// in seconds the highlighted button is chosen when no key comes in time,
// until the highlight is moved. Nothing when called without a value.
std::optional<int> ALERTX(const platform::core::Value& value = {},
                          const std::vector<std::string>& buttons = {},
                          const std::string& colour = "", double delay = 0);

// "Comfermi " and the text (first 60 characters) with "No", "Si", "Esc":
// answers "N", "S" or "ESC" (also for Esc). The first argument is not read.
std::string CONFERMA(const platform::core::Value& ignored = {}, const std::string& text = "");

// The alert box itself: lines already split, buttons as shown, the colours of
// the box and of the highlighted button, and the delay (0: none).
int alert_box(std::vector<std::string> lines, const std::vector<std::string>& buttons,
              const std::string& box_colour, const std::string& high_colour, double delay = 0);

// The console settings list and the font menu of the utilities menu.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/value.h"

// The whole menu entry: the settings list, the font menu, the confirmation.
void FONT();
// The font menu: the chosen font name, 0 after Esc.
platform::core::Value XFONTSEL();
// Shows the console settings list; true.
bool GT_DEBUG();
// The rows of the settings list, each {value, name, type letters,
// description}, read from the console in force.
platform::core::Array console_settings();

// A small read-only browse of a list of rows in a window at the corners:
// one column per value action, applied to the current row. The row chosen
// with Enter (from 1), 0 after Esc.
using RowAction = std::function<platform::core::Value(const platform::core::Value& row)>;
int ABB_BROWSE(int top, int left, int bottom, int right, const platform::core::Array& list,
               const std::vector<std::string>& headings, const std::vector<RowAction>& actions,
               const std::vector<int>& widths = {}, bool shadow = true);

// Placeholders of the floppy transfer, never written: an alert each; true.
bool UTOA();
bool UFROMA();

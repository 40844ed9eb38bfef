// The practice statistics: the list of operations, the summary count by
// tariff and the annual statistics.
#pragma once

// The list of operations over the chart items that pass the filter;
// `screen` views it in the text viewer instead of printing it. True when it
// was interrupted or did not start.
bool STAT_PRT(bool screen);

// One line per tariff code: list, lowest and highest price and count of the
// items that pass the filter. True when interrupted or not started.
bool STAT_SIN(bool screen);

// The annual statistics month by month on the screen. True when interrupted.
bool STAT_TOT();

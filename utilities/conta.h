// The record counts of the main tables.
#pragma once

// Shows how many records the main tables hold (deleted ones included) and
// how the live ones split before, during and after the current year, then
// waits for a key. The walked tables are left at their end.
void CONTA();

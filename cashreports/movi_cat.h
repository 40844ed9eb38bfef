// The summary by category: one line per category, grouped by movement type,
// with the number of filtered movements and the sums of their four further
// amounts and gross amount, a subtotal after each type and the grand totals
// in every page footer.
#pragma once

// Shows the filter and prints on the current device. "NON ATTIVA" without
// the cash book; MOVI and CATE are put back on their records and orders.
void MOVI_CAT();

// The bank and cash summary of the cash book.
#pragma once

// The movements in four money columns (bank and cash, income and expense), a
// page a month, each page carrying the sums since 1 January of the
// from-date's year and closing with the balances. "NON ATTIVA" without the
// cash book.
void MOVI_RIE();

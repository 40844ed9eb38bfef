// A patient's quotes: the browse of the quote headers (CINT) of one patient,
// the quote's billing identity, its account card and the quote menu from
// which every per-quote screen starts. The current patient is the current
// CCLI record; the current quote the current CINT record.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/value.h"

// Runs the browse of the patient's quotes; true when left with F10 (CINT
// stays on the highlighted quote), false with Esc (CINT goes back to the
// record current on entry).
bool PRE_TAB(long crif);

// Asks, then adds a quote for the current patient with the patient's billing
// identity, the operator of the current quote and the convention's discount.
// The new quote becomes current. Always true.
bool PRENEW();

// The billing identity form of the current quote, edited under its lock.
void PREFISCALI();

// The account card of the current quote; waits for a key.
void PRECONTABI();

// The quote menu of the current quote, until Esc or "E".
void PREMENU();

// A doubtful tax code is kept after a warning.
bool VALCF(const platform::core::Value& cf);

// The quote screens later modules carry out. Each sets its member at
// start-up; the browse keys and the menu entries of the members not set are
// left out. Each is called with CINT on the quote and selected.
struct QuoteScreens {
  std::function<void(long rif)> chart;             // Shift+F10, entry 4 (PREV)
  std::function<void(long rif)> invoices;          // entry 3 (FAT_TAB)
  std::function<void(long rif)> print;             // Alt+F6, entry 5 (PRE_PRT)
  std::function<void(long rif)> record_print;      // entry 6 (CAR_PRT)
  std::function<void(long rif)> account_print;     // entry 7 (CON_PRT)
  std::function<void(long rif)> statement_print;   // entry 8 (EST_PRT)
  std::function<void(long rif)> letters;           // entry 9 (LETT)
  std::function<void(long crif)> laboratory;       // entry L (LABO)
  std::function<void(long rif)> laboratory_label;  // entry X (ETI_PRT)
};
QuoteScreens& quote_screens();

// The clinical record of the current quote: the chart, every item with its
// tooth, state, date, operator, annotation, price and quantity, the quote's
// accounting figures, the notes and the consent.
#pragma once

// Prints the clinical record of the current quote (CINT) on the device the
// user picks. False when printed; true when the job did not start (the alert
// "INTERRUZIONE", nothing printed). The caller's work area stays selected.
bool CAR_PRT();

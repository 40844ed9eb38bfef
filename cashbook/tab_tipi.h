// The movement types table TIPI: its editor, and the type picker of the
// categories screen (the same screen with the same keys).
#pragma once

// "NON ATTIVA" and false without the cash book. Starts on the current TIPI
// record, or the first type when TIPI stands past its end. False when left
// with Esc, or with F10 on the empty row of an empty table; otherwise TIPI
// stays on the type last highlighted. TIPI's order is given back; the
// caller's work area stays selected.
bool TAB_TIPI();

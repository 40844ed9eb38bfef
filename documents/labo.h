// The dental-laboratory work forms (table LABO): one patient's forms, or
// the forms of every patient, edited in place, with their notes and the
// laboratory prescription of a form.
#pragma once

// The browse "MODULI LABORATORIO PAZIENTE". With a patient code (not 0):
// that patient's forms, oldest first, and F2 adds one; with 0: every form in
// patient-code and date order, the panel and F6 following the highlighted
// form's patient. True when left with F10; false with Esc, LABO then back on
// the record current on entry. CCLI is given its record back either way.
bool LABO(long crif = 0);

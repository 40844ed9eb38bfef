// The payment schedule: the patients' due dates (SCAD) with the amount and a
// note, browsed over all patients in date order or over one patient, where
// due dates are added one by one or as an instalment plan, and printed.
#pragma once

#include <optional>

// Runs the schedule: without a patient every due date in date order (no
// adding), with one that patient's due dates. F10 answers true; Esc makes
// the SCAD record current on entry current again and answers false. The
// caller's work area and SCAD's order are given back.
bool SCAD_TAB(std::optional<long> crif = std::nullopt);

// Asks for an instalment plan of the patient and adds one due date per
// instalment, leaving the first one added current; "Ok" ends it in every
// case. True.
bool NUOVOPIANO(long crif);

// Prints the due dates of the patient, or of every patient in date order,
// on the current device. Nothing to print is only reported. SCAD's record
// and order are put back. True.
bool SCAD_PRT(std::optional<long> crif = std::nullopt);

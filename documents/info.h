// A patient's anamnesis questionnaires: the dated health questionnaires
// signed before treatment under local anaesthesia, their full-screen form
// and the printed form the patient signs.
#pragma once

#include <string>

#include "platform/core/value.h"

class TBrowse;

// The questionnaires of patient `crif` (the current CCLI record) in a
// browse, oldest first. F10 answers true; Esc makes the INFO record that was
// current on entry current again and answers false. INFO's controlling
// order and the caller's work area are given back.
bool INFO(long crif);

// The form of the browse's current questionnaire, editable when the browse
// is. The record is locked for the whole edit and written on leaving with
// F10; a refused lock shows the empty window for up to three seconds (a key
// closes it sooner) and changes nothing. Always true.
bool INFOZOOM(TBrowse& browse);

// Prints the current INFO record, for the current CCLI patient, as the form
// the patient signs; on no record, the blank form. True when the print job
// could not start ("INTERRUZIONE"), false when printed.
bool INFO_PRT();

// "SI" for an answer "S" in either case, else "NO".
std::string SINO(const platform::core::Value& answer);

// The patient list and the address labels: every patient in surname order,
// printed on the current device.
#pragma once

#include <array>
#include <string>
#include <vector>

// Prints the patients of CCLI in order 1 after the choice "Stampa come:"
// (Esc: the list). An empty table is only reported. CCLI's record and order
// are put back and the caller's work area stays selected. True.
bool CLI_PRT();

// One patient as the lists read it: TITOLO, COGNOME, NOME, INDIRIZZO,
// CITTA, CAP, SP, TELEFONO, each trimmed and followed by a blank, control
// bytes turned into blanks.
using PatientValues = std::array<std::string, 8>;

// Reads `n` patients of the current work area (CCLI) from its record on,
// moving on by one record after each; past the last, values of one blank.
std::vector<PatientValues> LEGGI(int n);

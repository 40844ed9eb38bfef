// Switching the data folder during the run: to the test archive after the
// hidden key sequence, or to an extracted backup.
#pragma once

// 1 once the test archive is the data folder: the orderly end packs it again.
int& CHIUDICONZIP();

// Opens the test archive and makes its folder the data folder; a failure
// ends the program.
void MYOPENTEST();

// "&Apri file di backup": extracts a chosen backup and makes the extraction
// folder the data folder. With no archive chosen the current data opens
// again; a failed extraction ends the program.
void MYOPENZIP();

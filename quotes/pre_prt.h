// The quote printout: the current quote laid out for the patient to read and
// sign, on the device chosen in the print-job bracket.
#pragma once

#include <string>
#include <vector>

// Prints the current quote (CINT) of the current patient (CCLI): the chart,
// the items with or without their amounts, the total, the convention, the
// notes and the consent. False when printed; true when the job did not start
// ("INTERRUZIONE").
bool PRE_PRT();

// Prints the chart grid of the current quote at the current place of the
// open print job, in 10 cpi. True.
bool PRE_PRT_SC();

namespace quotes {

// The pitch selections of the quote documents.
inline constexpr const char* kPitch10 = "\x1b(s10h10B";
inline constexpr const char* kPitch15 = "\x1b(s15h10B";

// The settings record's sender lines M1-M7 as the letterhead on plain paper:
// 15 cpi and M1 on the current line, M2-M7 on a line each, an empty line and
// a line back at 10 cpi.
void print_letterhead();

// The closing block of a quote document at 15 cpi: the notes (when not
// empty) under "-- Note --", the quote post-scriptum of the settings, the
// privacy and consent text; every line 120 characters wide, after two empty
// lines.
void print_closing_block(const std::string& notes);

// The lines of that block, each 120 characters.
std::vector<std::string> closing_block_lines(const std::string& notes,
                                             const std::string& postscript);

}  // namespace quotes

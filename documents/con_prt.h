// The statements of account of the current quote: the statement as a
// document of the quote's correspondence or as a word-processor document,
// and the statement letter for a patient who owes something.
#pragma once

#include <string>

// Asks which list the statement carries, builds it, then asks where it goes:
// a document "Conto" of the quote's correspondence (only with the edit
// right; without it the refusal tone) or an OpenDocument text file
// "CONTO.odt" ("CONTO-<identity>.odt" with a workstation identity) in the
// working folder, shown with the desktop's application. Needs CINT on the
// quote. False.
bool CON_PRT();

// When the patient owes something on the current quote, adds the letter
// "Estratto Conto" (the settings' text with "#" as the amount due) to the
// quote's correspondence; otherwise says there is nothing owed. Without the
// edit right nothing is added and the refusal tone sounds. False.
bool EST_PRT();

namespace documents {

// The lists of the text statement, as the question numbers them (0: Esc).
enum class StatementList { none = 0, with_prices = 1, items = 2, totals = 3 };

// The text statement of quote `rif`, lines ended by CR LF; `bank` is the
// settings' bank line (none when empty).
std::string statement_text(long rif, StatementList list, const std::string& bank);

// The name of the word-processor statement in the working folder.
std::string statement_file();

}  // namespace documents

// The quote printout: the current quote laid out for the patient to read and
// sign, on the device chosen in the print-job bracket.
#pragma once

#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/money.h"

// Prints the current quote (CINT) of the current patient (CCLI): the chart,
// the items with or without their amounts, the total, the convention, the
// notes and the consent. False when printed; true when the job did not start
// ("INTERRUZIONE").
bool PRE_PRT();

// Prints the chart grid of the current quote at the current place of the
// open print job, in 10 cpi. True.
bool PRE_PRT_SC();

namespace quotes {

// One chart item of a quote (a CDAT row) as the quote documents print it.
struct ChartItem {
  long idx = 0;
  std::string code;  // COD_TAR
  std::string state;
  long numero = 0;
  platform::core::Money price;
  std::string alt_cod;
  std::string alt_descr;
  platform::core::Date done;  // DESEGUITO
  std::string operator_code;  // COD_OPE
  std::string note;           // ANNOTAZIO
};

// The items of quote `rif` in slot order (CDAT order 1), read without locks;
// the caller's work area stays selected.
std::vector<ChartItem> quote_items(long rif);

// The pitch selections of the quote documents.
inline constexpr const char* kPitch10 = "\x1b(s10h10B";
inline constexpr const char* kPitch15 = "\x1b(s15h10B";

// The settings record's sender lines M1-M7 as the letterhead on plain paper:
// 15 cpi and M1 on the current line, M2-M7 on a line each, an empty line and
// a line back at 10 cpi.
void print_letterhead();

// The last consent line of the quote and of the clinical record.
inline constexpr const char* kQuoteConsentEnd =
    "alle terapie e al programma per il mantenimento dei risultati terapeutici conseguiti "
    "concordato con l'odontoiatra.";
inline constexpr const char* kRecordConsentEnd =
    "alle terapie che mi sono state illustrate e spiegate.";

struct ClosingBlock {
  // The quote post-scriptum of the settings after the notes.
  bool postscript = true;
  const char* consent_end = kQuoteConsentEnd;
};

// The closing block of a quote document at 15 cpi: the notes (when not
// empty) under "-- Note --", the quote post-scriptum of the settings, the
// privacy and consent text; every line 120 characters wide, after two empty
// lines.
void print_closing_block(const std::string& notes, const ClosingBlock& options = {});

// The lines of that block, each 120 characters.
std::vector<std::string> closing_block_lines(const std::string& notes,
                                             const std::string& postscript,
                                             const char* consent_end = kQuoteConsentEnd);

}  // namespace quotes

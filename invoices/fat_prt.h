// The printed invoice: letterhead, recipient, place and date, title, subject,
// optionally the items of a settlement, the totals, the payment and 730
// wording and the footer, on the device chosen in the print-job bracket.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Prints the current invoice (CFAT; its quote CINT and patient CCLI current):
// mode 0 with its subject, mode 1 also with the items of a settlement. Writes
// the invoice's XML file first; counts the copies and fixes the first print
// date.
void FAT_PRT(int mode);

// Prints a page header of the current invoice and answers `count` plus the
// lines it printed. A page number sets the page counter, none adds one.
int PRTINTE(int count, std::optional<int> page, const std::string& copy_wording);

// Prints the item table of the current quote (wording 1 the tariff's, 2 the
// convention's), breaking pages past 62 lines; answers the line count.
int PRTVOCI(int count, const std::string& copy_wording, int wording);

// Word wrap: the blank-separated words of `text` gathered into lines of at
// most `width` (a longer word alone on its line; an empty text one empty
// line), appended to `list`.
void STR2AR(const std::string& text, int width, std::vector<std::string>& list);

namespace invoices {

// The pitch selections of the printed invoice.
inline constexpr const char* kLetterhead = "\x1b(s10h9B";
inline constexpr const char* kBody = "\x1b(s9h6B";
inline constexpr const char* kPayment = "\x1b(s11h9B";
inline constexpr const char* kSmall = "\x1b(s15h6B";

// A total line: the template with `label` over it from column 1 and the
// amount with its suffix from column 41.
std::string total_line(const std::string& label, const std::string& amount_and_suffix);

}  // namespace invoices

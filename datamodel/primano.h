// Whether the cash book is installed in the data folder; the cash-book
// screens and the status box ask it.
#pragma once

#include <filesystem>

// True when the cash book is installed: MOVI.DBF (any letter case) in the
// data folder (the working folder when no data folder was chosen).
bool PRIMANO();
// PRIMANO() for a cash-book screen or report: when it is false, the alert
// "NON ATTIVA" first.
bool cash_book_active();
bool cash_book_present(const std::filesystem::path& folder);

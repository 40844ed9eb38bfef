// Italian month and weekday names, date texts and month arithmetic.
#pragma once

#include <string>

#include "platform/core/date.h"
#include "platform/core/value.h"

// The month name of a date or of a month number 1-12 ("Gennaio" ...); another
// number (any other value counts as 0) as text right-aligned in 3 characters.
std::string IMONTH(const platform::core::Value& date_or_month);

// The weekday name of a date or of a weekday number (1 = "Domenica" ...
// 7 = "Sabato"); another number right-aligned in 3 characters.
std::string IDOW(const platform::core::Value& date_or_weekday);

// "5 Gen 2024"; empty text for the empty date.
std::string IDATE(platform::core::Date date);
// "5 Gennaio 2024"; empty text for the empty date.
std::string IDATE2STR(platform::core::Date date);
// "Gen-24"; six blanks for the empty date.
std::string IMMMAA(platform::core::Date date);
// The date in the format in force, shortened to its first 6 and last 2
// characters when longer than 8 ("dd-mm-yyyy" gives dd-mm-yy).
std::string DTOC8(platform::core::Date date);

// The date moved by whole months (negative: back). The day is kept where the
// target month has it, else the month's last day is taken: 31-01 plus one
// month is the end of February, plus two months 31-03. The empty date, or a
// value that is not a date, gives the empty date.
platform::core::Date ADDMTOD(const platform::core::Value& date, int months);

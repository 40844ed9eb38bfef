// The checks of the Italian personal tax code (codice fiscale) and VAT
// number (partita IVA) that the tax-code and VAT fields use. Both accept an
// empty (blank) field.
#pragma once

#include <string_view>

// True when the code is empty or valid. The code is tested upper-cased and
// trimmed; 11 characters are tested as a VAT number. Digit positions take
// digits or the letters that replace them (L M N P Q R S T U V for 0 to 9);
// the day must read 01-31 or 41-71; the check letter is computed on the
// characters as written. In warn-only mode a failure shows "ATTENZIONE: CF
// sospetto" and answers true.
bool CHKCF(std::string_view code, bool warn_only = false);

// True when the number is empty or eleven digits whose last is the Luhn
// check digit of the first ten. In warn-only mode a failure shows
// "ATTENZIONE: IVA sospetta" and answers true.
bool CHKIVA(std::string_view number, bool warn_only = false);

// The value of a tax-code character in an odd position (digits and capital
// letters); -1 for any other character.
int VALUEC(char ch);

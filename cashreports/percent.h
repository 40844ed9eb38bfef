// How taxable income and expenses divide among the movement types and the
// categories: for one year by payment date and on average over the years
// with payments. The figures are written into TIPI and CATE, shown, printed
// and drilled into (the year's paid movements of one type or category).
#pragma once

#include <cstdint>
#include <optional>

// The breakdown by type (default year SETANNO()). TIPI is locked whole while
// its four figures are rewritten; refused: "INTERRUZIONE: nessun utente deve
// utilizzare il programma" and the browse shows the stored figures. MOVI,
// TIPI and CATE are put back. "NON ATTIVA" and false without the cash book.
bool PERCENT(std::optional<int> year = std::nullopt);
// The same per category, CATE locked whole, the category's type deciding
// inclusion and sign; the error tone before the browse.
bool SUBPERC(std::optional<int> year = std::nullopt);

// The number of years with payments: the year of the latest payment date
// minus that of the earliest non-empty one, plus one; at least 1. MOVI keeps
// its order and record.
int CALCOLA();

// The year's paid movements of a category (mode 1, `key` a CRIF) or of a
// type (mode 2, `key` a TRIF), copied into the workstation's DUMMY table and
// listed unless the reading was stopped with Esc. MOVI is put back; true.
bool DUMMY(int year, long key, int mode);

namespace cashreports {

// 100 x part / whole to one decimal, rounded half away from zero; 0 when
// the whole is 0.
double share(std::int64_t part, std::int64_t whole);

}  // namespace cashreports

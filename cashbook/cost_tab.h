// The daily table COSTI: one row per working day with the hours worked and
// open, beside the day's income, expense and number of movements.
#pragma once

#include <functional>

#include "platform/core/date.h"

// "NON ATTIVA" and false without the cash book; otherwise true unless the
// screen was left with Esc.
bool COST_TAB();

// The screens the daily table joins that later modules carry out, each for
// the year of the highlighted day. Set at start-up; the keys of the members
// not set are left out.
struct DailyScreens {
  std::function<void(int year)> control;     // F6 (STAT_GIO, quarterly)
  std::function<void(int year)> irpef;       // F8 (STAT_IRP)
  std::function<void(int year)> percent;     // F9 (PERCENT)
  std::function<void(int year)> subpercent;  // Alt+F9 (SUBPERC)
};
DailyScreens& daily_screens();

namespace cashbook {

// Shows the duplicate window once for every row of `day` after the first;
// COSTI keeps its record. Whether the day has a row.
bool check_day(const platform::core::Date& day);

}  // namespace cashbook

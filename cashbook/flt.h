// The filter of the cash-book reports, kept for the whole run so each report
// starts from the previous one's choice, the test each report applies to a
// movement, and the bank and cash balance check.
#pragma once

#include <string>

#include "platform/core/date.h"

// The report filter record; element numbers in the comments (2 and 3 were
// read by nothing and are left out).
struct ReportFilter {
  std::string descr{};                // 1 the criteria set, rebuilt at every call
  long crif = 0;                      // 4 FLT_CRIF, 0: every category
  long trif = 0;                      // 5 FLT_TRIF, 0: every type
  platform::core::Date dalla_data{};  // 6 FLT_DALLA_DATA, empty: no lower limit
  platform::core::Date alla_data{};   // 7 FLT_ALLA_DATA, empty: no upper limit
  std::string flg_skippg = "S";       // 8 FLT_FLG_SKIPPG, "S" new page each month
};

// Shows the form "FILTRO PER STAMPE" over the run's record and rebuilds its
// description. There is no cancel: F10 and Esc both keep what was entered.
// CATE and TIPI stay where the form's seeks left them.
ReportFilter FLT();

// Whether a movement passes the filter on the date the report works on:
// the date within the limits, the category, and (with `type_test`) the
// type of the category. An empty date fails a set from-date.
bool FLT_TEST(const ReportFilter& f, const platform::core::Date& date, long crif,
              bool type_test = true);

namespace cashbook {
// FLT_TEST for a walk that asks it at every movement of years of them.
bool filter_admits(const ReportFilter& f, const platform::core::Date& date, long crif,
                   bool type_test = true);
}  // namespace cashbook

// The bank and cash balance check (Alt+F6 of the movements screen). MOVI is
// left on the record it was on.
void MOVI_CHK();

namespace cashbook {

// The description FLT builds.
std::string describe(const ReportFilter& f);
// The run's record; on first use category 0, type 0, the previous calendar
// month and "S".
ReportFilter& run_report_filter();
// Forgets the run's record, for tests that start a new run.
void reset_report_filter_for_tests();

}  // namespace cashbook

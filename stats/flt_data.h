// The filter of the practice statistics: the record the filter dialog
// fills, kept for the whole run so each report starts from the values of
// the previous one, the text that describes it, and the test a chart item
// must pass to be counted.
#pragma once

#include <string>

#include "platform/core/date.h"
#include "platform/core/value.h"

// The filter record; element numbers in the comments.
struct FLTDATA {
  std::string descr{};              // 1 FLTDATA_DESCR, rebuilt at every call
  std::string cod_tar = "   ";      // 2 FLTDATA_COD_TAR, blanks: any code
  std::string cod_ope = "  ";       // 3 FLTDATA_COD_OPE, blanks: any operator
  platform::core::Date dalla_data;  // 4 FLTDATA_DALLA_DATA, empty: no lower bound
  platform::core::Date alla_data;   // 5 FLTDATA_ALLA_DATA, empty: no upper bound
  std::string flg_nuove = "N";      // 6 FLTDATA_FLG_NUOVE, "S" admits undated items
};

// Shows the filter dialog "FILTRO DATE" over the run's filter record, then
// rebuilds its description; the record as it stands afterwards. F10 and Esc
// both keep what was entered.
FLTDATA FLT_DATA();

// `description` with one more criterion when `value` is not empty: a blank
// after a non-empty description, the trimmed name, the separator and the
// trimmed text of the value (a date as dd-mm-yyyy). Otherwise unchanged.
std::string TXTADD(const std::string& description, const std::string& name,
                   const std::string& separator, const platform::core::Value& value);

namespace stats {

// What the filter looks at in a chart item.
struct ItemKeys {
  std::string cod_tar;
  std::string cod_ope;
  platform::core::Date deseguito;
};

// The line test shared by the list of operations and the summary count.
bool passes(const FLTDATA& f, const ItemKeys& item);

// The description of the filter as FLT_DATA builds it.
std::string describe(const FLTDATA& f);

// The run's filter record (first use: this year up to today, flag "N").
FLTDATA& run_filter();
// Forgets the run's filter record, for tests that start a new run.
void reset_filter_for_tests();

}  // namespace stats

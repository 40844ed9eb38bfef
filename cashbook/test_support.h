// The practice tables with the cash book installed, for the cash-book tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cashbook/flt.h"
#include "datamodel/practice_tables_test.h"
#include "platform/core/date.h"
#include "platform/core/value.h"
#include "print/job.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace cbtest {

using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

using dmtest::num;

using print::testing::print_lines;

// A report line of `width` blanks with the values placed at their columns.
inline std::string line_at(std::initializer_list<std::pair<int, std::string>> values,
                           std::size_t width = 128) {
  return print::testing::line_with(width, values);
}

// `s` cut or filled with blanks to `width`.
inline std::string pad(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// How many lines hold `part`.
inline long lines_with(const std::vector<std::string>& lines, const std::string& part) {
  long n = 0;
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

class CashTables : public dmtest::PracticeTables {
 public:
  void SetUp() override {
    make_catalogue(true);
    prepare();
    ASSERT_TRUE(SETUP(false, false));
    spy().shown.clear();
  }
  // Runs before the tables are opened (external writers add rows here).
  virtual void prepare() {}

  std::uint32_t type(long trif, const std::string& desc, const std::string& segno,
                     const std::string& flgimpo = "S") {
    return add("TIPI", {{"TRIF", num(trif, 6)},
                        {"DESC", desc},
                        {"SEGNO", segno},
                        {"FLGIMPO", flgimpo},
                        {"DATA_INS", Date::from_key("20240301")}});
  }
  std::uint32_t category(long crif, const std::string& desc, long trif,
                         const std::string& flg_cb = "C") {
    return add("CATE", {{"CRIF", num(crif, 6)},
                        {"DESC", desc},
                        {"TRIF", num(trif, 3)},
                        {"FLG_CB", flg_cb},
                        {"DATA_INS", Date::from_key("20240301")}});
  }
  std::uint32_t movement(const std::string& day, long crif, double importo) {
    return add(
        "MOVI",
        {{"DATA", Date::from_key(day)}, {"CRIF", num(crif, 6)}, {"IMPORTO", num(importo, 12, 2)}});
  }

  // Makes a record of a table current, its work area selected.
  void stand_on(const char* alias, std::uint32_t recno) {
    ASSERT_TRUE(ws().select(alias));
    ASSERT_TRUE(table(alias).go_to(recno).ok());
  }
  void at_end(const char* alias) {
    ASSERT_TRUE(ws().select(alias));
    ASSERT_TRUE(table(alias).go_to(0).ok());
  }

  std::string oracle(const std::string& args) {
    return python(std::string(PLANZOTI_SOURCE_DIR) + "/cashbook/oracle/" + args);
  }
};

// The cash-book reports: a new run's filter, the print going to the file of "OUT".
class CashReport : public CashTables {
 public:
  void SetUp() override {
    CashTables::SetUp();
    cashbook::reset_report_filter_for_tests();
    SETDEV("OUT");
  }
  void TearDown() override { cashbook::reset_report_filter_for_tests(); }

  // The run's filter on dates (yyyymmdd, "" for no limit), a category and
  // a type.
  void filter(const std::string& from, const std::string& to, long crif = 0, long trif = 0) {
    ReportFilter& f = cashbook::run_report_filter();
    f.dalla_data = from.empty() ? Date() : Date::from_key(from);
    f.alla_data = to.empty() ? Date() : Date::from_key(to);
    f.crif = crif;
    f.trif = trif;
  }
  // The lines of the print file; none when the job was discarded.
  std::vector<std::string> printed() {
    if (!std::filesystem::exists(print::stream_path())) return {};
    return print_lines(print::testing::read_file(print::stream_path()));
  }
  // What a report oracle of cashreports/oracle answers for the print file;
  // `args` follow the folder and the file, today's date comes last.
  std::string report_oracle(const std::string& script, const std::string& args) {
    return python(std::string(PLANZOTI_SOURCE_DIR) + "/cashreports/oracle/" + script + " " + dir() +
                  " '" + print::stream_path().string() + "' " + args + " " +
                  Date::today().format("dd-mm-yyyy"));
  }
};

}  // namespace cbtest

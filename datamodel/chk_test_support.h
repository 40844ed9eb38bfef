// A data folder for the integrity checks: the catalogue's tables, records
// written into them by an independent dBASE writer, then opened as the
// program opens them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/setup.h"
#include "datamodel/test_folder.h"

namespace dmtest {

// Each row is a table name and "FIELD=value;FIELD=value" (dates yyyy-mm-dd).
using Rows = std::vector<std::pair<std::string, std::string>>;

class CheckFolder : public DataFolderTest {
 public:
  void open_with(const Rows& rows) {
    make_catalogue(false);
    std::string cmd = oracle("add_records.py") + " " + folder_.path().string();
    for (const auto& [table, row] : rows) cmd += " " + table + " '" + row + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ASSERT_TRUE(SETUP(false, false));
    spy().shown.clear();
  }
  std::string read(const std::string& name) {
    std::ifstream in(folder_.path() / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The records of a table as values of one field, in record order.
  std::vector<std::string> column(const char* alias, const char* field) {
    std::vector<std::string> out;
    auto& a = *ws().find(alias);
    auto n = a.reccount();
    for (std::uint32_t r = 1; n.ok() && r <= n.value(); ++r) {
      EXPECT_TRUE(a.go_to(r).ok());
      auto v = a.get(field);
      std::string text = !v.ok() ? "?"
                         : v.value().is_number()
                             ? std::to_string(static_cast<long>(v.value().as_double()))
                             : v.value().as_text();
      out.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return out;
  }
};

}  // namespace dmtest

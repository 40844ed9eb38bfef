// Shared pieces of the data-model tests: the table layer's test fixture run
// inside its folder as the working folder, and the catalogue's tables made
// there.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/db/test_support.h"
#include "lib/station/inoutlog.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"

namespace dmtest {

// Runs a shell command; what it wrote to stdout and stderr.
inline std::string run(const std::string& command) {
  std::string out;
  std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf{};
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
    out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

// The command line of one of the data model's oracle scripts.
inline std::string oracle(const std::string& script) {
  return std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR + "/datamodel/oracle/" + script;
}

// The fixture's folder is the working folder for the test; the workstation
// identity is R001 unless a test changes STAT_ID.
class DataFolderTest : public dbtest::DbTest {
 public:
  DataFolderTest() {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    ::setenv("STAT_ID", "R001", 1);
    reset_setup_run_for_tests();
    station::reset_for_tests();
  }
  ~DataFolderTest() override {
    (void)ws().close_all();
    reset_setup_run_for_tests();
    station::reset_for_tests();
    ::unsetenv("STAT_ID");
    std::filesystem::current_path(previous_);
  }

  // Every catalogue table, empty, under its lower-case name; without the
  // cash book when `cash_book` is false.
  void make_catalogue(bool cash_book = true) {
    static const char* kCash[] = {"movi.dbf", "costi.dbf", "irpef.dbf", "tipi.dbf",
                                  "cate.dbf", "ammo.dbf",  "ammc.dbf"};
    for (const std::string& name : DBFLIST()) {
      const std::string file = platform::core::lower(name);
      if (!cash_book && std::find(std::begin(kCash), std::end(kCash), file) != std::end(kCash))
        continue;
      ASSERT_TRUE(ws().create_table(file, engine_structure(DBFMAKE(name))).ok()) << name;
    }
  }

 private:
  std::filesystem::path previous_;
  // The start-up's date format, whatever an earlier test left in force.
  platform::core::ScopedDateSettings dates_{"mm/dd/yy", 1900};
};

}  // namespace dmtest

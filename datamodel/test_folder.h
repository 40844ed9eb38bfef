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
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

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
    // What saw and never asked for is checked here, so a fixture without
    // finish_screens or a TearDown of its own cannot let it pass.
    check_screen_texts();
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

  // What Python prints (with its errors), run with the arguments.
  std::string python(const std::string& args) {
    return run(std::string(PLANZOTI_PYTHON3) + " " + args);
  }
  // What the Python program `code` prints (with its errors), written to a
  // script in the folder and run there.
  std::string python_script(const std::string& code) {
    const std::string script = path("oracle.py");
    std::ofstream(script) << code;
    return python(script);
  }
  // The live rows of a table file as dbfread reads them, one line each: the
  // fields (a Python list of their names) joined by "|".
  std::string dbf_rows(const std::string& file, const std::string& fields) {
    const std::string script = path("rows.py");
    std::ofstream(script) << "import dbfread, sys\n"
                             "for r in dbfread.DBF(sys.argv[1], encoding='cp437'):\n"
                             "    print('|'.join(str(r[f]).strip() for f in "
                          << fields << "))\n";
    return python(script + " " + path(file));
  }

  // The low tone of a refused key or value.
  static constexpr platform::console::Tone kRefused{1400, 1};
  // The tones sounded so far.
  const std::vector<platform::console::Tone>& tones() { return spy().inner.tones(); }
  int tones_of(const platform::console::Tone& t) {
    int n = 0;
    for (const platform::console::Tone& x : tones()) n += x == t;
    return n;
  }
  // Each character of `text` typed as a key.
  platform::console::Script& typed(const std::string& text) {
    for (char c : text) script().key(static_cast<unsigned char>(c));
    return script();
  }

  // Texts that some screen of the test must show (saw) or that none may show
  // (never); finish_screens checks them, and the fixture's end checks what
  // is still pending.
  void saw(std::initializer_list<std::string> texts) { seen_.insert(seen_.end(), texts); }
  void never(std::initializer_list<std::string> texts) { unseen_.insert(unseen_.end(), texts); }
  // Checks the texts asked for so far against the screens shown so far,
  // then starts a fresh record for a second run in the same test.
  void check_screen_texts() {
    for (const std::string& t : seen_) EXPECT_GT(spy().screens_with(t), 0) << t;
    for (const std::string& t : unseen_) EXPECT_EQ(spy().screens_with(t), 0) << t;
    seen_.clear();
    unseen_.clear();
    spy().shown.clear();
  }
  // Closes the record of screens (expected screens never reached fail the
  // test) and checks the texts asked for with saw and never.
  void finish_screens() {
    spy().finish(platform::console::console().screen());
    check_screen_texts();
  }

 private:
  std::vector<std::string> seen_, unseen_;
  std::filesystem::path previous_;
  // The start-up's date format, whatever an earlier test left in force.
  platform::core::ScopedDateSettings dates_{"mm/dd/yy", 1900};
};

}  // namespace dmtest

// The practice tables with patients, quotes and settings for the reminder and
// recall printouts, and their print file read back.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "datamodel/practice_tables_test.h"
#include "platform/core/date.h"
#include "platform/core/value.h"
#include "print/job.h"
#include "print/prdev.h"
#include "print/test_util.h"
#include "settings/screen.h"

namespace followup_test {

using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

// Builds a date from year, month and day through Date::from_ymd.
inline Date ymd(int y, int m, int d) {
  return Date::from_ymd(y, m, d);
}
// Wraps v as a Number of the given width, with zero decimals unless given.
inline Value num(double v, int width, int decimals = 0) {
  return Number{v, width, decimals};
}

class Printouts : public dmtest::PracticeTables {
 public:
  // The base tables are set up first, then SETDEV selects the OUT device for the printouts.
  void SetUp() override {
    PracticeTables::SetUp();
    SETDEV("OUT");
  }
  // Fails the test when the spy still has key steps queued, then calls print::discard.
  void TearDown() override {
    EXPECT_EQ(spy().inner.pending_steps(), 0u) << "keys left over";
    print::discard();
  }

  // Fixes the clock at 09:00:00 on the given day.
  void today(int y, int m, int d) { clock().set({y, m, d, 9, 0, 0, 0}); }

  // Adds a CCLI row with the next CRIF, starting at 1; the phone and address are built from it, so
  // the third patient gets "06 5550003" and "VIA ROMA 3". start and period fill DRICHIAMO and
  // PRICHIAMO, an empty date and 0 when left out. Returns the CRIF.
  long patient(const std::string& cognome, const std::string& nome, Date start = {},
               int period = 0) {
    ++crif_;
    add("CCLI", {{"CRIF", num(static_cast<double>(crif_), 6)},
                 {"TITOLO", "SIG."},
                 {"COGNOME", cognome},
                 {"NOME", nome},
                 {"TELEFONO", "06 " + std::to_string(5550000 + crif_)},
                 {"INDIRIZZO", "VIA ROMA " + std::to_string(crif_)},
                 {"CITTA", "ROMA"},
                 {"CAP", "00100"},
                 {"SP", "RM"},
                 {"DRICHIAMO", start},
                 {"PRICHIAMO", num(period, 2)}});
    return crif_;
  }

  // Adds one CSETUP row with the given fields.
  void settings(const dmtest::Fields& fields) { add("CSETUP", fields); }

  std::string printed() { return print::testing::read_file(print::stream_path()); }
  // Splits each page of the print file into lines and drops a CR before each LF. A page ending in
  // LF gives a last empty line, so "A\nB\n" yields "A", "B" and "". A page of one line is not
  // kept.
  std::vector<std::vector<std::string>> pages() {
    std::vector<std::vector<std::string>> result;
    for (const std::string& p : print::testing::split_pages(printed())) {
      std::vector<std::string> lines;
      std::size_t start = 0;
      while (start <= p.size()) {
        std::size_t end = p.find('\n', start);
        if (end == std::string::npos) end = p.size();
        std::string l = p.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        start = end + 1;
      }
      // What follows the last eject is the printer's reset, not a page.
      if (lines.size() > 1) result.push_back(lines);
    }
    return result;
  }
  // Lines of the whole print file that contain `text`.
  long lines_with(const std::string& text) {
    long n = 0;
    // A line is counted once even when text occurs in it twice, and only lines on the pages that
    // pages() keeps are counted.
    for (const auto& page : pages())
      n += std::count_if(page.begin(), page.end(),
                         [&](const std::string& l) { return l.find(text) != l.npos; });
    return n;
  }

  // The last CRIF handed out; patient() adds one before each row.
  long crif_ = 0;
};

}  // namespace followup_test

// Splitting one CSV line into field texts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where CSV2AR's error and trace messages go. The alert box installs itself
// here at start-up; until then messages go to standard error. The messages
// use ";" for a line break, as alert texts do.
using CsvReporter = std::function<void(const std::string& message)>;

// Installs `reporter` (an empty one restores the standard-error default) and
// returns the one it replaces.
CsvReporter set_csv_reporter(CsvReporter reporter);

// Installs a reporter for the lifetime of this object.
class ScopedCsvReporter {
 public:
  explicit ScopedCsvReporter(CsvReporter reporter)
      : previous_(set_csv_reporter(std::move(reporter))) {}
  ~ScopedCsvReporter() { set_csv_reporter(std::move(previous_)); }
  ScopedCsvReporter(const ScopedCsvReporter&) = delete;
  ScopedCsvReporter& operator=(const ScopedCsvReporter&) = delete;

 private:
  CsvReporter previous_;
};

// The fields of `line`, blanks at both ends of the line removed. A field that
// begins with `quote` runs to a quote followed by the separator or the end of
// the line, holds the separator as text and reads two quotes as one; a quote
// inside an unquoted field is text. A separator at the end of the line adds
// no field after it; an empty line has no field. A quote that fits none of
// these rules is reported ("ERRORE elemento...") and skipped, and the rest of
// the field up to the separator is read as text. With `trace`
// every character and the result are reported as well.
std::vector<std::string> CSV2AR(std::string_view line, char separator = ',', char quote = '"',
                                bool trace = false);

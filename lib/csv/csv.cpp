#include "lib/csv/csv.h"

#include "platform/core/cp437.h"

#include <iostream>
#include "platform/core/callstack.h"

namespace {

void to_stderr(const std::string& message) {
  std::cerr << message << '\n';
}

CsvReporter& reporter() {
  static CsvReporter r = to_stderr;
  return r;
}

void report(const std::string& message) {
  reporter()(message);
}

const char* flag(bool b) {
  return b ? ".t." : ".f.";
}

}  // namespace

CsvReporter set_csv_reporter(CsvReporter r) {
  CsvReporter previous = std::move(reporter());
  reporter() = r ? std::move(r) : CsvReporter(to_stderr);
  return previous;
}

std::vector<std::string> CSV2AR(std::string_view line, char separator, char quote, bool trace) {
  ROUTINE("CSV2AR");
  const std::string whole = platform::core::trim(line);
  line = whole;

  std::vector<std::string> fields;
  std::string field;
  bool field_start = true;  // nothing of the current field read yet
  bool in_quotes = false;
  std::size_t open_pos = 0;  // where the quoted field began
  int quote_run = 0;         // consecutive quote characters, for the trace
  auto error = [&](std::size_t i) {
    report("ERRORE elemento" + std::to_string(i + 1) + " ch:" + line[i] +
           ";flg_ienclose:" + flag(in_quotes) + ";" + field + ";" + ";" + whole);
  };

  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    quote_run = c == quote ? quote_run + 1 : 0;
    if (trace) {
      report(whole + ";len:" + std::to_string(line.size()) + ";pos:" + std::to_string(i + 1) +
             ";campo:" + field + ";ch:" + c + ";nquote:" + std::to_string(quote_run) +
             ";flg_ienclose:" + flag(in_quotes));
    }
    const bool at_end = i + 1 == line.size();
    if (in_quotes) {
      if (c != quote) {
        field += c;
      } else if (!at_end && line[i + 1] == quote) {
        field += quote;
        ++i;
      } else if (at_end || line[i + 1] == separator) {
        in_quotes = false;
      } else {
        // Reported and skipped; the text after it up to the separator
        // belongs to the field.
        error(i);
        in_quotes = false;
      }
      continue;
    }
    if (c == separator) {
      fields.push_back(std::move(field));
      field.clear();
      field_start = true;
      continue;
    }
    if (c == quote && field_start) {
      in_quotes = true;
      open_pos = i;
      field_start = false;
      continue;
    }
    field_start = false;
    field += c;
  }
  // A quoted field left open: its opening quote closes nothing.
  if (in_quotes) error(open_pos);
  // A separator as the last character adds nothing after it.
  if (!line.empty() && !(line.back() == separator && field_start)) fields.push_back(field);

  if (trace) {
    std::string result;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (k > 0) result += ';';
      result += std::to_string(k + 1) + ":" + fields[k];
    }
    report(result);
  }
  return fields;
}

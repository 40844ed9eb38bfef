// Helpers for the print tests: running the outside tools that check our
// files, and reading files back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/paths.h"
#include "print/prdev.h"

namespace print::testing {

// This workstation's print file of the device "OUT" in the working folder,
// as it stands on disk; nothing when there is none.
inline std::optional<std::filesystem::path> out_listing() {
  return platform::os::find_existing(print::out_file());
}

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct ToolResult {
  int status = -1;
  std::string output;  // standard output only
};

// Runs a tool with its arguments (each quoted for the shell the test uses).
inline ToolResult run_tool(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& a : argv) {
    command += " '";
    for (char ch : a) command += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    command += "'";
  }
  command += " 2>/dev/null";
  ToolResult r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// What a tool writes on its standard error (its output is thrown away).
inline std::string tool_errors(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& a : argv) {
    command += " '";
    for (char ch : a) command += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    command += "'";
  }
  command += " 2>&1 >/dev/null";
  std::string errors;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) errors.append(buffer, n);
  ::pclose(pipe);
  return errors;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a print file as written (each line opens with CR LF), the
// printer codes before the first line standing as the first.
inline std::vector<std::string> print_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// A report line of `width` blanks with each value written from its column
// (from 1).
inline std::string line_with(std::size_t width,
                             std::initializer_list<std::pair<int, std::string>> values) {
  std::string l(width, ' ');
  for (const auto& [col, v] : values) l.replace(static_cast<std::size_t>(col - 1), v.size(), v);
  return l;
}

// Lines of one page of text, trailing blanks cut, the blank lines at the top
// and bottom of the page left out, and the columns every line leaves free on
// the left (the page margin) taken away.
inline std::vector<std::string> page_lines(const std::string& page) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= page.size()) {
    std::size_t end = page.find('\n', start);
    if (end == std::string::npos) end = page.size();
    std::string line = page.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  std::size_t margin = std::string::npos;
  for (const std::string& l : lines)
    if (!l.empty()) margin = std::min(margin, l.find_first_not_of(' '));
  if (margin != std::string::npos)
    for (std::string& l : lines) l.erase(0, std::min(margin, l.size()));
  return lines;
}

// The text of page n of a PDF document laid out on a grid of `width` points
// per character, as page_lines() gives it. The crop starts a point short of
// the left margin, so no glyph falls half-way between two grid columns.
inline std::vector<std::string> pdf_page_text(const std::string& pdf, int n, double width);

// The pages of a text split at form feeds; a form feed at the end opens none.
inline std::vector<std::string> split_pages(const std::string& text) {
  std::vector<std::string> pages;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\f', start);
    if (end == std::string::npos) end = text.size();
    pages.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pages;
}

inline std::vector<std::string> pdf_page_text(const std::string& pdf, int n, double width) {
  const auto r = run_tool({"pdftotext", "-layout", "-fixed", std::to_string(width), "-x", "17",
                           "-y", "0", "-W", "600", "-H", "842", "-f", std::to_string(n), "-l",
                           std::to_string(n), pdf, "-"});
  if (r.status != 0) return {"pdftotext failed"};
  return page_lines(split_pages(r.output).at(0));
}

}  // namespace print::testing

#include "platform/console/screen_text.h"

namespace print::testing {

// Where the alert box of a 25 x 80 screen shows the lines of a message with
// the single "Ok" button (or buttons `buttons_width` wide in all).
inline std::vector<platform::console::ScreenExpect> alert_lines(
    const std::vector<std::string>& utf8_lines, int buttons_width = 6) {
  const auto length = [](const std::string& s) {
    int len = 0;
    for (unsigned char ch : s) len += (ch & 0xC0) != 0x80;
    return len;
  };
  int width = buttons_width;
  for (const std::string& l : utf8_lines) width = std::max(width, length(l));
  const int n = static_cast<int>(utf8_lines.size());
  const int top = (25 - 4 - n) / 2;
  const int left = (80 - 4 - width) / 2;
  std::vector<platform::console::ScreenExpect> out;
  for (int i = 0; i < n; ++i) {
    const int len = length(utf8_lines[static_cast<std::size_t>(i)]);
    out.push_back({.text = utf8_lines[static_cast<std::size_t>(i)],
                   .top = top + 1 + i,
                   .left = left + 2 + (width - len) / 2,
                   .width = len});
  }
  return out;
}

inline platform::console::ScreenExpect alert_line(const std::string& utf8_line,
                                                  int buttons_width = 6) {
  return alert_lines({utf8_line}, buttons_width).front();
}

}  // namespace print::testing

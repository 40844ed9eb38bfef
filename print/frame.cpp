/*
 * Writes the page frame of reports. PageFrame counts the lines of the current page around
 * print::line: when the count is 0 it opens the page with PRTHEADER, and when the count reaches
 * the page length it closes the page with PRTSKIPPG, which ejects the page and resets the count.
 * header_line fills in the page and date placeholders that PRTHEADER finds in header lines.
 */
#include "print/frame.h"

#include <algorithm>

#include "platform/core/callstack.h"
#include "platform/core/date.h"
#include "print/job.h"

namespace print {

std::string header_line(std::string line, int page) {
  if (const std::size_t at = line.find("##"); at != std::string::npos) {
    std::string number = std::to_string(page);
    // The number is padded to two characters only, so a longer number is written whole: page 100
    // lengthens the line by one character.
    if (number.size() < 2) number.insert(0, 2 - number.size(), ' ');
    line.replace(at, 2, number);
  }
  // The placeholder is filled exactly: a four-digit year where it has room
  // for one, two digits otherwise, so the date never runs into what follows.
  if (const std::size_t at = line.find("@@-@@-@@"); at != std::string::npos) {
    const bool long_year = line.compare(at, 10, "@@-@@-@@@@") == 0;
    const std::string date =
        platform::core::Date::today().format(long_year ? "dd-mm-yyyy" : "dd-mm-yy");
    line.replace(at, date.size(), date);
  }
  return line;
}

void PageFrame::line(const std::string& text) {
  // The page is checked for being full before a line is written, so a full last page is closed
  // only by finish(). count_ includes the header lines that PRTHEADER reports, so page_length_
  // counts the header and the body together.
  if (count_ >= page_length_) break_page();
  if (count_ == 0) count_ = PRTHEADER(header_, page_);
  print::line(text);
  ++count_;
}

void PageFrame::break_page() {
  // An empty page gets no footer and no eject, and the page number stays as it is, so a repeated
  // break does nothing.
  if (count_ == 0) return;
  count_ = PRTSKIPPG(footer_);
  ++page_;
}

void PageFrame::finish(bool interrupted) {
  // page_ is not advanced here because no page follows.
  if (count_ > 0) count_ = PRTSKIPPG(footer_, interrupted);
}

std::string rule_line(int width, char left, char right) {
  std::string line(static_cast<std::size_t>(width), '\xC4');
  line.front() = left;
  line.back() = right;
  return line;
}

std::string framed_line(const std::string& text, int width) {
  std::string line(static_cast<std::size_t>(width), ' ');
  line.replace(0, std::min(text.size(), line.size()), text.substr(0, line.size()));
  line.front() = '\xB3';
  line.back() = '\xB3';
  return line;
}

}  // namespace print

int PRTHEADER(const std::vector<std::string>& header, int page) {
  ROUTINE("PRTHEADER");
  // Most lines hold no placeholder: they are printed without a copy.
  for (const std::string& line : header) {
    if (line.find('#') == std::string::npos && line.find('@') == std::string::npos)
      print::line(line);
    else
      print::line(print::header_line(line, page));
  }
  return static_cast<int>(header.size());
}

int PRTSKIPPG(const std::vector<std::string>& footer, bool interrupted) {
  ROUTINE("PRTSKIPPG");
  for (const std::string& line : footer) print::line(line);
  if (interrupted) print::line("* STAMPA INTERROTTA *");
  print::eject();
  return 0;
}

// The page frame of tabular reports: a header with page number and date at
// the top of each page, a footer and a page eject at the bottom.
#pragma once

#include <string>
#include <vector>

// Writes the header lines, each on a new line of the print stream: the first
// "##" becomes the page number (as many digits as it needs, at least two,
// right-aligned), "@@-@@-@@@@" today's date as dd-mm-yyyy and a shorter
// "@@-@@-@@" as dd-mm-yy. Returns the number of lines.
int PRTHEADER(const std::vector<std::string>& header, int page);
// Writes the footer lines, "* STAMPA INTERROTTA *" when interrupted, and
// ejects the page. Returns 0, the line count of the next page.
int PRTSKIPPG(const std::vector<std::string>& footer, bool interrupted = false);

namespace print {

// A box-drawing line of `width` characters: `left`, horizontal bars, `right`.
std::string rule_line(int width, char left, char right);
// `text` on a line of `width` characters between two vertical bars, which
// overwrite its first and last character.
std::string framed_line(const std::string& text, int width);

// One header line as PRTHEADER writes it.
std::string header_line(std::string line, int page);

// The page loop every tabular report follows: before each line a full page
// is closed with the footer and the next page opened with the header; the
// last page is closed by finish().
class PageFrame {
 public:
  PageFrame(std::vector<std::string> header, std::vector<std::string> footer, int page_length)
      : header_(std::move(header)), footer_(std::move(footer)), page_length_(page_length) {}

  // Writes one report line on the current page.
  void line(const std::string& text);
  // Closes the page now (a report that also ends pages at a change of month).
  void break_page();
  // Closes the last page when it holds anything; `interrupted` for a report
  // stopped with Esc.
  void finish(bool interrupted = false);

  int page() const { return page_; }
  int count() const { return count_; }

 private:
  std::vector<std::string> header_;
  std::vector<std::string> footer_;
  int page_length_;
  int page_ = 1;
  int count_ = 0;
};

}  // namespace print

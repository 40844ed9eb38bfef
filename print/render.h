// The renderer of print files: the code page 437 text, line and page breaks
// and the printer codes the reports emit, drawn as A4 pages of a PDF document
// in an embedded monospaced font, each glyph as wide as its pitch so columns
// written at fixed positions stay aligned.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace print {

// A stretch of one line in one pitch and weight.
struct TextRun {
  double x = 0;             // points from the left margin
  double y = 0;             // points from the top margin to the top of the line
  double pitch = 10;        // characters per inch
  double line_height = 12;  // points, 72 / lines per inch
  bool bold = false;
  std::string text;  // code page 437 bytes, no control bytes
  bool operator==(const TextRun&) const = default;
};

struct RenderedPage {
  std::vector<TextRun> runs;
};

inline constexpr double kTopMargin = 36;    // 0.5 inch
inline constexpr double kLeftMargin = 18;   // 0.25 inch
inline constexpr double kPageLength = 792;  // 66 lines at 6 per inch
inline constexpr double kA4Width = 595.276;
inline constexpr double kA4Height = 841.89;

// Lays a print file out as pages. Escape sequences it does not know are
// skipped whole; a line that would pass the bottom starts a new page; the
// characters of a line that would pass the page's right edge are left out. There
// is always at least one page; a form feed at the very end adds none.
std::vector<RenderedPage> layout_print_file(std::string_view bytes);

// Writes the PDF document `pdf` from the print file `prn`. False when the
// print file cannot be read, the font is missing or the document cannot be
// written (nothing is left under `pdf` then); `error` says why.
bool render_pdf(const std::string& prn, const std::string& pdf, std::string* error = nullptr);

}  // namespace print

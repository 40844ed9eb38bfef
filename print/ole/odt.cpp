/*
 * Builds an OpenDocument text file from a queue of blocks that the writer's calls add: paragraphs,
 * groups of lines with an optional colour, and tables. Each block is marked to start a new page
 * when page_break came before it. content() turns the queue into content.xml in two passes. The
 * first pass collects the colours and whether any table is present, so only the styles in use are
 * declared; the second writes each block. save() packs the media type, the manifest and
 * content.xml into a ZIP at the path named by a URL, and paragraph_body cleans, converts and
 * escapes the code page 437 text.
 */
#include "print/ole/odt.h"

#include <algorithm>

#include "lib/zip/zip.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/os/paths.h"
#include "print/ole/ole.h"

namespace print::ole {

namespace {

// The same media type is named again in the manifest's root entry.
constexpr const char* kMime = "application/vnd.oasis.opendocument.text";

const char* kManifest =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    "\n"
    R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">)"
    R"(<manifest:file-entry manifest:full-path="/" manifest:version="1.2" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
    R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
    R"(</manifest:manifest>)";

// Works byte by byte. Bytes of a UTF-8 multi-byte sequence are never these ASCII values, so they
// pass through unchanged.
std::string escape(std::string_view utf8) {
  std::string out;
  for (char ch : utf8) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(ch);
    }
  }
  return out;
}

// Paragraph text with its blanks kept: the format folds runs of blanks, so
// each run beyond its first blank is written as <text:s/>. Control bytes
// become blanks, or are left out with `drop_controls`.
std::string paragraph_body(const std::string& cp437, bool drop_controls = false) {
  // Control bytes are 0x00 to 0x1F and 0x7F.
  std::string clean;
  for (char ch : cp437) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) {
      if (!drop_controls) clean.push_back(' ');
    } else {
      clean.push_back(ch);
    }
  }
  std::string out;
  std::size_t i = 0;
  // Example: "a   b" with three blanks gives "a", then a plain space and <text:s text:c="2"/>,
  // then "b". A leading run of two gives <text:s text:c="2"/> with no plain space. A single blank
  // inside the text stays a plain space.
  while (i < clean.size()) {
    if (clean[i] == ' ') {
      std::size_t n = 0;
      while (i + n < clean.size() && clean[i + n] == ' ') ++n;
      // A leading blank is folded too, so it is always written as a space element.
      const bool lead = i == 0;
      if (!lead) out.push_back(' ');
      const std::size_t rest = lead ? n : n - 1;
      if (rest == 1) out += "<text:s/>";
      if (rest > 1) out += "<text:s text:c=\"" + std::to_string(rest) + "\"/>";
      i += n;
    } else {
      const std::size_t start = i;
      while (i < clean.size() && clean[i] != ' ') ++i;
      // Only the words between blanks are converted and escaped; the blanks need neither.
      out += escape(platform::core::cp437_to_utf8(clean.substr(start, i - start)));
    }
  }
  return out;
}

// The style name follows from the colour number, so 255 gives "C255", and blocks of the same
// colour share one style.
std::string colour_style(long colour) {
  return "C" + std::to_string(colour);
}

// Writes bits 23 to 0 as six hex digits, high first: 0xFF0000 gives "#ff0000". Any bits above 23
// are dropped.
std::string hex_colour(long colour) {
  static const char* digits = "0123456789abcdef";
  std::string out = "#";
  for (int shift = 20; shift >= 0; shift -= 4) out.push_back(digits[(colour >> shift) & 0xF]);
  return out;
}

// The amount as the format keeps a number: "-1234.50".
std::string value_text(platform::core::Money m) {
  return m.text();
}

}  // namespace

// The pending break moves onto this block and is cleared, so a break applies only to the next
// block added. The same holds for lines and table.
void OdtWriter::paragraph(const std::string& text) {
  Block b;
  b.text = text;
  b.new_page = pending_break_;
  blocks_.push_back(std::move(b));
  pending_break_ = false;
}

void OdtWriter::lines(const std::vector<std::string>& lines, std::optional<long> colour) {
  Block b;
  b.kind = Block::Kind::lines;
  b.lines = lines;
  b.colour = colour;
  b.new_page = pending_break_;
  blocks_.push_back(std::move(b));
  pending_break_ = false;
}

void OdtWriter::table(const std::vector<std::vector<OdtCell>>& rows) {
  Block b;
  b.kind = Block::Kind::table;
  b.rows = rows;
  b.new_page = pending_break_;
  blocks_.push_back(std::move(b));
  pending_break_ = false;
}

void OdtWriter::page_break() {
  // Several breaks in a row before one block give a single page break.
  pending_break_ = true;
}

std::string OdtWriter::content() const {
  // sans_bold picks the font and adds bold; the same text properties go into both P1 and P2.
  const std::string font = options_.sans_bold ? "DejaVu Sans" : "DejaVu Sans Mono";
  const std::string text_properties = "<style:text-properties style:font-name=\"" + font +
                                      "\" fo:font-size=\"10pt\"" +
                                      (options_.sans_bold ? " fo:font-weight=\"bold\"" : "") + "/>";
  std::string out =
      R"(<?xml version="1.0" encoding="UTF-8"?>)"
      "\n"
      R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
      R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
      R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
      R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
      R"(xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" )"
      R"(xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2">)";
  out += "<office:font-face-decls><style:font-face style:name=\"" + font +
         "\" svg:font-family=\"'" + font + "'\" " +
         (options_.sans_bold ? "style:font-family-generic=\"swiss\" style:font-pitch=\"variable\""
                             : "style:font-pitch=\"fixed\"") +
         "/></office:font-face-decls><office:automatic-styles>";
  out += R"(<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties )"
         R"(fo:margin-top="0cm" fo:margin-bottom="0cm"/>)" +
         text_properties + "</style:style>";
  // P2 is P1 with a page break before it, and every block marked new_page uses it.
  out += R"(<style:style style:name="P2" style:family="paragraph" style:parent-style-name="P1">)"
         R"(<style:paragraph-properties fo:break-before="page" fo:margin-top="0cm" )"
         R"(fo:margin-bottom="0cm"/>)" +
         text_properties + "</style:style>";
  std::vector<long> colours;
  bool tables = false;
  // First pass: each colour is kept once, in the order it first appears, and tables records
  // whether the table styles are needed.
  for (const Block& b : blocks_) {
    if (b.colour && std::find(colours.begin(), colours.end(), *b.colour) == colours.end())
      colours.push_back(*b.colour);
    tables = tables || b.kind == Block::Kind::table;
  }
  for (long c : colours)
    out += "<style:style style:name=\"" + colour_style(c) +
           "\" style:family=\"text\"><style:text-properties fo:color=\"" + hex_colour(c) +
           "\"/></style:style>";
  if (tables)
    out += R"(<style:style style:name="TB" style:family="table"><style:table-properties )"
           R"(style:width="17cm" table:align="margins" fo:background-color="#ffffff"/>)"
           R"(</style:style><style:style style:name="TC" style:family="table-cell">)"
           R"(<style:table-cell-properties fo:padding="0.05cm" )"
           R"(fo:border="0.5pt solid #000000"/></style:style>)";
  out += "</office:automatic-styles><office:body><office:text>";
  int table_number = 0;
  for (const Block& b : blocks_) {
    const std::string style = b.new_page ? "P2" : "P1";
    switch (b.kind) {
      case Block::Kind::paragraph:
        out += "<text:p text:style-name=\"" + style + "\">" + paragraph_body(b.text) + "</text:p>";
        break;
      case Block::Kind::lines: {
        std::string body;
        for (const std::string& l : b.lines)
          body += paragraph_body(l, /*drop_controls=*/true) + "<text:line-break/>";
        if (b.colour)
          body = "<text:span text:style-name=\"" + colour_style(*b.colour) + "\">" + body +
                 "</text:span>";
        out += "<text:p text:style-name=\"" + style + "\">" + body + "</text:p>";
        break;
      }
      case Block::Kind::table: {
        // A page break before a table goes on an empty paragraph of its own.
        if (b.new_page) out += R"(<text:p text:style-name="P2"/>)";
        // The column count is the longest row, at least 1. Shorter rows are padded with default
        // cells: rows of 2 and 3 cells give 3 columns, and the first row gets one empty cell.
        std::size_t columns = 1;
        for (const auto& row : b.rows) columns = std::max(columns, row.size());
        out += "<table:table table:name=\"Tabella" + std::to_string(++table_number) +
               "\" table:style-name=\"TB\"><table:table-column table:number-columns-repeated=\"" +
               std::to_string(columns) + "\"/>";
        for (const auto& row : b.rows) {
          out += "<table:table-row>";
          for (std::size_t c = 0; c < columns; ++c) {
            const OdtCell cell = c < row.size() ? row[c] : OdtCell{};
            if (cell.amount) {
              std::string shown = value_text(*cell.amount);
              // office:value keeps the dot form, while the shown text uses a comma: "-1234.50"
              // appears as "-1234,50".
              shown[shown.find('.')] = ',';
              out +=
                  "<table:table-cell table:style-name=\"TC\" office:value-type=\"float\" "
                  "office:value=\"" +
                  value_text(*cell.amount) + "\"><text:p text:style-name=\"P1\">" + shown +
                  "</text:p></table:table-cell>";
            } else {
              out +=
                  "<table:table-cell table:style-name=\"TC\" office:value-type=\"string\">"
                  "<text:p text:style-name=\"P1\">" +
                  paragraph_body(cell.text, /*drop_controls=*/true) +
                  "</text:p></table:table-cell>";
            }
          }
          out += "</table:table-row>";
        }
        out += "</table:table>";
        break;
      }
    }
  }
  // A break after the last block has no block to carry it, so it becomes an empty P2 paragraph at
  // the end.
  if (pending_break_) out += R"(<text:p text:style-name="P2"/>)";
  out += "</office:text></office:body></office:document-content>";
  return out;
}

bool OdtWriter::save(const std::string& path, std::string* error) const {
  lib::zip::Writer w;
  const platform::core::LocalTime now = platform::core::clock().now();
  // The media type comes first and stored, so tools can recognise the file.
  const bool saved = w.open(platform::os::from_system_path(path_of_url(path))) &&
                     w.add_data(kMime, {.name = "mimetype", .level = 0}, now) &&
                     w.add_data(kManifest, {.name = "META-INF/manifest.xml"}, now) &&
                     w.add_data(content(), {.name = "content.xml"}, now) && w.close();
  // The writer's message is copied out only on failure and only when the caller asked for it.
  if (!saved && error != nullptr) *error = w.error();
  return saved;
}

}  // namespace print::ole

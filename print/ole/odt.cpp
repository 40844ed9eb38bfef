#include "print/ole/odt.h"

#include "lib/zip/zip.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/os/paths.h"
#include "print/ole/ole.h"

namespace print::ole {

namespace {

constexpr const char* kMime = "application/vnd.oasis.opendocument.text";

const char* kManifest =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    "\n"
    R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">)"
    R"(<manifest:file-entry manifest:full-path="/" manifest:version="1.2" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
    R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
    R"(</manifest:manifest>)";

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
// each run beyond its first blank is written as <text:s/>.
std::string paragraph_body(const std::string& cp437) {
  std::string clean = cp437;
  for (char& ch : clean) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) ch = ' ';
  }
  std::string out;
  std::size_t i = 0;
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
      out += escape(platform::core::cp437_to_utf8(clean.substr(start, i - start)));
    }
  }
  return out;
}

}  // namespace

void OdtWriter::paragraph(const std::string& text) {
  paragraphs_.push_back({text, pending_break_});
  pending_break_ = false;
}

void OdtWriter::page_break() {
  pending_break_ = true;
}

std::string OdtWriter::content() const {
  std::string out =
      R"(<?xml version="1.0" encoding="UTF-8"?>)"
      "\n"
      R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
      R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
      R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
      R"(xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" )"
      R"(xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2">)"
      R"(<office:font-face-decls><style:font-face style:name="DejaVu Sans Mono" )"
      R"(svg:font-family="'DejaVu Sans Mono'" style:font-pitch="fixed"/></office:font-face-decls>)"
      R"(<office:automatic-styles>)"
      R"(<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties )"
      R"(fo:margin-top="0cm" fo:margin-bottom="0cm"/><style:text-properties )"
      R"(style:font-name="DejaVu Sans Mono" fo:font-size="10pt"/></style:style>)"
      R"(<style:style style:name="P2" style:family="paragraph" style:parent-style-name="P1">)"
      R"(<style:paragraph-properties fo:break-before="page" fo:margin-top="0cm" )"
      R"(fo:margin-bottom="0cm"/><style:text-properties style:font-name="DejaVu Sans Mono" )"
      R"(fo:font-size="10pt"/></style:style>)"
      R"(</office:automatic-styles><office:body><office:text>)";
  for (const Paragraph& p : paragraphs_)
    out += std::string("<text:p text:style-name=\"") + (p.new_page ? "P2" : "P1") + "\">" +
           paragraph_body(p.text) + "</text:p>";
  if (pending_break_) out += R"(<text:p text:style-name="P2"/>)";
  out += "</office:text></office:body></office:document-content>";
  return out;
}

bool OdtWriter::save(const std::string& path) const {
  lib::zip::Writer w;
  if (!w.open(platform::os::from_system_path(path_of_url(path)))) return false;
  const platform::core::LocalTime now = platform::core::clock().now();
  // The media type comes first and stored, so tools can recognise the file.
  return w.add_data(kMime, {.name = "mimetype", .level = 0}, now) &&
         w.add_data(kManifest, {.name = "META-INF/manifest.xml"}, now) &&
         w.add_data(content(), {.name = "content.xml"}, now) && w.close();
}

}  // namespace print::ole

#include "print/render.h"

#include <hpdf.h>
#include <hpdf_font.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>

#include "platform/core/cp437.h"
#include "platform/os/file.h"
#include "platform/os/new_file.h"
#include "platform/os/paths.h"

namespace print {

namespace {

constexpr char kEsc = 0x1B;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
// Advance width of every glyph of the font, in ems (1233 of 2048 units).
constexpr double kGlyphAdvance = 1233.0 / 2048.0;

// The printer's state while the file is read.
struct Printer {
  double base_pitch = 10;
  bool compressed = false;
  bool double_width = false;
  bool bold = false;
  double line_height = 12;
  double x = 0;
  double y = 0;
  bool page_touched = false;  // something was printed or fed on this page
  std::vector<RenderedPage> pages;
  RenderedPage page;

  void reset() {
    base_pitch = 10;
    compressed = false;
    double_width = false;
    bold = false;
    line_height = 12;
  }

  double pitch() const {
    double p = base_pitch;
    if (compressed) p = base_pitch == 12 ? 20 : base_pitch * 12.0 / 7.0;
    if (double_width) p /= 2;
    // Codes asking for absurd pitches still give glyphs the page can show.
    return std::clamp(p, 1.0, 100.0);
  }

  void set_line_height(double points) { line_height = std::clamp(points, 1.0, kPageLength); }

  void end_page() {
    pages.push_back(std::move(page));
    page = {};
    x = 0;
    y = 0;
    page_touched = false;
  }

  void line_feed(double height) {
    y += height;
    page_touched = true;
    if (y + line_height > kPageLength + 0.001) end_page();
  }

  void glyph(char ch) {
    const double p = pitch();
    // Text past the page's right edge is cut whole characters at a time, as
    // paper would: no glyph half off the page, and no line of any length
    // grows a run the page cannot show.
    if (kLeftMargin + x + 72.0 / p > kA4Width + 0.001) {
      x += 72.0 / p;
      return;
    }
    TextRun* run = page.runs.empty() ? nullptr : &page.runs.back();
    if (run == nullptr || run->y != y || run->pitch != p || run->bold != bold ||
        run->line_height != line_height ||
        std::abs(run->x + 72.0 / p * static_cast<double>(run->text.size()) - x) > 0.001) {
      page.runs.push_back(
          {.x = x, .y = y, .pitch = p, .line_height = line_height, .bold = bold, .text = {}});
      run = &page.runs.back();
    }
    run->text.push_back(ch);
    x += 72.0 / p;
    page_touched = true;
  }
};

// A PCL parameterized sequence after ESC and its parameterized character:
// an optional group character, then value and parameter pairs; a lower-case
// parameter continues, an upper-case one ends it. Returns the position after.
std::size_t pcl_sequence(std::string_view b, std::size_t i, Printer& p) {
  const char kind = b[i++];
  char group = 0;
  if (i < b.size() && b[i] >= 0x60 && b[i] <= 0x7E) group = b[i++];
  while (i < b.size()) {
    const std::size_t start = i;
    while (i < b.size() &&
           (b[i] == '+' || b[i] == '-' || b[i] == '.' || (b[i] >= '0' && b[i] <= '9')))
      ++i;
    if (i >= b.size()) break;
    const char param = b[i++];
    const std::string number(b.substr(start, i - 1 - start));
    const double value = number.empty() ? 0 : std::atof(number.c_str());
    const char command = static_cast<char>(param & ~0x20);
    if (kind == '(' && group == 's') {
      if (command == 'H' && value > 0) {
        p.base_pitch = value;
        p.compressed = false;
      }
      if (command == 'B') p.bold = value > 0;
    } else if (kind == '&' && group == 'l') {
      if (command == 'D' && value > 0) p.set_line_height(72.0 / value);
      if (command == 'C' && value > 0) p.set_line_height(value * 72.0 / 48.0);
    } else if (kind == '&' && group == 'k') {
      if (command == 'H' && value > 0) p.base_pitch = 120.0 / value;
      if (command == 'S') p.base_pitch = value == 2 ? 16.67 : value == 4 ? 12 : 10;
    }
    // Data that follows the command (fonts, raster rows, transparent print).
    if (command == 'W' || (kind == '&' && group == 'p' && command == 'X'))
      i += static_cast<std::size_t>(std::clamp(value, 0.0, static_cast<double>(b.size() - i)));
    if (param < 0x60 || param > 0x7E) break;  // upper case ends the sequence
  }
  return i;
}

// An ESC/P command after ESC; returns the position after it and its
// arguments (past the end when they are cut off).
std::size_t escp_command(std::string_view b, std::size_t i, Printer& p) {
  const auto arg = [&](std::size_t k) -> int {
    return i + k < b.size() ? static_cast<unsigned char>(b[i + k]) : -1;
  };
  const char c = b[i];
  switch (c) {
    case '@':
      p.reset();
      return i + 1;
    case 'E':
    case 'G':
      p.bold = true;
      return i + 1;
    case 'F':
    case 'H':
      p.bold = false;
      return i + 1;
    case 'M':
      p.base_pitch = 12;
      return i + 1;
    case 'P':
      p.base_pitch = 10;
      return i + 1;
    case 'g':
      p.base_pitch = 15;
      return i + 1;
    case '0':
    case '\0':
      p.line_height = 9;
      return i + 1;
    case '2':
    case '\x02':
      p.line_height = 12;
      return i + 1;
    case '1':
      p.line_height = 7;
      return i + 1;
    case '\x0F':
      p.compressed = true;
      return i + 1;
    case '3':
      if (arg(1) > 0) p.set_line_height(arg(1) * 72.0 / 216.0);
      return i + 2;
    case 'A':
      if (arg(1) > 0) p.set_line_height(arg(1));
      return i + 2;
    case 'W':
      if (arg(1) >= 0) p.double_width = (arg(1) & 1) != 0;
      return i + 2;
    case 'J':
      if (arg(1) >= 0) p.line_feed(arg(1) * 72.0 / 216.0);
      return i + 2;
    case '!':
      if (arg(1) >= 0) {
        const int n = arg(1);
        p.base_pitch = (n & 1) ? 12 : 10;
        p.compressed = (n & 4) != 0;
        p.bold = (n & 8) != 0;
        p.double_width = (n & 32) != 0;
      }
      return i + 2;
    case 'C':
      return arg(1) == 0 ? i + 3 : i + 2;
    case 'S':
    case 'x':
    case '-':
    case 'l':
    case 'Q':
    case 't':
    case 'R':
    case 'k':
    case 'p':
    case 'U':
    case 'N':
    case 'w':
    case 'r':
    case 'a':
    case 'q':
    case 'X':
    case 'c':
    case '/':
      return i + 2;
    case '$':
    case '\\':
      return i + 3;
    case 'K':
    case 'L':
    case 'Y':
    case 'Z': {
      if (arg(2) < 0) return b.size();
      return i + 3 + static_cast<std::size_t>(arg(1) + 256 * arg(2));
    }
    case '*': {
      if (arg(3) < 0) return b.size();
      const int m = arg(1);
      const std::size_t per = m >= 71 ? 6 : m >= 32 ? 3 : 1;
      return i + 4 + per * static_cast<std::size_t>(arg(2) + 256 * arg(3));
    }
    case 'D':
    case 'B': {
      std::size_t k = i + 1;
      while (k < b.size() && b[k] != '\0') ++k;
      return k + 1;
    }
    default:
      return i + 1;  // an unknown command of one character
  }
}

}  // namespace

std::vector<RenderedPage> layout_print_file(std::string_view b) {
  Printer p;
  std::size_t i = 0;
  while (i < b.size()) {
    const auto ch = static_cast<unsigned char>(b[i]);
    if (ch == 0x1B) {
      ++i;
      if (i >= b.size()) break;
      if (b[i] >= 0x21 && b[i] <= 0x2F && b[i] != '-' && b[i] != '/' && b[i] != '!' &&
          b[i] != '$' && b[i] != '*')
        i = pcl_sequence(b, i, p);
      else if (b[i] == '*' && i + 1 < b.size() && b[i + 1] >= 0x60 && b[i + 1] <= 0x7E)
        i = pcl_sequence(b, i, p);  // PCL raster and graphics, not ESC/P bit images
      else
        i = escp_command(b, i, p);
      continue;
    }
    ++i;
    switch (ch) {
      case '\r':
        p.x = 0;
        break;
      case '\n':
      case 0x0B:
        p.line_feed(p.line_height);
        break;
      case '\f':
        p.end_page();
        break;
      case '\b':
        p.x = std::max(0.0, p.x - 72.0 / p.pitch());
        break;
      case '\t': {
        const double tab = 8 * 72.0 / p.pitch();
        p.x = (std::floor(p.x / tab + 0.001) + 1) * tab;
        break;
      }
      case 0x0F:
        p.compressed = true;
        break;
      case 0x12:
        p.compressed = false;
        break;
      case 0x0E:
        p.double_width = true;
        break;
      case 0x14:
        p.double_width = false;
        break;
      default:
        if (ch >= 0x20 && ch != 0x7F) p.glyph(static_cast<char>(ch));
        break;
    }
  }
  if (!p.page.runs.empty() || p.pages.empty()) p.end_page();
  return std::move(p.pages);
}

namespace {

struct Doc {
  HPDF_Doc pdf = nullptr;
  HPDF_STATUS error = HPDF_OK;
  HPDF_STATUS detail = 0;
};

void on_error(HPDF_STATUS error, HPDF_STATUS detail, void* user) {
  auto* d = static_cast<Doc*>(user);
  if (d->error == HPDF_OK) {
    d->error = error;
    d->detail = detail;
  }
}

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// The code page 437 bytes drawn in one font.
using Drawn = std::array<bool, 256>;

// The font's text map (ToUnicode), from each code drawn to its character.
// The library's own map for its UTF-8 encoder holds a CID range, which a
// text map may not, so extraction tools warn and guess; this one lists the
// codes the pages use, which are the characters' own Unicode values.
void write_text_map(HPDF_Font font, const Drawn& drawn) {
  std::set<char32_t> codes;
  for (std::size_t b = 0; b < drawn.size(); ++b)
    if (drawn[b]) codes.insert(platform::core::kCp437ToUnicode[b]);
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // At most a hundred entries to a block.
  auto it = codes.begin();
  while (it != codes.end()) {
    const std::size_t n =
        std::min<std::size_t>(100, static_cast<std::size_t>(std::distance(it, codes.end())));
    map += std::to_string(n) + " beginbfchar\n";
    for (std::size_t i = 0; i < n; ++i, ++it) {
      char entry[24];
      std::snprintf(entry, sizeof entry, "<%04X> <%04X>\n", static_cast<unsigned>(*it),
                    static_cast<unsigned>(*it));
      map += entry;
    }
    map += "endbfchar\n";
  }
  map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

  auto* stream = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(font, "ToUnicode", HPDF_OCLASS_DICT));
  if (stream != nullptr && stream->stream != nullptr) {
    HPDF_MemStream_FreeData(stream->stream);
    // What made it a character-code map for the encoder, not a text map.
    for (const char* key : {"Type", "CMapName", "CIDSystemInfo", "WMode"})
      (void)HPDF_Dict_RemoveElement(stream, key);
  } else {
    stream = HPDF_DictStream_New(font->mmgr, static_cast<HPDF_FontAttr>(font->attr)->xref);
    if (stream == nullptr || HPDF_Dict_Add(font, "ToUnicode", stream) != HPDF_OK) return;
  }
  // A failure is recorded by the document's error handler.
  (void)HPDF_Stream_Write(stream->stream, reinterpret_cast<const HPDF_BYTE*>(map.data()),
                          static_cast<HPDF_UINT>(map.size()));
}

// The library gives the descendant font of its UTF-8 encoder the character
// collection "Adobe-Identity-H", the encoding's name, which readers do not
// know; the collection of glyph-index codes is "Adobe-Identity".
void name_collection(HPDF_Font font) {
  const auto attr = static_cast<HPDF_FontAttr>(font->attr);
  if (attr == nullptr || attr->descendant_font == nullptr) return;
  auto* info = static_cast<HPDF_Dict>(
      HPDF_Dict_GetItem(attr->descendant_font, "CIDSystemInfo", HPDF_OCLASS_DICT));
  if (info == nullptr) return;
  // A failure is recorded by the document's error handler.
  (void)HPDF_Dict_Add(info, "Ordering", HPDF_String_New(font->mmgr, "Identity", nullptr));
}

}  // namespace

bool render_pdf(const std::string& prn, const std::string& pdf, std::string* error) {
  platform::os::File in = platform::os::File::open(prn, platform::os::File::Mode::read);
  if (!in.is_open()) return fail(error, in.error_text());
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const std::int64_t n = in.read(buffer, sizeof buffer);
    if (n < 0) return fail(error, in.error_text());
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  in.close();
  const std::vector<RenderedPage> pages = layout_print_file(bytes);

  Doc doc;
  doc.pdf = HPDF_New(on_error, &doc);
  if (doc.pdf == nullptr) return fail(error, "libharu: memoria insufficiente");
  const std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, void (*)(HPDF_Doc)> guard(doc.pdf,
                                                                                   HPDF_Free);
  HPDF_SetCompressionMode(doc.pdf, HPDF_COMP_ALL);
  HPDF_UseUTFEncodings(doc.pdf);
  HPDF_SetCurrentEncoder(doc.pdf, "UTF-8");
  const char* regular_name = HPDF_LoadTTFontFromFile(doc.pdf, kFontFile, HPDF_TRUE);
  const char* bold_name = HPDF_LoadTTFontFromFile(doc.pdf, kBoldFontFile, HPDF_TRUE);
  if (regular_name == nullptr || bold_name == nullptr)
    return fail(error, std::string("font non trovato: ") + kFontFile);
  HPDF_Font regular = HPDF_GetFont(doc.pdf, regular_name, "UTF-8");
  HPDF_Font bold = HPDF_GetFont(doc.pdf, bold_name, "UTF-8");
  Drawn drawn_regular{}, drawn_bold{};
  for (const RenderedPage& rp : pages) {
    HPDF_Page page = doc.error == HPDF_OK ? HPDF_AddPage(doc.pdf) : nullptr;
    if (page == nullptr) break;  // the error is reported below
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(kA4Width));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(kA4Height));
    if (rp.runs.empty()) continue;
    HPDF_Page_BeginText(page);
    for (const TextRun& run : rp.runs) {
      const double width = 72.0 / run.pitch;
      // As tall as the line allows, but never squeezed past what the
      // format's horizontal scaling (at most 300%) can widen again.
      const double size =
          std::max(std::min(width / kGlyphAdvance, run.line_height), width / (kGlyphAdvance * 3));
      HPDF_Page_SetFontAndSize(page, run.bold ? bold : regular, static_cast<HPDF_REAL>(size));
      HPDF_Page_SetHorizontalScalling(
          page, static_cast<HPDF_REAL>(100.0 * width / (kGlyphAdvance * size)));
      const double baseline = kA4Height - (kTopMargin + run.y + run.line_height * 0.78);
      // Words at their exact places, blanks as gaps: text extraction then
      // measures the gaps instead of guessing blank widths.
      std::size_t i = 0;
      while (i < run.text.size()) {
        if (run.text[i] == ' ') {
          ++i;
          continue;
        }
        const std::size_t start = i;
        Drawn& drawn = run.bold ? drawn_bold : drawn_regular;
        for (; i < run.text.size() && run.text[i] != ' '; ++i)
          drawn[static_cast<unsigned char>(run.text[i])] = true;
        HPDF_Page_TextOut(
            page, static_cast<HPDF_REAL>(kLeftMargin + run.x + width * static_cast<double>(start)),
            static_cast<HPDF_REAL>(baseline),
            platform::core::cp437_to_utf8(run.text.substr(start, i - start)).c_str());
      }
    }
    HPDF_Page_EndText(page);
  }
  for (auto [font, drawn] : {std::pair{regular, &drawn_regular}, std::pair{bold, &drawn_bold}}) {
    if (font == nullptr) continue;
    write_text_map(font, *drawn);
    name_collection(font);
  }
  if (doc.error != HPDF_OK) return fail(error, "libharu: errore " + std::to_string(doc.error));
  if (HPDF_SaveToStream(doc.pdf) != HPDF_OK || doc.error != HPDF_OK)
    return fail(error, "libharu: errore " + std::to_string(doc.error));
  HPDF_UINT32 size = HPDF_GetStreamSize(doc.pdf);
  std::string out(size, '\0');
  // Reading the whole stream may answer "end of stream"; what counts is
  // that a whole document came out.
  HPDF_ReadFromStream(doc.pdf, reinterpret_cast<HPDF_BYTE*>(out.data()), &size);
  out.resize(size);
  if (!out.starts_with("%PDF-")) return fail(error, "libharu: documento vuoto");
  platform::os::remove_entry(platform::os::resolve_path(pdf));
  platform::os::File file = platform::os::create_new_file(pdf);
  if (!file.is_open() || file.write(out) < 0) {
    std::string text = file.error_text();
    if (file.is_open()) {
      file.close();
      platform::os::remove_entry(platform::os::resolve_path(pdf));
    }
    return fail(error, text);
  }
  return true;
}

}  // namespace print

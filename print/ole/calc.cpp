/*
 * Loads a spreadsheet template (an .xlsx zip archive), or builds a blank one-sheet book, so a
 * report can read and write its cells and save it again. New reads every archive entry into memory
 * through minizip callbacks over a buffer, then Book::load follows the package relationships to
 * the workbook, shared strings, styles and sheets, parsing each with mxml. count_xml counts each
 * part before mxml parses it, and a Budget shared by the whole book bounds entries, inflated
 * bytes, parsed bytes, XML nodes, depth and attributes, throwing Refused past any of them. Cell
 * access and row or column shifts edit the current sheet's tree in place, and SaveAsUrl writes the
 * edited trees back among the untouched entries. Every method after New returns false, zero or
 * empty while no book is loaded.
 */
#include <mxml.h>
#include <unzip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "lib/zip/entry_name.h"
#include "lib/zip/zip.h"
#include "platform/core/callstack.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/os/launch.h"
#include "platform/os/paths.h"
#include "print/ole/ole.h"

namespace fs = std::filesystem;
using platform::core::Value;

namespace print::ole {

namespace {

// A template lies in the shared folder, where any member of the practice
// can put one: these bound what it can make us hold, in total, to a small
// multiple of kMaxBookBytes whatever it holds. A real template is far below
// each of them.
// Each of: the file, the sum of what its entries inflate to, the sum of the
// parts parsed.
constexpr std::uint64_t kMaxBookBytes = 32u << 20;
// Checked before each entry is opened, so at most this many entries are read.
constexpr int kMaxEntries = 10000;
// Elements, texts and attributes of every part parsed: the parser builds
// some hundred bytes for each, whatever few bytes it was written in.
constexpr std::uint64_t kMaxXmlItems = 1000000;
// Nesting of open elements, counted by count_xml; a self-closing element adds no depth.
constexpr int kMaxXmlDepth = 100;
// Of one element: the parser's work grows with their square.
constexpr int kMaxXmlAttributes = 100;
// PutCell cuts text to this many bytes before converting it to UTF-8.
constexpr std::size_t kMaxCellText = 32767;

// Why a template is not opened, in words for the user.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The refusal for any archive or part that cannot be read as a book.
Refused damaged() {
  return Refused("il file non è un foglio .xlsx leggibile"_cp.str());
}
// The message gives the bound in MiB: 32 << 20 shifted back by 20 gives 32.
Refused too_big() {
  return Refused("il modello supera " + std::to_string(kMaxBookBytes >> 20) + " MiB di dati");
}

// What a template has made us hold so far.
struct Budget {
  // Bytes inflated from every archive entry so far, counted as they come out of minizip.
  std::uint64_t inflated = 0;
  // Bytes of every part handed to count_xml, whether or not it then parses.
  std::uint64_t parsed = 0;
  // Elements, texts and attributes counted across all parts, against kMaxXmlItems.
  std::uint64_t items = 0;
};

// Frees a whole parsed tree through its top node when an Xml goes out of scope, including when
// Refused is thrown mid-load.
struct XmlFree {
  void operator()(mxml_node_t* node) const { mxmlDelete(node); }
};
using Xml = std::unique_ptr<mxml_node_t, XmlFree>;

// Drops any namespace prefix, so "x:row" and "row" match alike; a node without an element name
// gives an empty string.
std::string local_name(mxml_node_t* node) {
  const char* n = mxmlGetElement(node);
  if (n == nullptr) return {};
  const char* colon = std::strchr(n, ':');
  return colon ? colon + 1 : n;
}

bool is_element(mxml_node_t* node, const char* name) {
  return mxmlGetType(node) == MXML_ELEMENT && local_name(node) == name;
}

// The matches are gathered up front, so callers such as shift can delete nodes while walking the
// list.
std::vector<mxml_node_t*> children(mxml_node_t* parent, const char* name) {
  std::vector<mxml_node_t*> out;
  for (mxml_node_t* c = mxmlGetFirstChild(parent); c; c = mxmlGetNextSibling(c))
    if (is_element(c, name)) out.push_back(c);
  return out;
}

mxml_node_t* child(mxml_node_t* parent, const char* name) {
  for (mxml_node_t* c = mxmlGetFirstChild(parent); c; c = mxmlGetNextSibling(c))
    if (is_element(c, name)) return c;
  return nullptr;
}

// The document element, past the declaration (a part without one parses
// into the element itself).
mxml_node_t* root(mxml_node_t* tree) {
  // mxml stores declarations, comments and processing instructions as elements whose names start
  // with '?' or '!', so these are skipped to reach the real element.
  if (tree == nullptr) return nullptr;
  if (const char* n = mxmlGetElement(tree); n && n[0] != '?' && n[0] != '!') return tree;
  for (mxml_node_t* c = mxmlGetFirstChild(tree); c; c = mxmlGetNextSibling(c)) {
    if (mxmlGetType(c) != MXML_ELEMENT) continue;
    const char* n = mxmlGetElement(c);
    if (n[0] != '?' && n[0] != '!') return c;
  }
  return nullptr;
}

// Every text below `node` (the runs of a rich string, <t> elements only),
// walked in document order without recursion: the depth is the document's.
void collect_text(mxml_node_t* node, std::string& out) {
  // Each step either goes down into an element's children or moves to the next sibling, climbing
  // parents until one has a sibling; the walk ends when it climbs back to `node`.
  mxml_node_t* c = mxmlGetFirstChild(node);
  while (c != nullptr) {
    mxml_node_t* down = nullptr;
    if (mxmlGetType(c) == MXML_ELEMENT) {
      const std::string name = local_name(c);
      // The text of a <t> is its opaque children joined; anything nested inside a <t> is not read.
      if (name == "t") {
        for (mxml_node_t* t = mxmlGetFirstChild(c); t; t = mxmlGetNextSibling(t))
          if (const char* o = mxmlGetOpaque(t)) out += o;
      } else if (name != "rPh") {
        down = mxmlGetFirstChild(c);
      }
    }
    if (down != nullptr) {
      c = down;
      continue;
    }
    while (c != node && mxmlGetNextSibling(c) == nullptr) c = mxmlGetParent(c);
    c = c == node ? nullptr : mxmlGetNextSibling(c);
  }
}

// Only the direct opaque children of `node` are joined; nested elements add nothing, and a null
// node gives an empty string.
std::string node_text(mxml_node_t* node) {
  std::string out;
  if (node == nullptr) return out;
  for (mxml_node_t* t = mxmlGetFirstChild(node); t; t = mxmlGetNextSibling(t))
    if (const char* o = mxmlGetOpaque(t)) out += o;
  return out;
}

// A missing attribute and an empty one both give an empty string.
std::string attr(mxml_node_t* node, const char* name) {
  const char* v = mxmlElementGetAttr(node, name);
  return v ? v : "";
}

// Whether `text` is well-formed UTF-8 (no overlong form, surrogate or code
// past U+10FFFF), as the parser reads it.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and lead bytes past 0xF4 only codes
    // past U+10FFFF, so both count as invalid here.
    const int extra = b >= 0xC2 && b <= 0xDF   ? 1
                      : b >= 0xE0 && b <= 0xEF ? 2
                      : b >= 0xF0 && b <= 0xF4 ? 3
                                               : -1;
    // Fewer than `extra` bytes left after the lead byte means the sequence is cut off at the end
    // of the text.
    if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) return false;
    // The lead byte keeps 5, 4 or 3 payload bits for 1, 2 or 3 continuation bytes. Example: E2 82
    // AC gives 0x2, then 0x82, then 0x20AC.
    std::uint32_t code = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = code << 6 | (c & 0x3F);
    }
    // Overlong three- and four-byte forms, UTF-16 surrogates and codes past U+10FFFF are rejected;
    // two-byte overlong forms were already excluded by the lead-byte range.
    if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// Counts, before a part is parsed, what the parser will build of it, and
// throws Refused when that passes a bound: the parser builds the whole tree
// before we could look at it. False when the part is not well-formed as far
// as the count needs (quoted attribute values, no declarations, UTF-8):
// only then is the count the parser's own.
bool count_xml(std::string_view text, Budget& budget) {
  // The byte sum covers every part of the book and is checked before anything else, so even a part
  // that later fails still counts.
  budget.parsed += text.size();
  if (budget.parsed > kMaxBookBytes) throw too_big();
  if (!valid_utf8(text)) return false;
  const auto item = [&] {
    if (++budget.items > kMaxXmlItems)
      throw Refused("il modello ha oltre " + std::to_string(kMaxXmlItems) + " elementi XML");
  };
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // Characters that end a tag or attribute name.
  constexpr std::string_view kNameEnd = " \t\r\n/>=<\"'";
  const std::size_t n = text.size();
  std::size_t at = 0;
  int depth = 0;
  while (at < n) {
    // Any bytes between the last node and the next '<', or the end of the text, count as one text
    // node.
    const std::size_t lt = text.find('<', at);
    if (lt != at) item();  // a text
    if (lt == std::string_view::npos) break;
    item();
    const std::string_view tag = text.substr(lt);
    // What runs to `end` is one node, whatever it holds.
    const auto past = [&](std::string_view end, std::size_t from) {
      const std::size_t e = text.find(end, from);
      return e == std::string_view::npos ? e : e + end.size();
    };
    if (tag.starts_with("<?")) {
      at = past("?>", lt + 2);
    } else if (tag.starts_with("<!--")) {
      at = past("-->", lt + 4);
    } else if (tag.starts_with("<![CDATA[")) {
      at = past("]]>", lt + 9);
    } else if (tag.starts_with("<!")) {
      // A DOCTYPE or any other '<!' form that is not a comment or CDATA makes the whole part
      // unreadable here.
      return false;  // no part of a book declares anything
    } else if (tag.starts_with("</")) {
      // An empty closing name, or more closing tags than opening ones, means the part is not
      // well-formed.
      std::size_t i = text.find_first_of(kNameEnd, lt + 2);
      if (i == lt + 2 || --depth < 0) return false;
      while (i < n && space(text[i])) ++i;
      // Only blanks may follow the closing name before '>'; anything else ends the walk with npos.
      at = i < n && text[i] == '>' ? i + 1 : std::string_view::npos;
    } else {
      std::size_t i = text.find_first_of(kNameEnd, lt + 1);
      if (i == lt + 1) return false;
      int attributes = 0;
      for (;;) {
        // `before` marks where the name or the last attribute ended; an attribute name found right
        // there had no blank before it and is refused.
        const std::size_t before = i;
        while (i < n && space(text[i])) ++i;
        if (i >= n) return false;
        // Only an opening tag that is not self-closing deepens the nesting.
        if (text[i] == '>') {
          if (++depth > kMaxXmlDepth)
            throw Refused("il modello annida oltre " + std::to_string(kMaxXmlDepth) +
                          " livelli XML");
          ++i;
          break;
        }
        if (text.substr(i).starts_with("/>")) {
          i += 2;
          break;
        }
        // name="value", apart from what stands before it
        const std::size_t name_end = text.find_first_of(kNameEnd, i);
        if (i == before || name_end == i || name_end == std::string_view::npos) return false;
        i = name_end;
        while (i < n && space(text[i])) ++i;
        if (i >= n || text[i] != '=') return false;
        ++i;
        while (i < n && space(text[i])) ++i;
        if (i >= n || (text[i] != '"' && text[i] != '\'')) return false;
        // The value ends at the next quote of the same kind it opened with.
        const std::size_t close = text.find(text[i], i + 1);
        // A '<' inside a value is refused, keeping the count in step with what mxml reads.
        if (close == std::string_view::npos ||
            text.substr(i + 1, close - i - 1).find('<') != std::string_view::npos)
          return false;
        i = close + 1;
        if (++attributes > kMaxXmlAttributes)
          throw Refused("un elemento del modello ha oltre " + std::to_string(kMaxXmlAttributes) +
                        " attributi");
        // Each attribute counts as one item, just as its element and texts do.
        item();
      }
      at = i;
    }
  }
  // True only when the walk ended with a known position; a missing terminator or closing '>'
  // leaves npos.
  return at != std::string_view::npos;
}

// The tree of a part, or null when it is not well-formed; throws Refused
// past a bound of the book.
Xml parse(const std::string& text, Budget& budget) {
  // The count runs first so that a bound is refused before mxml allocates anything for the part.
  if (!count_xml(text, budget)) return nullptr;
  // The parser's complaints would land on the screen.
  mxmlSetErrorCallback([](const char*) {});
  // Opaque mode keeps each text whole, blanks included, as one node, which is what node_text and
  // collect_text read.
  return Xml(mxmlLoadString(nullptr, text.c_str(), MXML_OPAQUE_CALLBACK));
}

// A wrap margin of 0 stops mxml from adding line breaks, so the saved text holds only what the
// tree holds.
std::string serialize(mxml_node_t* tree) {
  mxmlSetWrapMargin(0);
  // mxml returns a malloc'd string, freed here once copied; a null result gives an empty string.
  char* s = mxmlSaveAllocString(tree, MXML_NO_CALLBACK);
  std::string out = s ? s : "";
  std::free(s);
  return out;
}

// "AB12" -> {12, 28}; {0, 0} when it is no cell address.
std::pair<int, int> parse_ref(std::string_view ref) {
  // Letters build a base-26 column and digits a row: "AB12" gives column 1*26+2 = 28 and row 12. A
  // '$' is accepted only between the letters and the digits, so "$A1" fails.
  int col = 0, row = 0;
  std::size_t i = 0;
  // The bounds stop the loops early on very long runs; the leftover characters then make the
  // address invalid instead of overflowing.
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])) && col < 100000)
    col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i++])) - 'A' + 1);
  if (i < ref.size() && ref[i] == '$') ++i;
  while (i < ref.size() && std::isdigit(static_cast<unsigned char>(ref[i])) && row < 10000000)
    row = row * 10 + (ref[i++] - '0');
  if (i != ref.size() || col == 0 || row == 0) return {0, 0};
  return {row, col};
}

// Base 26 with no zero digit: 28 gives 'A'+27%26 = 'B', then 27/26 = 1 gives 'A', hence "AB". Zero
// or less gives an empty string.
std::string column_letters(int col) {
  std::string s;
  while (col > 0) {
    s.insert(s.begin(), static_cast<char>('A' + (col - 1) % 26));
    col = (col - 1) / 26;
  }
  return s;
}

std::string ref_of(int row, int col) {
  return column_letters(col) + std::to_string(row);
}

// A target starting with '/' is taken from the package root; any other is joined to `base` and
// normalized, so base "xl" and "worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml".
std::string join_part(const std::string& base, const std::string& target) {
  if (target.starts_with("/")) return target.substr(1);
  fs::path p = fs::path(base) / target;
  return p.lexically_normal().generic_string();
}

// The bytes of a template read whole, as minizip's file: the template lies
// in the shared folder, so it is read as the program's own files are (never
// through a link, only a regular file, of bounded size) and minizip reads
// these bytes, not the name.
struct Bytes {
  // The whole archive, owned here for as long as minizip reads it.
  std::string data;
  // minizip's current read position in `data`.
  ZPOS64_T at = 0;
};

// The name minizip passes is ignored; the Bytes buffer given as `opaque` becomes the stream.
voidpf bytes_open(voidpf opaque, const void*, int) {
  return opaque;
}
// Reads are clamped to what is left, so reading at or past the end gives 0 bytes.
uLong bytes_read(voidpf, voidpf stream, void* buf, uLong size) {
  auto* b = static_cast<Bytes*>(stream);
  const ZPOS64_T left = b->at < b->data.size() ? b->data.size() - b->at : 0;
  const uLong n = static_cast<uLong>(std::min<ZPOS64_T>(size, left));
  std::memcpy(buf, b->data.data() + b->at, n);
  b->at += n;
  return n;
}
// Writes nothing and reports 0 bytes written.
uLong bytes_write(voidpf, voidpf, const void*, uLong) {
  return 0;
}
ZPOS64_T bytes_tell(voidpf, voidpf stream) {
  return static_cast<Bytes*>(stream)->at;
}
// The offset is unsigned, so a seek only goes forward from the start, the current position or the
// end.
long bytes_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* b = static_cast<Bytes*>(stream);
  const ZPOS64_T base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                        : origin == ZLIB_FILEFUNC_SEEK_CUR ? b->at
                                                           : b->data.size();
  // Tests base + offset <= size without computing the sum. Example: size 100, at 90, a relative
  // seek of 20: 90 > 100-20, so -1.
  if (offset > b->data.size() || base > b->data.size() - offset) return -1;
  b->at = base + offset;
  return 0;
}
int bytes_close(voidpf, voidpf) {
  return 0;
}
int bytes_error(voidpf, voidpf) {
  return 0;
}

// The entries of the archive at `path`, each read once; throws Refused.
std::vector<std::pair<std::string, std::string>> read_package(const fs::path& path,
                                                              Budget& budget) {
  // The file is read whole under the size bound before minizip sees any byte of it.
  Bytes bytes;
  {
    auto read = platform::os::read_file(path, kMaxBookBytes);
    if (read.error == platform::os::kTooLarge) throw too_big();
    if (!read.ok()) throw Refused(platform::os::file_error_reason(read.error));
    bytes.data = std::move(read.value);
  }
  zlib_filefunc64_def funcs{};
  funcs.zopen64_file = bytes_open;
  funcs.zread_file = bytes_read;
  funcs.zwrite_file = bytes_write;
  funcs.ztell64_file = bytes_tell;
  funcs.zseek64_file = bytes_seek;
  funcs.zclose_file = bytes_close;
  funcs.zerror_file = bytes_error;
  funcs.opaque = &bytes;
  // The path serves only as a name; reads go through the callbacks to `bytes`, and unzClose runs
  // on every exit, thrown ones included.
  const std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen2_64(path.c_str(), &funcs), unzClose);
  if (zip == nullptr) throw damaged();
  std::vector<std::pair<std::string, std::string>> entries;
  // Where each entry's data begins: the central directory may name one
  // entry any number of times, under one name or several.
  std::set<ZPOS64_T> starts;
  for (int status = unzGoToFirstFile(zip.get()); status != UNZ_END_OF_LIST_OF_FILE;
       status = unzGoToNextFile(zip.get())) {
    if (status != UNZ_OK) throw damaged();
    if (entries.size() >= kMaxEntries)
      throw Refused("il modello ha oltre " + std::to_string(kMaxEntries) + " voci");
    unz_file_info64 info;
    // The name at the length the archive gives it: minizip ends a name with
    // a zero only when it is shorter than the buffer.
    std::string name = lib::zip::current_name(zip.get(), info);
    // An entry with no name or whose data cannot be opened makes the whole book unreadable.
    if (name.empty() || unzOpenCurrentFile(zip.get()) != UNZ_OK) throw damaged();
    if (!starts.insert(unzGetCurrentFileZStreamPos64(zip.get())).second)
      throw Refused("il modello nomina più volte una sua voce"_cp.str());
    // The stated size is checked against what remains of the budget before it is reserved; the
    // subtraction cannot wrap because inflated never stays above kMaxBookBytes.
    if (info.uncompressed_size > kMaxBookBytes - budget.inflated) throw too_big();
    std::string data;
    data.reserve(static_cast<std::size_t>(info.uncompressed_size));
    char buffer[65536];
    int n = 0;
    // What is inflated counts, not what the entry says of itself.
    while ((n = unzReadCurrentFile(zip.get(), buffer, sizeof buffer)) > 0) {
      budget.inflated += static_cast<std::uint64_t>(n);
      if (budget.inflated > kMaxBookBytes) throw too_big();
      data.append(buffer, static_cast<std::size_t>(n));
    }
    // A negative read is an inflate error; closing the entry also fails when its data does not
    // match its stored CRC.
    if (n < 0 || unzCloseCurrentFile(zip.get()) != UNZ_OK) throw damaged();
    entries.emplace_back(std::move(name), std::move(data));
  }
  // Two entries of one name: which one is the part would be a guess.
  std::vector<const std::string*> names;
  for (const auto& entry : entries) names.push_back(&entry.first);
  std::sort(names.begin(), names.end(), [](auto* a, auto* b) { return *a < *b; });
  if (std::adjacent_find(names.begin(), names.end(), [](auto* a, auto* b) { return *a == *b; }) !=
      names.end())
    throw Refused("il modello nomina più volte una sua voce"_cp.str());
  return entries;
}

// With the parts below it, the blank package New builds when no file is named: one workbook, one
// empty sheet and one style sheet.
const char* kNewContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";
const char* kNewRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";
const char* kNewWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Foglio1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char* kNewWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";
const char* kNewSheet =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)";
// Fill ids 0 and 1 are taken here, so the first fill derive_style adds gets id 2.
const char* kNewStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

// The number of a row or cell element, when it carries one.
int number_of(mxml_node_t* node, bool row) {
  // A row's number is its "r" read as an integer, a cell's is the column of its address; 0 when
  // "r" is absent or unreadable.
  const std::string a = attr(node, "r");
  if (a.empty()) return 0;
  return row ? std::atoi(a.c_str()) : parse_ref(a).second;
}

// The last element child named `name`, for the common case of filling a
// sheet in order: a row or cell past the last one is appended at once.
mxml_node_t* last_child(mxml_node_t* parent, const char* name) {
  // Only the last element child is examined; when it is not `name` the caller falls back to a full
  // scan.
  for (mxml_node_t* c = mxmlGetLastChild(parent); c; c = mxmlGetPrevSibling(c))
    if (mxmlGetType(c) == MXML_ELEMENT) return is_element(c, name) ? c : nullptr;
  return nullptr;
}

}  // namespace

// A worksheet kept parsed: `part` is its entry name, whose bytes SaveAsUrl replaces with this
// tree.
struct Sheet {
  std::string name;
  std::string part;
  Xml tree;
};

struct Book {
  // Every archive entry's raw bytes in archive order; names are unique, as read_package ensures.
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<Sheet> sheets;
  // One string per <si> of the shared-string part, indexed by position as cells with t="s" refer
  // to them.
  std::vector<std::string> shared;  // UTF-8
  // Set only when the style part parsed, so SaveAsUrl reserializes styles only then.
  std::string styles_part;
  Xml styles;
  // Lets repeated changes on one base style reuse a single added xf instead of appending one per
  // cell.
  std::map<std::pair<int, std::string>, int> derived_xf;  // (base style, change) -> style
  // Index into `sheets` of the sheet that cell, row and shift work on; 0 after load.
  std::size_t current = 0;
  Budget budget;

  // A linear search by exact name; null when absent.
  const std::string* entry(const std::string& name) const {
    for (const auto& [n, data] : entries)
      if (n == name) return &data;
    return nullptr;
  }

  bool load();
  mxml_node_t* sheet_data() const;
  mxml_node_t* row(int r, bool create);
  mxml_node_t* cell(int r, int c, bool create);
  int derive_style(mxml_node_t* cell, const std::string& change);
  void shift(bool rows, int from, int delta, int removed_last);
};

// Follows _rels/.rels to the workbook, reads the workbook's relationships for sheet targets,
// shared strings and styles, then loads each listed sheet in workbook order. Any missing or
// unreadable sheet fails the whole load.
bool Book::load() {
  const std::string* rels = entry("_rels/.rels");
  if (!rels) return false;
  Xml rels_tree = parse(*rels, budget);
  std::string workbook_part;
  // When several relationships have the officeDocument type, the last one gives the workbook.
  if (mxml_node_t* r = rels_tree ? root(rels_tree.get()) : nullptr)
    for (mxml_node_t* rel : children(r, "Relationship"))
      if (attr(rel, "Type").ends_with("/officeDocument"))
        workbook_part = join_part("", attr(rel, "Target"));
  // With no officeDocument relationship, workbook_part stays empty and no entry matches it, since
  // read_package refuses empty names.
  const std::string* wb = entry(workbook_part);
  if (!wb) return false;
  const std::string base = fs::path(workbook_part).parent_path().generic_string();
  std::map<std::string, std::string> targets;
  // Example: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
  const std::string wb_rels_name = (base.empty() ? "" : base + "/") + "_rels/" +
                                   fs::path(workbook_part).filename().string() + ".rels";
  if (const std::string* wr = entry(wb_rels_name)) {
    Xml t = parse(*wr, budget);
    if (mxml_node_t* r = t ? root(t.get()) : nullptr) {
      for (mxml_node_t* rel : children(r, "Relationship")) {
        const std::string type = attr(rel, "Type");
        const std::string target = join_part(base, attr(rel, "Target"));
        // Targets are kept by relationship Id; a repeated Id keeps the last target.
        targets[attr(rel, "Id")] = target;
        if (type.ends_with("/sharedStrings")) {
          if (const std::string* ss = entry(target)) {
            Xml sst = parse(*ss, budget);
            if (mxml_node_t* s = sst ? root(sst.get()) : nullptr)
              for (mxml_node_t* si : children(s, "si")) {
                std::string text;
                collect_text(si, text);
                shared.push_back(std::move(text));
              }
          }
        } else if (type.ends_with("/styles")) {
          if (const std::string* st = entry(target)) {
            // Each styles relationship reassigns the tree, so the last one decides, and an
            // unparsable part leaves no styles at all.
            styles = parse(*st, budget);
            if (styles) styles_part = target;
          }
        }
      }
    }
  }
  Xml wb_tree = parse(*wb, budget);
  mxml_node_t* w = wb_tree ? root(wb_tree.get()) : nullptr;
  mxml_node_t* list = w ? child(w, "sheets") : nullptr;
  if (!list) return false;
  for (mxml_node_t* s : children(list, "sheet")) {
    std::string id;
    // The relationship id is looked up as "r:id", then as a plain "id".
    for (const char* key : {"r:id", "id"})
      if (id.empty()) id = attr(s, key);
    if (id.empty())  // another prefix for the relationships namespace
      for (int i = 0; i < mxmlElementGetAttrCount(s); ++i) {
        const char* n = nullptr;
        const char* v = mxmlElementGetAttrByIndex(s, i, &n);
        if (n && std::string_view(n).ends_with(":id")) id = v;
      }
    const auto t = targets.find(id);
    // A sheet whose id names no relationship target fails the load instead of being skipped.
    if (t == targets.end()) return false;
    const std::string* data = entry(t->second);
    if (!data) return false;
    Xml tree = parse(*data, budget);
    // Every loaded sheet has a root with <sheetData>, which sheet_data and row rely on without
    // checking.
    if (!tree || !root(tree.get()) || !child(root(tree.get()), "sheetData")) return false;
    sheets.push_back({attr(s, "name"), t->second, std::move(tree)});
  }
  return !sheets.empty();
}

// Assumes a loaded book; the structure was checked at load.
mxml_node_t* Book::sheet_data() const {
  return child(root(sheets[current].tree.get()), "sheetData");
}

mxml_node_t* Book::row(int r, bool create) {
  mxml_node_t* data = sheet_data();
  // Fast path: a row numbered past the last existing row is appended without scanning.
  if (mxml_node_t* last = last_child(data, "row")) {
    const int n = number_of(last, true);
    if (n == r) return last;
    // A last row without a number (n is 0) or numbered above r falls through to the full scan.
    if (n > 0 && n < r) {
      if (!create) return nullptr;
      mxml_node_t* fresh = mxmlNewElement(data, "row");
      mxmlElementSetAttr(fresh, "r", std::to_string(r).c_str());
      return fresh;
    }
  }
  // A row without "r" takes the previous row's number plus one: rows r=2, unnumbered, r=5 count as
  // 2, 3, 5.
  int implicit = 0;
  for (mxml_node_t* node : children(data, "row")) {
    const std::string a = attr(node, "r");
    const int n = a.empty() ? implicit + 1 : std::atoi(a.c_str());
    implicit = n;
    if (n == r) return node;
    // The new row goes before the first higher-numbered one, keeping rows in ascending order.
    if (n > r) {
      if (!create) return nullptr;
      mxml_node_t* fresh = mxmlNewElement(MXML_NO_PARENT, "row");
      mxmlAdd(data, MXML_ADD_BEFORE, node, fresh);
      mxmlElementSetAttr(fresh, "r", std::to_string(r).c_str());
      return fresh;
    }
  }
  if (!create) return nullptr;
  mxml_node_t* fresh = mxmlNewElement(data, "row");
  mxmlElementSetAttr(fresh, "r", std::to_string(r).c_str());
  return fresh;
}

mxml_node_t* Book::cell(int r, int c, bool create) {
  // With create false a missing row gives null at once; with create true the row is made first.
  mxml_node_t* rn = row(r, create);
  if (!rn) return nullptr;
  if (mxml_node_t* last = last_child(rn, "c")) {
    const int n = number_of(last, false);
    if (n == c) return last;
    if (n > 0 && n < c) {
      if (!create) return nullptr;
      mxml_node_t* fresh = mxmlNewElement(rn, "c");
      mxmlElementSetAttr(fresh, "r", ref_of(r, c).c_str());
      return fresh;
    }
  }
  int implicit = 0;
  for (mxml_node_t* node : children(rn, "c")) {
    const std::string a = attr(node, "r");
    // Unnumbered cells follow the previous cell's column plus one, as rows do.
    const int n = a.empty() ? implicit + 1 : parse_ref(a).second;
    implicit = n;
    if (n == c) return node;
    if (n > c) {
      if (!create) return nullptr;
      mxml_node_t* fresh = mxmlNewElement(MXML_NO_PARENT, "c");
      mxmlAdd(rn, MXML_ADD_BEFORE, node, fresh);
      mxmlElementSetAttr(fresh, "r", ref_of(r, c).c_str());
      return fresh;
    }
  }
  if (!create) return nullptr;
  mxml_node_t* fresh = mxmlNewElement(rn, "c");
  mxmlElementSetAttr(fresh, "r", ref_of(r, c).c_str());
  return fresh;
}

// A style like the cell's own with one change: "fill:RRGGBB" or "date".
int Book::derive_style(mxml_node_t* c, const std::string& change) {
  if (!styles) return 0;  // a book without a style sheet keeps plain cells
  // A cell without "s" uses style 0.
  const int base = std::atoi(attr(c, "s").c_str());
  const auto key = std::make_pair(base, change);
  if (const auto found = derived_xf.find(key); found != derived_xf.end()) return found->second;
  mxml_node_t* sheet = root(styles.get());
  mxml_node_t* xfs = child(sheet, "cellXfs");
  if (!xfs) return base;
  const auto list = children(xfs, "xf");
  if (list.empty()) return base;
  // A base past the end of cellXfs copies style 0 instead.
  mxml_node_t* model = list[static_cast<std::size_t>(base) < list.size() ? base : 0];
  mxml_node_t* xf = mxmlNewElement(xfs, "xf");
  for (int i = 0; i < mxmlElementGetAttrCount(model); ++i) {
    const char* n = nullptr;
    const char* v = mxmlElementGetAttrByIndex(model, i, &n);
    mxmlElementSetAttr(xf, n, v);
  }
  if (change == "date") {
    mxmlElementSetAttr(xf, "numFmtId", "14");
    mxmlElementSetAttr(xf, "applyNumberFormat", "1");
  } else {
    mxml_node_t* fills = child(sheet, "fills");
    if (!fills) fills = mxmlNewElement(sheet, "fills");
    mxml_node_t* fill = mxmlNewElement(fills, "fill");
    mxml_node_t* pattern = mxmlNewElement(fill, "patternFill");
    mxmlElementSetAttr(pattern, "patternType", "solid");
    mxmlElementSetAttr(mxmlNewElement(pattern, "fgColor"), "rgb",
                       ("FF" + change.substr(5)).c_str());
    mxmlElementSetAttr(mxmlNewElement(pattern, "bgColor"), "indexed", "64");
    const int count = static_cast<int>(children(fills, "fill").size());
    mxmlElementSetAttr(fills, "count", std::to_string(count).c_str());
    // The new fill is the last one, so its id is the count minus one.
    mxmlElementSetAttr(xf, "fillId", std::to_string(count - 1).c_str());
    mxmlElementSetAttr(xf, "applyFill", "1");
  }
  // The new xf was appended after `list` was taken, so its index is the old list size.
  const int index = static_cast<int>(list.size());
  mxmlElementSetAttr(xfs, "count", std::to_string(index + 1).c_str());
  derived_xf[key] = index;
  return index;
}

// Moves rows (or columns) numbered `from` and after by `delta`; with
// removed_last >= from, those from `from` to removed_last are dropped first.
void Book::shift(bool rows, int from, int delta, int removed_last) {
  // Example: removing rows 4-5 gives from 4, delta -2, removed_last 5, so rows 4 and 5 are dropped
  // and row 6 becomes 4. Inserting passes removed_last = from-1, so nothing is dropped.
  const auto moved = [&](int n) { return n >= from ? n + delta : n; };
  const auto gone = [&](int n) { return n >= from && n <= removed_last; };
  mxml_node_t* data = sheet_data();
  for (mxml_node_t* rn : children(data, "row")) {
    const int r = std::atoi(attr(rn, "r").c_str());
    if (rows && gone(r)) {
      mxmlDelete(rn);
      continue;
    }
    const int new_r = rows ? moved(r) : r;
    // A row without a number is left without one.
    if (r > 0) mxmlElementSetAttr(rn, "r", std::to_string(new_r).c_str());
    // A row's spans name a column range that a column shift would leave wrong.
    if (!rows) mxmlElementDeleteAttr(rn, "spans");
    for (mxml_node_t* c : children(rn, "c")) {
      auto [cr, cc] = parse_ref(attr(c, "r"));
      // Cells without a readable address are left as they are.
      if (cr == 0) continue;
      if (!rows && gone(cc)) {
        mxmlDelete(c);
        continue;
      }
      mxmlElementSetAttr(c, "r", ref_of(new_r, rows ? cc : moved(cc)).c_str());
    }
  }
  mxml_node_t* sheet = root(sheets[current].tree.get());
  // The used range is recomputed by every reader; an old one would be wrong.
  if (mxml_node_t* dim = child(sheet, "dimension")) mxmlDelete(dim);
  if (mxml_node_t* merges = child(sheet, "mergeCells")) {
    for (mxml_node_t* m : children(merges, "mergeCell")) {
      const std::string ref = attr(m, "ref");
      const std::size_t colon = ref.find(':');
      auto a = parse_ref(ref.substr(0, colon));
      // A single-cell ref without a colon is rewritten as a range from the cell to itself.
      auto b = colon == std::string::npos ? a : parse_ref(ref.substr(colon + 1));
      // References into a or b, so only the shifted coordinate changes.
      int& a_n = rows ? a.first : a.second;
      int& b_n = rows ? b.first : b.second;
      // A merge with either end in the removed band is dropped entirely.
      if (gone(a_n) || gone(b_n)) {
        mxmlDelete(m);
        continue;
      }
      a_n = moved(a_n);
      b_n = moved(b_n);
      mxmlElementSetAttr(m, "ref",
                         (ref_of(a.first, a.second) + ":" + ref_of(b.first, b.second)).c_str());
    }
    const int count = static_cast<int>(children(merges, "mergeCell").size());
    // A mergeCells with no mergeCell left is removed instead of kept empty.
    if (count == 0)
      mxmlDelete(merges);
    else
      mxmlElementSetAttr(merges, "count", std::to_string(count).c_str());
  }
  if (!rows) {
    if (mxml_node_t* cols = child(sheet, "cols")) {
      for (mxml_node_t* col : children(cols, "col")) {
        int lo = std::atoi(attr(col, "min").c_str());
        int hi = std::atoi(attr(col, "max").c_str());
        // A column range wholly inside the removed band is dropped.
        if (gone(lo) && gone(hi)) {
          mxmlDelete(col);
          continue;
        }
        // A partly removed range is clipped: removing 4-6 turns 2-5 into 2-3 and 5-8 into 4-5.
        lo = gone(lo) ? from : moved(lo);
        hi = gone(hi) ? from - 1 : moved(hi);
        mxmlElementSetAttr(col, "min", std::to_string(lo).c_str());
        // max keeps min at or below max when the clipped range would invert.
        mxmlElementSetAttr(col, "max", std::to_string(std::max(lo, hi)).c_str());
      }
    }
  }
}

}  // namespace print::ole

using print::ole::Book;

// Defined here, where Book is complete, as unique_ptr's deleter needs.
TOLE_Calc::TOLE_Calc() = default;
TOLE_Calc::~TOLE_Calc() = default;
TOLE_Calc::TOLE_Calc(TOLE_Calc&&) noexcept = default;
TOLE_Calc& TOLE_Calc::operator=(TOLE_Calc&&) noexcept = default;

TOLE_Calc& TOLE_Calc::New(const std::string& file) {
  // Earlier state is dropped first, so a failed New leaves no book and lOk false.
  book_.reset();
  lOk = false;
  error_.clear();
  try {
    auto book = std::make_unique<Book>();
    if (file.empty()) {
      book->entries = {{"[Content_Types].xml", print::ole::kNewContentTypes},
                       {"_rels/.rels", print::ole::kNewRels},
                       {"xl/workbook.xml", print::ole::kNewWorkbook},
                       {"xl/_rels/workbook.xml.rels", print::ole::kNewWorkbookRels},
                       {"xl/worksheets/sheet1.xml", print::ole::kNewSheet},
                       {"xl/styles.xml", print::ole::kNewStyles}};
    } else {
      // Blanks are trimmed from both ends; a name of blanks only becomes empty.
      const std::string trimmed = [&] {
        const std::size_t a = file.find_first_not_of(' ');
        return a == std::string::npos ? std::string()
                                      : file.substr(a, file.find_last_not_of(' ') - a + 1);
      }();
      const auto path = platform::os::find_existing(
          platform::os::from_system_path(print::ole::path_of_url(trimmed)));
      if (!path) throw print::ole::Refused("il file non esiste");
      book->entries = print::ole::read_package(*path, book->budget);
    }
    // The book is kept only once load succeeds; a refusal or lack of memory leaves the message in
    // error_.
    if (!book->load()) throw print::ole::damaged();
    book_ = std::move(book);
    lOk = true;
  } catch (const print::ole::Refused& refused) {
    error_ = refused.what();
  } catch (const std::bad_alloc&) {
    // What was read is given back by now; the caller ends the job.
    error_ = "memoria insufficiente per leggere il modello";
  }
  return *this;
}

// Entries are written in archive order: sheet and style parts from their edited trees, every other
// entry as read.
bool TOLE_Calc::SaveAsUrl(const std::string& address) {
  if (!book_) return false;
  lib::zip::Writer w;
  const auto path = platform::os::from_system_path(print::ole::path_of_url(address));
  if (!w.open(path)) return false;
  // Taken once, so every entry gets the same timestamp.
  const platform::core::LocalTime now = platform::core::clock().now();
  for (const auto& [name, data] : book_->entries) {
    std::string out = data;
    for (const auto& sheet : book_->sheets)
      if (sheet.part == name) out = print::ole::serialize(sheet.tree.get());
    if (name == book_->styles_part && book_->styles)
      out = print::ole::serialize(book_->styles.get());
    // Returns false at the first entry that cannot be added.
    if (!w.add_data(out, {.name = name}, now)) return false;
  }
  return w.close();
}

bool TOLE_Calc::SaveToPDF(const std::string& address) {
  if (!book_) return false;
  const fs::path target = platform::os::from_system_path(print::ole::path_of_url(address));
  // The suite writes <name>.pdf into --outdir, named after its input.
  static int serial = 0;
  // Tick count and a per-process counter keep the work folder different for each call.
  const fs::path work = fs::path(platform::os::environment("TEMP")) /
                        ("planzoti-calc-" + std::to_string(platform::core::clock().ticks_ms()) +
                         "-" + std::to_string(++serial));
  if (!platform::os::make_folders(work)) return false;
  // The book takes the target's stem, so the PDF soffice writes has the target's name.
  const fs::path book = work / (target.stem().string() + ".xlsx");
  bool ok = SaveAsUrl(book.string());
  if (ok) {
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    // Success needs both a successful exit and the PDF to exist in the target folder.
    ok = platform::os::run_and_wait({"soffice", "--headless", "--convert-to", "pdf", "--outdir",
                                     dir.string(), book.string()})
             .succeeded() &&
         platform::os::find_existing(dir / (target.stem().string() + ".pdf")).has_value();
  }
  std::error_code ec;
  // Removal errors are caught in ec and ignored; the result stays `ok`.
  fs::remove_all(work, ec);
  return ok;
}

// Sheets are numbered from 1.
bool TOLE_Calc::SelSheet(int n) {
  if (!book_ || n < 1 || static_cast<std::size_t>(n) > book_->sheets.size()) return false;
  book_->current = static_cast<std::size_t>(n - 1);
  return true;
}

bool TOLE_Calc::SelSheetByName(const std::string& name) {
  if (!book_) return false;
  // The caller's CP437 name is converted to UTF-8, the form load keeps.
  const std::string wanted = platform::core::cp437_to_utf8(name);
  for (std::size_t i = 0; i < book_->sheets.size(); ++i)
    if (book_->sheets[i].name == wanted) {
      book_->current = i;
      return true;
    }
  return false;
}

std::string TOLE_Calc::SheetName(int n) {
  // Also makes sheet n the current one.
  if (!SelSheet(n)) return {};
  return platform::core::utf8_to_cp437(book_->sheets[book_->current].name);
}

int TOLE_Calc::SheetsCount() const {
  return book_ ? static_cast<int>(book_->sheets.size()) : 0;
}

Value TOLE_Calc::GetCell(const std::string& name, const std::string& type) {
  const auto [r, c] = print::ole::parse_ref(name);
  // An invalid address gives 0 for a type starting with 'N' (any case), else an empty string.
  if (r == 0) return std::toupper(type.empty() ? ' ' : type[0]) == 'N' ? Value(0) : Value("");
  return GetCellRC(r, c, type);
}

Value TOLE_Calc::GetCellRC(int row, int column, const std::string& type) {
  // A type starting with 'N' asks for a number; any other type, or none, asks for text.
  const bool number = !type.empty() && std::toupper(static_cast<unsigned char>(type[0])) == 'N';
  mxml_node_t* c = book_ && row > 0 && column > 0 ? book_->cell(row, column, false) : nullptr;
  if (!c) return number ? Value(0) : Value(std::string());
  const std::string t = print::ole::attr(c, "t");
  const std::string v = print::ole::node_text(print::ole::child(c, "v"));
  if (number) {
    // A cell typed other than number, or without a value, reads as 0.
    if (!(t.empty() || t == "n") || v.empty()) return Value(0);
    return Value(std::strtod(v.c_str(), nullptr));
  }
  std::string text;
  if (t == "s") {
    const auto i = static_cast<std::size_t>(std::atol(v.c_str()));
    // A shared-string index past the list gives empty text.
    if (i < book_->shared.size()) text = book_->shared[i];
  } else if (t == "inlineStr") {
    if (mxml_node_t* is = print::ole::child(c, "is")) print::ole::collect_text(is, text);
  } else {
    text = v;
  }
  return Value(platform::core::utf8_to_cp437(text));
}

bool TOLE_Calc::PutCell(const std::string& name, const Value& value,
                        const std::optional<RgbColour>& colour) {
  const auto [r, c] = print::ole::parse_ref(name);
  if (!book_ || r == 0) return false;
  mxml_node_t* cell = book_->cell(r, c, true);
  while (mxml_node_t* old = mxmlGetFirstChild(cell)) mxmlDelete(old);
  mxmlElementDeleteAttr(cell, "t");
  if (value.is_text() || value.is_memo()) {
    std::string text = value.as_text();
    // Control bytes are not characters the sheet's XML may hold: blanks, as
    // in the text documents.
    for (char& ch : text)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
    // Leading and trailing blanks are trimmed after control bytes became blanks.
    const std::size_t a = text.find_first_not_of(' ');
    text =
        a == std::string::npos ? std::string() : text.substr(a, text.find_last_not_of(' ') - a + 1);
    // The most a cell of the spreadsheet programs holds.
    if (text.size() > print::ole::kMaxCellText) text.resize(print::ole::kMaxCellText);
    mxmlElementSetAttr(cell, "t", "inlineStr");
    mxml_node_t* t = mxmlNewElement(mxmlNewElement(cell, "is"), "t");
    mxmlElementSetAttr(t, "xml:space", "preserve");
    // CP437 text is converted to UTF-8 only after truncation, so the result may be longer than
    // kMaxCellText.
    mxmlNewOpaque(t, platform::core::cp437_to_utf8(text).c_str());
  } else if (value.is_bool()) {
    mxmlElementSetAttr(cell, "t", "b");
    mxmlNewOpaque(mxmlNewElement(cell, "v"), value.as_bool() ? "1" : "0");
  } else if (value.is_number()) {
    char buffer[64];
    // 15 significant digits.
    std::snprintf(buffer, sizeof buffer, "%.15g", value.as_double());
    mxmlNewOpaque(mxmlNewElement(cell, "v"), buffer);
  } else if (value.is_date() && !value.as_date().empty()) {
    // The stored number is the day count from 1899-12-30, which spreadsheets number zero; an empty
    // date leaves the cell cleared.
    const int serial = value.as_date() - platform::core::Date::from_ymd(1899, 12, 30);
    mxmlNewOpaque(mxmlNewElement(cell, "v"), std::to_string(serial).c_str());
    mxmlElementSetAttr(cell, "s", std::to_string(book_->derive_style(cell, "date")).c_str());
  }
  if (colour) {
    char hex[8];
    // Six hex digits of the low 24 bits; the style is derived from the cell's current one, so a
    // date format set just above stays.
    std::snprintf(hex, sizeof hex, "%06lX", RGB(*colour) & 0xFFFFFF);
    mxmlElementSetAttr(
        cell, "s", std::to_string(book_->derive_style(cell, std::string("fill:") + hex)).c_str());
  }
  return true;
}

Value TOLE_Calc::PutCellRC(int row, int column, const Value& value,
                           const std::optional<RgbColour>& colour) {
  // An empty date returns before PutCell, so the cell keeps its old content.
  if (value.is_date() && value.as_date().empty()) return value;
  if (row > 0 && column > 0) PutCell(print::ole::ref_of(row, column), value, colour);
  return value;
}

// Rows after `index` move down by count: index 0 inserts before row 1.
bool TOLE_Calc::InserRowAtR(int index, int count) {
  if (!book_ || index < 0 || count < 1) return false;
  book_->shift(true, index + 1, count, index);
  return true;
}

// Rows index+1 through index+count are dropped and later rows move up by count.
bool TOLE_Calc::RemoveRowAtR(int index, int count) {
  if (!book_ || index < 0 || count < 1) return false;
  book_->shift(true, index + 1, -count, index + count);
  return true;
}

bool TOLE_Calc::InserColAtR(int index, int count) {
  if (!book_ || index < 0 || count < 1) return false;
  book_->shift(false, index + 1, count, index);
  return true;
}

bool TOLE_Calc::RemoveColAtR(int index, int count) {
  if (!book_ || index < 0 || count < 1) return false;
  book_->shift(false, index + 1, -count, index + count);
  return true;
}

bool TOLE_Calc::CloseTable() {
  if (!book_) return false;
  // error_ is left as it was.
  book_.reset();
  lOk = false;
  return true;
}

// The result carries lOk and the message New set; a failed open still returns an object, with no
// book.
TOLE_Calc OLE_CALC(const std::string& file) {
  ROUTINE("OLE_CALC");
  TOLE_Calc calc;
  calc.New(file);
  return calc;
}

// A small OpenDocument text writer for documents the user opens in a word
// processor: paragraphs in a monospaced font (or a bold sans-serif one),
// lines in a colour, tables with text and number cells, page breaks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/money.h"

namespace print::ole {

// A cell of a text table: code page 437 text, or an amount kept as a number
// (shown with a decimal comma).
struct OdtCell {
  std::string text;
  std::optional<platform::core::Money> amount{};
};

struct OdtOptions {
  // Every text bold, 10 points, in a sans-serif font instead of the
  // monospaced one.
  bool sans_bold = false;
};

class OdtWriter {
 public:
  OdtWriter() = default;
  explicit OdtWriter(const OdtOptions& options) : options_(options) {}

  // One paragraph of code page 437 text; control bytes become blanks and
  // runs of blanks are kept.
  void paragraph(const std::string& text);
  // One paragraph of lines, each ended by a line break; control bytes are
  // left out. With a colour (red * 65536 + green * 256 + blue) the text is
  // in that colour.
  void lines(const std::vector<std::string>& lines, std::optional<long> colour = std::nullopt);
  // A table with a border round every cell; the widest row gives the
  // number of columns. Control bytes in the texts are left out.
  void table(const std::vector<std::vector<OdtCell>>& rows);
  // The next paragraph starts a new page.
  void page_break();
  // Writes the document (temporary name, then renamed into place with the
  // program's file mode); false when it cannot be written whole, the
  // reason then in `error` when given.
  bool save(const std::string& path, std::string* error = nullptr) const;
  // content.xml as it will be written.
  std::string content() const;

 private:
  struct Block {
    enum class Kind { paragraph, lines, table } kind = Kind::paragraph;
    std::string text;
    std::vector<std::string> lines;
    std::optional<long> colour;
    std::vector<std::vector<OdtCell>> rows;
    bool new_page = false;
  };
  OdtOptions options_;
  std::vector<Block> blocks_;
  bool pending_break_ = false;
};

}  // namespace print::ole

// A small OpenDocument text writer: paragraphs in a monospaced font and page
// breaks, for documents the user opens in a word processor.
#pragma once

#include <string>
#include <vector>

namespace print::ole {

class OdtWriter {
 public:
  // One paragraph of code page 437 text; control bytes become blanks and
  // runs of blanks are kept.
  void paragraph(const std::string& text);
  // The next paragraph starts a new page.
  void page_break();
  // Writes the document; false when it cannot be written whole.
  bool save(const std::string& path) const;
  // content.xml as it will be written.
  std::string content() const;

 private:
  struct Paragraph {
    std::string text;
    bool new_page = false;
  };
  std::vector<Paragraph> paragraphs_;
  bool pending_break_ = false;
};

}  // namespace print::ole

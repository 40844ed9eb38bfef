// The text-file viewer: a read-only, full-screen browse of a text file
// with sideways scrolling and searches forwards and backwards.
//
// The file is read line by line from disk through an index of line starts
// made in one pass, so a line of any length is shown whole and lines may
// end in CR LF or LF alone. Every byte is shown as its code page 437 glyph
// (print files hold escape bytes). The file is closed when the view ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/file.h"

namespace lib::tb {

// An open text file with the start of each line.
class LineFile {
 public:
  // Nothing when the file cannot be opened.
  static std::unique_ptr<LineFile> open(const std::filesystem::path& path);
  // Lines in the file (an empty file has one empty line).
  std::size_t count() const { return starts_.size(); }
  // Line i (from 0) without its line end.
  std::string line(std::size_t i);

 private:
  platform::os::File in_;
  std::vector<std::uint64_t> starts_;
  std::uint64_t size_ = 0;
};

}  // namespace lib::tb

// The file position record.
struct FilePos {
  std::string line;                         // 1 the current line's text
  std::shared_ptr<lib::tb::LineFile> file;  // 2 the open file
  std::size_t index = 0;                    // the current line's number, from 0
};

// Opens a file at its first line; a position without file when it cannot be opened.
FilePos file_position(const std::filesystem::path& path);

// Next / previous line: true when it exists and became current.
bool LGONEXTLN(FilePos& pos);
bool LGOPREVLN(FilePos& pos);
const std::string& CURLINE(const FilePos& pos);
// The next (previous) line whose upper-case form contains `text`, the current
// line excluded; false with the position unchanged when there is none.
bool FRWDSRCH(const std::string& text, FilePos& pos);
bool BKWDSRCH(const std::string& text, FilePos& pos);

// Views the file; screen and cursor are put back afterwards. A file that
// cannot be opened shows the window and closes it again.
void TBFILEBROWSE(const std::string& file);
// Views a help file, creating it first with one line naming it; true.
bool LEGGIMI(const std::string& file);

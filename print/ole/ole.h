// Office automation and viewers: the spreadsheet object (an .xlsx book read
// and written directly), file addresses, and showing files with the desktop's
// own application.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/value.h"

using RgbColour = std::array<int, 3>;

// {red, green, blue} as red * 65536 + green * 256 + blue.
long RGB(const RgbColour& colour);

// A property of a document operation: a name and a value.
struct OoProperty {
  std::string Name;
  platform::core::Value Value;
};
OoProperty OOPROPERTY(const std::string& name, const platform::core::Value& value);

// A path (the program's or a Linux one) as a "file://" address: made
// absolute against the current folder, every byte outside the unreserved
// characters and "/" percent-escaped, text in UTF-8.
std::string CONVERTTOURL(const std::string& path);

// Opens the file's address with the desktop's application; on failure the
// alert "Error. IExplorer non e' disponibile." with the reason and the file,
// so the user can open it by hand. True when it was handed over.
bool OPENWITHIEXPLORER(const std::string& file);

namespace print::ole {

// Hands `target` (a file or an address) to xdg-open; nothing on success, the
// reason otherwise (no display, xdg-open missing or failing).
std::optional<std::string> open_with_viewer(const std::string& target);

// The path of a "file://" address (percent escapes decoded, UTF-8 to code
// page 437); any other text is taken as a path already.
std::string path_of_url(const std::string& address);

struct Book;

}  // namespace print::ole

// The spreadsheet: an .xlsx book opened from a template or made new, edited
// cell by cell and saved. Rows and columns count from 1; the insert and
// remove methods take the index counted from 0, as given. Every method on a
// book that did not open does nothing and answers false (or empty).
class TOLE_Calc {
 public:
  TOLE_Calc();
  ~TOLE_Calc();
  TOLE_Calc(TOLE_Calc&&) noexcept;
  TOLE_Calc& operator=(TOLE_Calc&&) noexcept;

  bool lOk = false;

  // Opens `file` (an .xlsx book; a path or a "file://" address) or, without
  // one, a new book of one sheet; the first sheet is current. A book past
  // the reader's bounds (size, entries, elements, nesting) or one that needs
  // more memory than there is is not opened, and Error() tells why.
  TOLE_Calc& New(const std::string& file = "");
  // Why the last New did not open its book, in words for the user; empty
  // after a success.
  const std::string& Error() const { return error_; }
  // Writes the book under the address (or path); true when written whole.
  bool SaveAsUrl(const std::string& address);
  // A PDF copy through the office suite's converter when one is installed;
  // false without it.
  bool SaveToPDF(const std::string& address);
  bool SelSheet(int n);
  bool SelSheetByName(const std::string& name);
  std::string SheetName(int n);
  int SheetsCount() const;
  // The cell named "B7" of the current sheet: with type "N" its number (0
  // for text), else its text.
  platform::core::Value GetCell(const std::string& name, const std::string& type = "");
  // Text is written trimmed as text, other values as values; with a colour
  // the cell's background is set too.
  bool PutCell(const std::string& name, const platform::core::Value& value,
               const std::optional<RgbColour>& colour = std::nullopt);
  platform::core::Value GetCellRC(int row, int column, const std::string& type = "");
  // As PutCell; an empty date leaves the cell as it was. Returns `value`.
  platform::core::Value PutCellRC(int row, int column, const platform::core::Value& value,
                                  const std::optional<RgbColour>& colour = std::nullopt);
  bool InserRowAtR(int index, int count);
  bool RemoveRowAtR(int index, int count);
  bool InserColAtR(int index, int count);
  bool RemoveColAtR(int index, int count);
  bool CloseTable();

 private:
  std::unique_ptr<print::ole::Book> book_;
  std::string error_;
};

// A new spreadsheet object on `file`, or on a new book; the caller tests lOk.
TOLE_Calc OLE_CALC(const std::string& file = "");

// The catalogue of the program's 28 tables: which tables exist, the structure
// of each, and the stamp of this version of the data model. The structures are
// the file format of the data: field order, widths and decimals must not change
// without a later stamp, since the start-up alignment rebuilds stored tables
// from them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One field of a table structure. Types: C text, N number, D date (length 8),
// L logical (length 1), M memo (length 10, a block reference into the .dbt).
struct FieldSpec {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';
  int length = 0;
  int decimals = 0;
  bool operator==(const FieldSpec&) const = default;
};

using TableStructure = std::vector<FieldSpec>;

// Shows a short notice to the user in place of the flash message.
using FlashFn = std::function<void(const std::string& text)>;

// The 28 table file names in catalogue order, with their historical letter
// case ("dummy.DBF", "INFO.dbf", ...). A fresh list on every call.
std::vector<std::string> DBFLIST();

// The structure of the table whose file name (with its ".dbf" extension) is
// `name`, matched after trimming blanks and upper-casing. For a name not in
// the catalogue the flash message (FLASH: a tone, the window, a key) shows
// "STRUTTURA INDEFINITA per DBF:" followed by the trimmed, upper-cased name,
// or `flash` receives that text when given, and the result is empty.
TableStructure DBFMAKE(std::string_view name, const FlashFn& flash = {});

// The data-model stamp "yyyymmddhh:mm:ss". A later model has a later stamp, so
// stamps compare in time order as texts.
std::string MARCATEMPORALE();

// True when the structure has a memo field, i.e. the table has a .dbt file.
bool has_memo(const TableStructure& structure);

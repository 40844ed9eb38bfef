// How every table is opened: alias, file, folder, mode and index orders, in
// opening order; the names of the per-workstation work tables; and the run
// settings fixed when the tables are opened. Pure data: opening is done by the
// table layer from these definitions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class TableFolder {
  kData,     // the data folder (the working folder unless switched)
  kWorking,  // always the working folder
};

enum class OpenMode { kShared, kExclusive };

// One index order: its file (bag) name without the ".ntx" extension, in the
// table's folder, and the key expression over the table's fields. Keys are
// never unique. The order number is the position in DataTableDef::indexes plus 1.
struct IndexDef {
  std::string bag;
  std::string key;
  bool operator==(const IndexDef&) const = default;
};

struct DataTableDef {
  std::string alias;  // upper case
  std::string file;   // without extension; catalogue tables in lower case
  TableFolder folder = TableFolder::kData;
  OpenMode mode = OpenMode::kShared;
  std::vector<IndexDef> indexes;  // attached in this order; the first controls
  // Opened only when the cash book exists (kCashBookFile in the data folder).
  bool cash_book = false;
  // 0 for a catalogue table; 1 or 2 for the DUMMY or STAT work table, whose
  // file and index are named by MYTMPFILENAME and copied from `template_file`.
  int work_table = 0;
  std::string template_file;  // "DUMMY" or "STAT" for a work table, else ""
  bool operator==(const DataTableDef&) const = default;
};

// The file whose presence in the data folder turns the cash book on.
inline constexpr std::string_view kCashBookFile = "movi.dbf";

// The work-table name of this workstation: "_" + identity + "D" for type 1
// (the DUMMY copy) or "S" for type 2 (the STAT copy), no letter for any other
// type. An empty identity, or one that is not only ASCII letters and digits
// (it becomes a file name), gives "_L" + letter.
std::string MYTMPFILENAME(int type, std::string_view identity);

// The 27 table definitions in opening order, the work tables named for the
// workstation `identity`. INOUTLOG, the 28th catalogue table, is opened by the
// workstation register, not here.
std::vector<DataTableDef> table_definitions(std::string_view identity);

// The settings that hold for the whole run once the tables are open.
struct RunSettings {
  std::string_view colours = "N/W,N/BG";
  bool bell = false;
  bool confirm = true;   // leaving an entry field needs Enter, not typing to its end
  bool console = false;  // printed lines are not echoed on the screen
  bool cursor = false;
  std::string_view date_format = "dd-mm-yyyy";
  bool century = true;
  int epoch = 1940;
  int decimals = 9;
  std::string_view default_folder = "";
  bool deleted_hidden = true;
  std::string_view device = "SCREEN";
  bool escape = true;
  bool exact = true;
  bool exclusive = false;
  int margin = 0;
  bool scoreboard = false;
};

inline constexpr RunSettings kRunSettings{};

// Opening tables: the timed, retried open of one table (NET_USE), the opener
// of a table definition that rebuilds unusable index files (OPENDBF), the
// index builder with its progress window (DOINDEX) and the short form USENET.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

// The head of a table definition.
struct TableHead {
  std::string file;        // without extension, lower case: "movi"
  bool exclusive = false;  // opened exclusively
  std::string alias;       // upper case: "MOVI"
  int unused = 0;          // always 0
  std::string folder;      // prefix ending in "\" or "/", "" for the working folder
};

// One index order of a table definition.
struct IndexEntry {
  int order = 1;     // 1, 2, ... in list order
  std::string file;  // index file without extension: "MOVI1"
  std::string key;   // key expression: "str(scad->crif,6)+dtos(scad->data)"
  bool unique = false;
};

struct TableDef {
  TableHead head;
  std::vector<IndexEntry> indexes;  // attached in this order; the first controls
};

// Opens `file` (folder and name; ".dbf" added when there is no extension)
// in the current work area, or in a free one with `new_area`, under `alias`
// (the file's name when empty; cut at its first "."). A refusal because
// another workstation holds the table is retried once a second, `seconds`
// times in all (0: until it succeeds, negative: no attempt); a key press
// ends the current wait. Any other open error goes to the error handler
// first; its "Default" answer ends the attempts. Returns true when open;
// after a refusal the area is empty.
bool NET_USE(const std::string& file, bool exclusive, double seconds, const std::string& alias = {},
             bool new_area = false);

struct OpenOptions {
  bool reindex = false;  // rebuild every order
  bool pack = false;     // drop deleted records first; implies reindex
};

// Opens the table of a definition in the area of its alias (or a free one),
// rebuilds every order when an index file is missing, foreign, made for
// another key or damaged (or when asked), and attaches the orders, the first
// controlling. `ok` is the running success flag of a chain of opens: when it
// is false nothing is opened. A refusal (of the first open, of the exclusive
// reopen for a rebuild asked or needed, or of the reopen after it) is logged
// to "error" and shown. A refused exclusive reopen leaves the table open in
// its definition's mode with the index files it has (true when they attach);
// any other refusal gives false with the table closed.
bool OPENDBF(bool ok, const TableDef& def, OpenOptions options = {});

// Builds one order over the current table with the progress window. `order`
// is the order's name or number; the index goes to `index_file` (folder and
// name without extension) or, without one, to a file named after the order.
// Afterwards the new order is the table's only order. False when the build
// failed (the error handler has shown why).
bool DOINDEX(const std::variant<int, std::string>& order, const std::string& key, bool unique,
             const std::optional<std::string>& index_file = std::nullopt);

// Builds every order of `indexes` (each `file` with its folder) over the
// current table from one read of it, under one progress window naming them
// all. Afterwards they are the table's orders. False when the build failed.
bool DOINDEX(const std::vector<IndexEntry>& indexes);

// When ok: NET_USE for 5 seconds with the alias after the file's last
// folder separator unless given; a refusal is logged and shown as by
// OPENDBF. False when ok was false or the open failed.
bool USENET(bool ok, const std::string& file, bool exclusive = false,
            const std::string& alias = {});

namespace db {
// A refused open as the opener reports it: the line "ACCESSO NEGATO AL
// FILE:" + path in the log "error" and the alert with the operating-system
// code of the failed open (ERRORCODE), both with the words of the
// program's own refusal when it was one.
void report_refusal(const std::string& path);

// Packs the table of the current work area (it must be open exclusive) under
// the window "Attendere compattamento dati:" + file; failures go to the error
// handler. True when it was packed.
bool pack_current(const std::string& file);

// Attaches order `order` (its file and key) to the current work area; a
// file missing or unusable is built first, beside the other workstations,
// under the progress window of DOINDEX. True when attached.
bool attach_order(int order, const std::string& file, const std::string& key, bool unique);
// Attaches every order of `indexes` (each `file` with its folder) in list
// order to the current work area, as attach_order does; the files missing
// are built together from one read of the table. False, with no order
// attached, when one could not be attached.
bool attach_orders(const std::vector<IndexEntry>& indexes);
}  // namespace db

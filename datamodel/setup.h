// Opening all tables: the data folder, the per-workstation work tables and
// SETUP, which fixes the run settings and opens every table of the catalogue
// under its alias with its index orders (rebuilding or packing on request).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "datamodel/catalogue.h"
#include "datamodel/tabledefs.h"
#include "platform/dbf/dbf_file.h"

// The data folder: "" for the working folder, else a folder path ending in
// "/" to which file names are appended. With a folder that exists and can be
// entered it becomes the data folder; with none, or one that does not exist,
// nothing changes. Returns the data folder after the call.
std::string SETUPDIR(const std::optional<std::string>& folder = std::nullopt);

// The work-table name of this workstation (MYTMPFILENAME(type, STATID())).
std::string MYTMPFILENAME(int type);

// Copies the template's table file of the working folder (template + ".dbf",
// any letter case) to the work-table name + ".dbf" when that copy does not
// exist, and its memo file likewise; a copy is made whole or not at all and
// never through a link. Returns the work-table name.
std::string MYCREATMPFILE(int type, std::string_view template_name);

// Opens one table from its definition when `ok`; returns the new flag. When
// an index file is missing or unusable, or `reindex`/`pack` asks for it, the
// table is opened exclusively, packed when asked, and every order rebuilt.
// A refused open is logged to "error" and shown, and the result is false
// with the table closed. A refused exclusive open for an asked rebuild
// leaves the table open with the index files it has; when those are not
// usable the table counts as not opened.
bool USEFILE(bool ok, bool reindex, bool pack, const DataTableDef& def);

// Fixes the run settings, closes every table and opens them all again from
// the data folder (the cash-book tables and the work tables only when
// "movi.dbf" is there). `pack` implies `reindex`. True when every table
// opened; false after the first refusal (later tables stay closed). Leaves
// PA selected. When another copy of the program runs under this
// workstation's identity and holds its work tables, the refusal is logged
// and shown at once, naming the work table, and the program ends with 1. A data folder that cannot
// be entered ends the program after its alert and log line.
bool SETUP(bool reindex = false, bool pack = false);

// Selects the work area of an open table. A table that is not open is
// reported through the error handler and the answer is false.
bool SELECTTABLE(std::string_view alias);

// Commits the pending changes of every open table (after each menu action).
void commit_all_tables();
// Closes every table of this workstation.
void close_all_tables();
// Deletes this workstation's two work tables and their index files from the
// working folder (at the orderly end, with every table closed). A file held
// open by another process under the same name is left alone.
void delete_work_tables();

// The engine's field list for a catalogue structure.
platform::dbf::Structure engine_structure(const TableStructure& structure);
// The catalogue's field list for an engine structure.
TableStructure catalogue_structure(const platform::dbf::Structure& structure);

// Starts the next SETUP as the first of a run (work tables made afresh).
void reset_setup_run_for_tests();

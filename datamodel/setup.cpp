#include "datamodel/setup.h"

#include <algorithm>
#include <filesystem>

#include "lib/db/db.h"
#include "lib/db/filter.h"
#include "lib/db/open.h"
#include "lib/errorhdl/dosappe.h"
#include "lib/errorhdl/error.h"
#include "lib/get/read.h"
#include "lib/station/inoutlog.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/program_exit.h"
#include "platform/dbf/lock_map.h"
#include "platform/os/new_file.h"
#include "platform/os/paths.h"
#include "settings/mainini.h"

namespace fs = std::filesystem;
namespace pd = platform::dbf;
namespace con = platform::console;
using errorhdl::Answer;
using errorhdl::Kind;

namespace {

std::string& data_folder() {
  static std::string folder;
  return folder;
}

// Work tables are made afresh once per run: a copy left by a crash may
// carry an older structure.
bool& work_tables_fresh() {
  static bool fresh = false;
  return fresh;
}

std::string folder_of(const DataTableDef& def) {
  return def.folder == TableFolder::kData ? data_folder() : std::string();
}

fs::path log_folder() {
  const auto& env = errorhdl::program_env();
  return env.log_folder.empty() ? fs::current_path() : env.log_folder;
}

// Attaches the definition's orders, the first controlling, pointer at its
// top; false (no order left attached) when a file is missing or unusable.
// The orders of a table as DOINDEX and attach_orders take them: numbered
// from 1, in the folder.
std::vector<IndexEntry> index_entries(const DataTableDef& def, const std::string& folder) {
  std::vector<IndexEntry> out;
  int order = 0;
  for (const IndexDef& ix : def.indexes) out.push_back({++order, folder + ix.bag, ix.key, false});
  return out;
}

bool attach_orders(const DataTableDef& def, const std::string& folder) {
  pd::WorkArea& a = db::area();
  if (!db::attach_orders(index_entries(def, folder))) return false;
  if (!def.indexes.empty() && !a.set_order(1).ok()) return false;
  return db::with_retry(Kind::kRead, "GOTOP", [&] { return a.go_top(); });
}

void apply_run_settings() {
  con::Console& c = con::console();
  c.set_color(std::string(kRunSettings.colours));
  c.set_cursor_shape(con::CursorShape::kHidden);
  platform::core::set_date_format(kRunSettings.date_format);
  platform::core::set_date_epoch(kRunSettings.epoch);
  lib::get::read_settings().confirm = kRunSettings.confirm;
  lib::get::read_settings().escape = kRunSettings.escape;
  lib::get::read_settings().bell = kRunSettings.bell;
  db::exact_comparison() = kRunSettings.exact;
  db::workspace().settings().hide_deleted = kRunSettings.deleted_hidden;
}

// The PA opener of the table layer takes its own form of a definition.
TableDef layer_definition(const DataTableDef& def) {
  TableDef out;
  out.head.file = def.file;
  out.head.exclusive = def.mode == OpenMode::kExclusive;
  out.head.alias = def.alias;
  out.head.folder = folder_of(def);
  int order = 0;
  for (const IndexDef& ix : def.indexes) out.indexes.push_back({++order, ix.bag, ix.key, false});
  return out;
}

// Removes a table's files when no other process has it open; false when it
// is held elsewhere.
bool remove_table_files(const std::string& name) {
  const auto table = platform::os::find_existing(name + ".dbf");
  if (table) {
    db::workspace().drop_lookup_areas();
    auto held = pd::DbfFile::open(db::workspace().fs(), table->string(), true);
    if (!held.ok() && held.status().code() == pd::Code::lock_busy) return false;
    // Removed while our exclusive lock still stands.
    platform::os::remove_entry(*table);
  }
  for (const char* ext : {".dbt", ".ntx"}) platform::os::remove_entry(name + ext);
  return true;
}

// Another copy of the program runs under this identity: waiting cannot help,
// so the refusal is told at once and the start ends.
[[noreturn]] void refuse_held_work_table(const std::string& file) {
  errorhdl::set_file_error(errorhdl::os_code::kSharingViolation);
  db::report_refusal(file);
  ALERT("Apertura del file non riuscita:" + file);
  close_all_tables();
  throw platform::core::ProgramExit{1};
}

// Whether another open (another workstation) holds a table that a rebuild
// would take alone. A table this workstation has open shared is asked by
// turning its own open-mode lock exclusive for a moment, which only an open
// elsewhere refuses, and back; one it has not open, by an exclusive open.
bool held_elsewhere(const DataTableDef& def) {
  pd::Workspace& ws = db::workspace();
  // This process's own look-up areas are no other workstation.
  ws.drop_lookup_areas();
  const std::string path = pd::with_extension(db::native_path(folder_of(def) + def.file), ".dbf");
  const std::string real = ws.fs().resolve(path);
  if (real.empty()) return false;
  pd::WorkArea* a = ws.find(def.alias);
  if (a != nullptr && a->is_open() && a->table() != nullptr && a->table()->path() == real) {
    if (a->exclusive()) return false;
    platform::os::RandomAccessFile& file = a->table()->file();
    namespace lm = pd::lock_map;
    if (!file.try_lock(lm::kOpenModeByte, 1, platform::os::LockKind::exclusive).ok()) return true;
    (void)file.try_lock(lm::kOpenModeByte, 1, platform::os::LockKind::shared);
    return false;
  }
  auto held = pd::DbfFile::open(ws.fs(), real, true);
  return !held.ok() && held.status().code() == pd::Code::lock_busy;
}

// The tables SETUP opens: the cash book's only where it is kept.
std::vector<DataTableDef> tables_to_open(const std::string& folder) {
  const bool cash_book =
      platform::os::find_existing(folder + std::string(kCashBookFile)).has_value();
  std::vector<DataTableDef> out;
  for (DataTableDef& def : table_definitions(STATID()))
    if (!def.cash_book || cash_book) out.push_back(std::move(def));
  return out;
}

// A rebuild or a compaction needs every table alone: asked before anything
// is closed, so that with another workstation in the program nothing
// changes here. Work tables are this workstation's own.
bool tables_held_elsewhere(const std::vector<DataTableDef>& defs) {
  return std::any_of(defs.begin(), defs.end(), [](const DataTableDef& def) {
    return def.work_table == 0 && !def.indexes.empty() && held_elsewhere(def);
  });
}

bool all_open(const std::vector<DataTableDef>& defs) {
  return std::all_of(defs.begin(), defs.end(), [](const DataTableDef& def) {
    const pd::WorkArea* a = db::workspace().find(def.alias);
    return a != nullptr && a->is_open();
  });
}

}  // namespace

std::string SETUPDIR(const std::optional<std::string>& folder) {
  ROUTINE("SETUPDIR");
  if (folder && !folder->empty()) {
    fs::path p = platform::os::from_system_path(*folder);
    if (auto found = platform::os::find_existing(p)) p = *found;
    if (platform::os::is_enterable_folder(p)) {
      std::string text = p.string();
      if (text.back() != '/') text += '/';
      data_folder() = text;
      set_xml_data_folder(text);
    }
  }
  return data_folder();
}

std::string MYTMPFILENAME(int type) {
  ROUTINE("MYTMPFILENAME");
  return MYTMPFILENAME(type, STATID());
}

std::string MYCREATMPFILE(int type, std::string_view template_name) {
  ROUTINE("MYCREATMPFILE");
  const std::string name = MYTMPFILENAME(type);
  const std::string base(template_name);
  for (const char* ext : {".dbf", ".dbt"}) {
    const auto source = platform::os::find_existing(base + ext);
    if (source) platform::os::copy_to_new(*source, name + ext);
  }
  return name;
}

bool USEFILE(bool ok, bool reindex, bool pack, const DataTableDef& def) {
  ROUTINE("USEFILE");
  if (!ok) return false;
  pd::Workspace& ws = db::workspace();
  if (!ws.select(def.alias)) ws.select(0);
  const std::string folder = folder_of(def);
  const std::string path = folder + def.file;
  const bool exclusive = def.mode == OpenMode::kExclusive;
  if (!USENET(true, path, exclusive, def.alias)) return false;
  if (def.indexes.empty()) return true;

  if (pack) reindex = true;
  // Attaching builds a missing index file and rebuilds a stale one while the
  // other workstations keep the table open: the table is taken alone only
  // for an asked rebuild, or when attaching failed.
  if (!reindex && attach_orders(def, folder)) return true;
  if (USENET(true, path, true, def.alias)) {
    bool built = !pack || db::pack_current(def.file);
    // Every index of the table from one read of it.
    if (built) built = DOINDEX(index_entries(def, folder));
    if (!USENET(true, path, exclusive, def.alias)) return false;
    if (built && attach_orders(def, folder)) return true;
    (void)ws.close();
    return false;
  }
  // Another workstation has it open: it keeps the index files it has.
  if (!USENET(true, path, exclusive, def.alias)) return false;
  if (attach_orders(def, folder)) return true;
  (void)ws.close();
  return false;
}

bool SETUP(bool reindex, bool pack) {
  ROUTINE("SETUP");
  con::Console& c = con::console();
  const std::string folder = SETUPDIR();
  if (!folder.empty()) {
    if (!platform::os::is_enterable_folder(folder)) {
      const std::string text = "Errore: non è possibile aprire i dati da:;"_cp.str();
      ALERT(text + folder);
      DOSAPPE(errorhdl::error_log_path(log_folder()),
              platform::core::Date::today().format("dd-mm-yyyy") + " " + text + folder);
      c.set_cursor_shape(con::CursorShape::kUnderline);
      c.clear_screen();
      c.set_cursor(0, 0);
      throw platform::core::ProgramExit{1};
    }
  }
  if (pack) reindex = true;
  const std::vector<DataTableDef> defs = tables_to_open(folder);
  if (reindex && tables_held_elsewhere(defs)) {
    ALERT(std::string(pack ? "Compattamento non eseguito" : "Ricostruzione indici non eseguita") +
          ": archivi in uso su altre postazioni;uscire dal programma sulle altre postazioni e "
          "ripetere");
    if (all_open(defs)) {
      db::workspace().select("PA");
      return true;
    }
    // Tables a caller closed first open again as at a start.
    reindex = pack = false;
  }
  if (!folder.empty()) ALERT("Uso archivio:" + folder);
  apply_run_settings();
  close_all_tables();

  bool ok = true;
  for (const DataTableDef& def : defs) {
    if (def.alias == "PA") continue;
    if (def.work_table != 0 && ok) {
      if (!work_tables_fresh() && !remove_table_files(def.file)) refuse_held_work_table(def.file);
      MYCREATMPFILE(def.work_table, def.template_file);
      if (def.work_table == 2) work_tables_fresh() = true;
    }
    ok = USEFILE(ok, reindex, pack, def);
  }
  for (const DataTableDef& def : defs)
    if (def.alias == "PA")
      ok = OPENDBF(ok, layer_definition(def), {.reindex = reindex, .pack = pack});
  db::workspace().select("PA");
  return ok;
}

bool SELECTTABLE(std::string_view alias) {
  ROUTINE("SELECTTABLE");
  pd::Workspace& ws = db::workspace();
  return db::with_retry(Kind::kOpen, "SELECT", [&] {
    return ws.select(alias)
               ? pd::Status()
               : pd::Status(pd::Code::no_table, std::string(alias), "tabella non aperta");
  });
}

void commit_all_tables() {
  (void)db::with_retry(Kind::kCommit, "COMMIT", [] { return db::workspace().commit_all(); });
}

void close_all_tables() {
  (void)db::with_retry(Kind::kClose, "CLOSE", [] { return db::workspace().close_all(); });
}

void delete_work_tables() {
  remove_table_files(MYTMPFILENAME(1));
  remove_table_files(MYTMPFILENAME(2));
}

pd::Structure engine_structure(const TableStructure& structure) {
  pd::Structure out;
  out.reserve(structure.size());
  for (const FieldSpec& f : structure) out.push_back({f.name, f.type, f.length, f.decimals});
  return out;
}

TableStructure catalogue_structure(const pd::Structure& structure) {
  TableStructure out;
  out.reserve(structure.size());
  for (const pd::FieldDef& f : structure) out.push_back({f.name, f.type, f.length, f.decimals});
  return out;
}

void reset_setup_run_for_tests() {
  work_tables_fresh() = false;
  data_folder().clear();
  set_xml_data_folder("");
}

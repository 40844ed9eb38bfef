/*
 * Aligns the tables of a data folder with the catalogue at start-up, as a fixed sequence inside
 * CHK_FILEALLINEA: settings, closing all tables, the stamp check against file.chk, the table-set
 * check, the structure check, then, only after the user agrees, a ZIP copy and the rebuild or
 * creation of each differing table. Refusals end the program by throwing ProgramExit instead of
 * returning. Each table is built under the work name $$list5 and then renamed onto its own name,
 * and a rebuild keeps the old files beside it as NAME.BAK and NAME.TBK. The stamp line is appended
 * only when every table was aligned.
 */
#include "datamodel/align.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "datamodel/setup.h"
#include "datamodel/tabledefs.h"
#include "lib/csv/csv.h"
#include "lib/db/db.h"
#include "lib/db/open.h"
#include "lib/errorhdl/dosappe.h"
#include "lib/errorhdl/error.h"
#include "lib/get/read.h"
#include "lib/get/winget.h"
#include "lib/station/inoutlog.h"
#include "lib/station/station.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "lib/zip/zip.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "platform/core/program_exit.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "settings/secrets.h"

namespace fs = std::filesystem;
using platform::core::Memo;

namespace {

// Looked up, appended to and removed in the current folder, which FolderScope may have changed for
// the run.
constexpr const char* kStampFile = "file.chk";
// Work name for a table being built. Its .dbf and .dbt are removed before each build and after the
// whole rebuild, so a leftover from a run that was cut short never passes for a result.
constexpr const char* kWorkTable = "$$list5";

using platform::core::lower;
using platform::core::trim;
using platform::core::trim_right;
using platform::core::upper;

// Pads with spaces on the right up to `width`. A longer string comes back whole and is never cut.
std::string pad(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Right-aligns in `width` columns: right("5", 3) gives "  5". A string as long as `width` or
// longer is returned unchanged.
std::string right(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// Zero-pads to at least two digits: 7 gives "07" and 123 gives "123".
std::string two(int n) {
  char buf[12];  // room for any int
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Exit code 1 goes to whoever catches ProgramExit; the tests read it back as the alignment's exit
// code.
[[noreturn]] void end_program() {
  throw platform::core::ProgramExit{1};
}

// Error-log lines go to the program environment's log folder, or to the current folder when none
// is set.
fs::path log_folder() {
  const auto& env = errorhdl::program_env();
  return env.log_folder.empty() ? fs::current_path() : env.log_folder;
}

// Clock time as "hh:mm:ss", the last field of a complete stamp line.
std::string now_time() {
  const auto t = platform::core::clock().now();
  return two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
}

// The base name of a catalogue file: "INFO.dbf" -> "INFO".
std::string stem_upper(const std::string& file) {
  // Cuts at the first dot, or keeps the whole name when there is none, then trims and upper-cases:
  // " info.dbf" gives "INFO".
  return upper(trim(file.substr(0, file.find('.'))));
}

std::optional<fs::path> existing(const std::string& name) {
  return platform::os::find_existing(name);
}

// Goes to a folder for the alignment and back to the one before at the end.
class FolderScope {
 public:
  // Does nothing when there is no folder or it is empty. If the change of folder fails, the saved
  // folder is cleared, so the destructor does not move to a folder the constructor never left.
  explicit FolderScope(const std::optional<std::string>& folder) {
    if (!folder || folder->empty()) return;
    std::error_code ec;
    previous_ = fs::current_path(ec);
    fs::current_path(platform::os::from_system_path(*folder), ec);
    if (ec) previous_.clear();
  }
  // Errors on the way back are swallowed, because this destructor may run while a ProgramExit is
  // unwinding.
  ~FolderScope() {
    std::error_code ec;
    if (!previous_.empty()) fs::current_path(previous_, ec);
  }
  FolderScope(const FolderScope&) = delete;
  FolderScope& operator=(const FolderScope&) = delete;

 private:
  // Empty when no change of folder happened.
  fs::path previous_;
};

// Only the first "yy" is widened, so "dd/mm/yy" becomes "dd/mm/yyyy". A format that already holds
// "yyyy", or holds no "yy", is set back unchanged.
void apply_alignment_settings() {
  con::console().set_cursor_shape(con::CursorShape::kHidden);
  lib::get::read_settings().confirm = true;
  db::workspace().settings().hide_deleted = true;
  // Four-digit years until the run settings replace the format.
  std::string fmt = platform::core::date_format();
  if (fmt.find("yyyy") == std::string::npos) {
    const auto y = fmt.find("yy");
    if (y != std::string::npos) fmt.replace(y, 2, "yyyy");
  }
  platform::core::set_date_format(fmt);
  platform::core::set_date_epoch(1930);
}

// --- The stamp file.

bool append_stamp(const std::string& line) {
  // False when the line could not be written; ERRORCODE then supplies the reason that stamp_check
  // shows.
  return DOSAPPE(kStampFile, line);
}

// Checks the last line of file.chk against `project` and the program's stamp. With no lines it
// offers to create the file, and ends the program on "No" or on a failed write. A last line with
// another project ends the program, and so does one whose stamp sorts after the program's stamp
// when compared as text. A line holding the project with no stamp is replaced by one complete line
// "project,stamp,date,time". An equal or earlier stamp passes.
void stamp_check(const std::string& project) {
  const std::string stamp = MARCATEMPORALE();
  const std::vector<std::string> lines = LEGGIFILECHK();
  const std::string expected =
      "atteso file.chk contenente la stringa di controllo;" + project + ";" + stamp;
  if (lines.empty()) {
    if (ALERT(expected + ";confermi creazione?", {"No", "Crealo"}) != 2)
      throw platform::core::ProgramExit{
          1, "file.chk non creato (risposta No): avvio interrotto"};
    if (!append_stamp(project + "," + stamp)) {
      ALERT("ERRORE: file.chk non creato;" + errorhdl::os_code_text(ERRORCODE()));
      end_program();
    }
    ALERT("Creato!");
    return;
  }
  // Only the last line counts. Two commas are added before splitting, and fields missing from the
  // result are taken as empty strings below.
  const std::vector<std::string> fields = CSV2AR(lines.back() + ",,");
  const std::string read_project = !fields.empty() ? trim(fields[0]) : std::string();
  const std::string read_stamp = fields.size() > 1 ? trim(fields[1]) : std::string();
  const std::string read_text =
      "letto  file.chk contenente la stringa di controllo " + read_project + ";" + read_stamp;
  if (read_project != project || read_stamp > stamp) {
    ALERT("Errore:" + expected + ";" + read_text);
    end_program();
  }
  // Example: "project," gives an empty stamp, so the file is deleted and rewritten as the single
  // complete line.
  if (read_stamp.empty()) {
    std::error_code ec;
    if (auto f = existing(kStampFile)) fs::remove(*f, ec);
    append_stamp(project + "," + stamp + "," + Date::today().text() + "," + now_time());
  }
}

// --- The table-set check.

std::vector<std::string> catalogue_lower() {
  // Lower-cased so that it can be compared with the lower-cased file names found in the folder.
  std::vector<std::string> out;
  for (const std::string& name : DBFLIST()) out.push_back(lower(trim(name)));
  return out;
}

// Deletes a table file when no other process has it open.
bool delete_unused_table(const fs::path& path) {
  // Only a lock_busy refusal keeps the file; any other failure to open still goes on to the
  // removal.
  db::workspace().drop_lookup_areas();
  auto held = pd::DbfFile::open(db::workspace().fs(), path.string(), true);
  if (!held.ok() && held.status().code() == pd::Code::lock_busy) return false;
  std::error_code ec;
  return fs::remove(path, ec) && !ec;
}

// Shows a window with one field marked secret, so the typed text is not echoed, and returns what
// was typed without trailing spaces. The field starts as kPasswordWidth spaces.
std::string ask_password() {
  WinRecord w = WINOPEN(10, 5, 14, 75,
                        {.title = "Password",
                         .footer = "Esc=Interrompe",
                         .frame_colour = "GR+/W,W/GR+,,,GR/W",
                         .body_colour = "N/W,N/BG,,,N/W",
                         .shadow = true,
                         .shadow_attr = 8});
  const std::string prompt = "Password:";
  WINSAY(w, 2, 2, prompt);
  Value typed = std::string(kPasswordWidth, ' ');
  lib::get::GetList list;
  lib::get::FieldDef d;
  d.row = w.top + 2;
  // The column just after the prompt, inside the window.
  d.col = w.left + 4 + static_cast<int>(prompt.size());
  d.access = lib::get::var_access(typed);
  d.name = "campo";
  d.color = w.body_colour;
  d.secret = true;
  list.emplace_back(std::move(d));
  lib::get::show_field(list.back());
  WINREAD(list);
  WINCLOSE(w);
  return trim_right(typed.as_text());
}

// Compares the .dbf files of the current folder with the catalogue, with both sides lower-cased;
// file.dbf and names starting with "_" are never counted. Any difference lists "Creare" and
// "Cancellare" lines and then demands the maintenance password, ending the program when it is
// wrong, even when tables are only missing. Stray tables are deleted only after a second
// confirmation; missing ones are left to the structure check and the rebuild.
void table_set_check() {
  const std::vector<std::string> catalogue = catalogue_lower();
  std::set<std::string> present;
  std::map<std::string, std::string> present_names;
  for (const auto& e : platform::os::list_matching(".", "*.dbf")) {
    const std::string name = lower(e.name);
    if (name == "file.dbf" || name.starts_with("_")) continue;
    present.insert(name);
    // The spelling on disk is kept, so that the deletion uses the name as it stands.
    present_names[name] = e.name;
  }
  std::string lines;
  std::vector<std::string> extra;
  // Something else under a table's name (a folder, a FIFO) is no missing
  // table: the structure check tells what it is.
  for (const std::string& name : catalogue)
    if (!present.contains(name) && !existing(name)) lines += ";Creare     --> " + name;
  for (const std::string& name : present)
    if (std::find(catalogue.begin(), catalogue.end(), name) == catalogue.end()) {
      lines += ";Cancellare --> " + name;
      extra.push_back(present_names[name]);
    }
  if (lines.empty()) return;
  ALERT("ATTENZIONE: trovato anomalie;" + lines);
  if (ask_password() != SECRET(secret::kMaintenancePassword, secret::kMaintenanceShipped)) {
    ALERT("Password errata: fine!");
    end_program();
  }
  if (extra.empty()) return;
  std::string question = "Confermi cancellazione dei file NON previsti";
  for (const std::string& name : extra) question += ";" + name;
  if (ALERT(question, {"Non cancello", "Confermo Cancellazione"}) != 2) return;
  // A table held by another process is reported and kept, and the remaining files are still
  // processed.
  for (const std::string& name : extra)
    if (!delete_unused_table(name)) ALERT("ERRORE in cancellazione di:" + name);
}

// --- The structure check.

std::string field_line(const std::string& label, const FieldSpec& f) {
  // Fixed columns of 15, 12, 3, 3 and 2: label "da modificare" with field DESCR C 30 0 gives "da
  // modificare  DESCR       C   30 0".
  return pad(label, 15) + pad(f.name, 12) + pad(std::string(1, f.type), 3) +
         right(std::to_string(f.length), 3) + right(std::to_string(f.decimals), 2);
}

// The stored structure of a table; nothing when the file does not exist or
// cannot be read (reported when `report`; `why`, when given, gets the reason).
std::optional<TableStructure> stored_structure(const std::string& file, bool report,
                                               std::string* why = nullptr) {
  // A missing file gives nothing and is never reported. Callers use existing() to tell it apart
  // from a refusal.
  const auto path = existing(file);
  if (!path) return std::nullopt;
  // The read is repeated every 50 ms only while the refusal is lock_busy, up to 10000 ms in all,
  // which is about 200 more reads.
  auto r = db::workspace().read_structure(path->string());
  // Another workstation starting at the same time may hold the table
  // exclusively for a moment (creating or aligning it): wait for it.
  for (int waited_ms = 0; !r.ok() && r.status().code() == pd::Code::lock_busy && waited_ms < 10000;
       waited_ms += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    r = db::workspace().read_structure(path->string());
  }
  if (r.ok()) return catalogue_structure(r.value());
  // Corruption ends the program at once, before any report, rebuild or deletion.
  if (r.status().code() == pd::Code::corruption) {
    // Its records may still be recovered from it: never recreated or
    // deleted here, and nothing starts on top of it.
    ALERT("ERRORE: tabella danneggiata:;" + path->filename().string() + ";" + r.status().message() +
          ";ripristinarla da una copia di sicurezza");
    end_program();
  }
  // The handler's code and words: the seam's refusals have codes of their
  // own that no user could read.
  const int err = r.status().os_error();
  // lock_busy is reported as a sharing violation. Every other failure maps the OS error number to
  // the handler's code.
  const int code = r.status().code() == pd::Code::lock_busy ? errorhdl::os_code::kSharingViolation
                                                            : errorhdl::dos_code_from_errno(err);
  std::string reason = errorhdl::os_code_text(code);
  // For refusals such as a folder or a FIFO standing under the table's name, the platform's reason
  // is added to the handler's words.
  if (platform::os::is_refusal(err)) reason += ": " + platform::os::file_error_reason(err);
  if (why != nullptr) *why = reason;
  if (report) {
    errorhdl::set_file_error(code);
    // The same text goes to the error log and to the alert, with the code right-aligned in three
    // columns.
    const std::string text = "ACCESSO NEGATO AL FILE:" + stem_upper(file) + " alias:DBF" +
                             ";doserror:" + right(std::to_string(code), 3) +
                             (platform::os::is_refusal(err) ? ";" + reason : std::string());
    DOSAPPE(errorhdl::error_log_path(log_folder()), text);
    ALERT(text);
  }
  return std::nullopt;
}

// For each catalogue table, compares the stored structure with the wanted one and lists the fields
// to create, modify or drop. Returns the number of changes, where each missing table counts as
// one. Unreadable tables are counted separately and never enter the result, so a folder whose only
// finding is a refused table is not aligned. Any finding beeps and pauses.
int structure_check(WinRecord& w) {
  int count = 0, unreadable = 0;
  for (const std::string& file : DBFLIST()) {
    const std::string name = trim(file);
    WINTIT(w, 1, "Controllo:" + name);
    const TableStructure wanted = DBFMAKE(file);
    std::string why;
    const auto stored = stored_structure(file, true, &why);
    if (!stored && existing(name)) {
      // Refused (and reported): no alignment makes a table of it.
      WINPUSH(w, name + ": " + why);
      ++unreadable;
      continue;
    }
    if (!stored) {
      WINPUSH(w, "Non Esiste il file:" + name);
      ++count;
      continue;
    }
    // Stored names are trimmed before the comparison; catalogue names are used as given.
    auto find = [](const TableStructure& s, const std::string& field) {
      return std::find_if(s.begin(), s.end(),
                          [&](const FieldSpec& f) { return trim(f.name) == field; });
    };
    int here = 0;
    for (const FieldSpec& f : wanted) {
      auto it = find(*stored, f.name);
      if (it == stored->end()) {
        WINPUSH(w, name + ":" + field_line("da ceare", f));
        ++here;
      } else if (it->type != f.type || it->length != f.length || it->decimals != f.decimals) {
        WINPUSH(w, name + ":" + field_line("da modificare", f));
        ++here;
      }
    }
    for (const FieldSpec& f : *stored) {
      if (find(wanted, trim(f.name)) == wanted.end()) {
        WINPUSH(w, name + ":" + field_line("da eliminare", f));
        ++here;
      }
    }
    // The rebuild compares by position: fields only put in another order
    // count as a change too.
    if (here == 0 && *stored != wanted) {
      // Example: stored A,B and wanted B,A with equal specs give no finding by name, but the two
      // differ as sequences, so the table counts once and is rebuilt.
      WINPUSH(w, name + ":" + "campi in ordine diverso");
      ++here;
    }
    count += here;
  }
  WINPUSH(w, "-- ** RISULTATI ** --");
  if (unreadable != 0)
    WINPUSH(w, "Ci sono:" + right(std::to_string(unreadable), 5) + " file non leggibili");
  if (count != 0)
    WINPUSH(w, "Ci sono:" + right(std::to_string(count), 5) + " cambi alle strutture dei file");
  if (count != 0 || unreadable != 0) {
    // Only findings call the user; a clean check at every start stays silent.
    BEEP();
    WINPAUSA(w);
  }
  return count;
}

// --- The ZIP copy.

// Copies the tables into `archive`; why it failed, or nothing.
std::optional<std::string> make_zip_copy(const std::string& archive) {
  // Adds each existing catalogue table and its memo file, numbering each file on the bottom row as
  // it goes. Missing tables are skipped, so a folder with no tables yields an archive with no
  // entries. On failure it returns the writer's error, or a generic text when the writer gives
  // none.
  con::Console& c = con::console();
  lib::zip::Writer zip;
  const auto failed = [&zip] {
    return zip.error().empty() ? std::string("scrittura non riuscita") : zip.error();
  };
  if (!zip.open(archive)) return failed();
  int n = 0;
  for (const std::string& file : DBFLIST()) {
    const auto table = existing(trim(file));
    if (!table) continue;
    // The memo file holds part of the records: it goes in too.
    std::vector<fs::path> files = {*table};
    if (auto memo = existing(pd::DbfFile::memo_path(table->string()))) files.push_back(*memo);
    for (const fs::path& f : files) {
      ++n;
      c.say(MYMAXROW(), 1, two(n) + " " + f.filename().string());
      c.refresh();
      if (!zip.add_file(f, {.level = 6})) return failed();
    }
  }
  // The archive comment carries today's date in the current date format.
  if (!zip.close("Archivio di backup del:" + Date::today().text())) return failed();
  return std::nullopt;
}

// --- The rebuild.

// Moves a freshly written table (and its memo) onto the table's name.
bool move_into_place(const std::string& from, const fs::path& to, bool memo) {
  // The memo is renamed first, and only when the new structure has memos and the work memo exists.
  // A failed memo rename stops before the table is moved. Returns false when either rename fails.
  const std::string to_memo = pd::DbfFile::memo_path(to.string());
  if (memo) {
    if (auto m = existing(pd::DbfFile::memo_path(from + ".dbf"))) {
      if (!platform::os::rename_file(*m, to_memo).ok()) return false;
    }
  }
  return platform::os::rename_file(from + ".dbf", to).ok();
}

// Removal errors are ignored, and an extension with no file is skipped.
void remove_work_table() {
  std::error_code ec;
  for (const char* ext : {".dbf", ".dbt"})
    if (auto f = existing(std::string(kWorkTable) + ext)) fs::remove(*f, ec);
}

// Removes every NAME*.ntx in the current folder, for example COPE1.ntx for COPE; errors are
// ignored.
void remove_index_files(const std::string& name) {
  std::error_code ec;
  for (const auto& e : platform::os::list_matching(".", name + "*.ntx")) fs::remove(e.name, ec);
}

// Rebuilds one table; false when it was left as it was.
bool rebuild_table(WinRecord& w, const std::string& name, const fs::path& path,
                   const TableStructure& wanted) {
  // Opens the table, copies it to NAME.BAK and its memo to NAME.TBK, builds an empty work table
  // with the wanted structure, and copies each record field by field. It then closes both tables
  // and renames the work table onto the table's path. Failures after the work table exists remove
  // the work table. A value that a field refuses is logged, and the record still goes across
  // without it.
  pd::Workspace& ws = db::workspace();
  ws.select(0);
  // Held exclusively from the first copy to the end, so no workstation
  // opens the table half made.
  if (!USENET(true, path.string(), true, "DBF")) {
    WINPUSH(w, name + ": tabella in uso, non allineata");
    return false;
  }
  const int old_area = ws.current_number();
  pd::WorkArea& old = ws.current();
  auto count = old.reccount();
  WINTIT(w, 0,
         "AGGIORNA:" + name +
             ".DBF reccount():" + right(std::to_string(count.ok() ? count.value() : 0), 10));
  WINWAIT(w, 1);

  auto close_old = [&] {
    ws.select(old_area);
    (void)ws.close();
  };
  std::error_code ec;
  const std::string old_memo = pd::DbfFile::memo_path(path.string());
  const auto memo_file = existing(old_memo);
  // A table with no memo file counts as copied. The memo is copied first, and a failure of either
  // copy stops the rebuild before the work table is made.
  bool copied = !memo_file || platform::os::copy_whole_file(*memo_file, name + ".TBK").ok();
  copied = copied && platform::os::copy_whole_file(path, name + ".BAK").ok();
  if (!copied) {
    WINPUSH(w, name + ": copia non riuscita");
    close_old();
    return false;
  }
  remove_work_table();
  if (pd::Status s = ws.create_table(kWorkTable, engine_structure(wanted)); !s.ok()) {
    db::report(s, errorhdl::Kind::kCreate, "CREATE");
    close_old();
    return false;
  }
  ws.select(0);
  if (!USENET(true, kWorkTable, true, "TMP")) {
    close_old();
    return false;
  }
  pd::WorkArea& fresh = ws.current();
  const int fresh_area = ws.current_number();

  // Each catalogue field takes the stored field of the same name.
  const pd::Structure& stored = old.structure();
  // -1 marks a catalogue field with no stored field of that name, and that field stays blank. If
  // stored names repeat, the last one wins.
  std::vector<int> from(wanted.size(), -1);
  for (std::size_t i = 0; i < wanted.size(); ++i)
    for (std::size_t j = 0; j < stored.size(); ++j)
      if (trim(stored[j].name) == wanted[i].name) from[i] = static_cast<int>(j);

  bool ok = old.go_top().ok();
  // Each pass appends a blank record, fills it, commits it and moves on. A failing append, read,
  // commit or skip stops the loop with ok false; a refused put does not stop it.
  while (ok && !old.eof()) {
    ok = fresh.append_blank().ok();
    for (std::size_t i = 0; ok && i < wanted.size(); ++i) {
      if (from[i] < 0) continue;
      auto v = old.get(from[i]);
      if (!v.ok()) {
        ok = false;
        break;
      }
      const Value nv =
          convert_field_value(v.value(), stored[static_cast<std::size_t>(from[i])].type, wanted[i]);
      if (pd::Status s = fresh.put(static_cast<int>(i), nv); !s.ok()) {
        // A number too wide for a narrower field stays in NAME.BAK.
        const std::string text = "valore non riportato: " + name + "->" + wanted[i].name +
                                 " record" + right(std::to_string(old.recno()), 10);
        WINPUSH(w, text);
        DOSAPPE(errorhdl::error_log_path(log_folder()), text);
      }
    }
    if (ok) ok = fresh.commit().ok();
    WINPUSH(w, "add: " + name + "->" + right(std::to_string(old.recno()), 10));
    if (ok) ok = old.skip(1).ok();
  }
  ws.select(fresh_area);
  // Closing the work table must succeed before the rename; a failed close counts as a failed
  // rebuild.
  if (!ws.close().ok()) ok = false;
  if (ok) {
    // The old memo file is kept as NAME.TBK; a table without memos drops it.
    if (memo_file && !has_memo(wanted)) fs::remove(*memo_file, ec);
    ok = move_into_place(kWorkTable, path, has_memo(wanted));
  }
  close_old();
  if (!ok) {
    WINPUSH(w, name + ": ricostruzione non riuscita");
    remove_work_table();
    return false;
  }
  // Indexes of the old layout are deleted, and the next opening through SETUP builds them again.
  remove_index_files(name);
  WINPUSH(w, "cancellati indici:" + name + "*.ntx");
  return true;
}

// Creates a missing table: written under the work name, then renamed.
bool create_table(const std::string& file, const TableStructure& wanted) {
  // Follows the same path as the rebuild through the work name, with no records to copy. The
  // target is the trimmed, lower-cased catalogue name resolved to a path.
  remove_work_table();
  if (pd::Status s = db::workspace().create_table(kWorkTable, engine_structure(wanted)); !s.ok()) {
    db::report(s, errorhdl::Kind::kCreate, "CREATE");
    return false;
  }
  return move_into_place(kWorkTable, platform::os::resolve_path(lower(trim(file))),
                         has_memo(wanted));
}

// Deletes the index files of every table no other process has open; true
// when at least one was deleted.
bool remove_all_index_files() {
  bool any = false;
  // Work tables (work_table non-zero) are skipped. A table held by another process keeps its
  // indexes, while a table with no .dbf file still has its index bags removed.
  for (const DataTableDef& def : table_definitions(STATID())) {
    if (def.work_table != 0) continue;
    if (auto table = existing(def.file + ".dbf")) {
      db::workspace().drop_lookup_areas();
      auto held = pd::DbfFile::open(db::workspace().fs(), table->string(), true);
      if (!held.ok() && held.status().code() == pd::Code::lock_busy) continue;
    }
    std::error_code ec;
    for (const IndexDef& ix : def.indexes)
      if (auto f = existing(ix.bag + pd::kIndexExtension); f && fs::remove(*f, ec)) any = true;
  }
  return any;
}

}  // namespace

// Reads the whole file and splits it at LF, dropping trailing CRs and any line that is blank after
// trimming; the remaining lines are lower-cased. Example: 300 x's with no newline give a line of
// 256 and one of 44.
std::vector<std::string> LEGGIFILECHK() {
  ROUTINE("LEGGIFILECHK");
  std::vector<std::string> lines;
  const auto path = existing(kStampFile);
  if (!path) return lines;
  const auto read = platform::os::read_file(*path);
  std::string line;
  auto flush = [&] {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!trim(line).empty()) lines.push_back(lower(line));
    line.clear();
  };
  for (const char ch : read.value) {
    if (ch == '\n') {
      flush();
      continue;
    }
    line += ch;
    if (line.size() == 256) flush();
  }
  flush();
  return lines;
}

// The same type returns the value unchanged. To text: numbers are trimmed, dates use the date
// format, logicals give "T" or "F", and memos are trimmed and then lose three characters when they
// are longer than two and start with '@' ("@  ref" gives "ref", while "@a" stays). To number: only
// the leading run of digits, dots and a first '-' counts, so " 42.5kg" gives 42.5, and anything
// else gives 0. To logical: non-blank text or a non-zero number is true. To memo: only text
// carries over. Dates always come back empty.
Value convert_field_value(const Value& old_value, char old_type, const FieldSpec& target) {
  const char to = target.type;
  if (old_type == to) return old_value;
  switch (to) {
    case 'C':
      if (old_type == 'N') return trim(old_value.as_number().str());
      if (old_type == 'D') return old_value.as_date().text();
      if (old_type == 'L') return std::string(old_value.as_bool() ? "T" : "F");
      if (old_type == 'M') {
        std::string text = trim(old_value.as_text());
        if (text.size() > 2 && text.front() == '@') text = text.substr(3);
        return text;
      }
      return std::string();
    case 'N': {
      double n = 0;
      if (old_type == 'C') {
        const std::string text = trim(old_value.as_text());
        std::size_t used = 0;
        while (used < text.size() && (std::isdigit(static_cast<unsigned char>(text[used])) ||
                                      text[used] == '.' || (used == 0 && text[used] == '-')))
          ++used;
        if (used > 0) std::sscanf(text.substr(0, used).c_str(), "%lf", &n);
      }
      return Number{n, target.length, target.decimals};
    }
    case 'L':
      if (old_type == 'C') return !trim(old_value.as_text()).empty();
      if (old_type == 'N') return old_value.as_double() != 0;
      return false;
    case 'M':
      if (old_type == 'C') return Memo{trim(old_value.as_text())};
      return Memo{};
    case 'D':
      return Date();
  }
  return Value();
}

std::string alignment_archive_name() {
  // Each field comes from the local clock and is zero-padded by two(), so month 3 and second 7
  // appear as "03" and "07".
  const auto t = platform::core::clock().now();
  return "Allinea-" + std::to_string(t.year) + two(t.month) + two(t.day) + "_" + two(t.hour) + "-" +
         two(t.minute) + "-" + two(t.second) + ".zip";
}

// The order is fixed. The folder change, the settings and the closing of tables come before the
// stamp check, and the stamp and password checks come before any monitor window. FolderScope
// restores the folder on every exit, including a thrown ProgramExit.
bool CHK_FILEALLINEA(std::string_view project_word, const std::optional<std::string>& folder) {
  ROUTINE("CHK_FILEALLINEA");
  if (project_word.empty()) {
    ALERT("Obbligatorio passare il nome del progetto alla funzione chk_fileallinea");
    end_program();
  }
  const std::string project = lower(std::string(project_word));
  FolderScope scope(folder);
  apply_alignment_settings();
  close_all_tables();
  stamp_check(project);
  table_set_check();

  WinRecord w = WINMONITOR("Allinea database", "Log su FILE.ERR", 22, 78);
  // With zero changes it returns at once, with nothing copied or asked. Tables that are only
  // unreadable also end here.
  if (structure_check(w) == 0) {
    WINCLOSE(w);
    close_all_tables();
    return true;
  }
  // Button 1 is "No": the tables stay as they are and no stamp line is added, so the check runs
  // again at the next start.
  if (ALERT("Sei sicuro di volere allineare i DBF;in base al contenuto di FILE.DBF",
            {"No", "Si"}) == 1) {
    WINCLOSE(w);
    close_all_tables();
    return true;
  }
  const std::string archive = alignment_archive_name();
  // The archive name without ".zip", as shown to the user and written to the log.
  const std::string shown = archive.substr(0, archive.size() - 4);
  // A failed archive ends the program before any table is touched.
  if (const auto failed = make_zip_copy(archive)) {
    const std::string text = "ERRORE in creazione archivio:" + shown + ";" + *failed;
    DOSAPPE(errorhdl::error_log_path(log_folder()), text);
    ALERT(text);
    end_program();
  }
  ALERT("OK: creato archivio:" + shown);

  bool rebuilt = false, all_done = true;
  for (const std::string& file : DBFLIST()) {
    const std::string name = stem_upper(file);
    WINTIT(w, 0, "AGGIORNA:" + name + ".DBF");
    WINPUSH(w, "*** TEST " + name + " ***");
    const TableStructure wanted = DBFMAKE(file);
    const auto path = existing(trim(file));
    if (path) {
      const auto stored = stored_structure(file, false);
      // A table that already matches is skipped. One whose structure cannot be read still goes to
      // rebuild_table, which leaves it when it cannot open it.
      if (stored && *stored == wanted) continue;
      if (rebuild_table(w, name, *path, wanted))
        rebuilt = true;
      else
        all_done = false;
    } else if (!create_table(file, wanted)) {
      WINPUSH(w, name + ": creazione non riuscita");
      all_done = false;
    }
  }
  // Removes any work table that the last build left behind.
  remove_work_table();
  close_all_tables();
  // Any table left unaligned or not created keeps the stamp unwritten, so the alignment repeats at
  // the next start.
  if (all_done)
    append_stamp(project + "," + MARCATEMPORALE() + "," + Date::today().text() + "," + now_time());
  else
    WINPUSH(w, "Allineamento incompleto: sarà ripetuto al prossimo avvio"_cp);
  // Index files are removed only when at least one table was rebuilt.
  if (rebuilt) {
    if (remove_all_index_files())
      WINPUSH(w, "cancellati tutti gli indici:*.ntx");
    else
      WINPUSH(w, "Cancellazione INDICI NON RIUSCITA: cancellarli a mano");
  }
  WINWAIT(w, 3);
  WINCLOSE(w);
  close_all_tables();
  return true;
}

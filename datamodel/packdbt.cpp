/*
 * Compacts every table of the data folder, one table at a time. PACKDBT asks for confirmation,
 * gets the ".dbf" names from tables_of and passes each one to a single Compaction, whose fields
 * hold the names of the table in hand between steps. For each table, Compaction opens it
 * exclusively, deletes its ".ntx" files, deals with old ".bak"/".tbk" copies and copies the live
 * records into a temporary table. It then renames the old files to the copies and the temporary
 * files into place. If a rename fails, the old files are renamed back.
 */
#include "datamodel/packdbt.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/setup.h"
#include "datamodel/tabledefs.h"
#include "lib/db/db.h"
#include "lib/errorhdl/error.h"
#include "lib/station/inoutlog.h"
#include "lib/station/station.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/dbf/dbf_file.h"
#include "platform/os/paths.h"

namespace pd = platform::dbf;
namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  // Casts to unsigned char before std::tolower, because passing a negative char value to it is
  // undefined behaviour.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool starts_with_nocase(const std::string& s, const std::string& prefix) {
  // False when the string is shorter than the prefix, so substr never runs past the end.
  return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == lower(prefix);
}

bool ends_with_nocase(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && lower(s.substr(s.size() - suffix.size())) == lower(suffix);
}

// The code of a failed file call as the messages show it: 10 characters.
std::string code10(int err) {
  char buf[16];
  // The errno is first mapped by dos_code_from_errno, then right-aligned in a field of width 10; a
  // mapped code of 2 prints as nine spaces followed by "2".
  std::snprintf(buf, sizeof buf, "%10d", errorhdl::dos_code_from_errno(err));
  return buf;
}

// The existing file of that name in any letter case.
std::optional<std::string> existing(const std::string& path) {
  if (auto p = platform::os::find_existing(path)) return p->string();
  return std::nullopt;
}

class Compaction {
 public:
  // The folder is joined to file names with plain concatenation, so it is either empty (the
  // current directory) or ends in a separator, as in "dati/".
  Compaction(WinRecord& win, std::string folder) : win_(win), folder_(std::move(folder)) {}

  // One table; false stops the whole compaction.
  bool table(const std::string& file_name);
  const std::vector<std::string>& skipped() const { return skipped_; }

 private:
  bool delete_indexes();
  // A ".tbk" counts only together with an existing memo file, because renaming the memo is what
  // would need that name; a ".bak" always counts.
  bool old_copies_present() const { return existing(bak_) || (existing(memo_) && existing(tbk_)); }
  bool confirm_and_delete_copies();
  bool copy_into_temporary();
  void rename_into_place();
  // Reports the file system's error through err, so the caller can show it with code10.
  bool rename(const std::string& from, const std::string& to, int& err) {
    platform::os::IoStatus s = db::workspace().fs().rename(from, to);
    err = s.error;
    return s.ok();
  }
  void remove_temporary() {
    // Removes whichever temporary files exist, in any letter case, and ignores failures.
    for (const std::string& p : {tmp_dbf_, tmp_dbt_})
      if (auto f = existing(p)) (void)db::workspace().fs().remove(*f);
  }

  WinRecord& win_;
  std::string folder_;
  std::vector<std::string> skipped_;
  // The table in hand: its base name as listed, its files and the copies.
  std::string base_, dbf_, memo_, bak_, tbk_, tmp_dbf_, tmp_dbt_;
  bool has_memo_ = false;
};

bool Compaction::table(const std::string& file_name) {
  // Drops the last four characters, the ".dbf" extension; tables_of only passes names that end
  // that way. For example, "CINT.DBF" gives "CINT".
  base_ = file_name.substr(0, file_name.size() - 4);
  dbf_ = folder_ + file_name;
  // Uses the memo file's actual spelling when it exists, so later renames of an upper-case
  // "CINT.DBT" hit the real file.
  memo_ = existing(pd::DbfFile::memo_path(dbf_)).value_or(pd::DbfFile::memo_path(dbf_));
  bak_ = folder_ + base_ + ".bak";
  tbk_ = folder_ + base_ + ".tbk";
  // A temporary name of this table and workstation: never another
  // workstation's, never a table of the catalogue ("_" names are skipped).
  const std::string tmp = folder_ + "_" + (STATID().empty() ? "L" : STATID()) + "~" + lower(base_);
  // With folder "dati/", a station id "07" and base "CCLI", the temporary table is
  // "dati/_07~ccli.dbf".
  tmp_dbf_ = tmp + ".dbf";
  tmp_dbt_ = tmp + ".dbt";

  pd::Workspace& ws = db::workspace();
  ws.select(0);
  // The open is exclusive, so a table that another workstation holds fails with lock_busy.
  pd::Status opened = ws.use(dbf_, "PACKDBT", {.exclusive = true});
  if (!opened.ok()) {
    // A busy table is only noted for the final list, and any other open failure is reported; both
    // return true, so the run moves on to the next table.
    if (opened.code() == pd::Code::lock_busy)
      skipped_.push_back(base_);
    else
      (void)db::report(opened, errorhdl::Kind::kOpen, "USE");
    return true;
  }
  has_memo_ = ws.current().table()->has_memo();
  // The table stays open exclusively until its files are in place again.
  struct Closer {
    // Declared only after a successful open, so every return from here closes exactly the table
    // this call opened.
    ~Closer() { (void)db::workspace().close(); }
  } closer;

  // Index files removed before a failed removal stay removed, and the table is left otherwise
  // untouched.
  if (!delete_indexes()) {
    ALERT("Operazione Interrotta. Impossibile cancellare indici");
    return true;
  }
  // Returning false ends the whole run: either the user kept the old copies or deleting them
  // failed.
  if (old_copies_present() && !confirm_and_delete_copies()) return false;

  {
    // The temporary table gets the open table's structure, so the copy can take every field.
    pd::Status made = ws.create_table(tmp_dbf_, ws.current().structure());
    if (!made.ok()) {
      remove_temporary();
      ALERT("ERRORE nella creazione del file TMP.DB?");
      return true;
    }
  }
  WINPUSH(win_, "ATTENDERE: copia file con compattamento " + base_);
  // On failure, copy_into_temporary has already removed the temporary files and reported the
  // error.
  if (!copy_into_temporary()) return true;

  // Checked again just before renaming, so renames never target a copy that exists now; if one
  // does, the run stops with the table's files untouched.
  if (old_copies_present()) {
    remove_temporary();
    ALERT("ERRORE esistono già i bak e tbk per "_cp + base_);
    return false;
  }
  rename_into_place();
  return true;
}

bool Compaction::delete_indexes() {
  std::vector<platform::os::DirEntry> indexes;
  // Every ".ntx" file whose name starts with the base name, in any case, is taken.
  for (const auto& e : platform::os::list_matching(folder_.empty() ? "." : folder_, "*.ntx"))
    if (starts_with_nocase(e.name, base_)) indexes.push_back(e);
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
    if (!db::workspace().fs().remove(folder_ + it->name).ok()) return false;
  return true;
}

bool Compaction::confirm_and_delete_copies() {
  // Any answer other than the second button, "Si", counts as a refusal.
  if (ALERT("ATTENZIONE esistono già i bak e tbk per "_cp + base_ +
                ";Confermi cancellazione bak e tbk",
            {"No", "Si"}) != 2) {
    BEEP();
    return false;
  }
  // Only copies that are there are deleted: a missing ".bak" beside an old
  // ".tbk" is no failure.
  if (auto bak = existing(bak_)) {
    platform::os::IoStatus s = db::workspace().fs().remove(*bak);
    if (!s.ok()) {
      ALERT("Errore in Delete di:" + base_ + ".BAK;fError:" + code10(s.error));
      return false;
    }
  }
  if (auto tbk = existing(tbk_)) {
    platform::os::IoStatus s = db::workspace().fs().remove(*tbk);
    if (!s.ok()) {
      ALERT("Errore in Delete di:" + base_ + ".TBK;fError:" + code10(s.error));
      return false;
    }
  }
  return true;
}

bool Compaction::copy_into_temporary() {
  pd::Workspace& ws = db::workspace();
  // Deleted records stay behind whatever the caller's settings.
  const bool hidden = ws.settings().hide_deleted;
  // The setting is forced on for the copy and restored before the result is checked, so the
  // caller's setting survives a failure too.
  ws.settings().hide_deleted = true;
  pd::Status copied = ws.current().copy_to(tmp_dbf_);
  ws.settings().hide_deleted = hidden;
  if (copied.ok()) return true;
  remove_temporary();
  (void)db::report(copied, errorhdl::Kind::kWrite, "PACKDBT");
  return false;
}

void Compaction::rename_into_place() {
  int err = 0;
  WINPUSH(win_, "RENAME " + base_ + " IN TMP");
  // The rename order is table to ".bak", memo to ".tbk", new table in, then new memo in; each
  // failure undoes only the steps already done.
  if (!rename(dbf_, bak_, err)) {
    remove_temporary();
    ALERT("Errore in Rename di:" + base_ + ".DBF in .BAK;fError:" + code10(err));
    return;
  }
  // Checked after the table rename but before the memo is moved, so the memo file is still under
  // its own name here.
  const bool old_memo = existing(memo_).has_value();
  // Puts the old files back after a failure; says so when even that fails,
  // naming where the table's files are.
  auto restore = [&](bool memo_moved) {
    int ignored = 0;
    bool back = rename(bak_, dbf_, ignored);
    // The ".tbk" rename runs even when putting the table back failed, because it sits before the
    // &&.
    if (memo_moved) back = rename(tbk_, memo_, ignored) && back;
    remove_temporary();
    if (back) return;
    std::string left;
    // For example, when only the table could not be put back, the alert ends with "restano in
    // ccli.BAK".
    if (existing(bak_)) left = base_ + ".BAK";
    if (existing(tbk_)) left += (left.empty() ? "" : " e ") + base_ + ".TBK";
    ALERT("Impossibile ripristinare " + base_ + ";restano in " + left);
  };
  if (old_memo && !rename(memo_, tbk_, err)) {
    ALERT("Errore in Rename di:" + base_ + ".DBT in .TBK;fError:" + code10(err));
    restore(false);
    return;
  }
  WINPUSH(win_, "RENAME TMP->" + base_);
  // The table's name must be free, and if the copy produced a memo file, the memo's name must be
  // free as well.
  if (existing(dbf_) || (existing(tmp_dbt_) && existing(memo_))) {
    ALERT("ERRORE impossibile eseguire rename da TMP esistono già i "_cp + base_);
    restore(old_memo);
    return;
  }
  if (!rename(tmp_dbf_, dbf_, err)) {
    ALERT("Errore in Rename di TMP.DBF in " + base_ + ".DBF;fError" + code10(err));
    restore(old_memo);
    return;
  }
  if (existing(tmp_dbt_) && !rename(tmp_dbt_, memo_, err)) {
    ALERT("Errore in Rename di TMP.DBT in " + base_ + ".DBT;fError" + code10(err));
    // The new table without its memo file is no table: back to the old one.
    int ignored = 0;
    (void)rename(dbf_, tmp_dbf_, ignored);
    restore(old_memo);
  }
}

// The ".dbf" files to compact: every table of the folder but the work
// tables of other workstations and the temporary copies ("_" names).
std::vector<std::string> tables_of(const std::string& folder) {
  // This workstation's two work tables, lowercased with ".dbf" added; they are compacted even
  // though their names begin with "_".
  const std::string own[] = {lower(MYTMPFILENAME(1)) + ".dbf", lower(MYTMPFILENAME(2)) + ".dbf"};
  std::vector<std::string> names;
  for (const auto& e : platform::os::list_matching(folder.empty() ? "." : folder, "*.dbf")) {
    // The suffix is checked again, so only names ending in ".dbf" in any case go on.
    if (!ends_with_nocase(e.name, ".dbf")) continue;
    // For example, another workstation's "_R002D.dbf" and a temporary "_07~ccli.dbf" are skipped,
    // while this workstation's own work table is kept.
    if (e.name[0] == '_' && lower(e.name) != own[0] && lower(e.name) != own[1]) continue;
    names.push_back(e.name);
  }
  return names;
}

}  // namespace

bool PACKDBT(const std::function<void()>& action) {
  ROUTINE("PACKDBT");
  // Every table is closed first, because each one is then opened exclusively.
  close_all_tables();
  // ALERT gives the chosen button's position, so 2 means "Si".
  if (ALERT("ATTENZIONE: se non avete una copia di salvataggio;dei Vostri archivi NON compattate i "
            "DBT (memo);In caso di errore possono verificarsi perdite di dati;Confermi "
            "compattamento",
            {"No", "Si"}) == 2) {
    WinRecord win = WINOPEN(8, 2, 20, 75,
                            {.title = "COMPATTAMENTO CON COPIA DA *.BAK e *.TBK",
                             .frame_colour = "GR+/W,W/GR+,,,W/B",
                             .body_colour = "N/W,N/BG,,,N/BG"});
    const std::string folder = SETUPDIR();
    Compaction c(win, folder);
    for (const std::string& name : tables_of(folder))
      if (!c.table(name)) break;
    WINCLOSE(win);
    if (!c.skipped().empty()) {
      std::string names;
      for (const std::string& s : c.skipped()) names += (names.empty() ? "" : ", ") + s;
      ALERT("Tabelle in uso su altre postazioni, non compattate:;" + names);
    }
  }
  // The action runs whatever the answer, and the result is always true.
  if (action) action();
  return true;
}

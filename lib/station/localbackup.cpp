#include "lib/station/localbackup.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include "lib/db/db.h"
#include "lib/dir/dir.h"
#include "lib/errorhdl/dosappe.h"
#include "lib/station/station.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/dbf/dbf_file.h"
#include "platform/os/files.h"
#include "platform/os/new_file.h"

namespace fs = std::filesystem;
namespace pd = platform::dbf;
using platform::core::Date;
using platform::core::upper;

namespace {

constexpr int kDueDays = 7;

std::string time_text() {
  const auto t = platform::core::clock().now();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

// The backup folder without its trailing separator.
fs::path backup_folder() {
  fs::path p = platform::os::resolve_path(DEFBCKPATH());
  return p.filename().empty() ? p.parent_path() : p;
}

fs::path log_path() {
  return backup_folder() / "backup.log";
}

std::optional<platform::os::DirEntry> entry_of(const fs::path& folder, const std::string& name) {
  for (auto& e : platform::os::list_matching(folder, name))
    if (upper(e.name) == upper(name)) return e;
  return std::nullopt;
}

bool needs_copy(const platform::os::DirEntry& source) {
  const auto copy = entry_of(backup_folder(), source.name);
  if (!copy) return true;
  if (copy->date != source.date) return copy->date < source.date;
  return copy->time < source.time;
}

enum class Copied { ok, in_use, failed };

// Copies one file under the file lock of its table (the .dbf of the same
// name), so no workstation changes it half-way through the copy.
Copied copy_locked(const std::string& name) {
  const std::string base = name.substr(0, name.rfind('.'));
  std::unique_ptr<pd::DbfFile> table;
  if (auto dbf = platform::os::find_existing(base + ".dbf")) {
    auto opened = pd::DbfFile::open(db::workspace().fs(), dbf->string(), false);
    if (!opened.ok()) {
      if (opened.status().code() == pd::Code::lock_busy) return Copied::in_use;
    } else {
      table = opened.take();
      if (!table->try_lock_file().ok()) return Copied::in_use;
    }
  }
  const bool ok = platform::os::copy_whole_file(name, backup_folder() / name,
                                                {.keep_times = true, .sync = true})
                      .ok();
  if (table) (void)table->unlock_file();
  return ok ? Copied::ok : Copied::failed;
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  return fs::equivalent(a, b, ec1) && !ec1 && !ec2;
}

}  // namespace

fs::path DEFBCKPATH() {
  ROUTINE("DEFBCKPATH");
  return fs::path("bck") / "";
}

bool TESTBACKUP(const std::string& identifier, const std::string& name) {
  ROUTINE("TESTBACKUP");
  MAKESUBDIR(DEFBCKPATH().string());
  const auto log = entry_of(backup_folder(), "backup.log");
  const bool due = !log || log->date + kDueDays < Date::today();
  if (due && ALERT("ATTENZIONE: su questa stazione di lavoro esiste un backup;vecchio di 7 "
                   "giorni.;Si desidera effettuare un backup adesso ?",
                   {"Annulla", "Backup"}) == 2)
    STARTBACKUP(identifier, name);
  return true;
}

bool STARTBACKUP(const std::string& identifier, const std::string& name) {
  ROUTINE("STARTBACKUP");
  MAKESUBDIR(DEFBCKPATH().string());
  WinRecord w = WINOPEN(1, 5, 24, 75, {.title = "Attendere copia in corso"});
  const fs::path log = log_path();
  // The date of the last complete backup, put back when this one fails.
  std::error_code ec;
  const auto previous = fs::last_write_time(log, ec);
  const bool had_log = !ec;
  platform::os::remove_entry(log);
  const std::string date = Date::today().text();
  const std::string time = time_text();
  DOSAPPE(log, "Backup del giorno:" + date + " alle ore:" + time);
  DOSAPPE(log, "Backup sulla stazione:" + identifier + " di:" + name + " in data:" + date +
                   " alle ore:" + time);

  bool failed = false;
  int copied = 0;
  for (const platform::os::DirEntry& e : platform::os::list_matching(fs::path("."), "*.DB?")) {
    if (upper(e.name) == "INOUTLOG.DBF" || e.name.starts_with("_")) continue;
    if (!needs_copy(e)) {
      DOSAPPE(log, "Non è servito copiare il file:"_cp.str() + e.name);
      continue;
    }
    WINPUSH(w, "...copia in corso:.\\" + e.name);
    platform::console::console().refresh();
    switch (copy_locked(e.name)) {
      case Copied::ok:
        WINPUSH(w, "OK Copiato:.\\" + e.name);
        DOSAPPE(log, "OK Copiato:.\\" + e.name);
        ++copied;
        break;
      case Copied::in_use:
        WINPUSH(w, "Non copiato (in uso):" + e.name);
        DOSAPPE(log, "Non copiato (in uso):" + e.name);
        failed = true;
        break;
      case Copied::failed:
        WINPUSH(w, "ERRORE in copia di:.\\" + e.name);
        DOSAPPE(log, "ERRORE in copia di:.\\" + e.name);
        failed = true;
        break;
    }
  }
  DELINDICI(DEFBCKPATH());
  if (failed) {
    // The log keeps the date of the last complete backup (or an old one).
    fs::last_write_time(
        log, had_log ? previous : fs::file_time_type::clock::now() - std::chrono::days(30), ec);
    ALERT("ATTENZIONE: il backup è terminato in errore"_cp.str());
  } else {
    char count[12];  // room for any int
    std::snprintf(count, sizeof count, "%2d", copied);
    WINPUSH(w, std::string(43, '='));
    WINPUSH(w, "Effettuato backup di " + std::string(count) + " files");
    WINPUSH(w, std::string(43, '='));
    BEEP();
    platform::console::console().read_key(0);
  }
  WINCLOSE(w);
  return true;
}

void DELINDICI(const fs::path& folder) {
  ROUTINE("DELINDICI");
  const fs::path target = platform::os::resolve_path(folder);
  // Only index files of the backup folder itself: never through a link into
  // the working folder, whose indexes are in use.
  const fs::path backup = backup_folder();
  std::error_code ec;
  if (!same_folder(target, backup) || fs::is_symlink(backup, ec) || same_folder(backup, "."))
    return;
  WinRecord w = WINOPEN(10, 5, 20, 75,
                        {.title = "Attendere cancellazione indici:", .body_colour = "GR+/W,W/GR+"});
  for (const platform::os::DirEntry& e : platform::os::list_matching(backup, "*.ntx")) {
    const fs::path file = backup / e.name;
    WINPUSH(w, file.string());
    platform::console::console().refresh();
    if (!platform::os::remove_entry(file)) ALERT("Impossibile cancellare indice:" + e.name);
  }
  WINCLOSE(w);
}

std::vector<platform::os::DirEntry> ADDSINGLE(std::vector<platform::os::DirEntry> list,
                                              const std::string& file) {
  ROUTINE("ADDSINGLE");
  platform::os::DirEntry row;
  row.name = file;
  if (platform::os::find_existing(file)) list.push_back(std::move(row));
  return list;
}

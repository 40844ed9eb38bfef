/*
 * Makes the local backup: TESTBACKUP checks the age of "backup.log" in the backup folder and, when
 * the user agrees, calls STARTBACKUP. STARTBACKUP rewrites that log, copies each "*.DB?" file of
 * the working folder that is newer than its copy, and then has DELINDICI remove the backup
 * folder's index files. copy_file reads tables and memo files through the dbf snapshot routines so
 * they can be read while other workstations hold locks, and falls back to a plain copy for a file
 * that is not a valid table. The log's modification time stands for the last complete backup: a
 * failed run puts it back so that the offer comes again.
 */
#include "lib/station/localbackup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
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
#include "platform/dbf/table_snapshot.h"
#include "platform/os/files.h"
#include "platform/os/new_file.h"

namespace fs = std::filesystem;
namespace pd = platform::dbf;
using platform::core::Date;
using platform::core::upper;

namespace {

// A log from day 10 becomes due on day 18, since on day 17 the test 10 + 7 < 17 is false.
constexpr int kDueDays = 7;

std::string time_text() {
  // The platform clock is used, so runs with a scripted clock get fixed text.
  const auto t = platform::core::clock().now();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

// The backup folder without its trailing separator.
fs::path backup_folder() {
  fs::path p = platform::os::resolve_path(DEFBCKPATH());
  // DEFBCKPATH ends in an empty component ("bck/"), whose empty filename makes this return the
  // parent, the resolved "bck".
  return p.filename().empty() ? p.parent_path() : p;
}

fs::path log_path() {
  return backup_folder() / "backup.log";
}

std::optional<platform::os::DirEntry> entry_of(const fs::path& folder, const std::string& name) {
  // The listing matches a pattern, so only an entry whose name equals `name`, ignoring case, is
  // taken.
  for (auto& e : platform::os::list_matching(folder, name))
    if (upper(e.name) == upper(name)) return e;
  return std::nullopt;
}

bool needs_copy(const platform::os::DirEntry& source) {
  const auto copy = entry_of(backup_folder(), source.name);
  if (!copy) return true;
  // Dates are compared first and times only on the same date; an equal date and time means no copy
  // is needed.
  if (copy->date != source.date) return copy->date < source.date;
  return copy->time < source.time;
}

enum class Copied { ok, in_use, failed };

// The bytes read into the backup folder under the name, dated `modified`
// (the source's time when read, so a later change is copied next time).
bool write_copy(const std::string& name, const std::string& bytes, std::int64_t modified) {
  const fs::path target = backup_folder() / name;
  if (!platform::os::write_file(target, bytes, {.sync = true}).ok()) return false;
  // The access time is left as it is (UTIME_OMIT); the modification time becomes `modified` with
  // zero nanoseconds.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modified), 0}};
  return ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Copies one file as it stands while other workstations work: a table read
// whole beside their locks and writes, a memo file under its update lock
// (after its table: the listing is sorted, so its copy holds every note the
// table's copy points to). A file that is no table is copied as it is.
Copied copy_file(const std::string& name) {
  const std::string ext = platform::core::lower(fs::path(name).extension().string());
  if (ext == ".dbf" || ext == ".dbt") {
    const int fd = platform::os::open_own_file(name, O_RDONLY);
    if (fd < 0) return Copied::failed;
    struct stat st {};
    // The time is read before the contents, so a write made during the read leaves the copy dated
    // earlier and it is copied again next run; a failing fstat dates the copy 0.
    const std::int64_t modified = ::fstat(fd, &st) == 0 ? st.st_mtim.tv_sec : 0;
    pd::Status status;
    std::string bytes;
    if (ext == ".dbf") {
      auto snap = pd::snapshot_table(fd, -1, name);
      status = snap.status();
      if (snap.ok()) bytes = std::move(snap.value().table);
    } else {
      auto read = pd::snapshot_locked_file(fd, name);
      status = read.status();
      if (read.ok()) bytes = read.take();
    }
    ::close(fd);
    // A busy lock counts as in use; a corrupt table falls through to the plain copy below, and any
    // other error fails.
    if (status.ok()) return write_copy(name, bytes, modified) ? Copied::ok : Copied::failed;
    if (status.code() == pd::Code::lock_busy) return Copied::in_use;
    if (status.code() != pd::Code::corruption) return Copied::failed;
  }
  // Keeping the times lets needs_copy judge this copy correctly on the next run.
  const bool ok = platform::os::copy_whole_file(name, backup_folder() / name,
                                                {.keep_times = true, .sync = true})
                      .ok();
  return ok ? Copied::ok : Copied::failed;
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  // Any error, such as a missing folder, counts as different folders.
  return fs::equivalent(a, b, ec1) && !ec1 && !ec2;
}

}  // namespace

fs::path DEFBCKPATH() {
  ROUTINE("DEFBCKPATH");
  // The trailing empty component makes the path end in a separator, so callers can append names.
  return fs::path("bck") / "";
}

bool TESTBACKUP(const std::string& identifier, const std::string& name) {
  ROUTINE("TESTBACKUP");
  MAKESUBDIR(DEFBCKPATH().string());
  const auto log = entry_of(backup_folder(), "backup.log");
  // A missing log counts as due.
  const bool due = !log || log->date + kDueDays < Date::today();
  // ALERT answers with the 1-based choice, so 2 means "Backup"; the result is true either way.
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
  // The previous time is kept before the log is removed; had_log is false when there was no log.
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
    // The register is never copied, and names starting with "_" are skipped.
    if (upper(e.name) == "INOUTLOG.DBF" || e.name.starts_with("_")) continue;
    if (!needs_copy(e)) {
      DOSAPPE(log, "Non è servito copiare il file:"_cp.str() + e.name);
      continue;
    }
    WINPUSH(w, "...copia in corso:.\\" + e.name);
    // Refreshed so the line shows before a copy that may take long.
    platform::console::console().refresh();
    switch (copy_file(e.name)) {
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
  // Index files are removed after every run, failed or not.
  DELINDICI(DEFBCKPATH());
  if (failed) {
    // The log keeps the date of the last complete backup (or an old one).
    fs::last_write_time(
        log, had_log ? previous : fs::file_time_type::clock::now() - std::chrono::days(30), ec);
    ALERT("ATTENZIONE: il backup è terminato in errore"_cp.str());
  } else {
    char count[12];  // room for any int
    // "%2d" pads to two places, so 5 copied files reads " 5".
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
  // It runs only when the target resolves to the backup folder, that folder is no link, and it is
  // not the working folder itself.
  if (!same_folder(target, backup) || fs::is_symlink(backup, ec) || same_folder(backup, "."))
    return;
  WinRecord w = WINOPEN(10, 5, 20, 75,
                        {.title = "Attendere cancellazione indici:", .body_colour = "GR+/W,W/GR+"});
  for (const platform::os::DirEntry& e : platform::os::list_matching(backup, "*.ntx")) {
    const fs::path file = backup / e.name;
    WINPUSH(w, file.string());
    platform::console::console().refresh();
    // A file that cannot be deleted is alerted and the loop goes on.
    if (!platform::os::remove_entry(file)) ALERT("Impossibile cancellare indice:" + e.name);
  }
  WINCLOSE(w);
}

std::vector<platform::os::DirEntry> ADDSINGLE(std::vector<platform::os::DirEntry> list,
                                              const std::string& file) {
  ROUTINE("ADDSINGLE");
  platform::os::DirEntry row;
  row.name = file;
  // Only the name is filled in; every other field of the row keeps its default.
  if (platform::os::find_existing(file)) list.push_back(std::move(row));
  return list;
}

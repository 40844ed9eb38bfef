#include "backup/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

#include "lib/ab/abrowse.h"
#include "lib/db/db.h"
#include "lib/errorhdl/dosappe.h"
#include "lib/station/station.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "lib/zip/zip.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "platform/core/program_exit.h"
#include "platform/dbf/table_snapshot.h"
#include "platform/os/environment.h"
#include "platform/os/file.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "settings/mainini.h"
#include "settings/secrets.h"

namespace fs = std::filesystem;
namespace pos = platform::os;
using platform::core::Array;
using platform::core::lower;
using platform::core::trim;

namespace {

struct Folders {
  std::optional<std::string> backup;
  std::optional<std::string> extract;
  std::string test;
};

Folders& folders() {
  static Folders f;
  return f;
}

bool is_mask(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// The folder made when missing and named as it stands on disk, with "/".
std::string made_folder(const fs::path& folder) {
  (void)pos::make_folders(folder);
  std::string text = pos::resolve_path(folder).string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

[[noreturn]] void end_program(const std::string& alert) {
  ALERT(alert);
  con::Console& c = con::console();
  c.set_cursor_shape(con::CursorShape::kUnderline);
  c.clear_screen();
  throw platform::core::ProgramExit{1};
}

// The backup folder when [backup] bkupdir is empty.
fs::path fallback_backup_folder() {
  const fs::path profile = pos::environment("USERPROFILE");
  if (auto drive = pos::find_existing(profile / "Documenti" / "Google Drive");
      drive && fs::is_directory(*drive))
    return *drive / "Backup";
  const std::string disk = pos::environment("BACKUPDISK");
  if (!disk.empty()) {
    const fs::path folder = pos::from_system_path(disk);
    if (!pos::is_enterable_folder(folder))
      end_program(
          "ATTENZIONE ERRORE GRAVE: manca il direttorio per i backup;definito dalla variabile "
          "di env:" +
          disk);
    return folder / "Backup";
  }
  return pos::from_system_path("c:\\tmp\\planzoti\\Backup\\");
}

std::string archive_comment() {
  return "Archivio di backup del:" + Date::today().format("dd-mm-yyyy");
}

std::string two_digits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// True when the archive entry is one the list names: a listed name in any
// case, or "xml/<name>" matching one of the list's xml masks.
bool listed(const std::string& entry, const std::vector<std::string>& names) {
  if (!lib::zip::safe_entry_name(entry)) return false;
  const std::string low = lower(entry);
  for (const std::string& name : names) {
    if (!is_mask(name)) {
      if (low == lower(name)) return true;
      continue;
    }
    const auto slash = name.rfind('/');
    const std::string sub = lower(name.substr(0, slash + 1));
    if (slash == std::string::npos || low.rfind(sub, 0) != 0) continue;
    const std::string rest = entry.substr(sub.size());
    if (!rest.empty() && rest.find('/') == std::string::npos &&
        pos::wildcard_match(name.substr(slash + 1), rest))
      return true;
  }
  return false;
}

// Adds `why` to `list` (when there is one) unless it is there already: a
// name the list holds twice is told once.
void note(std::vector<std::string>* list, const std::string& why) {
  if (list != nullptr && std::find(list->begin(), list->end(), why) == list->end())
    list->push_back(why);
}

std::string extension_of(const std::string& entry) {
  return lower(fs::path(entry).extension().string());
}

// The entry of `sources` named `entry` with another extension, in any case.
const backup::ArchiveSource* sibling(const std::vector<backup::ArchiveSource>& sources,
                                     const std::string& entry, const std::string& extension) {
  const std::string want = lower(fs::path(entry).replace_extension(extension).string());
  for (const backup::ArchiveSource& s : sources)
    if (lower(s.entry) == want) return &s;
  return nullptr;
}

platform::core::LocalTime local_time_of(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

std::int64_t modified_of(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_mtim.tv_sec : 0;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Why a table, memo or index file was not read as it stands.
std::string snapshot_refusal(const std::string& entry, const platform::dbf::Status& s) {
  if (s.code() == platform::dbf::Code::lock_busy)
    return entry + ": tenuto bloccato da un'altra stazione";
  return pos::file_error_text(entry, s.os_error() != 0 ? s.os_error() : EIO);
}

// Whether the archive holds a table of the practice; nothing when it cannot
// be read as an archive of the program (another file under its name).
std::optional<bool> archive_tables(const fs::path& archive) {
  const auto info = lib::zip::read_info(archive);
  if (!info) return std::nullopt;
  return std::any_of(info->entries.begin(), info->entries.end(), [](const auto& e) {
    return lower(fs::path(e.name).extension().string()) == ".dbf";
  });
}

// What a backup left out stays in the error log, every name of it: the
// window and the alert show only the first few.
void log_left_out(const std::vector<std::string>& refused) {
  for (const std::string& why : refused)
    (void)DOSAPPE(errorhdl::error_log_path(),
                  Date::today().format("dd-mm-yyyy") + " NON SALVATO: " + why);
}

}  // namespace

std::vector<std::string> INIAR(const std::string& folder, bool bookkeeping, bool test) {
  ROUTINE("INIAR");
  static const char* const kFixed[] = {
      "main.ini",
      // The tables with their memo and index files.
      "ccli.dbf", "ccli.dbt", "ccli1.ntx", "ccli2.ntx", "ccli3.ntx", "cdat.dbf", "cdat1.ntx",
      "cdat2.ntx", "cdat3.ntx", "cfat.dbf", "cfat.dbt", "cfat1.ntx", "cfat2.ntx", "cint.dbf",
      "cint.dbt", "cint1.ntx", "cint2.ntx", "conv.dbf", "conv1.ntx", "cope.dbf", "cope1.ntx",
      "csetup.dbf", "csetup.dbt", "ctac.dbf", "ctac1.ntx", "ctac2.ntx", "ctar.dbf", "ctar1.ntx",
      "ctar2.ntx", "info.dbf", "info1.ntx", "labo.dbf", "labo1.ntx", "lck.dbf", "lck1.ntx",
      "lett.dbf", "lett.dbt", "lett1.ntx", "prc.dbf", "prc1.ntx", "pwd.dbf", "pwd1.ntx", "scad.dbf",
      "scad1.ntx", "scad2.ntx", "text.dbf", "text.dbt", "text1.ntx",
      //
      "setprint.mem", "file.dbf", "file.prg", "pa.dbf", "pa1.ntx", "pa2.ntx",
      // The cash-book and station tables.
      "ammc.dbf", "ammc1.ntx", "ammc2.ntx", "ammo.dbf", "ammo1.ntx", "ammo2.ntx", "cate.dbf",
      "cate1.ntx", "cate2.ntx", "costi.dbf", "costi.dbt", "costi1.ntx", "costi2.ntx", "costi3.ntx",
      "dummy.dbf", "inoutlog.dbf", "irpef.dbf", "irpef1.ntx", "irpef2.ntx", "movi.dbf", "movi1.ntx",
      "movi2.ntx", "movi3.ntx", "movi4.ntx", "movi5.ntx", "movi6.ntx", "stat.dbf", "tipi.dbf",
      "tipi1.ntx",
      //
      "pa.dbf", "pa.ntx",
      // The xml folder.
      "xml/*.xml", "xml/*.p7m", "xml/*.pdf",
      //
      "swap.bat", "pdf.bat", "file.chk"};
  static const char* const kTest[] = {"$000.mem", "$000.swp"};
  static const char* const kBookkeeping[] = {
      "ammo.dbf",   "ammo1.ntx",  "ammo2.ntx", "ammc.dbf",  "ammc1.ntx",  "ammc2.ntx",
      "tipi.dbf",   "tipi1.ntx",  "cate.dbf",  "cate1.ntx", "cate2.ntx",  "irpef.dbf",
      "irpef1.ntx", "irpef2.ntx", "costi.dbf", "costi.dbt", "costi1.ntx", "costi2.ntx",
      "movi.dbf",   "movi1.ntx",  "movi2.ntx", "movi3.ntx", "movi4.ntx",  "movi5.ntx",
      "stat.dbf",   "stat1.ntx",  "dummy.dbf", "dummy1.ntx"};
  std::vector<std::string> list;
  for (const char* name : kFixed) list.push_back(folder + name);
  if (test)
    for (const char* name : kTest) list.push_back(folder + name);
  if (bookkeeping)
    for (const char* name : kBookkeeping) list.push_back(folder + name);
  return list;
}

void INIDIR() {
  ROUTINE("INIDIR");
  Folders& f = folders();
  const std::string temp = pos::environment("TEMP");
  if (temp.empty())
    end_program("ERRORE: non definita la variabile di ambiente TEMP;Impossibile continuare");
  if (!f.backup) {
    const std::string configured = trim(INIBKUPDIR());
    fs::path folder;
    if (!configured.empty()) {
      folder = pos::from_system_path(
          configured.back() == '\\' || configured.back() == '/' ? configured : configured + "\\");
    } else {
      folder = fallback_backup_folder();
      // Offered as the default: the key exists, so main.ini keeps its empty
      // value and the fallback is chosen again at every start.
      (void)INIBKUPDIR(folder.string() + "/");
    }
    f.backup = made_folder(folder);
  }
  // Extracted tables are the practice's data: each user extracts into a
  // folder of his own, which nobody else can have made first.
  if (!f.extract) {
    std::string folder =
        (pos::from_system_path(temp) / ("jq-" + std::to_string(::geteuid()))).string();
    f.extract = folder + "/";
  }
  f.test = made_folder(fs::path(pos::environment("USERPROFILE")) / "TESTJQ");
}

std::string INIFN() {
  ROUTINE("INIFN");
  return trim(INIPREFBKUP()) + Date::today().key() + ".zac";
}

bool INIZIP() {
  ROUTINE("INIZIP");
  INIDIR();
  (void)INIFN();
  return true;
}

std::string BKUPDIR() {
  ROUTINE("BKUPDIR");
  if (!folders().backup) INIDIR();
  return *folders().backup;
}
std::string EXTRACTDIR() {
  ROUTINE("EXTRACTDIR");
  if (!folders().extract) INIDIR();
  return *folders().extract;
}
std::string TESTDIR() {
  ROUTINE("TESTDIR");
  if (folders().test.empty()) INIDIR();
  return folders().test;
}

void BARRA(const std::string& name, int position) {
  ROUTINE("BARRA");
  con::Console& c = con::console();
  std::string line = two_digits(position) + " " + name;
  // A shorter name leaves nothing of the longer one before it.
  line.resize(static_cast<std::size_t>(std::max(0, c.cols() - 1)), ' ');
  c.say(c.rows() - 1, 1, line);
}

bool CREAZIPOGGI() {
  ROUTINE("CREAZIPOGGI");
  INIDIR();
  std::string name = INIFN();
  // One existence test and a look at the archive's directory: later starts
  // of the day cost next to nothing. An archive of a start that had none of
  // the practice's tables yet is no backup of the day, nor is a file there
  // that is no archive of the program: the day's backup goes beside it.
  std::string unreadable;
  for (int beside = 0; beside < 10; ++beside) {
    if (beside > 0)
      name = fs::path(INIFN()).stem().string() + "_" + std::to_string(beside) + ".zac";
    const auto there = pos::find_existing(BKUPDIR() + name);
    if (!there) break;
    const auto tables = archive_tables(*there);
    if (tables && *tables) return true;
    if (tables) break;  // an archive without tables: written again
    if (beside == 0) unreadable = name;
  }
  WinRecord w = WINMONITOR("Backup Giornaliero in corso", "Attendere");
  const std::string archive = pos::resolve_path(BKUPDIR() + name).string();
  std::string error;
  std::vector<std::string> refused;
  const bool ok = backup::write_archive(
      archive, backup::archive_sources(fs::current_path(), INIAR(), &refused),
      {6, archive_comment()},
      [&](const std::string& entry, int i) {
        std::string line = two_digits(i) + " " + entry;
        line.resize(std::max<std::size_t>(line.size(), 60), ' ');
        WINPUSH(w, line);
      },
      &error, &refused);
  if (!unreadable.empty()) {
    const std::string why = unreadable +
                            ": non è un archivio di backup leggibile, "
                            "il backup del giorno è scritto in "_cp.str() +
                            name;
    (void)DOSAPPE(errorhdl::error_log_path(), Date::today().format("dd-mm-yyyy") + " " + why);
  }
  log_left_out(refused);
  std::vector<std::string> lines;
  if (!unreadable.empty()) {
    lines.push_back("ATTENZIONE: " + unreadable +
                    " non è un archivio di backup leggibile"_cp.str());
    lines.push_back("il backup del giorno è scritto a fianco: "_cp.str() + name);
  }
  for (const std::string& why : refused) lines.push_back("NON SALVATO: " + why);
  for (const std::string& line : backup::shown_names(lines)) WINPUSH(w, line, 1, false, "R/B,B/R");
  if (ok) {
    WINPUSH(w, std::string(80, '-'));
    // Files left out make no backup to call OK.
    WINPUSH(w, refused.empty() ? "OK" : "ATTENZIONE: backup incompleto, file non salvati sopra");
    WINPUSH(w, archive);
    WINPUSH(w, std::string(80, '-'));
  } else {
    BEEP();
    const char* red = "R/B,B/R";
    WINPUSH(w, std::string(80, '*'), 1, false, red);
    WINPUSH(w, "ERRORE: backup giornaliero fallito in:", 1, false, red);
    WINPUSH(w, BKUPDIR(), 1, false, red);
    if (!error.empty()) WINPUSH(w, error, 1, false, red);
    WINPUSH(w, std::string(80, '*'), 1, false, red);
  }
  WINPAUSA(w);
  WINCLOSE(w);
  return ok;
}

bool CREAZIP() {
  ROUTINE("CREAZIP");
  INIDIR();
  const std::string archive = pos::resolve_path(BKUPDIR() + INIFN()).string();
  std::string error;
  std::vector<std::string> refused;
  const bool ok = backup::with_progress_row([&] {
    return backup::write_archive(archive,
                                 backup::archive_sources(fs::current_path(), INIAR(), &refused),
                                 {6, archive_comment()}, BARRA, &error, &refused);
  });
  log_left_out(refused);
  if (!refused.empty()) ALERT("ATTENZIONE: non salvato nel backup;" + backup::named_lines(refused));
  if (!ok) {
    ALERT("ERRORE: backup non riuscito in:" + archive + (error.empty() ? "" : ";" + error));
    return false;
  }
  if (!refused.empty()) {
    ALERT("ATTENZIONE: backup incompleto in;" + BKUPDIR() + ";mancano i file non salvati elencati");
    return true;
  }
  ALERT("OK: salvataggio giornaliero effettuato in;" + BKUPDIR());
  return true;
}

std::optional<std::string> SCEGLIZIP() {
  ROUTINE("SCEGLIZIP");
  const std::vector<pos::DirEntry> entries = pos::list_matching(BKUPDIR(), "*.z??");
  if (entries.empty()) return std::nullopt;
  Array rows;
  for (const pos::DirEntry& e : entries)
    rows.push_back(
        Array{e.name, Value(static_cast<double>(e.size)), e.date, e.time, std::string("A")});
  auto ab = ABMAKE(rows, {"Nome", "Dimensione", "Data", " Ora", "Attr"});
  // The user picks a listed archive; nothing can be typed into the list.
  ABREADONLY(*ab, true);
  const int row = ABACTIVATE(*ab, {});
  if (row < 1 || row > static_cast<int>(entries.size())) return std::nullopt;
  const std::string chosen = entries[static_cast<std::size_t>(row - 1)].name;
  ALERT("Selezionato backup del:" + chosen);
  return chosen;
}

ExtractOutcome extract_chosen_backup() {
  ROUTINE("ESTRAIZIP");
  INIDIR();
  // A name someone else took first gives way to a new folder of this user.
  int error = 0;
  const auto folder = pos::private_folder(EXTRACTDIR(), &error);
  if (!folder) {
    ALERT("ERRORE: la cartella di estrazione;" + pos::file_error_text(EXTRACTDIR(), error) +
          ";non creata: estrazione annullata"_cp.str());
    return ExtractOutcome::none_chosen;
  }
  folders().extract = folder->string() + "/";
  const std::optional<std::string> chosen = SCEGLIZIP();
  if (!chosen) return ExtractOutcome::none_chosen;
  if (!backup::with_progress_row([&] {
        return backup::extract_listed(BKUPDIR() + *chosen, EXTRACTDIR(), INIAR(), BARRA);
      })) {
    ALERT("Errore estrazione file in;" + EXTRACTDIR());
    return ExtractOutcome::failed;
  }
  ALERT("File Estratti dal salvataggio giornaliero in;" + EXTRACTDIR());
  return ExtractOutcome::extracted;
}

bool ESTRAIZIP() {
  ROUTINE("ESTRAIZIP");
  return extract_chosen_backup() == ExtractOutcome::extracted;
}

namespace backup {

bool with_progress_row(const std::function<bool()>& job) {
  con::Console& c = con::console();
  const int rows = c.rows(), cols = c.cols();
  const con::Rect row{rows - 1, 0, rows - 1, cols - 1};
  struct PutBack {
    con::Console& c;
    con::Rect row;
    con::SavedRect under;
    int rows, cols;
    ~PutBack() {
      if (c.rows() == rows && c.cols() == cols) {
        c.restore(under);
      } else {
        c.fill({c.rows() - 1, 0, c.rows() - 1, c.cols() - 1}, ' ', c.standard());
      }
    }
  } put_back{c, row, c.save(row), rows, cols};
  return job();
}

std::vector<std::string> shown_names(const std::vector<std::string>& names) {
  // Enough to find them; all of them would not fit in an alert.
  constexpr std::size_t kShown = 8;
  std::vector<std::string> lines(
      names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), kShown)));
  if (names.size() > kShown)
    lines.push_back("... e altri " + std::to_string(names.size() - kShown));
  return lines;
}

std::string named_lines(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& line : shown_names(names)) text += (text.empty() ? "" : ";") + line;
  return text;
}

std::string archive_password() {
  return SECRET(secret::kArchivePassword, kDefaultArchivePassword);
}

std::vector<ArchiveSource> archive_sources(const fs::path& folder,
                                           const std::vector<std::string>& names,
                                           std::vector<std::string>* refused) {
  std::vector<ArchiveSource> out;
  for (const std::string& name : names) {
    if (is_mask(name)) {
      const auto slash = name.rfind('/');
      const std::string sub = slash == std::string::npos ? std::string() : name.substr(0, slash);
      const auto dir = pos::find_existing(folder / sub);
      if (!dir) continue;
      // A folder another member replaced with a link is not followed:
      // nothing it leads to goes into an archive every member can open.
      int error = 0;
      std::vector<pos::OtherEntry> others;
      const std::vector<pos::DirEntry> found =
          pos::list_matching(*dir, name.substr(slash + 1), &error, &others);
      // A folder this user cannot list loses every file in it: named too.
      if (error == pos::kFolderLink)
        note(refused, pos::file_error_text(sub, pos::kLinkRefused));
      else if (error != 0 && error != ENOENT)
        note(refused, pos::file_error_text(sub, error));
      for (const pos::OtherEntry& e : others)
        note(refused, pos::file_error_text(sub + "/" + e.name, e.refusal));
      for (const pos::DirEntry& e : found) out.push_back({*dir / e.name, sub + "/" + e.name});
      continue;
    }
    const auto file = pos::find_existing(folder / name);
    if (!file) continue;
    // Anyone of the group can put a link, a folder or a FIFO under a listed
    // name: it is left out and named with what it is, and the rest is
    // archived.
    const int why = pos::plain_file_error(*file);
    if (why == 0)
      out.push_back({*file, name});
    else if (why != ENOENT)
      note(refused, pos::file_error_text(name, why));
  }
  return out;
}

bool write_archive(const fs::path& archive, const std::vector<ArchiveSource>& sources,
                   const ArchiveKind& kind,
                   const std::function<void(const std::string&, int)>& progress, std::string* error,
                   std::vector<std::string>* left_out) {
  const std::string password = archive_password();
  lib::zip::Writer w;
  bool ok = w.open(archive);
  int position = 0;
  std::string failure;
  // Memo files read with their tables, by entry.
  std::map<std::string, std::pair<std::string, std::int64_t>> memos;
  for (const ArchiveSource& s : sources) {
    if (!ok) break;
    if (progress) progress(s.entry, ++position);
    const lib::zip::EntryOptions options{
        .name = s.entry, .level = kind.level, .password = password};
    // What went wrong with one file: left out and named, or the archive fails.
    auto refuse = [&](const std::string& why) {
      if (left_out != nullptr) return note(left_out, why), true;
      failure = why;
      return false;
    };
    const std::string ext = extension_of(s.entry);
    // A table is read as it stands while other workstations keep it open
    // and write it (see table_snapshot.h), its memo file right after its
    // records; an index is read under its update lock, whole. An index
    // that no longer ties to its table is rebuilt when opened.
    if (ext == ".dbf" || ext == ".dbt" || ext == ".ntx") {
      if (const auto memo = memos.find(s.entry); memo != memos.end()) {
        ok = w.add_data(memo->second.first, options, local_time_of(memo->second.second));
        continue;
      }
      const Fd fd(pos::open_own_file(s.file, O_RDONLY));
      if (fd.get() < 0) {
        ok = refuse(pos::file_error_text(s.entry, errno));
        continue;
      }
      if (ext == ".dbf") {
        const ArchiveSource* memo_source = sibling(sources, s.entry, ".dbt");
        const Fd memo_fd(memo_source ? pos::open_own_file(memo_source->file, O_RDONLY) : -1);
        auto snap = platform::dbf::snapshot_table(fd.get(), memo_fd.get(), s.entry);
        if (snap.ok()) {
          if (memo_fd.get() >= 0)
            memos[memo_source->entry] = {std::move(snap.value().memo), modified_of(memo_fd.get())};
          ok = w.add_data(snap.value().table, options, local_time_of(snap.value().modified));
          continue;
        }
        // A file the engine takes for no table (or a damaged one) is kept
        // as it stands, for whoever repairs it.
        if (snap.status().code() != platform::dbf::Code::corruption) {
          ok = refuse(snapshot_refusal(s.entry, snap.status()));
          continue;
        }
        pos::File in = pos::File::open(s.file, pos::File::Mode::read);
        ok = in.is_open() ? w.add_file(in, options)
                          : refuse(pos::file_error_text(s.entry, in.error()));
        continue;
      }
      auto bytes = platform::dbf::snapshot_locked_file(fd.get(), s.entry);
      ok = bytes.ok() ? w.add_data(bytes.value(), options, local_time_of(modified_of(fd.get())))
                      : refuse(snapshot_refusal(s.entry, bytes.status()));
      continue;
    }
    pos::File in = pos::File::open(s.file, pos::File::Mode::read);
    // What was a file when listed may be gone or a link now, or lie past a
    // folder that became one; another member's file may be closed to this
    // user. Whatever stops the open costs that file only.
    if (!in.is_open()) {
      ok = left_out != nullptr ? refuse(pos::file_error_text(s.entry, in.error()))
                               : (failure = in.error_text(), false);
      continue;
    }
    ok = w.add_file(in, options);
  }
  // The archive takes its name only when complete.
  ok = ok && w.close(kind.comment);
  if (!ok && error) *error = failure.empty() ? w.error() : failure;
  return ok;
}

bool extract_listed(const fs::path& archive, const fs::path& target,
                    const std::vector<std::string>& names,
                    const std::function<void(const std::string&, int)>& progress,
                    std::string* error) {
  const auto info = lib::zip::read_info(archive, error);
  if (!info) return false;
  std::vector<std::string> wanted;
  for (const lib::zip::EntryInfo& e : info->entries)
    if (listed(e.name, names) && std::find(wanted.begin(), wanted.end(), e.name) == wanted.end())
      wanted.push_back(e.name);
  const std::string password = archive_password();
  int position = 0;
  for (const std::string& name : wanted) {
    if (progress) progress(name, ++position);
    const lib::zip::ExtractResult r =
        lib::zip::extract(archive, target, {.password = password, .only = {name}});
    if (!r.ok) {
      if (error) *error = r.error;
      return false;
    }
  }
  return true;
}

void reset_for_tests() {
  folders() = {};
}

}  // namespace backup

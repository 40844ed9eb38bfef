// Backup archives: the daily archive of the working folder's data, the
// backup on demand, the archive chooser and the extraction of a chosen
// archive; and the three folders that backups and the test archive use.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The backup file list, each name with `folder` in front (empty: the working
// folder). The xml folder's files are named by masks ("xml/*.xml"). With
// `test` the stored test archive follows, with `bookkeeping` the cash-book
// tables once more.
std::vector<std::string> INIAR(const std::string& folder = "", bool bookkeeping = true,
                               bool test = true);

// Resolves the folders (the backup and extraction folders once per run, the
// test folder every time), creating the backup and test folders when
// missing. The extraction folder is TEMP + "jq-<user id>", made and checked
// when an archive is extracted. An undefined TEMP or
// a BACKUPDISK naming a missing folder ends the program after an alert.
void INIDIR();
// Today's archive name: [backup] prefbkup, yyyymmdd, ".zac".
std::string INIFN();
// At start-up: the folders and today's archive name. True.
bool INIZIP();

// The resolved folders, each ending in "/".
std::string BKUPDIR();
std::string EXTRACTDIR();
std::string TESTDIR();

// The daily backup at start-up: nothing when today's archive exists and
// holds a table, else the archive written under a progress window that
// waits for Enter. A file at today's name that cannot be read as an archive
// is left as it is and said so; the day's backup is written beside it
// (today's name with "_1" up to "_9"). Files left out are named and the
// window ends without "OK".
bool CREAZIPOGGI();
// The backup on demand, replacing today's archive. True on success; a
// failure is reported with the archive's name.
bool CREAZIP();
// The archive chooser over the backup folder ("*.z??"), read-only: the
// chosen name, or nothing on Esc or an empty folder.
std::optional<std::string> SCEGLIZIP();

enum class ExtractOutcome { extracted, none_chosen, failed };
// Chooses an archive and extracts the listed entries into the extraction
// folder; the xml entries go to its xml folder. An extraction folder that is
// not this user's own (a link, another user's, open to others) is refused
// with an alert before anything is chosen.
ExtractOutcome extract_chosen_backup();
// True when files were extracted.
bool ESTRAIZIP();

// The two-digit position, a blank and the name at column 1 of the last row,
// which it fills to the end.
void BARRA(const std::string& name, int position);

namespace backup {

// Runs a job that shows its progress with BARRA and puts back the last row
// as it was before, so no name of the job stays there. Answers the job's.
bool with_progress_row(const std::function<bool()>& job);

// The names (each with its reason) as a window shows them: the first few,
// then a line saying how many more.
std::vector<std::string> shown_names(const std::vector<std::string>& names);
// The same as lines of an alert.
std::string named_lines(const std::vector<std::string>& names);

inline constexpr const char* kDefaultArchivePassword = "gabrivelonquistede";
// The archive password of backups and of the test archive.
std::string archive_password();

// A file taken into an archive: where it is and its name inside.
struct ArchiveSource {
  std::filesystem::path file;
  std::string entry;
};
// The existing files of the backup list `names` (as INIAR gives them without
// a folder) in `folder`, found whatever the case of their names; the xml
// folder's files as "xml/<name>". A folder of the list that is a link, and a
// listed name (or a name in the xml folder a mask matches) that holds a link
// or anything but a plain file, are left out, and `refused` gets each named
// once with what it is.
std::vector<ArchiveSource> archive_sources(const std::filesystem::path& folder,
                                           const std::vector<std::string>& names,
                                           std::vector<std::string>* refused = nullptr);

// Writes `archive` (under a temporary name, renamed when complete) from the
// sources; `progress` sees each entry with its position from 1. A table is
// copied as it stands while other workstations keep it open, hold record
// or file locks and write (its memo file read right after its records, an
// index under its update lock); one held past a wait (kept open
// exclusively, an append or update that does not end) cannot be read. With
// `left_out`, a source that cannot be opened or read when it is read (gone,
// become a link or a non-file, past a folder that became a link, closed to
// this user, held as above) is left out and named there once with the reason; without it, it
// fails the archive, which is then written whole or not at all. False with
// `error` set when the archive was not written.
struct ArchiveKind {
  int level = 6;
  std::string comment;
};
bool write_archive(const std::filesystem::path& archive, const std::vector<ArchiveSource>& sources,
                   const ArchiveKind& kind,
                   const std::function<void(const std::string&, int)>& progress,
                   std::string* error = nullptr, std::vector<std::string>* left_out = nullptr);

// Extracts the entries of `archive` that the list `names` names (compared
// without regard to case; "xml/<name>" for the xml masks) into `target`.
// False when the archive cannot be opened or an entry cannot be extracted.
bool extract_listed(const std::filesystem::path& archive, const std::filesystem::path& target,
                    const std::vector<std::string>& names,
                    const std::function<void(const std::string&, int)>& progress,
                    std::string* error = nullptr);

// Forgets the folders resolved for this run.
void reset_for_tests();

}  // namespace backup

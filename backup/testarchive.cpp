#include "backup/testarchive.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "backup/backup.h"
#include "datamodel/setup.h"
#include "lib/db/open.h"
#include "lib/db/records.h"
#include "lib/errorhdl/dosappe.h"
#include "lib/win/alert.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/program_exit.h"
#include "platform/os/file.h"
#include "platform/os/files.h"
#include "platform/os/new_file.h"
#include "platform/os/paths.h"

namespace fs = std::filesystem;
namespace pos = platform::os;
namespace con = platform::console;
using platform::core::Date;
using File = platform::os::File;

namespace {

constexpr std::size_t kBlock = 1024;

// The tables the sandbox keeps without records: no quotes, quote items,
// invoices, due dates, letters, nor sends of invoices it does not hold.
constexpr const char* kEmptied[] = {"cdat.dbf", "cint.dbf", "cfat.dbf",
                                    "scad.dbf", "lett.dbf", "pa.dbf"};

std::string today_text() {
  return Date::today().text();
}

fs::path working_file(const char* name) {
  return pos::resolve_path(fs::current_path() / name);
}

bool holds_db(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find(".db") != std::string::npos;
}

void log_error(const std::string& text) {
  (void)DOSAPPE(errorhdl::error_log_path(), today_text() + " " + text);
}

// A table of the test folder emptied, opened exclusively with the usual
// retry; false when it could not be opened.
bool empty_table(const fs::path& file) {
  if (!USENET(true, file.string(), true, "TESTZAP")) return false;
  const bool ok = DBFZAP("TESTZAP");
  close_all_tables();
  return ok;
}

// What making a new archive did to the test folder.
struct Copied {
  int copied = 0;                   // tables copied now
  int present = 0;                  // tables the test folder held already
  std::vector<std::string> failed;  // each "name: why"
};

// Why the test folder cannot take or give files, named once as the cause
// (a link to nothing, or one refused in the working folder); empty when it
// can.
std::string test_folder_problem(const fs::path& test) {
  const int why = pos::folder_error(test);
  if (why == 0) return {};
  // That refusal names the folder itself.
  if (why == pos::kFolderLink) return pos::file_error_reason(why);
  return pos::file_error_text(test.has_filename() ? test : test.parent_path(), why);
}

// A new archive from the live tables: the files the test folder lacks are
// copied, then the treatment data emptied.
Copied make_new_archive(const std::vector<std::string>& names, const fs::path& test) {
  close_all_tables();
  Copied done;
  if (std::string problem = test_folder_problem(test); !problem.empty()) {
    done.failed.push_back(std::move(problem));
    return done;
  }
  (void)DOSAPPE(test / kSemaphore, "creato il:" + today_text());
  for (const std::string& name : names) {
    if (!holds_db(name)) continue;
    const auto source = pos::find_existing(fs::current_path() / name);
    if (!source) continue;
    int error = 0;
    switch (pos::copy_to_new(*source, test / name, &error)) {
      case pos::CopyResult::copied:
        ++done.copied;
        break;
      case pos::CopyResult::exists:
        ++done.present;
        break;
      case pos::CopyResult::failed: {
        const std::string why = pos::file_error_text(name, error);
        if (std::find(done.failed.begin(), done.failed.end(), why) == done.failed.end())
          done.failed.push_back(why);
        break;
      }
    }
  }
  // A table left full would carry the practice's treatments into the sandbox.
  for (const char* name : kEmptied)
    if (const auto file = pos::find_existing(test / name); file && !empty_table(*file))
      done.failed.push_back(std::string(name) + ": non svuotata");
  return done;
}

// The test archive's opening ends here: the program ends after `text`.
[[noreturn]] void end_program(const std::string& text, int code) {
  ALERT(text);
  con::console().set_cursor_shape(con::CursorShape::kUnderline);
  throw platform::core::ProgramExit{code};
}

void remove_matching(const fs::path& folder, std::string_view mask) {
  for (const pos::DirEntry& e : pos::list_matching(folder, mask))
    (void)pos::remove_entry(folder / e.name);
}

}  // namespace

bool RIBALTA(const std::string& source, const std::string& target) {
  ROUTINE("RIBALTA");
  std::string error;
  File in = File::open(source, File::Mode::read);
  // The mirror is made under a name of its own and copied into place only
  // when whole, so a failure never spoils the archive it would replace.
  const fs::path temporary = pos::resolve_path(target + ".rib");
  if (!in.is_open()) {
    error = "Impossibile aprire il file:" + source;
  } else {
    (void)pos::remove_entry(temporary);
    File out = File::create(temporary);
    if (!out.is_open()) {
      error = "Impossibile creare file protetto" + target;
    } else {
      std::string block(kBlock, '\0');
      for (;;) {
        const std::int64_t n = in.read(block.data(), kBlock);
        if (n < 0) {
          error = "Impossibile aprire il file:" + source;
          break;
        }
        if (n == 0) break;
        std::string_view part(block.data(), static_cast<std::size_t>(n));
        std::string mirrored(part.rbegin(), part.rend());
        if (out.write(mirrored) != n && error.empty())
          error = "Errore nella scrittura di:" + target;
      }
      out.close();
      if (error.empty() && !pos::copy_whole_file(temporary, target, {.sync = true}).ok())
        error = "Errore nella scrittura di:" + target;
    }
    (void)pos::remove_entry(temporary);
  }
  if (error.empty()) return true;
  ALERT("Errore grave: chiamare l'assistenza;" + error);
  (void)DOSAPPE(fs::current_path() / "STOP", error);
  return false;
}

bool FILEREWRITE(const std::string& file) {
  ROUTINE("FILEREWRITE");
  if (!pos::find_existing(file)) return true;
  File f = File::open(file, File::Mode::read_write);
  if (!f.is_open()) return false;
  std::string block(kBlock, '\0');
  for (std::int64_t at = 0;; at += static_cast<std::int64_t>(kBlock)) {
    if (f.seek(at) != at) return false;
    const std::int64_t n = f.read(block.data(), kBlock);
    if (n <= 0) return n == 0;
    std::reverse(block.begin(), block.begin() + n);
    if (f.seek(at) != at ||
        f.write(std::string_view(block.data(), static_cast<std::size_t>(n))) != n) {
      ALERT("Errore nella scrittura di:" + file);
      return false;
    }
  }
}

bool ESTRAITEST() {
  ROUTINE("ESTRAITEST");
  INIDIR();
  const std::vector<std::string> names = INIAR("", false, false);
  const fs::path test = TESTDIR();
  const fs::path semaphore = test / kSemaphore;
  if (const auto swap = pos::find_existing(fs::current_path() / kTestSwap)) {
    if (pos::find_existing(semaphore)) {
      ALERT("Impossibile avviarlo due VOLTE CONTEMPORANEAMENTE");
      return true;
    }
    (void)DOSAPPE(semaphore, "inuso:" + today_text());
    const fs::path zip = working_file(kTestZip);
    bool ok = RIBALTA(swap->string(), zip.string());
    if (!ok) {
      ALERT("Errore lettura file .MEM");
      log_error("Errore lettura file .MEM");
    } else if (std::string error;
               !(ok = backup::with_progress_row(
                     [&] { return backup::extract_listed(zip, test, names, BARRA, &error); }))) {
      ALERT("Errore estrazione file in;" + test.string() + (error.empty() ? "" : ";" + error));
      log_error("Errore estrazione file in;" + test.string());
    }
    // An opening that failed leaves no semaphore behind: the next one would
    // take the test folder as it is and the next Exit pack it over the
    // archive.
    if (!ok) (void)pos::remove_entry(semaphore);
    return ok;
  }
  std::string copied = "Nuovi Dbase copiati in:";
  if (ALERT("ATTENZIONE: non esiste l'archivio, ne creo uno nuovo?", {"No", "Si"}) == 2) {
    const Copied done = make_new_archive(names, test);
    // Nothing to pack: an archive of an empty folder is no sandbox.
    if (done.copied == 0 && done.present == 0)
      end_program("ERRORE: nessun Dbase copiato in:" + test.string() + ";" +
                      (done.failed.empty() ? std::string("nessuno nella cartella di lavoro")
                                           : backup::named_lines(done.failed)) +
                      ";Archivio di TEST non creato",
                  1);
    if (!done.failed.empty())
      ALERT("ATTENZIONE: non copiati in:" + test.string() + ";" + backup::named_lines(done.failed));
    if (done.copied == 0) copied = "Nessun Dbase nuovo copiato, erano già in:"_cp.str();
  }
  if (ALERT(copied + test.string() +
                ";Se necessario si possono cambiare i dati prima di continuare;Creo e Chiudo "
                "archivio?",
            {"Si", "No"}) != 1)
    end_program(
        "Archivio di TEST non creato;i Dbase restano in:" + test.string() + ";il programma termina",
        0);
  close_all_tables();
  // CHIUDITEST has said how the packing went.
  const bool packed = CHIUDITEST();
  con::console().set_cursor_shape(con::CursorShape::kUnderline);
  throw platform::core::ProgramExit{packed ? 0 : 1};
}

bool CHIUDITEST() {
  ROUTINE("CHIUDITEST");
  INIDIR();
  const fs::path test = TESTDIR();
  close_all_tables();
  // A test folder that cannot be read would give an empty archive in place
  // of the one there.
  if (const std::string problem = test_folder_problem(test); !problem.empty()) {
    ALERT("ERRORE: archivio di TEST non scritto;" + problem +
          ";i dati restano in:" + test.string());
    return false;
  }
  std::vector<std::string> refused;
  const std::vector<backup::ArchiveSource> sources =
      backup::archive_sources(test, INIAR("", false, false), &refused);
  if (!refused.empty())
    ALERT("ATTENZIONE: non salvato nell'archivio;" + backup::named_lines(refused));
  const fs::path zip = working_file(kTestZip);
  std::string error;
  // Written whole or not at all: a file unreadable now fails it, and the
  // archive there stays as it was.
  if (!backup::with_progress_row([&] {
        return backup::write_archive(zip, sources, {2, "Archivio di TEST"}, BARRA, &error);
      })) {
    ALERT("ERRORE: archivio di TEST non scritto;" + error + ";i dati restano in:" + test.string());
    return false;
  }
  if (!RIBALTA(zip.string(), working_file(kTestSwap).string())) {
    ALERT("ERRORE GRAVE: ribalta();chiusura irregolare archivio di TEST:$000.ZIP");
    return true;
  }
  (void)pos::remove_entry(zip);
  for (const backup::ArchiveSource& s : sources) {
    (void)FILEREWRITE(s.file.string());
    (void)pos::remove_entry(s.file);
  }
  for (const char* mask : {"*.bak", "*.tbk", "out*.prn", "*.pdf"}) remove_matching(test, mask);
  (void)pos::remove_entry(test / kSemaphore);
  ALERT("OK: chiuso archivio $000.SWP");
  return true;
}

#include "settings/secrets.h"

#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/program_exit.h"
#include "platform/os/files.h"
#include "settings/ini.h"

namespace {

constexpr const char* kSection = "secrets";

}  // namespace

std::string SECRET(std::string_view name, std::string_view default_value) {
  ROUTINE("SECRET");
  // A file made by an older version, or under another group, is given the
  // practice's group (never through a link under its name, nor when the
  // file has another name: that may be a table).
  const platform::os::IoStatus settled = platform::os::settle_secret_file(kSecretsFile);
  // Defaults written over a file that could not be read would lose every
  // secret in it: the program stops instead. So it does for an empty file
  // (cut short by a crash) and for one with a second name.
  int error = settled.error == platform::os::kSharedLink ? settled.error : 0;
  std::optional<IniModel> loaded;
  if (error == 0) loaded = ini_load_existing(kSecretsFile, &error);
  const bool empty = loaded && [] {
    const platform::os::FileStamp now = platform::os::stamp_of(kSecretsFile);
    return now.exists && now.size == 0;
  }();
  if (!loaded || empty) {
    const std::string why =
        empty ? "il file è vuoto"_cp.str() : platform::os::file_error_reason(error);
    ALERT("Errore: non è possibile leggere il file "_cp.str() + kSecretsFile + ";" + why +
          ";Il programma termina.");
    throw platform::core::ProgramExit{1};
  }
  const std::string key(name);
  if (auto value = INIGET(*loaded, kSection, IniRef(key))) return *value;
  // Another workstation may store it meanwhile: its value wins.
  int write_error = 0;
  const auto updated = ini_update(
      kSecretsFile,
      [&](IniModel& model) {
        if (!INIEXISTS(model, kSection, IniRef(key)))
          INIPUT(model, kSection, key, std::string(default_value));
      },
      {.secret = true}, &write_error);
  if (updated) {
    if (auto value = INIGET(updated->model, kSection, IniRef(key))) return *value;
    return std::string(default_value);
  }
  // A file that cannot be written leaves the shipped value in force for
  // this run. Said at once, whichever secret is read first, and the
  // maintenance password's shipped value named unless the file holds one,
  // since nobody could read it in the file: a first start that asks for it
  // goes on.
  static bool told = false;
  if (!told) {
    told = true;
    std::string text = "ATTENZIONE: " + platform::os::file_error_text(kSecretsFile, write_error) +
                       ";le password restano quelle di serie fino all'uscita";
    if (!INIGET(*loaded, kSection, IniRef(std::string(secret::kMaintenancePassword))))
      text += ";password di manutenzione di serie: " + std::string(secret::kMaintenanceShipped);
    ALERT(text);
  }
  return std::string(default_value);
}

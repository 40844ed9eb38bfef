#include "settings/secrets.h"

#include <filesystem>
#include <system_error>

#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/program_exit.h"
#include "platform/os/paths.h"
#include "settings/ini.h"

namespace {

constexpr const char* kSection = "secrets";

void narrow_to_owner(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::perms p = fs::status(file, ec).permissions();
  if (ec) return;
  const fs::perms others = fs::perms::group_all | fs::perms::others_all;
  if ((p & others) != fs::perms::none) fs::permissions(file, others, fs::perm_options::remove, ec);
}

}  // namespace

std::string SECRET(std::string_view name, std::string_view default_value) {
  ROUTINE("SECRET");
  if (const auto existing = platform::os::find_existing(kSecretsFile)) narrow_to_owner(*existing);
  // Defaults written over a file that could not be read would lose every
  // secret in it: the program stops instead.
  std::optional<IniModel> loaded = ini_load_existing(kSecretsFile);
  if (!loaded) {
    ALERT("Errore: non è possibile leggere il file "_cp.str() + kSecretsFile +
          ";Il programma termina.");
    throw platform::core::ProgramExit{1};
  }
  IniModel& model = *loaded;
  if (auto value = INIGET(model, kSection, IniRef(std::string(name)))) return *value;
  INIPUT(model, kSection, std::string(name), std::string(default_value));
  // A file that cannot be written leaves the default in force for this run.
  (void)INISAVE(model, kSecretsFile, {.owner_only = true});
  return std::string(default_value);
}

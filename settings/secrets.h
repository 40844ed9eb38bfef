// Secret settings: the passwords and the key sequence the program is shipped
// with. They live apart from main.ini, in a file readable by the practice's
// group only (the group of the working folder), and are never shown, logged
// or copied anywhere.
#pragma once

#include <string>
#include <string_view>

// The file of the secret settings, in the working folder.
inline constexpr const char* kSecretsFile = "secrets.ini";

// Names of the secret settings.
namespace secret {
inline constexpr const char* kArchivePassword = "archivio";          // backups and test archive
inline constexpr const char* kAdminPassword = "amministratore";      // first user of an empty table
inline constexpr const char* kHiddenKeys = "sequenza";               // opens the test archive
inline constexpr const char* kMaintenancePassword = "manutenzione";  // structure alignment
inline constexpr const char* kXmlPackPassword = "pacchettixml";      // monthly XML archives
// The maintenance password the program is shipped with, asked at a first
// start before anyone could read it in the file.
inline constexpr const char* kMaintenanceShipped = "Kt9VandeL";
}  // namespace secret

// The longest password the program's password fields take.
inline constexpr int kPasswordWidth = 50;

// The stored value of a secret setting; when it is missing, `default_value`
// is stored (the file is made 0640 with the working folder's group) and
// returned. This user's file is given that mode and group first. A file that
// exists but cannot be read is said in an alert and ends the program
// (platform::core::ProgramExit 1); it is never written over.
std::string SECRET(std::string_view name, std::string_view default_value);

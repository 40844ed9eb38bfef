// Users, passwords and access levels: the login window, the check of a user
// and password, the change of user and the users editor. The level and the
// edit right themselves live in datamodel/pwdlevel.h, where every layer
// reads them.
#pragma once

#include <string>
#include <string_view>

#include "datamodel/pwdlevel.h"
#include "lib/tb/tbrowse.h"

// The login window: up to three attempts. True when a user logged in; sets
// the user name, the level and the edit right (0 and false after a failure).
// A user who logs in with the password shipped with the program chooses a
// new one first; without it the login fails.
bool PASSWORD();

// The user name entered at the last login (12 characters).
std::string USERNAME();

// "cambio Utente": a new login. A failed one ends the program at once (exit
// code 1); a successful one gives the program-wide edit flag the new user's rights.
bool CAMBIOUTENTE();

// "tabella passWord": the users editor, for level 9 only.
bool PWD();
bool PWD_TAB();

// The check of a user and password against the users table (PWD). An empty
// table gets the administrator row and the program ends. On success the
// level and edit right are the user's; a password still stored in clear is
// replaced by its hash.
bool check_user(std::string_view name, std::string_view password);

// The program-wide edit flag after a login: the user's edit right, never
// below level 8.
void apply_login_rights();

// The stored form of a password: an Argon2id hash of the trimmed, upper-case
// text.
std::string password_hash(std::string_view typed);
// Whether a stored value (a hash, or an old clear value) matches what was
// typed, compared trimmed and in upper case.
bool password_matches(std::string_view stored, std::string_view typed);
bool is_password_hash(std::string_view stored);

// Text without its leading and trailing blanks; and so in upper case, the
// form in which user names, passwords and procedure names compare.
std::string trimmed(std::string_view text);
std::string name_form(std::string_view text);

// The browse of the users and procedure-level editors: the table `alias` in
// their shared window, Alt+F1 showing the help file before `keys`; the table
// goes back to its row afterwards. True when the browse was left with Esc.
bool access_editor(const char* alias, const TbColumns& columns, const char* help_file,
                   TbKeyMethods keys = {});

// The default password of the administrator made for an empty users table.
inline constexpr const char* kAdminPasswordDefault = "KX7ROLEV";

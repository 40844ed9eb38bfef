// The environment as the program asks for it, mapped to Linux.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::os {

// The value of an environment variable under the name the program uses:
// TEMP and TMP give TMPDIR (else "/tmp"), USERPROFILE the home folder,
// USERNAME the login name, COMPUTERNAME the variable when set, else the host
// name + ":" + the terminal's name ("myhost:PTS/3"), STAT_ID the variable
// without surrounding blanks when it is a safe identity (else empty);
// other names are read as they are. An unset variable is empty text.
std::string environment(std::string_view name);

// The login name of the user running the program (password database, else
// $USER, else $LOGNAME); empty when none is known.
std::string login_name();

// The terminal of standard input (else output, else error) without
// "/dev/", upper-cased: "PTS/3"; empty without a terminal.
std::string terminal_name();

// The host name; empty when it cannot be read.
std::string host_name();

// The name of the system's default print queue ($PRINTER, else $LPDEST),
// "predefinita" when none is named.
std::string default_printer_name();

// The longest workstation identity: the width of the workstation register's
// identifier, and far inside every file name made from it.
inline constexpr std::size_t kMaxIdentityLength = 12;

// `identity` when it is made of ASCII letters and digits only, at most
// kMaxIdentityLength of them, else empty text: any name that becomes part
// of a file name goes through this.
std::string safe_identity(std::string_view identity);

}  // namespace platform::os

/*
 * Answers environment questions asked with Windows variable names by reading their Linux
 * counterparts: temporary folder, home, login name, workstation name and station identity. Each
 * lookup goes through getenv_text, so an unset variable and an empty one read alike. The
 * workstation name is the host name joined to the terminal of the first standard stream that has
 * one, so two terminals of one machine differ.
 */
#include "platform/os/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/core/cp437.h"
#include "platform/os/paths.h"

namespace platform::os {
namespace {

std::string getenv_text(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v != nullptr ? v : "";
}

// upper must already be upper-case: only name is folded, one character at a time.
bool is_name(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (core::upper(name[i]) != upper[i]) return false;
  }
  return true;
}

// Only spaces are trimmed, not tabs; an all-blank string gives empty text.
std::string trim_blanks(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string terminal_name() {
  for (int fd : {0, 1, 2}) {
    char buf[256] = {};
    // ttyname_r fails on a stream that is no terminal, so the next stream is tried.
    if (::ttyname_r(fd, buf, sizeof buf) != 0) continue;
    std::string name = buf;
    if (name.rfind("/dev/", 0) == 0) name.erase(0, 5);
    // Only ASCII letters are raised, so "pts/3" becomes "PTS/3".
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
  }
  return {};
}

std::string login_name() {
  // The password entry of the effective user is preferred over the variables, which the user can
  // change.
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) {
    return pw->pw_name;
  }
  std::string v = getenv_text("USER");
  return v.empty() ? getenv_text("LOGNAME") : v;
}

std::string host_name() {
  char buf[HOST_NAME_MAX + 1] = {};
  // One byte is held back and the buffer starts zeroed, so a name cut short still ends in a
  // terminating zero.
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::string safe_identity(std::string_view identity) {
  if (identity.empty() || identity.size() > kMaxIdentityLength) return {};
  for (char c : identity) {
    // Plain ASCII ranges, so bytes above 127 are refused.
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return {};
  }
  return std::string(identity);
}

std::string environment(std::string_view name) {
  // Windows reads variable names without regard to case.
  if (is_name(name, "TEMP") || is_name(name, "TMP")) {
    const std::string t = getenv_text("TMPDIR");
    return t.empty() ? "/tmp" : t;
  }
  if (is_name(name, "USERPROFILE")) return home_folder().string();
  if (is_name(name, "USERNAME")) return login_name();
  if (is_name(name, "COMPUTERNAME")) {
    // Each terminal is a workstation: two terminals of one machine are two.
    const std::string set = getenv_text("COMPUTERNAME");
    if (!set.empty()) return set;
    const std::string tty = terminal_name();
    return tty.empty() ? host_name() : host_name() + ":" + tty;
  }
  // Trimmed before checking: " POSTO1  " gives "POSTO1".
  if (is_name(name, "STAT_ID")) return safe_identity(trim_blanks(getenv_text("STAT_ID")));
  return getenv_text(std::string(name));
}

std::string default_printer_name() {
  for (const char* name : {"PRINTER", "LPDEST"}) {
    const char* v = std::getenv(name);
    // A variable set to empty text is skipped like an unset one.
    if (v != nullptr && *v != '\0') return v;
  }
  return "predefinita";
}

}  // namespace platform::os

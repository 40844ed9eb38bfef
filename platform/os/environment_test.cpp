/*
 * Checks the Windows-to-Linux name mapping, the station identity filter and the workstation name,
 * changing real process state. ScopedEnv sets or removes a variable and puts it back when its
 * scope ends. The workstation test points standard input at a pseudo-terminal it opens, then every
 * standard stream at /dev/null, and compares the two answers with the host name and the terminal's
 * name.
 */
#include "platform/os/environment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/os/paths.h"

namespace platform::os {
namespace {

// Sets or unsets one variable for the lifetime of this object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Remembers whether the variable was set at all, so the destructor can tell "restore" from
    // "remove".
    if (const char* v = std::getenv(name)) old_ = v;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

TEST(Environment, WindowsNamesMapToLinux) {
  {
    ScopedEnv t("TMPDIR", "/var/tmp/x");
    EXPECT_EQ(environment("TEMP"), "/var/tmp/x");
    // Lower-case names map too, as name matching ignores case.
    EXPECT_EQ(environment("temp"), "/var/tmp/x");
  }
  {
    ScopedEnv t("TMPDIR", nullptr);
    EXPECT_EQ(environment("TEMP"), "/tmp");
  }
  // Expects the home folder to follow HOME.
  ScopedEnv h("HOME", "/home/dentista");
  EXPECT_EQ(environment("USERPROFILE"), "/home/dentista");
  EXPECT_EQ(environment("USERNAME"), login_name());
  EXPECT_FALSE(login_name().empty());
  EXPECT_FALSE(host_name().empty());
  ScopedEnv other("PLANZOTI_TEST_VAR", "valore");
  EXPECT_EQ(environment("PLANZOTI_TEST_VAR"), "valore");
  EXPECT_EQ(environment("PLANZOTI_NOT_SET_VAR"), "");
}

TEST(Environment, StationIdentityOnlyAsLettersAndDigits) {
  const struct {
    const char* value;
    const char* accepted;
  } cases[] = {
      {"POSTO1", "POSTO1"}, {"ab12", "ab12"}, {"../etc", ""}, {"a b", ""},
      {"x;rm", ""},         {"posto-1", ""},  {"", ""},       {"\xc3\xa8", ""},
  };
  for (const auto& c : cases) {
    ScopedEnv s("STAT_ID", c.value);
    EXPECT_EQ(environment("STAT_ID"), c.accepted) << c.value;
    EXPECT_EQ(safe_identity(c.value), c.accepted) << c.value;
  }
  // Blanks around the value are not part of it.
  for (const auto& c : cases) {
    // One blank before and two after: environment must trim them, while safe_identity is still fed
    // the bare value.
    ScopedEnv s("STAT_ID", (std::string(" ") + c.value + "  ").c_str());
    EXPECT_EQ(environment("STAT_ID"), c.accepted) << c.value;
    EXPECT_EQ(safe_identity(c.value), c.accepted) << c.value;
  }
  ScopedEnv unset("STAT_ID", nullptr);
  EXPECT_EQ(environment("STAT_ID"), "");
}

// Every terminal is a workstation of its own unless COMPUTERNAME names one.
TEST(Environment, ComputerNameIsTheVariableElseHostAndTerminal) {
  {
    ScopedEnv set("COMPUTERNAME", "Studio-1");
    // A set variable is returned as it is, letter case kept.
    EXPECT_EQ(environment("COMPUTERNAME"), "Studio-1");
  }
  ScopedEnv unset("COMPUTERNAME", nullptr);
  // Standard input, output and error on a pseudo-terminal of our own.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  // Copied into a string because ptsname may return a static buffer.
  const std::string slave_name = ::ptsname(master);
  const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  int saved[3];
  // Saved copies let the test give the process back its own streams afterwards.
  for (int fd = 0; fd < 3; ++fd) saved[fd] = ::dup(fd);
  ::dup2(slave, 0);
  // Only standard input is the pseudo-terminal here; terminal_name asks it first, so its name is
  // the one taken.
  const std::string with_terminal = environment("COMPUTERNAME");
  const int null = ::open("/dev/null", O_RDWR);
  // With no stream a terminal, the answer falls back to the host name alone.
  for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
  const std::string without = environment("COMPUTERNAME");
  for (int fd = 0; fd < 3; ++fd) ::dup2(saved[fd], fd), ::close(saved[fd]);
  ::close(null);
  ::close(slave);
  ::close(master);
  std::string pts = slave_name.substr(5);  // "pts/7"
  // Raised like terminal_name does, to build the expected text.
  for (char& c : pts) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(with_terminal, host_name() + ":" + pts);
  EXPECT_EQ(without, host_name());
}

}  // namespace
}  // namespace platform::os

#include "platform/os/environment.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(environment("temp"), "/var/tmp/x");
  }
  {
    ScopedEnv t("TMPDIR", nullptr);
    EXPECT_EQ(environment("TEMP"), "/tmp");
  }
  ScopedEnv h("HOME", "/home/dentista");
  EXPECT_EQ(environment("USERPROFILE"), "/home/dentista");
  EXPECT_EQ(environment("USERNAME"), login_name());
  EXPECT_FALSE(login_name().empty());
  EXPECT_EQ(environment("COMPUTERNAME"), host_name());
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
  ScopedEnv unset("STAT_ID", nullptr);
  EXPECT_EQ(environment("STAT_ID"), "");
}

}  // namespace
}  // namespace platform::os

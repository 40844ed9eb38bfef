// The practice tables open as the program runs them, for the tests of the
// routines that add, look up and delete their records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/setup.h"
#include "datamodel/test_folder.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/core/clock.h"
#include "platform/core/value.h"

namespace dmtest {

// The screen of a second workstation run as a peer process: every question
// is answered at once with Enter, timed waits pass on the clock.
class AnsweringBackend final : public platform::console::Backend {
 public:
  void attach(platform::console::Screen& s) override { inner_.attach(s); }
  void present(platform::console::Screen& s) override { inner_.present(s); }
  void wait_input(platform::console::Screen&, std::deque<platform::console::KeyEvent>& keys,
                  std::int64_t timeout_ms) override {
    if (timeout_ms > 0) platform::core::clock().sleep_ms(timeout_ms);
    if (timeout_ms < 0) keys.push_back({platform::console::key::Enter});
  }
  void tone(const platform::console::Tone&) override {}
  std::string clipboard() override { return {}; }
  void set_clipboard(std::string_view) override {}
  bool request_size(platform::console::Screen& s, int r, int c) override {
    return inner_.request_size(s, r, c);
  }

 private:
  platform::console::HeadlessBackend inner_;
};

using Fields = std::vector<std::pair<std::string, platform::core::Value>>;

// A numeric field's value, `width` long with `decimals` after the point.
inline platform::core::Value num(double v, int width, int decimals = 0) {
  return platform::core::Number{v, width, decimals};
}

class PracticeTables : public DataFolderTest {
 public:
  void SetUp() override {
    make_catalogue(false);
    ASSERT_TRUE(SETUP(false, false));
    spy().shown.clear();
  }

  platform::dbf::WorkArea& table(const char* alias) { return *ws().find(alias); }

  // Appends a record with the fields to the table, committed and unlocked;
  // its record number. The current work area is left as it was.
  std::uint32_t add(const char* alias, const Fields& fields) {
    platform::dbf::WorkArea& a = table(alias);
    EXPECT_TRUE(a.append_blank().ok());
    for (const auto& [name, value] : fields) EXPECT_TRUE(a.put(name, value).ok()) << name;
    EXPECT_TRUE(a.commit().ok());
    EXPECT_TRUE(a.unlock_all().ok());
    return a.recno();
  }

  platform::core::Value field(const char* alias, const char* name) {
    auto v = table(alias).get(name);
    return v.ok() ? v.take() : platform::core::Value{};
  }
  long number(const char* alias, const char* name) {
    return static_cast<long>(field(alias, name).as_double());
  }
  std::string text(const char* alias, const char* name) { return field(alias, name).as_text(); }
};

}  // namespace dmtest

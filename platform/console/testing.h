// GoogleTest helpers for screen tests. Derive a fixture from ConsoleTest
// (or hold a HeadlessSession) to get a headless 25 x 80 console installed
// as console(), a manual clock installed as core::clock(), and a script:
//
//   TEST_F(AlertTest, EnterChoosesTheFirstButton) {
//     script().expect(ScreenExpect{.text = "...", .top = 10}).key(key::Enter);
//     EXPECT_EQ(ALERT("Confermi;cancellazione", {"Si", "No"}), 1);
//     EXPECT_THAT(tones(), ElementsAre(Tone{1400, 1}));
//   }
//
// Expected screens that differ become test failures with the row diff and
// the whole screen; at the end of the test the expectations still pending
// are checked against the final screen, and script steps never reached
// fail the test. A program that waits past the script throws
// ScriptExhausted (EXPECT_THROW can expect it).
#pragma once

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/screen_text.h"
#include "platform/core/clock.h"

namespace platform::console {

class HeadlessSession {
 public:
  explicit HeadlessSession(int rows = 25, int cols = 80)
      : backend_(rows, cols), console_(backend_), scoped_console_(console_) {
    backend_.on_mismatch = [](const std::string& message) { ADD_FAILURE() << message; };
  }
  ~HeadlessSession() { backend_.finish(console_.screen()); }
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  Script& script() { return backend_.script(); }
  Console& con() { return console_; }
  HeadlessBackend& backend() { return backend_; }
  core::ManualClock& manual_clock() { return clock_; }
  const std::vector<Tone>& tones() const { return backend_.tones(); }
  const std::vector<std::string>& clipboard_writes() const { return backend_.clipboard_writes(); }

  // Checks the screen now (for code that never waits).
  void expect_screen(const ScreenExpect& e) {
    if (auto diff = compare_screen(console_.screen(), e)) ADD_FAILURE() << *diff;
  }
  void expect_screen(std::string_view text) {
    expect_screen(ScreenExpect{.text = std::string(text)});
  }
  std::string dump() const { return dump_screen(console_.screen()); }

 private:
  core::ManualClock clock_;
  core::ScopedClock scoped_clock_{clock_};
  HeadlessBackend backend_;
  Console console_;
  ScopedConsole scoped_console_;
};

class ConsoleTest : public ::testing::Test, public HeadlessSession {};

}  // namespace platform::console

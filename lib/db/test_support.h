// Shared pieces of the table layer's tests: a data folder with a workspace
// in force, a headless console that keeps every screen it presented, a
// manual clock, and a second process of this test binary that holds locks.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "lib/db/db.h"
#include "lib/db/test_peer.h"
#include "lib/errorhdl/handler.h"
#include "platform/console/headless.h"
#include "platform/console/screen_text.h"
#include "platform/core/clock.h"
#include "platform/dbf/workspace.h"
#include "platform/os/files.h"
#include "platform/os/test_folder.h"

namespace dbtest {

// A headless console that keeps the text of each screen it shows and of the
// screen at each wait for a key, so tests can look at windows that open and
// close without waiting and at alerts before they close. An expected screen
// that differs fails the test unless a test sets its own on_mismatch.
class SpyBackend final : public platform::console::Backend {
 public:
  SpyBackend() {
    inner.on_mismatch = [](const std::string& m) { ADD_FAILURE() << m; };
  }

  platform::console::HeadlessBackend inner;
  std::vector<std::string> shown;
  // Called with the screen's text each time the program waits for a key,
  // before the script goes on: what another workstation does meanwhile.
  std::function<void(const std::string&)> on_wait;

  void attach(platform::console::Screen& s) override { inner.attach(s); }
  void present(platform::console::Screen& s) override {
    shown.push_back(platform::console::screen_text(s));
    inner.present(s);
  }
  void wait_input(platform::console::Screen& s, std::deque<platform::console::KeyEvent>& keys,
                  std::int64_t timeout_ms) override {
    if (on_wait) on_wait(platform::console::screen_text(s));
    const std::size_t from = next_step();
    inner.wait_input(s, keys, timeout_ms);
    check_anywhere(s, from, next_step());
  }
  // Checks the text-anywhere expectations not reached yet against the last
  // screen, then what the headless console still has pending.
  std::vector<std::string> finish(const platform::console::Screen& s) {
    check_anywhere(s, next_step(), inner.script().steps().size());
    return inner.finish(s);
  }
  void tone(const platform::console::Tone& t) override { inner.tone(t); }
  std::string clipboard() override { return inner.clipboard(); }
  void set_clipboard(std::string_view t) override { inner.set_clipboard(t); }
  bool request_size(platform::console::Screen& s, int r, int c) override {
    return inner.request_size(s, r, c);
  }
  // Shown screens that contain `text`.
  int screens_with(const std::string& text) const {
    int n = 0;
    for (const auto& s : shown) n += s.find(text) != std::string::npos;
    return n;
  }

  // Marks an expectation made by anywhere(); the headless console itself
  // sees it as an empty rectangle, which always matches.
  static constexpr int kAnywhere = 1 << 20;

 private:
  std::size_t next_step() { return inner.script().steps().size() - inner.pending_steps(); }
  // The text-anywhere expectations among the script steps [from, to).
  void check_anywhere(const platform::console::Screen& s, std::size_t from, std::size_t to) {
    const auto& steps = inner.script().steps();
    for (std::size_t i = from; i < to && i < steps.size(); ++i) {
      const auto* e = std::get_if<platform::console::ScreenExpect>(&steps[i]);
      if (e == nullptr || e->left != kAnywhere) continue;
      if (platform::console::screen_text(s).find(e->text) == std::string::npos) {
        const std::string m =
            "the screen does not show \"" + e->text + "\"\n" + platform::console::dump_screen(s);
        if (inner.on_mismatch) inner.on_mismatch(m);
      }
    }
  }
};

// An expected screen that shows `text` somewhere, at the next wait for a
// key (SpyBackend only).
inline platform::console::ScreenExpect anywhere(std::string text) {
  return {.text = std::move(text), .left = SpyBackend::kAnywhere};
}

// The program's error handler in force for a scope, with a screen that
// answers every box Default and keeps what it showed; the log goes to
// `log_folder`.
class DefaultAnswers final : public errorhdl::ErrorUi {
 public:
  explicit DefaultAnswers(const std::filesystem::path& log_folder)
      : handler_([this](const errorhdl::ErrorInfo& e, const std::vector<errorhdl::CallSite>& s) {
          return errorhdl::DEFERROR(e, s, env_);
        }) {
    env_.ui = this;
    env_.log_folder = log_folder;
  }
  std::vector<std::string> shown;
  int alert(const std::string& text, const std::vector<std::string>& choices) override {
    shown.push_back(text);
    return static_cast<int>(choices.size());
  }
  void beep() override {}
  void fatal_open() override {}
  void fatal_push(const std::string&) override {}
  void fatal_wait() override {}
  void fatal_leave() override {}

 private:
  errorhdl::HandlerEnv env_;
  errorhdl::ScopedHandler handler_;
};

// A manual clock that runs `hook` once when its time reaches `at_ms`
// (another workstation letting go of a lock while we wait).
class HookClock final : public platform::core::Clock {
 public:
  HookClock(std::int64_t at_ms, std::function<void()> hook) : at_(at_ms), hook_(std::move(hook)) {}
  platform::core::LocalTime now() override { return inner_.now(); }
  std::int64_t ticks_ms() override { return inner_.ticks_ms(); }
  void sleep_ms(std::int64_t ms) override {
    inner_.advance_ms(ms);
    if (hook_ && inner_.ticks_ms() >= at_) std::exchange(hook_, nullptr)();
  }

 private:
  platform::core::ManualClock inner_;
  std::int64_t at_;
  std::function<void()> hook_;
};

// A folder, the workspace in force (deleted records hidden, as the program
// runs), the error log in the folder, a spying console and a manual clock.
// At the end the expectations still pending are checked against the last
// screen and script steps never reached fail the test.
class DbTest : public ::testing::Test {
 public:
  DbTest() {
    ws_.settings().hide_deleted = true;
    saved_log_ = errorhdl::program_env().log_folder;
    errorhdl::program_env().log_folder = folder_.path();
  }
  ~DbTest() override {
    spy_.finish(console_.screen());
    errorhdl::program_env().log_folder = saved_log_;
  }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  std::string dir() const { return folder_.path().string() + "/"; }
  platform::dbf::Workspace& ws() { return ws_; }
  platform::console::Script& script() { return spy_.inner.script(); }
  SpyBackend& spy() { return spy_; }
  platform::core::ManualClock& clock() { return clock_; }
  std::int64_t now_ms() { return clock_.ticks_ms(); }

  // A table "name" with a numeric NUM(6), a text NAME(10) and a date DAY.
  void make_table(const std::string& name) {
    ASSERT_TRUE(
        ws_.create_table(path(name), {{"NUM", 'N', 6, 0}, {"NAME", 'C', 10, 0}, {"DAY", 'D', 8, 0}})
            .ok());
  }
  // Appends records (NUM, NAME) to the table open in the current area.
  void add(int num, const std::string& name) {
    auto& a = ws_.current();
    ASSERT_TRUE(a.append_blank().ok());
    ASSERT_TRUE(a.put("NUM", num).ok());
    ASSERT_TRUE(a.put("NAME", name).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }
  std::string error_log() const { return platform::os::read_file(folder_ / "error").value; }

  platform::os::testing::TestFolder folder_;
  platform::dbf::Workspace ws_;
  db::ScopedWorkspace scoped_ws_{ws_};
  platform::core::ManualClock clock_;
  platform::core::ScopedClock scoped_clock_{clock_};
  SpyBackend spy_;
  platform::console::Console console_{spy_};
  platform::console::ScopedConsole scoped_console_{console_};
  std::filesystem::path saved_log_;
};

}  // namespace dbtest

/*
 * Builds a Script from chained calls that each append one step, and plays it back inside
 * HeadlessBackend::wait_input. Each blocking or timed wait walks next_ through screen checks,
 * clipboard fills, resizes and pauses until it hands over one key step, or until a pause outlasts
 * the read. wait_left_ carries a part-spent pause from one timed read to the next, and idle_ms_
 * adds up the time granted once the script has run out. After the program returns, finish() checks
 * the expectations still pending, stopping at the first key step never reached. The clipboard and
 * size overrides record what the program did, for the test to inspect.
 */
#include "platform/console/headless.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/core/clock.h"
#include "platform/core/cp437.h"

namespace platform::console {

Script& Script::key(int code) {
  // Each single key is its own Keys step with together false, so every key is handed over at a
  // separate wait.
  steps_.emplace_back(std::in_place_type<Keys>, Keys{{{code}}, false});
  return *this;
}

Script& Script::keys(std::initializer_list<int> codes) {
  for (int c : codes) key(c);
  return *this;
}

Script& Script::type(std::string_view utf8) {
  // The cp437 bytes are widened through unsigned char, so bytes from 0x80 up give codes 128 to 255
  // rather than negative ones.
  for (char c : core::utf8_to_cp437(utf8)) key(static_cast<unsigned char>(c));
  return *this;
}

Script& Script::type_ahead(std::string_view utf8) {
  Keys k{{}, true};
  // All characters go into one Keys step, so a single wait queues them together and polls made
  // after it find the rest.
  for (char c : core::utf8_to_cp437(utf8)) k.events.push_back({static_cast<unsigned char>(c)});
  steps_.emplace_back(std::in_place_type<Keys>, std::move(k));
  return *this;
}

Script& Script::type_ahead(std::initializer_list<int> codes) {
  Keys k{{}, true};
  for (int c : codes) k.events.push_back({c});
  steps_.emplace_back(std::in_place_type<Keys>, std::move(k));
  return *this;
}

Script& Script::mouse(int code, int row, int col) {
  steps_.emplace_back(std::in_place_type<Keys>, Keys{{{code, row, col}}, false});
  return *this;
}

Script& Script::click(int row, int col) {
  return mouse(key::LeftDown, row, col);
}

Script& Script::double_click(int row, int col) {
  mouse(key::LeftDown, row, col);
  // Two steps, so the press and the double-click event come at two separate waits.
  return mouse(key::LeftDouble, row, col);
}

Script& Script::right_click(int row, int col) {
  return mouse(key::RightDown, row, col);
}

Script& Script::wait_ms(std::int64_t ms) {
  steps_.emplace_back(std::in_place_type<Wait>, Wait{ms});
  return *this;
}

Script& Script::expect(ScreenExpect e) {
  steps_.emplace_back(std::in_place_type<ScreenExpect>, std::move(e));
  return *this;
}

Script& Script::clipboard(std::string_view utf8) {
  steps_.emplace_back(std::in_place_type<Clip>, Clip{core::utf8_to_cp437(utf8)});
  return *this;
}

Script& Script::resize(int rows, int cols) {
  steps_.emplace_back(std::in_place_type<Size>, Size{rows, cols});
  return *this;
}

void HeadlessBackend::attach(Screen& screen) {
  // The screen takes the backend's size when attached, 25 by 80 unless the constructor was given
  // other numbers.
  screen.resize(rows_, cols_);
}

void HeadlessBackend::present(Screen& screen) {
  screen.clear_damage();
}

void HeadlessBackend::mismatch(const std::string& message) {
  mismatches_.push_back(message);
  if (on_mismatch) on_mismatch(message);
}

void HeadlessBackend::wait_input(Screen& screen, std::deque<KeyEvent>& keys,
                                 std::int64_t timeout_ms) {
  // Returning before the script is touched keeps polls from advancing it or using up idle time.
  if (timeout_ms == 0) return;  // a poll sees only what is queued
  auto& steps = script_.steps();
  auto& clk = core::clock();
  while (next_ < steps.size()) {
    auto& step = steps[next_];
    if (auto* e = std::get_if<ScreenExpect>(&step)) {
      if (auto diff = compare_screen(screen, *e)) mismatch(*diff);
      ++next_;
    } else if (auto* c = std::get_if<Script::Clip>(&step)) {
      clipboard_ = c->cp437;
      ++next_;
    } else if (auto* z = std::get_if<Script::Size>(&step)) {
      // As the terminal backend does: the grid keeps what fits, the new
      // cells are blank, and the wait goes on.
      screen.resize(z->rows, z->cols, screen.at(0, 0).attr);
      rows_ = z->rows;
      cols_ = z->cols;
      ++next_;
    } else if (auto* w = std::get_if<Script::Wait>(&step)) {
      // A wait_left_ of -1 means no pause is under way: a new Wait step loads its full length,
      // while a part-spent one keeps what remains.
      if (wait_left_ < 0) wait_left_ = w->ms;
      // Example: a 500 ms pause met by 200 ms reads sleeps 200 (300 left) and returns no key, then
      // 200 (100 left); the third read sleeps 100, ends the step and goes on to the next step
      // within the same read. A timeout that is not positive sleeps the whole pause.
      if (timeout_ms > 0 && timeout_ms < wait_left_) {
        clk.sleep_ms(timeout_ms);
        wait_left_ -= timeout_ms;
        return;  // the read times out inside the pause
      }
      clk.sleep_ms(wait_left_);
      wait_left_ = -1;
      ++next_;
    } else {
      // Any other alternative is Keys: all its events are queued and the wait returns, so each
      // wait consumes at most one key step.
      const auto& k = std::get<Script::Keys>(step);
      for (const auto& ev : k.events) keys.push_back(ev);
      ++next_;
      return;
    }
  }
  // Example: with a limit of 60000 and 100 ms reads, 600 timed reads sleep and return empty, and
  // the 601st throws.
  if (timeout_ms > 0 && idle_ms_ + timeout_ms <= idle_limit_ms) {
    idle_ms_ += timeout_ms;
    clk.sleep_ms(timeout_ms);
    return;
  }
  throw ScriptExhausted(
      fmt::format("the key script ran out while the program waits for a key{}\n{}",
                  timeout_ms > 0 ? " (timed waits went on too long)" : "", dump_screen(screen)));
}

std::vector<std::string> HeadlessBackend::finish(const Screen& screen) {
  std::vector<std::string> problems;
  auto& steps = script_.steps();
  // Wait, Clip and Size steps are passed over here without effect.
  for (; next_ < steps.size(); ++next_) {
    if (auto* e = std::get_if<ScreenExpect>(&steps[next_])) {
      if (auto diff = compare_screen(screen, *e)) {
        mismatch(*diff);
        problems.push_back(*diff);
      }
    } else if (std::holds_alternative<Script::Keys>(steps[next_])) {
      // The count includes this key step and every step after it.
      problems.push_back(
          fmt::format("{} script steps were never reached (the program stopped "
                      "reading keys earlier)\n{}",
                      steps.size() - next_, dump_screen(screen)));
      mismatch(problems.back());
      break;
    }
  }
  // Marks every step as consumed, so pending_steps() then reports 0.
  next_ = steps.size();
  return problems;
}

std::string HeadlessBackend::clipboard() {
  ++clipboard_reads_;
  return clipboard_;
}

void HeadlessBackend::set_clipboard(std::string_view text) {
  clipboard_ = std::string(text);
  clipboard_writes_.push_back(clipboard_);
}

bool HeadlessBackend::request_size(Screen& screen, int rows, int cols) {
  // Recorded before the check, so rejected sizes show up in size_requests() too.
  size_requests_.emplace_back(rows, cols);
  if (rows < 1 || cols < 1) return false;
  screen.resize(rows, cols);
  rows_ = rows;
  cols_ = cols;
  return true;
}

}  // namespace platform::console

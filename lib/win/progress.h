// The log of a long scan in its window, kept to what a terminal can show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/win/win.h"

namespace win {

// Lines come faster than a terminal can show them: only the latest one is
// written, at most every `every_ms` (50 ms unless given), and flush() writes
// the last one whatever the time. Calls that come many to a millisecond share
// one reading of the clock.
class Progress {
 public:
  explicit Progress(WinRecord& w, std::int64_t every_ms = 50) : w_(w), every_ms_(every_ms) {}
  // The line is `prefix` followed by `text`, kept in a buffer of its own so
  // lines that are never shown cost no allocation.
  void push(std::string_view prefix, std::string_view text = {});
  void flush();
  // Whether a line pushed now would be shown: a caller can spare making
  // lines nobody sees.
  bool due();
  // The break test (INTERRUZIONE), made at most every `every_ms`: the first
  // call always tests.
  bool interrupted();

 private:
  WinRecord& w_;
  std::int64_t every_ms_;
  std::string pending_;
  bool has_pending_ = false;
  std::int64_t last_push_ = INT64_MIN / 2;
  std::int64_t last_poll_ = INT64_MIN / 2;
  // The clock as last read, and the calls left before it is read again.
  std::int64_t now_ms();
  static constexpr int kMaxBatch = 16;
  std::int64_t now_ = INT64_MIN / 2;
  int batch_ = 1;
  int unread_ = 0;
};

}  // namespace win

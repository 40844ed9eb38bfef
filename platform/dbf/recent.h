// What a walk may take again without asking the file: data read a moment
// ago. A run of steps re-reads the file's state at least every kUses answers
// and every kAge, so a walk costs one read per batch of steps while what it
// shows is never older than a keystroke could tell.
#pragma once

#include <chrono>

namespace platform::dbf {

class Recent {
 public:
  static constexpr int kUses = 64;
  static constexpr std::chrono::microseconds kAge{1000};

  // True when data read at the last mark() may answer once more.
  bool usable() {
    if (uses_ >= kUses) return false;
    if (std::chrono::steady_clock::now() - at_ > kAge) return false;
    ++uses_;
    return true;
  }
  void mark() {
    at_ = std::chrono::steady_clock::now();
    uses_ = 0;
  }
  void forget() { uses_ = kUses; }

 private:
  std::chrono::steady_clock::time_point at_{};
  int uses_ = kUses;
};

}  // namespace platform::dbf
